// The avatar's brain: turns the locomotion advice of the avatar's controls into a small per-step
// state (mode, count, step, strafe and turn rates), computed the same way on every host inside the
// physics state log, and from that state drives the avatar's physics ball (ground, walls, jumps,
// landings, tumbles) and feeds the gait.
#pragma once

#include "Av3/Av3BodyPose.h"
#include "Av3/Av3BrainDasp.h"
#include "Av3/Av3Footsteps.h"
#include "Av3/Av3Gait.h"
#include "Av3/AvatarUi1.h"
#include "Av3/PixAv3LocomotionAdvice.h"
#include "Av3/PixRovivLocomotionAdvisor.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivDanimLog.h"
#include "Roviv/RovivStateManImpl.h"
#include "ZamtaBase/ZamtaBase.h"

class Av3Skeleton;
class PixAv3AnimationStyleSource;
class PixAv3BrainUser;
class PixAv3FootstepGate;
class PixHumanoidPoseAdvisor;
class PiDobDanimSink;
class PixDecalManager;
class PiForceFeedbackConstant;
class PiForceFeedbackManager;
class PixEnvironment;
class PiWobPresence;
class WobClock;
class PixHumanoid;
class PixRovivCompass;
class PixRovivOrientedPointSource;
class PixSuiGoalOrientationSource;

enum Av3BrainMode : s32
{
    Av3BrainOnGround = 0,
    Av3BrainJumping = 1,
    Av3BrainFalling = 2,
    Av3BrainLanding = 3,
    Av3BrainTumbling = 4,
    Av3BrainGettingUp = 5,
    Av3BrainHeld = 6,
};

enum Av3GaitState : u32
{
    Av3GaitStand = 1,
    Av3GaitTurn = 2,
    Av3GaitWalk = 3,
    Av3GaitRun = 4,
    Av3GaitRagdoll = 5,
    Av3GaitSprint = 6,
};

// One step's brain state as the log keeps it (48 bytes).
struct Av3BrainState
{
    s32 mode;
    double stepRate;
    double strafeRate;
    double turnRate;
    u8 count;
    double displayTurnRate;
};
static_assert(sizeof(Av3BrainState) == 48);

// The tuning the brain keeps of the avatar's controls' tuning.
struct Av3BrainTuning
{
    double turningScale = 0.0;
    double turnReductionStart = 0.0;
    double turnReductionPercent = 0.0;
    double runSpeedMax = 0.0;
    double jumpStrengthFactor = 1.0;
};

class Av3Brain;

// Turn advice toward a locomotion controller's requested facing.
class Av3BrainLocomotionAdviceInterpreter final : public PixAv3LocomotionAdvice
{
public:
    explicit Av3BrainLocomotionAdviceInterpreter(Av3Brain* brain) : brain_(brain) {}
    double forwardAdvice(s64) override { return 0.0; }
    double turnAdvice(s64 step) override;
    double strafeAdvice(s64) override { return 0.0; }
    bool jumpAdvice(s64) override { return false; }
    bool secondFlag(s64) override { return false; }
    int adviceValue(s64) override { return 0; }
    void goalOrientation(s64, FastOri*) override {}
    void adviceNote(u32) override {}
    void resetAt(s64) override {}

private:
    Av3Brain* brain_;
};

class Av3Brain final : public PixRovivStateManUser, public PixRovivCollisionHandler, public PixRovivContactResponder
{
public:
    Av3Brain(const Av3Brain&) = delete;
    Av3Brain& operator=(const Av3Brain&) = delete;
    void release();

