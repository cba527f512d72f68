// The story-kit service on a local service host: facts matched against story-event types and
// delivered to stories (trusted and untrusted senders, forwarded facts), registration, and the
// commands with who may call them and their forms.
#include "StoryKit/StoryKitService.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "FakeGroup.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "Group/PoxGroupManager.h"
#include "Inet/InetAddr.h"
#include "Pob/PobDirectory.h"
#include "Pob/test/PobServices.h"
#include "PobMessage/PixLivePob.h"
#include "StoryKitTestRig.h"
#include "StoryXml.h"
#include "Tbuf/PoTbufChain.h"
#include "Env/PoxHashingEnvironment.h"
#include "TestLogCapture.h"
#include "TxmlSources/PixXmlSource.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Ids shared by the whole fixture. The host and the guest are the avatars in the story's
// participant group and the buoy is the one member of its buoy group, so an id outside these, such
// as 69999 or 8002 in the cases below, stands for someone or something foreign to the story.
constexpr u64 kStory = 7001;
constexpr u64 kHost = 69101;
constexpr u64 kGuest = 69201;
constexpr u64 kBuoy = 8001;

// A story that records the events it is given.
class RecordingStory final : public PixLivePob, public PixStoryEventSink
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*, PixPobDirectory*) override {}
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    // The cast to the sink base matters: the result travels as a void pointer, and with two base
    // classes the sink part may sit at another address than the object itself. Returning plain
    // this would hand the caller a pointer it misreads. Other names get null.
    void* getInterface(const StringId& name, int) override
    {
        return std::u16string(name.chars()) == u"PixStoryEventSink" ? static_cast<PixStoryEventSink*>(this) : nullptr;
    }
    // References are not counted, because the story is a member of the fixture and lives exactly
    // as long as it does.
    PixLivePob* addReference() override { return this; }
    void dropReference() override {}

    // The event is recorded when the request is made, not when it is started, so a test sees it
    // even if the request has yet to run. The element written here is what a waiting
    // PostStoryEvent is expected to carry inside its StoryKitResult.
    PixTaskRequest* enqueueStoryEventRequest(u64 id, u64 source, u64 target, u64 buoy, const PoxHttpQuery* args,
                                             PoXmlElement* response) override
    {
        record(id, source, target, buoy, args);
        NewXmlElement(NewXmlElement(response, u"StoryMasterResponse", u""), u"Number", u"%d", 2);
        return new EndingRequest();
    }
    // Records in the same form as the waiting variant, so the event list alone does not tell which
    // of the two ways an event came.
    void enqueueStoryEventRequestFireAndForget(u64 id, u64 source, u64 target, u64 buoy,
                                               const PoxHttpQuery* args) override
    {
        record(id, source, target, buoy, args);
    }
    // Echoes the contents value it was asked for, which lets a test prove that StatusContents
    // travels from the command to the story unchanged: 3 in the query becomes a Contents element
    // holding 3.
    void storyStatusIntoXml(PoXmlElement* element, u32 contents) override
    {
        NewXmlElement(element, u"Contents", u"%u", contents);
    }
    bool isActive() override { return false; }
    bool isExperienceBound() override { return false; }

    std::vector<std::string> events;

private:
    // Builds one line of event id, source, target, buoy and extra arguments, separated by spaces.
    // Null arguments and an empty query string both leave the trailing space, so a join by the
    // guest reads "9 69201 0 0 " and expectations must keep that last space.
    void record(u64 id, u64 source, u64 target, u64 buoy, const PoxHttpQuery* args)
    {
        events.push_back(std::to_string(id) + " " + std::to_string(source) + " " + std::to_string(target) + " " +
                         std::to_string(buoy) + " " + (args != nullptr ? NarrowText(args->queryString()) : ""));
    }
};

class LoopbackTrusted final : public PixStoryKitTrustedHosts
{
public:
    bool isTrustedHost(u32 address) override { return address == ParseInetAddr(u"127.0.0.1"); }
};

// One outgoing fact. The sender holds what sendFact receives as its service argument and the text
// what it receives as its handler argument.
struct SentFact
{
    u64 host;
    std::string sender;
    std::string text;
    std::string query;
};

