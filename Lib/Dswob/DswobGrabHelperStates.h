// The grab helper's seven states: how each carries the object, where each leads toward a goal,
// which state a refused transition falls back to, and the events a decided transition raises.
#pragma once

#include "Dswob/DswobStateMachine.h"

#include <vector>

// 0 lying in the world, 1 being picked up, 2 in the hand, 3 being dropped, 4 being put away,
// 5 put away, 6 being taken out into the hand.
constexpr u8 DswobGrabStateCount = 7;
constexpr u8 DswobGrabGoalNone = 255;
constexpr s64 DswobGrabTimedSteps = 10;

// 0 not carried, 1 carried and shown, 2 carried and hidden; a state past 6 counts as 1.
u8 DswobGrabCarryMode(u8 state);

// The state that keeps the carry mode of from: 0, 2 or 5.
u8 DswobGrabKeepModeState(u8 fromState);

// Configures state toward goal (DswobGrabGoalNone: no goal). The state in the hand borrows the
// carrier's channels through carrierSkeleton, with handDetails (may be null) for the skeleton's
// third part. 0, or 1 for a state or goal the helper does not know.
int DswobGrabStateConfig(u8 state, u8 goal, bool holdable, PixAnimatableSkeleton* carrierSkeleton,
                         PixDinDetails* handDetails, DswobStateConfig* out);

// The owner's events for a decided transition, in the order they are raised: 0 the object is
// taken from the world, 2 it is hidden, 3 it is shown again, 1 it is back in the world, then 4,
// 6 or 5 for a transition into state 2, 5 or 0.
std::vector<int> DswobGrabTransitionEvents(u8 fromState, u8 toState);
