// The application's hub: the conversation table, sign-on and sign-off, conversations and chats,
// the chat host, the buddy window host, the window manager's reports, edprops and the transport's
// command filter, all on recording fakes.
#include "Im/ImAppHub.h"
#include "Im/ImConversationTable.h"
#include "Im/ImPluginZamta.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the application hub against fakes that write down what it calls. A hub call reaches a fake,
// the fake's method turns it into a line of text through Note, and the test takes the lines and
// compares them with the order it expects. Two fakes also call back: a controller that ends tells
// its host, and the session's logout signs the hub off, so one call can travel hub, fake, hub. The
// fixture points gEvents at its own list before any fake runs and clears the pointer before that
// list dies. The conversation table has a test of its own without the fixture.
std::vector<std::string>* gEvents = nullptr;

// Drops the event while gEvents is null, so the fakes also work in the table test, which has no
// fixture, and while the fixture frees the controllers after clearing the pointer.
void Note(const std::string& event)
{
    if (gEvents != nullptr)
        gEvents->push_back(event);
}

// Null becomes "(none)" while an empty text stays empty, so an expected event can tell the two
// apart. U16ToUtf8String is not reached with null.
std::string W(const WChar* text) { return text != nullptr ? U16ToUtf8String(text) : std::string("(none)"); }

// A conversation that is little more than its cpid: no session, no originator, no members. The
// tests own these objects, most of them on the stack, so destroy() does nothing.
class FakeConversation final : public ImPluginConversation
{
public:
    explicit FakeConversation(ImCpid cpid) : cpid_(cpid) {}
    void setListener(PixImConversationListener* listener) override
    {
        listener_ = listener;
        Note("conversation " + std::to_string(cpid_) + " listener");
    }
    ImPluginSession* session() override { return nullptr; }
    ImCpid cpid() override { return cpid_; }
    const char* originatorName() override { return nullptr; }
    int memberCount() override { return 0; }
    const char* member(int) override { return nullptr; }
    void destroy() override {}
    PixImConversationListener* listener_ = nullptr;

private:
    ImCpid cpid_;
};

// One object plays the chat, its conversation and its participant listener, so participantNames()
// and conversation() answer this. It is made on the heap by MakeFakeChat and freed by deleteMe();
// a pointer to it is dead after that call.
class FakeChat final : public PixImChat, public PixImChatConversation, public PixImConversationListener
{
public:
    explicit FakeChat(u32 windowId) : windowId_(windowId) {}
    void setKind(int kind) override { Note("chat kind " + std::to_string(kind)); }
    void setEnvironment(PoxHashingEnvironment* environment) override
    {
        environment_ = environment;
        Note(std::string("chat environment ") + (environment != nullptr ? "child" : "none"));
    }
    void setServices(const ImChatServices& services) override
    {
        services_ = services;
        Note("chat services");
    }
    void setPilotDoid(u64 doid) override { Note("chat pilot " + std::to_string(doid)); }
    void setPluginConversation(ImPluginConversation* conversation) override
    {
        Note("chat conversation " + std::to_string(conversation->cpid()));
    }
    void setCpid(ImCpid cpid) override
    {
        // Until this runs cpid_ is 0, and events that carry the cpid show it: a chat told 7 during
        // its setup is noted as "chat 0 told 7", and after setCpid(77) the same call would read
        // "chat 77 told 7".
        cpid_ = cpid;
        Note("chat cpid " + std::to_string(cpid));
    }
    void setOperating() override { Note("chat operating"); }
    void setTransport(void* transport) override
    {
        Note(std::string("chat transport ") + (transport != nullptr ? "set" : "none"));
    }
    void setHostManagerName(const WChar* name) override { Note("chat hm " + W(name)); }
    PixImConversationListener* participantNames() override { return this; }
    PixImChatConversation* conversation() override { return this; }
    void deleteMe() override
    {
        // Noted first, because the text reads cpid_ and the object is gone at the end of the
        // method. The child environment handed over in setEnvironment belongs to the chat and goes
        // with it.
        Note("chat " + std::to_string(cpid_) + " deleted");
        if (environment_ != nullptr)
            environment_->deleteMe();
        delete this;
    }
    void begin(u64 pilotDoid) override { Note("chat begin " + std::to_string(pilotDoid)); }
    void leave() override {}
    u32 windowId() override { return windowId_; }
    int tellChat(int value) override
    {
        Note("chat " + std::to_string(cpid_) + " told " + std::to_string(value));
        // The window id in the answer shows which chat gave it: 10 told to the chat in window 1
        // comes back as 11.
        return value + static_cast<int>(windowId_);
    }
    void callAnswered() override { Note("chat " + std::to_string(cpid_) + " answered"); }
    void conversationEnded(int value) override { Note("chat " + std::to_string(cpid_) + " ended " + std::to_string(value)); }
    void setChatHost(ImChatHost* host) override
    {
        host_ = host;
        Note("chat host");
    }
    // The chain belongs to the chat once it is passed, so it is freed here after its text is
    // copied out; two chats therefore need a chain each. A null chain gives an event that ends in
    // an empty text.
    void participantEdprops(u64 avatar, PoTbufChain* edprops) override
    {
        std::string text;
        if (edprops != nullptr) {
            char buffer[256];
            const u32 n = edprops->extractUtf8(buffer, sizeof buffer);
            // Takes exactly the n bytes reported instead of looking for a terminating zero in the
            // buffer.
            text.assign(buffer, n);
            edprops->deleteMe(TBUF_HERE);
        }
        Note("chat " + std::to_string(cpid_) + " edprops " + std::to_string(avatar) + " " + text);
    }
    void memberAdded(const char*) override {}
    void memberRemoved(const char*) override {}

    ImChatHost* host_ = nullptr;
    ImChatServices services_;

private:
    u32 windowId_;
    ImCpid cpid_ = 0;
    PoxHashingEnvironment* environment_ = nullptr;
};

