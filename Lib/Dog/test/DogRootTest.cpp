// The dog as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, on which a chat command from the dog's
// speaker reaches the simulator of both copies alike, and one sent in another's name does not.
#include "Dog/DogRoot.h"

#include "HostApi/PixAnimal.h"
#include "HostApi/PixWobMarkerWorthy.h"

#include "AnimobProductRig.h"
#include "DirectDoidDiraMap.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Edprop/EdpropValue.h"
#include "Env/EnvAccessors.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kSpeaker = 0x1000700;
constexpr u64 kStranger = 0x1000900;

TEST(DogRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<DogAnimobF>(u"Dog3", 491520u, u"dog/dog.aconf");
}

TEST(DogRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Dog3"); }

constexpr const char* kAconf = "return { object = { productName = 'Dog' },"
                               " balls = { root = { mass = 10.0, radius = 0.3 } },"
                               " appKeys = { breed = 2, personality = 'friendly' } }";

bool ToSit(const DogSimState& s) { return s.mode == DogModeSit || s.resumeMode == DogModeSit; }

struct TwoDogs : ::testing::Test
{
    TwoDogs() { dogs.start(); }

    // The clone's interactable heard a command; the host delivers it from the sender it names.
    s64 say(u32 command, u64 chatter, u64 sender)
    {
        DogChatCommandRecord r;
        r.command = command;
        r.chatterDoid = chatter;
        r.decided = true;
        r.intensity = 1.0;
        return dogs.request(DogMessageChatCommand, &r, sender);
    }

    AnimobProductPair<DogAnimob> dogs{u"Dog3", kAconf};
};

// Other objects find each copy's dog by its faces: an animal of kind 2 and the dog's marker on
// the map (blue 0x41B5FA, its icons for the two detail levels, a white "Dog" at scale 1); neither
// at index 1.
TEST_F(TwoDogs, EachCopyIsAnAnimalWithItsMapMarker)
{
    for (AnimobProductCopy<DogAnimob>* c : {&dogs.sob, &dogs.clone}) {
        PiDira* dog = c->copy.object->dira();
        auto* animal = static_cast<PixAnimal*>(dog->getInterface(InterfaceStringId<PixAnimal>(), 0));
        ASSERT_NE(animal, nullptr);
        EXPECT_EQ(animal->animalKind(), 2u);
        auto* marker = static_cast<PixWobMarkerWorthy*>(dog->getInterface(InterfaceStringId<PixWobMarkerWorthy>(), 0));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->markerColor(), 0x41B5FAu);
        EXPECT_EQ(marker->markerImage(0), nullptr);
        ASSERT_NE(marker->markerImage(1), nullptr);
        EXPECT_EQ(std::u16string(marker->markerImage(1)), u"Map/Icon_doglow.png");
        ASSERT_NE(marker->markerImage(2), nullptr);
        EXPECT_EQ(std::u16string(marker->markerImage(2)), u"Map/Icon_doghigh.png");
        EXPECT_EQ(marker->markerImage(3), nullptr);
        EXPECT_EQ(marker->markerTextColor(0x123456), 0xFFFFFFu);
        WChar label[PixWobMarkerWorthy::MarkerLabelUnits];
        std::fill(std::begin(label), std::end(label), u'x');
        EXPECT_EQ(marker->markerLabel(label), label);
        EXPECT_EQ(std::u16string(label), u"Dog");
        EXPECT_EQ(marker->markerScale(), 1.0);
        EXPECT_EQ(dog->getInterface(InterfaceStringId<PixWobMarkerWorthy>(), 1), nullptr);
        EXPECT_EQ(dog->getInterface(InterfaceStringId<PixAnimal>(), 1), nullptr);
    }
}

// A small ball beside the dog that the source of truth's presence directory and doid map know:
// an animal of the kind (none with 0).
struct NearbyObject final : RovivTestSphere, PixAnimal, DirectDoidDiraMap
{
    NearbyObject(u32 animal, const Triple& position)
    {
        kind = animal;
        at = position;
        radius = 0.2;
        id = 77;
        doid = 0x2000100;
    }
    u32 animalKind() override { return kind; }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (InterfaceQueryMatches<PixAnimal>(name, index))
            return static_cast<PixAnimal*>(this);
        return RovivTestSphere::presenceQueryInterface(name, index);
    }
    void* interfaceOfDoid(u64 d, const StringId& name, int index) override
    {
        return d == doid ? presenceQueryInterface(name, index) : nullptr;
    }
    u32 kind;
};

