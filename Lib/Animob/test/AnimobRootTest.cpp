// The root: once-per-step drive, readiness, the call context's step and randoms, product blocks,
// message types, and the configuration's load, failure, validation and settings.
#include <gtest/gtest.h>

#include "Animob/AnimobRoot.h"
#include "Animob/AnimobTfsAconfFiles.h"
#include "Tfs/PoStdioTfsFileSystem.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Env/PoxHashingEnvironment.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ScratchFolder.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "Env/EnvAccessors.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// The two step counters move independently: a test raises world to make root.step() do its work
// again, and sets physics to move the step that calls, windows and randoms see.
struct TestWorld final : PixAnimalRootWorld
{
    u64 worldStep() override { return world; }
    s64 physicsStep() override { return physics; }
    u32 physicsSeed() override { return seed; }
    u32 stateRandomInteger(s64 step, u32 counter) override
    {
        draws.push_back({step, counter});
        // The result carries both arguments, so a test can read the step and counter off the
        // value: step 1 with counter 1 gives 1001.
        return static_cast<u32>(step * 1000 + counter);
    }
    u64 world = 1;
    s64 physics = 0;
    u32 seed = 0;
    std::vector<std::pair<s64, u32>> draws;
};

// The number of stepParts calls tells a test whether root.step() really did its work or returned
// early for a step it had already done.
struct TestParts final : PixAnimalRootParts
{
    void stepParts() override { ++steps; }
    bool partsReady() override { return ready; }
    int steps = 0;
    bool ready = true;
};

// Both calls are only counted and nothing is torn down, so a test can go on using the same root
// after an exit or restart and check running totals.
struct TestDomain final : PixAnimalRootDomain
{
    void exitDomain() override { ++exits; }
    void restartDomain() override { ++restarts; }
    int exits = 0;
    int restarts = 0;
};

struct TestFiles final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string& name, std::string* text, std::string* error) override
    {
        // Pending is tested before the map, so a pending read writes neither text nor error, even
        // for a name the map holds.
        if (pending) return AnimobAconfRead::Pending;
        auto it = files.find(name);
        if (it == files.end()) {
            *error = "no such file";
            return AnimobAconfRead::Failed;
        }
        *text = it->second;
        return AnimobAconfRead::Done;
    }
    void cancelAconf() override { ++cancels; }
    std::map<std::u16string, std::string> files;
    bool pending = false;
    int cancels = 0;
};

// Stands in for the parts, the grab helper and the brain at once. It mostly notes codes and
// senders rather than whole records, which is enough to check which calls were forwarded and in
// what order.
struct TestTargets final : PixAnimalRootRecordTargets
{
    void partChangeRequest(u64 sender, const AnimalRootDeve& record) override
    {
        changeRequests.push_back({sender, record.code});
    }
    void partBroadcast(const AnimalRootDanim& record) override { broadcasts.push_back(record.code); }
    void partState(const AnimalRootDasp& record) override { states.push_back(record.code); }
    bool hasGrabHelper() override { return grabHelper; }
    void grabHelperState(const AnimalRootDasp& record) override { grabRecords.push_back(record.grabHelper); }
    bool senderIsAdmin(u64 sender) override { return sender == admin; }
    void privilegeViolation(u64 doid) override { violations.push_back(doid); }
    std::vector<u64> violations;
    u32 grabCarryState(s64 step) override
    {
        // The step is kept so that a test can tell the step of the call from the physics step,
        // which differ under some call contexts.
        carryAsked.push_back(step);
        return carry;
    }
    std::vector<s64> carryAsked;
    u32 carry = 0;
    std::vector<std::pair<u64, u32>> changeRequests;
    std::vector<u32> broadcasts;
    std::vector<u32> states;
    std::vector<DswobGrabHelperDasp> grabRecords;
    bool grabHelper = false;
    u64 admin = 0;

    // The brain's verdict on messages; what it saw and under which call context.
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override
    {
        validated.push_back(message);
        // The root pointer stays null unless a test's fixture sets it; the context is then noted
        // as "none" instead of being read through a null pointer.
        const AnimobCallContext* c = root != nullptr ? root->callContext() : nullptr;
        contexts.push_back(c != nullptr ? std::string(c->method) + " " + std::to_string(c->mode) : "none");
        return verdict;
    }
    AnimalRoot* root = nullptr;
    // By default a message meets no validator, so a test that wants one passed on has to set
    // Allowed first.
    AnimobMessageVerdict verdict = AnimobMessageVerdict::NoValidator;
    std::vector<AnimobObjectMessage> validated;
    std::vector<std::string> contexts;
};

// Both send calls report success and keep the whole record, so the tests can examine the step,
// recipient and packed bytes that would have gone out. The clock step and the in-use flag are
// inputs with which a test steers the step a message is sent for.
struct TestSenders final : PixAnimalRootMessageSenders
{
    bool sendChangeRequest(const AnimalRootDeve& record) override
    {
        deves.push_back(record);
        return true;
    }
    bool sendBroadcast(const AnimalRootDanim& record) override
    {
        danims.push_back(record);
        return true;
    }
    s64 contentClockStep() override { return clockStep; }
    bool objectInUse() override { return inUse; }
    std::vector<AnimalRootDeve> deves;
    std::vector<AnimalRootDanim> danims;
    s64 clockStep = 0;
    bool inUse = false;
};