// Window ids start at 1 again in each fixture test, so the first chat made is window 1 and the
// second window 2. Id 0 is never given out, which leaves it free as the hub's answer for a
// conversation without a chat.
u32 gNextWindow = 1;
// Handed to the hub as a plain function, which carries no state of its own; that is why the window
// counter is a global.
PixImChat* MakeFakeChat() { return new FakeChat(gNextWindow++); }

class FakeController;
// The newest controller, not owned: gControllers keeps the object. A sign-off makes another
// controller and moves this pointer, so a test that needs the earlier one saves it beforehand.
FakeController* gLastController = nullptr;
// Counts the controllers and also numbers them: the count after the increment becomes the serial
// in "controller1 ", "controller2 " and so on.
int gControllersMade = 0;

// Controller and display in one object. Its events start with its serial, so a test can tell the
// window that went from the one that replaced it.
class FakeController final : public PiImBuddyWindowController, public PiImBuddyWindowDisplay
{
public:
    // endsAnyway: tells the host it is gone even after the host was taken away.
    explicit FakeController(int serial, bool endsAnyway = false) : serial_(serial), endsAnyway_(endsAnyway) {}
    PiImBuddyWindowDisplay* display() override { return this; }
    void setHost(ImBuddyWindowHost* host) override
    {
        // Remembers the last host that was not null. A controller made with endsAnyway can then
        // still report its end after setHost(nullptr), which clears host_ alone.
        if (host != nullptr)
            lastHost_ = host;
        host_ = host;
        Note(tag() + "host " + (host != nullptr ? "set" : "none"));
    }
    void setCommands(PiImSessionCommands* commands) override { Note(tag() + (commands ? "commands" : "no commands")); }
    void setHostManagerName(const WChar* name) override { Note(tag() + "hm " + W(name)); }
    void setEventQueue(PiEventQueue*) override { Note(tag() + "queue"); }
    void setResourcesFileSystem(PiTfsFileSystem*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setPilotDoid(u64 doid) override { Note(tag() + "pilot " + std::to_string(doid)); }
    void setServices(ImPluginSessionServices*) override { Note(tag() + "services"); }
    void setEdpropsManager(PiImEdpropsManager* manager) override { Note(tag() + (manager ? "edprops" : "no edprops")); }
    void setUrlOpener(PiImUrlOpener* opener) override { Note(tag() + (opener ? "opener" : "no opener")); }
    // The event is noted before the host is told, so whatever the host does in response comes
    // after "end" in the list. The host may start a whole sign-off inside this call; the
    // controller survives it because gControllers, not the hub, owns it.
    void end() override
    {
        ++ends_;
        Note(tag() + "end");
        // As the real controller: the host hears that the window is gone.
        ImBuddyWindowHost* told = endsAnyway_ ? lastHost_ : host_;
        // Without endsAnyway_ a controller whose host was taken away ends silently, as told is
        // then null.
        if (told != nullptr)
            told->buddyWindowGone();
    }
    void show(bool shown) override { Note(tag() + "show " + (shown ? "1" : "0")); }
    void setUserName(const WChar* name) override { Note(tag() + "user " + W(name)); }
    void callAccepted(const WChar* name) override { Note(tag() + "call accepted " + W(name)); }
    void callResult(const WChar* message, ImCpid cpid) override
    {
        Note(tag() + "call result " + W(message) + " " + std::to_string(cpid));
    }
    void addBuddyError(const char* message) override { Note(tag() + "add error " + message); }
    // The listener faces are this object's address under another type, good as a mark that is not
    // null. FakeSession records just whether it got one; calling a method through such a pointer
    // would be undefined.
    PixImOrganizerBuddyListener* buddyListener() override { return reinterpret_cast<PixImOrganizerBuddyListener*>(this); }
    PixImOrganizerFolderListener* folderListener() override { return reinterpret_cast<PixImOrganizerFolderListener*>(this); }
    PixImOrganizerIgnoreListener* ignoreListener() override { return reinterpret_cast<PixImOrganizerIgnoreListener*>(this); }
    PiImBalanceUser* balanceListener() override { return reinterpret_cast<PiImBalanceUser*>(this); }
    PiImUserStatusUser* userStatusListener() override { return reinterpret_cast<PiImUserStatusUser*>(this); }
    void chatParticipantAdded(ImCpid cpid, u64 avatar, const WChar* name) override
    {
        Note(tag() + "participant added " + std::to_string(cpid) + " " + std::to_string(avatar) + " " + W(name));
    }
    void chatParticipantRemoved(ImCpid cpid, u64 avatar, const WChar* name) override
    {
        Note(tag() + "participant removed " + std::to_string(cpid) + " " + std::to_string(avatar) + " " + W(name));
    }
    void chatRemoved(ImCpid cpid) override { Note(tag() + "chat removed " + std::to_string(cpid)); }
    void chatShown(ImCpid cpid) override { Note(tag() + "chat shown " + std::to_string(cpid)); }
    void chatHidden(ImCpid cpid) override { Note(tag() + "chat hidden " + std::to_string(cpid)); }
    void chatHighlighted(ImCpid cpid) override { Note(tag() + "chat highlighted " + std::to_string(cpid)); }
    // An arbitrary value that can be followed: it turns up as "chat 0 told 7" when a new chat is
    // set up, which shows that the chat was told the window's preference.
    int chatPreference() override { return 7; }

    int ends_ = 0;

private:
    std::string tag() const { return "controller" + std::to_string(serial_) + " "; }
    int serial_;
    bool endsAnyway_;
    ImBuddyWindowHost* host_ = nullptr;
    ImBuddyWindowHost* lastHost_ = nullptr;
};

// Every fake controller made, freed with the test (ending does not free a fake).
std::vector<std::unique_ptr<FakeController>> gControllers;

// The services are small made-up addresses, each different, so a test can check by comparison
// which one arrived where. Nothing may be read or called through them.
class FakeServices final : public ImPluginSessionServices
{
public:
    void setSessionHost(ImSessionHost*) override {}
    PoxAvManClientFactory* avManClientFactory() override { return reinterpret_cast<PoxAvManClientFactory*>(0x10); }
    PixAvatarDirectory* avatarDirectory() override { return reinterpret_cast<PixAvatarDirectory*>(0x20); }
    PixClientPreferencesManager* clientPreferencesManager() override
    {
        return reinterpret_cast<PixClientPreferencesManager*>(0x30);
    }
    PixUrlGenerate* urlGenerator() override { return reinterpret_cast<PixUrlGenerate*>(0x40); }
    bool loginInfo(std::u16string* first, std::u16string* second, std::u16string* third) override
    {
        *first = u"T1";
        *second = u"S1";
        *third = u"zamta.test";
        // The login texts are there. The first one, T1, comes out again in the sign-on test as
        // "opener texts T1".
        return true;
    }
};

// Session and session commands in one object; commands() answers this. Events that begin with
// "session" came through the first face, those with "commands" through the second.
class FakeSession final : public ImHubSession, public PiImSessionCommands
{
public:
    // The session's logout signs off at once, as the session does without a server.
    void logout() override
    {
        ++logouts_;
        Note("session logout");
        // Signing off happens inside this call, so when logout() returns the hub is already signed
        // off and has its new controller. The signedOnNow() check keeps a logout while signed off
        // from starting a sign-off, and hub_ is null until SetUp links the two.
        if (hub_ != nullptr && hub_->signedOnNow())
            hub_->signedOff();
    }
    void leaveConversation(ImCpid cpid) override { Note("session leave " + std::to_string(cpid)); }
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override
    {
        Note("session sink " + std::to_string(cpid));
        // No sink is the answer for every cpid, so an entry that looks one up can neither make a
        // message nor deliver one.
        return nullptr;
    }
    PiImSessionCommands* commands() override { return this; }
    ImPluginSessionServices* sessionServices() override { return &services_; }
    // The offset keeps the conversation id apart from the cpid: cpid 9 gives 1009, so "edprops
    // load 500 1009" proves that the hub asked for the translation and did not pass the cpid on.
    u64 conversationIdForCpid(ImCpid cpid) override { return cpid + 1000; }

