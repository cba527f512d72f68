/*
 * Holds a single ball state with its step, and acts as the state store of the ball helper it
 * creates and releases.
 */
#include "Roviv/RovivLocalBall.h"

PoxRovivLocalBall* NewRovivLocalBall() { return new PoxRovivLocalBall(); }

PoxRovivLocalBall::PoxRovivLocalBall() : helper_(NewRovivBallHelper()) { helper_->setStateSink(this); }

void PoxRovivLocalBall::setRoot(PixRovivBallRoot* root)
{
    root_ = root;
    helper_->setRoot(root);
}

void PoxRovivLocalBall::setStoreRunMode(RunMode mode)
{
    if (mode == RunModeOperating) {
        if (runMode_ == RunModeReboot)
            runMode_ = RunModeOperating;
    } else {
        // Leaving operation forgets the root and the enabling, so both must be set again before
        // the ball is used.
        root_ = nullptr;
        enabled_ = false;
        runMode_ = RunModeReboot;
    }
    helper_->setRunMode(mode);
}

void PoxRovivLocalBall::releaseStore()
{
    if (--refCount_ > 0)
        return;
    helper_->release();
    delete this;
}

RovivBallState* PoxRovivLocalBall::stateAt(s64 step)
{
    if (root_)
        root_->ensureRootStateAt(step);
    // The state is relabelled, not recomputed: after a store at step 10 and stateAt(12),
    // storedStateAt(10) is null and storedStateAt(12) finds it.
    storedStep_ = step;
    return &stored_;
}

int PoxRovivLocalBall::storeState(s64 step, const RovivBallState& state, bool)
{
    stored_ = state;
    storedStep_ = step;
    return 0;
}
