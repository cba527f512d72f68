// Between the messenger's windows (UTF-16 texts) and its plug-in session (UTF-8 texts): makes the
// session, shows the login while the user is signed off, passes names, passwords and outcomes
// across, and masks secrets in the details of a failure.
#pragma once

#include "ImBuddy/ImHubFaces.h"
#include "ImQt/ImSignOnFaces.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class ImPlugin;
class ImPluginSession;
class ImPluginSessionServices;
class ImSessionCore;
class ImSessionHost;
class ImHubSession;
class PixEnvironment;

// The application's part: told of sign-on and sign-off, and giving the session its core and host.
class ImSessionApplication
{
public:
    virtual void signedOn(u64 doid, const WChar* name) = 0;
    virtual void setUserName(const WChar* name) = 0;
    virtual void signedOff() = 0;
    virtual ImSessionCore* sessionCore() = 0;
    virtual ImSessionHost* sessionHost() = 0;
    // Conversations, as the session reports them (texts in UTF-8).
    virtual void conversationAdded(ImPluginConversation* conversation) = 0;
    virtual void conversationOpened(ImPluginConversation* conversation) = 0;
    virtual void conversationEnded(ImCpid cpid) = 0;
    // kind 1 accepted, 2 declined, 3 failed.
    virtual void conversationResult(const char* name, int kind, const char* message, ImCpid cpid) = 0;
    // A chat message (the application takes it).
    virtual void transportNotice(PixImChatMessage* message) = 0;
    virtual void addBuddyError(const char* message) = 0;

protected:
    ~ImSessionApplication() = default;
};

class PoImSessionManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Makes the session: its environment, its services, this manager as its listener.
    virtual void setPlugin(ImPlugin* plugin) = 0;
    virtual void setWindowManager(ImSessionWindows* windows) = 0;
    // Hands the session the application's core and host.
    virtual void setApplication(ImSessionApplication* application) = 0;
    virtual void logout() = 0;
    virtual ImPluginSessionServices* sessionServices() = 0;
    // The application face the application's hub uses (logout, conversations, the commands).
    virtual ImHubSession* hubSession() = 0;
    // The command face (wide texts to UTF-8 for the session).
    virtual PiImSessionCommands* commands() = 0;
    // The session made by setPlugin (its owner destroys it).
    virtual ImPluginSession* session() = 0;
    virtual ImLoginFace* loginFace() = 0;
    // Hides any login first, then makes and shows a new one.
    virtual void showLogin() = 0;
    virtual void hideLogin() = 0;
};

// Frozen, one reference. Operating shows the login (and signs on when the user chose to).
PoImSessionManager* NewImSessionManager();
