/*
 * Runs one short animation at a time over the dog's pose. The slot ticks the running one each
 * frame until its ticks equal the start value, then ends it. The animators act by writing the
 * shared behaviour state, and the treat catch also turns the head orientation in place, so frame()
 * must run once that orientation is built.
 */
#include "Dog/DogLocalAnimator.h"

#include "Dog/DogLegs.h"
#include "Dog/DogTuning.h"
#include "Dog/PixDogVoice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The share of the way from start to end ticks that elapsed has gone; with equal ticks the whole
// way at once.
double progress(int elapsed, s32 startTicks, s32 endTicks)
{
    const int span = endTicks - startTicks;
    return span == 0 ? 1.0 : double(elapsed) / span;
}

}  // namespace

void DogEarFlapLocalAnimator::start(int startValue)
{
    ticks_ = 0;
    startValue_ = startValue;
    DogBehaviourState& s = owner_->state;
    s.headTiltTarget = 40;
    owner_->stopBreathing();
    s.panting = true;
    owner_->voice()->play(DogSoundHum, 1.0, 0.0);
}

void DogEarFlapLocalAnimator::tick()
{
    ++ticks_;
    DogBehaviourState& s = owner_->state;
    s.neckPitchTarget = 90;
    s.tailRaise = 3.0;
    s.earShake.setToScaled(input_->up, 3.0 * DogSin(0.6 * ticks_));
}

void DogEarFlapLocalAnimator::end()
{
    DogBehaviourState& s = owner_->state;
    s.pantLevel = 0;
    s.panting = false;
    owner_->voice()->stop(DogSoundPant);
    s.headTiltTarget = 0;
    owner_->voice()->stop(DogSoundHum);
    s.earShake.clear();
    s.neckPitchTarget = std::clamp(s.neckRestPitch, -90.0, 90.0);
}

void DogCatchTreatLocalAnimator::start(int startValue)
{
    ticks_ = 0;
    startValue_ = startValue;
}

void DogCatchTreatLocalAnimator::tick()
{
    const int t = ++ticks_;
    const int n = startValue_;
    const DogTuning& T = *tuning_;
    // The tuning's ticks count from the end n: with n = 60, start -10 and end -2, the jaw begins
    // to open at t = 50 and is fully open at t = 58.
    const int jaw = t - (n + T.snapTreatStartTicks);
    if (jaw >= 0)
        owner_->state.jawOpening = T.jawOpennessDegrees * progress(jaw, T.snapTreatStartTicks, T.snapTreatEndTicks);
    if (n - t == T.trickCatchSoundTicksFromEnd) {
        owner_->stopBreathing();
        owner_->voice()->play(DogSoundBite, 1.0, 0.0);
    }
    const int e = t - (n + T.pitchUpStartTicks);
    if (e >= 0) {
        const double half = T.pitchUpAngleDegrees * progress(e, T.pitchUpStartTicks, T.pitchUpEndTicks) * Pi / 360;
        const FastOri pitch(float(DogSin(half)), 0, 0, float(DogCos(half)));
        FastOri::apply(pitch, *head_, head_);
    }
}

void DogLocalAnimatorSlot::switchTo(DogLocalAnimator* next, int startValue)
{
    if (running_ != nullptr) {
        // The old one ends before start() runs, even if it is the same animator: an ear flap's
        // end() after its start() would silence the new hum and zero the tilt.
        running_->end();
        running_ = nullptr;
    }
    if (next != nullptr) {
        running_ = next;
        running_->start(startValue);
    }
}

void DogLocalAnimatorSlot::frame()
{
    if (running_ == nullptr)
        return;
    // Tested before the tick, so a start value of 0 ends without ticking.
    if (running_->finished()) {
        running_->end();
        running_ = nullptr;
    } else {
        running_->tick();
    }
}
