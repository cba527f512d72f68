/*
 * Tests DogBrain, which takes the messages delivered to the dog and answers with messages, facts
 * and calls on its helper. RecordingDogBrainHelper plays the whole world: it supplies random
 * numbers, positions, paths and the step number, and keeps what the brain sends. A test sets up
 * that world, queues messages with chat() or request(), calls step() and reads the records. In
 * this world the dog has doid 500 and its owner 100; 7, 8 and 9 are other avatars.
 */
#include "Dog/DogBrain.h"
#include "RecordingDogBrainHelper.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct BrainRig
{
    RecordingDogBrainHelper h;
    DogBrain brain{&h};
    // A DogMessage carries only a pointer to its payload. A deque does not move its elements on
    // push_back, so the pointers queued earlier stay valid; a vector could move them when it
    // grows.
    std::deque<DogChatCommandRecord> chats;
    std::deque<u64> doids;

    explicit BrainRig(s32 personality = DogPersonalityFriendly)
    {
        // The personality is set before the brain starts up, so that it is in place for both
        // initialize calls.
        h.tune.personality = personality;
        brain.preinitialize();
        brain.initialize();
    }
    // Runs one brain step at the current h.step and only then moves the counter on. A test that
    // sets h.step = 300 therefore has its step handled as number 300. The inbox is emptied
    // afterwards, so a message is delivered once.
    void step()
    {
        brain.step();
        ++h.step;
        h.delivered.clear();
    }
    void chat(u32 command, u64 chatter)
    {
        chats.push_back(DogChatCommandRecord{command, chatter, false, 1.0});
        h.delivered.push_back(DogMessage{DogMessageChatCommand, chatter, &chats.back()});
    }
    // Queues a message whose payload is a single doid, such as the avatar the dog is sent to.
    // Kinds that need none leave it 0.
    void request(u32 kind, u64 sender, u64 payload = 0)
    {
        doids.push_back(payload);
        h.delivered.push_back(DogMessage{kind, sender, &doids.back()});
    }
    // Copies out the sent messages of one kind in the order they were sent, so an index or back()
    // refers to that kind only.
    std::vector<RecordingDogBrainHelper::Sent> sentOf(u32 kind) const
    {
        std::vector<RecordingDogBrainHelper::Sent> out;
        for (const auto& s : h.sent)
            if (s.kind == kind)
                out.push_back(s);
        return out;
    }
};

// The chance that a visitor's invitation is accepted: just below it accepts, at it declines.
TEST(DogBrain, PetInvitationChances)
{
    struct Case
    {
        s32 personality;
        u32 mode;
        double p;
    };
    // The personality gives the base chance: 0.3, 0.5 or 0.7. Coming, fleeing and heeling halve
    // the shy dog's to 0.15, backing away takes the friendly dog's to 0.49, and an excited or
    // sleeping dog does not accept at all.
    const Case cases[] = {
        {DogPersonalityShy, DogModeIdle, 0.3},         {DogPersonalityAggressive, DogModeIdle, 0.5},
        {DogPersonalityFriendly, DogModeIdle, 0.7},    {DogPersonalityShy, DogModeCome, 0.15},
        {DogPersonalityShy, DogModeFlee, 0.15},        {DogPersonalityShy, DogModeHeel, 0.15},
        {DogPersonalityFriendly, DogModeBackAway, 0.7 * 0.7}, {DogPersonalityFriendly, DogModeExcited, 0.0},
        {DogPersonalityFriendly, DogModeSleep, 0.0},
    };
    for (const Case& c : cases) {
        for (bool below : {true, false}) {
            BrainRig rig(c.personality);
            rig.h.state.mode = c.mode;
            // The invitation is accepted only if the draw is strictly below p. Where p is 0
            // nothing lies below it, so both rounds draw 0.0 and both expect a refusal.
            rig.h.hashedRandoms = {below ? (c.p > 0.0 ? c.p - 1e-9 : 0.0) : c.p};
            rig.request(DogMessagePetInvitation, 7);
            rig.step();
            SCOPED_TRACE(c.mode);
            const bool accepted = below && c.p > 0.0;
            EXPECT_EQ(rig.sentOf(accepted ? DogMessagePetAccepted : DogMessagePetDeclined).size(), 1u);
            EXPECT_EQ(rig.sentOf(accepted ? DogMessagePetDeclined : DogMessagePetAccepted).size(), 0u);
            // Either answer is reported by exactly one fact, 87 for yes and 88 for no, and either
            // one makes the dog busy at level 5.
            ASSERT_EQ(rig.h.recordingFacts.facts.size(), 1u);
            EXPECT_EQ(rig.h.recordingFacts.facts[0].code, accepted ? 87u : 88u);
            EXPECT_EQ(rig.brain.busyLevel(), 5u);
        }
    }
}

