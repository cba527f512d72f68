// The hoverboat's shared names and its tuning block: 135 values read from the "appKeys" table of
// the object's configuration at the simulator's initialize, kept by the framework for the other
// parts.
#pragma once

#include "Hovercraft/HoverVehicleLinks.h"

// Sound names (the viewable plays them), ball names and the seat names in seat-table order.
extern const char16_t* const HoverboatSoundNames[12];
// The place in this array is the ball's index in the shared table: front left, front right, rear.
// Reordering it would hand a ball another ball's forces.
extern const char16_t* const HoverboatBallNames[3];
// Position 0 is the driver's seat and position 4 the back right one; code picks seats by these
// positions, not by name.
extern const char16_t* const HoverboatSeatNames[5];

// Every real not given a value below defaults to 0.1.
struct HoverboatParams
{
    // Nonzero draws the balls, the hull and the engine; the panel has its own switch below.
    s32 debugRender = 1;
    s32 debugRenderHud = 1;
    // Nonzero makes the occupant of the back right seat the driver, for the simulator and the
    // viewable alike.
    s32 debugDriveFromBackRight = 0;

    // Used for both front balls, and only as the size of the drawn spheres.
    double frontBallRadius = 0.1;
    double rearBallRadius = 0.1;

    double debugBoatEngineWidth = 0.1;
    double debugBoatEngineHeight = 0.1;
    double debugBoatEngineLength = 0.1;
    // The engine's offsets start from the hull's origin after the hull's own offsets have moved
    // it.
    double debugBoatEngineXOffset = 0.1;
    double debugBoatEngineYOffset = 0.1;
    double debugBoatEngineZOffset = 0.1;
    double debugBoatWidth = 0.1;
    double debugBoatHeight = 0.1;
    double debugBoatLength = 0.1;
    // The inner hull is narrower and shorter by twice this, and lower by once this.
    double debugBoatThickness = 0.1;
    double debugBoatXOffset = 0.1;
    double debugBoatYOffset = 0.1;
    double debugBoatZOffset = 0.1;

    // Added to the lift demand on every step, so it accumulates until the other terms or the clamp
    // stop it.
    double deadReckoningHeightBias = 0.1;
    // Below this height the pitch lean shrinks in proportion to the height.
    double hillHuggingHeight = 0.1;
    // Forward keys below this height raise the boat instead of thrusting.
    double launchHeight = 0.1;
    // Tested for each ball by itself; a ball higher than this gets no pillow lift.
    double altitudeAboveSeaLevelMax = 0.1;
    // Share of the cornering mismatch that is taken out in one step.
    double corneringAbility = 0.1;
    // Lift is zero at a demand of 0 and pillowForceMax at minus this thickness: with 2 and 100, a
    // demand of -1 gives 50.
    double pillowRampThickness = 0.1;
    double pillowForceMax = 0.1;
    // The upward velocity at which the pillow's lift has faded to nothing.
    double pillowRampUpVelocityMax = 0.1;
    // Automatic landing needs both the height and the speed to be under their thresholds.
    double autoLandHeightThreshold = 0.1;
    double autoLandSpeedThreshold = 0.1;

    double fixedCameraForwardOffset = 0.1;
    double fixedCameraUpOffset = 0.1;

    // Share of the level velocity removed per step; the braking value replaces it rather than
    // adding to it.
    double flyingGroundPlaneFriction = 0.1;
    double brakingGroundPlaneFriction = 0.1;
    // Not a hard cap: speed above it only raises the friction, by speedLimitFriction per unit of
    // excess.
    double speedLimit = 0.1;
    double speedLimitFriction = 0.1;
    double keyboardTurnRate = 0.1;
    // Braking below this speed makes the boat sink, more strongly the slower it moves.
    double backSinkSpeed = 0.1;
    double forwardForce = 0.1;
    double backwardForce = 0.1;

    double chaseCameraUpOffset = 0.1;
    double chaseCameraUpDistance = 0.1;
    double chaseCameraBackDistance = 0.1;
    double chaseCameraFocusPullTightness = 0.1;
    double chaseCameraOriChaseTightness = 0.1;
    double chaseCameraPitchFocusTightness = 0.1;
    double chaseCameraPositionPullTightness = 0.1;

    double fixedCameraUpDistance = 0.1;
    double fixedCameraBackDistance = 0.1;
    double fixedCameraFocusPullTightness = 0.1;
    double fixedCameraOriChaseTightness = 0.1;
    double fixedCameraPitchFocusTightness = 0.1;
    double fixedCameraPositionPullTightness = 0.1;

    double goalOriPitchMin = 0.1;
    double goalOriPitchMax = 0.1;
    double goalOriPitchSpringConstant = 0.1;
    double goalOriHeadingMin = 0.1;
    double goalOriHeadingMax = 0.1;
    double goalOriHeadingSpringConstant = 0.1;

