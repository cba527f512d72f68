/*
 * Plays an avatar's footstep, landing and tumbling sounds from sources that load creates and
 * release gives back. footstep picks a sample by speed and starts it at the contact point, with an
 * optional force feedback thump. tumbleStep is meant for repeated calls: it keeps one looping
 * source in step with the movement and fades it out afterwards. After release the sources are null
 * and the playing methods make no sound.
 */
#include "Av3/Av3Footsteps.h"
#include "Math/MathGeometry.h"

#include "Av3/PixAv3FootstepGate.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "Rnd/LxRandom.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UnicodeApi/StdlibU.h"

namespace {

constexpr double AudibleRange = 40.0;

// The walk and run sounds played last by any avatar of the client (-1: none yet).
int sLastWalk = -1;
int sLastRun = -1;

PixSoundSampleSource* MakeSource(PixSoundManager3* manager, const WChar* format, int n)
{
    WChar name[64];
    SnprintfU(name, 64, format, n);
    return MakeSoundSampleSource3d(manager, StringId(name), 1.0);
}

// A random index of count, moved on by one when it equals the last one.
int PickAvoiding(int count, int* last)
{
    // The index is in range as long as the draw stays below 1. With a count of 4 and a last pick
    // of 3, drawing 3 again gives 0 instead.
    int k = static_cast<int>(count * LxRandom::getRandomDouble());
    if (k == *last)
        k = (k + 1) % count;
    *last = k;
    return k;
}

}  // namespace

void Av3Footsteps::load(PixSoundManager3* manager)
{
    // Releasing first keeps a second load from losing the sources it replaces; with a null manager
    // it leaves the avatar silent.
    release();
    if (manager == nullptr)
        return;
    for (int k = 0; k < WalkSounds; ++k)
        walk_[k] = MakeSource(manager, u"Av/foot_walk_%d.ogg", k + 1);
    for (int k = 0; k < RunSounds; ++k)
        run_[k] = MakeSource(manager, u"Av/foot_run_%d.ogg", k + 1);
    for (int k = 0; k < JumpSounds; ++k)
        jump_[k] = MakeSource(manager, u"Av/foot_jump_%d.ogg", k + 1);
    tumble_ = MakeSoundSampleSource3d(manager, StringId(u"Av/body_tumble.ogg"), 1.0);
}

void Av3Footsteps::release()
{
    auto drop = [](PixSoundSampleSource*& s) {
        if (s != nullptr)
            s->releaseSource();
        s = nullptr;
    };
    for (auto& s : walk_)
        drop(s);
    for (auto& s : run_)
        drop(s);
    for (auto& s : jump_)
        drop(s);
    drop(tumble_);
}

double Av3Footsteps::volumeForSpeed(double speed)
{
    // A speed of 0 gives 0.2, a speed of 5 gives 0.3, and the cap of 0.6 is reached at 20.
    const double v = 0.02 * speed + 0.2;
    return v < 0.6 ? v : 0.6;
}

void Av3Footsteps::start(PixSoundSampleSource* source, const Triple& at, double volume)
{
    if (source == nullptr)
        return;
    source->stop();
    source->set3dPositionAndRange(at, Triple(0, 0, 0), AudibleRange);
    source->setVolume(volume);
    source->play();
}

void Av3Footsteps::footstep(double speed, const Triple& contact, bool landing, PixAv3FootstepGate* gate)
{
    if (gate != nullptr && !gate->footstepAllowed())
        return;
    const double volume = volumeForSpeed(speed);
    // A landing sounds at any speed and returns before the thump; its pick may repeat the last
    // one.
    if (landing) {
        start(jump_[static_cast<int>(JumpSounds * LxRandom::getRandomDouble())], contact, volume);
        return;
    }
    if (speed < 0.05)
        return;
    if (speed < 3.5)
        start(walk_[PickAvoiding(WalkSounds, &sLastWalk)], contact, volume);
    else
        start(run_[PickAvoiding(RunSounds, &sLastRun)], contact, volume);
    if (thump_ != nullptr) {
        // Its settings reach the device when it goes operating: download it before the first start
        // and again after a reset.
        if (thump_->runMode() != RunModeOperating)
            thump_->setRunMode(RunModeOperating);
        thump_->start();
    }
}

void Av3Footsteps::tumble(const Triple& at, double volume)
{
    start(tumble_, at, volume);
}

void Av3Footsteps::tumbleStep(bool tumblingOnGround, const Triple& at, double speed)
{
    if (tumble_ == nullptr)
        return;
    // A source that is still starting counts as playing, otherwise play would be called on it
    // again.
    const bool playing = tumble_->playState() == SoundPlayStatePlaying || tumble_->playState() == SoundPlayStateStarting;
    if (tumblingOnGround) {
        tumble_->setVolume(0.35 * MathInterpolateLinear(0.0, 20.0, 0.0, 1.0, speed));
        tumble_->set3dPositionAndRange(at, Triple(0, 0, 0), AudibleRange);
        if (!playing) {
            tumble_->setLooping(true);
            tumble_->play();
        }
        return;
    }
    if (!playing)
        return;
    // The caller must go on calling after the tumble ends, since each call keeps only 80 percent
    // of the volume: from 0.35 it takes 27 calls to fall below 0.001 and stop the loop.
    const double volume = tumble_->volume() * 0.8;
    if (volume < 0.001)
        tumble_->stop();
    else
        tumble_->setVolume(volume);
}

void Av3Footsteps::setUpThump(PiForceFeedbackConstant* effect)
{
    if (effect == nullptr)
        return;
    // These settings have to be in place before footstep first switches the effect to operating.
    effect->setPolar(false);
    effect->setPairX(1.0);
    effect->setPairY(1.0);
    effect->setLevel1(0.4);
    effect->setPolarValue(0.0);
    effect->setTimeValue(0.2);
}
