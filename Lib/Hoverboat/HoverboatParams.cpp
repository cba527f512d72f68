/*
 * Fills a HoverboatParams from the vehicle's configuration. A table pairs each key with a pointer
 * to the member it sets, and one loop reads all the real values through it, while the integer
 * settings are read by hand around and inside that loop. Everything is gathered in a local object
 * and copied to the caller at the end. HoverboatInteractable::initialize() accepts a tuning block
 * only if its length is exactly sizeof(HoverboatParams), so a change to that type must reach the
 * writer and the reader of the block together. The name arrays stand apart from this reading.
 */
#include "Hoverboat/HoverboatParams.h"

// A sound is identified by its position, from 0 for "thrust" to 11 for "unlock", so inserting or
// reordering a name changes the index of those after it. The size is written out: a thirteenth
// name would not compile, while a missing one would leave a null pointer at the end.
const char16_t* const HoverboatSoundNames[12] = {u"thrust", u"thrustBoost", u"startUp", u"shutDown",
                                                 u"ambient", u"ambientPhaser", u"roll", u"pitch",
                                                 u"turn", u"rise", u"lock", u"unlock"};
// Position matters here too: "frontLeft" is 0, "frontRight" is 1 and "root" is 2. The first two
// are also seat names in the next array, so the text alone does not tell a ball from a seat.
const char16_t* const HoverboatBallNames[3] = {u"frontLeft", u"frontRight", u"root"};
// The driver comes first here, while kSeatTitles, which titles the interactions, has "Drive" last.
// Index 0 is the driver in this array but "Left front" in that one, so an index must not be
// carried from one to the other.
const char16_t* const HoverboatSeatNames[5] = {u"driver", u"frontLeft", u"frontRight", u"backLeft", u"backRight"};

