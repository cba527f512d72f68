// The faces through which the messenger's parts reach each other through the application: chat
// messages of the plug-in, its conversations, the chats that show them, the call transport
// adapter, the buddy window and its controller, and the faces the application gives each of
// them. Main thread only.
#pragma once

#include "ImBuddy/PixImOrganizerListeners.h"

#include <string>

class ImPluginSession;
class PiEventQueue;
class PiImEdpropsManager;
class PiTfsFileSystem;
class PixAvatarDirectory;
class PixImChatLocalWorld;
class PixEnvironment;
class PoxHashingEnvironment;
class PoTbufChain;
class PoxAvMan;
class PoxDobCluster;

// The 64-bit id by which the plug-in names a conversation.
using ImCpid = u64;

// Kinds of a chat message.
constexpr int ImChatMessageWhole = 1;
constexpr int ImChatMessageWords = 2;
constexpr int ImChatMessageBinary = 3;

// A chat message of the plug-in: author, conversation and kind, with UTF-8 text (with its
// terminating zero) or binary data behind a tag byte.
class PixImChatMessage
{
public:
    virtual void setKind(int kind) = 0;
    virtual int kind() = 0;
    // Copies the bytes.
    virtual void setData(const void* bytes, size_t length) = 0;
    virtual const u8* data() = 0;
    virtual size_t dataLength() = 0;
    virtual void setConversationId(u64 id) = 0;
    virtual u64 conversationId() = 0;
    virtual void setAuthorDoid(u64 doid) = 0;
    virtual u64 authorDoid() = 0;
    // Frees the message and its data.
    virtual void release() = 0;

protected:
    ~PixImChatMessage() = default;
};

class PixImChatMessageSink
{
public:
    // A new message to fill, or null.
    virtual PixImChatMessage* newChatMessage() = 0;
    // Takes the message; true when it was delivered.
    virtual bool deliverChatMessage(PixImChatMessage* message) = 0;

protected:
    ~PixImChatMessageSink() = default;
};

// Where the outgoing messages of a conversation go (the application's conversation lookup).
class PixImOutgoingChatMessageSinkSource
{
public:
    // Null when no conversation has that id.
    virtual PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) = 0;

protected:
    ~PixImOutgoingChatMessageSinkSource() = default;
};

// Hears the members of a plug-in conversation come and go (UTF-8 names).
class PixImConversationListener
{
public:
    virtual void memberAdded(const char* name) = 0;
    virtual void memberRemoved(const char* name) = 0;

protected:
    ~PixImConversationListener() = default;
};

// A conversation of the plug-in session.
class ImPluginConversation
{
public:
    // Stores the listener and tells it every known member at once.
    virtual void setListener(PixImConversationListener* listener) = 0;
    virtual ImPluginSession* session() = 0;
    virtual ImCpid cpid() = 0;
    // UTF-8, or null.
    virtual const char* originatorName() = 0;
    virtual int memberCount() = 0;
    // The n-th known member's UTF-8 name, null when out of range.
    virtual const char* member(int n) = 0;
    virtual void destroy() = 0;

protected:
    ~ImPluginConversation() = default;
};

// What the application does for its chats.
class ImChatHost
{
public:
    // Takes the conversation out of the table and leaves it through the session.
    virtual void closeConversation(ImCpid cpid) = 0;
    // Invites a buddy (wide name) into the conversation.
    virtual void inviteByName(const WChar* name, ImCpid cpid) = 0;
    virtual void participantJoined(ImCpid cpid, u64 avatar, const WChar* name) = 0;
    virtual void participantLeft(ImCpid cpid, u64 avatar, const WChar* name) = 0;
    // Adds a buddy (wide name) at the top of the buddy tree.
    virtual void addBuddyByName(const WChar* name) = 0;

protected:
    ~ImChatHost() = default;
};

