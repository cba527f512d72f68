// The dice as a registered product: the factory's values, the world making them by their type name,
// and two copies made by the real root over the loopback, on which the object switches the dice on,
// a visitor's roll is drawn on the source of truth and both copies hold the same faces, a request
// naming another user than its sender is refused, and the menu on the clone offers each user the
// entries that user may pick, a roll picked there rolling on both copies.
#include "Dice/DiceRoot.h"

#include "AnimobProductRig.h"
#include "DiceProductRig.h"
#include "Env/EnvAccessors.h"
#include "Animob/AnimalRootDaspStore.h"
#include "RecordingAvatarDirectory.h"
#include "RidingAvatar.h"
#include "TextSysMesgSender.h"
#include "World/PixWobPresenceDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr u64 kDice = 0x42;
// Doids below 1,000,000 are administrators'.
constexpr u64 kRoller = 0x1000700;
constexpr u64 kStranger = 0x1000900;
constexpr u64 kAdmin = 0x500;

TEST(DiceRootTest, TheFactoryIsRegisteredWithTheProductsValues)
{
    AnimobExpectFactory<DiceAnimobF>(u"Dice", 192512u, u"dice/dicedefault.aconf");
}

TEST(DiceRootTest, TheWorldMakesThemByTheirTypeNameAboveTheLowWaterMark) { AnimobExpectWorldMakesAboveLowWater(u"Dice"); }

// Three dice of three faces each, all different in a roll; no announcements.
constexpr const char* kAconf = "return { object = { productName = 'Dice' },"
                               " balls = { root = { mass = 1.0, radius = 0.25 } },"
                               " appKeys = { numDice = 3, unique = 1, msgRadius = 0,"
                               "   dice = { { firstSlot = 2, numSlots = 3 }, { firstSlot = 2, numSlots = 3 },"
                               "            { firstSlot = 2, numSlots = 3 } } } }";

using AvatarMap = DiceKnownAvatar<kRoller>;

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
        dice.envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        dice.start();
    }
    ~TwoDice() override { dice.envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true); }

    // The clone asks for an interaction for a user, sent by the sender the host names.
    void interact(u32 code, u64 user, u64 sender) { DiceRequest(dice, code, user, sender); }
    // Both copies' states over the window a few steps back: equal, and the source's returned.
    DiceState agreed()
    {
        DiceState last;
        for (s64 t = dice.now() - 10; t <= dice.now() - 3; ++t) {
            DiceState a, b;
            EXPECT_TRUE(dice.sob.state(t, &a, u"privateState"));
            EXPECT_TRUE(dice.clone.state(t, &b, u"privateState"));
            EXPECT_EQ(Fields(a), Fields(b)) << t;
            last = a;
        }
        return last;
    }

    AvatarMap avatars;
    AnimobProductPair<DiceAnimob> dice{u"Dice", kAconf};
};

TEST_F(TwoDice, ARollOnTheSourceOfTruthGivesTheSameFacesOnBothCopies)
{
    ASSERT_TRUE(dice.sob.copy.object->root()->settingsApplied());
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

TEST_F(TwoDice, TheClonesMenuOffersEachUserWhatThatUserMayPick)
{
    AnimobLocalUser visitor(dice.envs.clone(), kRoller);
    // Switched off: nothing for a visitor, under the disabled title.
    EXPECT_TRUE(AnimobMenu(dice.clone.copy.object, &visitor.avatar).empty());
    EXPECT_EQ(AnimobMenuTitle(dice.clone.copy.object, &visitor.avatar), u"Dice (Disabled)");
    interact(DiceStart, kDice, kDice);
    ASSERT_TRUE(agreed().active);
    // Switched on: the roll (quick, so first) and the history for everybody.
    EXPECT_EQ(AnimobMenu(dice.clone.copy.object, &visitor.avatar),
              (std::vector<std::u16string>{u"roll", u"Show History"}));
    EXPECT_EQ(AnimobMenuTitle(dice.clone.copy.object, &visitor.avatar), u"Dice (Enabled)");
}

TEST_F(TwoDice, AnAdministratorAlsoGetsStopOnTheClonesMenu)
{
    interact(DiceStart, kDice, kDice);
    ASSERT_TRUE(agreed().active);
    AnimobLocalUser admin(dice.envs.clone(), kAdmin);
    EXPECT_EQ(AnimobMenu(dice.clone.copy.object, &admin.avatar),
              (std::vector<std::u16string>{u"roll", u"Stop", u"Show History"}));
    // Picked there, Stop switches both copies off.
    ASSERT_TRUE(dice.pick(&admin.avatar, u"Stop", kAdmin));
    EXPECT_FALSE(agreed().active);
}

TEST_F(TwoDice, ARollPickedFromTheClonesMenuRollsOnBothCopiesForThePicker)
{
    interact(DiceStart, kDice, kDice);
    ASSERT_TRUE(agreed().active);
    AnimobLocalUser visitor(dice.envs.clone(), kRoller);
    ASSERT_TRUE(dice.pick(&visitor.avatar, u"roll", kRoller));
    const DiceState s = agreed();
    EXPECT_EQ(s.numResults, 1u);
    EXPECT_EQ(s.lastRoller, kRoller);
    u32 values[5];
    DiceUnpack(s.roll[0], values);
    EXPECT_EQ(std::set<u32>(values, values + 3), (std::set<u32>{2, 3, 4}));
    // The pick names its picker: sent from another host user, it is refused.
    ASSERT_TRUE(dice.pick(&visitor.avatar, u"roll", kStranger));
    EXPECT_EQ(agreed().numResults, 1u);
}

}  // namespace

