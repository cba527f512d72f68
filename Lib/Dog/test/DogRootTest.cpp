// The dog as a registered product: the factory's values, the world making one by its type name,
// and two copies made by the real root over the loopback, on which a chat command from the dog's
// speaker reaches the simulator of both copies alike, and one sent in another's name does not.
#include "Dog/DogRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr u64 kDog = 0x42;
constexpr u64 kSpeaker = 0x1000700;
constexpr u64 kStranger = 0x1000900;

TEST(DogRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Dog3"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Dog3");
    EXPECT_EQ(f->diraHeapSize(), 491520u);
    EXPECT_EQ(f->diraLowWaterFids(), 100u);
    EXPECT_EQ(std::u16string(static_cast<DogAnimobF*>(f)->defaultAconfName()), u"dog/dog.aconf");
}

TEST(DogRootTest, TheWorldMakesOneByItsTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Dog3"); }

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Dog' },"
               " balls = { root = { mass = 10.0, radius = 0.3 } },"
               " appKeys = { breed = 2, personality = 'friendly' } }";
        return AnimobAconfRead::Done;
    }
};

struct DogCopy
{
    DogCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new DogAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Dog3"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"dog/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kDog] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    bool state(s64 step, DogSimState* out) { return AnimobProductState(copy, step, out, sizeof *out); }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

bool ToSit(const DogSimState& s) { return s.mode == DogModeSit || s.resumeMode == DogModeSit; }

struct TwoDogs : ::testing::Test
{
    TwoDogs()
    {
        FidEnableFidsInThread();
        sob.copy.operate();
        clone.copy.operate();
        sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(0, 0, 0), -1);
        relay.join(host, sob.copy, sob.entry, clone.copy);
        for (int i = 0; i < 6; ++i) host.step();
    }

    // The clone's interactable heard a command; the host delivers it from the sender it names.
    // Answers the step at which the source of truth broadcast it (0 when it did not).
    s64 say(u32 command, u64 chatter, u64 sender)
    {
        DogChatCommandRecord r;
        r.command = command;
        r.chatterDoid = chatter;
        r.decided = true;
        r.intensity = 1.0;
        EXPECT_TRUE(clone.copy.object->root()->sendMessage(DogMessageChatCommand, &r));
        relay.requests.push_back({sender, clone.entry.deves.back()});
        const size_t before = sob.entry.danims.size();
        s64 at = 0;
        for (int i = 0; i < 30; ++i) {
            host.step();
            if (at == 0 && sob.entry.danims.size() > before) at = host.clock().currentStepNumber;
        }
        return at;
    }

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    DogCopy sob{&host, envs.sob(), 1};
    DogCopy clone{&host, envs.clone(), 2};
    AnimobRelay relay;
};

TEST_F(TwoDogs, ASpokenCommandReachesTheMindOfBothCopies)
{
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    const s64 now = host.clock().currentStepNumber;
    DogSimState before;
    ASSERT_TRUE(sob.state(now - 3, &before));
    ASSERT_FALSE(ToSit(before));

    const s64 sent = say(ChatSit, kSpeaker, kSpeaker);
    ASSERT_NE(sent, 0);
    // From the step the command takes effect the dog sits, or turns to the speaker first and then
    // sits, on both copies alike.
    for (s64 t = sent - 1; t <= host.clock().currentStepNumber - 3; ++t) {
        DogSimState a, b;
        ASSERT_TRUE(sob.state(t, &a));
        ASSERT_TRUE(clone.state(t, &b));
        EXPECT_TRUE(a == b) << t;
        EXPECT_EQ(ToSit(a), t >= sent) << t;
    }
}

TEST_F(TwoDogs, ACommandInAnothersNameIsNotTaken)
{
    EXPECT_EQ(say(ChatSit, kSpeaker, kStranger), 0);
    for (s64 t = host.clock().currentStepNumber - 20; t <= host.clock().currentStepNumber - 3; ++t) {
        DogSimState a;
        ASSERT_TRUE(sob.state(t, &a));
        EXPECT_FALSE(ToSit(a)) << t;
    }
}

}  // namespace
