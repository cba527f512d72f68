// The hoverpack's shared names and its tuning block: 103 values read from the "appKeys" table of
// the object's configuration by the simulator (which hands the block to the framework) and by the
// viewable.
#pragma once

#include "Hovercraft/HoverVehicleLinks.h"

// Sound names (the viewable plays them), the seat name and the ball names.
extern const char16_t* const HoverpackSoundNames[9];
// Without a seat of this name the board still flies, but as unridden.
extern const char16_t* const HoverpackDriverSeatName;
// The simulator does not step unless both this ball and the hanging ball are found.
extern const char16_t* const HoverpackBoardBallName;
extern const char16_t* const HoverpackHangBallName;

// The simulator hands this block to the framework as raw bytes with its size, so it must stay
// plain data: no pointers, strings or other owning members. Rates are applied at 30 steps per
// second; some values below are per second and divided by 30, others are added whole in each step.
struct HoverpackParams
{
    double boardBallRadius = 0.1;
    double hangingBallRadius = 0.1;
    double boardBallNearByCollisionRadius = 0.1;
    double boardBallHeightAboveBoard = 0.1;
    double hangingBallHeightBelowBoardBall = 0.1;
    double boardLength = 0.1;
    double boardWidth = 0.1;
    double boardPrototypeFrontWidth = 0.1;
    double boardPrototypeBackWidth = 0.1;
    double boardPrototypeHeight = 0.1;
    double boardPrototypeTipBack = 0.1;
    double boardPrototypeLength = 0.1;
    double turboFieldHeightMax = 0.1;
    double turboFieldDropOffHeight = 0.1;
    double turboFieldStrengthMax = 0.1;
    double turboFieldDropOffPower = 0.1;
    double idleFieldHeightMax = 0.1;
    // Added to the cruise height, this is where the lift starts to fade; idleFieldHeightMax above
    // the cruise is where it ends.
    double idleFieldDropOffHeight = 0.1;
    double idleFieldStrengthMax = 0.1;
    double idleFieldDropOffPower = 0.1;
    double idleFieldForceCutOffUpVelocity = 0.1;
    // Added to the estimated height in every step, undivided: 0.1 amounts to 3 per second.
    double deadReckoningHeightBias = 0.1;
    // Share of a ball's velocity relative to the two balls' mean that is taken away per step.
    double centroidFriction = 0.1;
    // Share of the heading error that goes into the turn rate per step.
    double headingSpringConstant = 0.1;
    // Share of the previous turn rate that is lost per step.
    double headingFriction = 0.1;
    double noRiderSpinDegreesPerStep = 0.1;
    double keyboardTurnRate = 0.1;
    // Share of the horizontal velocity removed per step while ridden and not braking;
    // brakingGroundPlaneFriction applies otherwise.
    double flyingGroundPlaneFriction = 0.1;
    double brakingGroundPlaneFriction = 0.1;
    double hangBallVerticalForceScale = 0.1;
    double turboFieldForceCutOffUpVelocity = 0.1;
    double forwardForce = 0.1;
    double steeringForce = 0.1;
    // Turn rate, in degrees per step, at which the steering force reaches steeringForce.
    double steeringForceHeadingVelocityMax = 0.1;
    double hangBallGroundForceScale = 0.1;
    double cameraUpDistance = 0.1;
    double cameraBackDistance = 0.1;
    double cameraFocusPullTightness = 0.1;
    double cameraPitchFocusTightness = 0.1;
    double cameraPositionPullTightness = 0.1;
    double goalOriPitchMin = 0.1;
    double goalOriPitchMax = 0.1;
    double goalOriPitchSpringConstant = 0.1;
    double goalOriHeadingMin = 0.1;
    double goalOriHeadingMax = 0.1;
    double goalOriHeadingSpringConstant = 0.1;
    double udAnimationScale = 0.1;
    double fbAnimationScale = 0.1;
    double cruiseHeightMax = 0.1;
    double cruiseRiseRate = 0.1;
    double cruiseFallRate = 0.1;
    double cruiseBackRate = 0.1;
    // Subtracted from the cruise height, so a positive value lowers it.
    double cruiseDropRate = 0.1;
    // Added to the height, so here a negative value lowers it, unlike cruiseDropRate.
    double highAltitudeCruiseDropRate = 0.1;
    double highAltitudeCruiseClimbRate = 0.1;
    double highAltitudeCruiseFallRate = 0.1;
    double highAltitudeCruiseBackRate = 0.1;
    s32 renderDebug = 0;
    double udOffset = 0.1;
    double rollUdEffect = 0.1;
    double towerRiseDistance = 0.1;
    double ledgeFallDistance = 0.1;
    // Serves both as the reach of the ground probe and as the limit below which the board counts
    // as latched.
    double latchHeightAboveGround = 0.1;
    double lookaheadDistance = 0.1;
    double testaheadDistance = 0.1;
    double animobPosUpOffset = 0.1;
    // Speed below which a board with no movement control held is slowed further.
    double translationResistanceVelMax = 0.6;
    double translationResistanceScale = 1.0;
    double masterSoundAmpScalar = 1.0;
    double runningSoundRadius = 40.0;
    double idleSoundRadius = 20.0;
    double idleSoundAmp = 0.085;
    double soundRampDefaultStepSize = 0.012;
    double soundRampVolumeMin = 0.012;
    double soundPitchBendRampDefaultStepSize = 0.012;
    double engineToIdleLapseSecs = 3.0;
    double soundXFadeDelta = 0.5;
    double engineSoundAmpMin = 0.1;
    double engineSoundAmpMax = 0.35;
    double engineSoundPitchMin = -0.1;
    double engineSoundPitchMax = 0.7;
    double engineSoundHeightMax = 50.0;
    double engineSoundHeightPitchMin = -0.1;
    double engineSoundHeightPitchMax = 0.3;
    double yawSoundAmpMin = 0.0;
    double yawSoundAmpMax = 0.5;
    double yawSoundPitchMin = -0.35;
    double yawSoundPitchMax = 0.35;
    double groundSoundAmpMin = 0.05;
    double groundSoundAmpMax = 0.35;
    double groundSoundHeightMin = 0.0;
    double groundSoundHeightMax = 20.0;
    double groundSoundVelMin = 0.0;
    double groundSoundVelMax = 11.0;
    double nitroSoundAmp = 0.45;
    double nitroLoopSoundAmp = 0.45;
    double startStopSoundAmp = 0.35;
    double soundNoRiderAmpScalar = 0.5;
    double soundNoRiderPitchScalar = -0.5;
    double soundMotionThreshold = 0.05;
    double soundHeightThreshold = 0.25;
    double soundRandomPitchAmount = 0.003;
    s32 soundRandomSmoothingAmount = 6;
};

// Fills all 103 fields in block order; a missing key keeps the default.
void ReadHoverpackParams(PixHoverVehicleConfig* link, HoverpackParams* params);
