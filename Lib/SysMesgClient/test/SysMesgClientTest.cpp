// The channel side of system messages over two channel connections joined in memory (records
// dropped, filtered, acknowledged or handed on; answers carrying the message's identifier; the
// local notice without a connection) and the client's local sender.
#include "SysMesgClient/SysMesgClientSender.h"
#include "SysMesgClient/SysMesgManager1.h"

#include "AccCommon/WireText.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "Settings/ClientPreferencesManager.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"
#include "WireRecordBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Msg = std::unique_ptr<SysMesgMessage>;

// Null gets a visible form, so a failed comparison prints "<null>" and a missing text stays
// distinct from an empty one.
std::string N(const WChar* text) { return text == nullptr ? "<null>" : NarrowText(text); }

// Builds a message with its own copies of the strings. The type is a plain number so that tests
// can also make values outside the enumeration, such as 19. At most three answers can be asked
// for, the size of the label table.
Msg Record(u32 type, const WChar* identifier, const WChar* text, int answers = 0)
{
    Msg m(new SysMesgMessage);
    m->type_ = static_cast<SysMesgMessageType>(type);
    m->identifier = identifier != nullptr ? WireCopyText(identifier) : nullptr;
    m->text = text != nullptr ? WireCopyText(text) : nullptr;
    static const WChar* const labels[] = {u"Yes", u"No", u"Later"};
    for (int i = 0; i < answers; ++i)
        m->possibleResponses[i] = WireCopyText(labels[i]);
    return m;
}

// The server's session on control id 4: every answer it receives, decoded.
struct ServerSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        // The chain belongs to the session once received, so it is decoded first and then deleted.
        answers.emplace_back(NewSysMesgMessageFromTbufChain(chain));
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override {}
    std::vector<Msg> answers;
};

using Services = MemoryChannelServices;

struct Handler final : PixSysMesgHandler
{
    // The handler becomes the owner of the message. Clearing the vector between steps therefore
    // also frees what was shown.
    void onNewSysMesgMessage(SysMesgMessage* m) override { shown.emplace_back(m); }
    std::vector<Msg> shown;
};

// Integer preferences from a map, loaded or not.
using Preferences = FakeClientPreferences;

// A manager in operation with a recording handler but no connection yet. A test calls connect()
// itself, which leaves room to check what happens before there is one.
class SysMesgManagerTest : public ::testing::Test
{
protected:
    SysMesgManagerTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        // The preferences go into the environment before the manager receives it, and the manager
        // is switched to operating only after its services, environment and handler are set.
        SetClientPreferencesManager(env->environment(), &prefs);
        manager = NewSysMesgManager1();
        manager->setEtpServiceManager(&services);
        manager->setEnvironment(env->environment());
        manager->setSysMesgHandler(&handler);
        manager->setRunMode(RunModeOperating);
    }
    ~SysMesgManagerTest() override
    {
        // The manager goes first, while the connections and the environment it was given still
        // exist. The services, handler and preferences are members and outlive this body.
        manager->deleteMe();
        ReleaseMemoryChannel(serverEndpoint, client, server, pair);
        env->deleteMe();
    }
    void connect()
    {
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The server's endpoint for control id 4 exists before the client's connection is
        // announced to the services, so answers have a session to arrive at.
        serverEndpoint = server->castToPixEtpConnection()->newEtpEndpoint(4, &serverSession);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    void push(const Msg& m)
    {
        serverEndpoint->sendTbufChain(MakeTbufChain(MakeTbufForSysMesgMessage(m.get())));
        // Delivery happens while the local services settle. After this call the message has been
        // handled and any answer has come back, so a test can check both at once.
        local.settle();
    }

    LocalServices local;
    Services services;
    Handler handler;
    Preferences prefs;
    ServerSession serverSession;
    PoxHashingEnvironment* env = nullptr;
    PoxSysMesgManager1* manager = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* serverEndpoint = nullptr;
};

