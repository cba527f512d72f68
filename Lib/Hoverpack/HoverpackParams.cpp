/*
 * Loads the hoverpack's tuning block from the configuration by walking one table that pairs a key
 * with a member of HoverpackParams. For each row the loader picks the real or the integer getter
 * by which member pointer is set, and passes the member's present value as the fallback, so the
 * defaults live in the struct alone. The values gather in a local block that is copied to the
 * caller at the end. The shared sound, seat and ball names are defined here too; like the table,
 * they are built from constants and need no start-up code to run first.
 */
#include "Hoverpack/HoverpackParams.h"

// An entry is known only by its position: nitro is 0, idle is 2 and lock is 8. Inserting or
// reordering names therefore shifts the meaning of an index used elsewhere. The bound 9 is
// repeated in the header's declaration and the two must agree; with fewer names than 9 the
// remaining pointers would be null.
const char16_t* const HoverpackSoundNames[9] = {u"nitro", u"nitroLoop", u"idle",   u"start", u"stop",
                                                u"yaw",   u"ground",    u"engine", u"lock"};
// The header's extern declaration gives this constant external linkage. Without that include, a
// const at namespace scope would be private to this file and its users would not link. The
// simulator looks the driver's seat up by this name.
const char16_t* const HoverpackDriverSeatName = u"driver";
// The simulator treats the ball of this name as the main one: its position is the origin of the
// local frame, and the ground plane friction and steering force act on it alone.
const char16_t* const HoverpackBoardBallName = u"root";
// The second ball the simulator needs. Its position relative to the board ball sets the board's
// tilt, since it serves as the bottom point when the orientation is built.
const char16_t* const HoverpackHangBallName = u"hangBall";

