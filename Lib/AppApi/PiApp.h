// The application interface through which an application configuration hands an application its
// services and sets it Operating.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiEventHandler;
class PiInetStack;
class PixCausalityFactory;
class PixEnvironment;
class PixScheduler;

class PiApp
{
public:
    // Forwards to the application's own setRunMode.
    virtual void setRunMode(RunMode mode) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    // The fiber scheduler.
    virtual void setScheduler(PixScheduler* scheduler) = 0;
    virtual void setEventHandler(PiEventHandler* handler) = 0;
    // The network stack the application uses.
    virtual void setInetStack(PiInetStack* stack) = 0;
    // The platform's default network stack.
    virtual void setDefaultInetStack(PiInetStack* stack) = 0;
    // An object shared with the application; the configuration never supplies one.
    virtual void setSharedObject(void* object) = 0;
    virtual void setName(const WChar* name) = 0;
    // Reserved; does nothing.
    virtual void setReserved(int value) = 0;
    virtual void setAppId(u32 id) = 0;
    virtual u32 appId() = 0;
    virtual PixEnvironment* environment() = 0;

protected:
    ~PiApp() = default;
};
