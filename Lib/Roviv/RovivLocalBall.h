// A ball whose state is not replicated: it keeps only its latest state, sends no record and takes
// part in its root's events only while its owner enables it.
#pragma once

#include "Roviv/RovivBall.h"

class PoxRovivLocalBall final : public PixRovivBallStore, public PixRovivComponent
{
public:
    PixRovivComponent* component() { return this; }
    void setComponentRunMode(RunMode mode) override { setRunMode(mode); }
    void setComponentRoot(PixRovivBallOwnerRoot* root) override { setRoot(root); }
    u32 handleComponentEvent(RovivComponentEvent* event) override { return helper_->handleEvent(event); }
    PoxRovivBallHelper* helper() { return helper_; }
    PixRovivPosVelSource* posVelSource() { return helper_->posVelSource(); }
    PixRovivPosVelQuery* posVelQuery() { return helper_->posVelQuery(); }
    // The component side: the root the ball belongs to (also given to the helper).
    void setRoot(PixRovivBallRoot* root);
    void setRunMode(RunMode mode) { setStoreRunMode(mode); }
    RunMode runMode() const { return runMode_; }
    void addRef() { ++refCount_; }
    // Pushes the state at once, keeping the root's layer.
    void setPosVel(s64 step, const Triple& position, const Triple& velocity)
    {
        helper_->setPosVel(step, position, velocity, -1);
    }
    void setInactive(s64 step, u32 ignored) { helper_->setInactive(step, ignored, -1); }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // The stored state when its step is that step, else null.
    RovivBallState* storedStateAt(s64 step) { return step == storedStep_ ? &stored_ : nullptr; }

    // PixRovivBallStore
    void setStoreRunMode(RunMode mode) override;
    void releaseStore() override;
    bool isReady() override { return false; }
    bool isEnabled() override { return enabled_; }
    PixRovivStateManUser* stateManUser() override { return nullptr; }
    RovivBallState* stateAt(s64 step) override;
    RovivBallState* stateAtIfPresent(s64) override { return &stored_; }
    RovivBallState* pushedStateAt(s64 step) override { return storedStateAt(step); }
    int storeState(s64 step, const RovivBallState& state, bool pushed) override;

private:
    friend PoxRovivLocalBall* NewRovivLocalBall();
    PoxRovivLocalBall();
    ~PoxRovivLocalBall() = default;

    RunMode runMode_ = RunModeReboot;
    int refCount_ = 1;
    PixRovivBallRoot* root_ = nullptr;
    PoxRovivBallHelper* helper_ = nullptr;
    RovivBallState stored_;
    s64 storedStep_ = 0;
    bool enabled_ = false;
};

PoxRovivLocalBall* NewRovivLocalBall();
