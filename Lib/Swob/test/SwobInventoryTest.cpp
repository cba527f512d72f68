// The avatar's inventory: carrying on its carrier face (one item per carriable, listeners told
// once), purchase actions run at once or when their object begins to be carried (newest first,
// names cut to 191 characters, empty names logged and not run), lookups by doid, the carry
// privilege behind the take and release answers, and items whose object's domain ends.
#include "Swob/SwobInventory.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobInteractable.h"
#include "DomainRun.h"
#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The avatar face the inventory finds through AvatarObject::queryInterface. Its privilege bits can
// be changed between calls, which the take and release cases rely on.
struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 900; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = bits;
        words[1] = 0;
    }
    // Bit 0x40 is the one the take and release answers turn on, so a test that does not touch the
    // bits starts with the privilege granted.
    u32 bits = 0x40;
};

// Records the actions run on it. Entry i of runs and entry i of pilots come from the same call, so
// tests can check both the name and who acted.
struct Interactable final : PiWobInteractable
{
    int numInteractions(PiWobAvatar*) override { return 1; }
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override
    {
        // Copies the text, and turns a null chars() into an empty string because building a
        // u16string from a null pointer is undefined.
        runs.push_back(name.chars() ? std::u16string(name.chars()) : std::u16string());
        pilots.push_back(avatar);
        return true;
    }
    std::vector<std::u16string> runs;
    std::vector<PiWobAvatar*> pilots;
};

// A carried object identified by its doid. The parts of the interface these tests do not exercise
// answer with zero, empty text or nothing.
struct Carriable final : PiWobCarriable
{
    explicit Carriable(u64 d = 0) : id(d) {}
    u64 doid() override { return id; }
    char* name(char* buffer, u32 length) override
    {
        // The guard keeps a zero-length buffer untouched; otherwise the name is the empty string.
        if (length > 0)
            buffer[0] = 0;
        return buffer;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        // Casts to the interface before the pointer becomes void*, because the caller will treat
        // the address as a PiWobInteractable. Clearing hasInteractable makes the same object
        // answer as one that cannot be interacted with.
        return InterfaceQueryMatches<PiWobInteractable>(name, index) && hasInteractable
                   ? static_cast<PiWobInteractable*>(&interactable)
                   : nullptr;
    }
    s64 danimHoldStep() override { return 0; }
    s64 presentationStep() override { return 0; }
    void requestPickUp(u64) override {}
    void requestDrop(u64) override {}
    void requestToHand(u64) override {}
    void requestPutAway(u64) override {}
    bool carrierDoidAtIfKnown(s64, u64* doid) override
    {
        *doid = 0;
        return false;
    }
    void statusText(u32, WChar* text, u32 length) override
    {
        if (length > 0)
            text[0] = 0;
    }
    u64 id;
    bool hasInteractable = true;
    Interactable interactable;
};

// The object that owns the inventory. It shares doid 900 with Pilot, and its avatar pointer may be
// set to null at any time to play an object without an avatar face.
struct AvatarObject final : PixSwobInventoryUser
{
    u64 doid() override { return 900; }
    char* name(char* buffer, u32 length) override
    {
        if (length > 0)
            buffer[0] = 0;
        return buffer;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PiWobAvatar>(name, index) && avatar ? static_cast<PiWobAvatar*>(avatar) : nullptr;
    }
    // Returns its own address, so a test can tell that the carrier passes the question on to its
    // user.
    void* physicsPeer() override { return this; }
    PiWobPresence* presence() override { return nullptr; }
    void hideCarriable(PiWobCarriable* carriable, bool hidden) override { hides.push_back({carriable, hidden}); }
    // Puts the step into z so that it can be traced through the carrier: step 7 gives the position
    // (1, 2, 7).
    bool proposeDropPose(PiWobCarriable*, s64 step, Triple* position, FastOri* orientation, u32) override
    {
        *position = Triple(1, 2, static_cast<double>(step));
        *orientation = FastOri::identity();
        return true;
    }
    Pilot* avatar = nullptr;
    std::vector<std::pair<PiWobCarriable*, bool>> hides;
};

