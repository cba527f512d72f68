/*
 * Turns the buggy's state, handed over once per frame, into starts, stops, volumes and pitches of
 * a fixed set of sound sources. frame() first gathers from the wheels whether any touches or
 * slides, because the chassis noise, engine and skid parts below depend on it. The engine runs as
 * a chain in which ignition leads to a transition sound and then to two blended loops, with level_
 * carrying their smoothed strength from frame to frame. A source may be null, so it is tested
 * before use throughout.
 */
#include "Buggy/BuggySounds.h"

#include "SoundDriver/PixSoundManager3.h"


namespace {

// The order must match the BuggySound numbers, since the constructor uses one index for both. The
// bumps must stay consecutive because frame() computes their index from the first.
const char16_t* const kFiles[BuggySoundCount] = {
    u"bg/engine_ignition.ogg", u"bg/engine_transition_running.ogg", u"bg/engine_low.ogg", u"bg/engine_high.ogg",
    u"bg/shutdown.ogg",        u"bg/chassis_noise_loop.ogg",         u"bg/horn.ogg",       u"bg/bump_01.ogg",
    u"bg/bump_02.ogg",         u"bg/bump_03.ogg",                    u"bg/bump_04.ogg",    u"bg/bump_05.ogg",
    u"bg/bump_06.ogg",         u"bg/bump_07.ogg",                    u"bg/bump_08.ogg",    u"bg/bump_09.ogg",
    u"bg/bump_10.ogg",         u"bg/bump_11.ogg",                    u"bg/bump_12.ogg",    u"bg/bump_13.ogg",
    u"bg/bump_14.ogg",         u"bg/nitro.ogg",                      u"bg/skid.ogg",
};

// Holds x within 0 to 1 and blends from y0 to y1: x = 0.5 between 0.25 and 0.45 gives 0.35.
double Map(double x, double y0, double y1)
{
    const double t = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    return y0 + (y1 - y0) * t;
}

}  // namespace

BuggySounds::BuggySounds(PixSoundManager3* manager, std::function<double()> random) : random_(std::move(random))
{
    if (manager == nullptr)
        return;
    for (u32 i = 0; i < BuggySoundCount; ++i) {
        sources_[i] = MakeSoundSampleSource3d(manager, StringId(kFiles[i]), BuggySoundVolume);
        // These four play on until stopped; the others run out by themselves.
        if (sources_[i] != nullptr && (i == BuggySoundEngineLow || i == BuggySoundEngineHigh ||
                                       i == BuggySoundChassisNoise || i == BuggySoundSkid))
            sources_[i]->setLooping(true);
    }
}

BuggySounds::~BuggySounds()
{
    for (PixSoundSampleSource* s : sources_)
        if (s != nullptr)
            s->releaseSource();
}

bool BuggySounds::playing(u32 sound)
{
    return sources_[sound] != nullptr && sources_[sound]->playState() == SoundPlayStatePlaying;
}

void BuggySounds::place(u32 sound, const Triple& at, const Triple& velocity, double range)
{
    if (sources_[sound] != nullptr)
        sources_[sound]->set3dPositionAndRange(at, velocity, range);
}

void BuggySounds::startWhenStopped(u32 sound)
{
    if (sources_[sound] != nullptr && sources_[sound]->playState() == SoundPlayStateStopped)
        sources_[sound]->play();
}

void BuggySounds::stopWhenPlaying(u32 sound)
{
    if (playing(sound))
        sources_[sound]->stop();
}

// Silences the four looping sounds. A later frame() starts them again where its conditions still
// hold.
void BuggySounds::carryChanged()
{
    for (u32 s : {BuggySoundEngineLow, BuggySoundEngineHigh, BuggySoundSkid, BuggySoundChassisNoise})
        stopWhenPlaying(s);
}

void BuggySounds::runningEngine(const BuggySoundFrame& f, bool anyTouch)
{
    // With a wheel on the ground the engine follows the revolutions, in the air it follows the
    // pedal, where reverse counts like forward.
    const double c = anyTouch ? f.revolutionRatio : (f.gasPedal < 0 ? -f.gasPedal : f.gasPedal);
    // Moves by at most 0.07 per call so that the sound does not jump, and settles exactly on the
    // target once within that distance. From 0 to 1 takes 15 calls.
    if (c > level_ + 0.07)
        level_ += 0.07;
    else if (c < level_ - 0.07)
        level_ -= 0.07;
    else
        level_ = c;
    struct Loop
    {
        u32 sound;
        double low, high, pitch;
    };
    // Both loops play together and differ in how they respond. At level 0.5 the high one has
    // volume 0.45 and pitch 0.325, the low one volume 0.35 and pitch 0.25.
    for (const Loop& l : {Loop{BuggySoundEngineHigh, 0.15, 0.75, 0.65}, Loop{BuggySoundEngineLow, 0.25, 0.45, 0.5}}) {
        PixSoundSampleSource* s = sources_[l.sound];
        if (s == nullptr)
            continue;
        place(l.sound, f.chassis, f.velocity, 100.0);
        s->setVolume(Map(level_, l.low, l.high));
        s->setPitchBend(l.pitch * level_);
        startWhenStopped(l.sound);
    }
}

