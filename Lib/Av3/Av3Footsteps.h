// An avatar's footstep, landing and tumble sounds and the pilot's footstep thump. Successive walk
// sounds, and successive run sounds, never repeat across the whole client.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiForceFeedbackConstant;
class PixAv3FootstepGate;
class PixSoundManager3;
class PixSoundSampleSource;

class Av3Footsteps
{
public:
    static constexpr int WalkSounds = 7;
    static constexpr int RunSounds = 8;
    static constexpr int JumpSounds = 2;

    Av3Footsteps() = default;
    ~Av3Footsteps() { release(); }
    Av3Footsteps(const Av3Footsteps&) = delete;
    Av3Footsteps& operator=(const Av3Footsteps&) = delete;

    // Makes the 3-D sources "Av/foot_walk_1.ogg" ... through the manager; none without one.
    void load(PixSoundManager3* manager);
    void release();
    // The footstep thump of the pilot's avatar (null: none); not owned.
    void setThump(PiForceFeedbackConstant* thump) { thump_ = thump; }
    // Sets a constant-force effect up as the thump: a short push of 0.4 along (1, 1) for 0.2 s.
    static void setUpThump(PiForceFeedbackConstant* effect);

    // A footstep at speed v at the ground contact point; a landing plays a jump sound.
    void footstep(double speed, const Triple& contact, bool landing, PixAv3FootstepGate* gate);
    // The tumble sound at the point, at a volume.
    void tumble(const Triple& at, double volume);
    // The tumble's loop for one physics step: while tumbling on the ground it sits at the contact
    // point at 0.35 x the ground-relative speed over [0, 20], looped and started again once it has
    // stopped; otherwise a playing loop fades by 0.8 a step and stops below 0.001.
    void tumbleStep(bool tumblingOnGround, const Triple& at, double speed);

    static double volumeForSpeed(double speed);

private:
    static void start(PixSoundSampleSource* source, const Triple& at, double volume);

    PixSoundSampleSource* walk_[WalkSounds] = {};
    PixSoundSampleSource* run_[RunSounds] = {};
    PixSoundSampleSource* jump_[JumpSounds] = {};
    PixSoundSampleSource* tumble_ = nullptr;
    PiForceFeedbackConstant* thump_ = nullptr;
};
