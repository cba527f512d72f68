// The drink's brain: who may sip, the reaction after the emotion time, the sip fact, the empty
// notice to the holder, deletion once empty in gear, and the special name.
#include "Drink/DrinkBrain.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "RecordingEventQueue.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Link final : PixDrinkBrainLink
{
    u32 messageCount() override { return static_cast<u32>(kinds.size()); }
    u32 messageKind(u32 index) override { return kinds[index]; }
    u64 objectDoid() override { return 500; }
    u64 ownerDoid() override { return 9; }
    // A holder of 0 stands for a drink that nobody holds.
    u64 userDoid() override { return holder; }
    const WChar* objectName() override { return name.empty() ? nullptr : name.c_str(); }
    void setObjectName(const WChar* n) override
    {
        name = n;
        ++renames;
    }
    u32 displayState() override { return state; }
    u32 numSips() override { return sips; }
    const DrinkParameters* parameters() override { return &params; }
    // With banned left at 0 any sender with a doid other than 0 passes.
    bool mayAct(u64 sender) override { return sender != banned; }
    // A sent message is recorded and not fed back into kinds. A test that wants the brain to
    // handle its own reaction message has to pass that kind to step itself.
    void sendMessage(u32 kind) override { sent.push_back(kind); }
    // Nothing is really deleted, so the brain can be stepped on and its repeated requests counted.
    void requestDeletion() override { ++deletions; }
    Triple position() override { return {1.5, 2.0, -3.0}; }
    double currentTime() override { return 42.0; }
    PixEnvironment* environment() override { return env; }

    std::vector<u32> kinds;
    u64 holder = 7;
    u64 banned = 0;
    std::u16string name = u"Cola";
    int renames = 0;
    u32 state = DrinkInHand;
    u32 sips = 10;
    DrinkParameters params;
    std::vector<u32> sent;
    int deletions = 0;
    PixEnvironment* env = nullptr;
};

struct Facts final : PixDataWarehouseFactSender
{
    struct Fact
    {
        u32 code;
        u64 doid;
        float position[3];
        std::u16string query;
    };
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        // The three floats and the query text are stored by value, so a test can read the fact
        // after the call has returned.
        facts.push_back({type->factCode, doid, {position[0], position[1], position[2]}, query->queryString()});
    }
    std::vector<Fact> facts;
};

struct SysMesgs final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int type, const WChar* text) override { sent.push_back({target, type, text}); }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    struct Sent
    {
        u64 target;
        int type;
        std::u16string text;
    };
    std::vector<Sent> sent;
};

class DrinkBrainTest : public ::testing::Test
{
protected:
    // The brain is not initialized here: each test calls initialize itself, so it can set
    // parameters or services first.
    DrinkBrainTest()
    {
        store = NewHashingEnvironment();
        link.env = store->environment();
        // The queue has to be in the environment before a sip is stepped, since the brain
        // schedules its reaction there.
        link.env->setVariable(EventQueueEnvName, &queue, true);
        link.params.maxNumSips = 10;
        link.params.sipEmotionDuration = 3.0;
    }
    // This body runs before the members are destroyed, so the queue and the senders still exist
    // while the environment that points to them goes away.
    ~DrinkBrainTest() override { store->deleteMe(); }

    void withServices()
    {
        SetDataWarehouseFactSender(link.env, &facts);
        SetSysMesgSender(link.env, &mesgs);
    }
    // The kinds are visible for one brain step and then cleared, so a message is handled once.
    // Called without kinds it is a step in which nothing arrives.
    void step(std::vector<u32> kinds = {})
    {
        link.kinds = std::move(kinds);
        brain.step();
        link.kinds.clear();
    }
    AnimobMessageVerdict validate(u32 kind, u64 sender)
    {
        AnimobObjectMessage m;
        m.type = kind;
        m.sender = sender;
        return brain.validateMessage(m);
    }

