// The messenger's system-message manager against a recording strip, answer sender, preferences,
// buddy list and sound player: what is shown, what is answered (always with the message's own
// identifier), timeouts on a virtual clock, home-service commands and sounds; and the sound cues.
#include "ImSysMesg/ImInfoMessageFaces.h"
#include "ImSysMesg/ImSysMesgManager.h"
#include "ImSysMesg/ImSysMesgSoundManager.h"

#include "AccCommon/WireText.h"
#include "AvManFakes.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::unique_ptr<SysMesgMessage>;

// Null gets a text of its own, so it differs from an empty string and can be printed in a failure
// message.
std::string N(const WChar* text) { return text == nullptr ? "<null>" : NarrowText(text); }

// Builds a message with the fixed identifier "id-7", which the tests look for in the replies, and
// initiator 55, which the buddy cases compare against. There are three labels, so answers must be
// 0 to 3. A null text stays null to reach the manager's check for it.
SysMesgMessage* Record(u32 type, const WChar* text, int answers = 0, u32 timeout = 0)
{
    auto* m = new SysMesgMessage;
    m->type_ = static_cast<SysMesgMessageType>(type);
    m->identifier = WireCopyText(u"id-7");
    m->text = text != nullptr ? WireCopyText(text) : nullptr;
    m->timeoutSeconds = timeout;
    m->initiatorDoid = 55;
    static const WChar* const labels[] = {u"Yes", u"No", u"Later"};
    for (int i = 0; i < answers; ++i)
        m->possibleResponses[i] = WireCopyText(labels[i]);
    return m;
}

// Takes the replies over, as the manager gives up ownership when it sends one.
struct Answers final : PixSysMesgReplySender
{
    void sendSysMesgReply(SysMesgMessage* reply) override { sent.emplace_back(reply); }
    std::vector<Msg> sent;
};

using Preferences = FakeClientPreferences;

// A list that is ready at once and holds a single buddy. With buddy at 0 no message from Record()
// matches, since the initiator there is 55.
struct Buddies final : PixImBuddyCheck
{
    bool buddyCheckReady() override { return true; }
    bool isBuddy(int kind, u64 doid) override { return kind == 1 && doid == buddy; }
    u64 buddy = 0;
};

struct Sounds final : PixImUiSoundPlayer
{
    void playUiSound(const PoxHttpQuery* q) override
    {
        // The selector travels as decimal text in the query, so 0x1008 is read back from "4104".
        played.push_back(static_cast<u32>(std::stoul(N(q->value(u"uisoundselector")))));
    }
    std::vector<u32> played;
};

// A question as the strip keeps it: the user picks an answer or it is given up.
struct Question final : PiImInfoMessageResponse, PixTaskRequest
{
    // Copies the text and keeps no pointer to the message, which belongs to the trampoline later
    // on. The time prefix makes the shown text differ from the message's own.
    explicit Question(SysMesgMessage* m) : text(u"12:00 " + std::u16string(m->text)) {}
    // As the strip does when it goes: a question still waiting is given up with an error.
    ~Question()
    {
        // The trampoline deletes itself in onRequestError(), and its destructor takes its timeout
        // off the queue. Dropping a waiting question therefore leaves neither behind.
        if (PixRequester* r = requester) {
            requester = nullptr;
            r->onRequestError(-1, u"gone");
        }
    }
    PixTaskRequest* taskRequest() override { return this; }
    void deleteMe() override {}
    // 8 is the type of an answer from the user; the trampoline copies this value into the reply
    // and plays the answer sound for it.
    int responseKind() override { return started ? 8 : 0; }
    const WChar* responseText() override { return text.c_str(); }
    int chosenAnswer() override { return chosen; }
    bool notifyAfterRead() override { return false; }
    // The requester is dropped without a call, because the trampoline cancels from inside its own
    // onEvent() and goes on using itself afterwards.
    void noResponse() override
    {
        requester = nullptr;
        chosen = -2;
        givenUp = true;
    }
    void startRequest() override { started = true; }
    void cancelRequest() override { noResponse(); }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& b) override
    {
        b.sprintf(u"Question");
        return b.text();
    }
    // Needs a question that has been started and not yet answered or given up, as requester is
    // used unchecked.
    void answer(int i)
    {
        chosen = i;
        // The pointer is cleared before the call because the trampoline deletes itself in
        // onRequestComplete(); otherwise ~Question would call a deleted object.
        PixRequester* r = requester;
        requester = nullptr;
        r->onRequestComplete();
    }
    std::u16string text;
    PixRequester* requester = nullptr;
    int chosen = -1;
    bool started = false;
    bool givenUp = false;
};