namespace {

// One row of the table: the text to look up and the place to put the result. A pointer to member
// belongs to no particular object, so the same constant table can serve any HoverboatParams.
struct Real
{
    // Points at a string literal, which lives as long as the program, so nothing has to own or
    // free it.
    const char16_t* key;
    // Takes only members of type double; a member of another type would not compile here. The
    // compiler cannot check that the key and the member belong together, so a row with the wrong
    // member of the same type would build and fill the wrong setting.
    double HoverboatParams::*field;
};

// Each row spells the key exactly like its member. A real setting added to HoverboatParams needs a
// row here, or it keeps its starting value whatever the configuration says. Values are stored as
// they are read, without scaling or clamping, so they must already be in the units their users
// expect: chaseOriNoDriverPitchDownDegrees, for one, goes straight into setHpr() as an angle. The
// row for ambientSoundVolumeRampFactor has a second role, since the loop in ReadHoverboatParams()
// reads the phaser flag when it meets that row; without the row the flag would not be read.
const Real kReals[] = {
    {u"frontBallRadius", &HoverboatParams::frontBallRadius},
    {u"rearBallRadius", &HoverboatParams::rearBallRadius},
    {u"debugBoatEngineWidth", &HoverboatParams::debugBoatEngineWidth},
    {u"debugBoatEngineHeight", &HoverboatParams::debugBoatEngineHeight},
    {u"debugBoatEngineLength", &HoverboatParams::debugBoatEngineLength},
    {u"debugBoatEngineXOffset", &HoverboatParams::debugBoatEngineXOffset},
    {u"debugBoatEngineYOffset", &HoverboatParams::debugBoatEngineYOffset},
    {u"debugBoatEngineZOffset", &HoverboatParams::debugBoatEngineZOffset},
    {u"debugBoatWidth", &HoverboatParams::debugBoatWidth},
    {u"debugBoatHeight", &HoverboatParams::debugBoatHeight},
    {u"debugBoatLength", &HoverboatParams::debugBoatLength},
    {u"debugBoatThickness", &HoverboatParams::debugBoatThickness},
    {u"debugBoatXOffset", &HoverboatParams::debugBoatXOffset},
    {u"debugBoatYOffset", &HoverboatParams::debugBoatYOffset},
    {u"debugBoatZOffset", &HoverboatParams::debugBoatZOffset},
    {u"deadReckoningHeightBias", &HoverboatParams::deadReckoningHeightBias},
    {u"hillHuggingHeight", &HoverboatParams::hillHuggingHeight},
    {u"launchHeight", &HoverboatParams::launchHeight},
    {u"altitudeAboveSeaLevelMax", &HoverboatParams::altitudeAboveSeaLevelMax},
    {u"corneringAbility", &HoverboatParams::corneringAbility},
    {u"pillowRampThickness", &HoverboatParams::pillowRampThickness},
    {u"pillowForceMax", &HoverboatParams::pillowForceMax},
    {u"pillowRampUpVelocityMax", &HoverboatParams::pillowRampUpVelocityMax},
    {u"autoLandHeightThreshold", &HoverboatParams::autoLandHeightThreshold},
    {u"autoLandSpeedThreshold", &HoverboatParams::autoLandSpeedThreshold},
    {u"fixedCameraForwardOffset", &HoverboatParams::fixedCameraForwardOffset},
    {u"fixedCameraUpOffset", &HoverboatParams::fixedCameraUpOffset},
    {u"flyingGroundPlaneFriction", &HoverboatParams::flyingGroundPlaneFriction},
    {u"brakingGroundPlaneFriction", &HoverboatParams::brakingGroundPlaneFriction},
    {u"speedLimit", &HoverboatParams::speedLimit},
    {u"speedLimitFriction", &HoverboatParams::speedLimitFriction},
    {u"keyboardTurnRate", &HoverboatParams::keyboardTurnRate},
    {u"backSinkSpeed", &HoverboatParams::backSinkSpeed},
    {u"forwardForce", &HoverboatParams::forwardForce},
    {u"backwardForce", &HoverboatParams::backwardForce},
    {u"chaseCameraUpOffset", &HoverboatParams::chaseCameraUpOffset},
    {u"chaseCameraUpDistance", &HoverboatParams::chaseCameraUpDistance},
    {u"chaseCameraBackDistance", &HoverboatParams::chaseCameraBackDistance},
    {u"chaseCameraFocusPullTightness", &HoverboatParams::chaseCameraFocusPullTightness},
    {u"chaseCameraOriChaseTightness", &HoverboatParams::chaseCameraOriChaseTightness},
    {u"chaseCameraPitchFocusTightness", &HoverboatParams::chaseCameraPitchFocusTightness},
    {u"chaseCameraPositionPullTightness", &HoverboatParams::chaseCameraPositionPullTightness},
    {u"fixedCameraUpDistance", &HoverboatParams::fixedCameraUpDistance},
    {u"fixedCameraBackDistance", &HoverboatParams::fixedCameraBackDistance},
    {u"fixedCameraFocusPullTightness", &HoverboatParams::fixedCameraFocusPullTightness},
    {u"fixedCameraOriChaseTightness", &HoverboatParams::fixedCameraOriChaseTightness},
    {u"fixedCameraPitchFocusTightness", &HoverboatParams::fixedCameraPitchFocusTightness},
    {u"fixedCameraPositionPullTightness", &HoverboatParams::fixedCameraPositionPullTightness},
    {u"goalOriPitchMin", &HoverboatParams::goalOriPitchMin},
    {u"goalOriPitchMax", &HoverboatParams::goalOriPitchMax},
    {u"goalOriPitchSpringConstant", &HoverboatParams::goalOriPitchSpringConstant},
    {u"goalOriHeadingMin", &HoverboatParams::goalOriHeadingMin},
    {u"goalOriHeadingMax", &HoverboatParams::goalOriHeadingMax},
    {u"goalOriHeadingSpringConstant", &HoverboatParams::goalOriHeadingSpringConstant},
    {u"riseVel", &HoverboatParams::riseVel},
    {u"sinkVel", &HoverboatParams::sinkVel},
    {u"turnForce", &HoverboatParams::turnForce},
    {u"turnForceFalloff", &HoverboatParams::turnForceFalloff},
    {u"centroidFriction", &HoverboatParams::centroidFriction},
    {u"stabilizerForce", &HoverboatParams::stabilizerForce},
    {u"turnRollAmount", &HoverboatParams::turnRollAmount},
    {u"thrustPitchAmount", &HoverboatParams::thrustPitchAmount},
    {u"pitchOffset", &HoverboatParams::pitchOffset},
    {u"brakePitchAmount", &HoverboatParams::brakePitchAmount},
    {u"chaseOriNoDriverPitchDownDegrees", &HoverboatParams::chaseOriNoDriverPitchDownDegrees},
    {u"overTheShoulderCameraUpDistance", &HoverboatParams::overTheShoulderCameraUpDistance},
    {u"overTheShoulderCameraBackDistance", &HoverboatParams::overTheShoulderCameraBackDistance},
    {u"overTheShoulderCameraFocusPullTightness", &HoverboatParams::overTheShoulderCameraFocusPullTightness},
    {u"overTheShoulderCameraPitchFocusTightness", &HoverboatParams::overTheShoulderCameraPitchFocusTightness},
    {u"overTheShoulderCameraPositionPullTightness", &HoverboatParams::overTheShoulderCameraPositionPullTightness},
    {u"overTheShoulderCameraUpOffset", &HoverboatParams::overTheShoulderCameraUpOffset},
    {u"overTheShoulderCameraRightOffset", &HoverboatParams::overTheShoulderCameraRightOffset},
    {u"overTheShoulderCameraBackOffset", &HoverboatParams::overTheShoulderCameraBackOffset},
    {u"soundPhysVelocityMin", &HoverboatParams::soundPhysVelocityMin},
    {u"soundPhysVelocityMax", &HoverboatParams::soundPhysVelocityMax},
    {u"soundPhysRollMin", &HoverboatParams::soundPhysRollMin},
    {u"soundPhysRollSensitivity", &HoverboatParams::soundPhysRollSensitivity},
    {u"soundPhysPitchMin", &HoverboatParams::soundPhysPitchMin},
    {u"soundPhysPitchSensitivity", &HoverboatParams::soundPhysPitchSensitivity},
    {u"soundPhysTurnMin", &HoverboatParams::soundPhysTurnMin},
    {u"soundPhysTurnSensitivity", &HoverboatParams::soundPhysTurnSensitivity},
    {u"soundPhysOnGroundHeight", &HoverboatParams::soundPhysOnGroundHeight},
    {u"soundMasterVolumeScalar", &HoverboatParams::soundMasterVolumeScalar},
    {u"soundRunningRadius", &HoverboatParams::soundRunningRadius},
    {u"soundIdleRadius", &HoverboatParams::soundIdleRadius},
    {u"soundDefaultRampStepSize", &HoverboatParams::soundDefaultRampStepSize},
    {u"soundRampVolumeMin", &HoverboatParams::soundRampVolumeMin},
    {u"soundOnGroundTimeOut", &HoverboatParams::soundOnGroundTimeOut},
    {u"soundOnGroundRampFactor", &HoverboatParams::soundOnGroundRampFactor},
    {u"startUpSoundVolume", &HoverboatParams::startUpSoundVolume},
    {u"shutDownSoundVolume", &HoverboatParams::shutDownSoundVolume},
    {u"ambientSoundVolumeMax", &HoverboatParams::ambientSoundVolumeMax},
    {u"ambientSoundPitchBendMax", &HoverboatParams::ambientSoundPitchBendMax},
    {u"ambientSoundPitchBendMin", &HoverboatParams::ambientSoundPitchBendMin},
    {u"ambientSoundVolumeRampFactor", &HoverboatParams::ambientSoundVolumeRampFactor},
    {u"ambientSoundPhaserRandomPitchMax", &HoverboatParams::ambientSoundPhaserRandomPitchMax},
    {u"ambientSoundPhaserRandomPitchMin", &HoverboatParams::ambientSoundPhaserRandomPitchMin},
    {u"ambientSoundIdleVolume", &HoverboatParams::ambientSoundIdleVolume},
    {u"ambientSoundIdlePitchBend", &HoverboatParams::ambientSoundIdlePitchBend},
    {u"thrustBoostSoundVolume", &HoverboatParams::thrustBoostSoundVolume},
    {u"thrustBoostSoundVelocitySensitivity", &HoverboatParams::thrustBoostSoundVelocitySensitivity},
    {u"thrustSoundVolumeMin", &HoverboatParams::thrustSoundVolumeMin},
    {u"thrustSoundVolumeMax", &HoverboatParams::thrustSoundVolumeMax},
    {u"thrustSoundPitchBendMin", &HoverboatParams::thrustSoundPitchBendMin},
    {u"thrustSoundPitchBendMax", &HoverboatParams::thrustSoundPitchBendMax},
    {u"thrustSoundVolumeRampFactor", &HoverboatParams::thrustSoundVolumeRampFactor},
    {u"rollSoundVolumeMin", &HoverboatParams::rollSoundVolumeMin},
    {u"rollSoundVolumeMax", &HoverboatParams::rollSoundVolumeMax},
    {u"rollSoundPitchBendMin", &HoverboatParams::rollSoundPitchBendMin},
    {u"rollSoundPitchBendMax", &HoverboatParams::rollSoundPitchBendMax},
    {u"rollSoundVelocitySensitivity", &HoverboatParams::rollSoundVelocitySensitivity},
    {u"rollSoundDifferentialScalar", &HoverboatParams::rollSoundDifferentialScalar},
    {u"rollSoundHysteresisScalar", &HoverboatParams::rollSoundHysteresisScalar},
    {u"rollSoundNaturalDifferentialMaximum", &HoverboatParams::rollSoundNaturalDifferentialMaximum},
    {u"pitchSoundVolumeMin", &HoverboatParams::pitchSoundVolumeMin},
    {u"pitchSoundVolumeMax", &HoverboatParams::pitchSoundVolumeMax},
    {u"pitchSoundPitchBendMin", &HoverboatParams::pitchSoundPitchBendMin},
    {u"pitchSoundPitchBendMax", &HoverboatParams::pitchSoundPitchBendMax},
    {u"pitchSoundVelocitySensitivity", &HoverboatParams::pitchSoundVelocitySensitivity},
    {u"pitchSoundDifferentialScalar", &HoverboatParams::pitchSoundDifferentialScalar},
    {u"pitchSoundHysteresisScalar", &HoverboatParams::pitchSoundHysteresisScalar},
    {u"pitchSoundNaturalDifferentialMaximum", &HoverboatParams::pitchSoundNaturalDifferentialMaximum},
    {u"turnSoundVolumeMin", &HoverboatParams::turnSoundVolumeMin},
    {u"turnSoundVolumeMax", &HoverboatParams::turnSoundVolumeMax},
    {u"turnSoundPitchBendMin", &HoverboatParams::turnSoundPitchBendMin},
    {u"turnSoundPitchBendMax", &HoverboatParams::turnSoundPitchBendMax},
    {u"riseSoundVolume", &HoverboatParams::riseSoundVolume},
    {u"riseSoundVolumeRampFactor", &HoverboatParams::riseSoundVolumeRampFactor},
    {u"riseSoundPitchBendRampFactor", &HoverboatParams::riseSoundPitchBendRampFactor},
    {u"riseSoundPitchBendMin", &HoverboatParams::riseSoundPitchBendMin},
    {u"riseSoundPitchBendMax", &HoverboatParams::riseSoundPitchBendMax},
};

}  // namespace

