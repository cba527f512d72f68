/*
 * Runs one conversation's chat, joining the transport, the avatar directory, the chat window and
 * an optional 3-D world. Member names arrive as UTF-8 text, go to the directory as requests and
 * come back with doids, which update the names, the roster, the host, the chat source and the
 * title. Messages travel through the text source or the world's chat system, whichever holds the
 * transport. Static initializers register the chat and adapter factories with the hub, and the
 * adapter asks the live chats who is present. Teardown ends the world before the window, and the
 * window before the text source.
 */
#include "Im/ImChat.h"

#include "Env/PoxHashingEnvironment.h"
#include "Im/ImAppHub.h"
#include "Im/ImEdpropsManager.h"
#include "ImLocalWorld/ImChatLocalWorld.h"
#include "ImLocalWorld/SimInABox.h"
#include "ImQt/ImChatWindowFaces.h"
#include "ImTransport/ImTextChatSource.h"
#include "ImTransport/PluginToAccTransportAdapter.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

LogFacilityHandle sLog(u"ImChat");

// Stored with each directory request, because the response identifies the request but not whether
// the name was joining or leaving.
constexpr int NameRequestJoined = 1;
constexpr int NameRequestLeft = 2;

class ImChat;

// The chats alive in the process.
std::vector<ImChat*>& LiveChats()
{
    // Allocated once and left on the heap, so the list is not destroyed at process exit while a
    // chat may still need to take itself out.
    static auto* chats = new std::vector<ImChat*>();
    return *chats;
}