    void setPresence(int) override {}
    ImCpid newConversation(const WChar*) override { return 0; }
    ImCpid inviteByName(const WChar* name, ImCpid cpid) override
    {
        Note("commands invite " + W(name) + " " + std::to_string(cpid));
        return cpid;
    }
    void leaveConversation2(ImCpid) {}
    void addBuddyByName(const WChar* name, u64 folder) override
    {
        Note("commands add buddy " + W(name) + " " + std::to_string(folder));
    }
    void removeBuddyByName(const WChar*) override {}
    void addFolder(const WChar*, u64) override {}
    void renameFolder(const WChar*, u64) override {}
    void removeItem(u64) override {}
    void moveNode(u64, u64, int) override {}
    void ignoreUser(const WChar*) override {}
    void unignoreUser(const WChar*) override {}
    void setBuddyListener(PixImOrganizerBuddyListener* l) override { Note(std::string("commands buddy listener ") + (l ? "set" : "none")); }
    void setFolderListener(PixImOrganizerFolderListener* l) override { Note(std::string("commands folder listener ") + (l ? "set" : "none")); }
    void setIgnoreListener(PixImOrganizerIgnoreListener* l) override { Note(std::string("commands ignore listener ") + (l ? "set" : "none")); }
    void setBriefcaseListener(PiImBalanceUser* l) override { Note(std::string("commands balance listener ") + (l ? "set" : "none")); }
    void setOwnPresenceListener(PiImUserStatusUser* l) override { Note(std::string("commands status listener ") + (l ? "set" : "none")); }

    ImAppHub* hub_ = nullptr;
    int logouts_ = 0;
    FakeServices services_;
};

class FakeApplication final : public ImHubApplication
{
public:
    void storePilotDoid(u64 doid) override { Note("app pilot " + std::to_string(doid)); }
    // Raises the count before using it, so serials start at 1. The controller is stored in
    // gControllers and the caller gets a borrowed pointer. endsAnyway_ is read here, so changing
    // it affects controllers made later and not those already made.
    PiImBuddyWindowController* newBuddyWindowController() override
    {
        ++gControllersMade;
        Note("app new controller");
        gControllers.push_back(std::make_unique<FakeController>(gControllersMade, endsAnyway_));
        gLastController = gControllers.back().get();
        return gLastController;
    }
    void alertChatWindow(u32 windowId) override { Note("app alert " + std::to_string(windowId)); }
    bool endsAnyway_ = false;
};

class FakeEdprops final : public PoImEdpropsManager, public PiImEdpropsManager
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override
    {
        Note(std::string("edprops factory ") + (factory != nullptr ? "set" : "none"));
    }
    void setFiberScheduler(PixScheduler*) override {}
    void setEventQueue(PiEventQueue*) override {}
    PiImEdpropsManager* imEdpropsManager() override { return this; }
    // Notes the enumerator's number. The expected "edprops mode 3" at sign-on and "edprops mode 1"
    // at sign-off therefore depend on the order of RunMode's values.
    void setRunMode(RunMode mode) override { Note("edprops mode " + std::to_string(static_cast<int>(mode))); }
    void loadConversationEdprops(u64 avatar, u64 conversation) override
    {
        Note("edprops load " + std::to_string(avatar) + " " + std::to_string(conversation));
    }
    PoXmlElement* cachedEdprops(u64) override { return nullptr; }
    void updateEdprops(u64, const PoXmlElement*, bool) override {}
    int addListener(PiImEdpropsListener*) override { return 1; }
    bool removeListener(int) override { return true; }
};

class FakeOpener final : public PiImTicketUrlOpener
{
public:
    int openUrl(const WChar*, bool) override { return 1; }
    int openNamedUrl(const WChar*, const WChar*) override { return 1; }
    void setTicketGenerator(PixUrlGenerate* generator) override
    {
        Note(std::string("opener generator ") + (generator != nullptr ? "set" : "none"));
    }
    // Notes the first text and leaves the second out of the event.
    void setLoginTexts(const WChar* name, const WChar*) override { Note("opener texts " + W(name)); }
};