// Keeps added and removed notices in separate lists, in order of arrival and with repeats, so a
// doubled notice is visible.
struct Listener final : PixSwobInventoryListener
{
    void carriableAdded(PiWobCarriable* c) override { added.push_back(c); }
    void carriableRemoved(PiWobCarriable* c) override { removed.push_back(c); }
    std::vector<PiWobCarriable*> added;
    std::vector<PiWobCarriable*> removed;
};

// Gives each test a running inventory with a user, a pilot and one registered listener.
class SwobInventoryTest : public ::testing::Test
{
protected:
    SwobInventoryTest()
    {
        // The avatar is attached before the user is handed over, and the inventory is operating
        // before a test carries anything.
        user.avatar = &pilot;
        inventory = NewSwobInventory();
        inventory->setUser(&user);
        inventory->setRunMode(RunModeOperating);
        carrier = inventory->carrier();
        registry = inventory->listenerRegistry();
        registry->addListener(&listener);
    }
    // Runs before the members are destroyed, so the inventory is gone while the user, pilot and
    // listener it points to still exist.
    ~SwobInventoryTest() override { inventory->deleteMe(); }

    Pilot pilot;
    AvatarObject user;
    Listener listener;
    PoSwobInventory* inventory = nullptr;
    PiWobCarrier* carrier = nullptr;
    PixSwobInventoryListenerRegistry* registry = nullptr;
};

TEST_F(SwobInventoryTest, CarryingTwiceMakesOneItemAndOneNotice)
{
    Carriable ball(11), hat(12);
    carrier->beginCarrying(&ball);
    carrier->beginCarrying(&ball);
    carrier->beginCarrying(&hat);
    EXPECT_EQ(inventory->itemCount(), 2u);
    EXPECT_EQ(inventory->carriableAt(0), &hat);  // newest first
    EXPECT_EQ(inventory->carriableAt(1), &ball);
    // With two items, index 2 is one past the end and gives null.
    EXPECT_EQ(inventory->carriableAt(2), nullptr);
    EXPECT_EQ(listener.added, (std::vector<PiWobCarriable*>{&ball, &hat}));
    EXPECT_EQ(registry->carriableByDoid(11), &ball);
    EXPECT_EQ(registry->carriableByDoid(99), nullptr);

    carrier->endCarrying(&ball);
    // Ending a carry that is already over must change nothing: the count stays at 1 and no second
    // removed notice follows.
    carrier->endCarrying(&ball);
    EXPECT_EQ(inventory->itemCount(), 1u);
    EXPECT_EQ(listener.removed, (std::vector<PiWobCarriable*>{&ball}));
    EXPECT_EQ(registry->carriableByDoid(11), nullptr);
}

TEST_F(SwobInventoryTest, ListenersInRegistrationOrderAndRemovedOnce)
{
    Listener second;
    registry->addListener(&second);
    registry->addListener(&listener);  // the same listener may stand twice
    Carriable ball(11);
    carrier->beginCarrying(&ball);
    // The first listener now stands on both sides of the second, so one item reaches it twice.
    EXPECT_EQ(listener.added.size(), 2u);
    EXPECT_EQ(second.added.size(), 1u);
    // Takes away one of the two registrations, which is why the notice for endCarrying still
    // arrives once.
    registry->removeListener(&listener);
    carrier->endCarrying(&ball);
    EXPECT_EQ(listener.removed.size(), 1u);
    EXPECT_EQ(second.removed.size(), 1u);
}

TEST_F(SwobInventoryTest, PurchaseActionsRunNowOrWhenCarried)
{
    Carriable ball(11);
    // Two actions wait for the same object: the newer runs when it is carried.
    inventory->purchaseAction(11, u"throw");
    inventory->purchaseAction(11, u"use");
    // Object 11 is not carried yet, so both actions are held back.
    EXPECT_TRUE(ball.interactable.runs.empty());
    carrier->beginCarrying(&ball);
    // One beginCarrying runs one waiting action, not the whole queue.
    EXPECT_EQ(ball.interactable.runs, (std::vector<std::u16string>{u"use"}));
    EXPECT_EQ(ball.interactable.pilots, (std::vector<PiWobAvatar*>{&pilot}));
    // The older stays pending until the object is carried again.
    carrier->endCarrying(&ball);
    carrier->beginCarrying(&ball);
    EXPECT_EQ(ball.interactable.runs, (std::vector<std::u16string>{u"use", u"throw"}));
    // Carried already: at once.
    inventory->purchaseAction(11, u"wear");
    EXPECT_EQ(ball.interactable.runs.back(), u"wear");
    // An action for an object never carried runs nothing; a pilot without an avatar face still runs.
    inventory->purchaseAction(12, u"use");
    // The avatar face goes away after setup, and the next action sees null: the inventory looks
    // the face up when the action runs.
    user.avatar = nullptr;
    inventory->purchaseAction(11, u"use");
    // The four are use, throw, wear and use again; the action for object 12 added none.
    EXPECT_EQ(ball.interactable.runs.size(), 4u);
    EXPECT_EQ(ball.interactable.pilots.back(), nullptr);
}

