/*
 * Routes events between a session, its conversations' chats, one buddy window and an edprops
 * store, holding borrowed pointers to nearly all of them and treating a null one as a part that is
 * absent. Sign-on wires the window, the URL opener and the store to the session; sign-off unwires
 * them, closes the conversations and installs a fresh controller. In between, session events add
 * table entries keyed by cpid, give them chats and later remove them, and incoming notices,
 * edprops and window events are matched to chats through that table. The pilot's id and the
 * signed-on and signing-off flags are shared by these paths, so the order of steps inside each
 * matters.
 */
#include "Im/ImAppHub.h"

#include "Im/ImPluginZamta.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaText/Utf8Strings.h"

#include <cstring>

static LogFacilityHandle sLog(u"ImApp");

namespace {

// The slot is a local static, so a module that registers during static initialisation finds it
// usable whatever order the units are initialised in.
ImChatFactory& ChatFactorySlot()
{
    static ImChatFactory factory = nullptr;
    return factory;
}

ImTransportAdapterFactory& AdapterFactorySlot()
{
    static ImTransportAdapterFactory factory = nullptr;
    return factory;
}

// An array rather than a pointer, so that sizeof gives the length: 14 with the terminating zero,
// 13 for the word itself.
constexpr const char ReloadEdprops[] = "reloadEdprops";

}  // namespace

// The constant true lets a module call this from the initialiser of a static variable. A later
// registration replaces the earlier one.
bool ImHubSetChatFactory(ImChatFactory factory)
{
    ChatFactorySlot() = factory;
    return true;
}

ImChatFactory ImHubChatFactory() { return ChatFactorySlot(); }

bool ImHubSetTransportAdapterFactory(ImTransportAdapterFactory factory)
{
    AdapterFactorySlot() = factory;
    return true;
}

ImTransportAdapterFactory ImHubTransportAdapterFactory() { return AdapterFactorySlot(); }

ImAppHub::~ImAppHub() { shutDown(); }

// Ends the controller first, so display() is null and the removals below report to no window. Uses
// removeConversation, not closeConversation, which is what keeps the session out of it. The
// destructor calls this again; a second run finds no controller and an empty table. While a
// controller is set, session_ must be null or still alive, because the listeners are withdrawn
// through it.
void ImAppHub::shutDown()
{
    endController();
    while (ImConversation* entry = table_.at(0))
        removeConversation(entry->cpid());
    signedOn_ = false;
}

void ImAppHub::setEnvironment(PoxHashingEnvironment* hashing, PixEnvironment* env)
{
    hashing_ = hashing;
    env_ = env;
}

// Replaces the pointer without ending the controller that was there, so a caller has to end that
// one first, as signedOff does.
void ImAppHub::setController(PiImBuddyWindowController* controller)
{
    controller_ = controller;
    if (controller_ != nullptr) {
        controller_->setHost(this);
        // The name is empty only until updateHostManagerNames has run; that method passes it to
        // the controller itself, so the two calls work in either order.
        if (!hostManagerName_.empty())
            controller_->setHostManagerName(hostManagerName_.c_str());
    }
}

void ImAppHub::updateHostManagerNames(const WChar* appName)
{
    // An application name of u"Im" gives u"Im.hm"; null gives u".hm". The stored name also serves
    // chats and controllers made later.
    hostManagerName_ = appName != nullptr ? appName : u"";
    hostManagerName_ += u".hm";
    for (int i = 0; ImConversation* entry = table_.at(i); ++i)
        if (entry->chat() != nullptr)
            entry->chat()->setHostManagerName(hostManagerName_.c_str());
    if (controller_ != nullptr)
        controller_->setHostManagerName(hostManagerName_.c_str());
}

// --- sign-on and sign-off ---------------------------------------------------------------------------