// The chat's face toward the application (the conversation's side of the chat).
class PixImChatConversation
{
public:
    // The chat starts showing the conversation.
    virtual void begin(u64 pilotDoid) = 0;
    virtual void leave() = 0;
    // The chat window's window id, 0 without a window.
    virtual u32 windowId() = 0;
    // A preference value for every chat; returns the chat's answer.
    virtual int tellChat(int value) = 0;
    // A call result arrived for the conversation.
    virtual void callAnswered() = 0;
    // The session ended the conversation (1).
    virtual void conversationEnded(int value) = 0;
    virtual void setChatHost(ImChatHost* host) = 0;
    // An avatar's appearance record as printed text; the chat takes the chain.
    virtual void participantEdprops(u64 avatar, PoTbufChain* edprops) = 0;

protected:
    ~PixImChatConversation() = default;
};

// Makes a conversation's 3-D local world.
using ImChatLocalWorldFactory = PixImChatLocalWorld* (*)();

// Services a chat gets from the application when it is made; a member is null when the
// application has none.
struct ImChatServices
{
    PixAvatarDirectory* avatarDirectory = nullptr;
    PiEventQueue* eventQueue = nullptr;
    PoxDobCluster* cluster = nullptr;
    PiTfsFileSystem* resourcesFileSystem = nullptr;
    PiTfsFileSystem* localFileSystem = nullptr;
    PoxAvMan* localServiceHost = nullptr;
    void* perfKnobManager = nullptr;
    void* soundAssetAdaptor = nullptr;
    // The window manager's main face (an ImWindowManager when the build has windows).
    void* windowManager = nullptr;
    PiImEdpropsManager* edpropsManager = nullptr;
    // Null: the chats show text only.
    ImChatLocalWorldFactory localWorldFactory = nullptr;
};

// The chat that shows a conversation (made through the chat factory, ImHubSetChatFactory).
class PixImChat
{
public:
    // 0 for a conversation the user opened or was invited to, 1 for one a call result opened.
    virtual void setKind(int kind) = 0;
    // A child environment of the application's, operating; the chat frees it.
    virtual void setEnvironment(PoxHashingEnvironment* environment) = 0;
    virtual void setServices(const ImChatServices& services) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setPluginConversation(ImPluginConversation* conversation) = 0;
    virtual void setCpid(ImCpid cpid) = 0;
    virtual void setOperating() = 0;
    // The transport adapter's object for the conversation (null takes it away).
    virtual void setTransport(void* transport) = 0;
    // "<application name>.hm".
    virtual void setHostManagerName(const WChar* name) = 0;
    virtual PixImConversationListener* participantNames() = 0;
    virtual PixImChatConversation* conversation() = 0;
    // Stops and frees the chat and its environment.
    virtual void deleteMe() = 0;

protected:
    ~PixImChat() = default;
};

using ImChatFactory = PixImChat* (*)();

// The messenger's call transport adapter as the application uses it.
class PixImTransportAdapter
{
public:
    // Where outgoing messages of a conversation go (the application's conversation lookup).
    virtual void setOutgoingChatMessageSinkSource(PixImOutgoingChatMessageSinkSource* source) = 0;
    // Where application commands carried by conversations go (the application's filter).
    virtual void setCommandChatMessageSink(PixImChatMessageSink* sink) = 0;
    // The transport object of a conversation, null when none.
    virtual void* trampoline(ImCpid cpid) = 0;
    // A transport object for a conversation in which the pilot speaks.
    virtual void* addTrampoline(ImCpid cpid, u64 pilotDoid) = 0;
    // Where the plug-in's incoming messages go.
    virtual PixImChatMessageSink* incomingChatMessageSink() = 0;
    // Stops and frees the adapter.
    virtual void release() = 0;

protected:
    ~PixImTransportAdapter() = default;
};

using ImTransportAdapterFactory = PixImTransportAdapter* (*)();

// A call-initiation window ("New Chat"): the name being called, the state of the attempt and the
// conversation it opened.
class PiImCallInitiationWindow
{
public:
    virtual void showCallWindow() = 0;
    virtual void hideCallWindow() = 0;
    // Back to the empty form, hidden.
    virtual void cancelCallWindow() = 0;
    virtual void callFailed(const WChar* message) = 0;
    virtual void startCalling(const WChar* name) = 0;
    // True while an attempt to call that name runs.
    virtual bool isCalling(const WChar* name) = 0;
    virtual void moveCallWindow(int x, int y) = 0;
    // The conversation the call opened (0 while none).
    virtual void setCallDoid(u64 cpid) = 0;
    virtual u64 callDoid() = 0;

protected:
    ~PiImCallInitiationWindow() = default;
};

