// A double of the trick scorer's and the brain's link: an environment and the object's doid, a
// configuration table, the tuning record with a driver
// seat, the carrying state, the driver, this step's control and state records, the front and rear
// balls' records and positions, and one global up.
#pragma once

#include "Hovercraft/HovercraftBrain.h"
#include "Script/ScriptValue.h"

struct RecordingHovercraftScoringLink final : PixHovercraftBrainLink
{
    RecordingHovercraftScoringLink()
    {
        tuningRecord.driverSeat = &driverSeat;
        tuningRecord.frontBallIndex = 0;
        tuningRecord.rearBallIndex = 1;
        tuningRecord.rootBallIndex = 2;
        state.hasOrientation = true;
        state.orientation.setIdentity();
        balls[0] = Triple(0, 0, -0.5);
        balls[1] = Triple(0, 0, 0.5);
        for (int i = 0; i < 2; ++i) {
            records[i].contact.kind = 2;
            records[i].contact.point = Triple(balls[i].x(), balls[i].y() - 1.0, balls[i].z());
        }
    }
    ~RecordingHovercraftScoringLink() { config = ScriptValue(); value = ScriptValue(); }

    PixEnvironment* env = nullptr;
    u64 doid = 30100003;
    ScriptValue config;  // nil: every key absent
    int driverSeat = 0;
    HovercraftTuning tuningRecord;
    u32 carrying = 1;
    u64 driver = 5;
    HovercraftControl control;
    bool hasControl = true;
    HovercraftSimState state;
    bool hasState = true;
    HovercraftBallRecord records[2];
    bool hasRecords = true;
    Triple balls[3];
    Triple up{0, 1, 0};

    PixEnvironment* environment() override { return env; }
    u64 objectDoid() override { return doid; }
    double readConfigNumber(const char16_t* key, double fallback) override
    {
        const ScriptValue v = lookUp(key);
        return v.isNil() ? fallback : v.isNumber() ? static_cast<double>(v) : 0.0;
    }
    const ScriptValue* readConfigValue(const char16_t* key) override
    {
        value = lookUp(key);
        return value.isNil() ? nullptr : &value;
    }
    const HovercraftTuning* tuning() override { return &tuningRecord; }
    u32 role() override { return carrying; }
    u64 seatOccupant(void* seat) override { return seat == &driverSeat ? driver : 0; }
    const HovercraftControl* controlRecord() override { return hasControl ? &control : nullptr; }
    const HovercraftSimState* simState() override { return hasState ? &state : nullptr; }
    const HovercraftBallRecord* ballRecords() override { return hasRecords ? records : nullptr; }
    Triple ballPosition(s32 ball) override { return ball >= 0 && ball < 3 ? balls[ball] : Triple(0, 0, 0); }
    Triple globalUpAt(const Triple&) override { return up; }

private:
    ScriptValue lookUp(const char16_t* key) const
    {
        if (!config.isTable())
            return ScriptValue();
        std::string narrow;
        for (const char16_t* p = key; *p; ++p)
            narrow.push_back(static_cast<char>(*p));
        return config[narrow.c_str()];
    }

    ScriptValue value;
};