// One record per case goes from server to client, and the test checks both sides: whether the
// handler saw it and which answer, if any, the server received.
TEST_F(SysMesgManagerTest, RecordsFromTheServerAreShownFilteredOrAcknowledged)
{
    connect();
    struct Case
    {
        const char* what;
        u32 type;
        int answers;
        std::map<std::string, int> prefs;
        // False stands for preferences that have not loaded yet; the filter is then not applied
        // even if the map holds a value.
        bool loaded;
        bool shown;
        // -1: no answer goes to the server.
        long long answer;
        // The flag expected in the answer. It is not looked at when no answer is expected.
        bool notifyAfterRead;
    };
    // The pairs to compare are those of one type. Hidden type 14 with a label sends 0xFFFC, but
    // without one sends nothing, as no answer was needed. Type 15 needs an answer even without
    // labels and sends 0xFFFF when hidden. Type 1 needs none even with a label. A filter value of
    // 1 or 2 hides, 0 does not.
    const Case cases[] = {
        {"notice acknowledged as read, then shown", 0, 0, {}, true, true, 0xFFFC, true},
        {"question shown, left for the user", 0, 2, {}, true, true, -1, false},
        {"summon needs an answer: shown", 15, 0, {}, true, true, -1, false},
        {"hidden summon answered no-response", 15, 0, {{"HideEventSummons", 1}}, true, false, 0xFFFF, false},
        {"hidden summon before the preferences load: shown", 15, 0, {{"HideEventSummons", 1}}, false, true, -1, false},
        {"hidden event question answered read", 14, 1, {{"HideEventInfo", 1}}, true, false, 0xFFFC, true},
        {"hidden event notice: nothing sent", 14, 0, {{"HideEventInfo", 1}}, true, false, -1, false},
        {"event notice with its filter off", 14, 0, {{"HideEventInfo", 0}}, true, true, 0xFFFC, true},
        {"zone owner question hidden", 16, 1, {{"HideZoneOwnerInfo", 2}}, true, false, 0xFFFC, true},
        {"zone participant question hidden", 17, 1, {{"HideZoneParticipantInfo", 1}}, true, false, 0xFFFC, true},
        {"mail question hidden", 18, 1, {{"HideRizurizevInfo", 1}}, true, false, 0xFFFC, true},
        {"other types are never filtered", 0, 1, {{"HideEventInfo", 1}, {"HideEventSummons", 1}}, true, true, -1, false},
        {"type 1 needs no answer: read sent, then shown", 1, 1, {}, true, true, 0xFFFC, true},
    };
    // The same manager and connection serve the whole table, so the preferences and both records
    // are reset for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.setIntegers(c.prefs);
        prefs.loaded = c.loaded;
        handler.shown.clear();
        serverSession.answers.clear();
        push(Record(c.type, u"msg-17", u"Hello", c.answers));
        // This stops the test on a wrong count, because the next lines index the first element.
        ASSERT_EQ(handler.shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(N(handler.shown[0]->text), "Hello");
            EXPECT_EQ(N(handler.shown[0]->identifier), "msg-17");
        }
        if (c.answer < 0) {
            EXPECT_TRUE(serverSession.answers.empty());
            continue;
        }
        ASSERT_EQ(serverSession.answers.size(), 1u);
        const SysMesgMessage& a = *serverSession.answers[0];
        EXPECT_EQ(a.type_, SysMesgMessageTypeAnswerFromUser);
        EXPECT_EQ(N(a.identifier), "msg-17");
        // Both sides are unsigned here: 0xFFFC, for example, is compared as 65532, far above any
        // button number.
        EXPECT_EQ(a.chosenAnswer, static_cast<u32>(c.answer));
        EXPECT_EQ(a.notifyAfterRead, c.notifyAfterRead);
        // An answer carries the identifier and the choice, not the question's text or labels.
        EXPECT_EQ(a.text, nullptr);
        EXPECT_EQ(a.possibleResponses[0], nullptr);
    }
}

// Three records that must not reach the user: one of type 8, one without text and one whose type
// is out of range. Each is recognised by its own log line.
TEST_F(SysMesgManagerTest, MalformedAnswerTypedAndEmptyRecordsAreDroppedWithTheirLines)
{
    connect();
    TestLogCapture log(u"SysMesgClient");
    push(Record(8, u"x", u"an answer from the server"));
    EXPECT_TRUE(log.has(u"SysMesgMessage::client received an invalid message type (8).  Dropping.\n", 5));
    push(Record(0, u"x", nullptr));
    EXPECT_TRUE(log.has(u"SysMesgMessage::receiveTbufChain received a message with no text! Dropping.\n", 5));
    // A type byte above 18.
    serverEndpoint->sendTbufChain(MakeTbufChain(MakeTbufForSysMesgMessage(Record(19, u"x", u"t").get())));
    // The record above was sent without push(), so its delivery has to be waited for here.
    local.settle();
    EXPECT_TRUE(log.has(u"SysMesgMessage::receiveTbufChain - poorly formed message.  Dropping.\n", 5));
    // The line is logged once per record received, so three dropped records still give three.
    EXPECT_EQ(log.count(u"SysMesgManager1::receiveTbufChain\n", 5), 3);
    EXPECT_TRUE(handler.shown.empty());
    // A dropped record is not acknowledged either, although a valid type 0 notice would have been
    // answered as read.
    EXPECT_TRUE(serverSession.answers.empty());
}

