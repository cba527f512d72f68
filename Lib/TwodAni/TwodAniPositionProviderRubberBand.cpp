/*
 * Moves eight floats from a start to an end placement by adding precomputed per-step increments,
 * going backwards in the first and last few steps. One object carries both faces: the control face
 * stores settings and placements, and the provider face plays them. setSteps, setStart and setEnd
 * end in recompute, which turns the stored values into the forward and back increments that next
 * applies. A run is begin, then next until it answers false, steps + 1 calls in all.
 */
#include "TwodAni/TwodAniPositionProviderRubberBand.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

constexpr int DefaultSteps = 15;
constexpr int DefaultRubberSteps = 2;
constexpr float DefaultRubberFactor = 2.0f;

class TwodAniPositionProviderRubberBand final : public PixTwodAniPositionProviderRubberBand,
                                                public PixTwodAniPositionProvider
{
public:
    TwodAniPositionProviderRubberBand() { reset(); }

    // Control face.
    void setSteps(int steps) override
    {
        steps_ = steps;
        recompute();
    }
    void setRubberSteps(int steps) override { rubberSteps_ = steps; }
    void setRubberFactor(float factor) override { rubberFactor_ = factor; }
    void setStart(const float* placement) override
    {
        std::memcpy(start_, placement, sizeof start_);
        startSet_ = true;
        recompute();
    }
    void setEnd(const float* placement) override
    {
        std::memcpy(end_, placement, sizeof end_);
        endSet_ = true;
        recompute();
    }
    // The same object seen through its other base, so the returned pointer dies with it. deleteMe
    // overrides both faces and must be called through just one of them.
    PixTwodAniPositionProvider* positionProvider() override { return this; }
    void setRunMode(int mode) override
    {
        if (mode == 3) {
            if (mode_ == 1)
                mode_ = 3;
            return;
        }
        reset();
    }
    int runMode() override { return mode_; }
    void deleteMe() override
    {
        setRunMode(1);
        delete this;
    }

    // Provider face.
    void begin() override
    {
        std::memcpy(current_, start_, sizeof current_);
        step_ = 0;
    }
    bool next(float* out) override
    {
        // The landing copies end_ rather than current_, whose repeated additions can carry
        // rounding error. With steps_ 0 this is already the first answer after begin.
        if (step_ == steps_) {
            std::memcpy(out, end_, sizeof end_);
            step_ = -1;
            return false;
        }
        // With 15 steps and 2 rubber steps, steps 0, 1, 13 and 14 go back and 2 to 12 go forward.
        // An idle step_ of -1 also falls into the first range.
        const bool back = step_ < activeRubberSteps_ || step_ >= steps_ - activeRubberSteps_;
        for (int i = 0; i < TwodAniPlacementSize; ++i)
            current_[i] = back ? current_[i] - backIncrement_[i] : current_[i] + forwardIncrement_[i];
        std::memcpy(out, current_, sizeof current_);
        ++step_;
        return true;
    }
    bool isActive() override { return step_ != -1; }

private:
    ~TwodAniPositionProviderRubberBand() = default;

    void reset()
    {
        std::memset(start_, 0, sizeof start_);
        std::memset(end_, 0, sizeof end_);
        std::memset(current_, 0, sizeof current_);
        std::memset(forwardIncrement_, 0, sizeof forwardIncrement_);
        std::memset(backIncrement_, 0, sizeof backIncrement_);
        startSet_ = endSet_ = false;
        steps_ = DefaultSteps;
        rubberSteps_ = activeRubberSteps_ = DefaultRubberSteps;
        rubberFactor_ = DefaultRubberFactor;
        step_ = -1;
        mode_ = 1;
    }

    // The increments for the stored steps, rubber steps and factor. Rubber steps that leave no
    // forward steps (n - 2b <= 0), or a factor of 0, would divide by zero or run backwards: the
    // motion is then linear.
    void recompute()
    {
        // One placement is enough to go on; the other counts as zeros until it is set.
        if (!startSet_ && !endSet_)
            return;
        int b = rubberSteps_;
        const float f = rubberFactor_;
        if (b != 0 && (steps_ - 2 * b <= 0 || f == 0.0f)) {
            if (!loggedLinear_)
                ZLOG(sLog, 4,
                     u"TwodAniPositionProviderRubberBand: %d rubber steps and factor %g do not fit %d steps; "
                     u"moving linearly\n",
                     b, static_cast<double>(f), steps_);
            loggedLinear_ = true;
            b = 0;
        }
        activeRubberSteps_ = b;
        for (int i = 0; i < TwodAniPlacementSize; ++i) {
            const float e = steps_ > 0 ? static_cast<float>((end_[i] - start_[i]) / steps_) : 0.0f;
            if (b == 0) {
                forwardIncrement_[i] = e;
                backIncrement_[i] = 0.0f;
            } else {
                // d stretches the forward steps so that they also win back both rubber phases. For
                // 8 steps, b 2, f 2 and a distance of 8, e is 1, d is 9 / 4 and the back increment
                // 0.25: four forward steps give 9, four back steps take 1, leaving 8.
                const float d = (steps_ + 2.0f / f) / static_cast<float>(steps_ - 2 * b);
                forwardIncrement_[i] = d * e;
                backIncrement_[i] = static_cast<float>(e / b) / f;
            }
        }
    }

    float start_[TwodAniPlacementSize];
    float end_[TwodAniPlacementSize];
    float current_[TwodAniPlacementSize];
    float forwardIncrement_[TwodAniPlacementSize];
    float backIncrement_[TwodAniPlacementSize];
    bool startSet_;
    bool endSet_;
    int steps_;
    int rubberSteps_;
    // The rubber steps of the last recomputation, which next follows.
    int activeRubberSteps_;
    float rubberFactor_;
    int step_;
    int mode_;
    // Not cleared by reset, so the message is logged at most once in the object's life.
    bool loggedLinear_ = false;
};

}  // namespace

PixTwodAniPositionProviderRubberBand* NewTwodAniPositionProviderRubberBand()
{
    return ZAMTA_NEW(TwodAniPositionProviderRubberBand)();
}