TEST_F(SwobInventoryTest, ActionNamesEmptyAndLong)
{
    TestLogCapture log(u"Inventory");
    Carriable ball(11);
    carrier->beginCarrying(&ball);
    inventory->purchaseAction(11, u"");
    EXPECT_TRUE(ball.interactable.runs.empty());
    // The two spaces before "with" are where the empty name was printed. The line is logged
    // although the action is not run.
    EXPECT_TRUE(log.has(u"InventoryItem::processPurchaseAction - causing pilot doid 900 to take action  with doid 11\n", 4));

    // 300 letters cycling through the alphabet, well over the limit, with neighbouring letters
    // that differ, so a cut one place off would not compare equal.
    std::u16string name;
    for (int i = 0; i < 300; ++i)
        name.push_back(static_cast<char16_t>(u'a' + i % 26));
    inventory->purchaseAction(11, name.c_str());
    ASSERT_EQ(ball.interactable.runs.size(), 1u);
    EXPECT_EQ(ball.interactable.runs[0], name.substr(0, 191));

    // Pending, the name is cut the same way.
    Carriable hat(12);
    inventory->purchaseAction(12, name.c_str());
    carrier->beginCarrying(&hat);
    ASSERT_EQ(hat.interactable.runs.size(), 1u);
    EXPECT_EQ(hat.interactable.runs[0], name.substr(0, 191));

    // An object without an interaction face runs nothing and logs nothing.
    Carriable plain(13);
    // Must be set before the object is carried and acted on, since the query reads it on each
    // call.
    plain.hasInteractable = false;
    carrier->beginCarrying(&plain);
    inventory->purchaseAction(13, u"use");
    EXPECT_FALSE(log.contains(u"with doid 13"));
}

TEST_F(SwobInventoryTest, CarrierFaceAnswers)
{
    Carriable ball(11);
    EXPECT_EQ(carrier->doid(), 900u);
    EXPECT_EQ(carrier->physicsPeer(), &user);
    // Nothing has been carried in this test: carries says no, yet carryingForDrop still says yes
    // for the same object.
    EXPECT_FALSE(carrier->carries(&ball));
    EXPECT_TRUE(carrier->carryingForDrop(&ball));
    EXPECT_FALSE(carrier->reserved10());
    EXPECT_EQ(carrier->holdingObject(&ball), nullptr);
    EXPECT_TRUE(carrier->reaches(&ball, 5, 1e6, 0, 0, 1, 0, 0));
    Triple at;
    FastOri ori;
    // The answer comes from AvatarObject, so z equals the step passed in.
    EXPECT_TRUE(carrier->proposeDropPose(&ball, 7, &at, &ori, 0));
    EXPECT_EQ(at.x(), 1.0);
    EXPECT_EQ(at.z(), 7.0);
    carrier->hideCarriable(&ball, true);
    ASSERT_EQ(user.hides.size(), 1u);
    EXPECT_EQ(user.hides[0], std::make_pair(static_cast<PiWobCarriable*>(&ball), true));

    // Take and release follow the carry privilege; an avatar object without an avatar face agrees.
    struct Case
    {
        bool hasAvatar;
        u32 bits;
        bool agrees;
    };
    // 0xBF is the low byte with just 0x40 cleared, so the second row shows that the other seven
    // bits do not stand in for it. The last row has the same zero bits as the third but no avatar
    // face, and there the answer turns to yes.
    const Case cases[] = {{true, 0x40, true}, {true, 0xBF, false}, {true, 0, false}, {false, 0, true}};
    for (const Case& c : cases) {
        // Both are changed on a live inventory, so the privilege has to be read at the time of the
        // question.
        pilot.bits = c.bits;
        user.avatar = c.hasAvatar ? &pilot : nullptr;
        EXPECT_EQ(carrier->agreesToTake(&ball, 3), c.agrees) << c.bits;
        EXPECT_EQ(carrier->agreesToRelease(&ball, 3), c.agrees) << c.bits;
    }
}