// Catches facts instead of sending them. Strings are copied at the call, so the tests can read
// them after the caller's query is gone. A null query is stored as empty text.
class RecordingFactTransport final : public PixFactSender
{
public:
    void sendFact(u64 host, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        sent.push_back({host, NarrowText(service), NarrowText(handler), query ? NarrowText(query->queryString()) : ""});
    }
    void sendFactToZivoz(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    void sendFactToDobHome(u64, const WChar*, const WChar*, PoxHttpQuery*) override {}
    std::vector<SentFact> sent;
};

// Group lookup by id from a map the test fills. The pointers are borrowed, so a group has to
// outlive its entry's use. Lookups by name find nothing.
class MapGroupManager final : public PixGroupManager
{
public:
    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar*, u64, PixGroupManagerRequester*) override { return nullptr; }
    // The group is stored through the out pointer at once, before the returned request is started.
    // An unknown id leaves the pointer untouched and yields a request that ends with an error, so
    // the caller has to look at the outcome before using the group.
    PixTaskRequest* getGroupTaskById(u64 id, PixGroup** out) override
    {
        auto it = groups.find(id);
        if (it == groups.end()) return new EndingRequest(u"no such group");
        *out = it->second;
        return new EndingRequest();
    }
    PixRequest* getGroupById(u64, PixGroupManagerRequester*) override { return nullptr; }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    // The count comes first because indexing a map with an unknown id would insert a null entry,
    // which the task lookup above would then report as a found group.
    PixGroup* findGroupById(u64 id) override { return groups.count(id) ? groups[id] : nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    void scriptGroup(ScriptValue*, const WChar*, u64, PixScriptEngine*) override {}
    std::map<u64, PixGroup*> groups;
};

// The directory Reboot uses: records what it is told.
class RecordingRebootDirectory final : public PoxPobDirectory
{
public:
    void setPobHostContext(PobHostContext) override {}
    void setAvManClientFactory(PoxAvManClientFactory*) override {}
    void setTimeClock(PiTimeClock*) override {}
    void init(PixEnvironment*, PixScheduler*, PixOidpropManager*, PixCausalityFactory*, PiEventQueue*) override {}
    PixPobDirectory* directory() override { return nullptr; }
    PixTaskRequest* instantiatePobsFromXml(const PoXmlElement*) override { return nullptr; }
    PixTaskRequest* loadAvatarsPobs(u64) override { return nullptr; }
    // The load is noted when it is asked for, not when its request runs. Together with removePob
    // this gives one ordered list, from which the reboot test reads both the order and the moment
    // of the two steps.
    PixTaskRequest* loadPobsOfType(u64 type) override
    {
        calls.push_back("load type " + std::to_string(type));
        return new EndingRequest();
    }
    void updatePobFromPobMessage(const PobMessage*) override {}
    void removePob(u64 poid) override { calls.push_back("remove " + std::to_string(poid)); }
    void removeAllPobs() override {}
    void setPilotDoid(u64) override {}
    u64 pilotDoid() override { return 0; }
    void bumpGeneration() override {}
    bool allLivePobsReady() override { return true; }
    void flagAllPobsStale() override {}
    void removeStalePobs() override {}
    std::vector<std::string> calls;
};

// Rows of the static data the service loads.
class MemStaticData final : public PixXmlSource
{
public:
    // The text is parsed anew at each load, so a test can change it and reload. The parsed tree is
    // copied into the destination and then released, leaving the destination with its own
    // elements.
    PixTaskRequest* configure(const StringId&, PoXmlElement* destination) override
    {
        ++loads;
        PoXmlElement* parsed = ParseStoryXml(text);
        destination->copyElement(__FILE__, __LINE__, parsed);
        parsed->deleteMe();
        return new EndingRequest();
    }
    void invalidateXmlSource(const StringId&) override {}
    void releaseXmlSource() override {}
    std::u16string text;
    int loads = 0;
};

// The rows are deliberately not in id order, and two of them share fact 502. The expectations
// below show where parameters go: av fills the event's source, tgt its target, buoy its buoy, and
// colour ends up in the extra arguments. The three Auth flags differ from row to row so that each
// permission rule can be tested by itself.
const char16_t* const kRows =
    u"<StaticData>"
    // Joins: clients may send them for themselves.
    u"<Row><EventId>9</EventId><EventName>StoryKitEventAvatarRequestsJoinStory</EventName><Enabled>1</Enabled>"
    u"<IsPotentialJoinRequest>1</IsPotentialJoinRequest><AuthStoryHost>0</AuthStoryHost><AuthSourceAvatar>1</AuthSourceAvatar>"
    u"<ClientAuthenticated>1</ClientAuthenticated><AllowExtraParams>0</AllowExtraParams><FactId>500</FactId>"
    u"<ParameterArray><Item><ParameterName>av</ParameterName><ParameterType>1</ParameterType><Required>1</Required></Item>"
    u"</ParameterArray></Row>"
    // A clue found at a buoy, filtered by kind.
    u"<Row><EventId>30</EventId><EventName>ClueFound</EventName><Enabled>1</Enabled><IsPotentialJoinRequest>0</IsPotentialJoinRequest>"
    u"<AuthStoryHost>1</AuthStoryHost><AuthSourceAvatar>0</AuthSourceAvatar><ClientAuthenticated>0</ClientAuthenticated>"
    u"<AllowExtraParams>0</AllowExtraParams><FactId>501</FactId><FilterKeyName>kind</FilterKeyName><FilterValue>clue</FilterValue>"
    u"<ParameterArray><Item><ParameterName>buoy</ParameterName><ParameterType>3</ParameterType><Required>1</Required></Item>"
    u"<Item><ParameterName>colour</ParameterName><ParameterType>7</ParameterType><Required>0</Required></Item></ParameterArray></Row>"
    // Two events of one fact: extra arguments of the first never reach the second.
    u"<Row><EventId>31</EventId><EventName>Checkpoint&lt;b&gt;</EventName><Enabled>1</Enabled><IsPotentialJoinRequest>0</IsPotentialJoinRequest>"
    u"<AuthStoryHost>0</AuthStoryHost><AuthSourceAvatar>0</AuthSourceAvatar><ClientAuthenticated>0</ClientAuthenticated>"
    u"<AllowExtraParams>1</AllowExtraParams><FactId>502</FactId></Row>"
    u"<Row><EventId>32</EventId><EventName>Hidden</EventName><Enabled>0</Enabled><IsPotentialJoinRequest>0</IsPotentialJoinRequest>"
    u"<AuthStoryHost>0</AuthStoryHost><AuthSourceAvatar>0</AuthSourceAvatar><ClientAuthenticated>0</ClientAuthenticated>"
    u"<AllowExtraParams>0</AllowExtraParams><FactId>502</FactId>"
    u"<ParameterArray><Item><ParameterName>tgt</ParameterName><ParameterType>2</ParameterType><Required>1</Required></Item>"
    u"</ParameterArray></Row>"
    // Leaving: a participant may post it for itself.
    u"<Row><EventId>5</EventId><EventName>StoryKitEventAvatarRequestsLeaveStory</EventName><Enabled>1</Enabled>"
    u"<IsPotentialJoinRequest>0</IsPotentialJoinRequest><AuthStoryHost>1</AuthStoryHost><AuthSourceAvatar>1</AuthSourceAvatar>"
    u"<ClientAuthenticated>1</ClientAuthenticated><AllowExtraParams>0</AllowExtraParams><FactId>0</FactId></Row>"
    u"</StaticData>";

// Runs one service on a local service host and enters the service there under its own name.
// Commands sent by the tests and registrations the service sends to participants' hosts therefore
// arrive at the same object. Clock, event queue, clients and home table come from PobServices;
// time moves only when a test advances it.
class StoryKitServiceTest : public ::testing::Test, public PobServices
{
protected:
    StoryKitServiceTest()
    {
        // The type table is reached through a global function and shared by everything in the
        // process, so it is emptied before and after each test. Otherwise rows loaded by one test,
        // such as event 40 of the reload test, would show up in the next.
        StoryEventTypeDescriptors().clearForTest();
        store = NewHashingEnvironment();
        env = store->environment();
        // The directory and group manager are entered in the environment before the service
        // receives it, so they are there whenever the service looks for them.
        SetPobDirectory(env, &directory);
        SetGroupManager(env, &groups);
        // This is the default answer to a home lookup: the story lives on this host. Tests with
        // remote stories replace it before registering them.
        dobhome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";
        avMan.setAvManSessionFactory(u"dobhome", &dobhome);
        home.homes[kHost] = avMan.addresses[0];
        home.homes[kGuest] = avMan.addresses[0];
        home.homes[kStory] = avMan.addresses[0];
        service = NewStoryKitService();
        service->setAvManClientFactory(factory);
        service->setEnvironment(env);
        service->setEventQueue(vq.queue());
        service->setTrustedHosts(&trusted);
        service->setFactSender(&transport);
        service->setScheduler(fibers);
        service->setRebootPobDirectory(&reboots);
        staticData.text = kRows;
        // The source and its text must be in place before the load. The first test reads the types
        // without pumping the queue, so the rows are expected to be in the table when the
        // constructor ends.
        service->setStaticDataSource(&staticData, u"StoryEventTypes");
        service->loadStaticData();
        avMan.setAvManSessionFactory(u"StoryKitService", service->sessionFactory());

        // The pob ties the story's id to its owner and its live object. Commands that name story
        // 7001 find it through the directory, while 7999, used for the failing cases, has no such
        // pob.
        record = NewPob();
        record->setPoid(kStory);
        record->setType(PobTypeStoryKitPob);
        record->setOwner(kHost);
        record->setLivePob(&story);
        directory.pobs.push_back(record->pob());
        participants.members = {kHost, kGuest};
        buoys.members = {kBuoy};
    }
    ~StoryKitServiceTest() override
    {
        // Order matters here. Queued work runs while everything it may touch still exists, then
        // the pob and the service go, and the environment they used goes last. The service is null
        // if the test has already deleted it. Groups are members, destroyed after this body, so
        // the service can still detach from them.
        pump();
        record->deleteMe();
        if (service != nullptr) service->deleteMe();
        store->deleteMe();
        StoryEventTypeDescriptors().clearForTest();
    }