void ImAppHub::signedOn(u64 doid, const WChar* userName)
{
    // Runs the sign-on steps in order. The session or its services may be null, in which case most
    // steps hand on null instead of stopping, which also clears what an earlier session left
    // behind.
    signedOn_ = true;
    ImPluginSessionServices* services = session_ != nullptr ? session_->sessionServices() : nullptr;
    // 1. The avatar directory.
    if (services != nullptr && services->avatarDirectory() != nullptr && env_ != nullptr)
        SetAvatarDirectory(env_, services->avatarDirectory());
    // 2. The URL opener: tickets from the session's URL generator, with the first two sign-on
    //    texts while signed on.
    if (urlOpener_ != nullptr) {
        urlOpener_->setTicketGenerator(services != nullptr ? services->urlGenerator() : nullptr);
        // Three texts are fetched but the opener gets only two; the third is here to be wiped with
        // them. The pointers given to the opener are good only during the call, since the strings
        // are overwritten and freed below.
        std::u16string texts[3];
        if (services != nullptr && services->loginInfo(&texts[0], &texts[1], &texts[2]))
            urlOpener_->setLoginTexts(texts[0].c_str(), texts[1].c_str());
        else
            urlOpener_->setLoginTexts(nullptr, nullptr);
        // The writes go through a volatile pointer so that the compiler cannot drop them as stores
        // to strings about to be destroyed.
        for (std::u16string& text : texts)
            for (char16_t& c : text)
                *static_cast<volatile char16_t*>(&c) = 0;
    }
    // 3. The client preferences.
    if (env_ != nullptr)
        SetClientPreferencesManager(env_, services != nullptr ? services->clientPreferencesManager() : nullptr);
    // 4. The pilot.
    pilotDoid_ = doid;
    if (application_ != nullptr)
        application_->storePilotDoid(doid);
    // 5. The buddy window.
    PiImSessionCommands* commands = session_ != nullptr ? session_->commands() : nullptr;
    if (controller_ != nullptr) {
        // The queue, opener, commands, services and store are in place before the display is
        // shown, so a window that starts working on show finds them set.
        controller_->setEventQueue(eventQueue_);
        controller_->setUrlOpener(urlOpener_);
        controller_->setCommands(commands);
        controller_->setServices(services);
        controller_->setEdpropsManager(edpropsManager());
        controller_->display()->setUserName(userName);
        controller_->display()->show(true);
        controller_->setPilotDoid(doid);
    }
    // 6. The display's listeners to the session.
    if (commands != nullptr && controller_ != nullptr) {
        // These five listeners are owned by the window side. withdrawListeners clears the same
        // five, so a listener added here needs its counterpart there.
        PiImBuddyWindowDisplay* shown = controller_->display();
        commands->setBuddyListener(shown->buddyListener());
        commands->setFolderListener(shown->folderListener());
        commands->setIgnoreListener(shown->ignoreListener());
        commands->setBriefcaseListener(shown->balanceListener());
        commands->setOwnPresenceListener(shown->userStatusListener());
    }
    // 7. The edprops store.
    if (edprops_ != nullptr) {
        // The factory is set before the store starts operating, and signedOff goes the other way
        // round: it stops the store, then takes the factory back.
        edprops_->setAvManClientFactory(services != nullptr ? services->avManClientFactory() : nullptr);
        edprops_->setRunMode(RunModeOperating);
    }
}

void ImAppHub::setUserName(const WChar* name)
{
    if (PiImBuddyWindowDisplay* shown = display())
        shown->setUserName(name);
}

void ImAppHub::signedOff()
{
    // Closing conversations and ending the controller can call back into the hub; the flag turns a
    // nested sign-off into a no-op and keeps buddyWindowGone from asking for a logout.
    if (signingOff_)
        return;
    signingOff_ = true;
    // 1. The directory, the preferences and the opener's tickets go.
    if (env_ != nullptr) {
        SetAvatarDirectory(env_, nullptr);
        SetClientPreferencesManager(env_, nullptr);
    }
    if (urlOpener_ != nullptr) {
        urlOpener_->setTicketGenerator(nullptr);
        urlOpener_->setLoginTexts(nullptr, nullptr);
    }
    // 2. The controller ends; it no longer has a host, so its end does not sign off again.
    endController();
    // 3. Every conversation is closed.
    while (ImConversation* entry = table_.at(0))
        closeConversation(entry->cpid());
    // 4. The edprops store stops; the pilot is 0.
    if (edprops_ != nullptr) {
        edprops_->setRunMode(RunModeReboot);
        edprops_->setAvManClientFactory(nullptr);
    }
    pilotDoid_ = 0;
    if (application_ != nullptr)
        application_->storePilotDoid(0);
    // Cleared before the new controller is installed, so the loss of that window does not count as
    // the loss of a signed-on user's.
    signedOn_ = false;
    // 5. A new controller for the next sign-on.
    if (application_ != nullptr)
        setController(application_->newBuddyWindowController());
    signingOff_ = false;
}

