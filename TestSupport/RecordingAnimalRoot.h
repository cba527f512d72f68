// A recording stand-in for the animated object's root: a stack of call phases (with the random
// numbers drawn under each), a clock step, the modes and values the simulator's helper sets, and
// a log of the forwarded calls. Its random numbers are a fixed function of (step, counter), so that
// a test can compute them independently.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobSimulatorRoot.h"

#include <cstring>
#include <string>
#include <vector>

// Runs on a stack of phases: the top phase decides which step the root reports and which random
// numbers it gives, and without a phase the clock step serves instead. Both interfaces of the root
// push and pop on this same stack, so a phase opened through one is seen through the other. A
// second list keeps a copy of each phase as it was pushed, which lets a test check phases that
// have already ended. Most other answers are fixed or come from fields the test sets, and commands
// leave their values in fields or lists.
struct RecordingAnimalPhase
{
    u32 kind;
    s64 step;
    std::string name;
    u32 flag;
    // The counter for the next random number of this phase; it starts at 0 with each push.
    u32 drawn = 0;
    bool queried = false;
};

// splitmix64 of step * golden ratio + counter.
inline u64 RecordingAnimalRandom(s64 step, u32 counter)
{
    // The multiplication wraps modulo 2 to the 64th, and a negative step is converted the same
    // way, so each pair of step and counter has one defined result. Step 0 with counter 0 gives 0,
    // since every shift and product of zero stays zero.
    u64 z = static_cast<u64>(step) * 0x9E3779B97F4A7C15ull + counter;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class RecordingAnimalRoot : public PixAnimalSimRoot, public PixAnimobComponentRoot
{
public:
    // PixAnimalSimRoot
    PixAnimobProductSimulator* makeProductSimulator() override { return product; }
    void pushPhase(u32 kind, s64 step, const char* name, u32 flag) override
    {
        phases.push_back({kind, step, name, flag});
        // This copy is taken at the push, so its drawn count stays 0 and its queried flag false,
        // whatever happens later to the phase on the stack. The name is copied into a string and
        // must not be null.
        pushed.push_back(phases.back());
    }
    // Each pop needs an earlier push, as the stack must not be empty here. The draw counter goes
    // with the phase, so pushing the same kind and step again, under an unchanged clock, repeats
    // the same random numbers.
    void popPhase() override { phases.pop_back(); }
    u32 phaseKind() override { return phases.empty() ? 0 : phases.back().kind; }
    s64 phaseStep() override { return phases.empty() ? 0 : phases.back().step; }
    void setPhaseQueryFlag() override
    {
        // The flag marks only the innermost phase, while the total below also counts calls made
        // outside any phase.
        if (!phases.empty())
            phases.back().queried = true;
        ++queryFlags;
    }
    s64 currentStep() override
    {
        if (phases.empty())
            return clockStep;
        // Kinds 0 and 1 ignore the step they were pushed with and follow the clock. With the clock
        // at 50 and a phase pushed at step 7, kind 1 reports 50, kind 2 reports 8 and kind 3
        // reports 7.
        const RecordingAnimalPhase& p = phases.back();
        switch (p.kind)
        {
        case 0:
        case 1: return clockStep;
        case 2: return p.step + 1;
        default: return p.step;
        }
    }
    u64 contentId() override { return 0x1234; }
    u64 rootFaceValue(u32 query) override { return 1000 + query; }
    const char16_t* brainStateName() override { return u"idle"; }
    const char16_t* configString(const char16_t*, const char16_t* fallback) override { return fallback; }
    double configDouble(const char16_t*, double fallback) override { return fallback; }
    s32 configInteger(const char16_t*, s32 fallback) override { return fallback; }
    const ScriptValue* configScriptValue(const char16_t*, const ScriptValue* fallback) override { return fallback; }
    void setProductConfig(const void* bytes, u32 length) override
    {
        // The bytes are copied, so the caller's buffer may go away after the call.
        productConfigBytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    const void* productConfig(u32* length) override
    {
        *length = static_cast<u32>(productConfigBytes.size());
        return productConfigBytes.data();
    }
    void setRootValueB(const void* bytes, u32 length) override
    {
        blockB.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    u8* rootValueB(u32* length) override
    {
        *length = static_cast<u32>(blockB.size());
        // An empty block is reported as null with length 0. Otherwise the pointer leads into the
        // stored vector, so writes through it change the block, and it holds only until the block
        // is set again.
        return blockB.empty() ? nullptr : blockB.data();
    }
    void setPhysicsMode(u32 mode, bool toPhysicsRoot) override
    {
        physicsMode = mode;
        // The second field follows only when the flag asks for it, so a test can tell the two
        // kinds of call apart.
        if (toPhysicsRoot)
            physicsRootMode = mode;
    }
    void setSecondaryMode(u32 mode) override { secondaryMode = mode; }
    void enableCustomPhysicsOption() override { customPhysicsOption = true; }
    bool trackedBallActive(s64) override { return trackedActive; }
    void ballPositionVelocity(u32 ball, s64 step, Triple* position, Triple* velocity) override
    {
        // Records the kind of the phase the question came from beside the step asked for, which
        // need not be the step of that phase.
        positionQueries.push_back({phaseKind(), step});
        // The position encodes the question: ball 3 at step 40 lies at (3, 40, 0), so a test can
        // see from a result which ball and step it came from. Either output may be null.
        if (position != nullptr)
            *position = Triple(ball, static_cast<double>(step), 0);
        if (velocity != nullptr)
            *velocity = Triple(0, 0, 1);
    }
    void setSteppingMode(u32 mode) override { stepping = mode; }
    u32 steppingMode() override { return stepping; }
    u32 attachmentStatus(s64) override { return 1; }
    u64 attachedDoid(s64) override { return 0; }
    void grabCommand(u64 doid, bool grab) override { calls.push_back("grab " + std::to_string(doid) + (grab ? " 1" : " 0")); }
    void* findSeatEntry(const char16_t*) override { return nullptr; }
    u32 seatQuery(void*, s64) override { return 0; }
    u32 seatCheck(void*, s64) override { return 0; }
    u32 seatStepQuery(void*) override { return 0; }
    void* findActionEntry(const char16_t*) override { return nullptr; }
    u32 actionQuery(void*) override { return 0; }
    void actionCommand(void*, u32 a, u32 b, u32 last) override
    {
        // The entry pointer is not part of the line; only the three numbers are.
        calls.push_back("action " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(last));
    }
    bool transformThroughEntry(void*, s64, const Triple& position, const FastOri& orientation, Triple* outPosition,
                               FastOri* outOrientation) override
    {
        *outPosition = position;
        *outOrientation = orientation;
        return true;
    }
    void presenceCommand(void*, u64) override {}
    void setFlagWordBit0() override { flagWord |= 1; }
    bool entryTestA(u32 lead, void*) override { return lead == 1; }
    bool rootTestA(u32 lead) override { return lead == 1; }
    void declareStepRecord(PixMarshaller*, const void*) override {}
    const void* stepRecordAt(s64 step) override
    {
        stepRecordSteps.push_back(step);
        return nullptr;
    }
    void registerMessageMarshaller(PixMarshaller* marshaller) override { messageMarshallers.push_back(marshaller); }
    int stepEntryState() override { return entryState; }
    void* stepEntry() override { return nullptr; }
    PixRovivCompass* compass() override { return nullptr; }
    double groundDistance(double maximum, const Triple&, const Triple&, s64) override { return maximum; }
    // Keeps the low 32 bits of the draw. This and randomUnit use the same counter, so mixing them
    // moves one common sequence forward.
    u32 randomInteger() override { return static_cast<u32>(draw()); }
    // The top 53 bits, scaled by 2 to the minus 53, give a value from 0 up to but not including 1,
    // with each step exact in a double.
    double randomUnit() override { return static_cast<double>(draw() >> 11) * 0x1.0p-53; }
    u32 randomIntegerFrom(u32 a, u32 b, u32 c) override
    {
        // The first two numbers form one 64-bit step with a as the high half: a = 1 and b = 2 give
        // 4294967298. No phase is consulted and no counter moves, so equal arguments give equal
        // results.
        return static_cast<u32>(RecordingAnimalRandom(static_cast<s64>(static_cast<u64>(a) << 32 | b), c));
    }
    double randomUnitFrom(u32 a, u32 b, u32 c) override
    {
        return static_cast<double>(RecordingAnimalRandom(static_cast<s64>(static_cast<u64>(a) << 32 | b), c) >> 11) *
               0x1.0p-53;
    }
    void clearOptionC() override { optionCSet = false; }
    bool optionC() override { return optionCSet; }
    // The window includes its start and excludes its end, so the default of 0 to 0 holds no step
    // at all.
    bool inStepWindow(s64 step) override { return step >= windowStart && step < windowEnd; }
    bool optionD() override { return optionDSet; }
    bool storedBodyPosition(s64, Triple*) override { return false; }

    // PixAnimobComponentRoot: the manager's call contexts are phases with flag 0.
    bool callContext(u32* kind, s64* step) override
    {
        // Without a phase the outputs are left untouched, and only the result tells the caller so.
        if (phases.empty())
            return false;
        *kind = phases.back().kind;
        *step = phases.back().step;
        return true;
    }
    // The order of the arguments differs between the two interfaces: here the name comes first, in
    // pushPhase the kind does.
    void pushCallContext(const char* name, u32 kind, s64 step) override { pushPhase(kind, step, name, 0); }
    void popCallContext() override { popPhase(); }
    void loadOwnState(s64) override {}
    u32 grabStatus(s64) override { return grab; }
    bool hasDanimands(s64) override { return false; }
    u32 danimandsFor(u32, s64, AnimobDanimandItem*, u32) override { return 0; }

    // The random of the current phase: its step counts from the current step.
    u64 draw()
    {
        // Outside a phase there is no counter to advance, so repeated draws at one clock step give
        // the same number.
        if (phases.empty())
            return RecordingAnimalRandom(clockStep, 0);
        // Uses the reported step, not the pushed one: a kind 2 phase pushed at step 7 draws from
        // (8, 0), then (8, 1).
        return RecordingAnimalRandom(currentStep(), phases.back().drawn++);
    }

    PixAnimobProductSimulator* product = nullptr;
    std::vector<RecordingAnimalPhase> phases;
    std::vector<RecordingAnimalPhase> pushed;
    std::vector<std::pair<u32, s64>> positionQueries;
    std::vector<s64> stepRecordSteps;
    std::vector<std::string> calls;
    std::vector<PixMarshaller*> messageMarshallers;
    std::vector<u8> productConfigBytes;
    std::vector<u8> blockB;
    s64 clockStep = 0;
    u32 physicsMode = 0;
    u32 physicsRootMode = 0;
    u32 secondaryMode = 0;
    u32 stepping = 0;
    u32 grab = 0;
    u32 flagWord = 0;
    int queryFlags = 0;
    int entryState = -1;
    bool customPhysicsOption = false;
    bool trackedActive = false;
    // Starts set, so that a call of clearOptionC leaves a visible change.
    bool optionCSet = true;
    bool optionDSet = false;
    s64 windowStart = 0;
    s64 windowEnd = 0;
};