namespace {

// The system messages the source of truth sends.
struct SentMessages final : TextSysMesgSender
{
    void sendSysMesg(u64 target, int, const WChar* text) override { sent.emplace_back(target, text); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::pair<u64, std::u16string>> sent;
};

// An avatar that answers its faces for the first index as well, as the world's avatars do.
struct NearbyAvatar final : RidingAvatar
{
    using RidingAvatar::RidingAvatar;
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        return RidingAvatar::presenceQueryInterface(name, index <= 0 ? -1 : index);
    }
};

// A world of one avatar, standing at a place; nothing else is tracked.
struct OneAvatarWorld final : PixWobPresenceDirectory
{
    struct Iterator final : PixWobPresenceIterator
    {
        OneAvatarWorld* world;
        bool done = false;
        PiWobPresence* nextPresence() override
        {
            if (done) return nullptr;
            done = true;
            return &world->avatar;
        }
        PiWobPresence* nextPresenceWithPosition(Triple* position, double* radius) override
        {
            if (position != nullptr) *position = world->at;
            if (radius != nullptr) *radius = 0.5;
            return nextPresence();
        }
        void releaseIterator() override { delete this; }
    };
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple&, double) override
    {

        auto* it = new Iterator;
        it->world = this;
        return it;
    }
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return nullptr; }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    NearbyAvatar avatar{kRoller, 1};
    Triple at{0, 0, 0};
};

// A coin with named faces and a plain die, announced within 6 m.
constexpr const char* kNamedAconf = "return { object = { productName = 'Dice' },"
                                    " balls = { root = { mass = 1.0, radius = 0.25 } },"
                                    " appKeys = { numDice = 2, msgRadius = 6, actionName = 'tossed',"
                                    "   dice = { { firstSlot = 1, numSlots = 2, dieNames = { 'Heads', 'Tails' } },"
                                    "            { firstSlot = 3, numSlots = 4 } } } }";

// The source of truth with the roller 2 m away, a message sender, an avatar directory and an
// owner, switched on.
struct AnnouncingDice : ::testing::Test
{
    AnnouncingDice()
    {
        PixEnvironment* sob = dice.envs.sob();
        sob->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        SetSysMesgSender(sob, &messages);
        SetWobPresenceDirectory(sob, &world);
        SetAvatarDirectory(sob, &names);
        for (AnimobProductCopy<DiceAnimob>* c : {&dice.sob, &dice.clone}) {
            auto record = std::make_unique<AnimalRootDasp>();
            record->code = 0;
            record->dStatic.ownerDoid = kOwner;
            c->copy.object->root()->receiveState(*record);
        }
        dice.start();
        request(DiceStart, kDice);
        const DiceState s = state();
        EXPECT_TRUE(s.active);
        world.at = Triple(s.x + 2, s.y, s.z);
    }
    ~AnnouncingDice() override
    {
        PixEnvironment* sob = dice.envs.sob();
        SetAvatarDirectory(sob, nullptr);
        SetWobPresenceDirectory(sob, nullptr);
        SetSysMesgSender(sob, nullptr);
        sob->setVariable(DoidDiraMapEnvName, nullptr, true);
    }
    void request(u32 code, u64 user) { DiceRequest(dice, code, user, user); }
    DiceState state() { return DiceSourceState(dice); }
    // The text the roll's faces give: the coin's by its name, the die's by its number from 1.
    static std::u16string faces(const DiceState& s)
    {
        u32 values[5];
        DiceUnpack(s.roll[0], values);
        EXPECT_GE(values[0], 1u);
        EXPECT_LE(values[0], 2u);
        EXPECT_GE(values[1], 3u);
        EXPECT_LE(values[1], 6u);
        return (values[0] == 1 ? u"Heads" : u"Tails") + std::u16string(u", ") +
               static_cast<char16_t>(u'0' + values[1] - 3 + 1);
    }

    static constexpr u64 kOwner = 0x1000800;
    AvatarMap avatars;
    SentMessages messages;
    OneAvatarWorld world;
    RecordingAvatarDirectory names;
    AnimobProductPair<DiceAnimob> dice{u"Dice", kNamedAconf};
};

TEST_F(AnnouncingDice, TheRollerNearbyIsToldOnceTheNamesAreKnown)
{
    request(DiceRoll, kRoller);
    const DiceState s = state();
    ASSERT_EQ(s.numResults, 1u);
    // The roller's name is asked first; nothing is sent before the names are known.
    ASSERT_EQ(names.lookups.size(), 1u);
    EXPECT_EQ(names.lookups[0]->doid, kRoller);
    EXPECT_TRUE(names.lookups[0]->started);
    EXPECT_TRUE(messages.sent.empty());
    names.answer(u"Alice", kRoller);
    ASSERT_EQ(names.lookups.size(), 2u);
    EXPECT_EQ(names.lookups[1]->doid, kOwner);
    EXPECT_TRUE(messages.sent.empty());
    names.answer(u"Bob", kOwner);
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0].first, kRoller);
    EXPECT_EQ(messages.sent[0].second, u"Alice tossed " + faces(s) + u" on Bob's Dice.");
}

TEST_F(AnnouncingDice, ANameNotFoundReadsQuestionMarks)
{
    request(DiceRoll, kRoller);
    const DiceState s = state();
    names.answer(nullptr, 0);
    names.answer(u"Bob", kOwner);
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0].second, u"?\?? tossed " + faces(s) + u" on Bob's Dice.");
}

}  // namespace
