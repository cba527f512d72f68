// The hoverpack's records: the replicated simulator state, the pilot input record with its control
// bits, and the process-wide table in which the simulator publishes each ball's state of its last
// step for the viewable.
#pragma once

#include "Hovercraft/HoverVehicleLinks.h"

#include <cstddef>

struct HoverpackSimState
{
    bool latched = true;           // ground within the latch depth below the latch probe
    bool wallAhead = false;        // the wall probe lies under a surface
    bool hasOrientation = true;
    u8 padding0 = 0;                   // named, so that every byte of the record is set
    FastOri orientation{0, 0, 0, 1};  // the board's orientation of the last step
    u32 padding1 = 0;
    double height = 0.0;           // 0..100: the height the lift fields act on
    double cruise = 0.0;           // 0..100: the height the lift field holds
    double heading = 0.0;          // -180..180 degrees in the local ground frame
    double headingRate = 0.0;      // -30..30 degrees per step
};
static_assert(offsetof(HoverpackSimState, orientation) == 4);
static_assert(offsetof(HoverpackSimState, height) == 24);
static_assert(sizeof(HoverpackSimState) == 56);

extern const char16_t* const HoverpackSimStateFormat;
extern const char16_t* const HoverpackPilotInputFormat;
// Null when allocation fails; the caller hands them over or releases them with deleteMe.
PixMarshaller* NewHoverpackSimStateMarshaller();
PixMarshaller* NewHoverpackPilotInputMarshaller();

// The pilot input record: the control word as it travels (the record is padded to 8 bytes).
struct HoverpackPilotInput
{
    u32 word = 0;
    u32 padding = 0;
};

// Control bits.
constexpr u32 HoverpackForward = 1;
constexpr u32 HoverpackBrake = 2;
constexpr u32 HoverpackLeft = 4;
constexpr u32 HoverpackRight = 8;
constexpr u32 HoverpackTurbo = 16;
constexpr u32 HoverpackLookSteer = 32;
constexpr u32 HoverpackThrust = 64;

// Each live hoverpack's balls as its simulator last published them. One table per process, made
// on first use in the system domain and never destroyed; at most Capacity entries, and a released
// hoverpack takes its entries out.
class HoverpackBallStateTable
{
public:
    static constexpr size_t Capacity = 10;
    struct Entry
    {
        u64 doid = 0;
        HoverpackSimState state;
        u32 ball = 0;
        RovivBallContactState contact;
        s64 step = 0;
    };

    static HoverpackBallStateTable& Shared();

    // Overwrites the entry of (doid, ball) unless the step is older than its own; appends a new
    // one while there is room. False when the write is dropped.
    bool write(u64 doid, const HoverpackSimState& state, u32 ball, const RovivBallContactState& contact, s64 step);
    // The first entry of (doid, ball); null when there is none.
    const Entry* find(u64 doid, u32 ball) const;
    void remove(u64 doid);
    size_t size() const { return count_; }

private:
    Entry entries_[Capacity];
    size_t count_ = 0;
};