class AnimobRootTest : public ::testing::Test
{
protected:
    // The engine gets its environment before the root gets the engine. Type name and default
    // configuration name are set here, but no display name or file name, so a new root is not
    // ready to operate and has nothing to load.
    AnimobRootTest()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"AnimobRootTest"));
        engine->setRunMode(RunModeOperating);
        root.setTypeName(StringId(u"NightOrb"));
        root.setDefaultAconfName(u"NightOrb/NightOrb.aconf");
        root.setScriptEngine(engine, &files);
        root.setRecordTargets(&targets);
    }
    // Loads an empty configuration and applies its settings (two steps).
    void applySettings()
    {
        files.files[u"orb/blue.aconf"] = "return {}";
        ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
        root.step();
        // The world step has to move between the two calls. A second step() for the same number
        // does no work, and the settings would stay unapplied.
        ++world.world;
        root.step();
        // An ASSERT in a helper returns from the helper alone. The calling test carries on after a
        // failure here, so later failures in it may only be consequences of this one.
        ASSERT_TRUE(root.settingsApplied());
    }
    ~AnimobRootTest() override
    {
        // The root's script values go before their engine.
        rootHolder.reset();
        engine->deleteMe();
        store->deleteMe();
    }

    // The fakes are declared before rootHolder because members are built in order and destroyed in
    // reverse: the root takes their addresses when it is made, and they must still exist when it
    // goes.
    TestWorld world;
    TestParts parts;
    TestDomain domain;
    TestFiles files;
    TestTargets targets;
    PoxHashingEnvironment* store = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    // The root is held by pointer so that it can be destroyed ahead of the engine, or ahead of a
    // file reader that lives only inside one test.
    std::unique_ptr<AnimalRoot> rootHolder = std::make_unique<AnimalRoot>(&world, &parts, &domain);
    // Bound once to the first root. After rootHolder.reset() this reference dangles and must not
    // be used again.
    AnimalRoot& root = *rootHolder;
};

// The second argument is the step and the third the counter, as the draws through a call context
// further down show. The comparison can be exact: the numerators are below 1048576, which is 2 to
// the 20th, so each quotient is held in a double without rounding. Every copy must draw the same
// values, so a changed golden number means that copies would disagree.
TEST(AnimobRootRandom, GoldenUnitsOfTheReplicatedRandom)
{
    EXPECT_EQ(AnimobRootRandomUnit(0, 0, 0), 849641.0 / 1048576.0);
    EXPECT_EQ(AnimobRootRandomUnit(0, 0, 1), 393598.0 / 1048576.0);
    EXPECT_EQ(AnimobRootRandomUnit(0, 1, 0), 301632.0 / 1048576.0);
}

// The carry state is translated, not passed through: 0 becomes 1, 1 becomes 3, 3 becomes 0, and 2
// alone keeps its value.
TEST(AnimobRootRandom, CarryDisplayStates)
{
    EXPECT_EQ(AnimobCarryDisplayState(0), 1u);
    EXPECT_EQ(AnimobCarryDisplayState(1), 3u);
    EXPECT_EQ(AnimobCarryDisplayState(2), 2u);
    EXPECT_EQ(AnimobCarryDisplayState(3), 0u);
}

TEST_F(AnimobRootTest, RandomsDrawInTheCallOrderOfTheContext)
{
    // Kind 1: the physics step and the context's counter.
    world.physics = 0;
    AnimobCallContext step;
    step.kind = 1;
    // Pushing returns the context that was current before, and popping takes it back as its
    // argument. Nested contexts therefore work only if each caller keeps what push returned.
    AnimobCallContext* previous = root.pushCallContext(&step);
    EXPECT_EQ(root.randomDouble(), 849641.0 / 1048576.0);
    EXPECT_EQ(root.randomDouble(), 393598.0 / 1048576.0);
    // The counter lives in the context, so two draws under it leave 2 there and do not disturb the
    // root's own counter.
    EXPECT_EQ(step.counter, 2u);
    root.popCallContext(previous);
    // Kind 2: the context's step value.
    AnimobCallContext event;
    event.kind = 2;
    event.stepValue = 1;
    root.pushCallContext(&event);
    // The physics step is moved well away from the context's step value, so the next draws can
    // match only if they use the value 1 and not 50.
    world.physics = 50;
    EXPECT_EQ(root.randomDouble(), 301632.0 / 1048576.0);
    // Doubles and integers share one counter. The double before this took counter 0, so this draw
    // asks for step 1 with counter 1, and the fake answers 1 * 1000 + 1.
    EXPECT_EQ(root.randomInteger(), 1001u);
    EXPECT_EQ(world.draws.back(), (std::pair<s64, u32>{1, 1}));
    // Null is right here because no context was current when this one was pushed.
    root.popCallContext(nullptr);
    // Without a context: the physics step and the root's own counter.
    root.randomInteger();
    // The root's own counter was untouched by the draws under contexts: the call before this used
    // 0 and this one uses 1, both at physics step 50.
    root.randomInteger();
    EXPECT_EQ(world.draws.back(), (std::pair<s64, u32>{50, 1}));
}

TEST_F(AnimobRootTest, StepWindowAndCarryStateAtTheStepOfTheCall)
{
    world.physics = 20;
    // The window takes in its start and leaves out its end: with 10 and 20, step 19 is inside and
    // step 20 is not.
    root.setStepWindow(10, 20);
    EXPECT_FALSE(root.inStepWindow());  // the end is outside
    AnimobCallContext event;
    event.kind = 2;
    event.stepValue = 18;  // the step of the call is 19
    root.pushCallContext(&event);
    EXPECT_TRUE(root.inStepWindow());
    EXPECT_EQ(root.carryState(), 1u);  // no grab helper: dropped in the world
    targets.grabHelper = true;
    struct Case
    {
        u32 record;
        u32 shown;
    } cases[] = {{0, 1}, {1, 3}, {2, 2}, {3, 0}};
    // With a helper present, the state it reports is translated by the same table as
    // AnimobCarryDisplayState; without one the answer is the constant 1 seen above.
    for (const Case& c : cases) {
        targets.carry = c.record;
        EXPECT_EQ(root.carryState(), c.shown) << c.record;
    }
    // The helper was asked about step 19, the step of the call, although the physics step is still
    // 20.
    EXPECT_EQ(targets.carryAsked.back(), 19);
    root.popCallContext(nullptr);
}

