/*
 * Drives the input router with a fake owner, tools and key sources that record what reaches them.
 * A source is registered through its key table: the router settles conflicts between tables at
 * once, writes the outcome into each binding's granted flag, and later sends a key event to the
 * sink of a source whose granted binding matches. Slots whose grants changed stay marked until
 * notifyChangedSlots tells their sources. Tools have slots of their own, with a default tool when
 * none is active. Wheel, all-processed and captured events go past the sources to the owner or to
 * the action key targets.
 */
#include "Av3/Avatar3InputRouter.h"

#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Owner final : PixAv3InputOwner
{
    void zoomRequest(s32 value) override { zooms.push_back(value); }
    void orientationAdvice() override { ++advice; }
    void lookAround(const UiEvent& event) override { looks.push_back(event.value0); }
    int outOfWorldTransitionState() override { return transition; }
    PiWobPresence* actionKeyPresence() override { return nullptr; }
    // Returns the owner itself, so a test can tell by the pointer that the default tool passed the
    // question on to its owner.
    void* defaultToolInterface(const StringId&, int) override { return this; }
    std::vector<s32> zooms;
    int advice = 0;
    std::vector<s32> looks;
    // The value -1 stands for having no transition manager, which counts as being in the world;
    // tests that leave it alone therefore run in-world.
    int transition = -1;
};

struct Tool final : PixWobTool
{
    void* toolInterface(const StringId&, int) override { return nullptr; }
    int toolOperation() override { return 7; }
};

// A source with a key table: what it received and what it was told.
struct Source final : PixWobUiSource, PiUiEventSink
{
    Source()
    {
        // The router is handed only the table, so this pointer is its way back to the source and
        // its event sink.
        table.source = this;
    }
    // Appends one binding with its granted flag at 0; the router fills the flag in. The tests make
    // their claims before registering or probing the table, since that is when grants are worked
    // out.
    void claim(s32 type, s32 mask, s32 value, s32 level, s32 key)
    {
        table.bindings[table.count++] = {type, mask, value, level, key, 0};
    }
    PiUiEventSink* uiEventSink() override { return this; }
    void uiBindingsChanged() override { ++changed; }
    void uiCategoryChanged(s32 category, bool granted) override { categories.push_back({category, granted}); }
    // Keeps a copy of the event as delivered, so modifier bits added by the router on the way can
    // be checked afterwards.
    void onUiEvent(UiEvent& event) override { received.push_back(event); }
    bool granted(int i) const { return table.bindings[i].granted != 0; }

    WobUiKeyTable table;
    int changed = 0;
    std::vector<std::pair<s32, bool>> categories;
    std::vector<UiEvent> received;
};

UiEvent Key(s32 key, u32 modifiers = 0, s32 type = UiEventTypeKeyDown)
{
    UiEvent e;
    e.type = type;
    e.value0 = key;
    e.modifierFlags = modifiers;
    return e;
}

TEST(Avatar3InputRouterTest, ToolSlots)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    EXPECT_TRUE(router.isDefaultTool(router.activeTool()));
    EXPECT_EQ(router.activeTool()->toolOperation(), 0);
    EXPECT_EQ(router.activeTool()->toolInterface(StringId(u"x"), 0), &owner);

    Tool tools[11];
    router.addTool(&tools[0]);
    router.addTool(&tools[0]);
    EXPECT_EQ(router.activeSlot(), 0);
    EXPECT_EQ(router.toolInSlot(1), nullptr) << "the same tool twice uses one slot";
    for (int i = 1; i < 10; ++i)
        router.addTool(&tools[i]);
    // Each added tool becomes the active one: tools 1 to 9 took slots 1 to 9 after tool 0 in slot
    // 0, so all ten are now full.
    EXPECT_EQ(router.activeSlot(), 9);
    router.addTool(&tools[10]);
    EXPECT_EQ(router.activeSlot(), 9);
    EXPECT_EQ(router.toolInSlot(9), &tools[10]) << "an eleventh tool replaces the active one";
    EXPECT_EQ(router.toolInSlot(8), &tools[8]);
    EXPECT_EQ(router.activeTool(), &tools[10]);

    // Removing the active tool does not fall back to a neighbour: no slot is active and the
    // default tool answers.
    router.removeTool(&tools[10]);
    EXPECT_EQ(router.activeSlot(), Avatar3NoActiveTool);
    EXPECT_TRUE(router.isDefaultTool(router.activeTool()));
    router.removeTool(&tools[3]);
    EXPECT_EQ(router.toolInSlot(3), nullptr);
    // Slots 3 and 9 are both free here, because removal leaves a gap and does not move the later
    // tools down. The search starts at the low end, so slot 3 is taken and becomes active.
    router.addTool(&tools[10]);
    EXPECT_EQ(router.activeSlot(), 3) << "the first free slot";
}