// One object answers for several faces: the application's chat, the listener for member names, the
// window's controller and the directory's user. They share one lifetime, so deleteMe() ends them
// together and the object must come from new.
class ImChat final : public PixImChat,
                     public PixImChatConversation,
                     public PixImConversationListener,
                     public PiImChatWindowController,
                     public PixAvatarDirectoryUser,
                     public PiChatNameDirectory,
                     private PixImChatLocalWorldUser
{
public:
    ImChat() { LiveChats().push_back(this); }
    ~ImChat()
    {
        // Leaving the list comes first, so a membership query made while stop() tears things down
        // no longer finds this chat.
        std::erase(LiveChats(), this);
        stop();
    }

    ImCpid cpid() const { return cpid_; }
    // Joined and not departed.
    bool hasPresentMember(u64 doid) const
    {
        auto it = roster_.find(doid);
        // A departed participant stays in the roster with false, so finding the doid is not
        // enough.
        return it != roster_.end() && it->second.second;
    }

    // PixImChat
    void setKind(int kind) override { kind_ = kind; }
    // The chat takes the environment over: stop() deletes it.
    void setEnvironment(PoxHashingEnvironment* environment) override { environment_ = environment; }
    void setServices(const ImChatServices& services) override { services_ = services; }
    void setPilotDoid(u64 doid) override
    {
        if (doid == pilot_)
            return;
        pilot_ = doid;
        // A doid of 0 is kept from the window but still passed to the world.
        if (window_ != nullptr && doid != 0)
            window_->setSelfDoid(doid);
        if (world_ != nullptr)
            world_->setPilotDoid(doid);
    }
    void setPluginConversation(ImPluginConversation* conversation) override { conversation_ = conversation; }
    void setCpid(ImCpid cpid) override { cpid_ = cpid; }
    void setOperating() override { start(); }
    void setTransport(void* transport) override
    {
        // The pointer arrives untyped, so the caller must pass exactly a PixAccMessageTransport*.
        // It may come before or after setOperating(): start() hands a stored one to the text
        // source, and a later one goes to whichever side is speaking.
        transport_ = static_cast<PixAccMessageTransport*>(transport);
        // worldSpeaks_ is set after a check that world_ exists and is reset when the world is
        // released, so world_ needs no null check here.
        if (worldSpeaks_)
            world_->setTransport(transport_);
        else if (source_ != nullptr)
            source_->setTransport(transport_);
    }
    void setHostManagerName(const WChar* name) override { hostManagerName_ = name != nullptr ? name : u""; }
    PixImConversationListener* participantNames() override { return this; }
    PixImChatConversation* conversation() override { return this; }
    void deleteMe() override { delete this; }

    // PixImChatConversation: the scene face
    void begin(u64 pilotDoid) override
    {
        // The doid goes first, so that the world knows its pilot when its scene begins.
        setPilotDoid(pilotDoid);
        if (world_ != nullptr) {
            world_->begin();
            world_->beginScene();
        }
    }
    void leave() override
    {
        if (left_)
            return;
        // Set before the host is called, so a second leave() from inside closeConversation()
        // returns at once.
        left_ = true;
        if (host_ != nullptr)
            host_->closeConversation(cpid_);
    }
    u32 windowId() override { return window_ != nullptr ? window_->windowId() : 0; }
    int tellChat(int) override { return 0; }
    void callAnswered() override {}
    void conversationEnded(int value) override
    {
        if (window_ != nullptr)
            window_->conversationEnded(value != 0);
    }
    void setChatHost(ImChatHost* host) override { host_ = host; }
    // A participant's look: put on its avatar when the scene has one, else its avatar is made
    // with it (the dummy look without), once the participant's name is known.
    void participantEdprops(u64 doid, PoTbufChain* edprops) override
    {
        if (world_ == nullptr) {
            // Without a world nothing will read the chain, so it is freed here.
            TbufChainDelete(edprops, TBUF_HERE);
            return;
        }
        PoXmlDocument* document = nullptr;
        if (edprops != nullptr) {
            document = NewXmlDocument(TBUF_HERE);
            if (!document->readFromTbufChain(edprops) || document->rootElement() == nullptr) {
                ZLOG(sLog, 3, u"Failed to parse avatar edprops XML for doid %lld\n", static_cast<long long>(doid));
                document->release();
                return;
            }
        }
        // The look belongs to the document, which is why the document is released after the world
        // has used it.
        const PoXmlElement* look = document != nullptr ? document->rootElement() : nullptr;
        if (world_->hasAvatar(doid)) {
            // Without edprops an avatar that is already there keeps its look.
            if (look != nullptr)
                world_->applyEdprops(doid, look);
        } else if (names_.count(doid) != 0) {
            world_->placeAvatar(doid, look);
        }
        if (document != nullptr)
            document->release();
    }

    // PixImConversationListener: the participants' names (UTF-8)
    void memberAdded(const char* name) override { lookUp(name, NameRequestJoined); }
    void memberRemoved(const char* name) override
    {
        const std::u16string wide = Utf8ToU16String(name);
        for (const auto& [doid, known] : names_)
            if (known == wide) {
                if (host_ != nullptr)
                    host_->participantLeft(cpid_, doid, known.c_str());
                break;
            }
        lookUp(name, NameRequestLeft);
    }

    // PiImChatWindowController: the window face
    void leaveChat() override { leave(); }
    void invite(const WChar* name) override
    {
        if (host_ != nullptr)
            host_->inviteByName(name, cpid_);
    }
    void addBuddy(const WChar* name) override
    {
        if (host_ != nullptr)
            host_->addBuddyByName(name);
    }
    std::vector<ImChatParticipantEntry> chatParticipants() override
    {
        std::vector<ImChatParticipantEntry> out;
        // The map gives ascending doid order, and those who left are listed too, with false.
        for (const auto& [doid, entry] : roster_)
            out.push_back({doid, entry.first, entry.second});
        return out;
    }
    void chatWindowGone() override
    {
        // The window is let go before leaving, so windowId() is already 0 while the host closes
        // the conversation.
        releaseWindow();
        leave();
    }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        // A response is matched by its request pointer and taken off the list, so a repeated or
        // unknown response is ignored and cannot count a join twice.
        auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.first == request; });
        if (it == requests_.end())
            return;
        const int kind = it->second;
        requests_.erase(it);
        const std::u16string wide = name != nullptr ? name : u"";
        // The user's own name is learnt from the first response that carries the pilot's doid;
        // updateTitle() needs it to tell the user from the other members.
        if (ownName_.empty() && doid == pilot_ && doid != 0)
            ownName_ = wide;
        // Without a doid there is no key for the maps, so the answer goes no further.
        if (doid == 0)
            return;
        if (kind == NameRequestJoined) {
            // joined() reads the name back from names_, so it is stored first.
            names_[doid] = wide;
            joined(doid);
        } else {
            // departed() still needs the name for the roster and the host, so it is erased
            // afterwards. When doid 7, named ann, leaves, names_ loses 7 while roster_ keeps 7
            // with ann and false.
            departed(doid);
            names_.erase(doid);
        }
    }

    // PiChatNameDirectory: the names for the history
    ChatNameRecord lookupChatName(u64 doid) override
    {
        auto it = names_.find(doid);
        if (it == names_.end())
            return {};
        // The pointer leads into names_ and holds until that entry is changed or erased.
        return {true, it->second.c_str()};
    }

