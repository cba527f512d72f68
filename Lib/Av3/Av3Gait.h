// The animation side of the avatar's gait: which locomotion animation of the table plays in each
// brain mode, the stride and turn phases that keep it in step with the ground speed, when a
// footstep sounds, and the pose of a step.
#pragma once

#include "Av3/Av3AnimationTable.h"
#include "ZamtaBase/ZamtaBase.h"

class Av3Brain;
class Av3Footsteps;
class Av3PoseMixer;
class PixAv3AnimationStyleSource;
class PixAv3BodyPosePasses;
class PixAv3FootstepGate;
struct Av3BrainState;
struct SkeletonPose;

// How an entry plays: kind 1 by step, kind 2 by the turn phase, other kinds by the stride phase.
enum Av3GaitPlayKind : u32
{
    Av3PlayByStep = 1,
    Av3PlayByTurnPhase = 2,
    Av3PlayByStridePhase = 3,
    Av3PlayByCount = 4,  // frame min(count, frame count - 1)
};

class Av3Gait
{
public:
    explicit Av3Gait(Av3Brain* brain) : brain_(brain) {}
    Av3Gait(const Av3Gait&) = delete;
    Av3Gait& operator=(const Av3Gait&) = delete;

    Av3AnimationTable& table() { return table_; }
    int setAnimations(const ScriptValue& table) { return table_.setAnimations(table); }
    // Where footsteps sound and the body pose's passes (null: none); not owned.
    void setFootsteps(Av3Footsteps* footsteps) { footsteps_ = footsteps; }
    Av3Footsteps* footsteps() const { return footsteps_; }
    void setBodyPasses(PixAv3BodyPosePasses* passes) { passes_ = passes; }

    // Animates the pose (its 32 joint orientations and root offset) for a step; the mixer takes
    // the blend requests (null: held, the requests stay). The style source and the footstep gate
    // stay until the next call.
    void poseAtStep(s64 step, s64 viewStep, PixAv3AnimationStyleSource* styles, PixAv3FootstepGate* gate,
                    SkeletonPose* pose, Av3PoseMixer* mixer);

    // The main animation of the ground gait now and its hill partner (null: none).
    void chooseGroundAnimation(Av3BrainAnimAssetInfo** main, Av3BrainAnimAssetInfo** partner);
    // Plays an entry into the pose at the kind's frame: the second file at the random weight.
    void play(Av3BrainAnimAssetInfo* entry, u32 kind, s64 step, SkeletonPose* pose, double weight);
    static void resetPose(SkeletonPose* pose);

    double randomWeight() const { return randomWeight_; }
    bool hill() const { return hill_; }
    s64 lastPosedStep() const { return lastPosed_; }

private:
    void gaitUpdate(s64 step);
    void footstep(double speed);
    void drawRandomWeight();
    void playGround(s64 step, SkeletonPose* pose);

    Av3Brain* brain_;
    Av3AnimationTable table_;
    Av3Footsteps* footsteps_ = nullptr;
    PixAv3BodyPosePasses* passes_ = nullptr;
    PixAv3AnimationStyleSource* styles_ = nullptr;
    PixAv3FootstepGate* gate_ = nullptr;
    double randomWeight_ = 0.0;
    bool hill_ = false;
    bool ragdoll_ = false;
    bool posedOnce_ = false;
    s64 lastPosed_ = 0;
    double stepRate_ = 0.0;
    u32 count_ = 0;
};