    PoxHashingEnvironment* store = nullptr;
    RecordingEventQueue queue;
    Facts facts;
    SysMesgs mesgs;
    Link link;
    // Declared after link, whose address it takes, and therefore destroyed before it.
    DrinkBrain brain{&link};
};

constexpr AnimobMessageVerdict Yes = AnimobMessageVerdict::Allowed;
constexpr AnimobMessageVerdict No = AnimobMessageVerdict::Refused;

}  // namespace

TEST_F(DrinkBrainTest, OnlyTheHolderSipsAndOnlyInHand)
{
    brain.initialize();
    struct Case
    {
        u32 kind;
        u64 sender;
        u64 holder;
        u32 state;
        u32 sips;
        AnimobMessageVerdict verdict;
    };
    // The rows change one condition at a time around the allowed sip. A sip needs at least one sip
    // left and an empty sip needs exactly none, so the counts 0 and 1 swap the verdicts. A
    // reaction is refused even from the holder, because the brain sends that message itself, and
    // the unknown kind 9 is refused as well.
    const Case cases[] = {
        {DrinkSipMessage, 7, 7, DrinkInHand, 5, Yes},      {DrinkSipMessage, 8, 7, DrinkInHand, 5, No},
        {DrinkSipMessage, 8, 0, DrinkInHand, 5, No},       {DrinkSipMessage, 7, 7, DrinkInGear, 5, No},
        {DrinkSipMessage, 7, 7, DrinkDropped, 5, No},      {DrinkSipMessage, 7, 7, DrinkInHand, 0, No},
        {DrinkEmptySipMessage, 7, 7, DrinkInHand, 0, Yes}, {DrinkEmptySipMessage, 7, 7, DrinkInHand, 1, No},
        {DrinkEmptySipMessage, 8, 7, DrinkInHand, 0, No},  {DrinkReactionMessage, 7, 7, DrinkInHand, 5, No},
        {9, 7, 7, DrinkInHand, 5, No},
    };
    for (const Case& c : cases) {
        link.holder = c.holder;
        link.state = c.state;
        link.sips = c.sips;
        EXPECT_EQ(validate(c.kind, c.sender), c.verdict)
            << "kind " << c.kind << " sender " << c.sender << " state " << c.state << " sips " << c.sips;
    }
    // The helper's own refusal comes first.
    link.holder = 7;
    link.state = DrinkInHand;
    link.sips = 5;
    // Sender 7 is the holder, in hand, with 5 sips left, so mayAct is the one condition left that
    // can refuse.
    link.banned = 7;
    EXPECT_EQ(validate(DrinkSipMessage, 7), No);
}

TEST_F(DrinkBrainTest, ARefusedSipFromAnotherAvatarIsLogged)
{
    brain.initialize();
    TestLogCapture log(u"Drink");
    EXPECT_EQ(validate(DrinkSipMessage, 8), No);
    EXPECT_TRUE(log.has(u"DrinkBrain::validateMessage drink 500: sip from 8 refused, the drink is held by 7\n"));
}

TEST_F(DrinkBrainTest, QuickSipsYieldOneReactionAfterTheLast)
{
    brain.initialize();
    step({DrinkSipMessage});
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_DOUBLE_EQ(queue.pending[0].delay, 3.0);
    const unsigned first = queue.pending[0].id;
    // The second sip takes the waiting event out and schedules a new one, so the wait starts again
    // from the latest sip and one event is pending, not two.
    step({DrinkSipMessage});
    EXPECT_EQ(queue.removed, std::vector<unsigned>{first});
    ASSERT_EQ(queue.pending.size(), 1u);
    step();
    EXPECT_TRUE(link.sent.empty());
    // Running the event sends nothing by itself. It marks the reaction as due and clears the
    // pending id; the message goes out in the next brain step.
    EXPECT_DOUBLE_EQ(queue.runNext(), 3.0);
    EXPECT_TRUE(brain.reactionDue());
    EXPECT_EQ(brain.pendingEvent(), EventIdNull);
    step();
    EXPECT_EQ(link.sent, std::vector<u32>{DrinkReactionMessage});
    // Sending used up the due mark, so a further step adds no second reaction.
    step();
    EXPECT_EQ(link.sent.size(), 1u);
}