private:
    void start()
    {
        // An open window marks the chat as started, so a second setOperating() changes nothing.
        if (window_ != nullptr)
            return;
        // Made even when a world follows, because the text source carries the chat while the
        // pilot's avatar is not in the world.
        source_ = std::make_unique<ImTextChatSource>(pilot_, services_.eventQueue);
        source_->setNameTable(this);
        source_->setAvatarDirectory(services_.avatarDirectory);
        if (transport_ != nullptr)
            source_->setTransport(transport_);
        window_ = NewImChatWindow();
        // Without a window the chat goes on with the text source alone, and no world is started.
        if (window_ == nullptr)
            return;
        // The window operates first: its painter's render target is the world's.
        window_->setWindowManager(static_cast<ImWindowManager*>(services_.windowManager));
        if (pilot_ != 0)
            window_->setSelfDoid(pilot_);
        window_->setViewSettings(services_.eventQueue);
        if (environment_ != nullptr)
            window_->setEnvironment(environment_->environment());
        // Inviting is offered when the conversation can name its originator.
        const char* originator = conversation_ != nullptr ? conversation_->originatorName() : nullptr;
        window_->setCanInvite(originator != nullptr);
        window_->setRunMode(RunModeOperating);
        startLocalWorld();
        window_->setController(this);
        // The typing hint is drawn by the world's viewer, its picture a texture of the world's.
        if (SimInABoxServices* sim = world_ != nullptr && world_->simulation() != nullptr
                                         ? world_->simulation()->services()
                                         : nullptr) {
            window_->setViewTarget(static_cast<PixViewer*>(sim->viewer()));
            window_->setHintTexture(static_cast<PixTexAssetManager*>(sim->contentTexAssetManager()));
        }
        if (world_ != nullptr)
            window_->setPainterSubject(world_->scenePainter());
        window_->setChatSource(source_.get());
        if (world_ != nullptr)
            window_->setFallbackEventSink(world_->fallbackSink());
    }
    // The conversation's 3-D world in the window, when the application makes one and it can run.
    void startLocalWorld()
    {
        if (services_.localWorldFactory == nullptr || environment_ == nullptr)
            return;
        world_ = services_.localWorldFactory();
        if (world_ == nullptr)
            return;
        // The user is set before start(), so callbacks made during the start already reach this
        // chat.
        world_->setUser(this);
        ImChatLocalWorldSetup setup;
        setup.environment = environment_->environment();
        setup.eventQueue = services_.eventQueue;
        setup.resourcesFileSystem = services_.resourcesFileSystem;
        setup.localFileSystem = services_.localFileSystem;
        setup.dobCluster = services_.cluster;
        setup.avMan = services_.localServiceHost;
        setup.perfKnobManager = services_.perfKnobManager;
        setup.soundAdaptor = services_.soundAssetAdaptor;
        setup.pilotDoid = pilot_;
        // The next three come from the window, so window_ must be set before this method is
        // called.
        setup.uiFocusDistributor = window_->uiFocusDistributor();
        setup.uiWindow = window_->qtUiWindow();
        setup.renderSystem = window_->paintTarget();
        // A world without a chat source could not take over the conversation, so it counts as
        // failed. Clearing world_ puts the rest of the class on its text-only paths.
        if (!world_->start(setup) || world_->chatSource() == nullptr) {
            ZLOG(sLog, 2, u"ImChat: no local world for conversation %llu; text only\n", static_cast<unsigned long long>(cpid_));
            world_->deleteMe();
            world_ = nullptr;
        }
    }
    // The in-world chat system speaks for the user's avatar: while it is in the world, the chat
    // system holds the conversation's transport and is the window's chat source; else the text
    // source is.
    void onPilotAvatarChanged(bool inWorld) override
    {
        // A repeated state is ignored, so the transport changes hands once for each real change.
        if (world_ == nullptr || window_ == nullptr || inWorld == worldSpeaks_)
            return;
        worldSpeaks_ = inWorld;
        // This is the side that stops speaking: the text source when the avatar enters the world,
        // the world's chat system when it leaves.
        PiImChatSource* from = inWorld ? static_cast<PiImChatSource*>(source_.get()) : world_->chatSource();
        from->setHistorySink(nullptr);
        if (inWorld) {
            // In both directions the old holder loses the transport before the new one gets it, so
            // the two do not share it.
            source_->setTransport(nullptr);
            world_->setTransport(transport_);
            window_->setChatSource(world_->chatSource());
        } else {
            world_->setTransport(nullptr);
            source_->setTransport(transport_);
            window_->setChatSource(source_.get());
        }
    }
    // The view shows each step the world ran on its schedule.
    void onStepDone(bool onSchedule) override
    {
        if (onSchedule && window_ != nullptr)
            window_->repaintView();
    }
    // The user changed the avatar's look in the scene: the edprops manager keeps and saves it.
    void onLookChanged(u64 doid, PoXmlElement* edprops) override
    {
        if (services_.edpropsManager != nullptr)
            services_.edpropsManager->updateEdprops(doid, edprops, true);
    }
    void stop()
    {
        // The pending requests were made with this object as their user, so they are cancelled
        // before it goes.
        for (const auto& r : requests_)
            r.first->cancelRequest();
        requests_.clear();
        // The window was given a plain pointer to the text source, so it goes before source_ is
        // reset.
        releaseWindow();
        source_.reset();
        if (environment_ != nullptr) {
            environment_->deleteMe();
            environment_ = nullptr;
        }
    }
    // The window lets go of the world's scene, chat source and sink before the world goes, and the
    // world of the window's platform window before the window goes.
    void releaseWindow()
    {
        if (window_ != nullptr && world_ != nullptr) {
            window_->setViewTarget(nullptr);
            window_->setHintTexture(nullptr);
            window_->setPainterSubject(nullptr);
            window_->setChatSource(nullptr);
            window_->setFallbackEventSink(nullptr);
        }
        if (world_ != nullptr) {
            PixImChatLocalWorld* w = world_;
            // Cleared before the call, so if the dying world reports that the avatar is gone,
            // onPilotAvatarChanged() returns without switching sources.
            world_ = nullptr;
            w->deleteMe();
            // The chat can outlive its window, as in chatWindowGone(), so the text source takes
            // the transport back. worldSpeaks_ is reset after this test because the test reads it.
            if (worldSpeaks_ && source_ != nullptr)
                source_->setTransport(transport_);
            worldSpeaks_ = false;
        }
        if (window_ != nullptr) {
            PiImChatWindow* w = window_;
            // Cleared first too, so a chatWindowGone() raised by the deletion does not delete the
            // window a second time.
            window_ = nullptr;
            w->deleteMe();
        }
    }
    void lookUp(const char* name, int kind)
    {
        PixAvatarDirectory* directory = services_.avatarDirectory;
        // Without a directory no doids are learnt, so the roster stays empty and no joins are
        // reported.
        if (directory == nullptr)
            return;
        const std::u16string wide = Utf8ToU16String(name);
        PixRequest* request = directory->asynchronousGetDoid(wide.c_str(), this);
        if (request == nullptr)
            return;
        // Recorded before it is started, so a response that comes from within startRequest() is
        // found in the list.
        requests_.push_back({request, kind});
        request->startRequest();
    }
    void joined(u64 doid)
    {
        auto name = names_.find(doid);
        if (name == names_.end())
            return;
        // Someone who comes back overwrites the old entry, so the flag turns true again and there
        // is no duplicate.
        roster_[doid] = {name->second, true};
        if (host_ != nullptr)
            host_->participantJoined(cpid_, doid, name->second.c_str());
        if (source_ != nullptr)
            source_->participantJoined(doid);
        updateTitle();
    }
    void departed(u64 doid)
    {
        // The avatar goes even when the name is unknown; the roster and host steps below need the
        // name.
        if (world_ != nullptr)
            world_->removeAvatar(doid);
        // The count is the plug-in's, not the roster's, which also holds those who left. With one
        // member remaining, the window is told that the conversation has ended.
        if (conversation_ != nullptr && conversation_->memberCount() == 1)
            conversationEnded(0);
        auto name = names_.find(doid);
        if (name == names_.end())
            return;
        roster_[doid] = {name->second, false};
        if (host_ != nullptr)
            host_->participantLeft(cpid_, doid, name->second.c_str());
        if (source_ != nullptr)
            source_->participantLeft(doid);
        updateTitle();
    }
    void updateTitle()
    {
        if (window_ == nullptr || conversation_ == nullptr)
            return;
        // The names come from the plug-in's member list, so a member whose doid is not yet
        // resolved can already appear in the title.
        std::vector<std::string> members;
        for (int i = 0; i < conversation_->memberCount(); ++i)
            if (const char* m = conversation_->member(i))
                members.push_back(m);
        window_->setTitle(ImChatTitle(members, ownName_).c_str());
    }

    int kind_ = 0;
    PoxHashingEnvironment* environment_ = nullptr;
    ImChatServices services_;
    u64 pilot_ = 0;
    ImPluginConversation* conversation_ = nullptr;
    ImCpid cpid_ = 0;
    // Kept here as well as in the current speaker, so it can be handed over when the speaker
    // changes.
    PixAccMessageTransport* transport_ = nullptr;
    std::u16string hostManagerName_;
    ImChatHost* host_ = nullptr;
    std::u16string ownName_;
    // Resolved names by doid; a departure removes the entry, unlike in the roster.
    std::map<u64, std::u16string> names_;
    // Everybody who joined, with whether they are still there.
    std::map<u64, std::pair<std::u16string, bool>> roster_;
    // Requests still waiting for an answer, with their joined or left kind.
    std::vector<std::pair<PixRequest*, int>> requests_;
    // Owned, like world_, and ended through deleteMe() in releaseWindow().
    PiImChatWindow* window_ = nullptr;
    PixImChatLocalWorld* world_ = nullptr;
    // The world's chat system holds the transport and is the window's source.
    bool worldSpeaks_ = false;
    std::unique_ptr<ImTextChatSource> source_;
    bool left_ = false;
};