    AvatarUi1* avatarUi() { return ui_; }
    // Registers the 48-byte state with the log, hands the log to the controls, and takes over the
    // ball's contact handling (null: none). The ragdoll's balls belong to the root; they are set up
    // when operating starts (the avatar registers them with its physics object).
    void setRovivObject(PixRovivStateMan* stateMan, PoxRovivBallHelper* ball, PixRovivBallRoot* root = nullptr);
    void setHumanoid(PixHumanoid* humanoid) { humanoid_ = humanoid; }
    void setBrainUser(PixAv3BrainUser* user) { user_ = user; }
    void setSkeleton(Av3Skeleton* skeleton) { skeleton_ = skeleton; }
    // The avatar's body: its position and orientation at a step.
    void setRovivBody(PixRovivOrientedPointSource* body) { body_ = body; }
    void setCompass(PixRovivCompass* compass) { compass_ = compass; }
    void setDoid(u64 doid) { doid_ = doid; }
    // The world clock of the environment dates the sit records.
    void setEnvironment(PixEnvironment* environment);
    // The force-feedback manager of the avatar's view context (none: no effects), taken when
    // operating starts.
    void setForceFeedbackManager(PiForceFeedbackManager* manager) { forceFeedback_ = manager; }
    // The two constant effects made while operating (the first is the footstep thump), or null.
    PiForceFeedbackConstant* forceFeedbackEffect(int i) const { return i == 0 || i == 1 ? effects_[i] : nullptr; }
    // A sit animation record (code 32) is kept under its step, expanded from its 12 bits to the
    // step nearest the clock's, and the log computes from that step again; false for other codes
    // and for records the danim log refuses.
    bool danimSink(const Av3BrainDanim& danim);
    // The code of the brain's records inside the avatar's records (the avatar gives 131), and the
    // sink of the avatar's animation records.
    void setNestedCode(u32 code) { nestedCode_ = code; }
    void setAnimationRecordSink(PiDobDanimSink* sink) { animationSink_ = sink; }
    // A sit event record (code 16) goes on at once as the avatar's animation record carrying the
    // brain's sit animation record (code 32) with the same words; false for other codes, when
    // there is no sink or the sink refuses it (the buffer is freed then).
    bool deveSink(const Av3BrainDeve& deve);
    // The sit record kept for the step (the step and sit words), or null.
    const Av3BrainSit* sitAt(s64 step) const { return static_cast<const Av3BrainSit*>(danims_.danimAtStep(step)); }
    // The body's no-tumble flag.
    void setNoTumble(bool flag) { noTumble_ = flag; }
    void setUiTuning(const AvatarUi1Tuning& ui, const Av3BrainTuning& brain);
    const Av3BrainTuning& tuning() const { return tuning_; }

    // Run modes: 3 starts operating, 1 stops and resets the per-step fields; runMode answers 2 or 3.
    void setRunMode(int mode);
    int runMode() const { return runMode_; }
    // Steps the controls; twenty steps after the trackers were last placed their tracking stops.
    void step();

    // The body's pose: the gait animates the step and hands the pose to the body pose's passes
    // (the arms, the ragdoll), whose mixer takes the blend requests.
    Av3Gait& gait() { return gait_; }
    Av3BodyPose& bodyPose() { return bodyPose_; }
    PixControllableSkeleton* controllableSkeleton() { return &bodyPose_.trackers(); }
    void updateLimbLengths() { bodyPose_.trackers().updateLimbLengths(); }
    void poseAtStep(s64 step, s64 viewStep, PixAv3AnimationStyleSource* styles, PixAv3FootstepGate* gate,
                    SkeletonPose* pose);
    // The pass after animation (the three pose advisors: lower body, upper body, head; null: none):
    // fades, the feet fitted to the ground of the latest physics step, the root's motion.
    void postProcessPose(s64 step, s64 viewStep, SkeletonPose* pose, PixHumanoidPoseAdvisor* const advisors[3]);
    // The last posed step posed again with the mixer held, then the feet fitted again; other steps
    // are left alone.
    void reposeAtStep(s64 step, SkeletonPose* pose);
    // The six trackers to their joints' bind-pose places at the step (from the pose when they start
    // tracking again; null: the bind pose).
    void placeTrackers(s64 step, const SkeletonPose* pose) { bodyPose_.trackers().placeTrackers(step, pose); }
    void reachToward(s64 step, const Triple& target, const Triple& direction)
    {
        bodyPose_.reachToward(step, target, direction);
    }

    void resetStateAtStep(s64 step);
    void setModeAtStep(s64 step, s32 mode);
    void noteTurnRate();
    double displayTurnRate(s64 step);
    void goalOrientationAtStep(s64 step, FastOri* orientation);
    u32 groundCode(s64 step);
    bool isMoving(s64 step);
    bool notHeld(s64 step, bool* flag);
    const Av3BrainState* stateAt(s64 step);
    u32 stateIndex() const { return stateIndex_; }

