// The hoverpack's viewable as the framework's part, over recording part links with sounds: its
// display state is the root's carrying role, so that a pack carried in gear falls silent but for
// the lock, while a free one keeps idling. Over a recording facade: its rider's "activated"
// animation and "UiAxis" blend go to the object's triggers, leaning with the board's own pose, and
// a change of the object's lock sounds "lock". The rider's part steers by looking while the
// cursor is hidden.
#include "Hoverpack/HoverpackRoot.h"

#include "RecordingAnimalRoot.h"
#include "RecordingAnimobPartLinks.h"
#include "RecordingRenderer.h"
#include "RecordingViewableHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Part links whose configured sounds are the nine of the hoverpack, each recording its volume
// and whether it plays.
class SoundingLinks : public RecordingAnimobPartLinks
{
public:
    struct Sound
    {
        std::u16string name;
        double volume = 0.0;
        bool playing = false;
    };
    SoundingLinks()
    {
        for (const char16_t* name : HoverpackSoundNames) sounds.push_back({name});
    }
    Sound& sound(const std::u16string& name)
    {
        for (Sound& s : sounds)
            if (s.name == name) return s;
        ADD_FAILURE() << "no sound";
        return sounds[0];
    }
    AnimobSound* findSound(const std::u16string& name) override
    {
        for (Sound& s : sounds)
            if (s.name == name) return reinterpret_cast<AnimobSound*>(&s);
        return nullptr;
    }
    void setSoundVolume(AnimobSound* s, double volume) override { of(s)->volume = volume; }
    double soundVolume(AnimobSound* s) override { return of(s)->volume; }
    void setSoundPlaying(AnimobSound* s, bool on) override { of(s)->playing = on; }
    bool isSoundPlaying(AnimobSound* s) override { return of(s)->playing; }

    std::vector<Sound> sounds;

private:
    static Sound* of(AnimobSound* s) { return reinterpret_cast<Sound*>(s); }
};

TEST(HoverpackViewablePartTest, CarriedInGearItFallsSilentButForTheLock)
{
    for (const u32 role : {1u, 2u}) {
        SCOPED_TRACE(role);
        RecordingAnimalRoot root;
        SoundingLinks links;
        links.simRoot = &root;
        links.carryRole = role;
        auto* part = new HoverVehicleViewableT<HoverpackViewable>();
        part->setLinks(&links);
        part->initialize();
        for (const char16_t* name : {u"idle", u"lock", u"engine"}) {
            links.sound(name).playing = true;
            links.sound(name).volume = 0.3;
        }
        part->step();
        EXPECT_EQ(links.sound(u"idle").playing, role == 1);
        EXPECT_EQ(links.sound(u"engine").playing, role == 1);
        EXPECT_TRUE(links.sound(u"lock").playing);
        part->release();
    }
}

// A pack with its driver seat, ridden by the rider the test sets, and a control word.
class RiddenLinks final : public SoundingLinks
{
public:
    u32 seatCount() override { return 1; }
    std::u16string seatName(u32 seat) override { return seat == 0 ? HoverpackDriverSeatName : u""; }
    u64 seatRider(u32 seat) override { return seat == 0 ? rider : 0; }
    const void* controlRecord() override { return &word; }

    u64 rider = 0;
    u32 word = 0;
};

struct FacadedPack
{
    FacadedPack()
    {
        links.simRoot = &root;
        helper.balls[HoverpackBoardBallName] = 0;
        part->setLinks(&links);
        part->setHelper(&helper);
        part->initialize();
    }
    ~FacadedPack() { part->release(); }

    RecordingAnimalRoot root;
    RiddenLinks links;
    RecordingViewableHelper helper;
    HoverVehicleViewableT<HoverpackViewable>* part = new HoverVehicleViewableT<HoverpackViewable>();
};

TEST(HoverpackViewablePartTest, ARiderPlaysActivatedOnceAndLeavingStopsItAtOnce)
{
    FacadedPack pack;
    pack.links.rider = 0x77;
    pack.part->step();
    EXPECT_EQ(pack.helper.triggers, std::vector<std::u16string>{u"activated"});
    // Still playing: not started again.
    pack.helper.activeTriggers = {u"activated"};
    pack.part->step();
    EXPECT_EQ(pack.helper.triggers.size(), 1u);
    EXPECT_TRUE(pack.helper.stoppedTriggers.empty());
    pack.links.rider = 0;
    pack.part->step();
    ASSERT_EQ(pack.helper.stoppedTriggers.size(), 1u);
    EXPECT_EQ(pack.helper.stoppedTriggers[0].first, u"activated");
    EXPECT_EQ(pack.helper.stoppedTriggers[0].second, 0);  // at once
}