TEST(DogBrain, OwnersInvitationIsAcceptedEvenWhilePetted)
{
    BrainRig rig;
    rig.h.state.mode = DogModeBeingPetted;
    rig.request(DogMessagePetInvitation, 100);
    rig.step();
    ASSERT_EQ(rig.sentOf(DogMessagePetAccepted).size(), 1u);
    EXPECT_EQ(rig.sentOf(DogMessagePetAccepted)[0].doid, 100u);
    // A visitor's is left unanswered, yet the dog is busy.
    BrainRig visitor;
    // Catching a treat is another mode in which a visitor gets neither an acceptance nor a
    // refusal.
    visitor.h.state.mode = DogModeTreatCatch0 + 2;
    visitor.request(DogMessagePetInvitation, 7);
    visitor.step();
    EXPECT_TRUE(visitor.h.sent.empty());
    EXPECT_TRUE(visitor.h.recordingFacts.facts.empty());
    EXPECT_EQ(visitor.brain.busyLevel(), 5u);
    EXPECT_EQ(visitor.brain.busyTicks(), 200u + 500u - 1u);  // decremented once in the same step
}

TEST(DogBrain, TreatsOnePerStep)
{
    BrainRig rig;
    // giveTreat returns 0 when the treat is taken and 1 when it is refused. The second call is
    // refused even for the owner, because a treat is already waiting for this step.
    EXPECT_EQ(rig.brain.giveTreat(3, 7), 0);
    EXPECT_EQ(rig.brain.giveTreat(4, 100), 1);
    rig.step();
    const auto treats = rig.sentOf(DogMessageCatchTreat);
    ASSERT_EQ(treats.size(), 1u);
    // The treat type is added to the first catch mode, so type 3 gives DogModeTreatCatch0 + 3.
    EXPECT_EQ(treats[0].attend.mode, DogModeTreatCatch0 + 3);
    EXPECT_EQ(treats[0].attend.targetDoid, 7u);
    ASSERT_FALSE(rig.h.recordingFacts.facts.empty());
    EXPECT_EQ(rig.h.recordingFacts.facts[0].code, 84u);
    // rfind with position 0 finds the text only at the very start, so this is a test for a prefix;
    // the common keys that follow are checked in the facts test.
    EXPECT_EQ(rig.h.recordingFacts.facts[0].query.rfind(u"treatType=3&giverDoid=7&dogdoid=500&", 0), 0u);
    // While catching one: a visitor's is refused, the owner's taken; while petted nobody's.
    rig.h.state.mode = DogModeTreatCatch0 + 3;
    EXPECT_EQ(rig.brain.giveTreat(1, 7), 1);
    EXPECT_EQ(rig.brain.giveTreat(1, 100), 0);
    // This step uses up the owner's treat, so the refusals below come from the mode and not from a
    // treat still waiting.
    rig.step();
    rig.h.state.mode = DogModeGoToGetPetted;
    EXPECT_EQ(rig.brain.giveTreat(1, 100), 1);
    EXPECT_EQ(rig.brain.giveTreat(8, 100), 1);
}