// A check result of 0 refuses the key and 1 takes it. The numbers passed to actionKey are kept to
// show which action key arrived.
struct ActionTarget final : PixAv3ActionKeyTarget
{
    explicit ActionTarget(int c) : check(c) {}
    int actionKeyCheck() override { return check; }
    void actionKey(PiWobPresence*, int which) override { keys.push_back(which); }
    int check;
    std::vector<int> keys;
};

// The targets form the pairs 0 and 1, and 2 and 3. A new tool drops targets 1 and 3 and leaves 0
// and 2 in place.
TEST(Avatar3InputRouterTest, AddingAToolClearsTheSecondTargetOfEachPair)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    ActionTarget a(1), b(1), c(1), d(1);
    router.setActionKeyTarget(0, &a);
    router.setActionKeyTarget(1, &b);
    router.setActionKeyTarget(2, &c);
    router.setActionKeyTarget(3, &d);
    Tool tool;
    router.addTool(&tool);
    EXPECT_EQ(router.actionKeyTarget(0), &a);
    EXPECT_EQ(router.actionKeyTarget(1), nullptr);
    EXPECT_EQ(router.actionKeyTarget(2), &c);
    EXPECT_EQ(router.actionKeyTarget(3), nullptr);
}

// Two sources claim key 65 (no modifiers asked): who wins for each pair of precedence numbers.
TEST(Avatar3InputRouterTest, ConflictsBetweenTwoSources)
{
    struct Case
    {
        s32 firstLevel, secondLevel;
        bool firstWins;
    };
    const Case cases[] = {
        {3, 3, false},  // equal: the later slot
        {2, 3, true},   // smaller number wins
        {4, 3, false},
        {0, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstLevel << " vs " << c.secondLevel);
        Owner owner;
        Avatar3InputRouter router(&owner);
        Source first, second;
        first.claim(UiEventTypeKeyDown, 0, 0, c.firstLevel, 65);
        second.claim(UiEventTypeKeyDown, 0, 0, c.secondLevel, 65);
        router.registerUiSource(&first.table);
        router.registerUiSource(&second.table);
        // Grants are already settled by registration, before any event is sent. For levels 2 and 3
        // the first source holds the key; for 3 and 3 the later registration takes it away from
        // the first.
        EXPECT_EQ(first.granted(0), c.firstWins);
        EXPECT_EQ(second.granted(0), !c.firstWins);
        UiEvent e = Key(65);
        router.onUiEvent(e);
        EXPECT_EQ(first.received.size(), c.firstWins ? 1u : 0u);
        EXPECT_EQ(second.received.size(), c.firstWins ? 0u : 1u);
    }
}

TEST(Avatar3InputRouterTest, RemovingTheWinnerReenablesTheOtherAndMarksItsSlot)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source first, second, third;
    first.claim(UiEventTypeKeyDown, 0, 0, 3, 65);
    second.claim(UiEventTypeKeyDown, 0, 0, 3, 65);
    third.claim(UiEventTypeKeyDown, 0, 0, 1, 66);
    router.registerUiSource(&first.table);
    const u32 id = router.registerUiSource(&second.table);
    router.registerUiSource(&third.table);
    EXPECT_TRUE(router.someSlotChanged());
    router.notifyChangedSlots();
    EXPECT_FALSE(router.someSlotChanged());
    // The counts are taken after the first round of notices, so only calls caused by the removal
    // below are compared.
    const int firstChanges = first.changed;
    const int thirdChanges = third.changed;

    // The second source held key 65 because of the equal levels. Its removal grants the key to the
    // first source again and moves the third from slot 2 to slot 1.
    router.unregisterUiSource(id);
    EXPECT_TRUE(first.granted(0));
    EXPECT_EQ(router.sourceInSlot(0), &first.table);
    EXPECT_EQ(router.sourceInSlot(1), &third.table) << "later slots move down";
    EXPECT_EQ(router.sourceInSlot(2), nullptr);
    EXPECT_TRUE(router.slotChanged(0));
    // The third source's key 66 was never contested, so changing its slot number alone does not
    // mark it.
    EXPECT_FALSE(router.slotChanged(1));
    router.notifyChangedSlots();
    EXPECT_EQ(first.changed, firstChanges + 1);
    EXPECT_EQ(third.changed, thirdChanges);
}

