/*
 * Turns the world clock, the object's settings and a level agreed with its peers into the step at
 * which the object is shown. An agreement makes two passes over the peers: vsnLevel gathers the
 * highest opinion, then setVsnLevel hands the result to the peers just gathered, and phase_ ends
 * each pass at objects already visited. referenceStep maps the level to a step, and smoothedStep
 * limits how fast that moves. Both remember earlier answers, so a call can change what later calls
 * return.
 */
#include "Roviv/RovivVsnCalc2.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"

namespace {

// Answers kept while the new value is at most this far below them.
constexpr s64 ReferenceHold = 40;
// The longest clock advance (in steps) over which the smoothed step is limited.
constexpr s64 SmoothWindow = 40;

class RovivVsnCalc2 final : public PixRovivVsnCalc, public PixRovivVsnPeer, public PixSubthob
{
public:
    // Primary face.
    PixSubthob* subthob() override { return this; }
    void setPeerSource(PixRovivVsnPeerSource* source) override { source_ = source; }
    // Gathering must come first: setVsnLevel does nothing until vsnLevel has moved phase_ to 2.
    // With no opinion anywhere (0), level 3 is handed out.
    void refreshVsn() override
    {
        busy_ = true;
        const s32 level = vsnLevel();
        setVsnLevel(level != 0 ? level : 3);
        busy_ = false;
    }
    s64 referenceStep() override;
    s32 currentVsnLevel() override { return level_; }
    s64 smoothedStep(const Triple& position) override;
    s64 smoothedStep() override { return smoothedStep(Triple(0, 0, 0)); }
    PixRovivVsnPeer* vsnPeer() override { return this; }
    void setRate(double rate) override { rate_ = rate; }

    // Peer face.
    s32 vsnLevel() override;
    void setVsnLevel(s32 level) override;

    // Subthob face.
    void setRunMode(int mode) override
    {
        const bool toOperating = mode == RunModeOperating && runMode_ != RunModeOperating;
        runMode_ = mode;
        if (toOperating)
            refreshVsn();
    }
    int runMode() override { return 0; }
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment* environment) override
    {
        clock_ = environment ? GetWobClock(environment) : nullptr;
    }
    void setDoid(u64 doid) override { doid_ = doid; }
    void setDiraType(u32 type) override { diraType_ = type; }
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }

private:
    s64 now() const { return clock_ ? clock_->currentStepNumber : 0; }
    s32 lead() const { return clock_ ? clock_->uiLead : 0; }

    int runMode_ = RunModeFrozen;
    PixRovivVsnPeerSource* source_ = nullptr;
    u32 diraType_ = 0;
    s32 level_ = InitialLevel;
    int phase_ = 1;
    WobClock* clock_ = nullptr;
    double rate_ = 1.0;
    u64 doid_ = 0;
    s64 lastClockStep_ = 0;
    s64 lastSmoothed_ = 0;
    s64 reference_ = 0;
    PixRovivVsnPeer* peers_[MaxPeers] = {};
    u32 peerCount_ = 0;
    bool busy_ = false;
};

// Floor 2 with peers at 0 and 4 gives 4. An object already visited answers 0, so a ring of peers
// ends instead of recursing forever.
s32 RovivVsnCalc2::vsnLevel()
{
    if (phase_ == 2)
        return 0;
    phase_ = 2;
    s32 level = 0;
    FidGuardedCall(this, [&] {
        peerCount_ = 0;
        if (!source_)
            return;
        level = source_->vsnLevelFloor();
        peerCount_ = source_->vsnPeers(peers_, MaxPeers);
        // The count comes from the source, and both loops index peers_ with it.
        if (peerCount_ > MaxPeers)
            peerCount_ = MaxPeers;
        for (u32 i = 0; i < peerCount_; ++i) {
            const s32 theirs = peers_[i] ? peers_[i]->vsnLevel() : 0;
            if (theirs > level)
                level = theirs;
        }
    });
    return level;
}

void RovivVsnCalc2::setVsnLevel(s32 level)
{
    if (phase_ == 1)
        return;
    // Set before the peers are called, so that a ring leading back here returns at once.
    phase_ = 1;
    level_ = level;
    FidGuardedCall(this, [&] {
        for (u32 i = 0; i < peerCount_; ++i)
            if (peers_[i])
                peers_[i]->setVsnLevel(level);
    });
}

s64 RovivVsnCalc2::referenceStep()
{
    const s64 current = now();
    if (diraType_ == 1)
        return current;
    s64 value;
    if (level_ == 1 || level_ == 3)
        value = current + lead();
    else if (level_ == 2)
        value = current;
    else
        value = current - lead();
    // Keeps the answer from stepping back when the level drops. With lead 5 at step 1000, going
    // from level 3 to 4 lowers the value from 1005 to 995, but 1005 is held until the value passes
    // it. A gap of 39 is held, 40 is not.
    if (reference_ >= value && reference_ < value + ReferenceHold)
        return reference_;
    reference_ = value;
    return value;
}

s64 RovivVsnCalc2::smoothedStep(const Triple& position)
{
    s64 target = referenceStep();
    if (diraType_ == 1)
        return target;
    if (level_ == 3 && clock_)
        target = clock_->stepNumberForPosition(position, rate_);
    const s64 current = now();
    const s64 d = current - lastClockStep_;
    lastClockStep_ = current;
    // After a longer gap, or a clock that went back, the target is taken without smoothing.
    if (d >= 0 && d <= SmoothWindow) {
        if (target > lastSmoothed_) {
            if (target > lastSmoothed_ + 2 * d)
                target = lastSmoothed_ + 2 * d;
        } else {
            // A target at or behind the last answer does not pull it back. The answer gains one
            // step on even clock steps, half speed when asked every step, and repeated calls
            // within one step gain nothing.
            target = lastSmoothed_ + ((d != 0 && (current & 1) == 0) ? 1 : 0);
        }
    }
    const s64 oldest = current + (clock_ ? clock_->stateWindowLow : 0);
    const s64 furthest = current + (clock_ ? clock_->stateWindowHigh : 0);
    if (target <= current) {
        if (target < oldest)
            target = oldest;
    } else if (target > furthest) {
        target = furthest;
    }
    // Stored after the clamp, so the next call smooths from the step really answered.
    lastSmoothed_ = target;
    return target;
}

}  // namespace

PixRovivVsnCalc* NewRovivVsnCalc2()
{
    return new RovivVsnCalc2();
}