// Owns the notices, which the manager hands over, but not the messages behind the questions.
// Questions are held by pointer so that a handler already given out stays valid when the vector
// grows.
struct Strip final : PiImInfoMessageSink
{
    void doInfoMessage(SysMesgMessage* m) override { notices.emplace_back(m); }
    PiImInfoMessageResponse* getResponseHandler(SysMesgMessage* m) override
    {
        questions.push_back(std::make_unique<Question>(m));
        return questions.back().get();
    }
    std::vector<Msg> notices;
    std::vector<std::unique_ptr<Question>> questions;
};

class ImSysMesgManagerTest : public ::testing::Test
{
protected:
    ImSysMesgManagerTest()
    {
        FidEnableFidsInThread();
        local.serve(&home);
        // The same doid as in setOwnDoid() below, so commands sent to the user's home host end up
        // at the fake service.
        local.homeHere({900});
        manager.reset(NewImSysMesgManager());
        manager->setAnswerSender(&answers);
        manager->setEventQueue(local.vq.queue());
        manager->setInfoMessageSink(&strip);
        manager->setPreferences(&prefs);
        manager->setBuddyCheck(&buddies);
        manager->setAvManClientFactory(local.factory);
        manager->setOwnDoid(900);
        manager->setUiSoundPlayer(&sounds);
    }
    // The manager takes m over, so a test must not use it after this call.
    void receive(SysMesgMessage* m) { manager->receiver()->onNewSysMesgMessage(m); }
    // Clearing the questions ends the trampolines still waiting, through onRequestError(). That
    // path sends no reply, so answers.sent stays empty.
    void reset()
    {
        answers.sent.clear();
        strip.notices.clear();
        strip.questions.clear();
        sounds.played.clear();
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // manager goes before the fakes it points to, and the strip's waiting questions end while the
    // queue in local still exists for removing their timeouts.
    LocalServices local;
    FakeAvManService home{u"inventory"};
    Answers answers;
    Preferences prefs;
    Buddies buddies;
    Sounds sounds;
    Strip strip;
    std::unique_ptr<PoImSysMesgManager> manager;
};

// Sends one message per row through the same manager and compares what was shown, answered and
// played. Rows differ in type, answers and preferences, which together choose the branch taken in
// onNewSysMesgMessage().
TEST_F(ImSysMesgManagerTest, MessagesAreShownDroppedOrAnsweredByThePreferences)
{
    struct Case
    {
        const char* what;
        u32 type;
        int answers;
        const WChar* text;
        std::map<std::string, int> prefs;
        u64 buddy;
        int notices;
        int questions;
        // Wider than u32 and signed, so -1 cannot be mistaken for an answer value such as 0xFFFF.
        long long answer;  // -1: none
        std::vector<u32> sounds;
    };
    // Answer 0xFFFF stands for "no response" and 0xFFFC for "message read". In the row "hidden
    // event question: read", type 14 with HideEventInfo at 1 is filtered, the single answer makes
    // a response required, and so 0xFFFC is sent with no question and no sound. The pair with
    // buddies 55 and 77 differs in whether the initiator, 55, is on the list: the first is
    // accepted with answer 0, the second is asked.
    const Case cases[] = {
        {"notice shown with its sound", 0, 0, u"Hi", {}, 0, 1, 0, -1, {0x1008}},
        {"answer-typed message dropped", 8, 0, u"Hi", {}, 0, 0, 0, -1, {}},
        {"empty text dropped", 0, 0, nullptr, {}, 0, 0, 0, -1, {}},
        {"other notice types are not shown", 12, 0, u"Hi", {}, 0, 0, 0, -1, {0x1008}},
        {"question shown", 0, 2, u"Go?", {}, 0, 0, 1, -1, {0x1008}},
        {"instant message question: its own sound", 4, 2, u"Call?", {}, 0, 0, 1, -1, {0x1009}},
        {"sound off", 0, 2, u"Go?", {{"SysMessageSoundOff", 1}}, 0, 0, 1, -1, {}},
        {"hidden event notice", 14, 0, u"E", {{"HideEventInfo", 1}}, 0, 0, 0, -1, {}},
        {"event notice with its filter off", 14, 0, u"E", {{"HideEventInfo", 0}}, 0, 0, 0, -1, {0x1008}},
        {"hidden summon: no response", 15, 0, u"S", {{"HideEventSummons", 1}}, 0, 0, 0, 0xFFFF, {}},
        {"summon with its filter off", 15, 0, u"S", {{"HideEventSummons", 0}}, 0, 0, 1, -1, {0x1008}},
        {"hidden event question: read", 14, 1, u"Q", {{"HideEventInfo", 1}}, 0, 0, 0, 0xFFFC, {}},
        {"hidden zone owner question", 16, 1, u"Q", {{"HideZoneOwnerInfo", 1}}, 0, 0, 0, 0xFFFC, {}},
        {"hidden zone participant question", 17, 1, u"Q", {{"HideZoneParticipantInfo", 1}}, 0, 0, 0, 0xFFFC, {}},
        {"hidden mail question", 18, 1, u"Q", {{"HideRizurizevInfo", 1}}, 0, 0, 0, 0xFFFC, {}},
        {"auto-accept 2 answers the call", 4, 2, u"Call?", {{"ImCallAutoAccept", 2}}, 0, 0, 0, 0, {}},
        {"auto-accept 1 from a buddy", 4, 2, u"Call?", {{"ImCallAutoAccept", 1}}, 55, 0, 0, 0, {}},
        {"auto-accept 1 from a stranger: asked", 4, 2, u"Call?", {{"ImCallAutoAccept", 1}}, 77, 0, 1, -1, {0x1009}},
        {"auto-accept needs an answer to pick", 4, 0, u"Call?", {{"ImCallAutoAccept", 2}}, 0, 0, 1, -1, {0x1009}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager is shared by the rows, so what the previous row recorded must go first,
        // including a question still waiting.
        reset();
        prefs.setIntegers(c.prefs);
        buddies.buddy = c.buddy;
        receive(Record(c.type, c.text, c.answers));
        EXPECT_EQ(strip.notices.size(), static_cast<size_t>(c.notices));
        EXPECT_EQ(strip.questions.size(), static_cast<size_t>(c.questions));
        // Guards the index: rows that expect no question have no questions[0].
        if (c.questions == 1) {
            EXPECT_TRUE(strip.questions[0]->started);
        }
        EXPECT_EQ(sounds.played, c.sounds);
        // Rows without a reply end here; the checks below need sent[0].
        if (c.answer < 0) {
            EXPECT_TRUE(answers.sent.empty());
            continue;
        }
        ASSERT_EQ(answers.sent.size(), 1u);
        EXPECT_EQ(answers.sent[0]->type_, SysMesgMessageTypeAnswerFromUser);
        EXPECT_EQ(N(answers.sent[0]->identifier), "id-7");
        EXPECT_EQ(answers.sent[0]->chosenAnswer, static_cast<u32>(c.answer));
        // Of the replies in this table, the one for a hidden question that is marked as read asks
        // for the notification; "no response" and auto-accept do not.
        EXPECT_EQ(answers.sent[0]->notifyAfterRead, c.answer == 0xFFFC);
    }
}

// Mutes arrivals and answers two questions, one plain and one instant message, to show that each
// reply keeps its own choice and that the preference leaves the answer sounds alone.
TEST_F(ImSysMesgManagerTest, TheUsersAnswerCarriesTheMessagesIdentifierAndItsSoundEvenWithSoundOff)
{
    prefs.setIntegers({{"SysMessageSoundOff", 1}});
    receive(Record(0, u"Go?", 2));
    receive(Record(4, u"Call?", 2));
    ASSERT_EQ(strip.questions.size(), 2u);
    EXPECT_TRUE(sounds.played.empty());
    // Both questions are waiting at the same time, each with its own trampoline, so answering one
    // must not disturb the other.
    strip.questions[0]->answer(1);
    strip.questions[1]->answer(0);
    ASSERT_EQ(answers.sent.size(), 2u);
    // The identifier is the message's, never the shown text.
    EXPECT_EQ(N(answers.sent[0]->identifier), "id-7");
    EXPECT_EQ(answers.sent[0]->chosenAnswer, 1u);
    EXPECT_EQ(answers.sent[0]->type_, SysMesgMessageTypeAnswerFromUser);
    EXPECT_EQ(answers.sent[1]->chosenAnswer, 0u);
    // The list holds just the two answer sounds, in the order of the answers: type 0 gives 0x100A
    // and type 4 gives 0x100B.
    EXPECT_EQ(sounds.played, (std::vector<u32>{0x100A, 0x100B}));
}

// Covers both ways a question with a timeout can end: the clock reaches it, or the answer comes
// first.
TEST_F(ImSysMesgManagerTest, AnIgnoredQuestionIsWithdrawnAfterItsTimeoutAndAnsweredNoResponse)
{
    TestLogCapture log(u"ImSysMesgManager");
    receive(Record(0, u"Go?", 2, 30));
    ASSERT_EQ(strip.questions.size(), 1u);
    // The event id is left out of the search because the queue chooses it.
    EXPECT_TRUE(log.contains(u"ImSysMesgManager::onNewSysMesgMessage timeoutEventId "));
    // The timeout is 30 seconds. At 29.9 nothing may have happened yet, and the remaining 0.1
    // brings the clock to the limit.
    local.vq.advance(29.9);
    EXPECT_TRUE(answers.sent.empty());
    EXPECT_FALSE(strip.questions[0]->givenUp);
    local.vq.advance(0.1);
    // Shows that onEvent() cancelled the request as well as sending the reply; a question left on
    // show could still be answered after its trampoline was gone.
    EXPECT_TRUE(strip.questions[0]->givenUp);
    ASSERT_EQ(answers.sent.size(), 1u);
    EXPECT_EQ(N(answers.sent[0]->identifier), "id-7");
    EXPECT_EQ(answers.sent[0]->chosenAnswer, 0xFFFFu);

    // Answered in time: the timeout is gone with the question.
    reset();
    receive(Record(0, u"Again?", 1, 30));
    strip.questions[0]->answer(0);
    // Well past the 30 seconds. An event left in the queue would call the trampoline deleted by
    // the answer; the single reply with answer 0 shows that none was.
    local.vq.advance(60);
    ASSERT_EQ(answers.sent.size(), 1u);
    EXPECT_EQ(answers.sent[0]->chosenAnswer, 0u);
}

// Runs three questions in turn: a well-formed command, no command, and one without a service part.
// The choice is reported back in all three, whatever becomes of the command.
TEST_F(ImSysMesgManagerTest, HomeServiceCommandsGoToTheUsersHomeHostOrAreSkippedWithALine)
{
    TestLogCapture log(u"ImSysMesgManager");
    SysMesgMessage* m = Record(0, u"Take it?", 2);
    m->possibleResponseCommandTypes[0] = SysMesgResponseCommandTypeHomeAvManService;
    m->possibleResponseCommands[0] = WireCopyText(u"inventory/accept?item=12&from=5");
    // Answer 1 carries a command that cannot be split, but answer 0 is picked first. The chosen
    // answer's command is the one to run, so this one must stay untouched here.
    m->possibleResponseCommandTypes[1] = SysMesgResponseCommandTypeHomeAvManService;
    m->possibleResponseCommands[1] = WireCopyText(u"accept?item=12");
    receive(m);
    strip.questions[0]->answer(0);
    // The command is an asynchronous request, so the fake service sees it once the pending work
    // has been run.
    local.settle();
    ASSERT_EQ(home.calls.size(), 1u);
    // The text splits into service "inventory", command "accept" and the query after the '?'. The
    // query is passed on whole, with its '&' intact, and the request is authorized as doid 900.
    EXPECT_EQ(home.calls[0].command, u"accept");
    EXPECT_EQ(home.calls[0].authDoid, 900u);
    EXPECT_EQ(N(home.calls[0].query.c_str()), "item=12&from=5");

    receive(Record(0, u"Again?", 2));
    strip.questions[1]->answer(0);  // no command type 2: nothing runs
    m = Record(0, u"Bad?", 2);
    m->possibleResponseCommandTypes[1] = SysMesgResponseCommandTypeHomeAvManService;
    m->possibleResponseCommands[1] = WireCopyText(u"accept?item=12");
    receive(m);
    // The chosen command has no '/' before its '?', so it is logged and skipped, and the number of
    // calls stays at 1.
    strip.questions[2]->answer(1);
    local.settle();
    EXPECT_EQ(home.calls.size(), 1u);
    EXPECT_TRUE(log.contains(u"home-service command \"accept?item=12\" has no service/command; skipped"));
    // One reply for each question, so the skipped command did not cost the third its answer.
    EXPECT_EQ(answers.sent.size(), 3u);
}

// Covers a full command, one without a query, and the ways a text can fail: no slash, an empty
// service, an empty command, a second slash, empty text and null.
TEST(ImSplitHomeServiceCommand, ServiceCommandAndQuery)
{
    struct Case
    {
        const WChar* text;
        bool ok;
        const char* service;
        const char* command;
        const char* query;
    };
    const Case cases[] = {
        {u"inventory/accept?item=1", true, "inventory", "accept", "item=1"},
        {u"clubs/join", true, "clubs", "join", ""},
        {u"accept?item=1", false, "", "", ""},
        {u"/accept", false, "", "", ""},
        {u"clubs/", false, "", "", ""},
        {u"a/b/c", false, "", "", ""},
        {u"", false, "", "", ""},
        {nullptr, false, "", "", ""},
    };
    for (const Case& c : cases) {
        // Fresh strings for each row, so a result cannot come from the row before.
        std::u16string s, cmd, q;
        EXPECT_EQ(ImSplitHomeServiceCommand(c.text, &s, &cmd, &q), c.ok) << N(c.text);
        // After a failure the outputs are not compared, because they may be partly filled: "a/b/c"
        // leaves "a" and "b/c" behind.
        if (c.ok) {
            EXPECT_EQ(N(s.c_str()), c.service);
            EXPECT_EQ(N(cmd.c_str()), c.command);
            EXPECT_EQ(N(q.c_str()), c.query);
        }
    }
}

// Sound instances that count what happens to them.
struct CountingAssets final : PixImSoundAssetManager
{
    // Writes to the list of the assets object that made it, so events of different instances form
    // a single sequence and their order can be checked.
    struct Instance final : PixImSoundInstance
    {
        Instance(CountingAssets* a, const StringId& n) : assets(a), name(n) {}
        StringId soundName() override { return name; }
        void setVolume(double v) override { assets->events.push_back(N(name.chars()) + " volume " + std::to_string(v)); }
        void notifyToPlay(double) override { assets->events.push_back(N(name.chars()) + " play"); }
        void release() override
        {
            // Recorded before the delete, since both assets and name are members of the object
            // that goes.
            assets->events.push_back(N(name.chars()) + " released");
            delete this;
        }
        CountingAssets* assets;
        StringId name;
    };
    PixImSoundInstance* makeSoundInstance(const StringId& n) override
    {
        events.push_back(N(n.chars()) + " made");
        return new Instance(this, n);
    }
    std::vector<std::string> events;
};

// Sends cues over a pair of connected in-memory ends and compares the full sequence of events on
// the sound instances, then takes the manager through its shutdown.
TEST(ImSysMesgSoundManager, CuesReuseTheInstanceOfTheSameSoundAndReplaceItForAnother)
{
    FidEnableFidsInThread();
    LocalServices local;
    MemoryChannelServices services;
    CountingAssets assets;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    SetEtpServiceManager(env->environment(), &services);
    // Stored as the interface type, because the manager casts the variable straight back to
    // PixImSoundAssetManager.
    env->environment()->setVariable(SoundAssetManagerEnvName, static_cast<PixImSoundAssetManager*>(&assets), true);
    PoImSysMesgSoundManager* sounds = NewImSysMesgSoundManager();
    sounds->setEnvironment(env->environment());
    // The switch to operating makes the manager register itself, which the next line checks; the
    // environment must be set by then.
    sounds->setRunMode(RunModeOperating);
    ASSERT_EQ(services.services.size(), 1u);

    PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
    PoxEtpConnection1* client = NewMemoryChannelEnd(local, pair->end(0));
    PoxEtpConnection1* server = NewMemoryChannelEnd(local, pair->end(1));
    // The far side just sends in this test. A chain that does arrive belongs to the receiver and
    // is deleted.
    struct Quiet final : PixEtpSession
    {
        void receiveTbufChain(PoTbufChain* c) override { TbufChainDelete(c, TBUF_HERE); }
        void onEtpConnectionClosed() override {}
    } quiet;
    // Control id 5 has to match the one the manager opens its endpoint with, or the cues would not
    // reach it.
    PixEtpEndpoint* far = server->castToPixEtpConnection()->newEtpEndpoint(5, &quiet);
    // Announces the client end to the registered service, which answers by opening its own
    // endpoint there.
    services.open(client->castToPixEtpConnection());
    local.settle();
    // The cue is an XML document in the channel's wide text.
    auto cue = [&](const std::u16string& xml) {
        u8* data;
        // Two bytes for each UTF-16 unit and no terminating zero; data points at the buffer to
        // fill.
        PoTbufChain* chain = MakeTbufChain(NewWireTbuf(xml.size() * 2, &data, TBUF_HERE));
        std::memcpy(data, xml.data(), xml.size() * 2);
        far->sendTbufChain(chain);
        // Delivers this cue before the next is sent, so the events follow the order of the calls.
        local.settle();
    };
    // The first cue makes "ding" and plays it at 0.5. The second reuses it and falls back to
    // volume 1, not to the last one. The third has no sound name and the fourth is not XML, so
    // both leave no event and the instance stays. "bell" then has "ding" released before it is
    // made itself.
    cue(u"<Cue Sound=\"ding\" Volume=\"0.5\"></Cue>");
    cue(u"<Cue Sound=\"ding\"></Cue>");
    cue(u"<Cue Volume=\"0.5\"></Cue>");
    cue(u"not xml");
    cue(u"<Cue Sound=\"bell\" Volume=\"0.25\"></Cue>");
    EXPECT_EQ(assets.events, (std::vector<std::string>{"ding made", "ding volume 0.500000", "ding play",
                                                       "ding volume 1.000000", "ding play", "ding released",
                                                       "bell made", "bell volume 0.250000", "bell play"}));
    // Without a sound system the silent instances are made and reused all the same.
    PixImSoundInstance* silent = ImSilentSoundAssetManager()->makeSoundInstance(StringId(u"ding"));
    EXPECT_EQ(N(silent->soundName().chars()), "ding");
    silent->notifyToPlay(1.0);
    // release() deletes a silent instance, so it must not be used after this.
    silent->release();

    // Leaving the operating mode takes the service off the list, which has to happen while the
    // manager still knows the service manager.
    sounds->setRunMode(RunModeFrozen);
    EXPECT_TRUE(services.services.empty());
    sounds->deleteMe();
    // The kept instance is released by the time the manager is gone, so the last sound made does
    // not leak.
    EXPECT_EQ(assets.events.back(), "bell released");
    // The channel and the environment go after the manager, which held pointers obtained from
    // both.
    ReleaseMemoryChannel(far, client, server, pair);
    env->deleteMe();
}

}  // namespace