TEST_F(SwobInventoryTest, ItemGoesWhenTheCarriedObjectsDomainEnds)
{
    // This object lives in a domain of its own, so ending it leaves ball and the inventory alone.
    ObjectInOwnDomain<Carriable> doomed(21);
    Carriable ball(11);
    carrier->beginCarrying(doomed.object);
    carrier->beginCarrying(&ball);
    ASSERT_EQ(inventory->itemCount(), 2u);
    // No endCarrying is called for it; the item has to disappear through the end of the domain.
    doomed.end();
    EXPECT_EQ(inventory->itemCount(), 1u);
    EXPECT_EQ(inventory->carriableAt(0), &ball);
    EXPECT_EQ(registry->carriableByDoid(21), nullptr);
    // The dead object is never handed to the listeners.
    EXPECT_TRUE(listener.removed.empty());
}

// A carried object's code begins carrying, queues a purchase action and registers a listener from
// inside its own domain: what the inventory keeps of it stays when that domain ends.
TEST_F(SwobInventoryTest, WhatACallersDomainHandsOverOutlivesIt)
{
    // The objects and the listener belong to the test and outlive the domain. What is at stake is
    // the inventory's own storage for the item, the pending action and the registration, all made
    // during calls from inside it.
    Carriable ball(11), hat(12);
    Listener late;
    DomainRun object;
    object([&] {
        carrier->beginCarrying(&ball);
        inventory->purchaseAction(12, u"use");
        registry->addListener(&late);
    });
    object.end();
    ASSERT_EQ(inventory->itemCount(), 1u);
    EXPECT_EQ(inventory->carriableAt(0), &ball);
    EXPECT_EQ(registry->carriableByDoid(11), &ball);
    // Carrying hat now uses two of the survivors at once: the action queued for doid 12 runs and
    // the late listener is told.
    carrier->beginCarrying(&hat);
    EXPECT_EQ(hat.interactable.runs, (std::vector<std::u16string>{u"use"}));
    EXPECT_EQ(late.added, (std::vector<PiWobCarriable*>{&hat}));
    carrier->endCarrying(&ball);
    EXPECT_EQ(late.removed, (std::vector<PiWobCarriable*>{&ball}));
    // The listener is a local of this test and the fixture deletes the inventory later, so the
    // registration is taken back first.
    registry->removeListener(&late);
}

TEST_F(SwobInventoryTest, FlagsAndStoppingFreesEverythingQuietly)
{
    Carriable ball(11), hat(12);
    carrier->beginCarrying(&ball);
    carrier->beginCarrying(&hat);
    // Index 1 is ball, because hat was carried later and took index 0. The flag belongs to that
    // item, and an index past the end reads as 0.
    inventory->setItemFlagAt(1, 7);
    EXPECT_EQ(inventory->itemFlagAt(1), 7);
    EXPECT_EQ(inventory->itemFlagAt(0), 0);
    EXPECT_EQ(inventory->itemFlagAt(5), 0);
    inventory->setSecondValue(33);
    EXPECT_EQ(inventory->secondValue(), 33u);
    // Queued for an object that is not carried, to check below that stopping drops pending actions
    // as well as items.
    inventory->purchaseAction(14, u"use");

    inventory->setRunMode(RunModeFrozen);
    EXPECT_EQ(inventory->itemCount(), 0u);
    EXPECT_TRUE(listener.removed.empty());
    // The pending action went too.
    inventory->setRunMode(RunModeOperating);
    // Carries the very doid the action was waiting for; an action that had survived would run
    // here.
    Carriable late(14);
    carrier->beginCarrying(&late);
    EXPECT_TRUE(late.interactable.runs.empty());
}

}  // namespace
