// The application's hub: the table of open conversations with their chats, and the faces through
// which the session, the chats, the buddy window controller, the window manager, the edprops store
// and the call transport reach each other. ImApp owns one and hands its faces out.
//
//     ImAppHub hub(app);                       // app: what only the application does
//     hub.setSession(sessionManager);          // the session manager's application face
//     hub.signedOn(doid, u"Ann");              // the buddy window shows, listeners registered
//     hub.conversationOpened(conversation);    // an entry with a chat
//     hub.signedOff();                         // every conversation closed, a new controller
#pragma once

#include "Im/ImConversationTable.h"
#include "Im/ImEdpropsManager.h"
#include "ImQt/ImSignOnFaces.h"

#include <string>

// The session manager's application face, as the hub uses it.
class ImHubSession
{
public:
    // Signs off through the session.
    virtual void logout() = 0;
    virtual void leaveConversation(ImCpid cpid) = 0;
    virtual PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) = 0;
    virtual PiImSessionCommands* commands() = 0;
    virtual ImPluginSessionServices* sessionServices() = 0;
    // The session's conversation id of a cpid (0 when unknown).
    virtual u64 conversationIdForCpid(ImCpid cpid) = 0;

protected:
    ~ImHubSession() = default;
};

// What only the application does for the hub.
class ImHubApplication
{
public:
    // Stores the pilot (the environment integer "pilotDoid"); when not 0, the caching file
    // system and the HTTP client factory get it too.
    virtual void storePilotDoid(u64 doid) = 0;
    // A new buddy window controller for the window manager, given the hub as its host, the
    // environment and the resources file system; null when the build has no windows.
    virtual PiImBuddyWindowController* newBuddyWindowController() = 0;
    // The window manager alerts the chat window (window ids from 1).
    virtual void alertChatWindow(u32 windowId) = 0;

protected:
    ~ImHubApplication() = default;
};

