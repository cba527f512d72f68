// The buggy's physics: a root with five balls (chassis and four wheels) joined by ten springs, the
// wheels' tyre responses and the chassis ball's start push and floor, and the engine in the root's
// state log. It reads the driver's controls per step through a face (the driver control fills it)
// and derives the pose of a step from the balls.
#pragma once

#include "Buggy/BuggyBody.h"
#include "Buggy/BuggyDasp.h"
#include "Buggy/BuggyEngine.h"
#include "Buggy/BuggyTuning.h"
#include "Buggy/BuggyWheel.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSpring.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixWobPresenceDirectory;

// Button bits of the controls.
constexpr u32 BuggyControlNitro = 0x10;

// The driver's side of a step, as the driver control and the seats report it.
class PixBuggyControls
{
public:
    // The controls in force at the step.
    virtual BuggyUiDasp controlsAt(s64 step) = 0;
    // The driver seat's state at the step (0 empty, 3 seated, 4 leaving).
    virtual u32 driverSeatStateAt(s64 step) = 0;
    // While held the inputs count as zero and the wheels are fully braked.
    virtual bool heldAt(s64 step) { return step < 0; }
    virtual bool carriedAt(s64 step) { return step < 0; }
    // The physics state from the step on is being computed again (a correction or a late input).
    virtual void invalidatedFrom(s64 step) { (void)step; }

protected:
    ~PixBuggyControls() = default;
};

// The buggy at a step.
struct BuggyPose
{
    s64 step = 0;
    RovivBuggyState engine{};
    BuggyFrame chassis;
    BuggyFrame steering;
    bool frameValid = false;
    // Zero for balls without a state at the step.
    Triple balls[BuggyBallCount]{};
    Triple velocities[BuggyBallCount]{};
    Triple presence{0, 0, 0};  // the mean of the wheel positions
    double forwardSpeed = 0.0; // the chassis velocity along the back axis
};

// Steering turns the front wheels by at most this many degrees.
constexpr double BuggySteeringDegrees = 49.0;

class BuggyPhysics final : public PixBuggyEngineOwner,
                           public PixBuggyWheelOwner,
                           public PixBuggyChassisOwner,
                           public PixBuggyFreeSpotWorld
{
public:
    BuggyPhysics();
    ~BuggyPhysics();
    BuggyPhysics(const BuggyPhysics&) = delete;
    BuggyPhysics& operator=(const BuggyPhysics&) = delete;

    void setName(const char* name);
    void setEnvironment(PixEnvironment* environment);
    void setDoid(u64 doid);
    void setDiraType(u32 type);
    void setPresenceDirectory(PixWobPresenceDirectory* directory);
    PixWobPresenceDirectory* presenceDirectory() const { return directory_; }
    void setControls(PixBuggyControls* controls) { controls_ = controls; }
    // The tuning members: masses, radii, frictions, springs and engine.
    void setTuning(const BuggyTuning& tuning);
    // Operating registers the engine and starts the root; any other mode stops it.
    void setRunMode(RunMode mode);
    RunMode runMode() const { return root_->runMode(); }

    // Puts the buggy at p with frame o at the step, at rest, engine reset.
    void resetAt(s64 step, const Triple& p, const BuggyFrame& o);
    // Computes the log up to the clock's step; on the source of truth then resets a buggy found on
    // its roof (every 64 steps, staggered by the doid) upright where it lies, one found stuck (slow,
    // with something between its wheels) upright at the nearest free spot, and one whose reset
    // interval has come (resetStep) at its reset position.
    void step();
    // Where the reset interval puts the buggy; 0 steps: never.
    void setPeriodicReset(u32 steps, const Triple& position)
    {
        resetStep_ = steps;
        resetPos_ = position;
    }
    // The ground below a position (false when none within reach).
    bool groundBelow(const Triple& position, Triple* point, Triple* normal);
    // Slow, with something in the way of a sphere of 0.5 swept between its wheels.
    bool stuckAt(s64 step);
    // Resets done so far, and the step of the last one.
    int resets() const { return resets_; }
    s64 lastResetStep() const { return lastReset_; }

    BuggyPose poseAt(s64 step);
    PoxRovivRoot* root() { return root_; }
    PoxRovivBall* ball(u32 index) { return index < BuggyBallCount ? balls_[index] : nullptr; }
    BuggyEngine& engine() { return engine_; }
    BuggyWheel& wheel(u32 index) { return wheels_[index]; }
    const BuggyTuning& tuning() const { return tuning_; }

    // PixBuggyEngineOwner
    bool carriedAt(s64 step) override;
    u32 driverSeatStateAt(s64 step) override;
    double forwardSpeedAt(s64 step) override;
    void pedalsAt(s64 step, double* brake, double* gasPedal) override;
    void afterEngineStep(s64 step) override { (void)step; }
    void engineInvalidated(s64 step) override;
    // PixBuggyWheelOwner
    BuggyWheelInputs wheelInputsAt(s64 step, bool front) override;
    // PixBuggyChassisOwner
    BuggyChassisInputs chassisInputsAt(s64 step) override;
    // PixBuggyFreeSpotWorld, over the colliders around the chassis
    bool sphereFree(const Triple& position, double radius) override;
    Triple groundBelow(const Triple& position) override;
    Triple upAt(const Triple& position) override;

private:
    BuggyUiDasp controlsAt(s64 step);
    void gatherAround(const Triple& position, double radius);
    void applyTuning();
    // The balls on the root: placement, main body, tyre and chassis responses, springs, tuning.
    void attachBalls();

    PoxRovivRoot* root_ = nullptr;
    PoxRovivBall* balls_[BuggyBallCount] = {};
    PoxRovivSpring* springs_[BuggySpringCount] = {};
    BuggyWheel wheels_[4];
    BuggyChassisBallUser chassisUser_;
    BuggyEngine engine_;
    BuggyTuning tuning_;
    PixBuggyControls* controls_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 resetStep_ = 0;
    Triple resetPos_{0, 0, 0};
    int resets_ = 0;
    s64 lastReset_ = 0;
    bool registered_ = false;
    bool detached_ = false;  // the balls' helpers were reset by a stop
    bool framed_ = false;
    RovivColliderBuffer<10> near_;
};
