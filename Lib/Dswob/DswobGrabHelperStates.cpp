/*
 * Drives the grab states from one table. DswobGrabStateConfig looks up the next state toward a
 * goal and fills in how the present state runs: instantly, for a fixed number of steps or without
 * limit. The carry mode groups the states, and both the fallback state and the transition events
 * are derived from it.
 */
#include "Dswob/DswobGrabHelperStates.h"

#include <cstring>

namespace {

// Must differ from DswobGrabGoalNone (255), which is a valid entry meaning that the state leads
// nowhere further.
constexpr u8 Error = 254;

// Next state by [state][goal 0, 2, 5, none]; holdable and other objects differ only where noted.
struct Row
{
    u8 toWorld[2];  // [not holdable, holdable]
    u8 toHand[2];
    u8 toAway[2];
    u8 none;
};

// Followed step by step, goal 5 takes a holdable object from 0 through 1, 2 and 4 to 5, while one
// that is not holdable goes 0, 4, 5.
constexpr Row kRows[DswobGrabStateCount] = {
    {{DswobGrabGoalNone, DswobGrabGoalNone}, {1, 1}, {4, 1}, DswobGrabGoalNone},
    {{3, 3}, {4, 2}, {4, 2}, Error},
    {{3, 3}, {DswobGrabGoalNone, DswobGrabGoalNone}, {4, 4}, DswobGrabGoalNone},
    {{0, 0}, {4, 1}, {4, 1}, Error},
    {{3, 2}, {3, 2}, {5, 5}, Error},
    {{3, 6}, {6, 6}, {DswobGrabGoalNone, DswobGrabGoalNone}, DswobGrabGoalNone},
    {{3, 2}, {2, 2}, {5, 5}, Error},
};

}  // namespace

u8 DswobGrabCarryMode(u8 state)
{
    switch (state) {
    case 0:
    case 3:
        return 0;
    case 4:
    case 5:
        return 2;
    default:
        return 1;
    }
}

u8 DswobGrabKeepModeState(u8 fromState)
{
    // Indexed by carry mode, which is always 0 to 2: state 6 has mode 1 and gives 2, state 3 has
    // mode 0 and gives 0.
    static constexpr u8 kByMode[3] = {0, 2, 5};
    return kByMode[DswobGrabCarryMode(fromState)];
}

int DswobGrabStateConfig(u8 state, u8 goal, bool holdable, PixAnimatableSkeleton* carrierSkeleton,
                         PixDinDetails* handDetails, DswobStateConfig* out)
{
    if (state >= DswobGrabStateCount)
        return 1;
    const Row& row = kRows[state];
    const int h = holdable ? 1 : 0;
    u8 next = Error;
    switch (goal) {
    case 0:
        next = row.toWorld[h];
        break;
    case 2:
        next = row.toHand[h];
        break;
    case 5:
        next = row.toAway[h];
        break;
    case DswobGrabGoalNone:
        next = row.none;
        break;
    default:
        break;
    }
    if (goal == state)
        next = row.none;
    // Returns before out is written. States 1, 3, 4 and 6 end here without a goal, since they are
    // passages that need a destination.
    if (next == Error)
        return 1;

    // Clears the fields that the branches below do not set, so it must come before the first
    // assignment.
    std::memset(out, 0, sizeof *out);
    out->nextState = next;
    switch (state) {
    case 0:
        out->kind = DswobStateKindInstant;
        break;
    case 2:
        // With somewhere else to go the state is left at once; otherwise it holds the carrier's
        // channels without limit.
        if (goal == 0 || goal == 5) {
            out->kind = DswobStateKindInstant;
            break;
        }
        out->kind = DswobStateKindBorrowing;
        out->priority = 2;
        out->presenceSkeleton = carrierSkeleton;
        out->duration = DswobUnlimitedDuration;
        out->partDetails[2] = handDetails;
        break;
    case 5:
        if (goal == 0 || goal == 2) {
            out->kind = DswobStateKindInstant;
            break;
        }
        out->kind = DswobStateKindBorrowing;
        out->duration = DswobUnlimitedDuration;
        break;
    default:
        out->kind = DswobStateKindBorrowing;
        out->duration = DswobGrabTimedSteps;
        break;
    }
    return 0;
}

std::vector<int> DswobGrabTransitionEvents(u8 fromState, u8 toState)
{
    // The first four events depend on a change of mode, the last on toState alone. From 5 to 3
    // gives 3, 1; from 0 to 2 gives 0, 4; from 4 to 5 gives just 6.
    const u8 from = DswobGrabCarryMode(fromState);
    const u8 to = DswobGrabCarryMode(toState);
    std::vector<int> events;
    if (from == 0 && to != 0)
        events.push_back(0);
    if (to == 2 && from != 2)
        events.push_back(2);
    if (from == 2 && to != 2)
        events.push_back(3);
    if (to == 0 && from != 0)
        events.push_back(1);
    if (toState == 2)
        events.push_back(4);
    else if (toState == 5)
        events.push_back(6);
    else if (toState == 0)
        events.push_back(5);
    return events;
}