void ImAppHub::endController()
{
    if (controller_ == nullptr)
        return;
    // The member is cleared before the controller is told anything, so a call back during end()
    // finds no display and a second endController returns at once. The host is taken away before
    // end() for the same reason: the controller can no longer reach buddyWindowGone.
    PiImBuddyWindowController* controller = controller_;
    controller_ = nullptr;
    withdrawListeners();
    controller->setHost(nullptr);
    controller->end();
}

void ImAppHub::withdrawListeners()
{
    // The window's listeners go with it: the session's buddy list, which may outlive it (a quit
    // frees the session after the windows), must not report to them.
    PiImSessionCommands* commands = session_ != nullptr ? session_->commands() : nullptr;
    if (commands == nullptr)
        return;
    commands->setBuddyListener(nullptr);
    commands->setFolderListener(nullptr);
    commands->setIgnoreListener(nullptr);
    commands->setBriefcaseListener(nullptr);
    commands->setOwnPresenceListener(nullptr);
}

// --- conversations --------------------------------------------------------------------------------

ImConversation* ImAppHub::addEntry(ImPluginConversation* conversation)
{
    // Both callers use the result unchecked and have already ruled out a null conversation.
    return table_.add(conversation->cpid(), this, conversation);
}

// Makes an entry without a chat, for a call not yet accepted. The trampoline is added now so that
// attachChat can fetch it when conversationResult reports acceptance.
void ImAppHub::conversationAdded(ImPluginConversation* conversation)
{
    if (conversation == nullptr)
        return;
    ImConversation* entry = addEntry(conversation);
    if (adapter_ != nullptr)
        adapter_->addTrampoline(entry->cpid(), pilotDoid_);
}

// Makes the entry and its chat together, with chat kind 0, where an accepted call gets kind 1.
// When no chat can be made, the entry and its trampoline stay, and a later accepted result for the
// cpid tries again.
void ImAppHub::conversationOpened(ImPluginConversation* conversation)
{
    if (conversation == nullptr)
        return;
    ImConversation* entry = addEntry(conversation);
    PixImChat* chat = makeChat(0, conversation);
    if (chat == nullptr) {
        if (adapter_ != nullptr)
            adapter_->addTrampoline(entry->cpid(), pilotDoid_);
        return;
    }
    entry->setChat(chat);
    chat->setOperating();
    chat->setCpid(entry->cpid());
    // The trampoline has to be added before the next statement asks for it by cpid.
    if (adapter_ != nullptr)
        adapter_->addTrampoline(entry->cpid(), pilotDoid_);
    chat->setTransport(adapter_ != nullptr ? adapter_->trampoline(entry->cpid()) : nullptr);
    conversation->setListener(chat->participantNames());
    // Comes last, so the conversation begins with its cpid, transport and listener already set.
    chat->conversation()->begin(pilotDoid_);
}

// Completes an entry that conversationAdded made earlier; it adds no trampoline and relies on the
// one from then.
void ImAppHub::attachChat(ImConversation* entry, PixImChat* chat, bool withTransport)
{
    entry->setChat(chat);
    chat->setOperating();
    chat->setCpid(entry->cpid());
    entry->pluginConversation()->setListener(chat->participantNames());
    if (withTransport)
        chat->setTransport(adapter_ != nullptr ? adapter_->trampoline(entry->cpid()) : nullptr);
    chat->conversation()->begin(pilotDoid_);
}

// Tells the display and the chat but keeps both entry and chat, so the window can stay open until
// closeConversation. The display can therefore hear chatRemoved twice for one cpid.
void ImAppHub::conversationEnded(ImCpid cpid)
{
    if (PiImBuddyWindowDisplay* shown = display())
        shown->chatRemoved(cpid);
    ImConversation* entry = table_.find(cpid);
    if (entry != nullptr && entry->chat() != nullptr)
        entry->chat()->conversation()->conversationEnded(1);
}