// Adapter and incoming message sink in one object. Both trampoline calls answer this, a pointer
// that is not null, which a chat then notes as "chat transport set".
class FakeAdapter final : public PixImTransportAdapter, public PixImChatMessageSink
{
public:
    void setOutgoingChatMessageSinkSource(PixImOutgoingChatMessageSinkSource*) override {}
    void setCommandChatMessageSink(PixImChatMessageSink*) override {}
    void release() override {}
    void* trampoline(ImCpid cpid) override
    {
        Note("adapter trampoline " + std::to_string(cpid));
        return this;
    }
    void* addTrampoline(ImCpid cpid, u64 pilot) override
    {
        Note("adapter add " + std::to_string(cpid) + " " + std::to_string(pilot));
        return this;
    }
    PixImChatMessageSink* incomingChatMessageSink() override { return this; }
    PixImChatMessage* newChatMessage() override { return nullptr; }
    bool deliverChatMessage(PixImChatMessage* message) override
    {
        // The id is read before release(), after which a message may no longer be used. Delivery
        // takes the message over, so releasing it is the receiver's duty.
        Note("adapter delivered " + std::to_string(message->conversationId()));
        message->release();
        return true;
    }
};

class FakeDialogs final : public ImSessionDialogs
{
public:
    void showMessage(const WChar* text, const WChar* button) override { Note("dialog " + W(text) + " [" + W(button) + "]"); }
    void showQuestion(const WChar*, const WChar*, int, const WChar*, int, ImSessionDialogUser*) override {}
    void showTerms(const WChar*, ImSessionDialogUser*) override {}
    void drop(ImSessionDialogUser*) override {}
};

// A message that lives on the test's stack. release() sets a flag and frees nothing, so the test
// can still look at the object afterwards and check that the hub let it go.
class FakeMessage final : public PixImChatMessage
{
public:
    FakeMessage(int kind, u64 conversation, u64 author, const std::string& text)
        : kind_(kind), conversation_(conversation), author_(author), data_(text)
    {
    }
    void setKind(int kind) override { kind_ = kind; }
    int kind() override { return kind_; }
    void setData(const void* bytes, size_t length) override { data_.assign(static_cast<const char*>(bytes), length); }
    const u8* data() override { return reinterpret_cast<const u8*>(data_.c_str()); }
    // Counts the terminating zero that c_str() guarantees after the text, so "hi" has length 3 and
    // an empty text has length 1.
    size_t dataLength() override { return data_.size() + 1; }
    void setConversationId(u64 id) override { conversation_ = id; }
    u64 conversationId() override { return conversation_; }
    void setAuthorDoid(u64 doid) override { author_ = doid; }
    u64 authorDoid() override { return author_; }
    void release() override { released_ = true; }
    bool released_ = false;

private:
    int kind_;
    u64 conversation_;
    u64 author_;
    std::string data_;
};

class ImAppHubTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the first call on a fake, or the events of that call are lost.
        gEvents = &events_;
        gNextWindow = 1;
        gControllersMade = 0;
        gLastController = nullptr;
        hashing_ = NewHashingEnvironment();
        env_ = hashing_->environment();
        hub_.setEnvironment(hashing_, env_);
        hub_.setSession(&session_);
        // Links the session back to the hub; without it the fake logout() would count the call but
        // sign nothing off.
        session_.hub_ = &hub_;
        hub_.setEdpropsManager(&edprops_);
        hub_.setTransportAdapter(&adapter_);
        hub_.setDialogs(&dialogs_);
        hub_.setUrlOpener(&opener_);
        hub_.setChatFactory(&MakeFakeChat);
        // The counters were reset above, so this controller has serial 1 in each test. Its
        // creation and the hub's setup leave events behind, which the clear below drops.
        hub_.setController(app_.newBuddyWindowController());
        events_.clear();
    }
    void TearDown() override
    {
        // No secret reaches a log line.
        for (const TestLogCapture::Line& line : log_.lines)
            for (const char16_t* key : {u"password=", u"ticket=", u"sessionkey="})
                EXPECT_EQ(line.message.find(key), std::u16string::npos);
        // The hub is ended by hand here, while the event list, the controllers and the environment
        // it was given still exist. Freeing the controllers or the environment first would leave
        // the hub with dead pointers during its own destruction.
        hub_.~ImAppHub();
        // A new hub goes into the same storage because hub_ is a member and will be destroyed once
        // more with the fixture; without this its destructor would run twice on one object.
        new (&hub_) ImAppHub(&app_);
        // From here on events are dropped, so nothing writes to events_ after the fixture has
        // gone.
        gEvents = nullptr;
        gControllers.clear();
        hashing_->deleteMe();
    }
    // The events since the last call.
    std::vector<std::string> take()
    {
        // The swap leaves events_ empty, so a second take() returns just what happened after the
        // first. Two equal lists in a row really mean that the calls were made twice.
        std::vector<std::string> out;
        out.swap(events_);
        return out;
    }
    // Signs on as pilot 42 and forgets the events, so a test starts from the signed-on state. The
    // test of the sign-on itself calls signedOn() directly to keep them.
    void signOn()
    {
        hub_.signedOn(42, u"Ann");
        events_.clear();
    }

    TestLogCapture log_;
    std::vector<std::string> events_;
    FakeApplication app_;
    FakeSession session_;
    FakeEdprops edprops_;
    FakeAdapter adapter_;
    FakeDialogs dialogs_;
    FakeOpener opener_;
    PoxHashingEnvironment* hashing_ = nullptr;
    PixEnvironment* env_ = nullptr;
    // Declared last, so it is built after app_ and destroyed before the fakes it points to. Moving
    // it up among the members would change that order.
    ImAppHub hub_{&app_};
};

