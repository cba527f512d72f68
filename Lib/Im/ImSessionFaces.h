// What the messenger's application gives its plug-in session: the core (the event queue) and the
// host (the shared services the session reads when it initialises).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ImSessionDialogs;
class ImLoginSettings;
class PiEventQueue;
class PiInetStack;
class PixCausalityFactory;
class PixScheduler;
class PoxAvMan;
class PoxHttpClientFactory;
class PoxScriptAssetManager;

// The answer to a question or to the terms window: the pushed button's id (the terms: 1 accept,
// 2 decline), or 0 when the window was closed without one.
class ImSessionDialogUser
{
public:
    virtual void onDialogAnswer(int button) = 0;

protected:
    ~ImSessionDialogUser() = default;
};

class ImSessionDialogs
{
public:
    virtual void showMessage(const WChar* text, const WChar* button) = 0;
    // One answer comes, unless the dialog is dropped first.
    virtual void showQuestion(const WChar* text, const WChar* yes, int yesId, const WChar* no, int noId,
                              ImSessionDialogUser* user) = 0;
    // The terms window with the terms' text (HTML); closing it declines.
    virtual void showTerms(const WChar* text, ImSessionDialogUser* user) = 0;
    // Forgets the user's open question or terms window (it is closed without an answer).
    virtual void drop(ImSessionDialogUser* user) = 0;

protected:
    ~ImSessionDialogs() = default;
};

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