TEST(DogBrain, OwnersCommandReplacesAVisitorsAndNotTheOtherWayRound)
{
    BrainRig rig;
    rig.chat(ChatSit, 7);
    rig.step();
    // A visitor's command holds the dog at level 4 and the owner's at level 6, which is why the
    // visitor's ChatSit further down is dropped.
    EXPECT_EQ(rig.brain.busyLevel(), 4u);
    ASSERT_EQ(rig.sentOf(DogMessageChatCommand).size(), 1u);
    // A second visitor is ignored while the first one's command runs.
    rig.chat(ChatDown, 8);
    rig.step();
    EXPECT_EQ(rig.sentOf(DogMessageChatCommand).size(), 1u);
    // The same visitor is heard again.
    rig.chat(ChatDown, 7);
    rig.step();
    EXPECT_EQ(rig.sentOf(DogMessageChatCommand).size(), 2u);
    // The owner's replaces it.
    rig.chat(ChatStay, 100);
    rig.step();
    EXPECT_EQ(rig.brain.busyLevel(), 6u);
    EXPECT_EQ(rig.brain.busyTicks(), 200u);
    EXPECT_EQ(rig.sentOf(DogMessageChatCommand).size(), 3u);
    rig.chat(ChatSit, 7);
    rig.step();
    EXPECT_EQ(rig.sentOf(DogMessageChatCommand).size(), 3u);
    // Other talk and 0 send nothing at all.
    BrainRig talk;
    talk.chat(ChatOther, 100);
    talk.step();
    talk.chat(0, 100);
    talk.step();
    EXPECT_TRUE(talk.h.sent.empty());
    EXPECT_TRUE(talk.h.recordingFacts.facts.empty());
}

TEST(DogBrain, TrainingRisesToOneAndSetsObedience)
{
    BrainRig rig;
    // Each lesson from the owner adds 0.34, and the third is cut from 1.02 to 1. The values are
    // floats widened to double for the exact comparison below; a plain double 0.34 would not be
    // equal.
    const float expected[] = {0.34f, 0.68f, 1.0f, 1.0f};
    for (float t : expected) {
        // A draw just above the obedience chance 0.8 t + 0.2 disobeys; at it the dog obeys.
        const float p = 0.8f * t + 0.2f;
        // For the first lesson the draw is 0.8 x 0.34 + 0.2 = 0.472. It is obeyed only because
        // training rises before the chance is worked out; with the old value of 0 the chance would
        // be 0.2.
        rig.h.randoms = {static_cast<double>(p)};
        // Sets the helper back to the first number, so the new draw is the one used.
        rig.h.randomAt = 0;
        rig.chat(ChatFetch, 100);
        rig.step();
        // Training slots are numbered from command 25, so a trick's slot is its command minus 25.
        EXPECT_EQ(rig.h.training[ChatFetch - 25], static_cast<double>(t));
        EXPECT_EQ(rig.h.sent.back().chat.command, static_cast<u32>(ChatFetch));
        EXPECT_TRUE(rig.h.sent.back().chat.decided);
        rig.step();
    }
    // A visitor neither raises nor lowers it; a never-taught trick is obeyed with 0.2.
    rig.h.randoms = {0.21};
    rig.h.randomAt = 0;
    rig.chat(ChatBeg, 7);
    rig.step();
    EXPECT_EQ(rig.h.training[ChatBeg - 25], 0.0);
    // A refused trick is still sent on, but as ChatDisobey in place of the command.
    EXPECT_EQ(rig.h.sent.back().chat.command, static_cast<u32>(ChatDisobey));
    EXPECT_EQ(rig.h.training[ChatFetch - 25], 1.0);
}

TEST(DogBrain, TrainingSurvivesItsFormatRoundTrip)
{
    BrainRig rig;
    rig.chat(ChatShake, 100);
    rig.step();
    rig.h.training[7] = 1.0;
    // The helper holds on to the format the brain registered, and the test writes and reads with
    // that same one.
    ASSERT_NE(rig.h.marshaller, nullptr);
    u8 wire[256];
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(rig.h.marshaller, wire, sizeof wire, rig.h.training, Triple(0, 0, 0), &written), 0);
    // The 9s show up any slot that reading fails to fill.
    double back[DogTrainingCount] = {9, 9, 9, 9, 9, 9, 9, 9};
    u32 read = 0;
    ASSERT_EQ(MarshallerDemarshal(rig.h.marshaller, wire, written, back, Triple(0, 0, 0), &read), 0);
    // The format does not keep full precision, so 0.34 comes back only within 0.005, while 0 and 1
    // come back exactly.
    EXPECT_NEAR(back[ChatShake - 25], 0.34, 0.005);
    EXPECT_EQ(back[7], 1.0);
    EXPECT_EQ(back[0], 0.0);
}