namespace {

// One field: a real or an integer.
struct Field
{
    // The spelling must match the configuration exactly. A misspelt key does not fail here; the
    // member just keeps its default.
    const char16_t* key;
    // Set for a double member and null for an integer one. A null member pointer differs from a
    // pointer to the first member, so boardBallRadius, at the very start of the struct, still
    // tests as set.
    double HoverpackParams::*real;
    // Looked at only when real is null, so a row must set exactly one of the two. A row with both
    // null would dereference a null member pointer in the loader.
    s32 HoverpackParams::*integer;
};

// A new tuning value needs a member with a default in HoverpackParams and a row here; a member
// without a row would stay at its default whatever the configuration says. The rows follow the
// struct's order, which makes a gap easy to spot, but the loader does not depend on it because
// each row names its own member. The pointer's column must fit the member's type: renderDebug and
// soundRandomSmoothingAmount are the integers and leave the first pointer null.
const Field kFields[] = {
    {u"boardBallRadius", &HoverpackParams::boardBallRadius, nullptr},
    {u"hangingBallRadius", &HoverpackParams::hangingBallRadius, nullptr},
    {u"boardBallNearByCollisionRadius", &HoverpackParams::boardBallNearByCollisionRadius, nullptr},
    {u"boardBallHeightAboveBoard", &HoverpackParams::boardBallHeightAboveBoard, nullptr},
    {u"hangingBallHeightBelowBoardBall", &HoverpackParams::hangingBallHeightBelowBoardBall, nullptr},
    {u"boardLength", &HoverpackParams::boardLength, nullptr},
    {u"boardWidth", &HoverpackParams::boardWidth, nullptr},
    {u"boardPrototypeFrontWidth", &HoverpackParams::boardPrototypeFrontWidth, nullptr},
    {u"boardPrototypeBackWidth", &HoverpackParams::boardPrototypeBackWidth, nullptr},
    {u"boardPrototypeHeight", &HoverpackParams::boardPrototypeHeight, nullptr},
    {u"boardPrototypeTipBack", &HoverpackParams::boardPrototypeTipBack, nullptr},
    {u"boardPrototypeLength", &HoverpackParams::boardPrototypeLength, nullptr},
    {u"turboFieldHeightMax", &HoverpackParams::turboFieldHeightMax, nullptr},
    {u"turboFieldDropOffHeight", &HoverpackParams::turboFieldDropOffHeight, nullptr},
    {u"turboFieldStrengthMax", &HoverpackParams::turboFieldStrengthMax, nullptr},
    {u"turboFieldDropOffPower", &HoverpackParams::turboFieldDropOffPower, nullptr},
    {u"idleFieldHeightMax", &HoverpackParams::idleFieldHeightMax, nullptr},
    {u"idleFieldDropOffHeight", &HoverpackParams::idleFieldDropOffHeight, nullptr},
    {u"idleFieldStrengthMax", &HoverpackParams::idleFieldStrengthMax, nullptr},
    {u"idleFieldDropOffPower", &HoverpackParams::idleFieldDropOffPower, nullptr},
    {u"idleFieldForceCutOffUpVelocity", &HoverpackParams::idleFieldForceCutOffUpVelocity, nullptr},
    {u"deadReckoningHeightBias", &HoverpackParams::deadReckoningHeightBias, nullptr},
    {u"centroidFriction", &HoverpackParams::centroidFriction, nullptr},
    {u"headingSpringConstant", &HoverpackParams::headingSpringConstant, nullptr},
    {u"headingFriction", &HoverpackParams::headingFriction, nullptr},
    {u"noRiderSpinDegreesPerStep", &HoverpackParams::noRiderSpinDegreesPerStep, nullptr},
    {u"keyboardTurnRate", &HoverpackParams::keyboardTurnRate, nullptr},
    {u"flyingGroundPlaneFriction", &HoverpackParams::flyingGroundPlaneFriction, nullptr},
    {u"brakingGroundPlaneFriction", &HoverpackParams::brakingGroundPlaneFriction, nullptr},
    {u"hangBallVerticalForceScale", &HoverpackParams::hangBallVerticalForceScale, nullptr},
    {u"turboFieldForceCutOffUpVelocity", &HoverpackParams::turboFieldForceCutOffUpVelocity, nullptr},
    {u"forwardForce", &HoverpackParams::forwardForce, nullptr},
    {u"steeringForce", &HoverpackParams::steeringForce, nullptr},
    {u"steeringForceHeadingVelocityMax", &HoverpackParams::steeringForceHeadingVelocityMax, nullptr},
    {u"hangBallGroundForceScale", &HoverpackParams::hangBallGroundForceScale, nullptr},
    {u"cameraUpDistance", &HoverpackParams::cameraUpDistance, nullptr},
    {u"cameraBackDistance", &HoverpackParams::cameraBackDistance, nullptr},
    {u"cameraFocusPullTightness", &HoverpackParams::cameraFocusPullTightness, nullptr},
    {u"cameraPitchFocusTightness", &HoverpackParams::cameraPitchFocusTightness, nullptr},
    {u"cameraPositionPullTightness", &HoverpackParams::cameraPositionPullTightness, nullptr},
    {u"goalOriPitchMin", &HoverpackParams::goalOriPitchMin, nullptr},
    {u"goalOriPitchMax", &HoverpackParams::goalOriPitchMax, nullptr},
    {u"goalOriPitchSpringConstant", &HoverpackParams::goalOriPitchSpringConstant, nullptr},
    {u"goalOriHeadingMin", &HoverpackParams::goalOriHeadingMin, nullptr},
    {u"goalOriHeadingMax", &HoverpackParams::goalOriHeadingMax, nullptr},
    {u"goalOriHeadingSpringConstant", &HoverpackParams::goalOriHeadingSpringConstant, nullptr},
    {u"udAnimationScale", &HoverpackParams::udAnimationScale, nullptr},
    {u"fbAnimationScale", &HoverpackParams::fbAnimationScale, nullptr},
    {u"cruiseHeightMax", &HoverpackParams::cruiseHeightMax, nullptr},
    {u"cruiseRiseRate", &HoverpackParams::cruiseRiseRate, nullptr},
    {u"cruiseFallRate", &HoverpackParams::cruiseFallRate, nullptr},
    {u"cruiseBackRate", &HoverpackParams::cruiseBackRate, nullptr},
    {u"cruiseDropRate", &HoverpackParams::cruiseDropRate, nullptr},
    {u"highAltitudeCruiseDropRate", &HoverpackParams::highAltitudeCruiseDropRate, nullptr},
    {u"highAltitudeCruiseClimbRate", &HoverpackParams::highAltitudeCruiseClimbRate, nullptr},
    {u"highAltitudeCruiseFallRate", &HoverpackParams::highAltitudeCruiseFallRate, nullptr},
    {u"highAltitudeCruiseBackRate", &HoverpackParams::highAltitudeCruiseBackRate, nullptr},
    {u"renderDebug", nullptr, &HoverpackParams::renderDebug},
    {u"udOffset", &HoverpackParams::udOffset, nullptr},
    {u"rollUdEffect", &HoverpackParams::rollUdEffect, nullptr},
    {u"towerRiseDistance", &HoverpackParams::towerRiseDistance, nullptr},
    {u"ledgeFallDistance", &HoverpackParams::ledgeFallDistance, nullptr},
    {u"latchHeightAboveGround", &HoverpackParams::latchHeightAboveGround, nullptr},
    {u"lookaheadDistance", &HoverpackParams::lookaheadDistance, nullptr},
    {u"testaheadDistance", &HoverpackParams::testaheadDistance, nullptr},
    {u"animobPosUpOffset", &HoverpackParams::animobPosUpOffset, nullptr},
    {u"translationResistanceVelMax", &HoverpackParams::translationResistanceVelMax, nullptr},
    {u"translationResistanceScale", &HoverpackParams::translationResistanceScale, nullptr},
    {u"masterSoundAmpScalar", &HoverpackParams::masterSoundAmpScalar, nullptr},
    {u"runningSoundRadius", &HoverpackParams::runningSoundRadius, nullptr},
    {u"idleSoundRadius", &HoverpackParams::idleSoundRadius, nullptr},
    {u"idleSoundAmp", &HoverpackParams::idleSoundAmp, nullptr},
    {u"soundRampDefaultStepSize", &HoverpackParams::soundRampDefaultStepSize, nullptr},
    {u"soundRampVolumeMin", &HoverpackParams::soundRampVolumeMin, nullptr},
    {u"soundPitchBendRampDefaultStepSize", &HoverpackParams::soundPitchBendRampDefaultStepSize, nullptr},
    {u"engineToIdleLapseSecs", &HoverpackParams::engineToIdleLapseSecs, nullptr},
    {u"soundXFadeDelta", &HoverpackParams::soundXFadeDelta, nullptr},
    {u"engineSoundAmpMin", &HoverpackParams::engineSoundAmpMin, nullptr},
    {u"engineSoundAmpMax", &HoverpackParams::engineSoundAmpMax, nullptr},
    {u"engineSoundPitchMin", &HoverpackParams::engineSoundPitchMin, nullptr},
    {u"engineSoundPitchMax", &HoverpackParams::engineSoundPitchMax, nullptr},
    {u"engineSoundHeightMax", &HoverpackParams::engineSoundHeightMax, nullptr},
    {u"engineSoundHeightPitchMin", &HoverpackParams::engineSoundHeightPitchMin, nullptr},
    {u"engineSoundHeightPitchMax", &HoverpackParams::engineSoundHeightPitchMax, nullptr},
    {u"yawSoundAmpMin", &HoverpackParams::yawSoundAmpMin, nullptr},
    {u"yawSoundAmpMax", &HoverpackParams::yawSoundAmpMax, nullptr},
    {u"yawSoundPitchMin", &HoverpackParams::yawSoundPitchMin, nullptr},
    {u"yawSoundPitchMax", &HoverpackParams::yawSoundPitchMax, nullptr},
    {u"groundSoundAmpMin", &HoverpackParams::groundSoundAmpMin, nullptr},
    {u"groundSoundAmpMax", &HoverpackParams::groundSoundAmpMax, nullptr},
    {u"groundSoundHeightMin", &HoverpackParams::groundSoundHeightMin, nullptr},
    {u"groundSoundHeightMax", &HoverpackParams::groundSoundHeightMax, nullptr},
    {u"groundSoundVelMin", &HoverpackParams::groundSoundVelMin, nullptr},
    {u"groundSoundVelMax", &HoverpackParams::groundSoundVelMax, nullptr},
    {u"nitroSoundAmp", &HoverpackParams::nitroSoundAmp, nullptr},
    {u"nitroLoopSoundAmp", &HoverpackParams::nitroLoopSoundAmp, nullptr},
    {u"startStopSoundAmp", &HoverpackParams::startStopSoundAmp, nullptr},
    {u"soundNoRiderAmpScalar", &HoverpackParams::soundNoRiderAmpScalar, nullptr},
    {u"soundNoRiderPitchScalar", &HoverpackParams::soundNoRiderPitchScalar, nullptr},
    {u"soundMotionThreshold", &HoverpackParams::soundMotionThreshold, nullptr},
    {u"soundHeightThreshold", &HoverpackParams::soundHeightThreshold, nullptr},
    {u"soundRandomPitchAmount", &HoverpackParams::soundRandomPitchAmount, nullptr},
    {u"soundRandomSmoothingAmount", nullptr, &HoverpackParams::soundRandomSmoothingAmount},
};

}  // namespace

// Neither pointer may be null, as both are used without a check. Whatever the caller's block held
// before is discarded, so a second call starts again from the defaults and not from the values of
// the first.
void ReadHoverpackParams(PixHoverVehicleConfig* link, HoverpackParams* params)
{
    // Default construction is what supplies the fallbacks, so this block must be fresh. Reading
    // straight into the caller's block would turn its old contents into fallbacks.
    HoverpackParams p;
    // Each row touches only its own member, so no value read here depends on another.
    for (const Field& f : kFields) {
        // The member serves as both fallback and target. For example, without a key
        // runningSoundRadius passes 40.0 in and gets 40.0 back, while a configured 55 replaces it.
        // No range is checked here, so the users of a value meet it as configured.
        if (f.real)
            p.*f.real = link->configNumber(f.key, p.*f.real);
        else
            p.*f.integer = link->configInteger(f.key, p.*f.integer);
    }
    *params = p;
}