void ImAppHub::conversationResult(const char* name, int kind, const char* message, ImCpid cpid)
{
    // The wide text is kept in a local so that the pointer passed to the display lives through the
    // call. A null name stays null there rather than becoming an empty text.
    const std::u16string wideName = name != nullptr ? Utf8ToU16String(name) : std::u16string();
    if (kind == 1) {
        ImConversation* entry = table_.find(cpid);
        if (entry == nullptr)
            return;
        // An entry that already has a chat skips to callAnswered, and the display is not told of
        // an acceptance. Without a chat factory the display is still told, and the chat is checked
        // again below because makeChat may have given null.
        if (entry->chat() == nullptr) {
            if (PixImChat* chat = makeChat(1, entry->pluginConversation()))
                attachChat(entry, chat, true);
            if (PiImBuddyWindowDisplay* shown = display())
                shown->callAccepted(name != nullptr ? wideName.c_str() : nullptr);
        }
        if (entry->chat() != nullptr)
            entry->chat()->conversation()->callAnswered();
        return;
    }
    if (kind == 2 || kind == 3) {
        const std::u16string wideMessage = message != nullptr ? Utf8ToU16String(message) : std::u16string();
        if (PiImBuddyWindowDisplay* shown = display())
            shown->callResult(message != nullptr ? wideMessage.c_str() : nullptr, cpid);
        ImConversation* entry = table_.find(cpid);
        // A declined or failed call that never got a chat has no window to close it, so its entry
        // is removed here and the session leaves the conversation. An entry with a chat is kept.
        if (entry != nullptr && entry->chat() == nullptr)
            closeConversation(cpid);
    }
}

// Takes over the notice: it goes to the adapter's sink or is released here. Its kind and
// conversation id are read before that, as it must not be touched afterwards.
void ImAppHub::transportNotice(PixImChatMessage* notice)
{
    if (notice == nullptr)
        return;
    const int kind = notice->kind();
    if (kind == ImChatMessageWhole || kind == ImChatMessageWords) {
        ImConversation* entry = table_.find(notice->conversationId());
        if (entry != nullptr && entry->chat() != nullptr && application_ != nullptr)
            application_->alertChatWindow(entry->chat()->conversation()->windowId());
    }
    PixImChatMessageSink* sink = adapter_ != nullptr ? adapter_->incomingChatMessageSink() : nullptr;
    if (sink != nullptr)
        sink->deliverChatMessage(notice);
    else
        notice->release();
}

void ImAppHub::addBuddyError(const char* utf8Message)
{
    if (PiImBuddyWindowDisplay* shown = display())
        shown->addBuddyError(utf8Message);
}

PixImChat* ImAppHub::makeChat(int kind, ImPluginConversation* conversation)
{
    // A factory set on this hub wins over the process-wide one.
    const ImChatFactory factory = chatFactory_ != nullptr ? chatFactory_ : ImHubChatFactory();
    if (factory == nullptr)
        return nullptr;
    PixImChat* chat = factory();
    if (chat == nullptr)
        return nullptr;
    chat->setKind(kind);
    // Each chat gets its own clone of the environment, switched to operating unless the clone
    // already is.
    PoxHashingEnvironment* child = hashing_ != nullptr ? hashing_->clone() : nullptr;
    if (child != nullptr && child->runMode() != RunModeOperating)
        child->setRunMode(RunModeOperating);
    chat->setEnvironment(child);
    chat->conversation()->setChatHost(this);
    // Works on a copy, so the session's avatar directory and the other values filled in for this
    // chat do not stay in the shared set. The hub's event queue is used only when the shared set
    // names none.
    ImChatServices services = chatServices_;
    ImPluginSessionServices* sessionServices = session_ != nullptr ? session_->sessionServices() : nullptr;
    services.avatarDirectory = sessionServices != nullptr ? sessionServices->avatarDirectory() : nullptr;
    services.edpropsManager = edpropsManager();
    if (services.eventQueue == nullptr)
        services.eventQueue = eventQueue_;
    chat->setServices(services);
    chat->setPilotDoid(pilotDoid_);
    chat->setPluginConversation(conversation);
    if (!hostManagerName_.empty())
        chat->setHostManagerName(hostManagerName_.c_str());
    if (PiImBuddyWindowDisplay* shown = display())
        chat->conversation()->tellChat(shown->chatPreference());
    return chat;
}