TEST(DogBrain, OwnerAbsentAtTwoChecksStoresTheDogEvery300Steps)
{
    BrainRig rig;
    // Presence is checked on multiples of 300, so the test jumps from check to check by setting
    // the counter instead of running every step between.
    rig.h.step = 300;
    rig.h.present.clear();
    rig.step();  // 300: missing once
    EXPECT_TRUE(rig.h.storeCalls.empty());
    rig.h.present.insert(100);
    rig.h.step = 600;
    rig.step();  // present: the count starts again
    rig.h.present.clear();
    rig.h.step = 900;
    rig.step();
    EXPECT_TRUE(rig.h.storeCalls.empty());
    rig.h.step = 1000;
    rig.step();  // not a check step
    rig.h.step = 1200;
    rig.step();
    // 900 and 1200 are two misses in a row. The one at 300 no longer counts, because the owner was
    // there at 600.
    ASSERT_EQ(rig.h.storeCalls.size(), 1u);
    EXPECT_EQ(rig.h.storeCalls[0], (std::pair<u64, bool>(100, true)));
    rig.h.step = 1500;
    rig.step();
    // Storing does not reset the count: one more miss at 1500 is enough for a second call.
    EXPECT_EQ(rig.h.storeCalls.size(), 2u);
    // In a doghouse the dog stays.
    rig.h.doghouse = 100;
    rig.h.step = 1800;
    rig.step();
    EXPECT_EQ(rig.h.storeCalls.size(), 2u);
}

TEST(DogBrain, OwnerRequestsFromOthersAreRefusedWithTheirLines)
{
    TestLogCapture log(u"DogBrain");
    BrainRig rig;
    // With the dog in doghouse 300 even its owner may not take it out, which is why the first
    // expected line names 100 twice.
    rig.h.doghouse = 300;  // someone else's doghouse
    rig.request(DogMessageTakeFromDoghouse, 100);
    rig.request(DogMessagePutInDoghouse, 7);
    rig.request(DogMessageSendToAvatar, 7, 9);
    rig.step();
    EXPECT_TRUE(rig.h.sent.empty());
    EXPECT_TRUE(rig.h.doghouseCalls.empty());
    EXPECT_TRUE(rig.h.recordingFacts.facts.empty());
    EXPECT_TRUE(log.has(u"Received take-from-dog-house request from doid 100 but owner of dog is 100\n", 4));
    EXPECT_TRUE(log.has(u"Received put-in-dog-house request from doid 7 but owner of dog is 100\n", 4));
    EXPECT_TRUE(log.has(u"Received send request from doid 7 but owner of dog is 100\n", 4));
    const char16_t name[] = u"Fido";
    // The message points at the local array, so name has to live until step() has run.
    rig.h.delivered.push_back(DogMessage{DogMessageRename, 7, name});
    rig.step();
    EXPECT_TRUE(rig.h.names.empty());
    EXPECT_TRUE(log.has(u"Received rename request from doid 7 but owner of dog is 100\n", 4));
}

TEST(DogBrain, OwnerRequestsAccepted)
{
    BrainRig rig;
    rig.h.doghouse = 100;
    rig.request(DogMessageTakeFromDoghouse, 100);
    rig.step();
    // Taking the dog out sets its doghouse to 0, and the dog then goes to greet the owner who
    // asked.
    EXPECT_EQ(rig.h.doghouseCalls.back(), (std::pair<u64, bool>(0, false)));
    EXPECT_EQ(rig.brain.busyLevel(), 3u);
    ASSERT_EQ(rig.sentOf(DogMessageAttend).size(), 1u);
    EXPECT_EQ(rig.sentOf(DogMessageAttend)[0].attend.mode, DogModeGreet);
    EXPECT_EQ(rig.sentOf(DogMessageAttend)[0].attend.targetDoid, 100u);
    const char16_t name[] = u"Fido";
    rig.h.delivered.push_back(DogMessage{DogMessageRename, 100, name});
    rig.step();
    ASSERT_EQ(rig.h.names.size(), 1u);
    EXPECT_EQ(rig.h.names[0], u"Fido");
    EXPECT_EQ(rig.h.recordingFacts.facts.back().code, 91u);
    EXPECT_EQ(rig.h.recordingFacts.facts.back().query.rfind(u"dogName=Fido&dogdoid=500", 0), 0u);
    rig.request(DogMessageSendToAvatar, 100, 9);
    rig.step();
    EXPECT_EQ(rig.brain.busyLevel(), 5u);
    // The payload 9 names the avatar to go to, while the sender 100 appears only in the fact.
    EXPECT_EQ(rig.sentOf(DogMessageAttend).back().attend.targetDoid, 9u);
    EXPECT_EQ(rig.h.recordingFacts.facts.back().query.rfind(u"sentTo=9&sentBy=100&", 0), 0u);
}