TEST(Avatar3InputRouterTest, ProbeLeavesTheFlagsAndChangesNothingElse)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source held, probed;
    held.claim(UiEventTypeKeyDown, 0, 0, 3, 65);
    probed.claim(UiEventTypeKeyDown, 0, 0, 2, 65);
    probed.claim(UiEventTypeKeyDown, 0, 0, 5, 65 + 1);
    router.registerUiSource(&held.table);
    router.notifyChangedSlots();
    // A probe answers what the table would be granted if it were registered: level 2 beats the
    // held 3 on key 65, and nobody claims 66. The held source keeps its own flag and no slot is
    // taken.
    router.probeUiSource(&probed.table);
    EXPECT_TRUE(probed.granted(0));
    EXPECT_TRUE(probed.granted(1));
    EXPECT_TRUE(held.granted(0)) << "the held source keeps its key";
    EXPECT_EQ(router.sourceInSlot(1), nullptr);
    EXPECT_FALSE(router.someSlotChanged());
}

TEST(Avatar3InputRouterTest, TenSlotsAtMost)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source sources[11];
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(router.registerUiSource(&sources[i].table), 0u);
    // Zero is the answer when all ten slots are taken; a successful registration gives a nonzero
    // id, which unregisterUiSource needs later.
    EXPECT_EQ(router.registerUiSource(&sources[10].table), 0u);
    EXPECT_EQ(router.sourceInSlot(9), &sources[9].table);
}

// Key events outside the in-world state: only entries whose mask leaves the in-world bit out claim
// them; in the in-world state (no transition manager, or state 2) the bit is set on a copy.
TEST(Avatar3InputRouterTest, InWorldBitOfKeyEvents)
{
    struct Case
    {
        int transition;
        u32 modifiers;
        bool inWorldEntry, anyEntry;
    };
    // With transition 2 the bit is added, both entries match and the earlier slot gets the key.
    // With transition 1 the bit is absent and only the entry with mask 0 matches. In the last case
    // the event brings the bit itself, which is enough even outside the in-world state.
    const Case cases[] = {
        {-1, 0, true, false},
        {2, 0, true, false},
        {1, 0, false, true},
        {3, 0, false, true},
        {1, Avatar3InWorldBit, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "transition " << c.transition << " modifiers " << c.modifiers);
        Owner owner;
        owner.transition = c.transition;
        Avatar3InputRouter router(&owner);
        Source any, inWorld;
        any.claim(UiEventTypeKeyDown, 0, 0, 5, 70);
        inWorld.claim(UiEventTypeKeyDown, Avatar3InWorldBit, Avatar3InWorldBit, 5, 70);
        // Find takes the first slot that claims: the in-world entry comes first.
        router.registerUiSource(&inWorld.table);
        router.registerUiSource(&any.table);
        EXPECT_TRUE(any.granted(0));
        EXPECT_TRUE(inWorld.granted(0)) << "different modifiers: no conflict";
        UiEvent e = Key(70, c.modifiers);
        router.onUiEvent(e);
        EXPECT_EQ(inWorld.received.size(), c.inWorldEntry ? 1u : 0u);
        EXPECT_EQ(any.received.size(), c.anyEntry ? 1u : 0u);
        // A failed size check above does not stop the test, so the vector is tested again before
        // its first element is read.
        if (c.inWorldEntry && !inWorld.received.empty())
            EXPECT_EQ(inWorld.received[0].modifierFlags & Avatar3InWorldBit, static_cast<u32>(Avatar3InWorldBit));
    }
}