// Kinds 0 and 1 use the physics step, kind 2 the context's value plus one, and kinds 3 and 4 the
// value itself. Randoms differ from this: under kind 2 they draw with the plain step value, so the
// two rules must not be merged.
TEST_F(AnimobRootTest, StepOfTheCallFollowsTheContextKind)
{
    world.physics = 40;
    EXPECT_EQ(root.stepOfCall(), 40);
    struct Case
    {
        u32 kind;
        s64 expected;
    } cases[] = {{0, 40}, {1, 40}, {2, 11}, {3, 10}, {4, 10}};
    for (const Case& c : cases) {
        AnimobCallContext context;
        context.kind = c.kind;
        context.stepValue = 10;
        root.pushCallContext(&context);
        EXPECT_EQ(root.stepOfCall(), c.expected) << c.kind;
        root.popCallContext(nullptr);
    }
}

TEST_F(AnimobRootTest, AStepCalledTwiceForOneStepNumberDoesTheWorkOnce)
{
    files.files[u"orb/blue.aconf"] = "return {}";
    ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
    EXPECT_EQ(root.step(), 1);
    // The repeated call returns the same result as the first, so a caller cannot tell from it that
    // no work was done; only the count of part steps shows it.
    EXPECT_EQ(root.step(), 1);
    EXPECT_EQ(parts.steps, 1);
    world.world = 2;
    EXPECT_EQ(root.step(), 1);
    EXPECT_EQ(parts.steps, 2);
    EXPECT_EQ(root.callContext(), nullptr);  // the step's context is gone after it
}

// Readiness is worked out afresh at each call and is not latched: it is lost again when the parts
// stop being ready or when the type name becomes empty.
TEST_F(AnimobRootTest, ReadyNeedsTheTypeNameTheNamesAndTheParts)
{
    EXPECT_FALSE(root.readyToGoOperating());
    root.setDisplayName(u"Orb");
    // A display name is not enough while the configuration file name is still empty.
    EXPECT_FALSE(root.readyToGoOperating());
    ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
    EXPECT_TRUE(root.readyToGoOperating());
    parts.ready = false;
    EXPECT_FALSE(root.readyToGoOperating());
    parts.ready = true;
    root.setTypeName(StringId(u""));
    EXPECT_FALSE(root.readyToGoOperating());
}

TEST_F(AnimobRootTest, ProductBlocksAreCopiedAndAReplacedOneIsFreed)
{
    const u8 first[3] = {1, 2, 3};
    const u8 second[2] = {9, 8};
    const u8* a = root.keepBlockA(first, 3);
    // A different address shows that the bytes were copied, so the caller's array need not outlive
    // the call.
    EXPECT_NE(a, first);
    EXPECT_EQ(a[2], 3);
    // This replaces the block that the pointer a refers to. From here on a must not be read, and
    // the current block has to be fetched through blockA().
    root.keepBlockA(second, 2);
    EXPECT_EQ(root.blockA()[0], 9);
    root.keepBlockB(second, 2);
    u32 length = 0;
    EXPECT_EQ(root.blockB(&length)[1], 8);
    EXPECT_EQ(length, 2u);
    // (The sanitizer's leak check shows that the first block is not left behind.)
}

TEST_F(AnimobRootTest, MessagesOfRegisteredTypesPackAndUnpackAndOthersAreRefused)
{
    PixMarshaller* count = NewMarshallerUint32(StringId(u"count"), 0, 100000);
    PixMarshaller* pair = NewFormatStringMarshaller(u"%L%L");
    // The returned index is the type's number in messages and follows the order of registration.
    // Sender and receiver must therefore register the same types in the same order.
    EXPECT_EQ(root.registerMessageType(count), 0u);
    EXPECT_EQ(root.registerMessageType(pair), 1u);
    EXPECT_EQ(root.messageType(1), pair);
    // An index past the last registered type gives null rather than reading beyond the list.
    EXPECT_EQ(root.messageType(2), nullptr);

    const u32 body[2] = {1234, 5};
    AnimobObjectMessage made;
    ASSERT_TRUE(root.makeMessage(1, 1, body, &made));
    EXPECT_EQ(made.type, 1u);
    EXPECT_EQ(made.recipient, 1u);
    auto packed = std::make_unique<AnimalRootMessage>();
    ASSERT_TRUE(root.packMessage(made, packed.get()));
    EXPECT_EQ(packed->code, 1u);
    EXPECT_EQ(packed->recipient, 1u);
    EXPECT_GE(packed->length, 1u);
    AnimobObjectMessage back;
    ASSERT_TRUE(root.unpackMessage(*packed, &back));
    // The two values are copied out of the message body with memcpy, which needs no assumption
    // about the body's type or alignment.
    u32 read[2];
    std::memcpy(read, back.body, sizeof read);
    EXPECT_EQ(read[0], 1234u);
    EXPECT_EQ(read[1], 5u);

    // Index 2 was never registered: refused before any packing or unpacking, with a line each.
    TestLogCapture log(u"Animal");
    // The recipient comes first and the type second. The call further up passes 1 for both, so
    // only this one shows the order: recipient 0, type 2.
    EXPECT_FALSE(root.makeMessage(0, 2, body, &made));
    made.type = 2;
    EXPECT_FALSE(root.packMessage(made, packed.get()));
    packed->code = 2;
    EXPECT_FALSE(root.unpackMessage(*packed, &back));
    EXPECT_EQ(log.lines.size(), 3u);
    // The test made the marshallers and deletes them itself; registering a type does not hand it
    // over to the root.
    count->deleteMe();
    pair->deleteMe();
}

