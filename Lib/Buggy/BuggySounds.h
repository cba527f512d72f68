// The buggy's sounds, set each drawn frame from the pose: nitro, horn, a bump per jolted wheel,
// the chassis noise, the engine's ignition, transition, running (low and high, following the
// revolution ratio) and shutdown, and the skid.
#pragma once

#include "Buggy/BuggyPresentation.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>

class PixSoundManager3;
class PixSoundSampleSource;

// The sound volume the sources are made with.
constexpr double BuggySoundVolume = 0.7;

// What a frame's sounds are set from.
struct BuggySoundFrame
{
    Triple chassis{0, 0, 0};   // the chassis ball's position
    Triple presence{0, 0, 0};  // the mean of the wheel positions
    Triple velocity{0, 0, 0};  // the chassis velocity
    double backSpeed = 0.0;    // the chassis velocity along the back axis
    u32 engineState = 4;
    double revolutionRatio = 0.0;
    double gasPedal = 0.0;
    bool nitro = false;
    bool horn = false;
    BuggyFrameWheel wheels[4];  // front left, front right, rear left, rear right
};

enum BuggySound : u32
{
    BuggySoundIgnition,
    BuggySoundTransition,
    BuggySoundEngineLow,
    BuggySoundEngineHigh,
    BuggySoundShutdown,
    BuggySoundChassisNoise,
    BuggySoundHorn,
    BuggySoundBump1,
    BuggySoundNitro = BuggySoundBump1 + 14,
    BuggySoundSkid,
    BuggySoundCount,
};

class BuggySounds
{
public:
    // random: a value in 0..1 (bump choice and pitch).
    BuggySounds(PixSoundManager3* manager, std::function<double()> random);
    ~BuggySounds();
    BuggySounds(const BuggySounds&) = delete;
    BuggySounds& operator=(const BuggySounds&) = delete;

    void frame(const BuggySoundFrame& f);
    // The buggy's carry changed: the engine, skid and chassis-noise loops stop.
    void carryChanged();
    PixSoundSampleSource* source(u32 sound) { return sound < BuggySoundCount ? sources_[sound] : nullptr; }
    double engineLevel() const { return level_; }

private:
    bool playing(u32 sound);
    void place(u32 sound, const Triple& at, const Triple& velocity, double range);
    void startWhenStopped(u32 sound);
    void stopWhenPlaying(u32 sound);
    void runningEngine(const BuggySoundFrame& f, bool anyTouch);

    PixSoundSampleSource* sources_[BuggySoundCount] = {};
    std::function<double()> random_;
    bool nitroOn_ = false;
    double level_ = 0.0;
};