TEST(DogBrain, FactsCarryTheCommonKeysAndZeroForWhatIsNotFound)
{
    BrainRig rig;
    rig.h.locations[100] = {Triple(4, 0, 5), 3.0};
    rig.h.locations[7] = {Triple(2, 0, 2), 1.0};
    rig.chat(ChatSit, 7);
    rig.step();
    ASSERT_EQ(rig.h.recordingFacts.facts.size(), 1u);
    const auto& f = rig.h.recordingFacts.facts[0];
    EXPECT_EQ(f.code, 85u);
    // For a chat command the subject and the position are the chatter's: x is 2 for avatar 7,
    // while the dog stands at x = 1.
    EXPECT_EQ(f.subject, 7u);
    EXPECT_EQ(f.at[0], 2.0f);
    // The keys of the event come first, then the common ones in a fixed order, with coordinates
    // printed to six decimals.
    EXPECT_EQ(f.query, u"chatCommand=8&chatterDoid=7&dogdoid=500&dogLocationX=1.000000&dogLocationY=0.000000&"
                       u"dogLocationZ=2.000000&ownerDoid=100&ownerLocationX=4.000000&ownerLocationY=0.000000&"
                       u"ownerLocationZ=5.000000");
    // An owner out of reach and a dog out of the world give zero locations.
    BrainRig far;
    far.h.where = 2;
    far.chat(ChatSit, 7);
    far.step();
    ASSERT_EQ(far.h.recordingFacts.facts.size(), 1u);
    EXPECT_EQ(far.h.recordingFacts.facts[0].query,
              u"chatCommand=8&chatterDoid=7&dogdoid=500&dogLocationX=0.000000&dogLocationY=0.000000&"
              u"dogLocationZ=0.000000&ownerDoid=100&ownerLocationX=0.000000&ownerLocationY=0.000000&"
              u"ownerLocationZ=0.000000");
    // Without a fact sender the dog still obeys, and sends no fact.
    BrainRig none;
    none.h.withFacts = false;
    none.chat(ChatSit, 7);
    none.step();
    EXPECT_EQ(none.sentOf(DogMessageChatCommand).size(), 1u);
}

TEST(DogBrain, LocationFactEvery27000Steps)
{
    BrainRig rig;
    rig.h.seen.avatarCount = 2;
    rig.h.seen.avatars[0] = 7;
    rig.h.seen.avatars[1] = 8;
    // Runs 26,999 steps without a fact; the single step after the loop is number 27,000.
    for (int i = 1; i < 27000; ++i)
        rig.step();
    EXPECT_TRUE(rig.h.recordingFacts.facts.empty());
    rig.step();
    ASSERT_EQ(rig.h.recordingFacts.facts.size(), 1u);
    const auto& f = rig.h.recordingFacts.facts[0];
    EXPECT_EQ(f.code, 90u);
    EXPECT_EQ(f.subject, 500u);
    EXPECT_EQ(f.at[2], 2.0f);  // the dog's own position
    EXPECT_EQ(f.query.rfind(u"avatarCount=2&dogdoid=500&", 0), 0u);
}

