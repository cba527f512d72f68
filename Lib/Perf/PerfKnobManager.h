// The client's performance knobs: defaults chosen from the machine, overridden by values kept in
// the environment (and saved in "PerfKnob.xml"), listeners told of changes, a local page to show
// and set them, and their fields in the client-health report.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Perf/PixPerfKnobManager.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiEventQueue;
class PixClientHealthXmlProvider;
class PixEnvironment;

class PoxPerfKnobManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // The folder "PerfKnob.xml" is kept in (created there with mode 0600). Empty: the name alone.
    virtual void setFileFolder(const std::string& folder) = 0;
    // The machine's figures (the application gives the real ones; tests give their own).
    virtual void setMachine(u64 physicalMemoryBytes, unsigned cpuMegahertz) = 0;

    virtual PixPerfKnobManager* perfKnobManager() = 0;
    virtual PixPerfKnobManagerController* perfKnobManagerController() = 0;
    virtual PixClientHealthXmlProvider* perfKnobHealthXmlProvider() = 0;
    virtual PixAvManSessionFactory* avManSessionFactory() = 0;
};

PoxPerfKnobManager* NewPerfKnobManager();

// The environment names the faces are published under; the getters yield null when unset.
PixPerfKnobManager* GetPerfKnobManager(PixEnvironment* env);
void SetPerfKnobManager(PixEnvironment* env, PixPerfKnobManager* value);
PixPerfKnobManagerController* GetPerfKnobManagerController(PixEnvironment* env);
void SetPerfKnobManagerController(PixEnvironment* env, PixPerfKnobManagerController* value);
PixClientHealthXmlProvider* GetPerfKnobClientHealthXmlProvider(PixEnvironment* env);
void SetPerfKnobClientHealthXmlProvider(PixEnvironment* env, PixClientHealthXmlProvider* value);
