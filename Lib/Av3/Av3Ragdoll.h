// The ragdoll's numbers: the limb table of the six trackers, the force a tracker's user puts on its
// ball, the springs' bind-pose lengths, the leg trackers' settings by speed and the pelvis of a
// tumbling body between its elbows.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>

// The trackers, in their order.
enum Av3Tracker : int
{
    Av3TrackerRightElbow = 0,
    Av3TrackerLeftElbow = 1,
    Av3TrackerRightHand = 2,
    Av3TrackerLeftHand = 3,
    Av3TrackerFootLeg5 = 4,  // the foot of the leg of joints 5-8
    Av3TrackerFootLeg1 = 5,  // the foot of the leg of joints 1-4
    Av3TrackerCount = 6,
};

// One limb's entry: for the arms the rest direction of the arm's IK (numbers: a cone, the soft and the
// hard limit in degrees); for the trackers' users the target offset from the limb's anchor.
struct Av3LimbEntry
{
    Triple vector{0, 0, 0};
    double numbers[4] = {0, 0, 0, 0};
    double weight = 0.0;
};

using Av3LimbTable = std::array<Av3LimbEntry, Av3TrackerCount>;

// The table as it is when tumbling starts.
Av3LimbTable Av3InitialLimbTable();

// Where a tracker's limb wants its ball: the entry's offset plus the limb's anchor, turned by the
// avatar's orientation and added to its position (both of the previous step).
Triple Av3TrackerWanted(const Av3LimbEntry& entry, const Triple& anchor, const Triple& position,
                        const FastOri& orientation);
// The force on a tracker ball: a pull toward the wanted point (5 from 0.3 away, 1 from 0.01, none
// closer), scaled by pullScale, plus the pose's velocity less the ball's, times 120, plus the user's
// stored force.
Triple Av3TrackerForce(const Triple& wanted, const Triple& ballPosition, const Triple& ballVelocity,
                       const Triple& poseVelocity, const Triple& storedForce, double pullScale = 1.0);

// The seven springs' lengths from the bind pose: the joints' positions and their offsets from their
// parents (32 each).
std::array<double, 7> Av3RagdollSpringLengths(const Triple* bindPositions, const Triple* offsets);

// The foot tracker's pull strength and the leg spring's two settings at a body speed.
double Av3LegTrackerPull(double speed);
double Av3LegSpringSetting(double speed);

// The pelvis of a tumbling body: up toward the middle of the elbows, right from the left elbow to the
// right one.
FastOri Av3TumblePelvis(const Triple& root, const Triple& rightElbow, const Triple& leftElbow);

// Whether the arms follow the animation (1) or reach toward their trackers (2), and since when.
class Av3ArmReach
{
public:
    static constexpr int Follow = 1;
    static constexpr int Reach = 2;
    static constexpr int EndBlend = 3;

    int state() const { return state_; }
    s64 reachStep() const { return reachStep_; }
    void startReach(s64 step)
    {
        state_ = Reach;
        reachStep_ = step;
    }
    // After a pose at the step: a reach ends once the step lies more than 10 steps after or 12
    // before its start; true then, the arms asking for a blend of at least EndBlend.
    bool endsAt(s64 step)
    {
        if (state_ != Reach || (step <= reachStep_ + 10 && step >= reachStep_ - 12))
            return false;
        state_ = Follow;
        return true;
    }

private:
    int state_ = Follow;
    s64 reachStep_ = 0;
};