TEST(Avatar3InputRouterTest, ModifierKeysNotifyOncePerChange)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source shiftUser, other;
    // Two bindings of one table ask about modifier bit 1, one wanting it set and one clear. The
    // source must still hear of a change once, as notices go by slot and not by binding.
    shiftUser.claim(UiEventTypeKeyDown, 1, 1, 3, 80);
    shiftUser.claim(UiEventTypeKeyDown, 1, 0, 3, 80);
    other.claim(UiEventTypeKeyDown, 2, 2, 3, 81);
    router.registerUiSource(&shiftUser.table);
    router.registerUiSource(&other.table);

    UiEvent down = Key(16, 1);
    router.onUiEvent(down);
    UiEvent again = Key(16, 1);
    router.onUiEvent(again);
    ASSERT_EQ(shiftUser.categories.size(), 1u) << "once per slot, only on a change";
    EXPECT_EQ(shiftUser.categories[0], std::make_pair(s32{1}, true));
    EXPECT_TRUE(other.categories.empty());
    UiEvent up = Key(16, 0, UiEventTypeKeyUp);
    router.onUiEvent(up);
    ASSERT_EQ(shiftUser.categories.size(), 2u);
    EXPECT_EQ(shiftUser.categories[1], std::make_pair(s32{1}, false));

    UiEvent control = Key(17, 2);
    router.onUiEvent(control);
    // The release of bit 2 is noticed from this key-down of 145, whose flags lack the bit, without
    // any key-up of 17.
    UiEvent scroll = Key(145, 0);
    router.onUiEvent(scroll);
    ASSERT_EQ(other.categories.size(), 2u);
    EXPECT_EQ(other.categories[0], std::make_pair(s32{2}, true));
    EXPECT_EQ(other.categories[1], std::make_pair(s32{2}, false));
    EXPECT_TRUE(router.shift() == false && router.secondModifier() == false);
}

TEST(Avatar3InputRouterTest, OwnEventsAndCapture)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source mouse;
    mouse.claim(UiEventTypeMouseDelta, 0, 0, 3, 0);
    router.registerUiSource(&mouse.table);

    UiEvent wheel;
    wheel.type = UiEventTypeMouseWheel;
    wheel.value0 = -3;
    router.onUiEvent(wheel);
    UiEvent all;
    all.type = UiEventTypeAllUiProcessed;
    router.onUiEvent(all);
    EXPECT_EQ(owner.zooms, std::vector<s32>{-3});
    EXPECT_EQ(owner.advice, 1);

    UiEvent delta;
    delta.type = UiEventTypeMouseDelta;
    delta.value0 = 12;
    router.onUiEvent(delta);
    EXPECT_EQ(mouse.received.size(), 1u) << "not captured: routed";
    // Capture lasts for a single event. The next mouse delta goes to the owner's lookAround and
    // not to the mouse source, and the router is then no longer captured, so the capture is taken
    // again before each action key below.
    EXPECT_EQ(router.captureFocus(), &router);
    router.onUiEvent(delta);
    EXPECT_EQ(owner.looks, std::vector<s32>{12});
    EXPECT_EQ(mouse.received.size(), 1u);
    EXPECT_FALSE(router.captured());

    // The first action key tries targets 0 and 1: target 0 refuses, so target 1 receives number 1.
    // The second key tries 2 and 3: target 2 is not set, so target 3 receives number 2.
    ActionTarget refusing(0), taking(1), second(1);
    router.setActionKeyTarget(0, &refusing);
    router.setActionKeyTarget(1, &taking);
    router.setActionKeyTarget(3, &second);
    router.captureFocus();
    UiEvent key173 = Key(Avatar3ActionKeyFirst);
    router.onUiEvent(key173);
    router.captureFocus();
    UiEvent key174 = Key(Avatar3ActionKeySecond);
    router.onUiEvent(key174);
    EXPECT_TRUE(refusing.keys.empty());
    EXPECT_EQ(taking.keys, std::vector<int>{1});
    EXPECT_EQ(second.keys, std::vector<int>{2});
}

TEST(Avatar3InputRouterTest, AnEndedSourceLeavesItsSlotBeforeTheNextEvent)
{
    Owner owner;
    Avatar3InputRouter router(&owner);
    Source survivor;
    survivor.claim(UiEventTypeKeyDown, 0, 0, 3, 65);
    ObjectInOwnDomain<Source> doomed;
    doomed.object->claim(UiEventTypeKeyDown, 0, 0, 3, 65);
    router.registerUiSource(&survivor.table);
    router.registerUiSource(&doomed.object->table);
    // At equal levels the later source holds key 65, so the survivor can receive it only once the
    // ended source has been dropped and the grants worked out again.
    EXPECT_FALSE(survivor.granted(0));
    ObjectInOwnDomain<Tool> tool;
    router.addTool(tool.object);

    doomed.end();
    tool.end();
    // This one event has to clear out the ended source and tool before it is routed: the survivor
    // gets the very same key, and the default tool is active again.
    UiEvent e = Key(65);
    router.onUiEvent(e);
    EXPECT_EQ(survivor.received.size(), 1u);
    EXPECT_EQ(router.sourceInSlot(1), nullptr);
    EXPECT_TRUE(survivor.granted(0));
    EXPECT_TRUE(router.isDefaultTool(router.activeTool()));
}

}  // namespace