    // This and sinkVel are per second; the simulator divides them by its 30 steps.
    double riseVel = 0.1;
    double sinkVel = 0.1;
    double turnForce = 0.1;
    double turnForceFalloff = 0.1;
    // Share of a ball's deviation from the mean velocity that is removed per step.
    double centroidFriction = 0.1;
    double stabilizerForce = 0.1;
    // Sideways lean of the goal per unit of roll input: 0.1 at full input is about 5.7 degrees.
    double turnRollAmount = 0.1;
    double thrustPitchAmount = 0.1;
    double pitchOffset = 0.1;
    double brakePitchAmount = 0.1;
    double chaseOriNoDriverPitchDownDegrees = 0.1;

    double overTheShoulderCameraUpDistance = 0.1;
    double overTheShoulderCameraBackDistance = 0.1;
    double overTheShoulderCameraFocusPullTightness = 0.1;
    double overTheShoulderCameraPitchFocusTightness = 0.1;
    double overTheShoulderCameraPositionPullTightness = 0.1;
    double overTheShoulderCameraUpOffset = 0.1;
    double overTheShoulderCameraRightOffset = 0.1;
    double overTheShoulderCameraBackOffset = 0.1;

    // Level speeds from here to the maximum map to 0..1 for the sounds: with 0.1 and 20, a speed
    // of 10.05 gives 0.5.
    double soundPhysVelocityMin = 0.1;
    double soundPhysVelocityMax = 20.0;
    double soundPhysRollMin = 0.05;
    double soundPhysRollSensitivity = 2.0;
    double soundPhysPitchMin = 0.0;
    double soundPhysPitchSensitivity = 2.0;
    // Turn input at or below this is treated as silence.
    double soundPhysTurnMin = 0.05;
    double soundPhysTurnSensitivity = 1.5;
    double soundPhysOnGroundHeight = 2.5;
    // The viewable clamps its copy to between 1e-12 and 1, because it also divides by it.
    double soundMasterVolumeScalar = 1.0;
    double soundRunningRadius = 40.0;
    double soundIdleRadius = 20.0;
    // Largest volume change per step: a fade from 0.12 to silence takes ten steps.
    double soundDefaultRampStepSize = 0.012;
    double soundRampVolumeMin = 0.012;
    double soundOnGroundTimeOut = 1.0;
    double soundOnGroundRampFactor = 0.02;

    double startUpSoundVolume = 0.335;
    double shutDownSoundVolume = 0.2;
    double ambientSoundVolumeMax = 0.2;
    double ambientSoundPitchBendMax = 0.15;
    double ambientSoundPitchBendMin = -0.15;
    double ambientSoundVolumeRampFactor = 0.05;
    // The viewable also turns this off in its copy when both random pitch bounds are zero.
    u8 ambientSoundPhaserOn = 0;
    double ambientSoundPhaserRandomPitchMax = 0.12;
    double ambientSoundPhaserRandomPitchMin = 0.09;
    double ambientSoundIdleVolume = 0.12;
    double ambientSoundIdlePitchBend = 0.12;

    double thrustBoostSoundVolume = 0.2;
    double thrustBoostSoundVelocitySensitivity = 0.4;
    double thrustSoundVolumeMin = 0.12;
    double thrustSoundVolumeMax = 0.525;
    double thrustSoundPitchBendMin = -0.5;
    double thrustSoundPitchBendMax = 0.7;
    double thrustSoundVolumeRampFactor = 0.05;

    double rollSoundVolumeMin = 0.0;
    double rollSoundVolumeMax = 0.25;
    double rollSoundPitchBendMin = -0.5;
    double rollSoundPitchBendMax = 0.5;
    double rollSoundVelocitySensitivity = 1.0;
    // Weight of the change in lean since the last step; the next value is the share of the old
    // result kept per step, and the one after it the result that counts as 1.
    double rollSoundDifferentialScalar = 0.05;
    double rollSoundHysteresisScalar = 0.95;
    double rollSoundNaturalDifferentialMaximum = 0.007;

    double pitchSoundVolumeMin = 0.0;
    double pitchSoundVolumeMax = 0.5;
    double pitchSoundPitchBendMin = -0.5;
    double pitchSoundPitchBendMax = 0.5;
    // At top speed 1.0 doubles the pitch sound's volume, still capped by pitchSoundVolumeMax.
    double pitchSoundVelocitySensitivity = 1.0;
    double pitchSoundDifferentialScalar = 0.05;
    double pitchSoundHysteresisScalar = 0.95;
    double pitchSoundNaturalDifferentialMaximum = 0.007;

    double turnSoundVolumeMin = 0.0;
    double turnSoundVolumeMax = 0.25;
    double turnSoundPitchBendMin = -0.25;
    double turnSoundPitchBendMax = 0.25;

    double riseSoundVolume = 0.2;
    double riseSoundVolumeRampFactor = 0.02;
    // Per step, so a bend from 0 to 0.5 takes 167 steps.
    double riseSoundPitchBendRampFactor = 0.003;
    double riseSoundPitchBendMin = -0.5;
    double riseSoundPitchBendMax = 0.5;
};

// Fills the block through the link's number and integer lookups (a missing key keeps the default;
// "ambientSoundPhaserOn" is stored as 1 when nonzero).
void ReadHoverboatParams(PixHoverVehicleConfig* link, HoverboatParams* params);