// Told by a call-initiation window: a call asked for (name cut to 32 characters), or the window
// closed.
class PiImCallInitiationUser
{
public:
    virtual void callRequested(PiImCallInitiationWindow* window, const WChar* name) = 0;
    virtual void callWindowClosed(PiImCallInitiationWindow* window) = 0;

protected:
    ~PiImCallInitiationUser() = default;
};

class PiImCallInitiationHandle
{
public:
    virtual PiImCallInitiationWindow* callWindow() = 0;
    virtual void setCallUser(PiImCallInitiationUser* user) = 0;
    // The window leaves the window manager and goes; acts once.
    virtual void deleteMe() = 0;

protected:
    ~PiImCallInitiationHandle() = default;
};

// The balance and the user's own presence, as the session reports them.
class PiImBalanceUser
{
public:
    virtual void onBalance(u64 amount) = 0;

protected:
    ~PiImBalanceUser() = default;
};

class PiImUserStatusUser
{
public:
    virtual void onUserStatus(int status) = 0;

protected:
    ~PiImUserStatusUser() = default;
};

// What the application and the session tell the buddy window.
class PiImBuddyWindowDisplay
{
public:
    virtual void show(bool shown) = 0;
    virtual void setUserName(const WChar* name) = 0;
    // The call to that buddy was accepted: its call-initiation window goes.
    virtual void callAccepted(const WChar* name) = 0;
    // A declined or failed call: the message goes to the call-initiation window of the cpid.
    virtual void callResult(const WChar* message, ImCpid cpid) = 0;
    virtual void addBuddyError(const char* utf8Message) = 0;
    virtual PixImOrganizerBuddyListener* buddyListener() = 0;
    virtual PixImOrganizerFolderListener* folderListener() = 0;
    virtual PixImOrganizerIgnoreListener* ignoreListener() = 0;
    virtual PiImBalanceUser* balanceListener() = 0;
    virtual PiImUserStatusUser* userStatusListener() = 0;
    virtual void chatParticipantAdded(ImCpid cpid, u64 avatar, const WChar* name) = 0;
    virtual void chatParticipantRemoved(ImCpid cpid, u64 avatar, const WChar* name) = 0;
    virtual void chatRemoved(ImCpid cpid) = 0;
    virtual void chatShown(ImCpid cpid) = 0;
    virtual void chatHidden(ImCpid cpid) = 0;
    virtual void chatHighlighted(ImCpid cpid) = 0;
    // The preference every chat gets when it is made.
    virtual int chatPreference() = 0;

protected:
    ~PiImBuddyWindowDisplay() = default;
};

// What the buddy window controller asks of the application.
class ImBuddyWindowHost
{
public:
    // The controller ended on its own: the application forgets it and signs off.
    virtual void buddyWindowGone() = 0;
    virtual PiImEdpropsManager* edpropsManager() = 0;
    virtual int conversationCount() = 0;
    // The conversation at that position of the table, null when out of range.
    virtual ImPluginConversation* conversationAt(int index) = 0;
    // The chat window's id for the cpid, 0 when the cpid has no entry.
    virtual u32 chatWindow(ImCpid cpid) = 0;
    // Every chat gets the value; the last answer, 0 without chats.
    virtual int tellChats(int value) = 0;

protected:
    ~ImBuddyWindowHost() = default;
};

// The window manager's reports about chat windows (by window id).
class PiImChatWindowReports
{
public:
    virtual void widgetActivated(u32 windowId) = 0;
    virtual void widgetDeactivated(u32 windowId) = 0;
    virtual void widgetHovered(u32 windowId) = 0;

protected:
    ~PiImChatWindowReports() = default;
};