TEST_F(DrinkBrainTest, EachSipSendsItsFactAndNoSenderNoFact)
{
    brain.initialize();
    step({DrinkSipMessage});  // no fact sender yet
    withServices();
    // The fact reports the count the link gives during the step: 6 here becomes sipsleft=6, with
    // nothing subtracted for the sip being handled.
    link.sips = 6;
    step({DrinkSipMessage});
    // One fact after two sips: the sip stepped before withServices is not kept and sent later.
    ASSERT_EQ(facts.facts.size(), 1u);
    const Facts::Fact& f = facts.facts[0];
    EXPECT_EQ(f.code, 311u);
    // The fact is filed under the holder's doid, 7; the drink's own doid, 500, travels in the
    // query.
    EXPECT_EQ(f.doid, 7u);
    EXPECT_FLOAT_EQ(f.position[0], 1.5f);
    EXPECT_FLOAT_EQ(f.position[2], -3.0f);
    EXPECT_EQ(f.query, u"user=7&owner=9&drinkdoid=500&sipsleft=6&totalsips=10");
}

TEST_F(DrinkBrainTest, TheEmptyNoticeGoesToTheHolderOnceWithTheNameAsText)
{
    withServices();
    brain.initialize();
    // The name contains format marks on purpose. They must come out unchanged in the notice, which
    // shows that the name is passed as an argument and never read as a format.
    link.name = u"Cola %n%s";
    link.sips = 1;
    // With one sip left the reaction gives no notice. The same message at 0 sips gives it, and the
    // empty sip after that adds no second one.
    step({DrinkReactionMessage});
    EXPECT_TRUE(mesgs.sent.empty());
    link.sips = 0;
    step({DrinkReactionMessage});
    step({DrinkEmptySipMessage});
    ASSERT_EQ(mesgs.sent.size(), 1u);
    EXPECT_EQ(mesgs.sent[0].target, 7u);
    EXPECT_EQ(mesgs.sent[0].type, 0);
    // Without static data the registered text reads as its description, marked.
    EXPECT_EQ(mesgs.sent[0].text, u"*NO DATA*: System Message: Your Cola %n%s is empty and will be recycled when you put "
                                  u"it back into My Things.");
}

TEST_F(DrinkBrainTest, AnEmptyDrinkIsDeletedOnlyInGear)
{
    brain.initialize();
    link.sips = 0;
    link.state = DrinkInHand;
    step();
    EXPECT_EQ(link.deletions, 0);
    link.state = DrinkInGear;
    step();
    step();
    // The request is repeated at each step while the drink is empty and in gear, so two steps give
    // two requests. Code that receives it must accept repeats.
    EXPECT_EQ(link.deletions, 2);
    link.sips = 1;
    step();
    EXPECT_EQ(link.deletions, 2);
}

TEST_F(DrinkBrainTest, ASpecialDrinkTakesItsNameOnce)
{
    link.params.specialName = DrinkName(u"Big Gulp");
    brain.initialize();
    // Capture starts before the first step, because the rename and its log line happen in step and
    // not in initialize.
    TestLogCapture log(u"Drink");
    step();
    step();
    EXPECT_EQ(link.name, u"Big Gulp");
    // Two steps, one rename: the second step leaves the name alone once it is the special one.
    EXPECT_EQ(link.renames, 1);
    EXPECT_TRUE(log.has(u"DrinkBrain::step Setting name of drink 500 from Cola to Big Gulp\n"));
    link.params.specialName = StringIdLeaky();
    link.name = u"Other";
    step();
    EXPECT_EQ(link.renames, 1);
}