class ImAppHub final : public ImChatHost,
                       public ImBuddyWindowHost,
                       public PixImOutgoingChatMessageSinkSource,
                       public PiImChatWindowReports,
                       public PiImEdpropsListener,
                       public PixImChatMessageSink
{
public:
    explicit ImAppHub(ImHubApplication* application) : application_(application) {}
    ~ImAppHub();
    ImAppHub(const ImAppHub&) = delete;
    ImAppHub& operator=(const ImAppHub&) = delete;

    // --- set-up --------------------------------------------------------------------------------
    void setEnvironment(PoxHashingEnvironment* hashing, PixEnvironment* env);
    void setSession(ImHubSession* session) { session_ = session; }
    void setEdpropsManager(PoImEdpropsManager* edprops) { edprops_ = edprops; }
    // The services every chat gets (the avatar directory, edprops and window manager faces are
    // filled in by the hub).
    void setChatServices(const ImChatServices& services) { chatServices_ = services; }
    void setWindowManager(void* windowManager) { chatServices_.windowManager = windowManager; }
    void setTransportAdapter(PixImTransportAdapter* adapter) { adapter_ = adapter; }
    void setDialogs(ImSessionDialogs* dialogs) { dialogs_ = dialogs; }
    void setUrlOpener(PiImTicketUrlOpener* opener) { urlOpener_ = opener; }
    void setEventQueue(PiEventQueue* queue) { eventQueue_ = queue; }
    // Makes the chats (ImHubChatFactory by default).
    void setChatFactory(ImChatFactory factory) { chatFactory_ = factory; }
    // The buddy window controller of start-up (it gets the hub as its host); null for none.
    void setController(PiImBuddyWindowController* controller);
    // "%s.hm" of the application's name, for every chat and the controller.
    void updateHostManagerNames(const WChar* appName);

    // --- the session's reports (the session application face) ----------------------------------
    void signedOn(u64 doid, const WChar* userName);
    void setUserName(const WChar* name);
    void signedOff();
    void conversationAdded(ImPluginConversation* conversation);
    void conversationOpened(ImPluginConversation* conversation);
    void conversationEnded(ImCpid cpid);
    // kind 1 accepted, 2 declined, 3 failed (UTF-8 texts, either may be null).
    void conversationResult(const char* name, int kind, const char* message, ImCpid cpid);
    void transportNotice(PixImChatMessage* notice);
    void addBuddyError(const char* utf8Message);

    // --- ImChatHost ----------------------------------------------------------------------------
    void closeConversation(ImCpid cpid) override;
    void inviteByName(const WChar* name, ImCpid cpid) override;
    void participantJoined(ImCpid cpid, u64 avatar, const WChar* name) override;
    void participantLeft(ImCpid cpid, u64 avatar, const WChar* name) override;
    void addBuddyByName(const WChar* name) override;

    // --- ImBuddyWindowHost ---------------------------------------------------------------------
    void buddyWindowGone() override;
    PiImEdpropsManager* edpropsManager() override;
    int conversationCount() override { return table_.count(); }
    ImPluginConversation* conversationAt(int index) override;
    u32 chatWindow(ImCpid cpid) override;
    int tellChats(int value) override;

    // --- the conversation lookup ---------------------------------------------------------------
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override;

    // --- the window manager's reports (window ids) ---------------------------------------------
    void widgetActivated(u32 windowId) override;
    void widgetDeactivated(u32 windowId) override;
    void widgetHovered(u32 windowId) override;

    // --- edprops -------------------------------------------------------------------------------
    void onEdpropsLoadComplete(u64 avatar, PoXmlElement* edprops) override;
    void onEdpropsLoadFailed(u64 avatar, const WChar* message) override;
    void onEdpropsChanged(u64 avatar, PoXmlElement* edprops) override;

    // --- the transport's command filter: "reloadEdprops:<decimal>" ------------------------------
    PixImChatMessage* newChatMessage() override { return nullptr; }
    bool deliverChatMessage(PixImChatMessage* message) override;

    // The application stops: the controller ends without signing off, every chat is freed and
    // the table emptied (the session is not told).
    void shutDown();

    // --- state ---------------------------------------------------------------------------------
    ImConversationTable& table() { return table_; }
    PiImBuddyWindowController* controller() const { return controller_; }
    u64 pilotDoid() const { return pilotDoid_; }
    bool signedOnNow() const { return signedOn_; }
    // Takes the entry of the cpid out: the display's chat-removed report first; the chat (if
    // any) loses its transport and is freed. False when the cpid has no entry.
    bool removeConversation(ImCpid cpid);

private:
    ImConversation* addEntry(ImPluginConversation* conversation);
    // A new chat for the conversation (null without a chat factory).
    PixImChat* makeChat(int kind, ImPluginConversation* conversation);
    // The chat set up for its entry: operating with the cpid, its listener face given to the
    // conversation, the transport, the pilot.
    void attachChat(ImConversation* entry, PixImChat* chat, bool withTransport);
    void broadcastEdprops(u64 avatar, PoXmlElement* edprops);
    PiImBuddyWindowDisplay* display() const { return controller_ != nullptr ? controller_->display() : nullptr; }
    void endController();
    // Takes the window's listeners back from the session.
    void withdrawListeners();

    ImHubApplication* application_;
    ImConversationTable table_;
    PoxHashingEnvironment* hashing_ = nullptr;
    PixEnvironment* env_ = nullptr;
    ImHubSession* session_ = nullptr;
    PoImEdpropsManager* edprops_ = nullptr;
    ImChatServices chatServices_;
    PixImTransportAdapter* adapter_ = nullptr;
    ImSessionDialogs* dialogs_ = nullptr;
    PiImTicketUrlOpener* urlOpener_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    ImChatFactory chatFactory_ = nullptr;
    PiImBuddyWindowController* controller_ = nullptr;
    std::u16string hostManagerName_;
    u64 pilotDoid_ = 0;
    bool signedOn_ = false;
    bool signingOff_ = false;
};

// The process's chat factory, filled at static initialisation by the module that makes chats;
// null when the build has none.
bool ImHubSetChatFactory(ImChatFactory factory);
ImChatFactory ImHubChatFactory();
// The same for the call transport adapter.
bool ImHubSetTransportAdapterFactory(ImTransportAdapterFactory factory);
ImTransportAdapterFactory ImHubTransportAdapterFactory();
