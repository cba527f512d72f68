// The application configuration: the command line's options and key=value settings, and the
// process-wide services (causality, fiber and event schedulers) that it hands to an application.
#pragma once

#include "Inet/InetAddr.h"
#include "Unicode/UniString.h"
#include "ZamtaBase/ZamtaBase.h"

class PiApp;
class PiEventHandler;
class PiEventQueue;
class PiInetStack;
class PiTimeClock;
class PixCausalityFactory;
class PixEnvironment;
class PixScheduler;
class PoEventScheduler;

// Result codes of the typed option getters.
enum AppOptionResult : int
{
    AppOptionRead = 0,       // the value was read
    AppOptionMissing = 1,    // the option was not given
    AppOptionBadValue = 2,   // given without a value, or the value does not parse
};

// Words beyond this many on one command line are ignored (logged once).
constexpr int AppConfigMaxWords = 512;
// Units of a setting's key, terminator excluded.
constexpr int AppConfigMaxKeyUnits = 63;

class PixAppConfig
{
public:
    // Parses the process's own command line (its arguments after the program).
    virtual void useProcessCommandLine() = 0;
    // Splits 8-bit command-line text (without the program's path) into words and parses them.
    virtual void parseCommandLine(const char* text) = 0;
    // Parses words that are already split (the program's arguments after its path).
    virtual void parseCommandLineWords(int count, const char* const* words) = 0;
    // True when the option was given, with or without a value.
    virtual bool hasOption(const WChar* name) = 0;
    virtual AppOptionResult uint64Option(const WChar* name, u64* value) = 0;
    virtual AppOptionResult intOption(const WChar* name, s32* value) = 0;
    virtual AppOptionResult stringOption(const WChar* name, UniString* value) = 0;
    virtual AppOptionResult hostAddrOption(const WChar* name, HostAddr* value) = 0;
    virtual void setAppNameAndId(const WChar* name, u32 id) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setEventHandler(PiEventHandler* handler) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual PoEventScheduler* eventScheduler() = 0;
    virtual PixScheduler* fiberScheduler() = 0;
    virtual PixCausalityFactory* causalityFactory() = 0;
    // Process defaults and services: statistics' program path, the floating-point mode, the root
    // path, the host name, causality, the fiber and event schedulers.
    virtual void initialize() = 0;
    // Hands the application its services and sets it Operating.
    virtual void configureApp(PiApp* app) = 0;
    // Runs the platform's main loop; does not return.
    virtual void runEventLoop() = 0;
    virtual void deleteMe() = 0;

    // The options and settings in command-line order (name or key, value), for reports and tests.
    virtual int optionCount() = 0;
    virtual bool option(int index, UniString* name, UniString* value) = 0;
    virtual int settingCount() = 0;
    virtual bool setting(int index, UniString* key, UniString* value) = 0;
    // The host name (option "n", "ZamtaHost" by default) after initialize.
    virtual const WChar* hostName() = 0;

protected:
    ~PixAppConfig() = default;
};

// Makes the configuration. The first call in the process first initialises the platform (the
// calling thread becomes the main thread), the fault handler and the default store.
PixAppConfig* NewAppConfig();

// The environment's pointer variable "AppConfig".
PixAppConfig* GetAppConfig(PixEnvironment* env);
void SetAppConfig(PixEnvironment* env, PixAppConfig* config);
