// The static-object animator: the helper that turns a placed object (a flag, a windmill, a turning
// sign) about an axis step by step, by the wind of the medium around it, gravity, inertia and
// friction, or at a constant speed. Its animation mode is an editable property, replicated by the
// source of truth with the record StaticobAnimator1Dasp.
#pragma once

#include "Staticob/StaticobAnimator1Dasp.h"

#include "Dira/PoxSubthobMan.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivContact.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PixWobPresenceDirectory;

enum StaticobAnimator1AnimationMode : u32
{
    StaticobAnimator1AnimationModeNone = 0,
    StaticobAnimator1AnimationModeFlag = 1,
    StaticobAnimator1AnimationModeWindmill = 2,
    StaticobAnimator1AnimationModeConstantRotation = 3,
    StaticobAnimator1AnimationModeCount = 4,
};

// "None", "Flag", "Windmill", "ConstantRotation"; null beyond them.
const WChar* StaticobAnimator1AnimationModeName(u32 mode);

// The owner (the placed object).
class PixStaticobAnimatorUser
{
public:
    // Where the record goes (the sink takes the buffer; a refused one is deleted).
    virtual PiTbufSink* animatorDaspSink() = 0;
    // The collision space the medium is read from.
    virtual PixWobPresenceDirectory* collisionSpace() = 0;
    // The direction whose part across the axis gravity pulls the flag by, at the position.
    virtual Triple directionAt(const Triple& position) = 0;
    // A 32-bit value of the step, for the script tick's phase.
    virtual u32 stepValue() = 0;

protected:
    ~PixStaticobAnimatorUser() = default;
};

// The current world step.
class PixStaticobAnimatorStepSource
{
public:
    virtual s64 currentStep() = 0;

protected:
    ~PixStaticobAnimatorStepSource() = default;
};

// The dira type of the source of truth.
constexpr u32 StaticobSourceOfTruthDiraType = 1;
// The medium is read from this many steps after the start on.
constexpr u32 StaticobMediumStartSteps = 4;
// Angular velocities are held within this many degrees per second.
constexpr double StaticobMaxAngularVelocity = 5400.0;
constexpr u32 StaticobAnimatorModeCode = 32;

class StaticobAnimator1 final : public PixSubthob
{
public:
    StaticobAnimator1();

    void setAnimatorUser(PixStaticobAnimatorUser* user) { user_ = user; }
    void setStepSource(PixStaticobAnimatorStepSource* source) { stepSource_ = source; }
    // The tick phase: doid + 8 x index, plus 3 above index 4.
    void setWorkIndex(u32 index);
    u32 tickPhase() const { return tickPhase_; }
    void setAnimationMode(u32 mode, const Triple& axis);
    u32 animationMode() const { return mode_; }
    void setAnimating(bool animating) { animating_ = animating; }
    // Also resets the current orientation, the angle and the angular velocity.
    void setBaseOrientation(const FastOri& orientation);
    void setPosition(const Triple& position);
    const FastOri& currentOrientation() const { return current_; }
    double angle() const { return angle_; }
    double angularVelocity() const { return angularVelocity_; }
    void setAngle(double degrees) { angle_ = degrees; }
    void setAngularVelocity(double degreesPerSecond) { angularVelocity_ = degreesPerSecond; }
    // Stores 1 / inertia.
    void setInertia(double inertia) { inverseInertia_ = inertia != 0.0 ? 1.0 / inertia : 0.0; }
    double inverseInertia() const { return inverseInertia_; }
    void setFriction(double friction) { friction_ = friction; }
    void setConstantRotation(double degreesPerStep) { constantRotation_ = degreesPerStep; }
    // Record codes become index x 256 + 32.
    void setDaspCodeBase(u32 index) { codeBase_ = index * 256; }
    // A received record: the mode when its code is 32.
    void receiveAnimatorDasp(const StaticobAnimator1Dasp& record);
    // The record's bytes from the code's last byte on.
    Result receiveAnimatorDaspBytes(const u8* data, u32 length);
    const RovivMedium& medium() const { return medium_; }

    // The editable property "mode" (index 0): 3 when stored, 1 for a value of 4 or more, 0 for
    // another index.
    int setModeProperty(int index, u32 value);
    bool modeProperty(int index, u32* value) const;

    // --- PixSubthob ---
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId& name, s32 index) override;
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64 doid) override;
    void setDiraType(u32 type) override { diraType_ = type; }
    // Once the mode is known (received or edited).
    bool readyToGoOperating() override { return hasValue_; }
    int step() override;

private:
    void rotate();

    PixStaticobAnimatorUser* user_ = nullptr;
    PixStaticobAnimatorStepSource* stepSource_ = nullptr;
    int runMode_ = 2;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 tickPhase_ = 0;
    u32 codeBase_ = 0;
    u32 mode_ = StaticobAnimator1AnimationModeNone;
    bool hasValue_ = false;
    bool changed_ = false;
    bool animating_ = false;
    Triple axis_ = Triple(0, 1, 0);
    Triple position_ = Triple(0, 0, 0);
    bool hasPosition_ = false;
    FastOri base_ = FastOri::identity();
    FastOri current_ = FastOri::identity();
    double angle_ = 0.0;
    double angularVelocity_ = 0.0;
    double inverseInertia_ = 2.0;
    double friction_ = 0.0;
    double constantRotation_ = 0.0;
    RovivMedium medium_;
    u32 mediumSteps_ = 0;
};

// A new animator, Frozen.
StaticobAnimator1* NewStaticobAnimator1();
