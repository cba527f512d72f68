// A double of the hovercraft interactable's link: held inputs, the per-ball records, the state and
// tuning records, two seats with their occupants and the local rider's goal records, the board's
// balls and frame, and the camera advice it is given.
#pragma once

#include "Hovercraft/HovercraftInteractable.h"

#include <map>
#include <string>
#include <vector>

// Answers the interactable's queries from public fields that a test sets before or between steps.
// The constructor leaves a grounded board with an identity orientation and the local rider in the
// driver's seat. Control and goal records are handed out as mutable pointers into this object, so
// what the code under test writes there can be read back from the same fields. Camera advice runs
// the other way and is appended to two vectors in call order.
struct RecordingHovercraftRiderLink final : PixHovercraftRiderLink
{
    RecordingHovercraftRiderLink()
    {
        tuningRecord.driverSeat = &driverSeat;
        tuningRecord.frontBallIndex = 0;
        tuningRecord.rearBallIndex = 1;
        tuningRecord.rootBallIndex = 2;
        for (HovercraftBallRecord& r : records)
            r.contact.kind = 2;  // on the ground
        state.jumpLevel = 0.5;
        state.hasOrientation = true;
        state.orientation.setIdentity();
        balls[0] = Triple(0, 0, -0.5);
        balls[1] = Triple(0, 0, 0.5);
    }

    void setAirborne(bool air)
    {
        // Just the front and rear records change, matching indices 0 and 1 in the tuning record;
        // the root ball's record keeps its kind.
        records[0].contact.kind = air ? 1 : 2;
        records[1].contact.kind = air ? 1 : 2;
    }

    // The ints' values are never read: their addresses identify the seats. tuningRecord.driverSeat
    // points at this object's own int.
    int driverSeat = 0, passengerSeat = 0;
    HovercraftTuning tuningRecord;
    HovercraftSimState state;
    HovercraftControl record;
    bool hasRecord = true;
    HovercraftBallRecord records[3];
    u32 held = 0;
    std::map<std::u16string, double> numbers;
    std::map<std::u16string, s32> integers;
    u64 driver = 5, passenger = 0;
    HovercraftGoalRecord driverGoal, passengerGoal;
    bool localDriver = true;
    bool physics = true;
    FastOri riderOrientation{0, 0, 0, 1};
    Triple balls[3];
    FastOri frame{0, 0, 0, 1};
    std::vector<Triple> focusAdvice;
    std::vector<FastOri> orientationAdvice;

    HovercraftControl* controlRecord() override { return hasRecord ? &record : nullptr; }
    // One shared bit is enough: with held 6, mask 2 gives true and mask 8 false. A zero mask gives
    // false.
    bool isInputDown(u32 mask) override { return (held & mask) != 0; }
    const HovercraftBallRecord* ballRecords() override { return records; }
    const HovercraftSimState* simState() override { return &state; }
    const HovercraftTuning* tuning() override { return &tuningRecord; }
    double configDouble(const char16_t* key, double fallback) override
    {
        // The fallback is for an absent key; a stored 0 is returned as 0.
        const auto it = numbers.find(key);
        return it == numbers.end() ? fallback : it->second;
    }
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        const auto it = integers.find(key);
        return it == integers.end() ? fallback : it->second;
    }
    u64 seatOccupant(void* seat) override
    {
        return seat == &driverSeat ? driver : seat == &passengerSeat ? passenger : 0;
    }
    HovercraftGoalRecord* goalRecord(void* seat) override
    {
        // One seat at a time has a goal record, chosen by localDriver, which also picks the name
        // from localSeatName. An unknown or null seat gets null.
        if (seat == &driverSeat)
            return localDriver ? &driverGoal : nullptr;
        if (seat == &passengerSeat)
            return localDriver ? nullptr : &passengerGoal;
        return nullptr;
    }
    bool physicalMassAtStep() override { return physics; }
    const char16_t* localSeatName() override { return localDriver ? u"driver" : u"passenger"; }
    FastOri driverOrientation() override { return riderOrientation; }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        // Either output may be null and is then skipped. The ball index isn't checked, so it must
        // be 0 to 2.
        if (position)
            *position = balls[ball];
        if (velocity)
            *velocity = Triple(0, 0, 0);
    }
    FastOri localFrameAt(const Triple&) override { return frame; }
    Triple upAt(const Triple&) override { return Triple(0, 1, 0); }
    Triple objectPosition() override { return balls[2]; }
    void adviseCameraFocus(const Triple& point) override { focusAdvice.push_back(point); }
    void adviseCameraOrientation(const FastOri& orientation) override { orientationAdvice.push_back(orientation); }
};