// Object messages over a clock at step 500, with one message type (a count).
class AnimobRootMessages : public AnimobRootTest
{
protected:
    // The clock goes into the environment before attachMessageLog is given that environment. The
    // physics step starts equal to the clock's step, but they are two separate values, so a test
    // that moves time may have to set both.
    AnimobRootMessages()
    {
        count = NewMarshallerUint32(StringId(u"count"), 0, 100000);
        root.registerMessageType(count);
        clock.currentStepNumber = 500;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        store->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        root.attachMessageLog(nullptr, store->environment());
        root.setMessageSenders(&senders);
        // Lets the fake validator ask the root which call context it is being run under.
        targets.root = &root;
        world.physics = 500;
    }
    ~AnimobRootMessages() override { count->deleteMe(); }

    u32 bodyOf(const AnimobObjectMessage& m)
    {
        u32 v = 0;
        std::memcpy(&v, m.body, 4);
        return v;
    }
    // A change request of one message, as a clone's root sends it.
    AnimalRootDeve request(u32 recipient, u32 value, u32 step)
    {
        AnimobObjectMessage m;
        // EXPECT is used because an ASSERT returns without a value, which does not compile in a
        // function that returns a record.
        EXPECT_TRUE(root.makeMessage(recipient, 0, &value, &m));
        AnimalRootDeve r{};
        r.code = 17;
        r.message.step = step;
        r.message.numMessages = 1;
        // The body is packed by the registered marshaller, so the record holds the same form that
        // a sending root produces.
        EXPECT_TRUE(root.packMessage(m, &r.message.messages[0]));
        return r;
    }

    PixMarshaller* count = nullptr;
    TestWobClock clock;
    TestSenders senders;
};

TEST_F(AnimobRootMessages, AClonesMessageIsLoggedAtOnceAndAskedOfTheSourceOfTruth)
{
    // Value 2 makes this root a clone, and 1 makes it the source of truth; the tests use these
    // numbers throughout.
    root.setDiraType(2);
    const u32 seven = 7;
    ASSERT_TRUE(root.sendMessage(0, &seven));
    ASSERT_EQ(senders.deves.size(), 1u);
    EXPECT_TRUE(senders.danims.empty());
    const AnimalRootDeve& sent = senders.deves[0];
    EXPECT_EQ(sent.code, 17u);
    // A message takes effect at the step after the current one: the clock stands at 500, so it is
    // sent for 501.
    EXPECT_EQ(sent.message.step, 501u);
    EXPECT_EQ(sent.message.numMessages, 1u);
    EXPECT_EQ(sent.message.messages[0].recipient, 0u);
    const AnimobMessageLogEntry* logged = root.messagesAt(501);
    ASSERT_NE(logged, nullptr);
    ASSERT_EQ(logged->count, 1u);
    EXPECT_EQ(bodyOf(logged->messages[0]), 7u);

    // The step a message takes effect at, by the mode word of the call context it is sent under.
    struct Case
    {
        u32 mode;
        bool inUse;
        u32 step;
    };
    // Set far from 500 so that the mode which takes the content clock's step shows up in the
    // result: 900 + 1 = 901.
    senders.clockStep = 900;
    // Modes 0 and 2 give 501 from the clock at 500. Mode 2 with the object in use gives 541, which
    // is 40 steps later, and mode 3 ignores the clock in favour of the content clock.
    for (const Case& c : {Case{2, false, 501}, Case{2, true, 541}, Case{3, false, 901}, Case{0, false, 501}})
    {
        senders.inUse = c.inUse;
        AnimobCallContext context;
        context.kind = 1;
        context.mode = c.mode;
        // A fresh context is pushed for each case and the old one put back, so no mode word leaks
        // into the next send.
        AnimobCallContext* previous = root.pushCallContext(&context);
        ASSERT_TRUE(root.sendMessage(0, &seven));
        root.popCallContext(previous);
        EXPECT_EQ(senders.deves.back().message.step, c.step) << c.mode << " " << c.inUse;
    }

    // For the source of truth alone: no step, recipient 1, not logged here.
    const u32 eight = 8;
    ASSERT_TRUE(root.sendMessageToSource(0, &eight));
    EXPECT_EQ(senders.deves.back().message.step, 8191u);
    EXPECT_EQ(senders.deves.back().message.messages[0].recipient, 1u);
    // Three messages were sent for step 501: the first one, the mode 2 case with the object not in
    // use, and the mode 0 case. The others went to 541 and 901, and the message for the source
    // alone added nothing.
    EXPECT_EQ(root.messagesAt(501)->count, 3u);

    // A type that was never registered is refused before anything is sent.
    const size_t sent_before = senders.deves.size();
    EXPECT_FALSE(root.sendMessage(1, &seven));
    EXPECT_FALSE(root.sendMessageToSource(1, &seven));
    EXPECT_EQ(senders.deves.size(), sent_before);
}

