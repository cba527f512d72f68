// A simulator helper for a product simulator's tests, without a root: its configuration is a
// script table read by the configuration rules of the product parts (nil: the default; a number
// key that holds no number: 0.0; an integer key: the number cut toward zero, 0 for any other
// value), its balls are contact states the test fills, its seats are entries with an occupant and
// a rider orientation, and it records what the simulator asks of the root (modes, declarations,
// poses, kick-offs, finished ball physics).
#pragma once

#include "Animob/AnimobSimulator.h"
#include "Marshal/PixMarshaller.h"
#include "Roviv/RovivContact.h"
#include "Script/ScriptValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

class ScriptedSimulatorHelper : public SimulatorHelper
{
public:
    struct Seat
    {
        u64 occupant = 0;
        FastOri riderOrientation{0, 0, 0, 1};
        int kickOffs = 0;
    };

    ScriptedSimulatorHelper() : SimulatorHelper(nullptr)
    {
        ballIndex = {{u"frontBall", 0}, {u"rearBall", 1}, {u"root", 2}};
        seats[u"driver"] = Seat();
    }
    ~ScriptedSimulatorHelper() override
    {
        for (PixMarshaller* m : declared)
            m->deleteMe();
    }

    // The configuration table (nil: every key absent).
    ScriptValue config;

    std::map<std::u16string, u32> ballIndex;
    RovivBallContactState balls[3];
    std::map<std::u16string, Seat> seats;
    u64 doid = 77;
    u64 possessor = 0;
    const void* control = nullptr;  // the control record of the step
    void* state = nullptr;          // the state record of the step
    Triple up{0, 1, 0};
    FastOri localFrame{0, 0, 0, 1};
    s64 step = 0;
    u32 role = 1;              // the grab component's carrying state
    bool simulating = true;
    double ground = 20.0;      // the distance to the surface below
    // The focus controller.
    u64 focus = 0;
    double focusAge = 0.0;
    bool focusLocated = false;
    Triple focusAt{0, 0, 0};

    // Records.
    struct FocusCommand
    {
        u64 doid;
        u32 kind;
        double duration;
    };
    std::vector<FocusCommand> focusCommands;
    std::vector<std::pair<u64, bool>> grabCommands;
    std::vector<std::pair<u32, PixMarshaller*>> messageFormats;
    std::vector<PixMarshaller*> declared;
    std::vector<u8> initialState;
    std::vector<u8> privateBytes;
    std::vector<u8> initialControl;
    std::vector<u32> physicsModes, secondaryModes, steppingModes;
    // The set-up calls in the order made: "stepping 2", "option 1", "physics 3", "secondary 4",
    // "state", "message 0".
    std::vector<std::string> setUpCalls;
    int rootOptions = 0;
    std::vector<u8> productConfigBytes;
    std::vector<u8> ballRecordBytes;
    int finishedPhysics = 0;
    int poses = 0;
    Triple posePosition{0, 0, 0};
    FastOri poseOrientation{0, 0, 0, 1};

    Seat* seat(const char16_t* name) { return &seats.at(name); }

