// The hover ball's records: its tuning, its replicated state and the payloads of its three
// messages, with their marshaller formats (the structures follow the layout the formats walk).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PixMarshaller;

struct HoverballTuning
{
    s32 rootBall = 0;
    double antiGravityForce = 9.8;
    double throwForceMin = 50.0;
    double throwForceMax = 500.0;
    double trackingSpringConstant = 30.0;
    double trackingSpringLength = 1.0;
    double groundSpringConstant = 100.0;
    double groundSpringLength = 3.0;
};

constexpr u32 HoverballNotLaunched = 1;
constexpr u32 HoverballLaunched = 4;

struct HoverballSimState
{
    u64 throwerDoid = 0;
    u32 launchState = HoverballNotLaunched;
};
static_assert(sizeof(HoverballSimState) == 16);

// Message codes.
constexpr u32 HoverballThrowMessage = 0;
constexpr u32 HoverballLaunchMessage = 1;
constexpr u32 HoverballCatcherMessage = 2;

struct HoverballThrow
{
    u32 windup = 0;
    double pitch = 0.0;
    double heading = 0.0;
};
static_assert(offsetof(HoverballThrow, pitch) == 8 && sizeof(HoverballThrow) == 24);

struct HoverballLaunch
{
    u32 windup = 0;
    double pitch = 0.0;
    double heading = 0.0;
    u64 thrower = 0;
};
static_assert(offsetof(HoverballLaunch, thrower) == 24 && sizeof(HoverballLaunch) == 32);

struct HoverballCatcher
{
    u64 catcher = 0;
};

extern const char16_t* const HoverballStateFormat;
extern const char16_t* const HoverballMessageFormats[3];

// The record descriptors (the caller releases them); null when allocation fails.
PixMarshaller* NewHoverballStateMarshaller();
PixMarshaller* NewHoverballMessageMarshaller(u32 code);

// The wind-up steps that count at most.
constexpr u32 HoverballMaxWindup = 30;
// The kick force of a launch: the wind-up's share of the force range, times the step rate. Not
// clamped: a wind-up above 30 kicks harder.
double HoverballKickForce(const HoverballTuning& tuning, u32 windup);