    // The per-step physics: contact classification, wanted velocity and fall-over checks, then
    // the contact handling of the mode. motionGiven: the velocity and turn are given.
    void physicsStep(RovivBallContactState* contacts, bool motionGiven, const Triple& velocity, double turn);
    void handleContacts(RovivBallContactState* contacts);

    // Working values of the latest physics step.
    bool touchingGround() const { return ground_ >= 0; }
    bool wallContact() const { return wall_ >= 0; }
    double groundRelativeSpeed() const { return groundRelativeSpeed_; }
    double horizontalSpeed() const { return horizontalSpeed_; }
    double slope() const { return slope_; }
    const Triple& wantedVelocity() const { return wanted_; }
    u32 gaitKind() const { return gaitKind_; }
    u32 gaitState() const { return gaitState_; }
    u32 turnDirection() const { return turnDirection_; }
    u32 strafeDirection() const { return strafeDirection_; }
    // The largest blend asked since it was last taken.
    u32 blendRequest() const { return blend_; }
    u32 takeBlendRequest()
    {
        const u32 b = blend_;
        blend_ = 0;
        return b;
    }
    u32 secondBlendRequest() const { return blend2_; }
    // Counts the second request down by one; true while it was running.
    bool takeSecondBlendStep()
    {
        if (blend2_ == 0)
            return false;
        --blend2_;
        return true;
    }
    void askBlend(u32 frames)
    {
        if (frames > blend_)
            blend_ = frames;
    }
    double standingHeight() const { return standingHeight_; }

    // The gait from the speeds of a physics step (forward, sideways, turn).
    void feedGait(double forward, double sideways, double turn);
    // The gait state change for a new step (the part of the gait update that needs no animation);
    // false when the update ends there (starting to move slower than 0.1 from standing).
    bool updateGaitState(s64 step);
    // A change that waits for the stride (walk to run, run to sprint, sprint to run), or 0.
    u32 pendingGaitState() const { return pendingGait_; }
    // At a half stride: the pending change applies when more than 5 steps passed since the last
    // change (blend 5).
    void strideHalfPassed(s64 step);
    // Enters (state 5) or leaves (state 3) the ragdoll gait.
    void setGaitState(u32 state, s64 step);
    s64 gaitChangeStep() const { return gaitChangeStep_; }
    double stridePhase() const { return stridePhase_; }
    void setStridePhase(double phase) { stridePhase_ = phase; }
    double turnPhase() const { return turnPhase_; }
    void setTurnPhase(double phase) { turnPhase_ = phase; }
    // The turn value of the latest physics step.
    double turnValue() const { return turnValue_; }
    double lateralSpeed() const { return lateralSpeed_; }
    // The ground contact point of the latest physics step.
    const Triple& groundPoint() const { return groundPoint_; }
    // The latest step the physics handled.
    s64 lastPhysicsStep() const { return currentStep_; }
    WobClock* clock() const { return clock_; }