    u64 contentId() override { return doid; }
    const char16_t* configString(const char16_t* key, const char16_t* fallback) override
    {
        const ScriptValue v = value(key);
        if (v.isNil())
            return fallback;
        if (!v.isString())
            return nullptr;
        strings_.push_back(static_cast<const WChar*>(v));
        return strings_.back().c_str();
    }
    double configDouble(const char16_t* key, double fallback) override
    {
        const ScriptValue v = value(key);
        return v.isNil() ? fallback : v.isNumber() ? static_cast<double>(v) : 0.0;
    }
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        const ScriptValue v = value(key);
        if (v.isNil())
            return fallback;
        const double d = v.isNumber() ? static_cast<double>(v) : 0.0;
        return d >= -2147483648.0 && d <= 2147483647.0 ? static_cast<s32>(d) : 0;
    }
    const ScriptValue* configScriptValue(const char16_t* key, const ScriptValue* fallback) override
    {
        ScriptValue v = value(key);
        if (v.isNil())
            return fallback;
        values_.push_back(v);
        return &values_.back();
    }
    void declareSimulatorState(PixMarshaller* marshaller, const void* initial) override
    {
        setUpCalls.push_back("state");
        declared.push_back(marshaller);
        const u32 size = MarshallerStructSize(marshaller);
        initialState.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    }
    void* simulatorState() override { return state; }
    // The persistent private state, kept as the declared initial bytes.
    u32 declarePrivateState(PixMarshaller* marshaller, const void* initial) override
    {
        declared.push_back(marshaller);
        const u32 size = MarshallerStructSize(marshaller);
        privateBytes.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
        return 1;
    }
    void* privateState() override { return privateBytes.empty() ? nullptr : privateBytes.data(); }
    template <class T>
    T& privateAs()
    {
        EXPECT_EQ(privateBytes.size(), sizeof(T));
        privateBytes.resize(sizeof(T));
        return *reinterpret_cast<T*>(privateBytes.data());
    }
    void setProductConfig(const void* bytes, u32 length) override
    {
        productConfigBytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    const void* productConfig(u32* length) override
    {
        if (length)
            *length = static_cast<u32>(productConfigBytes.size());
        return productConfigBytes.empty() ? nullptr : productConfigBytes.data();
    }
    void setRootValueB(const void* bytes, u32 length) override
    {
        ballRecordBytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    u8* rootValueB(u32* length) override
    {
        if (length)
            *length = static_cast<u32>(ballRecordBytes.size());
        return ballRecordBytes.empty() ? nullptr : ballRecordBytes.data();
    }
    void setPhysicsMode(u32 n) override
    {
        physicsModes.push_back(n);
        setUpCalls.push_back("physics " + std::to_string(n));
    }
    void setSecondaryMode(u32 n) override
    {
        secondaryModes.push_back(n);
        setUpCalls.push_back("secondary " + std::to_string(n));
    }
    void enableRootOption(u32 n) override
    {
        ++rootOptions;
        setUpCalls.push_back("option " + std::to_string(n));
    }
    void setSteppingMode(u32 n) override
    {
        steppingModes.push_back(n);
        setUpCalls.push_back("stepping " + std::to_string(n));
    }
    u32 ballByName(const char16_t* name) override
    {
        const auto it = ballIndex.find(name);
        return it == ballIndex.end() ? AnimobNoBall : it->second;
    }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        if (position)
            *position = balls[ball].positionBefore;
        if (velocity)
            *velocity = balls[ball].velocityBefore;
    }
    const RovivBallContactState* ballContactState(u32 ball) override { return ball < 3 ? &balls[ball] : nullptr; }
    void applyMassPhysics() override { ++finishedPhysics; }
    void setNextPose(const Triple& position, const FastOri& orientation) override
    {
        ++poses;
        posePosition = position;
        poseOrientation = orientation;
    }
    u64 attachedDoid() override { return possessor; }
    u32 attachmentStatus() override { return role; }
    bool trackedBallActive() override { return simulating; }
    void grabCommand(u64 doid, bool flag) override { grabCommands.emplace_back(doid, flag); }
    void setFocus(u32 doidLow, u32 doidHigh, u32 kind, double duration) override
    {
        focusCommands.push_back({static_cast<u64>(doidHigh) << 32 | doidLow, kind, duration});
    }
    u64 focusTarget(double* age) override
    {
        if (age)
            *age = focusAge;
        return focus;
    }
    bool hasFocus() override { return focus != 0 && focusLocated; }
    int focusPosition(Triple* out) override
    {
        if (focus == 0 || !focusLocated)
            return 1;
        *out = focusAt;
        return 0;
    }
    FastOri compassFourth(const Triple&) override { return localFrame; }
    double groundDistance(double maximum, const Triple&) override { return ground < maximum ? ground : maximum; }
    void registerRootItem(u32 code, PixMarshaller* marshaller) override
    {
        setUpCalls.push_back("message " + std::to_string(code));
        messageFormats.emplace_back(code, marshaller);
        declared.push_back(marshaller);
    }
    void* findRootEntry(const char16_t* key) override
    {
        const auto it = seats.find(key);
        return it == seats.end() ? nullptr : &it->second;
    }
    u32 rootRelatedQuery(void* entry) override
    {
        return entry && static_cast<Seat*>(entry)->occupant != 0 ? 1u : 0u;
    }
    bool transformThroughEntry(void* entry, const Triple& position, const FastOri&, Triple* outPosition,
                               FastOri* outOrientation) override
    {
        if (!entry)
            return true;
        *outPosition = position;
        *outOrientation = static_cast<Seat*>(entry)->riderOrientation;
        return false;
    }
    void presenceCommand(void* entry, u64) override
    {
        if (entry)
            ++static_cast<Seat*>(entry)->kickOffs;
    }
    void declareStepRecord(PixMarshaller* marshaller, const void* initial) override
    {
        declared.push_back(marshaller);
        const u32 size = MarshallerStructSize(marshaller);
        initialControl.assign(static_cast<const u8*>(initial), static_cast<const u8*>(initial) + size);
    }
    const void* stepRecord() override { return control; }
    Triple compassSecond(const Triple&) override { return up; }
    s64 currentStep() override { return step; }

private:
    ScriptValue value(const char16_t* key)
    {
        if (!config.isTable())
            return ScriptValue();
        std::string ascii;
        for (const char16_t* p = key; *p; ++p)
            ascii += static_cast<char>(*p);
        return config[ascii.c_str()];
    }

    std::deque<std::u16string> strings_;
    std::deque<ScriptValue> values_;
};