TEST_F(AnimobRootMessages, TheSourceOfTruthChecksMessagesThenBroadcastsOrLogsThem)
{
    root.setDiraType(1);
    // The settings have to be in place first, since change requests that arrive earlier may be
    // dropped or queued instead of handled at once.
    applySettings();
    root.receiveChangeRequest(0x1234, request(0, 5, 501));
    // Without a validator, or refused, a message is dropped.
    targets.verdict = AnimobMessageVerdict::Refused;
    root.receiveChangeRequest(0x1234, request(0, 6, 501));
    EXPECT_TRUE(senders.danims.empty());
    EXPECT_EQ(root.messagesAt(501), nullptr);
    // Both messages were put to the validator even though neither passed, so having no validator
    // and being refused end the same way: no broadcast and no log entry.
    ASSERT_EQ(targets.validated.size(), 2u);
    EXPECT_EQ(targets.validated[0].sender, 0x1234u);
    // Validation runs under a context of its own with mode word 2; messageAtCallStep looks for
    // that same mode further down.
    EXPECT_EQ(targets.contexts[0], "validateMessage 2");

    // Allowed: for every copy it goes on unchanged as a broadcast, and the source of truth does
    // not log it itself; for the source of truth it is logged at the next step.
    targets.verdict = AnimobMessageVerdict::Allowed;
    const AnimalRootDeve forAll = request(0, 9, 503);
    root.receiveChangeRequest(0x1234, forAll);
    ASSERT_EQ(senders.danims.size(), 1u);
    EXPECT_EQ(senders.danims[0].code, 32u);
    EXPECT_EQ(senders.danims[0].message.step, 503u);
    EXPECT_EQ(senders.danims[0].message.messages[0].buffer[0], forAll.message.messages[0].buffer[0]);
    // The source logs such a message only when its own broadcast comes back to it, and the fake
    // sender does not deliver it.
    EXPECT_EQ(root.messagesAt(503), nullptr);
    root.receiveChangeRequest(0x1234, request(1, 11, 8191));
    // The request carried 8191, meaning no step, so the source chose the step itself: 500 + 1 =
    // 501.
    ASSERT_NE(root.messagesAt(501), nullptr);
    EXPECT_EQ(bodyOf(root.messagesAt(501)->messages[0]), 11u);
    EXPECT_EQ(root.messagesAt(501)->messages[0].sender, 0x1234u);

    // At step 501 the message for the source of truth may be used only while a message is being
    // validated (mode word 2).
    world.physics = 501;
    // Starts as the opposite of what is expected, so the check below fails if the call does not
    // write it.
    bool usable = true;
    const AnimobObjectMessage* at = root.messageAtCallStep(&usable);
    // A message that may not be used is still returned. Callers have to look at the flag and not
    // just at the pointer.
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(bodyOf(*at), 11u);
    EXPECT_FALSE(usable);
    AnimobCallContext validating;
    validating.kind = 1;
    validating.mode = 2;
    AnimobCallContext* previous = root.pushCallContext(&validating);
    EXPECT_NE(root.messageAtCallStep(&usable), nullptr);
    EXPECT_TRUE(usable);
    root.popCallContext(previous);
    world.physics = 502;
    // The lookup takes the exact step of the call. Nothing was logged for 502, and the entry at
    // 501 does not carry over.
    EXPECT_EQ(root.messageAtCallStep(&usable), nullptr);
}

// A request for the source of truth alone, logged at a step, does not hide the broadcast message
// of that step from the calls outside validation.
TEST_F(AnimobRootMessages, ARequestForTheSourceOfTruthDoesNotHideTheStepsBroadcast)
{
    root.setDiraType(1);
    applySettings();
    targets.verdict = AnimobMessageVerdict::Allowed;
    // Recipient 1 means the source of truth alone. This message is logged first at step 501, ahead
    // of the broadcast that follows, which is the order that could hide the broadcast.
    root.receiveChangeRequest(0x1234, request(1, 11, 8191));
    AnimalRootDanim back{};
    back.code = 32;
    // Only the message list is borrowed from a change request; the change and broadcast records
    // hold it in the same form.
    back.message = request(0, 20, 501).message;
    root.receiveBroadcast(back);
    ASSERT_EQ(root.messagesAt(501)->count, 2u);
    world.physics = 501;
    bool usable = false;
    // With no validating context the lookup passes over the first entry, the request with 11, and
    // settles on the broadcast with 20.
    const AnimobObjectMessage* at = root.messageAtCallStep(&usable);
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(usable);
    EXPECT_EQ(bodyOf(*at), 20u);
    // While validating, the request comes first.
    AnimobCallContext validating;
    validating.kind = 1;
    validating.mode = 2;
    AnimobCallContext* previous = root.pushCallContext(&validating);
    at = root.messageAtCallStep(&usable);
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(usable);
    EXPECT_EQ(bodyOf(*at), 11u);
    root.popCallContext(previous);
}

TEST_F(AnimobRootMessages, BroadcastMessagesAreLoggedTogetherAtTheirStepOnce)
{
    root.setDiraType(2);
    const u32 seven = 7;
    ASSERT_TRUE(root.sendMessage(0, &seven));
    // The source of truth's broadcast of that message, and of another one for the same step.
    AnimalRootDanim back{};
    back.code = 32;
    back.message = senders.deves[0].message;
    root.receiveBroadcast(back);
    // The broadcast of the clone's own message is recognised as already logged, so the count stays
    // at 1 and the message does not take effect twice.
    ASSERT_EQ(root.messagesAt(501)->count, 1u);
    AnimalRootDanim two{};
    two.code = 32;
    two.message = request(0, 20, 501).message;
    two.message.numMessages = 2;
    two.message.messages[1] = request(0, 21, 501).message.messages[0];
    root.receiveBroadcast(two);
    const AnimobMessageLogEntry* entry = root.messagesAt(501);
    // One entry from the clone's own send and two from the second broadcast, kept in order of
    // arrival: 7, 20, 21.
    ASSERT_EQ(entry->count, 3u);
    EXPECT_EQ(bodyOf(entry->messages[1]), 20u);
    EXPECT_EQ(bodyOf(entry->messages[2]), 21u);

    // A 12-bit step is widened to the full step nearest the current one.
    world.physics = 4094;
    // The clock is moved together with the physics step so that both agree on the current step
    // near the 12-bit limit.
    clock.currentStepNumber = 4094;
    AnimalRootDanim wrapped{};
    wrapped.code = 32;
    // The value 2 could mean step 2 or step 2 + 4096 = 4098. From 4094 these are 4092 and 4 steps
    // away, so 4098 is chosen.
    wrapped.message = request(0, 30, 2).message;
    root.receiveBroadcast(wrapped);
    ASSERT_NE(root.messagesAt(4098), nullptr);
    EXPECT_EQ(bodyOf(root.messagesAt(4098)->messages[0]), 30u);
    // A list of an unregistered type is dropped whole.
    AnimalRootDanim unknown = wrapped;
    unknown.message.step = 3;
    // Only type 0 is registered in this fixture, so code 4 cannot be unpacked. Its step 3 would
    // have widened to 4099, which is where the check looks.
    unknown.message.messages[0].code = 4;
    root.receiveBroadcast(unknown);
    EXPECT_EQ(root.messagesAt(4099), nullptr);
}

