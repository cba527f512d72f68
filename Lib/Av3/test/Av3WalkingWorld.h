// What the load rig's walking pilot avatars stand on and walk with: the skeleton whose root joint
// is the ball's centre (the test joints with the root moved down to the hips' height, a neck over
// the spine and the head over the neck), a floor at height 0 in the environment's presence
// directory, the forward key, a stand clip and a walk clip played through a script's animation
// table, and the asset names the gait loads them by.
#pragma once

#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "Av3/AvatarUi1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Script/PoxScriptLuaEngine1.h"

#include "Av3PoseRig.h"
#include "Av3TestClips.h"
#include "Av3TestJoints.h"
#include "FakeAnimationAssets.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <cmath>
#include <vector>

inline std::vector<Av3TestJoint> Av3WalkingSkeletonJoints()
{
    std::vector<Av3TestJoint> joints = Av3TestJoints();
    joints[0].offset = Triple(0, 0, 0);
    joints[22] = {11, Triple(0, 0.05, 0)};
    joints[23] = {22, Triple(0, 0.1, 0)};
    return joints;
}

// Holds the forward key down while `held`.
struct Av3ForwardKey final : PixAv3MovementKeys
{
    bool keyDown(Av3MovementKey key) override { return held && key == Av3KeyForward; }
    bool held = false;
};

struct Av3WalkingWorld
{
    // The floor in the environment's presence directory; the pilot's host is this one at `local`;
    // the clock's state window as a host's.
    void layFloor(PixEnvironment* env, TestWobClock& clock, u64 local)
    {
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.bounce = 0.0;
        directory.shapes = {&floor};
        SetWobPresenceDirectory(env, &directory);
        env->setIntegerVariable(GetStringId(u"localHostAddr"), local);
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
    }
    // A pilot avatar of the doid (a source of truth), its ball at `at` from the step, running at
    // most 2.0, on the forward key; operating.
    Avatar3* makePilot(PixEnvironment* env, u64 doid, u64 local, s64 step, const Triple& at)
    {
        auto* avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(doid);
        avatar->setDiraType(1);
        Av3BrainTuning tuning;
        tuning.runSpeedMax = 2.0;
        avatar->brain()->setUiTuning(AvatarUi1Tuning{}, tuning);
        avatar->brain()->avatarUi()->setKeyController(&keys);
        avatar->setPilotMode(local, nullptr);
        avatar->body()->setPosVel(step, at, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        return avatar;
    }
    // The clip "stand" and a walk of `frames` frames over 1.6 that turns the hips of both legs
    // (joints 1 and 5) `swing` degrees apart about `axis` and back, twice a stride.
    void makeClips(u32 frames, double swing, const Triple& axis)
    {
        Av3MakeBodyClip(&clips, "stand", 1, 0.0, 0.0, [](u32, FastOri*) {});
        Av3MakeBodyClip(&clips, "walk", frames, 1.6, 0.0, [=](u32 k, FastOri* o) {
            const double apart = swing * std::fabs(std::sin(2.0 * 3.14159265358979323846 * k / (frames - 1)));
            o[1] = Av3AxisAngle(axis.x(), axis.y(), axis.z(), apart);
            o[5] = Av3AxisAngle(axis.x(), axis.y(), axis.z(), -apart);
        });
    }
    // Gives the avatar's gait the stand and walk clips through a script engine made once.
    void giveWalk(Avatar3* avatar, PixEnvironment* env)
    {
        if (engine == nullptr) {
            engine = NewScriptLuaEngine1();
            engine->setEnvironment(env);
            engine->setName(StringId(u"Av3WalkingWorld"));
            engine->setRunMode(RunModeOperating);
        }
        Av3GiveStandAndWalk(avatar->brain()->gait(), &clips, &names, engine->myScriptEngine());
    }
    void endEngine()
    {
        if (engine != nullptr)
            engine->deleteMe();
        engine = nullptr;
    }

    Av3ForwardKey keys;
    RovivTestPlane floor;
    RovivTestDirectory directory;
    Av3ClipManager clips;
    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names{&events};
    PoxScriptLuaEngine1* engine = nullptr;
};