TEST(DogBrain, HeelCarriesTheHeldObjectsRadius)
{
    BrainRig rig;
    rig.h.heldRadius[100] = 0.7;
    rig.chat(ChatHeel, 100);
    rig.step();
    // The radius of what the chatter holds replaces the intensity of 1.0 that chat() put into the
    // command.
    EXPECT_EQ(rig.h.sent.back().chat.intensity, 0.7);
    // Holding nothing: 1.0.
    rig.h.heldRadius.clear();
    rig.chat(ChatHeel, 100);
    rig.step();
    // Makes sure a second command went out, so that back() below is not still the first one.
    EXPECT_EQ(rig.sentOf(DogMessageChatCommand).size(), 2u);
    EXPECT_EQ(rig.h.sent.back().chat.intensity, 1.0);
}

TEST(DogBrain, GreetsTheNearestAvatarAndStepsAwayFromACrowd)
{
    BrainRig rig;
    rig.h.step = 5;
    rig.h.seen.avatarCount = 2;
    rig.h.seen.avatars[0] = 7;
    rig.h.seen.avatars[1] = 8;
    rig.h.paths[7] = {Triple(3, 0, 3), 5.0};
    rig.h.paths[8] = {Triple(2, 0, 2), 4.0};
    rig.h.locations[8] = {Triple(1, 0, 3), 1.0};  // 1 m from the dog at (1, 0, 2)
    rig.step();
    const auto moves = rig.sentOf(DogMessageMoveAway);
    ASSERT_EQ(moves.size(), 1u);
    // The direction leads from the avatar to the dog: (1, 0, 2) - (1, 0, 3) = (0, 0, -1).
    EXPECT_TRUE(Triple::equal(moves[0].move.direction, Triple(0, 0, -1)));
    const auto attends = rig.sentOf(DogMessageAttend);
    ASSERT_EQ(attends.size(), 1u);
    // Nearest is judged by path length: 4.0 for avatar 8 against 5.0 for avatar 7. Greeting and
    // stepping away both happen in the same step.
    EXPECT_EQ(attends[0].attend.targetDoid, 8u);
    EXPECT_EQ(attends[0].attend.mode, DogModeGreet);
    // A target 7 m or more away is not greeted.
    BrainRig far;
    far.h.seen.avatarCount = 1;
    far.h.seen.avatars[0] = 7;
    // Exactly 7.0 is already too far, so the limit itself is excluded.
    far.h.paths[7] = {Triple(3, 0, 3), 7.0};
    far.step();
    EXPECT_TRUE(far.h.sent.empty());
}

TEST(DogBrain, ChasesTheFastestSensedObject)
{
    BrainRig rig;
    rig.h.seen.sensedCount = 2;
    rig.h.seen.sensed[0] = {40, Triple(0.5, 0, 0)};
    rig.h.seen.sensed[1] = {41, Triple(2, 0, 0)};
    // The faster object has the longer path, 3.0 against 2.0, so a choice by distance would pick
    // 40 and fail the test.
    rig.h.paths[40] = {Triple(), 2.0};
    rig.h.paths[41] = {Triple(), 3.0};
    rig.step();
    ASSERT_EQ(rig.h.sent.size(), 1u);
    EXPECT_EQ(rig.h.sent[0].attend.mode, DogModeComeEagerly);
    EXPECT_EQ(rig.h.sent[0].attend.targetDoid, 41u);
    EXPECT_EQ(rig.brain.busyLevel(), 1u);
}

} // namespace

namespace {

TEST(DogBrain, XmlAnswersReachOnlyTheLog)
{
    TestLogCapture log(u"DogBrain");
    BrainRig rig;
    rig.brain.onAvManClientXmlUserResult(nullptr, nullptr);
    // The %s in the error text has to reach the log unchanged, which shows that the text is passed
    // as an argument and not used as a format.
    rig.brain.onAvManClientXmlUserError(nullptr, u"%s no such dog");
    EXPECT_TRUE(log.has(u"Dog3 successfully deleted as a result of a request to be send to the dog pound.\n", 4));
    // The run of spaces before "be" is part of the expected line and must match exactly.
    EXPECT_TRUE(log.has(u"Dog3 received an error while trying to delete itself as a result of a request to     be "
                        u"send to the dog pound: %s no such dog\n",
                        4));
    EXPECT_TRUE(rig.h.sent.empty());
}

} // namespace
