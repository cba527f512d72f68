// A replicated physics ball: its helper does the physics; the ball keeps the state of every step
// in the object's physics state log, packs it into a RovivBallLocal or RovivBallRelative record
// when the log marshals a step and unpacks it on the receiving side, and lets its owner push a
// position for a step.
#pragma once

#include "Roviv/RovivBallDasp.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "Roviv/RovivStateManImpl.h"

class PixEnvironment;

// The physics root as the ball sees it: the helper's root plus the state log and the step.
class PixRovivBallOwnerRoot : public PixRovivBallRoot
{
public:
    virtual PixRovivStateMan* stateMan() = 0;
    // Computes step previous + 1 for every body of the object.
    virtual void computeStep(s64 previous) = 0;
    virtual const char* rootName() = 0;

protected:
    ~PixRovivBallOwnerRoot() = default;
};

// A body of a physics root (the ball's side of the root's component table).
class PixRovivComponent
{
public:
    virtual void setComponentRunMode(RunMode mode) = 0;
    virtual void setComponentRoot(PixRovivBallOwnerRoot* root) = 0;
    virtual u32 handleComponentEvent(RovivComponentEvent* event) = 0;

protected:
    ~PixRovivComponent() = default;
};

class PoxRovivBall final : public PixRovivBallStore, public PixRovivStateManUser, public PixRovivComponent
{
public:
    PixRovivComponent* component() { return this; }
    void setComponentRunMode(RunMode mode) override { setRunMode(mode); }
    void setComponentRoot(PixRovivBallOwnerRoot* root) override { setRoot(root); }
    u32 handleComponentEvent(RovivComponentEvent* event) override { return helper_->handleEvent(event); }
    PoxRovivBallHelper* helper() { return helper_; }
    void setEnvironment(PixEnvironment* environment) { pushed_.helper().setEnvironment(environment); }
    // Registers the ball as a user of the root's state log. A stop forgets the root but not the
    // place in its log (the log keeps its users): given that root again, the ball keeps the place.
    void setRoot(PixRovivBallOwnerRoot* root);
    void setRunMode(RunMode mode) { setStoreRunMode(mode); }
    RunMode runMode() const { return runMode_; }
    u32 userIndex() const { return userIndex_; }
    // 0 with the position when the step is the lead copy's step, the mode is Local and the lead
    // copy is active; 1 otherwise.
    int leadPositionAt(s64 step, Triple* position);
    int leadActiveAt(s64 step, bool* active);
    void setDebug(int level, const char* name);

    // PixRovivBallStore
    void setStoreRunMode(RunMode mode) override;
    void releaseStore() override;
    bool isReady() override { return true; }
    bool isEnabled() override { return true; }
    PixRovivStateManUser* stateManUser() override { return this; }
    RovivBallState* stateAt(s64 step) override;
    RovivBallState* stateAtIfPresent(s64 step) override;
    RovivBallState* pushedStateAt(s64 step) override;
    int storeState(s64 step, const RovivBallState& state, bool pushed) override;

    // PixRovivStateManUser
    const char* rovivUserName() override { return "RovivBall"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8* buffer, u32 maximum, u32* length) override;
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override;
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

private:
    friend PoxRovivBall* NewRovivBall();
    PoxRovivBall();
    ~PoxRovivBall() = default;

    // Everything but the place in the log.
    void reset();
    // False without a root, and (logged once) when the log gave the ball no user slot.
    bool hasSlot();
    const char* rootName() const { return root_ ? root_->rootName() : ""; }

    RunMode runMode_ = RunModeReboot;
    int refCount_ = 1;
    PixRovivBallOwnerRoot* root_ = nullptr;
    PixRovivStateMan* log_ = nullptr;
    u32 userIndex_ = RovivStateManNoUser;
    bool noSlotLogged_ = false;
    PoxRovivBallHelper* helper_ = nullptr;
    RovivBallRelative relative_{};
    s64 relativeStep_ = 0;
    RovivPushToPullTemplate<RovivBallState> pushed_;
    int debugLevel_ = 0;
    char debugName_[64] = {};
    RovivBallState lead_;
    s64 leadStep_ = 0;
};

PoxRovivBall* NewRovivBall();