// Both pointers are used without a test, so the caller must pass a valid configuration and a valid
// target. The target is replaced as a whole, and nothing it held before is consulted or kept.
void ReadHoverboatParams(PixHoverVehicleConfig* link, HoverboatParams* params)
{
    // Starts from a new object, not from *params, so the value handed over with each key is the
    // type's own starting value. A second read into the same target therefore does not fall back
    // on results of the first.
    HoverboatParams p;
    // One pass in block order: the three integers, then the reals with the phaser flag in its place.
    p.debugRender = link->configInteger(u"debugRender", p.debugRender);
    // This and the other debug integers are stored just as returned; only the phaser flag below is
    // reduced to 0 or 1.
    p.debugRenderHud = link->configInteger(u"debugRenderHud", p.debugRenderHud);
    // Any value but zero makes HoverboatInteractable::driverSeatId() pick the back right seat, so
    // 2 acts like 1. Steering and the chase camera's driver both follow that choice.
    p.debugDriveFromBackRight = link->configInteger(u"debugDriveFromBackRight", p.debugDriveFromBackRight);
    // The order of the rows is the order of the lookups, so moving a row also moves its request to
    // the configuration.
    for (const Real& r : kReals) {
        // Member access binds tighter than the .* operator, so this reads as p.*(r.field) and
        // needs no parentheses. For the speedLimit row it amounts to p.speedLimit =
        // link->configNumber(u"speedLimit", p.speedLimit): the old value is passed to the call
        // before the result overwrites it.
        p.*r.field = link->configNumber(r.key, p.*r.field);
        // Pointers to members compare equal only for the same member, and the table has this one
        // once, so the flag is read once per call. Its fallback is a literal 0, not the value in p
        // as for the other settings. The result is normalised: 0 stays 0, while 1, 5 and -1 all
        // become 1.
        if (r.field == &HoverboatParams::ambientSoundVolumeRampFactor)
            p.ambientSoundPhaserOn = link->configInteger(u"ambientSoundPhaserOn", 0) != 0 ? 1 : 0;
    }
    *params = p;
}
