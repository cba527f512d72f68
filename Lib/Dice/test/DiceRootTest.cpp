// The dice as a registered product: the factory's values, the world making them by their type name,
// and two copies made by the real root over the loopback, on which the object switches the dice on,
// a visitor's roll is drawn on the source of truth and both copies hold the same faces, and a
// request naming another user than its sender is refused.
#include "Dice/DiceRoot.h"

#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "DirectDoidDiraMap.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr u64 kDice = 0x42;
// Doids below 1,000,000 are administrators'.
constexpr u64 kRoller = 0x1000700;
constexpr u64 kStranger = 0x1000900;

TEST(DiceRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    PiDiraFactory* f = GetOrMakeDiraFactory(StringId(u"Dice"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::u16string(f->typeName().chars()), u"Dice");
    EXPECT_EQ(f->diraHeapSize(), 192512u);
    EXPECT_EQ(std::u16string(static_cast<DiceAnimobF*>(f)->defaultAconfName()), u"dice/dicedefault.aconf");
}

TEST(DiceRootTest, TheWorldMakesThemByTheirTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Dice"); }

// Three dice of three faces each, all different in a roll; no announcements.
struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = "return { object = { productName = 'Dice' },"
               " balls = { root = { mass = 1.0, radius = 0.25 } },"
               " appKeys = { numDice = 3, unique = 1, msgRadius = 0,"
               "   dice = { { firstSlot = 2, numSlots = 3 }, { firstSlot = 2, numSlots = 3 },"
               "            { firstSlot = 2, numSlots = 3 } } } }";
        return AnimobAconfRead::Done;
    }
};

// The source of truth's doid map: the avatars it knows.
struct AvatarMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == kRoller && name == InterfaceStringId<PiWobAvatar>() ? static_cast<void*>(this) : nullptr;
    }
};

struct DiceCopy
{
    DiceCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType)
        : copy(host, Prepare(environment), (new DiceAnimob())->root(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(u"Dice"));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"dice/test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kDice] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    bool state(s64 step, DiceState* out)
    {
        DiceState raw;
        if (!AnimobProductState(copy, step, &raw, sizeof raw, u"privateState")) return false;
        *out = raw;
        return true;
    }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    AnimobRootPhysicsCopy copy;
};

// The replicated fields (not the padding between them).
std::string Fields(const DiceState& s)
{
    char text[256];
    std::snprintf(text, sizeof text, "clear %u roller %llx rolls %x %x %x %x active %d results %u at %g %g %g history %d",
                  s.clearHist, static_cast<unsigned long long>(s.lastRoller), s.roll[0], s.roll[1], s.roll[2],
                  s.roll[3], s.active ? 1 : 0, s.numResults, s.x, s.y, s.z, s.showHistory ? 1 : 0);
    return text;
}

struct TwoDice : ::testing::Test
{
    TwoDice()
    {
        FidEnableFidsInThread();
        envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        sob.copy.operate();
        clone.copy.operate();
        // Placed by the source of truth, so that the body ball is active.
        sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(0, 0, 0), -1);
        relay.join(host, sob.copy, sob.entry, clone.copy);
        for (int i = 0; i < 6; ++i) host.step();
    }
    ~TwoDice() override { envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true); }

    // The clone asks for an interaction for a user; the host delivers it from the sender it names.
    void interact(u32 code, u64 user, u64 sender)
    {
        DiceInteractRecord r;
        r.interaction = code;
        r.user = user;
        ASSERT_TRUE(clone.copy.object->root()->sendMessage(DiceInteract, &r));
        relay.requests.push_back({sender, clone.entry.deves.back()});
        for (int i = 0; i < 30; ++i) host.step();
    }
    // Both copies' states over the window a few steps back: equal, and the source's returned.
    DiceState agreed()
    {
        const s64 now = host.clock().currentStepNumber;
        DiceState last;
        for (s64 t = now - 10; t <= now - 3; ++t) {
            DiceState a, b;
            EXPECT_TRUE(sob.state(t, &a));
            EXPECT_TRUE(clone.state(t, &b));
            EXPECT_EQ(Fields(a), Fields(b)) << t;
            last = a;
        }
        return last;
    }

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    AvatarMap avatars;
    DiceCopy sob{&host, envs.sob(), 1};
    DiceCopy clone{&host, envs.clone(), 2};
    AnimobRelay relay;
};

TEST_F(TwoDice, ARollOnTheSourceOfTruthGivesTheSameFacesOnBothCopies)
{
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    interact(DiceStart, kDice, kDice);
    DiceState s = agreed();
    ASSERT_TRUE(s.active);
    EXPECT_EQ(s.numResults, 0u);

    interact(DiceRoll, kRoller, kRoller);
    s = agreed();
    EXPECT_EQ(s.numResults, 1u);
    EXPECT_EQ(s.lastRoller, kRoller);
    u32 values[5];
    DiceUnpack(s.roll[0], values);
    // Unique dice of three faces from slot 2: the three slots 2, 3 and 4 in some order.
    EXPECT_EQ(std::set<u32>(values, values + 3), (std::set<u32>{2, 3, 4}));
    EXPECT_EQ(values[3], 0u);
    EXPECT_EQ(values[4], 0u);
}

TEST_F(TwoDice, RequestsFromSendersThatMayNotMakeThemChangeNothing)
{
    // A visitor may not switch the dice on.
    interact(DiceStart, kStranger, kStranger);
    EXPECT_FALSE(agreed().active);
    interact(DiceStart, kDice, kDice);
    ASSERT_TRUE(agreed().active);
    // A stranger's roll in the roller's name is not drawn; the roller's own is.
    interact(DiceRoll, kRoller, kStranger);
    EXPECT_EQ(agreed().numResults, 0u);
    interact(DiceRoll, kRoller, kRoller);
    EXPECT_EQ(agreed().numResults, 1u);
}

}  // namespace