TEST_F(AnimobRootTest, TheSettingsAreAppliedOnceTheFileIsLoaded)
{
    files.files[u"orb/blue.aconf"] =
        "return { object = { productName = 'Blue Orb' }, seats = { top = { driver = 1 } } }";
    root.setDiraType(1);
    ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
    // The first step loads the file, the next applies the settings.
    root.step();
    EXPECT_TRUE(root.aconfLoaded());
    EXPECT_FALSE(root.settingsApplied());
    // Loading and applying fall on two different world steps, so aconfLoaded() can be true for a
    // while before settingsApplied() is.
    world.world = 2;
    root.step();
    EXPECT_TRUE(root.settingsApplied());
    EXPECT_EQ(root.aconf().driverSeat, 0);
    ASSERT_NE(root.seatByName(u"top"), nullptr);
    EXPECT_EQ(root.displayName(), u"Blue Orb");  // the product name fills an empty name
    EXPECT_EQ(domain.exits, 0);
}

TEST_F(AnimobRootTest, AFileThatFailsExitsTheDomainWithTheLine)
{
    struct Case
    {
        const char* text;  // null: the file is missing
        const char16_t* reason;
    } cases[] = {{nullptr, u"no such file"}, {"while 1 do end", u"statement budget exceeded"}};
    for (const Case& c : cases) {
        TestWorld w;
        TestDomain d;
        TestFiles f;
        if (c.text != nullptr) f.files[u"orb/broken.aconf"] = c.text;
        // Each case has its own root, domain and files, so exit counts and loaded state start
        // afresh, while the script engine is the fixture's and is shared by both.
        AnimalRoot r(&w, &parts, &d);
        r.setTypeName(StringId(u"NightOrb"));
        // The last argument is the statement budget. It ends the endless loop of the second case
        // with an error; without a budget the step would not return.
        r.setScriptEngine(engine, &f, 10000);
        ASSERT_TRUE(r.setAconfFileName(u"orb/broken.aconf"));
        TestLogCapture log(u"Animal");
        r.step();
        EXPECT_FALSE(r.aconfLoaded());
        EXPECT_EQ(d.exits, 1);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].priority, 4);
        EXPECT_EQ(log.lines[0].message, std::u16string(u"Error while executing aconf: ") + c.reason + u"\n");
    }
}

TEST_F(AnimobRootTest, AProductNamingTheDefaultFileIsRestarted)
{
    ASSERT_TRUE(root.setAconfFileName(u"NightOrb/NightOrb.aconf"));
    root.setDoid(77);
    // A clone, or an object without a product id, may use the default.
    EXPECT_TRUE(root.validateAconf());
    root.setDiraType(1);
    EXPECT_TRUE(root.validateAconf());
    // This completes the three conditions that fail together: being the source of truth, having a
    // product id other than zero, and naming the default file. The checks above lacked at least
    // one of them.
    root.setProductId(5);
    TestLogCapture log(u"Animal");
    EXPECT_FALSE(root.validateAconf());
    EXPECT_EQ(domain.restarts, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 3);
    EXPECT_EQ(log.lines[0].message, u"AnimalRoot::validateAconf: doid 77, error, we have a non-null productId and the "
                                    u"aconf filename is the default, restarting\n");
    // Another name is fine.
    ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
    EXPECT_TRUE(root.validateAconf());
}

// A restart first cancels a read still pending, so that the file system holds nothing of a
// domain that ends.
TEST_F(AnimobRootTest, ARestartCancelsAPendingRead)
{
    files.pending = true;
    root.setDiraType(1);
    root.setDoid(77);
    ASSERT_TRUE(root.setAconfFileName(u"NightOrb/NightOrb.aconf"));
    // The read reports pending, so the step ends with nothing loaded and the request still open,
    // and nothing is cancelled yet.
    root.step();
    EXPECT_FALSE(root.aconfLoaded());
    EXPECT_EQ(files.cancels, 0);
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 0;
    record->dStatic.productId = 5;
    TestLogCapture log(u"Animal");
    // The record brings a product id to a source whose file name is the default. Validation fails
    // as it arrives, and the open read is cancelled along with the restart.
    root.receiveState(*record);
    EXPECT_EQ(domain.restarts, 1);
    EXPECT_EQ(files.cancels, 1);
    // A file that fails to run ends the domain the same way.
    files.pending = false;
    // The script itself is valid but returns a number, where the usable files return a table, and
    // this counts as a failure too.
    files.files[u"orb/broken.aconf"] = "return 7";
    ASSERT_TRUE(root.setAconfFileName(u"orb/broken.aconf"));
    ++world.world;
    root.step();
    EXPECT_EQ(domain.exits, 1);
    // The count runs on from the restart above: one cancel there and one for this exit.
    EXPECT_EQ(files.cancels, 2);
}

