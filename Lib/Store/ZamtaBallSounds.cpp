/*
 * Turns the ball's motion into volume, pitch and play calls on five sound sources. Linear maps
 * convert radius, speed and change of speed; update feeds their results to the sources, and start
 * and stop create and release them. Roll sounds run on between updates and are either refreshed or
 * faded, while the impact sounds are triggered by a single step's change of speed. Missing sources
 * are skipped, so update may run before start or after stop.
 */
#include "Store/ZamtaBallSounds.h"

#include "Math/MathGeometry.h"
#include "Rnd/LxRandom.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

#include <cmath>

namespace {

bool Playing(PixSoundSampleSource* s)
{
    return s != nullptr && s->playState() == SoundPlayStatePlaying;
}

// Takes the pointer by reference so that the member itself becomes null, which makes a second
// release harmless.
void Release(PixSoundSampleSource*& s)
{
    if (s != nullptr)
        s->releaseSource();
    s = nullptr;
}

PixSoundSampleSource* Make(PixSoundManager3* manager, const WChar* name, double range)
{
    PixSoundSampleSource* s = MakeSoundSampleSource3d(manager, StringId(name), 0.0);
    if (s != nullptr)
        s->setAudibleRange(range);
    return s;
}

}  // namespace

double ZamtaBallPitchBend(double radius)
{
    // A radius of 2.55, halfway along the range, gives no bend.
    return MathInterpolateLinear(0.1, 5.0, 0.75, -0.75, radius);
}

double ZamtaBallRollVolumeAt(double speed)
{
    return MathInterpolateLinear(0.0, ZamtaBallFullImpactSpeed, 0.0, ZamtaBallRollVolume, speed);
}

double ZamtaBallImpact(double speedBefore, double speedNow)
{
    // The absolute difference makes speeding up count like slowing down: a change of 2.1 either
    // way gives 0.3.
    return MathInterpolateLinear(0.0, ZamtaBallFullImpactSpeed, 0.0, 1.0, std::fabs(speedBefore - speedNow));
}

double ZamtaBallBounceVolume(double impact)
{
    // Silent up to an impact of 0.225, a speed change of 1.575; an impact of 0.3 gives 0.12.
    return MathInterpolateLinear(0.225, 0.35, 0.0, 0.2, impact);
}

double ZamtaBallHitVolume(double impact)
{
    return MathInterpolateLinear(0.25, 1.0, 0.0, 0.25, impact);
}

void ZamtaBallSounds::start(PixSoundManager3* manager)
{
    suppressNextImpact_ = false;
    if (manager == nullptr)
        return;
    for (int n = 0; n < ZamtaBallRollSounds; ++n) {
        // The roll sounds are remade on each start, so the old source must be released before its
        // pointer is overwritten.
        Release(roll_[n]);
        WChar name[64];
        SnprintfU(name, 64, u"%s%d%s", u"Zamtaball/ball_roll_", n + 1, u".ogg");
        roll_[n] = Make(manager, name, ZamtaBallRollRange);
    }
    if (bounce_ == nullptr)
        bounce_ = Make(manager, u"Zamtaball/ball_bounce.ogg", ZamtaBallImpactRange);
    if (hit_ == nullptr)
        hit_ = Make(manager, u"Zamtaball/ball_hit_hard.ogg", ZamtaBallImpactRange);
}

void ZamtaBallSounds::stop()
{
    for (PixSoundSampleSource*& s : roll_)
        Release(s);
    Release(bounce_);
    Release(hit_);
}

void ZamtaBallSounds::fadeRollSounds()
{
    for (PixSoundSampleSource* s : roll_) {
        if (!Playing(s))
            continue;
        // From the full roll volume of 0.085, 41 fades bring a sound below the threshold and the
        // next call stops it.
        if (s->volume() < ZamtaBallSilence)
            s->stop();
        else
            s->setVolume(s->volume() * ZamtaBallFadeFactor);
    }
}

int ZamtaBallSounds::pick()
{
    const double r = random_ != nullptr ? random_() : LxRandom::getRandomDouble();
    const int n = static_cast<int>(r * ZamtaBallRollSounds);
    // The truncated product maps 0.5 to sound 1; the clamp keeps the index valid even if the
    // generator returns 1.0 or a negative number.
    return n < 0 ? 0 : (n >= ZamtaBallRollSounds ? ZamtaBallRollSounds - 1 : n);
}

void ZamtaBallSounds::update(const ZamtaBallSoundState& state)
{
    // Returning here leaves a pending impact suppression in place until the first update with
    // contact.
    if (!state.inContact) {
        fadeRollSounds();
        return;
    }
    const double pitch = ZamtaBallPitchBend(state.radius);
    const double rollVolume = ZamtaBallRollVolumeAt(state.speed);
    if (rollVolume < ZamtaBallSilence) {
        fadeRollSounds();
    } else {
        bool chosen[ZamtaBallRollSounds] = {};
        int playing = 0;
        for (PixSoundSampleSource* s : roll_)
            playing += Playing(s) ? 1 : 0;
        if (playing == 0) {
            const int first = pick();
            int second = pick();
            // Two different sounds are wanted: if both picks are 2, the second wraps round to 0.
            if (second == first)
                second = (second + 1) % ZamtaBallRollSounds;
            chosen[first] = chosen[second] = true;
        } else if (playing == 1) {
            int one = pick();
            if (Playing(roll_[one]))
                one = (one + 1) % ZamtaBallRollSounds;
            chosen[one] = true;
        }
        for (int n = 0; n < ZamtaBallRollSounds; ++n) {
            PixSoundSampleSource* s = roll_[n];
            if (s == nullptr || (!chosen[n] && !Playing(s)))
                continue;
            s->setPosition(state.position);
            s->setVolume(rollVolume);
            s->setPitchBend(pitch);
            // Sounds already running only get new settings; they are not restarted.
            if (s->playState() == SoundPlayStateStopped)
                s->play();
        }
    }
    double impact = 0.0;
    // The flag is used up by this one evaluation, even when there is no previous speed.
    if (suppressNextImpact_)
        suppressNextImpact_ = false;
    else if (state.hasPreviousSpeed)
        impact = ZamtaBallImpact(state.previousSpeed, state.speed);
    const double bounceVolume = ZamtaBallBounceVolume(impact);
    const double hitVolume = ZamtaBallHitVolume(impact);
    // A hard hit is left to finish before it can sound again, whereas the bounce below has no such
    // test.
    if (hit_ != nullptr && hit_->playState() == SoundPlayStateStopped && hitVolume > 0.0) {
        hit_->setVolume(hitVolume);
        hit_->setPitchBend(pitch);
        hit_->setPosition(state.position);
        hit_->play();
    }
    if (bounce_ != nullptr && bounceVolume > 0.0) {
        bounce_->setVolume(bounceVolume);
        bounce_->setPitchBend(pitch);
        bounce_->setPosition(state.position);
        bounce_->play();
    }
}