// A conversation's members are the present participants of its chat.
class ChatMembers final : public PixImConversationMembers
{
public:
    bool isConversationMember(u64 cpid, u64 doid) override
    {
        // The search goes on past a chat that has the cpid but lacks the doid, in case another
        // chat carries the same cpid.
        for (ImChat* chat : LiveChats())
            if (chat->cpid() == cpid && chat->hasPresentMember(doid))
                return true;
        return false;
    }
};

// The members face is in place before the adapter starts operating, so it can be asked from the
// first record on.
PixImTransportAdapter* NewOperatingAccAdapter()
{
    PoxPluginToAccTransportAdapter* adapter = NewPluginToAccTransportAdapter();
    adapter->setConversationMembers(ImChatConversationMembers());
    adapter->setRunMode(RunModeOperating);
    return adapter;
}

// The application's chats are these, and their chat records travel through this adapter.
[[maybe_unused]] const bool sChatFactoryRegistered = ImHubSetChatFactory(&NewImChat);
// Both constants exist for their initializers, which tell the hub about the factories during
// static initialization; their values are not read here.
[[maybe_unused]] const bool sAdapterFactoryRegistered = ImHubSetTransportAdapterFactory(&NewOperatingAccAdapter);

} // namespace

PixImConversationMembers* ImChatConversationMembers()
{
    // Made on first use and not destroyed, so an adapter can keep the pointer until the process
    // ends.
    static auto* members = new ChatMembers();
    return members;
}