void BuggySounds::frame(const BuggySoundFrame& f)
{
    // Nitro: started once as the bit comes on.
    if (f.nitro) {
        place(BuggySoundNitro, f.chassis, f.velocity, 100.0);
        if (!nitroOn_ && sources_[BuggySoundNitro] != nullptr)
            sources_[BuggySoundNitro]->play();
        nitroOn_ = true;
    } else {
        nitroOn_ = false;
    }
    // While the horn is held, the sound starts again whenever it has run out. Letting go does not
    // cut it off.
    if (f.horn) {
        place(BuggySoundHorn, f.chassis, f.velocity, 75.0);
        startWhenStopped(BuggySoundHorn);
    }

    bool anyTouch = false, anySlide = false;
    for (const BuggyFrameWheel& w : f.wheels) {
        anyTouch = anyTouch || w.touches;
        anySlide = anySlide || w.slides;
        const double j = w.jolt < 0 ? -w.jolt : w.jolt;
        // A wheel in the air makes no bump, and neither does a jolt exactly at the threshold.
        if (!w.touches || j <= BuggyBumpThreshold)
            continue;
        // The bump number counts from 1, hence the subtraction. The random value takes part in the
        // choice, and a second one below varies the pitch, so equal jolts need not sound alike.
        const u32 sound = BuggySoundBump1 + BuggyBumpNumber(j, random_()) - 1;
        PixSoundSampleSource* s = sources_[sound];
        if (s == nullptr)
            continue;
        s->setVolume(0.4 * j);
        place(sound, f.presence, f.velocity, 55.0);
        s->setPitchBend(random_() * 0.25);
        s->play();
    }

    const double m = f.backSpeed < 0 ? -f.backSpeed : f.backSpeed;
    const BuggySoundSetting noise = BuggyChassisNoise(m, anyTouch);
    if (!noise.playing) {
        stopWhenPlaying(BuggySoundChassisNoise);
    } else if (PixSoundSampleSource* s = sources_[BuggySoundChassisNoise]) {
        place(BuggySoundChassisNoise, f.presence, f.velocity, 55.0);
        s->setPitchBend(noise.pitchOffset);
        s->setVolume(noise.volume);
        startWhenStopped(BuggySoundChassisNoise);
    }

    switch (f.engineState) {
    case 0:
        place(BuggySoundIgnition, f.presence, f.velocity, 100.0);
        if (sources_[BuggySoundIgnition] != nullptr && !playing(BuggySoundIgnition)) {
            sources_[BuggySoundIgnition]->setVolume(0.7);
            startWhenStopped(BuggySoundIgnition);
        }
        break;
    case 1:
        // The transition starts while the ignition is still sounding and not otherwise. Clearing
        // level_ makes the loops rise from their lowest volume afterwards.
        if (playing(BuggySoundIgnition) && !playing(BuggySoundTransition) && sources_[BuggySoundTransition] != nullptr) {
            place(BuggySoundTransition, f.presence, f.velocity, 100.0);
            sources_[BuggySoundTransition]->setVolume(BuggySoundVolume);
            sources_[BuggySoundTransition]->play();
            level_ = 0.0;
        }
        break;
    case 2:
        // The loops wait until both one-time sounds have ended, so they do not play over the start
        // of the engine.
        if (!playing(BuggySoundTransition) && !playing(BuggySoundIgnition))
            runningEngine(f, anyTouch);
        break;
    case 3:
        stopWhenPlaying(BuggySoundEngineLow);
        stopWhenPlaying(BuggySoundEngineHigh);
        place(BuggySoundShutdown, f.presence, f.velocity, 100.0);
        // The state can last for many frames; this test keeps the sound from being restarted while
        // it plays.
        if (sources_[BuggySoundShutdown] != nullptr && !playing(BuggySoundShutdown)) {
            sources_[BuggySoundShutdown]->setVolume(BuggySoundVolume);
            sources_[BuggySoundShutdown]->play();
        }
        break;
    default:
        stopWhenPlaying(BuggySoundEngineLow);
        stopWhenPlaying(BuggySoundEngineHigh);
        break;
    }

    if (!anySlide) {
        stopWhenPlaying(BuggySoundSkid);
    } else if (PixSoundSampleSource* s = sources_[BuggySoundSkid]) {
        const double speed = f.velocity.length();
        place(BuggySoundSkid, f.chassis, f.velocity, 75.0);
        // Faster sliding is louder and lower. A speed of 10 gives volume 0.5 and pitch 0; the
        // pitch reaches its floor at 20 and the volume its ceiling at 30.
        const double volume = 0.25 + 0.025 * speed;
        const double pitch = 0.5 - 0.05 * speed;
        s->setVolume(volume < 1.0 ? volume : 1.0);
        s->setPitchBend(pitch > -0.5 ? pitch : -0.5);
        startWhenStopped(BuggySoundSkid);
    }
}