// The display is told even when the cpid has no entry.
bool ImAppHub::removeConversation(ImCpid cpid)
{
    if (PiImBuddyWindowDisplay* shown = display())
        shown->chatRemoved(cpid);
    ImConversation* entry = table_.find(cpid);
    if (entry == nullptr)
        return false;
    // The chat is fetched before the entry is removed, since the entry must not be used after
    // that. The table no longer finds the cpid while the chat is being freed, so calls back from
    // the chat meet no half-removed entry.
    PixImChat* chat = entry->chat();
    table_.remove(entry);
    if (chat != nullptr) {
        chat->setTransport(nullptr);
        chat->deleteMe();
    }
    return true;
}

// --- ImChatHost -----------------------------------------------------------------------------------

void ImAppHub::closeConversation(ImCpid cpid)
{
    // Without an entry the session is not told either. As the entry is gone before
    // leaveConversation runs, a repeated close for the same cpid, even from inside that call,
    // stops here.
    if (table_.find(cpid) == nullptr)
        return;
    removeConversation(cpid);
    if (session_ != nullptr)
        session_->leaveConversation(cpid);
}

void ImAppHub::inviteByName(const WChar* name, ImCpid cpid)
{
    if (PiImSessionCommands* commands = session_ != nullptr ? session_->commands() : nullptr)
        commands->inviteByName(name, cpid);
}

void ImAppHub::participantJoined(ImCpid cpid, u64 avatar, const WChar* name)
{
    // Edprops are loaded for every participant, the pilot included, but only the others are shown
    // as participants in the buddy window.
    const u64 conversationId = session_ != nullptr ? session_->conversationIdForCpid(cpid) : 0;
    if (edprops_ != nullptr)
        edprops_->imEdpropsManager()->loadConversationEdprops(avatar, conversationId);
    if (avatar != pilotDoid_)
        if (PiImBuddyWindowDisplay* shown = display())
            shown->chatParticipantAdded(cpid, avatar, name);
}

void ImAppHub::participantLeft(ImCpid cpid, u64 avatar, const WChar* name)
{
    if (avatar != pilotDoid_)
        if (PiImBuddyWindowDisplay* shown = display())
            shown->chatParticipantRemoved(cpid, avatar, name);
}

void ImAppHub::addBuddyByName(const WChar* name)
{
    if (PiImSessionCommands* commands = session_ != nullptr ? session_->commands() : nullptr)
        commands->addBuddyByName(name, 0);
}

// --- ImBuddyWindowHost ----------------------------------------------------------------------------

void ImAppHub::buddyWindowGone()
{
    // The window went away on its own, so the controller is only forgotten, not ended. Its
    // listeners are withdrawn first, unless endController has already cleared the pointer and done
    // so.
    if (controller_ != nullptr)
        withdrawListeners();
    controller_ = nullptr;
    // Only a signed-on user is signed off (a sign-off that ends the controller is already
    // running).
    if (signedOn_ && !signingOff_ && session_ != nullptr)
        session_->logout();
}

PiImEdpropsManager* ImAppHub::edpropsManager()
{
    return edprops_ != nullptr ? edprops_->imEdpropsManager() : nullptr;
}

ImPluginConversation* ImAppHub::conversationAt(int index)
{
    ImConversation* entry = table_.at(index);
    return entry != nullptr ? entry->pluginConversation() : nullptr;
}

// Gives 0 when the cpid has no entry or no chat; real window ids start at 1.
u32 ImAppHub::chatWindow(ImCpid cpid)
{
    ImConversation* entry = table_.find(cpid);
    return entry != nullptr && entry->chat() != nullptr ? entry->chat()->conversation()->windowId() : 0;
}

// Every chat is told, but only the last one's answer is returned: answers of 1 and then 0 give 0.
// With no chats the result is 0.
int ImAppHub::tellChats(int value)
{
    int result = 0;
    for (int i = 0; ImConversation* entry = table_.at(i); ++i)
        if (entry->chat() != nullptr)
            result = entry->chat()->conversation()->tellChat(value);
    return result;
}

PixImChatMessageSink* ImAppHub::outgoingChatMessageSink(ImCpid cpid)
{
    return session_ != nullptr ? session_->outgoingChatMessageSink(cpid) : nullptr;
}

// --- window manager -------------------------------------------------------------------------------