TEST_F(AnimobRootTest, AconfNamesThatClimbOutAreRefused)
{
    TestLogCapture log(u"Animal");
    EXPECT_FALSE(root.setAconfFileName(u"../orb.aconf"));
    EXPECT_FALSE(root.setAconfFileName(std::u16string(192, u'x')));
    // A refused name leaves the stored one as it was, here still empty.
    EXPECT_EQ(root.aconfFileName(), u"");
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(AnimobRootTest, ChangeRequestsBeforeTheSettingsAreQueuedTwoDeepAndReplayedInOrder)
{
    root.setDiraType(1);
    root.setDoid(9);
    TestLogCapture log(u"Animal");
    auto request = std::make_unique<AnimalRootDeve>();
    request->code = 6;  // pilot input before the settings: dropped, never queued
    root.receiveChangeRequest(10, *request);
    EXPECT_EQ(root.queuedChangeRequests(), 0u);
    EXPECT_TRUE(log.lines.empty());
    request->code = 129;
    root.receiveChangeRequest(11, *request);
    // The same record is changed and sent again while the first request waits. The replay still
    // shows 129 and then 130, so the queue holds copies, not pointers.
    request->code = 130;
    root.receiveChangeRequest(12, *request);
    request->code = 131;
    // Both places are taken, so this newest request is the one given up, with a single log line.
    // Code 131 does not appear in the replay.
    root.receiveChangeRequest(13, *request);
    EXPECT_EQ(root.queuedChangeRequests(), 2u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 4);
    EXPECT_EQ(log.lines[0].message, u"AnimobRoot: doid 9, No space for more deves.  Will result in roviv correctoins\n");
    EXPECT_TRUE(targets.changeRequests.empty());
    applySettings();
    // The replay keeps each request's original sender beside its code, not just the order.
    EXPECT_EQ(targets.changeRequests, (std::vector<std::pair<u64, u32>>{{11, 129}, {12, 130}}));
    EXPECT_EQ(root.queuedChangeRequests(), 0u);
    // Afterwards requests go straight to their part, pilot input included.
    request->code = 6;
    root.receiveChangeRequest(14, *request);
    EXPECT_EQ(targets.changeRequests.back(), (std::pair<u64, u32>{14, 6}));
}

TEST_F(AnimobRootTest, GrabHelperRecordsWaitAsNodesUntilTheHelperExists)
{
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 133;
    for (u32 i = 1; i <= 2; ++i) {
        record->grabHelper.code = i;
        // The one record is overwritten on each pass, yet codes 1 and 2 both come out later, so
        // waiting records must be copied.
        root.receiveState(*record);
    }
    EXPECT_EQ(root.queuedGrabRecords(), 2u);
    EXPECT_TRUE(targets.grabRecords.empty());
    targets.grabHelper = true;
    // Starting to operate hands over the waiting records, oldest first. Once the helper exists, a
    // new record goes straight to it.
    root.startOperating();
    ASSERT_EQ(targets.grabRecords.size(), 2u);
    EXPECT_EQ(targets.grabRecords[0].code, 1u);
    EXPECT_EQ(targets.grabRecords[1].code, 2u);
    EXPECT_EQ(root.queuedGrabRecords(), 0u);
    record->grabHelper.code = 3;
    root.receiveState(*record);
    ASSERT_EQ(targets.grabRecords.size(), 3u);
    EXPECT_EQ(targets.grabRecords[2].code, 3u);
}

TEST_F(AnimobRootTest, AnAconfRecordIsValidatedOnTheSourceOnly)
{
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 0;
    record->dStatic.productId = 5;
    root.receiveState(*record);
    record->code = 32;
    record->aconf.file.filename = StringIdToStringIdLeaky(StringId(u"NightOrb/NightOrb.aconf"));
    root.setDiraType(2);
    // A clone takes the name over unchecked, although it is the default and product id 5 is
    // already set.
    root.receiveState(*record);
    EXPECT_EQ(root.aconfFileName(), u"NightOrb/NightOrb.aconf");
    EXPECT_EQ(domain.restarts, 0);
    root.setDiraType(1);
    TestLogCapture log(u"Animal");
    // The very same record now fails, because the root has become the source of truth; the name
    // being unchanged does not skip the check.
    root.receiveState(*record);
    EXPECT_EQ(domain.restarts, 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(AnimobRootTest, OnlyTheOwnerOrAnAdministratorLocksTheObject)
{
    root.setDiraType(1);
    root.setDoid(9);
    auto owner = std::make_unique<AnimalRootDasp>();
    owner->code = 0;
    owner->dStatic.ownerDoid = 42;
    root.receiveState(*owner);
    applySettings();
    targets.admin = 77;
    auto lock = std::make_unique<AnimalRootDeve>();
    lock->code = 33;
    lock->isLocked = 1;
    {
        TestLogCapture log(u"Animal");
        // Sender 7 is neither the owner, 42, nor the administrator, 77. The lock and its pending
        // mark both stay as they were.
        root.receiveChangeRequest(7, *lock);
        EXPECT_EQ(root.state().lock.isLocked, 0u);
        EXPECT_EQ(root.state().lockFlags.pending, 0);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].message, u"AnimobRoot: doid 9, lock request from 7 refused: neither owner nor admin\n");
    }
    root.receiveChangeRequest(42, *lock);
    EXPECT_EQ(root.state().lock.isLocked, 1u);
    // An accepted change is also marked pending, not just written to the state.
    EXPECT_EQ(root.state().lockFlags.pending, 1);
    lock->isLocked = 0;
    // The administrator may undo a lock that the owner set, so the right does not depend on who
    // locked the object.
    root.receiveChangeRequest(77, *lock);
    EXPECT_EQ(root.state().lock.isLocked, 0u);
}

TEST_F(AnimobRootTest, ANewConfigurationNameAfterLoadingRestartsTheObject)
{
    applySettings();
    root.startOperating();
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 32;
    record->aconf.file.filename = StringIdToStringIdLeaky(StringId(u"orb/blue.aconf"));
    root.receiveState(*record);
    EXPECT_EQ(domain.exits, 0);  // the same name
    record->aconf.file.filename = StringIdToStringIdLeaky(StringId(u"orb/red.aconf"));
    TestLogCapture log(u"Animal");
    root.receiveState(*record);
    // This path goes through exitDomain, unlike a failed validation, which calls restartDomain.
    // The two are counted apart and must not be confused.
    EXPECT_EQ(domain.exits, 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

// An edit of the configuration file's name: written and marked changed on any copy; while
// operating with the configuration loaded, a new name restarts the object.
TEST_F(AnimobRootTest, AnEditedConfigurationNameIsWrittenAndRestartsALoadedObject)
{
    EXPECT_FALSE(root.editAconfFileName(u"../x.aconf"));
    // A refused name returns before the state is touched, so nothing is marked as changed.
    EXPECT_FALSE(root.state().aconfFlags.changed);
    EXPECT_TRUE(root.editAconfFileName(u"orb/blue.aconf"));
    EXPECT_TRUE(root.state().aconfFlags.changed);
    EXPECT_EQ(std::u16string(root.state().aconf.file.filename.chars()), u"orb/blue.aconf");
    applySettings();
    root.startOperating();
    // Editing to the name already in use succeeds but does not end the domain; only a different
    // name does.
    EXPECT_TRUE(root.editAconfFileName(u"orb/blue.aconf"));
    EXPECT_EQ(domain.exits, 0); // the same name
    TestLogCapture log(u"Animal");
    EXPECT_TRUE(root.editAconfFileName(u"orb/red.aconf"));
    EXPECT_EQ(domain.exits, 1);
    EXPECT_EQ(root.aconfFileName(), u"orb/red.aconf");
    EXPECT_EQ(log.lines.size(), 1u);
}

// The source of truth's privilege-violation broadcasts (code 33): the doid kept by the step the
// 12 bits name, widened against the physics step; a doid of 0 keeps nothing.
TEST_F(AnimobRootTest, PrivilegeViolationsAreKeptByTheirStep)
{
    world.physics = 100;
    auto record = std::make_unique<AnimalRootDanim>();
    record->code = 33;
    record->privViolation.step = 102;
    record->privViolation.privViolation.doid = 0x501;
    root.receiveBroadcast(*record);
    record->privViolation.step = 103;
    record->privViolation.privViolation.doid = 0;
    root.receiveBroadcast(*record);
    EXPECT_EQ(root.privilegeViolationAt(102), 0x501u);
    EXPECT_EQ(root.privilegeViolationAt(103), 0u);
    // 102 + 4096 = 4198 has the same low 12 bits as 102. The lookup has to compare the full
    // widened step, or it would report an old violation here.
    EXPECT_EQ(root.privilegeViolationAt(102 + 4096), 0u); // the same 12 bits, another step
    // The object is told of the offender, not of an empty record.
    EXPECT_EQ(targets.violations, (std::vector<u64>{0x501}));
}

TEST_F(AnimobRootTest, BecomingTheSourceAgainWhileOperatingValidatesAgain)
{
    ASSERT_TRUE(root.setAconfFileName(u"NightOrb/NightOrb.aconf"));
    root.setProductId(5);
    root.setDiraType(1);
    // Source, product id and default name already meet the conditions for a restart, but
    // setDiraType does not validate until the object is operating.
    EXPECT_EQ(domain.restarts, 0);  // not operating yet
    root.setOperating(true);
    root.setDiraType(2);
    EXPECT_EQ(domain.restarts, 0);
    root.setDiraType(1);  // from a clone: no validation
    EXPECT_EQ(domain.restarts, 0);
    // Setting the same value again is not a no-op: going from source to source while operating is
    // the case that validates, so an early return for an unchanged value would break this.
    root.setDiraType(1);  // source again
    EXPECT_EQ(domain.restarts, 1);
}

TEST_F(AnimobRootTest, TheFileIsReadThroughTheKernelsFileLayer)
{
    ScratchFolder folder;
    folder.write("orb/blue.aconf", "return { seats = { top = {} } }");
    PoStdioTfsFileSystem* fs = NewStdioTfsFileSystem();
    // The file names are relative, so the file system needs its root folder before the first read.
    fs->tfsFileSystem()->setRoot(folder.path.u16string().c_str());
    {
        AnimobTfsAconfFiles tfs(fs->tfsFileSystem());
        std::string text, error;
        EXPECT_EQ(tfs.readAconf(u"orb/blue.aconf", &text, &error), AnimobAconfRead::Done);
        EXPECT_EQ(text, "return { seats = { top = {} } }");
        EXPECT_EQ(tfs.readAconf(u"orb/missing.aconf", &text, &error), AnimobAconfRead::Failed);
        EXPECT_FALSE(error.empty());

        // Replaces the fixture's fake files. The root now depends on a reader that lives only to
        // the end of this block.
        root.setScriptEngine(engine, &tfs);
        ASSERT_TRUE(root.setAconfFileName(u"orb/blue.aconf"));
        root.step();
        ++world.world;
        root.step();
        ASSERT_TRUE(root.settingsApplied());
        EXPECT_NE(root.seatByName(u"top"), nullptr);
        // The fixture's destructor resets the holder again, which does nothing once it is empty.
        // The root reference is dead from here on.
        rootHolder.reset();  // before the reader it holds
    }
    fs->deleteMe();
}

}  // namespace