    // Registers the story as its live pob would, and waits for the home lookup.
    void registerStory()
    {
        // The wait is bounded to twenty turns of the queue with the clock standing still, so a
        // registration that hangs fails the check instead of blocking the run. The assertion
        // leaves this helper only, not the calling test. The final pump lets work that outlasts
        // the request itself finish, so that callers start from a quiet queue.
        RecordingOutcome outcome;
        PixTaskRequest* r = service->storyEventSource()->registerForStoryEvents(kStory, kHost, &participants, &buoys);
        r->setRequester(&outcome);
        r->startRequest();
        for (int i = 0; i < 20 && outcome.completes + outcome.errors == 0; ++i) vq.advance(0);
        ASSERT_EQ(outcome.completes, 1) << outcome.error;
        pump();
    }
    // Hands a fact to the service and lets the drain run it.
    void fact(const char* sender, const WChar* from, const WChar* text, const WChar* query)
    {
        // The query and the widened sender are locals, so the drain has to run before this
        // returns. Facts are queued and drained a little later, hence the step of 0.1 seconds
        // before the pump. The port is arbitrary, as the trust check sees just the address.
        PoxHttpQuery q;
        q.setQueryString(query);
        const std::u16string s(sender, sender + strlen(sender));
        service->factSink()->onFact(s.c_str(), MakeHostAddr(ParseInetAddr(from), 0x6000), text, &q);
        vq.advance(0.1);
        pump();
    }
    // Calls a command as the given identity; the answer text, or "error:<text>".
    std::string call(const WChar* command, const WChar* query, u64 as)
    {
        // Identity 1 stands for the servers throughout these tests. The loop does not move the
        // clock, so a command that waits for time to pass, as Reboot does, cannot be finished
        // through this helper.
        RecordingOutcome requester;
        PoTbufChain* bound = MakeTbufChain(0, TBUF_HERE);
        PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
        c->setService(u"StoryKitService");
        c->setCommand(command);
        c->setAuthDoid(as);
        c->httpQuery()->setQueryString(query);
        c->bindTbufChain(bound);
        c->avManClientTaskRequest()->setRequester(&requester);
        c->avManClientRequest()->startRequest();
        for (int i = 0; i < 20 && requester.completes + requester.errors == 0; ++i) vq.advance(0);
        // The answer is copied out before the chain is released, and the release comes before both
        // returns, so an error does not leave the chain behind.
        const std::string text = Utf16ChainText(bound);
        TbufChainDelete(bound, TBUF_HERE);
        if (requester.errors != 0) return "error:" + requester.error;
        return text;
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    FakeAvManService dobhome{u"dobhome"};
    ListPobDirectory directory;
    MapGroupManager groups;
    LoopbackTrusted trusted;
    RecordingFactTransport transport;
    MemStaticData staticData;
    RecordingRebootDirectory reboots;
    // Released by the destructor through deleteMe. A test that deletes the service itself must set
    // this to null.
    PoxStoryKitService* service = nullptr;
    RecordingStory story;
    PoxPob* record = nullptr;
    // Being members, the groups are still alive when the destructor body deletes the service. A
    // group local to a test dies earlier and has to be stopped first, so that the service does not
    // keep a pointer to it.
    FakeGroup participants;
    FakeGroup buoys;
    // Groups of stories of other hosts; like the manager's groups they outlive the service, which
    // stops listening to them when it goes.
    FakeGroup remoteParticipants;
    FakeGroup remoteBuoys;
};

TEST_F(StoryKitServiceTest, ItIsTheStoryEventSourceWithTheLoadedTypes)
{
    EXPECT_EQ(env->variable(StoryEventSourceEnvName()), service->storyEventSource());
    ASSERT_NE(service->storyEventSource()->storyEventTypeDescriptor(30), nullptr);
    EXPECT_EQ(std::u16string(service->storyEventSource()->storyEventTypeDescriptor(30)->eventName.chars()), u"ClueFound");
    // Types are numbered by event id, not by load order: row 9 is loaded first, yet index 0 is
    // event 5. Five rows fill indexes 0 to 4, and index 5 lies just past the end and gives null.
    EXPECT_EQ(service->storyEventSource()->nthStoryEventTypeDescriptor(0)->eventId, 5u) << "table order";
    EXPECT_EQ(service->storyEventSource()->nthStoryEventTypeDescriptor(5), nullptr);
}

// Which facts become which events for a story whose participants are the host and a guest.
TEST_F(StoryKitServiceTest, FactsBecomeEvents)
{
    registerStory();
    struct Case
    {
        const char* name;
        const char* sender;
        const WChar* from;  // 127.0.0.1 is trusted
        const WChar* text;
        const WChar* query;
        // Written exactly as the recording story formats it, including the trailing space when
        // there are no extra arguments.
        const char* event;  // "" for none
    };
    // A fact's text holds the fact id and then a source avatar. For "501 69101" the id selects
    // event 30 and the source is 69101; the query adds buoy 8001 and colour=red, giving "30 69101
    // 0 8001 colour=red". In "500 0" the source comes from av instead. Forwarded facts name their
    // event themselves: 25 has no row in the loaded types and is still delivered, though the
    // trust, participant and target checks hold for it too.
    const Case cases[] = {
        {"trusted join", "dataWarehouseFactSender", u"127.0.0.1", u"500 0", u"av=69201", "9 69201 0 0 "},
        {"client joins itself", "dataWarehouseFactSender", u"10.1.2.3", u"500 0", u"av=69201&authDoid=69201",
         "9 69201 0 0 "},
        {"client joins another", "dataWarehouseFactSender", u"10.1.2.3", u"500 0", u"av=69201&authDoid=69101", ""},
        {"client without identity", "dataWarehouseFactSender", u"10.1.2.3", u"500 0", u"av=69201", ""},
        {"client claiming the servers' identity", "dataWarehouseFactSender", u"10.1.2.3", u"502 69101",
         u"authDoid=1&ExtraArgs=a%3D1", ""},
        {"client lacking a required parameter", "dataWarehouseFactSender", u"10.1.2.3", u"500 69201",
         u"authDoid=69201", ""},
        {"trusted lacking a required parameter", "dataWarehouseFactSender", u"127.0.0.1", u"500 69201", u"", ""},
        {"clue at a buoy", "dataWarehouseFactSender", u"127.0.0.1", u"501 69101", u"kind=clue&buoy=8001&colour=red",
         "30 69101 0 8001 colour=red"},
        {"filter lets through facts without its key", "dataWarehouseFactSender", u"127.0.0.1", u"501 69101",
         u"buoy=8001", "30 69101 0 8001 "},
        {"filter mismatch", "dataWarehouseFactSender", u"127.0.0.1", u"501 69101", u"kind=coin&buoy=8001", ""},
        {"buoy not of the story", "dataWarehouseFactSender", u"127.0.0.1", u"501 69101", u"buoy=8002", ""},
        {"source not a participant", "dataWarehouseFactSender", u"127.0.0.1", u"501 69999", u"buoy=8001", ""},
        {"server-only type from a client", "dataWarehouseFactSender", u"10.1.2.3", u"502 69101",
         u"authDoid=69101&ExtraArgs=a%3D1", ""},
        {"forwarded", "StoryEventForwardedFactSender", u"127.0.0.1", u"25 0",
         u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=0&BuoyDoid=0&ExtraArgs=x%3D2", "25 69201 0 0 x=2"},
        {"forwarded to another target", "StoryEventForwardedFactSender", u"127.0.0.1", u"25 0",
         u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=69999&BuoyDoid=0", ""},
        {"forwarded without a buoy key", "StoryEventForwardedFactSender", u"127.0.0.1", u"25 0",
         u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=0", ""},
        {"forwarded by a client", "StoryEventForwardedFactSender", u"10.1.2.3", u"25 0",
         u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=0&BuoyDoid=0&authDoid=69201", ""},
    };
    for (const Case& c : cases) {
        // One registered story serves all the cases, so events of the previous case must go first.
        story.events.clear();
        fact(c.sender, c.from, c.text, c.query);
        // The text after the check is evaluated only when the check fails, and then the list has
        // at least one element, so reading the first is valid. The else belongs to the outer if,
        // because the gtest macros shield their own inner if.
        if (*c.event == 0) EXPECT_TRUE(story.events.empty()) << c.name << ": " << story.events[0];
        else EXPECT_EQ(story.events, (std::vector<std::string>{c.event})) << c.name;
    }
}

TEST_F(StoryKitServiceTest, EachTypeOfOneFactStartsAfresh)
{
    registerStory();
    // Fact 502 matches two types. Event 31 allows extra arguments and has no target parameter, so
    // it keeps a=1 and target 0. Event 32 reads tgt as its target and allows no extras, so its
    // argument text must be empty; a=1 there would mean state carried over from event 31. Event 32
    // arrives although its row has Enabled 0.
    fact("dataWarehouseFactSender", u"127.0.0.1", u"502 69101", u"ExtraArgs=a%3D1&tgt=69201");
    EXPECT_EQ(story.events, (std::vector<std::string>{"31 69101 0 0 a=1", "32 69101 69201 0 "}));
}

TEST_F(StoryKitServiceTest, ForwardedFactsFromUntrustedHostsAreDroppedWithOneLinePerSender)
{
    registerStory();
    TestLogCapture log(u"StoryKit");
    // The same host sends three times and must cause one log line, while a second host gets a line
    // of its own. Claiming identity 1 in the query does not help, since the decision rests on the
    // sending address.
    for (int i = 0; i < 3; ++i)
        fact("StoryEventForwardedFactSender", u"10.1.2.3", u"25 0",
             u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=0&BuoyDoid=0&authDoid=1");
    fact("StoryEventForwardedFactSender", u"10.9.9.9", u"25 0", u"StoryEventId=25&SourceAvDoid=69201&TargetAvDoid=0&BuoyDoid=0");
    EXPECT_TRUE(story.events.empty());
    EXPECT_EQ(log.count(u"dropping forwarded facts from untrusted host 10.1.2.3"), 1);
    EXPECT_EQ(log.count(u"dropping forwarded facts from untrusted host 10.9.9.9"), 1);
}

TEST_F(StoryKitServiceTest, LongFactTextsAreCut)
{
    registerStory();
    TestLogCapture log(u"StoryKit");
    // The text is 604 characters long: the fact id, a space and 600 digits. The fact must end
    // quietly, with no event and with neither of the two log messages counted below.
    std::u16string text = u"501 ";
    text += std::u16string(600, u'9');
    fact("dataWarehouseFactSender", u"127.0.0.1", text.c_str(), u"");
    EXPECT_TRUE(story.events.empty());
    EXPECT_EQ(log.count(u"sourceAvoid is DoidNull") + log.count(u"Story oid"), 0) << "a huge number is no participant";
}

TEST_F(StoryKitServiceTest, FactsForARemoteStoryAreForwardedOncePerHome)
{
    remoteParticipants.members = {kGuest};
    groups.groups[4001] = &remoteParticipants;
    groups.groups[4002] = &remoteBuoys;
    // Port 0x5000 is 20480 in decimal, so this is the same address as the one in the dobhome
    // answer on the next line. That answer also serves story 7200, which has no entry in the home
    // table, and so both stories end up with one home.
    home.homes[7100] = MakeHostAddr(ParseInetAddr(u"127.0.0.7"), 0x5000);
    dobhome.answer = u"<Answer><home>127.0.0.7:20480</home></Answer>";
    // The session's plain success answer: the command writes none of its own.
    const std::string done = "<Answer><Result>1</Result></Answer>";
    EXPECT_EQ(call(u"RegisterForStoryEvents", u"StoryGroupOid=4001&StoryBuoyGroupOid=4002&StoryOid=7100&StoryHostDoid=69301", 1),
              done);
    EXPECT_EQ(call(u"RegisterForStoryEvents", u"StoryGroupOid=4001&StoryBuoyGroupOid=4002&StoryOid=7200&StoryHostDoid=69301", 1),
              done);
    // The local story is not registered in this test, so the guest's join concerns the two remote
    // stories alone. Sharing a home, they must cause one forwarded fact, leaving it to that home
    // to deliver to each.
    fact("dataWarehouseFactSender", u"127.0.0.1", u"500 0", u"av=69201");
    ASSERT_EQ(transport.sent.size(), 1u) << "two stories with one home";
    EXPECT_EQ(transport.sent[0].host, ParseHostAddr(u"127.0.0.7:20480"));
    EXPECT_EQ(transport.sent[0].sender, "StoryEventForwardedFactSender");
    EXPECT_EQ(transport.sent[0].text, "500 0");
    // The forwarded query is compared literally: lower-case keys, zeros for the missing target and
    // buoy, and a bare extraargs key without an equals sign because there are no extras. The
    // two-host test feeds such a query back in, so this form must stay readable to the receiving
    // side.
    EXPECT_EQ(transport.sent[0].query, "storyeventid=9&sourceavdoid=69201&targetavdoid=0&buoydoid=0&extraargs");
    // Only the servers register stories.
    EXPECT_NE(call(u"RegisterForStoryEvents", u"StoryGroupOid=4001&StoryBuoyGroupOid=4002&StoryOid=7300&StoryHostDoid=1", kGuest)
                  .find("You are not authorized to get this information."),
              std::string::npos);
    remoteParticipants.stop();
    remoteBuoys.stop();
}

// A change of a local story's group registers it again with every participant's host; a remote
// story's groups are listened to but never register it from here; a group that stops is no longer
// used.
TEST_F(StoryKitServiceTest, GroupsOfAStoryAreFollowed)
{
    registerStory();
    FakeAvManService hosts{u"StoryKitService"};
    // Replacing the service's own entry sends its outgoing registrations to a fake that counts
    // them. While it is in place, call() would reach the fake too, which is why the real entry is
    // put back before each use of call().
    avMan.setAvManSessionFactory(u"StoryKitService", &hosts);
    // The new participant's home must be known before the group reports it, or the registration
    // sent to its host would have no address to go to.
    home.homes[69301] = avMan.addresses[0];
    participants.added(69301);
    pump();
    ASSERT_EQ(hosts.calls.size(), 3u) << "one registration per participant";
    for (const FakeServiceCall& c : hosts.calls) {
        EXPECT_EQ(c.command, u"RegisterForStoryEvents");
        EXPECT_EQ(c.authDoid, 1u);
        EXPECT_NE(NarrowText(c.query.c_str()).find("storyoid=7001"), std::string::npos) << NarrowText(c.query.c_str());
    }
    // Two changes are made before one pump and must still cause two rounds. Host and guest remain
    // after the removal, so each round makes two calls: 3 + 2 + 2 = 7.
    participants.removed(69301);
    buoys.added(8002);
    pump();
    EXPECT_EQ(hosts.calls.size(), 3u + 2u + 2u) << "each change registers again";
    avMan.setAvManSessionFactory(u"StoryKitService", service->sessionFactory());

    remoteParticipants.members = {kGuest};
    groups.groups[4001] = &remoteParticipants;
    groups.groups[4002] = &remoteBuoys;
    ASSERT_EQ(call(u"RegisterForStoryEvents", u"StoryGroupOid=4001&StoryBuoyGroupOid=4002&StoryOid=7100&StoryHostDoid=69301", 1),
              "<Answer><Result>1</Result></Answer>");
    EXPECT_NE(remoteParticipants.user, nullptr);
    EXPECT_NE(remoteBuoys.user, nullptr);
    avMan.setAvManSessionFactory(u"StoryKitService", &hosts);
    // The remote story's group gains a member and the service hears of it, but the count has to
    // stay at 7. If every host that follows the group registered the story again, one change would
    // multiply across hosts.
    remoteParticipants.added(69101);
    pump();
    EXPECT_EQ(hosts.calls.size(), 7u) << "a story of another host registers from its own home";
    avMan.setAvManSessionFactory(u"StoryKitService", service->sessionFactory());

    // The local story's participant group stops: facts about its participants reach it no more.
    TestLogCapture log(u"StoryKit");
    // Stopping the group leaves the story registered but without a usable participant list. The
    // fact that gave an event in the earlier tests now gives none, and a log line names the story.
    participants.stop();
    fact("dataWarehouseFactSender", u"127.0.0.1", u"500 0", u"av=69201");
    EXPECT_TRUE(story.events.empty()) << story.events[0];
    EXPECT_EQ(log.count(u"Story oid 7001 does not have required groups and home addr loaded"), 1);
    remoteParticipants.stop();
    remoteBuoys.stop();
}

// Clients that reach each avatar's own host: a request for a doid of the other host goes through
// that host's clients; any other request through the first host's.
class TwoHostClients final : public PoxAvManClientFactory
{
public:
    TwoHostClients(PoxAvManClientFactory* here, PoxAvManClientFactory* there) : here_(here), there_(there) {}
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setDefaultAuthDoid(u64) override {}
    u64 defaultAuthDoid() override { return 0; }
    void setEventQueue(PiEventQueue*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setCounters(PixCounters*) override {}
    void setDobHomeService(PixDobHomeService*) override {}
    void setAvMan(PoxAvMan*) override {}
    void setNullHostAddrIsLocal(bool) override {}
    // Each client is held by this factory until the factory is destroyed, so callers may keep the
    // raw pointer for the length of the test. Growing the vector moves the owning pointers, not
    // the clients themselves.
    PixAvManClient* newAvManClient(const char*, int) override
    {
        clients_.push_back(std::make_unique<Client>(this));
        return clients_.back().get();
    }
    void setProfEventListener(PixProfEventListener*) override {}
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink*) override {}
    void deleteMe() override {}
    // The doids whose requests go to the other host. They must be filled in before the clients are
    // used, because a client looks here when it is given its target.
    std::set<u64> thereDoids;

private:
    // Chooses its host at its target (or at its first other use: this host).
    class Client final : public PixAvManClient
    {
    public:
        explicit Client(TwoHostClients* owner) : owner_(owner) {}
        // The choice is made once. With 69201 in the set, a fresh client given that doid gets its
        // real client from the other host's factory. If any other setter has been called first,
        // the real client already belongs to this host, and naming the doid then changes its
        // target but not its host.
        void setAvManDoid(u64 doid) override
        {
            if (real_ == nullptr)
                real_ = (owner_->thereDoids.count(doid) ? owner_->there_ : owner_->here_)->newAvManClient(__FILE__, __LINE__);
            real_->setAvManDoid(doid);
        }
        void setHostAddrString(const WChar* t) override { real()->setHostAddrString(t); }
        void setHostAddr(u64 a) override { real()->setHostAddr(a); }
        void setUrl(const WChar* u) override { real()->setUrl(u); }
        void setXmlUserOwnsXmlResult(bool o) override { real()->setXmlUserOwnsXmlResult(o); }
        void setZivozDoid(u64 d) override { real()->setZivozDoid(d); }
        void setAuthDoid(u64 d) override { real()->setAuthDoid(d); }
        void setMethod(int m) override { real()->setMethod(m); }
        void setUseSsl(bool u) override { real()->setUseSsl(u); }
        void setTimeout(double t) override { real()->setTimeout(t); }
        void setService(const WChar* s) override { real()->setService(s); }
        void setCommand(const WChar* c) override { real()->setCommand(c); }
        void setTbufChain(PoTbufChain* b) override { real()->setTbufChain(b); }
        void setContinuousMode(bool on) override { real()->setContinuousMode(on); }
        void setXmlUser(PixAvManClientXmlUser* u) override { real()->setXmlUser(u); }
        void setTbufChainUser(PixAvManClientTbufChainUser* u) override { real()->setTbufChainUser(u); }
        PoxHttpQuery* httpQuery() override { return real()->httpQuery(); }
        PixRequest* avManClientRequest() override { return real()->avManClientRequest(); }
        PixTaskRequest* avManClientTaskRequest() override { return real()->avManClientTaskRequest(); }
        void bindTbufChain(PoTbufChain* c) override { real()->bindTbufChain(c); }
        void bindXmlElement(PoXmlElement* e) override { real()->bindXmlElement(e); }
        PiTbufSink* myTransmitSink() override { return real()->myTransmitSink(); }
        void setReceiveSink(PiTbufSink* s) override { real()->setReceiveSink(s); }

    private:
        // Creates the real client on first use, on this host. All forwarding goes through here, so
        // requests that name no avatar work without further setup.
        PixAvManClient* real()
        {
            if (real_ == nullptr) real_ = owner_->here_->newAvManClient(__FILE__, __LINE__);
            return real_;
        }
        TwoHostClients* owner_;
        PixAvManClient* real_ = nullptr;
    };

    PoxAvManClientFactory* here_;
    PoxAvManClientFactory* there_;
    std::vector<std::unique_ptr<Client>> clients_;
};

// A story on the first host with a participant whose home is a second host: registering it there
// makes that host's service forward the facts about the participant to the story's home, where
// they reach the story.
TEST_F(StoryKitServiceTest, RegistrationBetweenTwoHosts)
{
    // The second host: its own service host, clients, groups and fact transport.
    FakeAvMan guestHost;
    guestHost.addresses.push_back(MakeHostAddr(ParseInetAddr(u"127.0.0.2"), 0x5000));
    FakeDobHome guestHomes;
    // The second host's clients send requests for both doids to that host itself. Where the story
    // really lives is told by the dobhome answer below, which names the first host.
    guestHomes.homes[kGuest] = guestHost.addresses[0];
    guestHomes.homes[kStory] = guestHost.addresses[0];
    PoxAvManClientFactory* guestFactory = NewAvManClientFactory();
    guestFactory->setEventQueue(vq.queue());
    guestFactory->setAvMan(&guestHost);
    guestFactory->setDobHomeService(&guestHomes);
    guestFactory->setNullHostAddrIsLocal(true);
    FakeAvManService guestDobHome{u"dobhome"};
    guestDobHome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";  // the story lives on the first host
    guestHost.setAvManSessionFactory(u"dobhome", &guestDobHome);
    PoxHashingEnvironment* guestStore = NewHashingEnvironment();
    ListPobDirectory guestPobs;
    MapGroupManager guestGroups;
    // The story's groups as the second host's group manager has them (the doubles share one id).
    FakeGroup guestParticipants;
    guestParticipants.members = {kHost, kGuest};
    guestGroups.groups[participants.groupId()] = &guestParticipants;
    SetPobDirectory(guestStore->environment(), &guestPobs);
    SetGroupManager(guestStore->environment(), &guestGroups);
    RecordingFactTransport guestTransport;
    // The two factories mirror each other: from the story's host, requests for the guest cross
    // over, and from the guest's host, requests for the host avatar cross back. Everything else
    // stays where it started.
    TwoHostClients fromStoryHost(factory, guestFactory), fromGuestHost(guestFactory, factory);
    fromStoryHost.thereDoids = {kGuest};
    fromGuestHost.thereDoids = {kHost};
    // This service loads no static data, yet it recognises fact 500, because the type table is
    // shared within the process and the fixture has filled it already.
    PoxStoryKitService* guestService = NewStoryKitService();
    guestService->setAvManClientFactory(&fromGuestHost);
    guestService->setEnvironment(guestStore->environment());
    guestService->setEventQueue(vq.queue());
    guestService->setTrustedHosts(&trusted);
    guestService->setFactSender(&guestTransport);
    guestService->setScheduler(fibers);
    guestHost.setAvManSessionFactory(u"StoryKitService", guestService->sessionFactory());
    // The switch has to come before registerStory, since the registration sent to the guest's host
    // must already use the clients that can reach it.
    service->setAvManClientFactory(&fromStoryHost);

    // The story registers: both participants' hosts hear of it, the guest's host makes a remote
    // entry and loads the story's groups there.
    registerStory();
    EXPECT_NE(guestParticipants.user, nullptr) << "the guest's host follows the story's groups";

    // A fact about the guest on its own host goes to the story's home, once, as a forwarded fact
    // naming the event; the story's host delivers it.
    PoxHttpQuery q;
    q.setQueryString(u"av=69201");
    // The fact() helper speaks to the first host's service, so the second one is addressed
    // directly here, followed by the same short advance and pump that let its drain run.
    guestService->factSink()->onFact(u"dataWarehouseFactSender", MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x6000),
                                     u"500 0", &q);
    vq.advance(0.1);
    pump();
    ASSERT_EQ(guestTransport.sent.size(), 1u);
    EXPECT_EQ(guestTransport.sent[0].host, ParseHostAddr(u"127.0.0.1:20480"));
    EXPECT_EQ(guestTransport.sent[0].sender, "StoryEventForwardedFactSender");
    EXPECT_TRUE(story.events.empty()) << "nothing delivered on the guest's host";
    // The reference points into the transport's vector and stays valid because nothing further is
    // sent from the guest's host while it is in use.
    const SentFact& hop = guestTransport.sent[0];
    // The captured fact is replayed into the first host by hand, since the recording transport
    // delivers nothing. It is given the trusted address, as forwarded facts from other addresses
    // are dropped. The temporary strings live until the call has returned, which is long enough
    // because fact() drains the queue before returning.
    fact(hop.sender.c_str(), u"127.0.0.1", std::u16string(hop.text.begin(), hop.text.end()).c_str(),
         std::u16string(hop.query.begin(), hop.query.end()).c_str());
    EXPECT_EQ(story.events, (std::vector<std::string>{"9 69201 0 0 "}));

    // The second host is taken down in order of use: its group stops, queued work runs, then the
    // service goes before the factory and environment it uses. The first service gets the
    // fixture's factory back because the two-host clients are locals and would be gone when the
    // fixture's destructor deletes that service.
    guestParticipants.stop();
    pump();
    guestService->deleteMe();
    guestFactory->deleteMe();
    guestStore->deleteMe();
    service->setAvManClientFactory(factory);
}

// The service ends its listening when it goes.
TEST_F(StoryKitServiceTest, TheServiceStopsListeningWhenItGoes)
{
    registerStory();
    EXPECT_NE(participants.user, nullptr);
    EXPECT_NE(buoys.user, nullptr);
    service->deleteMe();
    // Keeps the fixture's destructor from deleting the service a second time. The group checks
    // below work because the groups belong to the fixture and not to the service.
    service = nullptr;
    EXPECT_EQ(participants.user, nullptr);
    EXPECT_EQ(buoys.user, nullptr);
}

TEST_F(StoryKitServiceTest, RegistrationAsksEveryParticipantsHost)
{
    registerStory();
    // Both participants live on this host: the servers' identity registers the story there.
    RecordingOutcome again;
    // Registering a story that is already registered must simply complete again, not fail.
    PixTaskRequest* r = service->storyEventSource()->registerForStoryEvents(kStory, kHost, &participants, &buoys);
    r->setRequester(&again);
    r->startRequest();
    for (int i = 0; i < 20 && again.completes + again.errors == 0; ++i) vq.advance(0);
    EXPECT_EQ(again.completes, 1);
    // An unknown story is an answer and not an error: 7001 gives Result 1 and 7999 gives Result 0.
    // The command is reserved for the servers, so even the story's own host avatar gets an error.
    EXPECT_EQ(call(u"RegisterOnHome", u"StoryOid=7001", 1), "<Answer><Result>1</Result></Answer>");
    EXPECT_EQ(call(u"RegisterOnHome", u"StoryOid=7999", 1), "<Answer><Result>0</Result></Answer>");
    EXPECT_EQ(call(u"RegisterOnHome", u"StoryOid=7001", kHost).substr(0, 6), "error:");
    // With no participants there is no host to ask, so a single turn of the queue must be enough.
    // The buoy group may be null. The local group is stopped at the end because the service
    // outlives it.
    FakeGroup empty;
    RecordingOutcome none;
    PixTaskRequest* e = service->storyEventSource()->registerForStoryEvents(7002, kHost, &empty, nullptr);
    e->setRequester(&none);
    e->startRequest();
    vq.advance(0);
    EXPECT_EQ(none.completes, 1) << "an empty group registers at once";
    empty.stop();
}

// Who may post which event.
TEST_F(StoryKitServiceTest, PostStoryEventAuthorisation)
{
    struct Case
    {
        const char* name;
        const WChar* query;
        u64 as;
        bool allowed;
    };
    // Permissions come from the event's row. Event 5 has both AuthSourceAvatar and AuthStoryHost,
    // event 30 just the latter and event 31 neither, so the host may post 30 for the guest but not
    // 31. The servers may post even the disabled event 32. In the last case identity 0 equals
    // source 0, and that match must not count as an avatar posting for itself.
    const Case cases[] = {
        {"a participant leaves", u"StoryEventId=5&StoryOid=7001&SourceAvDoid=69201", kGuest, true},
        {"for someone else", u"StoryEventId=5&StoryOid=7001&SourceAvDoid=69101", kGuest, false},
        {"type without AuthSourceAvatar", u"StoryEventId=30&StoryOid=7001&SourceAvDoid=69201", kGuest, false},
        {"host for another avatar", u"StoryEventId=30&StoryOid=7001&SourceAvDoid=69201", kHost, true},
        {"host without AuthStoryHost", u"StoryEventId=31&StoryOid=7001&SourceAvDoid=69201", kHost, false},
        {"the servers, disabled type", u"StoryEventId=32&StoryOid=7001", 1, true},
        {"nobody", u"StoryEventId=5&StoryOid=7001&SourceAvDoid=0", 0, false},
    };
    for (const Case& c : cases) {
        story.events.clear();
        // The story is never registered in this test: posting finds it through the pob directory
        // and does not depend on registration.
        const std::string answer = call(u"PostStoryEvent", c.query, c.as);
        if (c.allowed) {
            EXPECT_EQ(answer, "<Answer><Result>1</Result></Answer>")
                << c.name << ": the session's plain success, no answer element of the command";
            EXPECT_EQ(story.events.size(), 1u) << c.name;
        } else {
            EXPECT_NE(answer.find("You are not authorized to get this information."), std::string::npos) << c.name;
            EXPECT_TRUE(story.events.empty()) << c.name;
        }
    }
    // Both failures are provoked with the servers' identity, so that the message about the unknown
    // event or the missing pob is not hidden behind a refusal.
    EXPECT_NE(call(u"PostStoryEvent", u"StoryEventId=77&StoryOid=7001", 1).find("unknown event id"), std::string::npos);
    EXPECT_NE(call(u"PostStoryEvent", u"StoryEventId=5&StoryOid=7999", 1).find("Could not find pob for story oid"),
              std::string::npos);
}

TEST_F(StoryKitServiceTest, PostStoryEventWaitsAndReportsStatus)
{
    // WaitForResult brings the story's own response inside StoryKitResult, and StatusContents=3
    // adds the StoryStatus part. The extra arguments arrive decoded, k%3Dv becoming k=v, although
    // event 30 allows none in its row and its required buoy is missing. Those parameter rules
    // apply to facts, not to this command.
    EXPECT_EQ(call(u"PostStoryEvent", u"StoryEventId=30&StoryOid=7001&SourceAvDoid=69101&WaitForResult=1&StatusContents=3&ExtraArgs=k%3Dv",
                   kHost),
              "<Answer><Result>1</Result><StoryKitResult><StoryMasterResponse><Number>2</Number></StoryMasterResponse>"
              "</StoryKitResult><StoryStatus><Contents>3</Contents></StoryStatus></Answer>");
    EXPECT_EQ(story.events, (std::vector<std::string>{"30 69101 0 0 k=v"}));
}

TEST_F(StoryKitServiceTest, StoryStatusOnlyForTheServers)
{
    EXPECT_EQ(call(u"StoryStatus", u"StoryOid=7001&StatusContents=1", 1), "<Answer><Contents>1</Contents></Answer>");
    EXPECT_NE(call(u"StoryStatus", u"StoryOid=7001&StatusContents=1", kHost).find("You are not authorized"),
              std::string::npos);
    // Leaving StatusContents out is an error that names the missing argument, not a status with
    // some default contents.
    EXPECT_NE(call(u"StoryStatus", u"StoryOid=7001", 1).find("StatusContents"), std::string::npos);
}

// Reboot drops the story and loads the story pobs again five seconds later; only the servers and
// the story's owner may ask for it.
TEST_F(StoryKitServiceTest, RebootReloadsAfterFiveSeconds)
{
    EXPECT_NE(call(u"Reboot", u"StoryOid=7001", kGuest).find("You are not authorized"), std::string::npos);
    EXPECT_TRUE(reboots.calls.empty());
    // The cast gives both list elements one type; without it the loop's list could not be deduced
    // from a u64 and an int.
    for (u64 as : {kHost, static_cast<u64>(1)}) {
        reboots.calls.clear();
        RecordingOutcome requester;
        // The request is built by hand because it stays open until the reload. The outcome object
        // has to remain alive across the time steps, and the clock must move between the checks.
        PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
        c->setService(u"StoryKitService");
        c->setCommand(u"Reboot");
        c->setAuthDoid(as);
        c->httpQuery()->setQueryString(u"StoryOid=7001");
        c->avManClientTaskRequest()->setRequester(&requester);
        c->avManClientRequest()->startRequest();
        pump();
        EXPECT_EQ(reboots.calls, (std::vector<std::string>{"remove 7001"}));
        // 4.9 seconds is just short of the delay, so the list must still hold the removal alone
        // and the request must be open. Another 0.2 makes 5.1 seconds, after which the load has
        // been asked for and the request has completed.
        vq.advance(4.9);
        pump();
        EXPECT_EQ(reboots.calls.size(), 1u) << "not before five seconds";
        EXPECT_EQ(requester.completes, 0);
        vq.advance(0.2);
        pump();
        EXPECT_EQ(reboots.calls, (std::vector<std::string>{"remove 7001", "load type 10"}));
        EXPECT_EQ(requester.completes, 1);
    }
}

TEST_F(StoryKitServiceTest, TheFormsEscapeWhatTheyPrint)
{
    // An empty query asks for the form instead of running the command, and identity 0 is enough to
    // get it.
    const std::string form = call(u"PostStoryEvent", u"", 0);
    EXPECT_EQ(form.substr(0, 80), std::string("<HTML>\n  <FORM METHOD=GET ACTION=/StoryKitService/PostStoryEvent>\n"
                                              "    story oid? <INPUT NAME=StoryOid><BR>\n")
                                      .substr(0, 80));
    // The row's text is itself escaped XML, so the loaded name contains real angle brackets. The
    // form has to escape them again when printing, or the name would act as markup in the page.
    EXPECT_NE(form.find("    <OPTION VALUE=31>Checkpoint&lt;b&gt;</OPTION>\n"), std::string::npos) << form;
    EXPECT_EQ(form.find("Hidden"), std::string::npos) << "disabled types are not offered";
    EXPECT_NE(form.find("      <OPTION VALUE=-1>Everything</OPTION>\n    </SELECT><br>\n    <INPUT TYPE=submit><br>\n"
                        "  </FORM>\n</HTML>\n"),
              std::string::npos);
    EXPECT_EQ(call(u"Reboot", u"", 0),
              "<HTML>\n  <FORM METHOD=GET ACTION=/StoryKitService/Reboot>\nFor debugging only, we remove the live pob "
              "from memory and reload it from xml by calling loadPobsOfType.<br>\n    story oid? <INPUT "
              "NAME=StoryOid><BR>\n    <INPUT TYPE=submit><br>\n  </FORM>\n</HTML>\n");
}

TEST_F(StoryKitServiceTest, StaticDataListedAndReloadedByTheServers)
{
    const std::string listed = call(u"listStaticData", u"", kGuest);
    // The first 56 characters end inside the closing tag of the first event id, which is enough to
    // show that the listing begins with event 5, in table order. A guest may read it, unlike the
    // reload below.
    EXPECT_EQ(listed.substr(0, 56), "<RegisteredData><StoryEventTypeDescriptor><EventId>5</Ev");
    staticData.text = u"<StaticData><Row><EventId>40</EventId><EventName>New</EventName></Row></StaticData>";
    // The refusal is checked together with the table: event 40 must still be absent, which proves
    // that the refused command loaded nothing before it failed.
    EXPECT_NE(call(u"reloadStaticData", u"", kGuest).find("You are not authorized"), std::string::npos);
    EXPECT_EQ(StoryEventTypeDescriptors().find(40), nullptr);
    const std::string reloaded = call(u"reloadStaticData", u"", 1);
    EXPECT_EQ(reloaded, "<StaticData><LoadedStaticData><Row><EventId>40</EventId><EventName>New</EventName></Row>"
                        "</LoadedStaticData></StaticData>");
    EXPECT_NE(StoryEventTypeDescriptors().find(40), nullptr);
}

}  // namespace
