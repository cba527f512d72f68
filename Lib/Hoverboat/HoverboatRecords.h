// The hoverboat's records: the replicated simulator state, the pilot input record's format, and
// the block the simulator shares with the other parts (ball and seat table, force flags and the
// analysis of the last step).
#pragma once

#include "Hovercraft/HoverVehicleLinks.h"
#include "ZamtaCore/StringId.h"

#include <cstddef>

struct HoverboatSimState
{
    double height = 0.0;       // 0..10; 10: no ground within 10 below
    double heightBias = -4.0;  // -5..5; the lift demand
};
static_assert(sizeof(HoverboatSimState) == 16);

extern const char16_t* const HoverboatSimStateFormat;
extern const char16_t* const HoverboatPilotInputFormat;
// Null when allocation fails; the caller hands them over or releases them with deleteMe.
PixMarshaller* NewHoverboatSimStateMarshaller();
PixMarshaller* NewHoverboatPilotInputMarshaller();

// The pilot input record: the control word as it travels (the record is padded to 8 bytes).
struct HoverboatPilotInput
{
    u32 word = 0;
    u32 padding = 0;
};
static_assert(sizeof(HoverboatPilotInput) == 8);

// Control word bits.
constexpr u32 HoverboatForward = 1;
constexpr u32 HoverboatBackward = 2;
constexpr u32 HoverboatLeft = 4;
constexpr u32 HoverboatRight = 8;
constexpr u32 HoverboatBackward2 = 16;
constexpr u32 HoverboatCursorHidden = 32;
constexpr u32 HoverboatForward2 = 64;

// Ball indexes and seat positions of the shared table.
enum : u32
{
    HoverboatFrontLeftBall = 0,
    HoverboatFrontRightBall = 1,
    HoverboatRearBall = 2,
    HoverboatBallCount = 3,
};
enum : u32
{
    HoverboatDriverSeat = 0,
    HoverboatBackRightSeat = 4,
    HoverboatSeatCount = 5,
};

struct HoverboatSeatEntry
{
    u32 id = HoverVehicleNoId;
    StringIdLeaky name;
};

struct HoverboatAnalysis
{
    Triple position{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    Triple right{0, 0, 0}, up{0, 0, 0}, back{0, 0, 0};
    Triple levelBack{0, 0, 0}, levelRight{0, 0, 0};
    Triple meanVelocity{0, 0, 0};
    Triple levelVelocity{0, 0, 0};
    double levelSpeed = 0.0;
    double rollInput = 0.0;
    double pitchTerm = 0.0;
    double rollTerm = 0.0;
    double height = 0.0;
    Triple ballPositions[HoverboatBallCount];
    Triple localRight{0, 0, 0}, localUp{0, 0, 0}, localBack{0, 0, 0};
    Triple goalUp{0, 0, 0};
    Triple driverRight{0, 0, 0}, driverUp{0, 0, 0}, driverBack{0, 0, 0};
    u64 driverDoid = 0;
    FastOri driverOrientation{0, 0, 0, 1};
    u8 upsideDown = 0;
    u8 rising = 0;
    u8 thrusting = 0;
    u8 braking = 0;
    u8 sinking = 0;
    double sinkFraction = 0.0;
};

struct HoverboatSharedBlock
{
    u32 balls[HoverboatBallCount] = {HoverVehicleNoId, HoverVehicleNoId, HoverVehicleNoId};
    HoverboatSeatEntry seats[HoverboatSeatCount];
    u8 forceFlags[HoverboatBallCount] = {};
    HoverboatAnalysis analysis;
};

// The framework's copy of the shared block behind a link's answer; null when it is missing or of
// another size.
inline HoverboatSharedBlock* HoverboatShared(void* bytes, u32 length)
{
    return bytes && length == sizeof(HoverboatSharedBlock) ? static_cast<HoverboatSharedBlock*>(bytes) : nullptr;
}
