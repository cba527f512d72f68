// What the messenger's application gives its plug-in session: the core (the event queue) and the
// host (the shared services the session reads when it initialises).
#pragma once

#include "ImQt/ImSignOnFaces.h"
#include "ZamtaBase/ZamtaBase.h"

class ImLoginSettings;
class PiEventQueue;
class PiInetStack;
class PixCausalityFactory;
class PixScheduler;
class PoxAvMan;
class PoxHttpClientFactory;
class PoxScriptAssetManager;

class ImSessionCore
{
public:
    // Handed to the messenger's system-message manager at sign-on.
    virtual void* systemMessageContext() = 0;
    virtual PiEventQueue* eventQueue() = 0;

protected:
    ~ImSessionCore() = default;
};

class ImSessionHost
{
public:
    // Message boxes, the question and the terms window; null without windows.
    virtual ImSessionDialogs* dialogManager() = 0;
    virtual PixCausalityFactory* causalityFactory() = 0;
    virtual PiInetStack* inetStack() = 0;
    // The process's local service host.
    virtual PoxAvMan* localAvMan() = 0;
    virtual PixScheduler* poolScheduler() = 0;
    // Null when the build has no script asset manager.
    virtual PoxScriptAssetManager* scriptAssetManager() = 0;
    virtual ImLoginSettings* loginSettings() = 0;
    virtual PoxHttpClientFactory* httpClientFactory() = 0;

protected:
    ~ImSessionHost() = default;
};