// The blend's front-back value: (v . up) "udAnimationScale" - (back . v) "fbAnimationScale" +
// |right . up| "rollUdEffect" + "udOffset", all four 0.1 by default, for the board ball's velocity
// (0, 0, 1) and the board's own axes: level -0.1 + 0.1 = 0; rolled onto its side the roll term
// adds 0.1; pitched nose up the back axis is across the motion, 0.1 from the offset alone.
TEST(HoverpackViewablePartTest, TheBlendLeansWithTheBoardsOwnPose)
{
    const struct
    {
        Triple axis;
        double degrees;
        double frontBack;
    } cases[] = {{Triple(0, 0, 1), 0.0, 0.0}, {Triple(0, 0, 1), 90.0, 0.1}, {Triple(0, 0, 1), -90.0, 0.1},
                 {Triple(1, 0, 0), 90.0, 0.1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        FacadedPack pack;
        pack.helper.bodyOrientation.setAxisAngle(c.axis, c.degrees);
        pack.part->step();
        ASSERT_EQ(pack.helper.vectors.count(u"UiAxis"), 1u);
        const Triple axis = pack.helper.vectors[u"UiAxis"];
        EXPECT_NEAR(axis.x_, 0.0, 1e-6);
        EXPECT_EQ(axis.y_, 0.0);
        EXPECT_NEAR(axis.z_, c.frontBack, 1e-6);
    }
}

TEST(HoverpackViewablePartTest, LockingAndUnlockingSoundTheLock)
{
    FacadedPack pack;
    pack.part->step();
    EXPECT_FALSE(pack.links.sound(u"lock").playing);
    pack.links.locked = true;
    pack.part->step();
    EXPECT_TRUE(pack.links.sound(u"lock").playing);
    EXPECT_DOUBLE_EQ(pack.links.sound(u"lock").volume, 0.45);  // "nitroSoundAmp"
    pack.links.sound(u"lock").playing = false;
    pack.part->step();
    EXPECT_FALSE(pack.links.sound(u"lock").playing);  // no change, no sound
    pack.links.locked = false;
    pack.part->step();
    EXPECT_TRUE(pack.links.sound(u"lock").playing);
}

// The rider's interactable over the part links: a hidden cursor steers by looking.
class RiderLinks final : public RecordingAnimobPartLinks
{
public:
    void* riderControlRecord() override { return &word; }
    u32 word = 0;
};

TEST(HoverpackViewablePartTest, TheRidersHiddenCursorSetsLookSteer)
{
    RecordingAnimalRoot root;
    RiderLinks links;
    links.simRoot = &root;
    auto* part = new HoverVehicleInteractableT<HoverpackInteractable>();
    part->setLinks(&links);
    part->initialize();
    links.inputDown = 1;  // forward
    part->step();
    EXPECT_EQ(links.word, HoverpackForward);
    links.hidden = true;
    part->step();
    EXPECT_EQ(links.word, HoverpackForward | HoverpackLookSteer);
    part->release();
}

// The debug picture as the framework's part: with "renderDebug" set, each step in the render pass
// draws it on the frame's renderer (the hang ball's and then the board ball's sphere of radius
// 0.1, the default, first); with it clear, or outside the render pass, nothing is drawn.
class DebugRoot final : public RecordingAnimalRoot
{
public:
    s32 configInteger(const char16_t* key, s32 fallback) override
    {
        return std::u16string(key) == u"renderDebug" ? renderDebug : fallback;
    }
    s32 renderDebug = 1;
};

class DebugLinks final : public SoundingLinks
{
public:
    const void* simulatorState() override { return &state; }
    HoverpackSimState state;
};

TEST(HoverpackViewablePartTest, TheDebugPictureIsDrawnInTheRenderPassWhenTheTuningAsks)
{
    const struct
    {
        const char* name;
        s32 renderDebug;
        bool renderPass;
        bool drawn;
    } cases[] = {{"asked, rendered", 1, true, true}, {"not asked", 0, true, false}, {"not rendered", 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugRoot root;
        root.renderDebug = c.renderDebug;
        DebugLinks links;
        links.simRoot = &root;
        RecordingRenderer renderer;
        links.renderer = &renderer;
        links.renderPass = c.renderPass;
        RecordingViewableHelper helper;
        helper.balls[HoverpackBoardBallName] = 0;
        helper.balls[HoverpackHangBallName] = 1;
        auto* part = new HoverVehicleViewableT<HoverpackViewable>();
        part->setLinks(&links);
        part->setHelper(&helper);
        part->initialize();
        part->step();
        if (c.drawn) {
            ASSERT_GE(renderer.shapes.size(), 2u);
            // The recording root puts ball k at (k, step, 0): the hang ball 1, then the board ball 0.
            EXPECT_EQ(renderer.shapes[0], "sphere 1,1,0 r0.1 8 8");
            EXPECT_EQ(renderer.shapes[1], "sphere 0,1,0 r0.1 8 8");
            EXPECT_FALSE(renderer.primitives.empty());
        } else {
            EXPECT_TRUE(renderer.shapes.empty());
            EXPECT_TRUE(renderer.primitives.empty());
        }
        part->release();
    }
}

}  // namespace
