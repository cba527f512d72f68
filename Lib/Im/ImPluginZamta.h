// The messenger's plug-in and its session: the session owns the network library's services that
// the messenger needs, publishes them in the environment and configures them once, on the first
// sign-on request. Main thread only.
//
//     ImPlugin* plugin = NewPluginZamta();
//     ImPluginSession* session = plugin->newSession();
//     session->setEnvironment(env);
//     session->services()->setSessionHost(host);
//     session->setSessionCore(core);
//     session->initialize();                   // once; later calls do nothing
#pragma once

class ImBuddyList;

#include "ImBuddy/ImHubFaces.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class ImSessionCore;
class ImSessionHost;
class PixAvatarDirectory;
class PixClientPreferencesManager;
class PixEnvironment;
class PixUrlGenerate;
class PoxAvManClientFactory;

using ImUrlLaunch = void (*)(const WChar* url);

// What the session tells about signing on (texts in UTF-8).
class ImPluginSessionListener
{
public:
    // The terms were accepted: the login form signs on again with these.
    virtual void signOnAgain(const char* name, const char* password) = 0;
    virtual void signedOn() = 0;
    virtual void signOnFailed(const char* message, const char* details) = 0;
    virtual void signedOff() = 0;
    // The directory gave the pilot's own name (userName has it now).
    virtual void userNameKnown() = 0;
    // Conversations: one the user asked for was created; the user was invited to one; one ended.
    virtual void conversationCreated(ImPluginConversation* conversation) { (void)conversation; }
    virtual void invitedToConversation(ImPluginConversation* conversation) { (void)conversation; }
    virtual void conversationEnded(ImCpid cpid) { (void)cpid; }
    // A chat message of a conversation (the listener takes it).
    virtual void chatMessage(PixImChatMessage* message)
    {
        if (message != nullptr)
            message->release();
    }
    // The answer to an invitation: kind 1 accepted, 2 declined, 3 failed; texts in UTF-8, null
    // when absent.
    virtual void invitationResult(const char* invitee, const char* ownName, int kind, const char* text, ImCpid cpid,
                                  u64 conversationId)
    {
        (void)invitee, (void)ownName, (void)kind, (void)text, (void)cpid, (void)conversationId;
    }
    // A message for the user about the buddy list (a refused addition).
    virtual void errorMessage(const char* text) { (void)text; }

protected:
    ~ImPluginSessionListener() = default;
};

class ImPluginSession
{
public:
    // Stores the environment; publishes the service-request factory and a cluster object in it.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setSessionListener(ImPluginSessionListener* listener) = 0;
    virtual void setSessionCore(ImSessionCore* core) = 0;
    // The name of the last sign-on request (UTF-8), empty when none.
    virtual const std::string& userName() = 0;
    virtual ImPluginSessionServices* services() = 0;
    // The signed-on avatar, 0 when signed off.
    virtual u64 loginDoid() = 0;
    // The buddy list of the signed-on avatar; null before the first sign-on.
    virtual ImBuddyList* buddyList() = 0;
    // Configures and starts every service, once (the first sign-on request runs it); the
    // environment, the core and the host must be set.
    virtual void initialize() = 0;
    // Signs on (UTF-8 texts): directly, or after asking the discovery address where. The outcome
    // reaches the listener.
    virtual void login(const char* name, const char* password) = 0;
    virtual void logout() = 0;
    // Opens http and https pages in the browser (the platform's launch by default; null puts
    // it back).
    virtual void setUrlLaunch(ImUrlLaunch launch) = 0;
    // Told the user's balance once the briefcase is ready, then every change of it.
    virtual void setBriefcaseListener(PiImBalanceUser* listener) = 0;
    // Conversations (UTF-8 names). A new conversation with the name invited into it when cpid is
    // 0, else an invitation into that conversation; the conversation's cpid, 0 when none.
    virtual ImCpid inviteByName(const char* name, ImCpid cpid) = 0;
    virtual void leaveConversation(ImCpid cpid) = 0;
    // Null when the cpid names no conversation.
    virtual PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) = 0;
    // 0 when unknown.
    virtual ImCpid cpidForConversationId(u64 conversationId) = 0;
    virtual u64 conversationIdForCpid(ImCpid cpid) = 0;
    // Stops, releases and frees.
    virtual void destroy() = 0;

protected:
    ~ImPluginSession() = default;
};

// A name kept for an account.
class ImPluginAccount
{
public:
    virtual void setName(const char* utf8) = 0;
    virtual const char* name() = 0;
    virtual void destroy() = 0;

protected:
    ~ImPluginAccount() = default;
};

class ImPlugin
{
public:
    virtual ImPluginSession* newSession() = 0;
    virtual ImPluginAccount* newAccount() = 0;

protected:
    ~ImPlugin() = default;
};

// The message shown for a failed sign-on of the given type (null for type 0, which repeats the
// previous message).
const char* ImSignOnFailureMessage(int type);
// The port of the terms' acceptance for a login port (host order): 15536 lower; 0 when the login
// port is too low for that.
u16 ImAcceptTermsPort(u16 loginPort);
// The text percent-encoded for a URL query: every byte but the unreserved characters of RFC 3986.
std::string ImPercentEncode(const std::string& text);

// The one plug-in of the process (it has no state).
ImPlugin* NewPluginZamta();