TEST(ImConversationTableTest, ThirtyTwoBucketsOfThePhongHashOfTheCpidInTableOrder)
{
    // The bucket is the kernel's PhongHash of the cpid's 8 bytes, low byte first, modulo 32.
    for (ImCpid cpid : {ImCpid{1}, ImCpid{0x1234567890ABCDEFull}, ImCpid{0xFFFFFFFF00000000ull}}) {
        u8 bytes[8];
        // The copy keeps the machine's byte order; the low byte comes first on a little-endian
        // machine, which the expected value relies on.
        std::memcpy(bytes, &cpid, 8);
        EXPECT_EQ(ImConversationTable::bucketOf(cpid), PhongHash(8, bytes) % 32u) << cpid;
    }
    // Two cpids with the same low half in one bucket: lookups compare both halves, and the newer
    // entry of a bucket comes first in table order.
    ImCpid a = 0x100000005ull, b = 0;
    // Looks for a partner for a, whose high half is 1, by trying high halves from 2 up with the
    // same low half 5 until the buckets agree. Zero works as "not found yet" because a candidate
    // always has 5 in its low half.
    for (u64 high = 2; b == 0; ++high)
        if (ImConversationTable::bucketOf((high << 32) | 5) == ImConversationTable::bucketOf(a))
            b = (high << 32) | 5;
    FakeConversation ca(a), cb(b);
    ImConversationTable table;
    ImConversation* ea = table.add(a, nullptr, &ca);
    ImConversation* eb = table.add(b, nullptr, &cb);
    EXPECT_EQ(table.find(a), ea);
    EXPECT_EQ(table.find(b), eb);
    // Cpid 5 has the low half of both entries and a high half of 0, and was never added, so
    // nothing may be found.
    EXPECT_EQ(table.find(5), nullptr);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.at(0), eb);
    EXPECT_EQ(table.at(1), ea);
    // Positions past the end and below zero answer null. The first of these is what ends the loop
    // over the ordered table further down.
    EXPECT_EQ(table.at(2), nullptr);
    EXPECT_EQ(table.at(-1), nullptr);
    // Table order follows the buckets.
    std::vector<ImCpid> cpids;
    ImConversationTable ordered;
    std::vector<FakeConversation*> owned;
    // Fifty cpids for 32 buckets: some bucket must hold more than one entry, so the walk below
    // also crosses entries that share a bucket.
    for (ImCpid c = 10; c < 60; ++c) {
        owned.push_back(new FakeConversation(c));
        ordered.add(c, nullptr, owned.back());
    }
    unsigned previous = 0;
    for (int i = 0; ImConversation* e = ordered.at(i); ++i) {
        // Neighbours may share a bucket, so the number may stay the same from one entry to the
        // next but must not fall.
        EXPECT_GE(ImConversationTable::bucketOf(e->cpid()), previous);
        previous = ImConversationTable::bucketOf(e->cpid());
    }
    EXPECT_TRUE(table.remove(ea));
    // The two entries differ, so the argument is null here: removing null reports false and leaves
    // the other entry in the table, as the count of 1 shows.
    EXPECT_FALSE(table.remove(ea == eb ? ea : nullptr));
    EXPECT_EQ(table.find(a), nullptr);
    EXPECT_EQ(table.count(), 1);
    for (FakeConversation* c : owned)
        delete c;
}

TEST_F(ImAppHubTest, SignOnRunsItsSevenStepsInOrder)
{
    hub_.signedOn(42, u"Ann");
    // The addresses FakeServices gives out, read back from the environment, show that sign-on
    // published the session's own directory and preferences manager there.
    EXPECT_EQ(GetAvatarDirectory(env_), reinterpret_cast<PixAvatarDirectory*>(0x20));
    EXPECT_EQ(GetClientPreferencesManager(env_), reinterpret_cast<PixClientPreferencesManager*>(0x30));
    const std::vector<std::string> expected = {
        "opener generator set", "opener texts T1",
        "app pilot 42",
        "controller1 queue", "controller1 opener", "controller1 commands", "controller1 services",
        "controller1 edprops", "controller1 user Ann", "controller1 show 1", "controller1 pilot 42",
        "commands buddy listener set", "commands folder listener set", "commands ignore listener set",
        "commands balance listener set", "commands status listener set",
        "edprops factory set", "edprops mode 3",
    };
    // The whole list is compared, so an extra event fails as well as a missing or moved one. The
    // user name, for example, has to be set before the window is shown.
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(hub_.pilotDoid(), 42u);
}

TEST_F(ImAppHubTest, SignOffClosesEveryConversationAndMakesAFreshControllerNotShown)
{
    signOn();
    // Two conversations are opened and get chats; the one with cpid 12 is merely added and has
    // none. Sign-off has to leave all three but can delete just two chats.
    FakeConversation c1(11), c2(12), c3(13);
    hub_.conversationOpened(&c1);
    hub_.conversationAdded(&c2);
    hub_.conversationOpened(&c3);
    ASSERT_EQ(hub_.table().count(), 3);
    events_.clear();
    hub_.signedOff();
    EXPECT_EQ(GetAvatarDirectory(env_), nullptr);
    EXPECT_EQ(GetClientPreferencesManager(env_), nullptr);
    EXPECT_EQ(hub_.table().count(), 0);
    const std::vector<std::string> events = take();
    // Gives the position of the first event with this text, or -1 if there is none, so that two
    // events can be compared by order without listing everything between them.
    auto at = [&events](const std::string& e) {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == e)
                return static_cast<int>(i);
        return -1;
    };
    // 1. tickets go; 2. the controller ends without signing off again; 3. each conversation is
    // left through the session; 4. edprops reboot, pilot 0; 5. a new controller, not shown.
    EXPECT_EQ(events[0], "opener generator none");
    // With its host taken away first, the ending controller has nobody to tell. That is how this
    // sign-off avoids a second one, and why the session's logout count stays 0 below.
    EXPECT_LT(at("controller1 host none"), at("controller1 end"));
    for (const char* cpid : {"11", "12", "13"}) {
        // A leave that never happened has position -1 and fails here, so this check covers
        // presence as well as order.
        EXPECT_GT(at(std::string("session leave ") + cpid), at("controller1 end")) << cpid;
        EXPECT_LT(at(std::string("session leave ") + cpid), at("edprops mode 1")) << cpid;
    }
    EXPECT_NE(at("chat 11 deleted"), -1);
    EXPECT_NE(at("chat 13 deleted"), -1);
    EXPECT_LT(at("edprops mode 1"), at("edprops factory none"));
    EXPECT_LT(at("edprops factory none"), at("app pilot 0"));
    EXPECT_LT(at("app pilot 0"), at("app new controller"));
    EXPECT_LT(at("app new controller"), at("controller2 host set"));
    // The replacement controller waits unseen; sign-on is what shows a window.
    EXPECT_EQ(at("controller2 show 1"), -1);
    EXPECT_EQ(session_.logouts_, 0);
    EXPECT_EQ(gControllersMade, 2);
}

