// The hovercraft's tuning: every number, switch and trick definition the simulator and the other
// parts read, filled once from the object's configuration table and kept by the root for the
// object's life. The trick lookup finds the trick that the rider's held keys name.
#pragma once

#include "Hovercraft/HovercraftRecords.h"
#include "ZamtaCore/StringId.h"

class SimulatorHelper;

constexpr u32 HovercraftTrickSlots = 13;
constexpr u32 HovercraftTrickForceSlots = 4;
constexpr u32 HovercraftTrickDurationMax = 300;
constexpr u32 HovercraftNoTrick = 0xFFFFFFFFu;

struct HovercraftTrickForce
{
    double magnitude = 0.0;
    StringIdLeaky direction;
    bool isRotation = false;
};

struct HovercraftTrickDef
{
    u32 keyMask = 0;
    StringIdLeaky riderTriggerName;
    StringIdLeaky objectTriggerName;
    double leanInfluence[3] = {0, 0, 0};
    double dragCoefficients[3] = {0, 0, 0};
    bool hasDragCoefficients = false;
    HovercraftTrickForce forces[HovercraftTrickForceSlots];
    u32 duration = 0;
    u32 forceCount = 0;
    bool defined = false;
    u32 rotationRestrictions = 0;
    bool canLand = false;
};

struct HovercraftTuning
{
    double levitationSpringCompressionConstant = 10.0;
    double levitationSpringCompressionExponent = 1.0;
    double levitationSpringExtensionConstant = 10.0;
    double levitationSpringExtensionExponent = 1.0;
    double levitationSpringLength = 1.0;
    double levitationDamperConstant = 1.0;
    double lateralStaticFrictionForce = 100.0;
    double lateralDynamicFrictionForce = 55.0;
    double avAnimSpeedMax = 0.1;
    double avAnimSpeedInfluence = 0.1;
    double avAnimPitchDownInfluence = 0.1;
    double avAnimPitchDownMax = 0.1;
    double avAnimForwardBackOffset = 0.1;
    double brakeRotationForce = 20.0;
    double brakeRotationSpeed = 0.1;
    double nitroRotationForce = 0.0;
    double internalFrictionDamperConstant = 10.0;
    double inAirInternalFrictionDamperConstant = 10.0;
    double rootHeightOffset = 1.0;
    double goalOriSensitivity = 1.0;
    double goalOriHeadingLimit = 60.0;
    double goalOriPitchLimit = 10.0;
    double maxJumpForce = 1500.0;
    double minJumpForce = 300.0;
    double jumpAndTuckVelocity = 10.0;
    double maxVelocity = 20.0;
    double maxAcceleration = 15.0;
    double maxDeceleration = 8.0;
    s32 rootBallIndex = 0;
    s32 rearBallIndex = 0;
    s32 frontBallIndex = 0;
    void* driverSeat = nullptr;
    void* passengerSeat = nullptr;
    double pendulumMass = 20.0;
    double headingStableKp = 30.0;
    double headingStableKd = 400.0;
    double headingUnstableKp = 5.0;
    double headingUnstableKd = 50.0;
    double headingAerialKp = 5.0;
    double headingAerialKd = 50.0;
    double keySensitivity = 1.0;
    double nitroVelocity = 23.0;
    double nitroAcceleration = 20.0;
    HovercraftTrickDef tricks[HovercraftTrickSlots];
    StringIdLeaky inAirEmotionName;
    StringIdLeaky riderEmotionAttributeName;
    bool enableActionKeysForTricks = false;
    bool disableLateralStabilizers = false;
    bool disableVerticalStabilizers = false;
    bool disableVerticalStabilizersWhenNotRidden = false;
    bool useNitro = false;
    double kickOffHcToSurfaceSensitivity = -0.85;
    double kickOffHcToGlobalUpSensitivity = -0.5;
    double rigidHeight = 0.91;
    double rigidHeightStiffness = 10.0;
    double mouseMomentMagnitude = 900.0;
    double mouseMomentDecay = 0.94;
    double mouseMomentMaximum = 3000.0;
    double idleDragCoefficients[3] = {0.4, 1.0, 0.09};
    double crouchDragCoefficients[3] = {0.4, 1.0, 0.09};
    s32 hovercraftFactType = 0;
    bool usesSecondSeatHack = false;
    // Read like the other switches; it switches nothing.
    bool disableInternalFriction = false;
};

// Fills the tuning from the object's configuration through the helper: numbers, switches, ball
// and seat look-ups, names, drag coefficients and tricks. Missing keys take their defaults.
void ReadHovercraftTuning(SimulatorHelper* helper, HovercraftTuning* tuning);

// The mask of the control record's held keys (the action keys only when the tuning lets them
// count).
u32 HovercraftTrickKeyMask(const HovercraftTuning& tuning, const HovercraftControl& control);
// The first defined trick whose key mask equals the control record's; HovercraftNoTrick when
// none matches or there is no record.
u32 HovercraftFindTrick(const HovercraftTuning& tuning, const HovercraftControl* control);
