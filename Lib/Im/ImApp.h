// The messenger application: the object the program's entry makes, which builds the messenger's
// environment and services when it starts operating and steps 30 times a second.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class ImAppHub;
class ImLoginSettings;
class ImPlugin;
class PiImEdpropsManager;
class PiApp;
class PixEnvironment;
class PixSteppableTimeClock;
class PoxAvMan;

using ImUrlLaunch = void (*)(const WChar* url);

// The step interval in seconds.
constexpr double ImAppStepInterval = 0.03333333333333333;

class PoImApp : public RunModeMixIn
{
public:
    // Clears the configured state: services, modules, configuration, the step and the name. The
    // environment survives.
    virtual void reset() = 0;
    // Makes the environment (called once, by the factory).
    virtual void makeEnvironment() = 0;
    // Stores the login settings object.
    virtual void setConfigurer(ImLoginSettings* settings) = 0;
    virtual PixEnvironment* environment() = 0;
    // The face through which an application configuration drives the application.
    virtual PiApp* appFace() = 0;
    // The clock stepped on every fourth step (the platform's steppable clock by default).
    virtual void setSteppableClock(PixSteppableTimeClock* clock) = 0;
    // Opens a help page in the browser (the platform's http/https launch by default; null puts it
    // back).
    virtual void setUrlLaunch(ImUrlLaunch launch) = 0;

    // State for reports and tests.
    virtual const WChar* appName() = 0;
    virtual unsigned stepId() = 0;
    virtual u64 stepCount() = 0;
    virtual double firstStepTime() = 0;
    virtual u64 pilotDoid() = 0;
    virtual ImLoginSettings* configurer() = 0;
    // The local service host while operating, else null.
    virtual PoxAvMan* localServiceHost() = 0;
    // The edprops store while operating, else null.
    virtual PiImEdpropsManager* edpropsManager() = 0;
    // The plug-in, once the application has started.
    virtual ImPlugin* plugin() = 0;
    // The conversation table and the faces the messenger's parts reach each other through.
    virtual ImAppHub* hub() = 0;
    // Adds the local listener (port 9950, or the setting "localhostPort") once; after a failure
    // a later call tries again.
    virtual void enableLocalhost() = 0;
};

// A new messenger application: Frozen, one reference, its environment made.
PoImApp* NewImApp();