// Goes through the three states of the connection: not yet open, open, and closed again. The first
// and last turn the reply into a local notice.
TEST_F(SysMesgManagerTest, RepliesCarryTheMessagesIdentifierAndBecomeALocalNoticeWithoutAConnection)
{
    PixSysMesgReplySender* replies = manager->asSysMesgReplySender();
    // Replies are built from this question three times; making one leaves the question intact.
    Msg question = Record(0, u"q-99", u"Come along?", 2);
    replies->sendSysMesgReply(NewSysMesgReply(question.get(), 1, false));
    // The notice arrives during the send call itself, with no settling in between.
    ASSERT_EQ(handler.shown.size(), 1u);
    EXPECT_EQ(handler.shown[0]->type_, SysMesgMessageTypeInformation);
    EXPECT_EQ(N(handler.shown[0]->text), "Unable to send reply to server.");

    connect();
    handler.shown.clear();
    replies->sendSysMesgReply(NewSysMesgReply(question.get(), 1, false));
    // A question without an identifier still gets its answer through, and the identifier stays
    // null rather than becoming empty text.
    Msg anonymous = Record(0, nullptr, u"No id", 1);
    replies->sendSysMesgReply(NewSysMesgReply(anonymous.get(), 0, false));
    local.settle();
    EXPECT_TRUE(handler.shown.empty());
    ASSERT_EQ(serverSession.answers.size(), 2u);
    EXPECT_EQ(N(serverSession.answers[0]->identifier), "q-99");
    EXPECT_EQ(serverSession.answers[0]->chosenAnswer, 1u);
    EXPECT_EQ(serverSession.answers[1]->identifier, nullptr);

    // Closing the connection forgets it again.
    client->setRunMode(RunModeFrozen);
    // The manager learns of the closed connection while this settles; the next reply has to come
    // after it.
    local.settle();
    replies->sendSysMesgReply(NewSysMesgReply(question.get(), 0, false));
    ASSERT_EQ(handler.shown.size(), 1u);
    EXPECT_EQ(N(handler.shown[0]->text), "Unable to send reply to server.");
}

class SysMesgClientSenderTest : public ::testing::Test
{
protected:
    SysMesgClientSenderTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        // The sender's event queue is the test's own, so a delay passes only when the test
        // advances it.
        env->environment()->setVariable(EventQueueEnvName, local.vq.queue(), true);
        sender = NewSysMesgClientSender();
        sender->setEnvironment(env->environment());
        sender->setSysMesgHandler(&handler);
        sender->setRunMode(RunModeOperating);
    }
    ~SysMesgClientSenderTest() override
    {
        sender->deleteMe();
        env->deleteMe();
    }
    // Shortens the calls below, which go through the sender's interface rather than the object
    // that configures it.
    PixSysMesgSender* s() { return sender->asSysMesgSender(); }

    LocalServices local;
    Handler handler;
    PoxHashingEnvironment* env = nullptr;
    PoxSysMesgClientSender* sender = nullptr;
};

