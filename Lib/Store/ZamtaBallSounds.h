// The ball's sounds: three roll sounds that follow the ball while it rolls, louder with its speed
// and lower in pitch the larger it is, fading when it stops touching anything, and a bounce and a
// hard-hit sound for sudden changes of speed.
//
//     ZamtaBallSounds sounds;
//     sounds.start(soundManager);                      // when the ball starts operating
//     sounds.update({p, r, speed, contact, &previous}); // each frame the ball moved
//     sounds.stop();                                   // when it stops operating
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSoundManager3;
class PixSoundSampleSource;

// What the sound update reads of the ball at one step.
struct ZamtaBallSoundState
{
    Triple position;
    double radius = 0.0;
    // The length of the body's velocity at the step.
    double speed = 0.0;
    bool inContact = false;
    // The speed at the step before, when the body has a state for it.
    bool hasPreviousSpeed = false;
    double previousSpeed = 0.0;
};

constexpr double ZamtaBallFullImpactSpeed = 7.0;
constexpr double ZamtaBallRollVolume = 0.085;
constexpr double ZamtaBallSilence = 0.00001;
constexpr double ZamtaBallFadeFactor = 0.8;
constexpr double ZamtaBallRollRange = 45.0;
constexpr double ZamtaBallImpactRange = 50.0;
constexpr int ZamtaBallRollSounds = 3;

// Pitch bend in octaves of a ball of that radius: +0.75 at 0.1 and below, -0.75 at 5.0 and above.
double ZamtaBallPitchBend(double radius);
double ZamtaBallRollVolumeAt(double speed);
// How hard a change of speed between two steps hits: 0 to 1 (1 from a change of 7.0).
double ZamtaBallImpact(double speedBefore, double speedNow);
double ZamtaBallBounceVolume(double impact);
double ZamtaBallHitVolume(double impact);

class ZamtaBallSounds
{
public:
    ZamtaBallSounds() = default;
    ~ZamtaBallSounds() { stop(); }
    ZamtaBallSounds(const ZamtaBallSounds&) = delete;
    ZamtaBallSounds& operator=(const ZamtaBallSounds&) = delete;

    // The random numbers in [0, 1) that pick the roll sounds (LxRandom by default).
    void setRandom(double (*random)()) { random_ = random; }
    // Makes the three roll sounds, and the bounce and hard-hit sounds when not yet made, at volume
    // 0; clears the suppress-next-impact flag. Nothing without a sound manager.
    void start(PixSoundManager3* manager);
    // Releases every sound and forgets it.
    void stop();
    // The next impact evaluation gives 0 (the ball was just put down).
    void suppressNextImpact() { suppressNextImpact_ = true; }
    bool impactSuppressed() const { return suppressNextImpact_; }
    void update(const ZamtaBallSoundState& state);
    // Each playing roll sound: stopped once its volume is below the silence threshold, else
    // quieter by the fade factor.
    void fadeRollSounds();

    PixSoundSampleSource* rollSound(int n) const { return roll_[n]; }
    PixSoundSampleSource* bounceSound() const { return bounce_; }
    PixSoundSampleSource* hitSound() const { return hit_; }

private:
    int pick();

    PixSoundSampleSource* roll_[ZamtaBallRollSounds] = {};
    PixSoundSampleSource* bounce_ = nullptr;
    PixSoundSampleSource* hit_ = nullptr;
    bool suppressNextImpact_ = false;
    double (*random_)() = nullptr;
};