PixImChat* NewImChat()
{
    return new ImChat();
}

std::u16string ImChatTitle(const std::vector<std::string>& members, const std::u16string& ownName)
{
    if (members.empty())
        return {};
    std::u16string title = u"Chat";
    for (const std::string& m : members) {
        const std::u16string wide = Utf8ToU16String(m.c_str());
        if (wide != ownName) {
            title = wide;
            break;
        }
    }
    // The two not counted are the user and the person named. With members ann, bob, cy and dee and
    // the own name ann, the title is bob+2; with ann and bob it is bob. The test also keeps the
    // unsigned subtraction from wrapping.
    if (members.size() > 2) {
        const std::string more = "+" + std::to_string(members.size() - 2);
        title += Utf8ToU16String(more.c_str());
    }
    return title;
}

bool ImChatSendReloadEdprops(PixImChatMessageSink* sink, u64 pilotDoid, ImCpid cpid, u64 conversationId)
{
    if (sink == nullptr)
        return false;
    PixImChatMessage* m = sink->newChatMessage();
    if (m == nullptr)
        return false;
    m->setKind(ImChatMessageBinary);
    m->setAuthorDoid(pilotDoid);
    // The message is addressed by cpid, while the id inside the text is the separate
    // conversationId.
    m->setConversationId(cpid);
    // For conversation 42 this is the tag byte, the 14 characters of "reloadEdprops:" and the two
    // digits, 17 bytes in all.
    const std::string text = std::string(1, static_cast<char>(ImChatTagCommand)) + "reloadEdprops:" +
                             std::to_string(static_cast<unsigned long long>(conversationId));
    m->setData(text.data(), text.size());
    if (!sink->deliverChatMessage(m)) {
        m->release();
        return false;
    }
    return true;
}