TEST_F(SysMesgClientSenderTest, DebugMessagesOnlyWhenShownAndDelaysOnTheEventQueue)
{
    EXPECT_FALSE(sender->debugMessagesShown());
    s()->sendSysMesg(5, 9, u"debug line");
    // Dropped, not held back: after debug messages are switched on, the same call yields one
    // message and not two.
    EXPECT_TRUE(handler.shown.empty());
    sender->setDebugMessagesShown(true);
    s()->sendSysMesg(5, 9, u"debug line");
    ASSERT_EQ(handler.shown.size(), 1u);
    EXPECT_EQ(handler.shown[0]->type_, SysMesgMessageTypeDebug);

    handler.shown.clear();
    s()->sendSysMesgWithDelay(5, 0, u"now", 0.0);
    s()->sendSysMesgWithDelay(5, 0, u"also now", -1.0);
    // A delay of zero or less delivers during the call, in call order, without the queue being
    // advanced.
    ASSERT_EQ(handler.shown.size(), 2u);
    EXPECT_EQ(N(handler.shown[1]->text), "also now");
    EXPECT_EQ(handler.shown[0]->identifier, nullptr);
    EXPECT_EQ(handler.shown[0]->timeoutSeconds, 0u);
    EXPECT_FALSE(handler.shown[0]->notifyAfterRead);

    // Due at 2.5 seconds: after 2.4 the count is still 2, and the further 0.1 brings the third
    // message.
    s()->sendSysMesgWithDelay(5, 14, u"later", 2.5);
    local.vq.advance(2.4);
    EXPECT_EQ(handler.shown.size(), 2u);
    local.vq.advance(0.1);
    ASSERT_EQ(handler.shown.size(), 3u);
    EXPECT_EQ(N(handler.shown[2]->text), "later");
    EXPECT_EQ(handler.shown[2]->type_, SysMesgMessageTypeInformationOnEvents);
}

TEST_F(SysMesgClientSenderTest, GuiCommandQuestionsAreBuiltLocally)
{
    // The expected label is cut to 19 characters; a shorter text passes through whole.
    const std::string cancel = N(GuiConstantsCommonWordCancel.text()).substr(0, 19);
    s()->sendGuiCommand(5, u"Go?", u"teleport", u"Yes", true, 20, 3.0, nullptr, nullptr);
    // A label and command given for the second answer take the place of the standard cancel
    // answer.
    s()->sendGuiCommand(5, u"Stay?", u"stay", u"Stay", true, 0, 0.0, u"Leave", u"leave");
    // With the flag false there is no second answer, even though a label and a command are passed.
    s()->sendGuiCommand(5, u"Only one", u"one", u"OK", false, 0, 0.0, u"Unused", u"unused");
    PoxHttpQuery query;
    query.setValue(u"cmd", u"open", true);
    // The last argument becomes the message type, here the upsell type, where the plain calls
    // produce the information type.
    s()->sendGuiCommandFullQuery(5, u"Open?", &query, u"Open", true, 10, 0.0, 12);
    ASSERT_EQ(handler.shown.size(), 4u);

    const SysMesgMessage& go = *handler.shown[0];
    EXPECT_EQ(go.type_, SysMesgMessageTypeInformation);
    EXPECT_EQ(go.timeoutSeconds, 20u);
    EXPECT_EQ(N(go.possibleResponses[0]), "Yes");
    EXPECT_EQ(go.possibleResponseCommandTypes[0], SysMesgResponseCommandTypeGuiCommand);
    EXPECT_EQ(N(go.possibleResponseCommands[0]), "teleport");
    EXPECT_EQ(N(go.possibleResponses[1]), cancel);
    // The standard cancel answer has a label but no command, so choosing it only answers the
    // question.
    EXPECT_EQ(go.possibleResponseCommands[1], nullptr);
    EXPECT_EQ(go.possibleResponseCommandTypes[1], SysMesgResponseCommandTypeNull);

    const SysMesgMessage& stay = *handler.shown[1];
    EXPECT_EQ(N(stay.possibleResponses[1]), "Leave");
    EXPECT_EQ(N(stay.possibleResponseCommands[1]), "leave");
    EXPECT_EQ(stay.possibleResponseCommandTypes[1], SysMesgResponseCommandTypeGuiCommand);

    EXPECT_EQ(handler.shown[2]->possibleResponses[1], nullptr);
    EXPECT_EQ(handler.shown[2]->possibleResponseCommands[1], nullptr);

    const SysMesgMessage& open = *handler.shown[3];
    EXPECT_EQ(open.type_, SysMesgMessageTypeUpsell);
    EXPECT_EQ(open.possibleResponseCommandTypes[0], SysMesgResponseCommandTypeGuiCommandFullQuery);
    // The query is stored in its text form, so one value "open" under "cmd" travels as "cmd=open".
    EXPECT_EQ(N(open.possibleResponseCommands[0]), "cmd=open");
    EXPECT_EQ(N(open.possibleResponses[1]), cancel);
    EXPECT_EQ(open.identifier, nullptr);
    EXPECT_FALSE(open.notifyAfterRead);
}

}  // namespace