// The dog's moving away over 60 steps with that object 0.6 m along +x from it: the first step
// the source of truth's state has it, the direction, and whether the clone agreed all along.
struct AwayFromNearby
{
    explicit AwayFromNearby(u32 animal) : object(animal, Triple(0.6, 6000000, 0))
    {
        directory.shapes = {&object};
        SetWobPresenceDirectory(dogs.envs.sob(), &directory);
        dogs.envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&object), true);
        dogs.start();
        for (int i = 0; i < 60; ++i) {
            dogs.host.step();
            DogSimState a, b;
            if (!dogs.sob.state(dogs.now() - 3, &a) || !dogs.clone.state(dogs.now() - 3, &b))
                continue;
            agreed = agreed && a == b;
            if (a.moveAwayValid && firstAway == 0) {
                firstAway = dogs.now() - 3;
                direction = a.moveAwayDirection;
            }
        }
    }
    ~AwayFromNearby()
    {
        SetWobPresenceDirectory(dogs.envs.sob(), nullptr);
        dogs.envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true);
    }
    NearbyObject object;
    RovivTestDirectory directory;
    AnimobProductPair<DogAnimob> dogs{u"Dog3", kAconf};
    s64 firstAway = 0;
    Triple direction{0, 0, 0};
    bool agreed = true;
};

// An animal closer than 1.5 m sends the dog away from it (along -x) on both copies; the same ball
// that is no animal does not.
TEST(DogRootTest, AnAnimalCloseByMakesTheDogMoveAway)
{
    AwayFromNearby animal(1);
    ASSERT_NE(animal.firstAway, 0);
    EXPECT_NEAR(animal.direction.x(), -1.0, 1e-6);
    EXPECT_NEAR(animal.direction.y(), 0.0, 1e-6);
    EXPECT_NEAR(animal.direction.z(), 0.0, 1e-6);
    EXPECT_TRUE(animal.agreed);

    AwayFromNearby ball(0);
    EXPECT_EQ(ball.firstAway, 0);
}

TEST_F(TwoDogs, ASpokenCommandReachesTheMindOfBothCopies)
{
    ASSERT_TRUE(dogs.sob.copy.object->root()->settingsApplied());
    DogSimState before;
    ASSERT_TRUE(dogs.sob.state(dogs.now() - 3, &before));
    ASSERT_FALSE(ToSit(before));

    const s64 sent = say(ChatSit, kSpeaker, kSpeaker);
    ASSERT_NE(sent, 0);
    // From the step the command takes effect the dog sits, or turns to the speaker first and then
    // sits, on both copies alike.
    for (s64 t = sent - 1; t <= dogs.now() - 3; ++t) {
        DogSimState a, b;
        ASSERT_TRUE(dogs.sob.state(t, &a));
        ASSERT_TRUE(dogs.clone.state(t, &b));
        EXPECT_TRUE(a == b) << t;
        EXPECT_EQ(ToSit(a), t >= sent) << t;
    }
}

// Spoken commands over 1,800 steps: the clone's state equals the source of truth's at every step.
TEST_F(TwoDogs, TheClonesStateEqualsTheSourceOfTruthsFor1800Steps)
{
    const u32 script[] = {ChatSit, ChatHeel, ChatLieDown, ChatRun, ChatStand, ChatSleep, ChatCome, ChatBeg};
    std::vector<u32> modes;
    int differing = 0, compared = 0;
    for (int i = 0; i < 1800; ++i) {
        if (i % 200 == 100 && i / 200 < int(std::size(script))) {
            DogChatCommandRecord r;
            r.command = script[i / 200];
            r.chatterDoid = kSpeaker;
            r.decided = true;
            r.intensity = 1.0;
            const size_t before = dogs.clone.entry.deves.size();
            ASSERT_TRUE(dogs.clone.copy.object->root()->sendMessage(DogMessageChatCommand, &r));
            ASSERT_GT(dogs.clone.entry.deves.size(), before);
            dogs.relay.requests.push_back({kSpeaker, dogs.clone.entry.deves.back()});
        }
        dogs.host.step();
        // The records of a step reach the clone a few steps later.
        DogSimState a, b;
        const s64 t = dogs.now() - 3;
        if (!dogs.sob.state(t, &a) || !dogs.clone.state(t, &b)) continue;
        ++compared;
        differing += a == b ? 0 : 1;
        if (modes.empty() || modes.back() != a.mode) modes.push_back(a.mode);
    }
    EXPECT_GE(compared, 1790);
    EXPECT_EQ(differing, 0);
    // The commands changed what the dog does.
    EXPECT_GE(modes.size(), 5u);
}