    // PixRovivStateManUser
    const char* rovivUserName() override { return "Av3Brain"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

    // PixRovivCollisionHandler
    void afterCollisions(RovivBallContactState* state) override;
    bool beforeCollisions(s64, const RovivMedium&) override { return true; }
    void atStoring(RovivBallContactState*) override {}
    // PixRovivContactResponder: the medium forces and contact handling were applied after the
    // collisions.
    void respond(RovivBallContactState*) override {}

    static double quantiseRate(double v);
    static double quantiseTurn(double v);

private:
    friend class Av3BrainLocomotionAdviceInterpreter;
    friend Av3Brain* NewAv3Brain(PoxSuiTunnel* tunnel);
    explicit Av3Brain(PoxSuiTunnel* tunnel);
    ~Av3Brain();

    void startOperating();
    void stopOperating();
    void resetPerStepFields();
    void deriveSkeletonValues();
    // The avatar's orientation and position at a step.
    void placementAt(s64 step, Triple* position, FastOri* orientation);
    Triple upAt(const Triple& position, s64 step);
    double turnValue(s64 step, const Av3BrainState& previous);
    void classifyContacts(RovivBallContactState* contacts, Av3BrainState* state);
    void computeWanted(RovivBallContactState* contacts, const Av3BrainState& state);
    void fallOverChecks(RovivBallContactState* contacts, Av3BrainState* state);
    void groundFollow(RovivBallContactState* contacts, const Av3BrainState& state, double targetHeight);
    void tumble(Av3BrainState* state)
    {
        state->mode = Av3BrainTumbling;
        askBlend(10);
    }

    AvatarUi1* ui_ = nullptr;
    Av3BrainLocomotionAdviceInterpreter* interpreter_ = nullptr;
    int runMode_ = 2;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 stateIndex_ = RovivStateManNoUser;
    PoxRovivBallHelper* ball_ = nullptr;
    PixHumanoid* humanoid_ = nullptr;
    PixAv3BrainUser* user_ = nullptr;
    Av3Skeleton* skeleton_ = nullptr;
    PixRovivOrientedPointSource* body_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PixSuiGoalOrientationSource* goalSource_ = nullptr;
    PixRovivBallRoot* ragdollRoot_ = nullptr;
    bool ragdollBuilt_ = false;
    Av3BodyPose bodyPose_;
    Av3Gait gait_{this};
    PixAv3AnimationStyleSource* styles_ = nullptr;
    PixAv3FootstepGate* gate_ = nullptr;
    u64 doid_ = 0;
    bool noTumble_ = false;
    Av3BrainTuning tuning_;
    bool tuningReceived_ = false;
    s64 forcedStep_ = 0;
    s32 forcedMode_ = 256;
    RovivLocomotionRequest request_;
    RovivDanimLog danims_{sizeof(Av3BrainSit)};
    WobClock* clock_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixDecalManager* decals_ = nullptr;  // with footprints on
    Av3Footsteps sounds_;                // loaded while operating with a sound manager
    s64 soundedLandingStep_ = 0;         // the latest steps that sounded (recomputes stay silent)
    s64 soundedTumbleStep_ = 0;
    PiForceFeedbackManager* forceFeedback_ = nullptr;
    PiForceFeedbackConstant* effects_[2] = {nullptr, nullptr};
    u32 nestedCode_ = 0;
    PiDobDanimSink* animationSink_ = nullptr;

    // Skeleton values.
    double standingHeight_ = 1.02;
    double bodyRadius_ = 0.3;
    double lowestContact_ = -0.612;
    double highestContact_ = 1.02;

    // Working values of the latest physics step.
    Av3BrainState* current_ = nullptr;
    s64 currentStep_ = 0;
    Triple right_{1, 0, 0}, up_{0, 1, 0}, back_{0, 0, 1};
    int ground_ = -1;
    int wall_ = -1;
    int ceiling_ = -1;
    double groundAlong_ = 0.0;
    Triple groundPoint_{0, 0, 0};
    PiWobPresence* groundObject_ = nullptr;  // the ground contact's other party
    u8 groundSurface_ = 0;                   // and its surface flag (footprints taken)
    double wallRatio_ = 0.0;
    double ceilingAlong_ = 0.0;
    Triple groundNormal_{0, 1, 0}, groundForward_{0, 0, 1}, groundUp_{0, 1, 0}, groundLateral_{1, 0, 0};
    double slope_ = 0.0;
    Triple groundRelative_{0, 0, 0}, planar_{0, 0, 0};
    double normalSpeed_ = 0.0;
    double horizontalSpeed_ = 0.0;
    double lateralSpeed_ = 0.0;
    double groundRelativeSpeed_ = 0.0;
    Triple wanted_{0, 0, 0};
    double targetHeight_ = 0.0;

    // Gait.
    u32 gaitKind_ = 1;
    u32 gaitState_ = Av3GaitStand;
    s64 gaitChangeStep_ = 0;
    u32 pendingGait_ = 0;
    u32 turnDirection_ = 0;
    int turnCounter_ = 3;
    u32 lastTurnSeen_ = 0;
    double turnValue_ = 0.0;
    u32 strafeDirection_ = 0;
    double stridePhase_ = 0.0;
    double turnPhase_ = 0.0;
    u32 blend_ = 0;
    u32 blend2_ = 0;
};

Av3Brain* NewAv3Brain(PoxSuiTunnel* tunnel = nullptr);