// The session manager's command face as the application and the buddy window use it (wide
// texts).
class PiImSessionCommands
{
public:
    virtual void setPresence(int status) = 0;
    // Calls a buddy: a new conversation; its cpid.
    virtual ImCpid newConversation(const WChar* name) = 0;
    virtual ImCpid inviteByName(const WChar* name, ImCpid cpid) = 0;
    virtual void leaveConversation(ImCpid cpid) = 0;
    virtual void addBuddyByName(const WChar* name, u64 parentFolder) = 0;
    virtual void removeBuddyByName(const WChar* name) = 0;
    virtual void addFolder(const WChar* name, u64 parent) = 0;
    virtual void renameFolder(const WChar* name, u64 folder) = 0;
    virtual void removeItem(u64 node) = 0;
    virtual void moveNode(u64 node, u64 parent, int childIndex) = 0;
    virtual void ignoreUser(const WChar* name) = 0;
    virtual void unignoreUser(const WChar* name) = 0;
    virtual void setBuddyListener(PixImOrganizerBuddyListener* listener) = 0;
    virtual void setFolderListener(PixImOrganizerFolderListener* listener) = 0;
    virtual void setIgnoreListener(PixImOrganizerIgnoreListener* listener) = 0;
    virtual void setBriefcaseListener(PiImBalanceUser* listener) = 0;
    virtual void setOwnPresenceListener(PiImUserStatusUser* listener) = 0;

protected:
    ~PiImSessionCommands() = default;
};

// Opens web pages, with a login ticket when signed on.
class PiImUrlOpener
{
public:
    // 0 when the browser was opened, else 1.
    virtual int openUrl(const WChar* url, bool withTicket) = 0;
    // A link the ticket generator builds from its name and one text argument (null: none),
    // opened with a ticket.
    virtual int openNamedUrl(const WChar* linkName, const WChar* argument) = 0;

protected:
    ~PiImUrlOpener() = default;
};

class PixUrlGenerate;

// The opener's ticket side, as sign-on and sign-off set it.
class PiImTicketUrlOpener : public PiImUrlOpener
{
public:
    virtual void setTicketGenerator(PixUrlGenerate* generator) = 0;
    // The login name and the second login text (null: none).
    virtual void setLoginTexts(const WChar* name, const WChar* second) = 0;

protected:
    ~PiImTicketUrlOpener() = default;
};

class ImSessionHost;
class PiImInfoMessageSink;
class PixClientPreferencesManager;
class PoxAvManClientFactory;

// The services of the signed-on session that the application and the buddy window reach.
class ImPluginSessionServices
{
public:
    virtual void setSessionHost(ImSessionHost* host) = 0;
    virtual PoxAvManClientFactory* avManClientFactory() = 0;
    virtual PixAvatarDirectory* avatarDirectory() = 0;
    virtual PixClientPreferencesManager* clientPreferencesManager() = 0;
    // Null before initialisation.
    virtual PixUrlGenerate* urlGenerator() = 0;
    // The three texts received at sign-on, and true, while signed on; otherwise nothing and false.
    virtual bool loginInfo(std::u16string* first, std::u16string* second, std::u16string* third)
    {
        (void)first, (void)second, (void)third;
        return false;
    }
    // The strip that shows the world's system messages (null: the strip went); sessions without
    // system messages ignore it.
    virtual void setInfoMessageSink(PiImInfoMessageSink* sink) { (void)sink; }

protected:
    ~ImPluginSessionServices() = default;
};

// The buddy window controller as the application drives it.
class PiImBuddyWindowController
{
public:
    virtual PiImBuddyWindowDisplay* display() = 0;
    virtual void setHost(ImBuddyWindowHost* host) = 0;
    virtual void setCommands(PiImSessionCommands* commands) = 0;
    // Cut to 127 characters.
    virtual void setHostManagerName(const WChar* name) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setResourcesFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setServices(ImPluginSessionServices* services) = 0;
    virtual void setEdpropsManager(PiImEdpropsManager* manager) = 0;
    virtual void setUrlOpener(PiImUrlOpener* opener) = 0;
    // Tears the window and its secondary windows down once, tells the host, frees itself.
    virtual void end() = 0;

protected:
    ~PiImBuddyWindowController() = default;
};