TEST_F(ImAppHubTest, ABuddyWindowGoneWhileSigningOffSignsOffOnceAndMakesOneController)
{
    // A controller that reports its end even without a host: the report during sign-off does not
    // sign off again.
    app_.endsAnyway_ = true;
    // The fixture's controller was made before endsAnyway_ was set, so a second one, serial 2, is
    // made and takes its place.
    hub_.setController(app_.newBuddyWindowController());
    FakeController* first = gLastController;
    signOn();
    hub_.signedOff();
    // The controller did report its end, through the host it remembered, while the sign-off was
    // running. The hub must not answer that with a logout.
    EXPECT_EQ(session_.logouts_, 0);
    EXPECT_EQ(first->ends_, 1);
    EXPECT_EQ(gControllersMade, 3);  // the fixture's, this test's, and one after the sign-off
}

TEST_F(ImAppHubTest, TheControllerEndingOnItsOwnSignsOffOnce)
{
    // Saved now, because the sign-off makes a new controller and gLastController then points to
    // that one.
    FakeController* first = gLastController;
    signOn();
    // The user signs out in the window: its end tells the host, which signs off through the
    // session; that sign-off makes one new controller and does not end the first one again.
    first->end();
    // One pass through the chain: end() tells the hub, the hub calls the session's logout(), and
    // that calls signedOff(). Ending the first controller again on the way would raise ends_ to 2.
    EXPECT_EQ(session_.logouts_, 1);
    EXPECT_EQ(first->ends_, 1);
    EXPECT_EQ(gControllersMade, 2);
    EXPECT_FALSE(hub_.signedOnNow());
    // Signed off, a controller that goes does not sign off.
    gLastController->end();
    EXPECT_EQ(session_.logouts_, 1);
}

TEST_F(ImAppHubTest, AControllerThatGoesTakesItsListenersFromTheSessionFirst)
{
    FakeController* first = gLastController;
    signOn();
    events_.clear();
    // The window goes (a quit ends it before the session): the session's buddy list no longer
    // reports to the window's listeners, before the sign-off starts.
    first->end();
    const std::vector<std::string> events = take();
    const std::vector<std::string> expected = {
        "controller1 end",
        "commands buddy listener none", "commands folder listener none", "commands ignore listener none",
        "commands balance listener none", "commands status listener none",
    };
    // Makes sure that the range of the first six events exists before it is cut out. What follows
    // them is the sign-off, which has its own test.
    ASSERT_GE(events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + expected.size()), expected);
    EXPECT_EQ(session_.logouts_, 1);
}

TEST_F(ImAppHubTest, ShuttingDownTakesTheListenersBackBeforeTheControllerEnds)
{
    signOn();
    events_.clear();
    hub_.shutDown();
    const std::vector<std::string> events = take();
    auto at = [&events](const std::string& e) {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == e)
                return static_cast<int>(i);
        return -1;
    };
    for (const char* listener : {"buddy", "folder", "ignore", "balance", "status"}) {
        const std::string none = std::string("commands ") + listener + " listener none";
        // A missing event has position -1, which is less than any real one and would satisfy the
        // order check below, so its presence is required first.
        ASSERT_NE(at(none), -1) << none;
        EXPECT_LT(at(none), at("controller1 end")) << none;
    }
}

TEST_F(ImAppHubTest, AnOpenedConversationGetsAChatSetUpInOrder)
{
    signOn();
    hub_.updateHostManagerNames(u"ZamtaIM");
    // Drops the event the controller noted for the new name. The chat opened next gets the name
    // with its ending, "ZamtaIM.hm".
    events_.clear();
    FakeConversation c(77);
    hub_.conversationOpened(&c);
    const std::vector<std::string> expected = {
        "chat kind 0", "chat environment child", "chat host", "chat services", "chat pilot 42",
        "chat conversation 77", "chat hm ZamtaIM.hm", "chat 0 told 7",
        "chat operating", "chat cpid 77", "adapter add 77 42", "adapter trampoline 77", "chat transport set",
        "conversation 77 listener", "chat begin 42",
    };
    // The setup tells the chat the preference before it knows its cpid, hence "chat 0 told 7". The
    // transport is set before the listener is attached, and the chat begins last of all.
    EXPECT_EQ(take(), expected);
    ImConversation* entry = hub_.table().find(77);
    ASSERT_NE(entry, nullptr);
    // The cast holds because MakeFakeChat is the hub's chat factory in this fixture and makes
    // nothing but FakeChat.
    FakeChat* chat = static_cast<FakeChat*>(entry->chat());
    EXPECT_EQ(chat->host_, static_cast<ImChatHost*>(&hub_));
    EXPECT_EQ(chat->services_.avatarDirectory, reinterpret_cast<PixAvatarDirectory*>(0x20));
    EXPECT_EQ(chat->services_.edpropsManager, static_cast<PiImEdpropsManager*>(&edprops_));
    // An added conversation has no chat; the adapter hears of it.
    FakeConversation d(78);
    hub_.conversationAdded(&d);
    EXPECT_EQ(take(), std::vector<std::string>{"adapter add 78 42"});
    EXPECT_EQ(hub_.table().find(78)->chat(), nullptr);
    EXPECT_EQ(hub_.conversationCount(), 2);
}

