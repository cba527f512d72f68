// The avatar of the input trace on the rig's floor, posed by its brain every tick over a 32-joint
// skeleton: a generated walk (the legs swing 20 degrees either way, the swinging leg bends its
// knee, the arms hang), the feet fitted to the floor by the body pose and, with a decal manager in
// the environment and "avFootPrints" set, footprints painted where the feet come down.
#pragma once

#include "Av3/Av3Brain.h"
#include "Decal/PixDecalManager.h"
#include "Env/EnvAccessors.h"
#include "Rnd/LxRandom.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"

#include "Av3BrainRig.h"
#include "Av3InputTrace.h"
#include "Av3PoseRig.h"
#include "Av3TestClips.h"

#include <gtest/gtest.h>

#include <cmath>

struct Av3Walker
{
    static constexpr u32 WalkFrames = 30;
    // One stride (two steps) of the walk clip: its master root travels this far.
    static constexpr double Stride = 1.6;
    // The clips lower the root below the avatar's placement: a straight leg's ankle sinks 0.02
    // into the floor, one swung 20 degrees stands 0.03 over it.
    static constexpr double Crouch = -0.12;
    static constexpr double Swing = 20.0;
    static constexpr double KneeBend = 50.0;

    // decals (with "avFootPrints" = footprints) and sounds: published before the brain starts
    // operating again.
    explicit Av3Walker(PixDecalManager* decals, u64 footprints = 1, PixSoundManager3* sounds = nullptr)
        : names(&events)
    {
        PixEnvironment* env = rig.env->environment();
        if (decals != nullptr)
            SetDecalManager(env, decals);
        if (sounds != nullptr)
            SetSoundManager3(env, sounds);
        env->setIntegerVariable(StringId(u"avFootPrints"), footprints);
        rig.brain->setRunMode(2);
        rig.brain->setRunMode(3);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(env);
        engine->setName(StringId(u"Av3Walker"));
        engine->setRunMode(RunModeOperating);
        makeClip("stand", 1, [](u32, FastOri*) {});
        makeClip("walk", WalkFrames, &WalkFrame);
        Av3GiveStandAndWalk(rig.brain->gait(), &clips, &names, engine->myScriptEngine());
        // The description reaches the brain after it took its contact heights: the trace's bytes
        // stay those of the plain trace.
        rig.avatar.description = skeleton.description;
        rig.brain->updateLimbLengths();
        // The gait's visual choices (stride start, weights) draw on the process's random source:
        // reseeded, the walk looks the same whatever ran before.
        LxRandom::resetRandom12();
    }
    ~Av3Walker()
    {
        rig.brain->gait().table().clear();
        engine->deleteMe();
        SetDecalManager(rig.env->environment(), nullptr);
        SetSoundManager3(rig.env->environment(), nullptr);
    }
    Av3Walker(const Av3Walker&) = delete;
    Av3Walker& operator=(const Av3Walker&) = delete;

    // Frame k of the walk: the leg of joints 1-4 swings forward over the first half of the stride,
    // its knee bent while it does; the other leg the other way round.
    static void WalkFrame(u32 k, FastOri* joints)
    {
        const double phase = 2.0 * 3.14159265358979323846 * k / WalkFrames;
        const double s = std::sin(phase), c = std::cos(phase);
        // About +x a hanging leg turns its foot forward (-z); a knee turned the other way bends.
        joints[1] = Av3AxisAngle(1, 0, 0, Swing * s);
        joints[5] = Av3AxisAngle(1, 0, 0, -Swing * s);
        joints[2] = Av3AxisAngle(1, 0, 0, -KneeBend * std::fmax(0.0, c));
        joints[6] = Av3AxisAngle(1, 0, 0, -KneeBend * std::fmax(0.0, -c));
    }

    // A clip with the arms hanging at the sides (the skeleton holds them out along x).
    template <typename Frame>
    void makeClip(const char* file, u32 frames, Frame frame)
    {
        Av3MakeBodyClip(&clips, file, frames, Stride, Crouch, [&](u32 k, FastOri* joints) {
            joints[14] = Av3AxisAngle(0, 0, 1, 90.0);
            joints[24] = Av3AxisAngle(0, 0, 1, -90.0);
            frame(k, joints);
        });
    }

    // One tick of the trace: keys sampled (the jump pressed, the tumble forced at their ticks),
    // physics and brain stepped (after the log is rolled back to its oldest changeable step when
    // asked), the skeleton posed.
    void tick(int t, bool rollBack = false)
    {
        rig.avatar.keys = Av3TraceKeysAt(t);
        if (t == Av3TraceJumpTick)
            rig.brain->avatarUi()->jumpKeyDown(false);
        if (t == Av3TraceTumbleTick)
            rig.brain->setModeAtStep(rig.now() + 1, Av3BrainTumbling);
        rig.advance();
        if (rollBack)
            rig.root->stateMan()->invalidate(rig.now() + rig.clock.stateWindowLow + 1);
        rig.stepObjects();
        const s64 now = rig.now();
        Triple position;
        rig.avatar.placementAt(now, &position, &skeleton.pose.orientation);
        skeleton.pose.position = position;
        rig.brain->poseAtStep(now, now, nullptr, nullptr, &skeleton.pose);
        rig.brain->postProcessPose(now, now, &skeleton.pose, nullptr);
        rig.brain->placeTrackers(now, &skeleton.pose);
    }

    Av3BrainRig rig;
    Av3PoseRig skeleton;
    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names;
    Av3ClipManager clips;
    PoxScriptLuaEngine1* engine = nullptr;
};
