// The grab helper's state table: carry modes, the next state toward each goal for holdable and
// other objects with each state's kind and duration, the fallback of refused transitions, and
// the owner's events of decided transitions.
#include "Dswob/DswobGrabHelperStates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr u8 None = DswobGrabGoalNone;
constexpr int Err = -1;

TEST(DswobGrabHelperStates, CarryModesAndFallbacks)
{
    const u8 modes[] = {0, 1, 1, 0, 2, 2, 1, 1, 1};
    const u8 keep[] = {0, 2, 2, 0, 5, 5, 2, 2, 2};
    for (u8 s = 0; s < 9; ++s) {
        EXPECT_EQ(DswobGrabCarryMode(s), modes[s]) << int(s);
        EXPECT_EQ(DswobGrabKeepModeState(s), keep[s]) << int(s);
    }
    EXPECT_EQ(DswobGrabCarryMode(255), 1);
}

TEST(DswobGrabHelperStates, NextStateTowardEachGoal)
{
    struct Case
    {
        u8 state;
        u8 goal;
        int holdable;     // next state for a holdable object (Err: refused)
        int notHoldable;  // and for another
    };
    const Case cases[] = {
        {0, 0, None, None}, {0, 2, 1, 1},       {0, 5, 1, 4},       {0, None, None, None},
        {1, 0, 3, 3},       {1, 2, 2, 4},       {1, 5, 2, 4},       {1, None, Err, Err},
        {2, 0, 3, 3},       {2, 2, None, None}, {2, 5, 4, 4},       {2, None, None, None},
        {3, 0, 0, 0},       {3, 2, 1, 4},       {3, 5, 1, 4},       {3, None, Err, Err},
        {4, 0, 2, 3},       {4, 2, 2, 3},       {4, 5, 5, 5},       {4, None, Err, Err},
        {5, 0, 6, 3},       {5, 2, 6, 6},       {5, 5, None, None}, {5, None, None, None},
        {6, 0, 2, 3},       {6, 2, 2, 2},       {6, 5, 5, 5},       {6, None, Err, Err},
        // Goals the table does not name, and unknown states.
        {0, 1, Err, Err},   {2, 3, Err, Err},   {5, 6, Err, Err},   {7, 0, Err, Err},
        {200, None, Err, Err},
    };
    for (const Case& c : cases) {
        for (bool holdable : {true, false}) {
            const int want = holdable ? c.holdable : c.notHoldable;
            DswobStateConfig config{};
            const int result = DswobGrabStateConfig(c.state, c.goal, holdable, nullptr, nullptr, &config);
            if (want == Err) {
                EXPECT_EQ(result, 1) << int(c.state) << "->" << int(c.goal) << " holdable " << holdable;
                continue;
            }
            EXPECT_EQ(result, 0) << int(c.state) << "->" << int(c.goal) << " holdable " << holdable;
            EXPECT_EQ(config.nextState, want) << int(c.state) << "->" << int(c.goal) << " holdable " << holdable;
        }
    }
}

TEST(DswobGrabHelperStates, KindsAndDurations)
{
    auto* skeleton = reinterpret_cast<PixAnimatableSkeleton*>(0x1000);
    auto* hand = reinterpret_cast<PixDinDetails*>(0x2000);
    struct Case
    {
        u8 state;
        u8 goal;
        u32 kind;
        s64 duration;
        u32 priority;
        bool borrowsCarrier;
    };
    const Case cases[] = {
        {0, 2, DswobStateKindInstant, 0, 0, false},
        {1, 2, DswobStateKindBorrowing, 10, 0, false},
        {3, 0, DswobStateKindBorrowing, 10, 0, false},
        {4, 5, DswobStateKindBorrowing, 10, 0, false},
        {6, 2, DswobStateKindBorrowing, 10, 0, false},
        // In the hand: the carrier's channels for as long as it lasts; leaving it is instant.
        {2, None, DswobStateKindBorrowing, DswobUnlimitedDuration, 2, true},
        {2, 0, DswobStateKindInstant, 0, 0, false},
        {2, 5, DswobStateKindInstant, 0, 0, false},
        // Put away: instant toward the world or the hand, else open-ended.
        {5, 0, DswobStateKindInstant, 0, 0, false},
        {5, 2, DswobStateKindInstant, 0, 0, false},
        {5, None, DswobStateKindBorrowing, DswobUnlimitedDuration, 0, false},
    };
    for (const Case& c : cases) {
        DswobStateConfig config{};
        ASSERT_EQ(DswobGrabStateConfig(c.state, c.goal, true, skeleton, hand, &config), 0) << int(c.state);
        EXPECT_EQ(config.kind, c.kind) << int(c.state) << "->" << int(c.goal);
        EXPECT_EQ(config.duration, c.duration) << int(c.state) << "->" << int(c.goal);
        EXPECT_EQ(config.priority, c.priority) << int(c.state) << "->" << int(c.goal);
        EXPECT_EQ(config.presenceSkeleton, c.borrowsCarrier ? skeleton : nullptr) << int(c.state);
        EXPECT_EQ(config.partDetails[2], c.borrowsCarrier ? hand : nullptr) << int(c.state);
        EXPECT_EQ(config.partDetails[0], nullptr);
    }
}

TEST(DswobGrabHelperStates, TransitionEventsInOrder)
{
    struct Case
    {
        u8 from;
        u8 to;
        std::vector<int> events;
    };
    const Case cases[] = {
        {0, 1, {0}},        // picked up from the world
        {1, 2, {4}},        // reaches the hand
        {0, 4, {0, 2}},     // straight into the possessions
        {4, 5, {6}},
        {2, 3, {1}},        // dropped
        {3, 0, {5}},
        {5, 3, {3, 1}},     // taken out and dropped
        {5, 6, {3}},
        {6, 2, {4}},
        {2, 4, {2}},
        {1, 3, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DswobGrabTransitionEvents(c.from, c.to), c.events) << int(c.from) << "->" << int(c.to);
}

}  // namespace
