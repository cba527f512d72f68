// The hovercraft's shared records and names: the simulator state record and the rider control
// record with their marshaller formats (the structures follow the layout those formats walk), the
// per-ball record the simulator keeps for every part, the key bits of trick definitions and the
// drive modes.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivContact.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PixMarshaller;

// Drive modes of the state record.
enum HovercraftMode : u32
{
    HovercraftUnridden = 1,
    HovercraftCoasting = 2,
    HovercraftBraking = 3,
    HovercraftThrusting = 4,
};

// The simulator state record: written only by the simulator's step.
struct HovercraftSimState
{
    u32 mode = HovercraftUnridden;
    u32 trickTimer = 0;
    bool hasOrientation = false;
    FastOri orientation{0, 0, 0, 1};
    double riderHeading = 0.0;
    double riderHeadingChange = 0.0;
    double riderPitch = 0.0;
    double nitroLevel = 0.0;
    u32 nitroDelay = 0;
    double jumpLevel = 0.0;
    u32 jumpDelay = 0;
    alignas(8) bool hasMouseMoment = false;
    Triple mouseMomentAxis{0, 0, 0};
    double mouseMoment = 0.0;
};
static_assert(offsetof(HovercraftSimState, orientation) == 12);
static_assert(offsetof(HovercraftSimState, riderHeading) == 32);
static_assert(offsetof(HovercraftSimState, jumpDelay) == 80);
static_assert(offsetof(HovercraftSimState, hasMouseMoment) == 88);
static_assert(offsetof(HovercraftSimState, mouseMomentAxis) == 96);
static_assert(sizeof(HovercraftSimState) == 128);

// The rider control record: filled by the rider input on the driver's client.
struct HovercraftControl
{
    bool forward = false;
    bool backward = false;
    bool jump = false;
    bool crouch = false;
    bool left = false;
    bool right = false;
    bool action1 = false;
    bool trickMode = false;
    bool trickStart = false;
    bool kickOff = false;
    bool action0 = false;
    bool airborneTrick = false;
    double mouseX = 0.0;
    double mouseY = 0.0;
};
static_assert(offsetof(HovercraftControl, mouseX) == 16);
static_assert(sizeof(HovercraftControl) == 32);

extern const char16_t* const HovercraftSimStateFormat;
extern const char16_t* const HovercraftControlFormat;

// The record descriptors of the two formats (the caller releases them with deleteMe); null when
// allocation fails.
PixMarshaller* NewHovercraftSimStateMarshaller();
PixMarshaller* NewHovercraftControlMarshaller();

// One ball's record of a step: its ground contact (kind 1 when it has none), radius, contact
// search distance and whether its sideways grip broke.
struct HovercraftBallRecord
{
    RovivContactSlot contact;
    double radius = 0.0;
    double contactSearchDistance = 0.0;
    bool sliding = false;
};

// The records' order in the block the root keeps.
enum HovercraftBallSlot : u32
{
    HovercraftFrontRecord = 0,
    HovercraftRearRecord = 1,
    HovercraftRootRecord = 2,
    HovercraftBallRecordCount = 3,
};

// Key bits of trick definitions and of the trick lookup.
constexpr u32 HovercraftKeyForward = 0x01;
constexpr u32 HovercraftKeyBackward = 0x02;
constexpr u32 HovercraftKeyLeft = 0x04;
constexpr u32 HovercraftKeyRight = 0x08;
constexpr u32 HovercraftKeyAction0 = 0x40;
constexpr u32 HovercraftKeyAction1 = 0x80;

// Rotation-restriction bits.
constexpr u32 HovercraftAxisX = 0x1;
constexpr u32 HovercraftAxisY = 0x2;
constexpr u32 HovercraftAxisZ = 0x4;

// Degrees brought into [-180, 180]: the remainder of a division by 360 (keeping the sign), then
// one turn off when beyond half a turn.
double HovercraftWrap180(double degrees);