void ImAppHub::widgetActivated(u32 windowId)
{
    ImConversation* entry = table_.findByChatWindow(windowId);
    if (entry != nullptr)
        if (PiImBuddyWindowDisplay* shown = display())
            shown->chatShown(entry->cpid());
}

void ImAppHub::widgetDeactivated(u32 windowId)
{
    ImConversation* entry = table_.findByChatWindow(windowId);
    if (entry != nullptr)
        if (PiImBuddyWindowDisplay* shown = display())
            shown->chatHidden(entry->cpid());
}

void ImAppHub::widgetHovered(u32 windowId)
{
    ImConversation* entry = table_.findByChatWindow(windowId);
    // Unlike the two reports above, a window that belongs to no chat is passed on, as cpid 0, so
    // the display learns that the pointer is over none of them.
    if (PiImBuddyWindowDisplay* shown = display())
        shown->chatHighlighted(entry != nullptr ? entry->cpid() : 0);
}

// --- edprops --------------------------------------------------------------------------------------

void ImAppHub::onEdpropsLoadComplete(u64 avatar, PoXmlElement* edprops)
{
    ZLOG(sLog, 4, u"::onEdpropsLoadComplete: edprops fetched for avatar %lld\n", static_cast<long long>(avatar));
    broadcastEdprops(avatar, edprops);
}

void ImAppHub::onEdpropsLoadFailed(u64, const WChar*)
{
    if (dialogs_ != nullptr)
        dialogs_->showMessage(u"There was an error loading an avatar from the server.", u"OK");
}

void ImAppHub::onEdpropsChanged(u64 avatar, PoXmlElement* edprops)
{
    ZLOG(sLog, 4, u"::onEdpropsChanged: edprops changed for avatar %lld\n", static_cast<long long>(avatar));
    broadcastEdprops(avatar, edprops);
}

// Gives every chat its own chain; none is released here. The first pass finds the last entry with
// a chat, which receives the original while earlier ones get copies. With chats at entries 0 and 2
// of four, entry 0 gets a copy, entry 2 the original, and entry 3 is not visited. With no chats,
// no chain is made.
void ImAppHub::broadcastEdprops(u64 avatar, PoXmlElement* edprops)
{
    if (edprops == nullptr)
        return;
    int last = -1;
    for (int i = 0; ImConversation* entry = table_.at(i); ++i)
        if (entry->chat() != nullptr)
            last = i;
    if (last < 0)
        return;
    PoTbufChain* chain = edprops->tbufChain(TBUF_HERE, false, true, false);
    for (int i = 0; i <= last; ++i) {
        // Not checked for null because i stays within the range just scanned; participantEdprops
        // must therefore not remove entries during the loop.
        ImConversation* entry = table_.at(i);
        if (entry->chat() == nullptr)
            continue;
        PoTbufChain* given = i == last ? chain : (chain != nullptr ? chain->newCopy(TBUF_HERE) : nullptr);
        entry->chat()->conversation()->participantEdprops(avatar, given);
    }
}

// Consumes every message but null, releasing it and returning true whether or not it held the
// command.
bool ImAppHub::deliverChatMessage(PixImChatMessage* message)
{
    if (message == nullptr)
        return false;
    const u8* data = message->data();
    const size_t length = message->dataLength();
    const size_t word = sizeof ReloadEdprops - 1;
    // The text runs to its terminating zero or to the end of the data.
    size_t textLength = 0;
    // The data need not end in a zero, so the length bounds the scan; null data counts as an empty
    // text.
    while (data != nullptr && textLength < length && data[textLength] != 0)
        ++textLength;
    // The length test comes first, so that the 13 compared bytes and the colon after them are
    // within the text.
    if (textLength > word && std::memcmp(data, ReloadEdprops, word) == 0 && data[word] == ':') {
        u64 conversation = 0;
        // Reading stops at the first character that is not a digit. For "reloadEdprops:42" it
        // starts at index 14 and goes 4, then 4 * 10 + 2 = 42; nothing after the colon gives 0. A
        // number too large for 64 bits wraps.
        for (size_t i = word + 1; i < textLength && data[i] >= '0' && data[i] <= '9'; ++i)
            conversation = conversation * 10 + static_cast<u64>(data[i] - '0');
        if (edprops_ != nullptr)
            edprops_->imEdpropsManager()->loadConversationEdprops(message->authorDoid(), conversation);
    }
    message->release();
    return true;
}