TEST_F(ImAppHubTest, CallResultsOpenAChatOrCloseTheConversation)
{
    signOn();
    FakeConversation c(5), d(6);
    hub_.conversationAdded(&c);
    hub_.conversationAdded(&d);
    // Drops the two "adapter add" events. The adapter knows both conversations from here on, which
    // is why accepting one does not add it again.
    events_.clear();
    // Accepted: a kind-1 chat set up without telling the adapter again, then the display.
    hub_.conversationResult("Bob", 1, nullptr, 5);
    std::vector<std::string> events = take();
    const std::vector<std::string> tail = {
        "chat operating", "chat cpid 5", "conversation 5 listener", "adapter trampoline 5",
        "chat transport set", "chat begin 42", "controller1 call accepted Bob", "chat 5 answered",
    };
    // Checks the length first, so that stepping back from the end stays inside the list. The first
    // event and the last eight are compared; the setup steps between them are left open.
    ASSERT_GE(events.size(), tail.size());
    EXPECT_EQ(events.front(), "chat kind 1");
    EXPECT_EQ(std::vector<std::string>(events.end() - tail.size(), events.end()), tail);
    // A second acceptance only tells the chat.
    hub_.conversationResult("Bob", 1, nullptr, 5);
    EXPECT_EQ(take(), std::vector<std::string>{"chat 5 answered"});
    // Unknown cpid: ignored.
    hub_.conversationResult("Bob", 1, nullptr, 99);
    EXPECT_TRUE(take().empty());
    // Declined without a chat: the display, then the conversation is closed and left.
    hub_.conversationResult(nullptr, 2, "Your chat invitation was not accepted", 6);
    // The display hears the result first and the removal second, and the session is left last. The
    // cpid goes along with the text, so the window knows which call was declined.
    const std::vector<std::string> declined = {
        "controller1 call result Your chat invitation was not accepted 6",
        "controller1 chat removed 6",
        "session leave 6",
    };
    EXPECT_EQ(take(), declined);
    EXPECT_EQ(hub_.table().find(6), nullptr);
    // Failed with a chat: the display only.
    hub_.conversationResult(nullptr, 3, "x", 5);
    EXPECT_EQ(take(), std::vector<std::string>{"controller1 call result x 5"});
    // Unlike the declined call without a chat, a failure with a chat keeps the conversation in the
    // table.
    EXPECT_NE(hub_.table().find(5), nullptr);
    // Other kinds: nothing.
    hub_.conversationResult("Bob", 4, "x", 5);
    EXPECT_TRUE(take().empty());
}

TEST_F(ImAppHubTest, ChatHostReportsReachTheSessionAndTheCurrentChats)
{
    signOn();
    FakeConversation c(9);
    hub_.conversationOpened(&c);
    events_.clear();
    hub_.participantJoined(9, 500, u"Bob");
    hub_.participantJoined(9, 42, u"Ann");  // the pilot: edprops only
    hub_.participantLeft(9, 500, u"Bob");
    hub_.participantLeft(9, 42, u"Ann");
    hub_.inviteByName(u"Cy", 9);
    hub_.addBuddyByName(u"Di");
    const std::vector<std::string> expected = {
        "edprops load 500 1009", "controller1 participant added 9 500 Bob",
        "edprops load 42 1009",
        "controller1 participant removed 9 500 Bob",
        "commands invite Cy 9",
        "commands add buddy Di 0",
    };
    // Both joins load edprops, under the session's conversation id 1009 for cpid 9, but just Bob's
    // reaches the window. Adding a buddy by name alone uses folder 0.
    EXPECT_EQ(take(), expected);
    // Closing: removed from the display, the chat freed, left through the session; a second
    // close and an unknown cpid do nothing.
    hub_.closeConversation(9);
    // The transport is taken from the chat before the chat is deleted, so the chat does not go
    // while still attached to it.
    const std::vector<std::string> closed = {
        "controller1 chat removed 9", "chat transport none", "chat 9 deleted", "session leave 9",
    };
    EXPECT_EQ(take(), closed);
    hub_.closeConversation(9);
    EXPECT_TRUE(take().empty());
}

TEST_F(ImAppHubTest, EndedConversationsAndTheBuddyWindowHostFaces)
{
    signOn();
    FakeConversation c(3), d(4);
    hub_.conversationOpened(&c);  // window 1
    hub_.conversationAdded(&d);
    events_.clear();
    hub_.conversationEnded(3);
    EXPECT_EQ(take(), (std::vector<std::string>{"controller1 chat removed 3", "chat 3 ended 1"}));
    hub_.conversationEnded(4);
    EXPECT_EQ(take(), std::vector<std::string>{"controller1 chat removed 4"});
    // Ending is not closing: the conversation stays in the table with its chat, so its window is
    // still found and the count below is still 2.
    EXPECT_EQ(hub_.chatWindow(3), 1u);
    EXPECT_EQ(hub_.chatWindow(4), 0u);
    EXPECT_EQ(hub_.chatWindow(5), 0u);
    EXPECT_EQ(hub_.edpropsManager(), static_cast<PiImEdpropsManager*>(&edprops_));
    EXPECT_EQ(hub_.conversationCount(), 2);
    ImPluginConversation* first = hub_.conversationAt(0);
    ImPluginConversation* second = hub_.conversationAt(1);
    // Table order follows the hash of the cpids and not the order of opening, so either order is
    // accepted.
    EXPECT_TRUE((first == &c && second == &d) || (first == &d && second == &c));
    EXPECT_EQ(hub_.conversationAt(2), nullptr);
    // Only chats are told; the last answer comes back (the fake answers value + window id).
    events_.clear();
    EXPECT_EQ(hub_.tellChats(10), 11);
    EXPECT_EQ(take(), std::vector<std::string>{"chat 3 told 10"});
    // A hub without conversations has no last answer to return and gives 0.
    ImAppHub empty(&app_);
    EXPECT_EQ(empty.tellChats(10), 0);
}