TEST_F(TwoDogs, ACommandInAnothersNameIsNotTaken)
{
    EXPECT_EQ(say(ChatSit, kSpeaker, kStranger), 0);
    for (s64 t = dogs.now() - 20; t <= dogs.now() - 3; ++t) {
        DogSimState a;
        ASSERT_TRUE(dogs.sob.state(t, &a));
        EXPECT_FALSE(ToSit(a)) << t;
    }
}

// A request sent from the clone to the source of truth, delivered from the sender the host names;
// then 30 steps.
void ToSource(AnimobProductPair<DogAnimob>& dogs, u32 type, const void* body, u64 sender)
{
    const size_t before = dogs.clone.entry.deves.size();
    ASSERT_TRUE(dogs.clone.copy.object->root()->sendMessageToSource(type, body));
    ASSERT_EQ(dogs.clone.entry.deves.size(), before + 1);
    dogs.relay.requests.push_back({sender, dogs.clone.entry.deves.back()});
    for (int i = 0; i < 30; ++i) dogs.host.step();
}

// The speaker holds a ball of radius 0.3 in its hand (attachment 0), as the source of truth's
// object map tells.
struct SpeakerWithBall final : DirectDoidDiraMap, PixAnimatableSkeleton, PiWobPresence
{
    static constexpr u64 kBall = 0x2000200;
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        if (doid == kSpeaker && InterfaceQueryMatches<PixAnimatableSkeleton>(name, index))
            return static_cast<PixAnimatableSkeleton*>(this);
        if (doid == kBall && InterfaceQueryMatches<PiWobPresence>(name, index))
            return static_cast<PiWobPresence*>(this);
        return nullptr;
    }
    // The skeleton.
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    u64 heldObjectDoid(u32 attachment) override { return attachment == 0 ? held : 0; }
    // The ball's presence.
    u64 presenceDoid() override { return kBall; }
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = Triple(0.5, 6000001, 0);
        *radius = 0.3;
        return 0;
    }
    Triple presencePosition() override { return Triple(0.5, 6000001, 0); }
    u64 held = kBall;
};

// "heel" heard from the speaker, decided by the source of truth's brain: the heel offset both
// copies' dog keeps.
double HeelOffset(bool holdsBall)
{
    SpeakerWithBall speaker;
    speaker.held = holdsBall ? SpeakerWithBall::kBall : 0;
    AnimobProductPair<DogAnimob> dogs{u"Dog3", kAconf};
    dogs.envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&speaker), true);
    dogs.start();
    DogChatCommandRecord r;
    r.command = ChatHeel;
    r.chatterDoid = kSpeaker;
    r.decided = false;
    r.intensity = 1.0;
    ToSource(dogs, DogMessageChatCommand, &r, kSpeaker);
    DogSimState a, b;
    EXPECT_TRUE(dogs.sob.state(dogs.now() - 3, &a));
    EXPECT_TRUE(dogs.clone.state(dogs.now() - 3, &b));
    EXPECT_EQ(a.mode, DogModeHeel);
    EXPECT_TRUE(a == b);
    dogs.envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true);
    return a.heelOffset;
}

// The dog heels at the radius of the ball in the speaker's hand (the intensity travels in steps of
// 0.1), else at 1.
TEST(DogRootTest, HeelKeepsTheRadiusOfWhatTheSpeakerHolds)
{
    EXPECT_NEAR(HeelOffset(true), 0.3, 1e-6);
    EXPECT_NEAR(HeelOffset(false), 1.0, 1e-6);
}

