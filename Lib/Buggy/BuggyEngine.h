// The buggy's engine as a user of its physics state log: the engine state of every step computed
// from the step before (start and stop sequence, gear changes), so that a correction from the
// source of truth recomputes it like the balls; its five-byte wire form; resets written for a step;
// the revolution ratio of a step.
#pragma once

#include "Buggy/BuggyDasp.h"
#include "Buggy/BuggyGearbox.h"
#include "Roviv/RovivStateManImpl.h"

// What the engine reads of the buggy.
class PixBuggyEngineOwner
{
public:
    // While carried the engine state stands still.
    virtual bool carriedAt(s64 step) = 0;
    // The driver seat's state at the step (0 empty, 3 seated, 4 leaving).
    virtual u32 driverSeatStateAt(s64 step) = 0;
    // The chassis' forward speed at the step.
    virtual double forwardSpeedAt(s64 step) = 0;
    // The driver's brake and gas pedal at the step.
    virtual void pedalsAt(s64 step, double* brake, double* gasPedal) = 0;
    // The rest of the buggy's physics step, after the engine's.
    virtual void afterEngineStep(s64 step) = 0;
    // The log went back: what the buggy derived from step on is stale.
    virtual void engineInvalidated(s64 step) = 0;

protected:
    ~PixBuggyEngineOwner() = default;
};

class BuggyEngine final : public PixRovivStateManUser
{
public:
    BuggyEngine();

    void setOwner(PixBuggyEngineOwner* owner) { owner_ = owner; }
    // Registers the 16-byte engine state with the log.
    void setStateManager(PixRovivStateMan* manager);
    PixRovivStateMan* stateManager() const { return stateMan_; }
    u32 slot() const { return slot_; }
    // The engine member: shift points, gear count and the ratio table.
    void setEngine(const BuggyDaspEngine& engine);
    void setFrontRadius(double radius) { frontRadius_ = radius; }
    const BuggyDaspEngine& engine() const { return engine_; }
    const BuggyGearRatios& ratios() const { return ratios_; }

    // The engine state at the step (computed when needed); the reset state when the log has none.
    RovivBuggyState stateAt(s64 step);
    // Writes the reset state for the step into the log; false when the log refuses it.
    bool resetAt(s64 step);
    // The revolution ratio of the step, from the state of the step before and the pedals.
    double revolutionRatioAt(s64 step);
    // Tells the owner that what it derived from the step on is stale.
    void invalidateFrom(s64 step);

    // PixRovivStateManUser
    const char* rovivUserName() override { return "Buggy"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void* state) override { (void)state; }
    void onLatestStepNumberJump(s64 newest) override { (void)newest; }

private:
    double ratioFrom(s64 step, const RovivBuggyState& previous);

    PixBuggyEngineOwner* owner_ = nullptr;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 slot_ = RovivStateManNoUser;
    BuggyDaspEngine engine_{};
    BuggyGearRatios ratios_;
    double frontRadius_ = 0.6;
};