TEST_F(ImAppHubTest, WindowManagerReportsFindTheConversationByChatWindow)
{
    signOn();
    FakeConversation c(3), d(4);
    hub_.conversationOpened(&c);  // window 1
    hub_.conversationOpened(&d);  // window 2
    events_.clear();
    hub_.widgetActivated(2);
    hub_.widgetDeactivated(1);
    hub_.widgetHovered(2);
    hub_.widgetActivated(9);
    hub_.widgetDeactivated(9);
    // Window 9 belongs to no chat. Activating or deactivating it reports nothing, but hovering
    // over it reports cpid 0, which accounts for the fourth expected event.
    hub_.widgetHovered(9);
    const std::vector<std::string> expected = {
        "controller1 chat shown 4", "controller1 chat hidden 3", "controller1 chat highlighted 4",
        "controller1 chat highlighted 0",
    };
    EXPECT_EQ(take(), expected);
}

TEST_F(ImAppHubTest, ReloadEdpropsCommandsAreReadFromTheMessageText)
{
    struct Case
    {
        const char* text;
        bool reloads;
        u64 conversation;
    };
    // The word has to start the text and a colon has to follow it directly; a letter or a space in
    // that place is no command. The longest number is the largest value a u64 holds, so the digits
    // must be read at full width.
    const Case cases[] = {
        {"reloadEdprops:12345", true, 12345},
        {"reloadEdprops:0", true, 0},
        {"reloadEdprops:18446744073709551615", true, 18446744073709551615ull},
        {"reloadEdprops", false, 0},
        {"reloadEdprops:", false, 0},
        {"reloadEdpropsX:12", false, 0},
        {"reloadEdprops 12", false, 0},
        {"xreloadEdprops:12", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        events_.clear();
        // The avatar to reload is the message's author, 600, while the conversation comes from the
        // text. The message's own conversation id, 8, must not appear in the event.
        FakeMessage message(ImChatMessageBinary, 8, 600, c.text);
        EXPECT_EQ(hub_.newChatMessage(), nullptr);
        hub_.deliverChatMessage(&message);
        // The message is released whether or not its text was a command, since the hub takes it
        // over on delivery.
        EXPECT_TRUE(message.released_) << c.text;
        const std::vector<std::string> events = take();
        if (c.reloads)
            EXPECT_EQ(events, std::vector<std::string>{"edprops load 600 " + std::to_string(c.conversation)}) << c.text;
        else if (std::strcmp(c.text, "reloadEdprops:") == 0)
            // The word, a colon and no digits: the text is longer than the word, so it reloads 0.
            EXPECT_EQ(events, std::vector<std::string>{"edprops load 600 0"}) << c.text;
        else
            EXPECT_TRUE(events.empty()) << c.text;
    }
}

TEST_F(ImAppHubTest, TransportNoticesAlertTheChatWindowThenGoToTheAdapter)
{
    signOn();
    FakeConversation c(3);
    hub_.conversationOpened(&c);  // window 1
    events_.clear();
    FakeMessage whole(ImChatMessageWhole, 3, 500, "hi");
    hub_.transportNotice(&whole);
    FakeMessage words(ImChatMessageWords, 3, 500, "hi");
    hub_.transportNotice(&words);
    FakeMessage binary(ImChatMessageBinary, 3, 500, "x");
    hub_.transportNotice(&binary);
    FakeMessage elsewhere(ImChatMessageWhole, 77, 500, "hi");
    hub_.transportNotice(&elsewhere);
    // Whole messages and words alert window 1 before the adapter gets them. The binary message and
    // the one for the unknown conversation 77 are delivered without an alert, so a notice is
    // passed on in all four cases.
    const std::vector<std::string> expected = {
        "app alert 1", "adapter delivered 3", "app alert 1", "adapter delivered 3", "adapter delivered 3",
        "adapter delivered 77",
    };
    EXPECT_EQ(take(), expected);
}

TEST_F(ImAppHubTest, EdpropsGoToEveryChatAsPrintedTextAndAFailedLoadShowsTheDialog)
{
    signOn();
    FakeConversation a(3), b(4), c(5);
    hub_.conversationOpened(&a);
    hub_.conversationAdded(&b);
    hub_.conversationOpened(&c);
    events_.clear();
    PoXmlElement* record = NewXmlElement();
    record->setTag(u"edprops");
    record->setStringValue(u"v");
    hub_.onEdpropsChanged(600, record);
    std::vector<std::string> events = take();
    // The chats are visited in table order, which depends on the hash of cpids 3 and 5; sorting
    // makes the comparison independent of it.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"chat 3 edprops 600 <edprops>v</>", "chat 5 edprops 600 <edprops>v</>"}));
    EXPECT_TRUE(log_.has(u"::onEdpropsChanged: edprops changed for avatar 600\n", 4));
    hub_.onEdpropsLoadComplete(601, record);
    EXPECT_EQ(take().size(), 2u);
    EXPECT_TRUE(log_.has(u"::onEdpropsLoadComplete: edprops fetched for avatar 601\n", 4));
    // The record stays the test's own through both calls: the chats received printed copies of it,
    // so it is freed once, here.
    record->deleteMe();
    hub_.onEdpropsLoadFailed(602, u"timeout");
    // The dialog shows a fixed text; the reason given, "timeout", is not part of it.
    EXPECT_EQ(take(), std::vector<std::string>{"dialog There was an error loading an avatar from the server. [OK]"});
}

TEST_F(ImAppHubTest, OutgoingMessagesOfAnEntryAreLookedUpByCpidEachTime)
{
    FakeConversation c(21);
    hub_.conversationAdded(&c);
    events_.clear();
    ImConversation* entry = hub_.table().find(21);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lookup(), static_cast<PixImOutgoingChatMessageSinkSource*>(&hub_));
    EXPECT_EQ(entry->newChatMessage(), nullptr);
    FakeMessage message(ImChatMessageWhole, 21, 42, "hi");
    // The fake session has no sink, so delivery fails, yet the message must still be released or
    // it would be left without an owner.
    EXPECT_FALSE(entry->deliverChatMessage(&message));
    EXPECT_TRUE(message.released_);
    // One lookup for newChatMessage() and one for deliverChatMessage(): the entry keeps no sink
    // between calls, so a change of sink in the session takes effect at the next message.
    EXPECT_EQ(take(), (std::vector<std::string>{"session sink 21", "session sink 21"}));
}

}  // namespace