// The owner's rename reaches the brain on the source of truth with its sender, and the brain names
// the object; a stranger's is refused.
TEST(DogRootTest, TheOwnersRenameNamesTheDog)
{
    constexpr u64 kOwner = 0x1000300;
    AnimobProductPair<DogAnimob> dogs{u"Dog3", kAconf};
    for (AnimobProductCopy<DogAnimob>* c : {&dogs.sob, &dogs.clone}) {
        auto owner = std::make_unique<AnimalRootDasp>();
        owner->code = 0;
        owner->dStatic.ownerDoid = kOwner;
        c->copy.object->root()->receiveState(*owner);
    }
    dogs.start();
    ASSERT_EQ(dogs.sob.copy.object->root()->displayName(), u"Dog");
    WChar rex[64] = u"Rex";
    ToSource(dogs, DogMessageRename, rex, kStranger);
    EXPECT_EQ(dogs.sob.copy.object->root()->displayName(), u"Dog");
    ToSource(dogs, DogMessageRename, rex, kOwner);
    EXPECT_EQ(dogs.sob.copy.object->root()->displayName(), u"Rex");
}

}  // namespace

namespace {

constexpr u64 kTrainer = 0x1000300;

// A pair of dogs of the owner kTrainer, started.
struct OwnedDogs
{
    OwnedDogs()
    {
        for (AnimobProductCopy<DogAnimob>* c : {&dogs.sob, &dogs.clone}) {
            auto owner = std::make_unique<AnimalRootDasp>();
            owner->code = 0;
            owner->dStatic.ownerDoid = kTrainer;
            c->copy.object->root()->receiveState(*owner);
        }
        dogs.start();
    }
    // The owner says "fetch" once.
    void teachFetch()
    {
        DogChatCommandRecord r{ChatFetch, kTrainer, false, 1.0};
        ToSource(dogs, DogMessageChatCommand, &r, kTrainer);
    }
    // The source of truth's stored training values: the editable properties of its brain-only state.
    PixEditableObject* training()
    {
        PixEditableObject* state = dogs.sob.copy.object->editable()->child(2);
        return state != nullptr && state->numChildren() > 0 ? state->child(0) : nullptr;
    }
    double trained(u32 command)
    {
        EdpropValue v;
        PixEditableObject* t = training();
        return t != nullptr && t->getEdpropValue(command - 25, &v) ? v.floatRange : -1.0;
    }
    AnimobProductPair<DogAnimob> dogs{u"Dog3", kAconf};
};

// The owner's lessons are the dog's stored state: two lessons of "fetch" store 0.68 among its
// editable properties; written into a dog loaded elsewhere, one more lesson makes the trick
// certain there (0.68 + 0.34 reaches 1), where a new dog reaches 0.34.
TEST(DogRootTest, TrainingIsStoredWithTheDogAndLoadedWithIt)
{
    OwnedDogs trained;
    ASSERT_NE(trained.training(), nullptr);
    ASSERT_EQ(trained.training()->numEdprops(), DogTrainingCount);
    EXPECT_EQ(trained.trained(ChatFetch), 0.0);
    trained.teachFetch();
    trained.teachFetch();
    EXPECT_NEAR(trained.trained(ChatFetch), 0.68, 1e-6);
    EXPECT_EQ(trained.trained(ChatBeg), 0.0);

    OwnedDogs loaded;
    for (u32 i = 0; i < DogTrainingCount; ++i) {
        EdpropValue v;
        ASSERT_TRUE(trained.training()->getEdpropValue(i, &v));
        EXPECT_EQ(loaded.training()->setEdpropValue(i, v), EdpropSetResultOk);
    }
    EXPECT_NEAR(loaded.trained(ChatFetch), 0.68, 1e-6);
    loaded.teachFetch();
    EXPECT_EQ(loaded.trained(ChatFetch), 1.0);

    OwnedDogs fresh;
    fresh.teachFetch();
    EXPECT_NEAR(fresh.trained(ChatFetch), 0.34, 1e-6);
}

}  // namespace
