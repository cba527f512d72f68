// The avatar's orientation by step: kept as a 16-byte state in the body's physics log, turned each
// step by the brain's display turn rate or set by the whole-avatar controller, and quantised to the
// fine packed form so that every copy holds the same value. It offers the goal orientation the
// brain turns toward (the pilot's advised heading and pitch), and gives the brain its orientation
// advice once per advice step.
#pragma once

#include "Av3/PixSuiGoalOrientationSource.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivStateManImpl.h"

class AvatarUi1;
class StringId;

// What the orientation reads of its avatar.
class PixAv3OrientationHost
{
public:
    // The body's position at a step; false when the step is not logged.
    virtual bool orientationPositionAt(s64 step, Triple* position) = 0;
    // The world's up direction at a position; whether it can differ from +y (a compass is set).
    virtual Triple orientationUpAt(const Triple& position, s64 step) = 0;
    virtual bool orientationUpVaries() { return true; }
    // Makes sure the body has computed the step (the brain notes its turn rate there).
    virtual void orientationBodyStep(s64 step) = 0;
    // The brain's turn for the step, in degrees; and its controls, which keep the advised look.
    virtual double orientationDisplayTurnRate(s64 step) = 0;
    virtual AvatarUi1* orientationControls() = 0;
    // A face of the whole-avatar controller at the step, or null.
    virtual void* orientationControllerFace(s64 step, const StringId& name) = 0;
    // The physics step P, the world step and the clock's lead of the user's input.
    virtual u64 orientationPhysicsStep() = 0;
    virtual s64 orientationWorldStep() = 0;
    virtual s64 orientationClockLead() = 0;
    // Whether a heading set on the avatar is also advised to its brain (while operating).
    virtual bool orientationAdvisesOnSet() = 0;
    // The visible step V (0 when unknown) and the pilot's active tool.
    virtual s64 orientationVisibleStep() { return 0; }
    virtual PixWobTool* orientationActiveTool() { return nullptr; }

protected:
    ~PixAv3OrientationHost() = default;
};

// The orientation of a frame turned about its own up axis by heading, then pitched (degrees).
FastOri Avatar3TurnedFrame(const FastOri& frame, double heading, double pitch);
// The frame whose up is the given direction (the identity for +y).
FastOri Avatar3LocalFrame(const Triple& up);
// Heading and pitch of an orientation relative to a frame (degrees).
void Avatar3HeadingPitch(const FastOri& frame, const FastOri& orientation, double* heading, double* pitch);
// Packed into the fine wire form and unpacked again.
FastOri Avatar3QuantisedOrientation(const FastOri& orientation);

class Avatar3Orientation final : public PixRovivStateManUser, public PixSuiGoalOrientationSource
{
public:
    explicit Avatar3Orientation(PixAv3OrientationHost* host) : host_(host) {}

    // Registers the 16-byte state with the body's log (null: none); forgets what was cached.
    void setStateMan(PixRovivStateMan* stateMan);
    u32 stateIndex() const { return index_; }

    // The orientation at a step: computed when needed outside the log's own passes; inside them
    // the step's state as far as it is known, else the step before. Identity without a log.
    FastOri orientationAt(s64 step);
    // Its heading relative to the local frame at the body's position then (degrees).
    double headingAt(s64 step);
    // The orientation at the step becomes the local frame there turned by the heading; while
    // operating the brain is advised that heading with the orientation's pitch plus 10.
    void setHeading(s64 step, double heading);
    // The brain is advised, for the step, the orientation's heading then with its pitch plus 10.
    void reAim(s64 step);
    // The local frame at a position turned by a heading, quantised as the steps keep it.
    FastOri headingOrientation(const Triple& position, s64 step, double heading);

    // PixSuiGoalOrientationSource: the physics step P, and the local frame at the body's position
    // turned by the advised heading and pitch for a step, computed once per step.
    s64 stepNumber() override;
    bool goalOrientationAt(s64 step, FastOri* orientation) override;
    bool currentGoalOrientation(FastOri* orientation) override;
    const SuiGoalRecord* goalRecord() override;

    // The pilot's look: the heading and pitch it steers to, relative to the local frame, with the
    // look-around velocities of the sample (non-zero while the view still turns).
    void steer(double heading, double pitch, double yawVelocity = 0.0, double pitchVelocity = 0.0);
    // A turn to an orientation from a step on (teleports).
    void requestTurnTo(const FastOri& orientation, s64 step);
    // The orientation the step takes, whatever turns or controls the avatar then (a teleport's
    // departure on the pilot's avatar). One step is held at a time.
    void holdAt(s64 step, const FastOri& orientation);
    s64 holdStep() const { return holdStep_; }
    // The orientation reference captured from the pose: used from the step after the current one.
    void setReference(const FastOri& orientation);
    bool referenceSet() const { return referenceStep_ != 0; }
    // The body is computing the step: asked for that step's orientation meanwhile, the orientation
    // answers the step before (the turn of the step is known only once the body has moved).
    void setBodyStep(s64 step) { bodyStep_ = step; }

    // The advice of the pilot's avatar: at most once for each advice step A (world step + lead + 1).
    // False when nothing was advised.
    bool advise();
    s64 lastAdviceStep() const { return lastAdvice_; }
    double yawVelocity() const { return yawVelocity_; }
    double pitchVelocity() const { return pitchVelocity_; }

    // Everything back to the start.
    void reset();

private:
    struct State
    {
        float x, y, z, w;
    };
    static_assert(sizeof(State) == 16);
    // The last free turn and the last quantisation, by their exact inputs: a standing or steadily
    // turning avatar asks the same again on most steps.
    struct TurnMemo
    {
        bool valid = false;
        FastOri frameBefore = FastOri::identity(), previous = FastOri::identity(), frameNow = FastOri::identity();
        double turn = 0.0;
        FastOri result = FastOri::identity();
    };
    struct QuantMemo
    {
        bool valid = false;
        FastOri given = FastOri::identity(), result = FastOri::identity();
    };
    FastOri freeTurn(const FastOri& frameBefore, const FastOri& previous, const FastOri& frameNow, double turn);
    FastOri quantised(const FastOri& orientation);
    FastOri localFrameAt(s64 step);
    FastOri stepOrientation(s64 step, const FastOri& previous);
    bool controlledAt(s64 step);
    const State* loggedState(s64 step);
    void clearVelocities();

    // PixRovivStateManUser
    const char* rovivUserName() override { return "Avatar3"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

    PixAv3OrientationHost* host_;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 index_ = RovivStateManNoUser;
    // The goal of the last step asked.
    s64 goalStep_ = 0;
    FastOri goal_ = FastOri::identity();
    // The pilot's steering and look-around velocities, with the advice step they were given at.
    bool steered_ = false;
    double steerHeading_ = 0.0;
    double steerPitch_ = 0.0;
    double yawVelocity_ = 0.0;
    double pitchVelocity_ = 0.0;
    s64 velocityStep_ = 0;
    // The orientation reference and the turn-to request, with the steps they apply from.
    FastOri reference_ = FastOri::identity();
    s64 referenceStep_ = 0;
    FastOri turnTo_ = FastOri::identity();
    s64 turnToStep_ = 0;
    bool turnToPending_ = false;
    FastOri held_ = FastOri::identity();
    s64 holdStep_ = 0;
    s64 lastAdvice_ = 0;
    // Whether a whole-avatar controller held the avatar at the last advice.
    bool wasControlled_ = false;
    s64 bodyStep_ = 0;
    SuiGoalRecord record_;
    TurnMemo turnMemo_;
    QuantMemo quantMemo_;
};
