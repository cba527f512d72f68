// The light manager over a render system and a recording core: slots, fades, distance choice,
// the advisor's count, the sun and owners whose domain ends.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Ren/LightManager1.h"
#include "Ren/RenderSystem.h"

#include "RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tests register lights through the registrar, run whole frames and read the diffuse colour
// that reaches the recording core for each slot. Slot 0 belongs to the sun and the slots above it
// to registered lights, up to the count the advisor gives. Each frame is one update, and a fade
// moves by a fifteenth of full brightness per update, rounded down. Because lights carry different
// red bytes, one number shows both which light holds a slot and how far its fade has come.
class Advisor final : public PixLightCountAdvisor
{
public:
    void addLightCountListener(PixLightCountListener* l) override { listener = l; }
    int lightCount() override { return count; }
    PixLightCountListener* listener = nullptr;
    int count = 8;
};

// Hands out a pointer to its own member, so it must live for as long as the manager has it as the
// sun.
class Sun final : public PixSunLightProvider
{
public:
    const LightDesc* sunLight() override { return &light; }
    LightDesc light;
};

// Red light of the given red byte at (x, 0, 0); alpha byte 0x7F.
LightDesc redLight(double x, u32 red = 0xFF)
{
    LightDesc light;
    light.enabled = true;
    // Red is the lowest byte, so red() can mask it out and a test can use it as the light's tag.
    light.diffuse = 0x7F000000u | red;
    light.ambient = 0x7F000000u | red;
    light.positional = true;
    light.position = Triple(x, 0, 0);
    return light;
}

class LightManager1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = NewLightManager1();
        // The advisor and the sink are both in place before the manager goes operating; the reboot
        // test repeats this order.
        manager->setLightCountAdvisor(&advisor);
        manager->setLightSink(system->view());
        manager->setRunMode(RunModeOperating);
        SetLightManager(henv->environment(), manager->lightManager());
        SetLightRegistrar(henv->environment(), manager->lightRegistrar());
        registrar = GetLightRegistrar(henv->environment());
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the advisor and the environment
        // still exist while the manager goes away.
        manager->deleteMe();
    }
    // One frame: the render system updates the lights from the core's camera position.
    void frame()
    {
        // A failure here leaves only this helper, not the calling test.
        ASSERT_TRUE(system->beginFrame());
        system->endFrame();
    }
    u32 red(int slot) const { return core.lights[slot].diffuse & 0xFF; }
    int setLightCalls(int index)
    {
        // Counts whole matching lines since the last core.calls.clear().
        const std::string line = "setLight " + std::to_string(index) + " 0";
        return static_cast<int>(std::count(core.calls.begin(), core.calls.end(), line));
    }

    RecordingRenderSystem rig;
    RecordingRenderCore& core = rig.core;
    PoxHashingEnvironment* henv = rig.henv;
    RenderSystem* system = rig.system;
    Advisor advisor;
    PoxLightManager* manager = nullptr;
    PixLightRegistrar* registrar = nullptr;
    // Only its address is used, as the owner key of the lights.
    int owner = 0;
};

TEST_F(LightManager1Test, ThreeLightsFadeInToFullOnTheSixteenthUpdate)
{
    for (int i = 0; i < 3; ++i) {
        // This descriptor is gone before the first frame, so the test relies on the manager
        // keeping its own copy.
        const LightDesc light = redLight(i + 1);
        registrar->registerLight(100 + i, &owner, &light, 0);
    }
    for (int update = 1; update <= 16; ++update) {
        frame();
        // Update 1 gives 0, update 2 gives 17, update 15 gives 238 and update 16 the full 255.
        const u32 expected = update == 16 ? 255u : 255u * static_cast<u32>(update - 1) / 15u;
        for (int slot = 1; slot <= 3; ++slot) {
            EXPECT_EQ(expected, red(slot)) << "update " << update << " slot " << slot;
            EXPECT_EQ(0x7Fu, core.lights[slot].diffuse >> 24) << "alpha kept";
        }
        for (int slot = 4; slot <= 7; ++slot)
            EXPECT_EQ(0u, core.lights[slot].diffuse);
    }
    // Slot 7 is sent on every update although no light holds it, while slot 0 is not sent at all
    // without a sun.
    EXPECT_EQ(16, setLightCalls(7));
    EXPECT_EQ(0, setLightCalls(0));
}

TEST_F(LightManager1Test, ReRegistrationChangesALitSlotAtOnce)
{
    LightDesc light = redLight(1);
    registrar->registerLight(7, &owner, &light, 3);
    for (int i = 0; i < 16; ++i)
        frame();
    ASSERT_EQ(255u, red(1));
    light = redLight(1, 0x40);
    // The same id and owner replace the light in place: its slot changes without a new fade, and
    // slot 2 stays dark because no second light was added.
    registrar->registerLight(7, &owner, &light, 3);
    frame();
    EXPECT_EQ(0x40u, red(1));
    EXPECT_EQ(0u, red(2));
}

TEST_F(LightManager1Test, FadeOutResumesFromTheFadeInBrightness)
{
    const LightDesc light = redLight(1);
    registrar->registerLight(7, &owner, &light, 0);
    for (int i = 0; i < 5; ++i)
        frame();
    // Five updates show steps 0 to 4, so the fade-in stops at 68. The fade-out repeats 68 once and
    // then goes to 51, without jumping to full brightness first.
    EXPECT_EQ(255u * 4 / 15, red(1));
    registrar->unregisterLight(7, 0);
    registrar->unregisterLight(7, 0);  // absent: nothing
    frame();
    EXPECT_EQ(255u * 4 / 15, red(1));
    frame();
    EXPECT_EQ(255u * 3 / 15, red(1));
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(0u, core.lights[1].diffuse);
}

TEST_F(LightManager1Test, EightLightsOnSevenSlotsFadeOutOneForANearerLight)
{
    for (int i = 0; i < 8; ++i) {
        const LightDesc light = redLight(i + 1, 0x10 + i);
        registrar->registerLight(200 + i, &owner, &light, 0);
    }
    for (int i = 0; i < 16; ++i)
        frame();
    // With the camera at the origin the slots follow the distance, and the eighth light, at x = 8,
    // gets none.
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_EQ(0x10u + slot - 1, red(slot)) << slot;

    // From x = 20 the eighth light is the nearest and the first the farthest.
    const Triple far(20, 0, 0);
    system->view()->setCamera(&far, &FastOri::identity());
    frame();
    EXPECT_EQ(0x10u, red(1)) << "the fade-out starts at full brightness";
    frame();
    // 16 * 14 / 15 is 14. Seen from x = 20, the first light is 19 away and the eighth only 12, so
    // just this one has to give way.
    EXPECT_EQ(0x10u * 14 / 15, red(1)) << "slot 1 fades out";
    for (int slot = 2; slot <= 7; ++slot)
        EXPECT_EQ(0x10u + slot - 1, red(slot)) << "only one fade-out: " << slot;
    for (int i = 0; i < 13; ++i)
        frame();
    EXPECT_EQ(0x10u * 1 / 15, red(1));
    frame();
    EXPECT_EQ(0u, red(1)) << "the nearer light takes the freed slot, fading in from 0";
    // The frame that showed 0 was already the newcomer's first update, so 15 more bring it to
    // full.
    for (int i = 0; i < 15; ++i)
        frame();
    EXPECT_EQ(0x17u, red(1));
    for (int slot = 2; slot <= 7; ++slot)
        EXPECT_EQ(0x10u + slot - 1, red(slot)) << slot;
}

TEST_F(LightManager1Test, TwoNearerLightsFadeOutTheTwoFarthestLitOnes)
{
    for (int i = 0; i < 7; ++i) {
        const LightDesc light = redLight(i + 1, 0x10 + i);
        registrar->registerLight(400 + i, &owner, &light, 0);
    }
    for (int i = 0; i < 16; ++i)
        frame();
    const LightDesc nearest = redLight(0.25, 0x40);
    const LightDesc second = redLight(0.5, 0x41);
    // The farther of the two is registered first, so the slots they end up in show that distance
    // decides and not registration order.
    registrar->registerLight(500, &owner, &second, 0);
    registrar->registerLight(501, &owner, &nearest, 0);
    frame();  // the walk from the farthest starts two fade-outs: x = 7, then x = 6
    frame();
    EXPECT_EQ(0x16u * 14 / 15, red(7));
    EXPECT_EQ(0x15u * 14 / 15, red(6));
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(0x10u + slot - 1, red(slot)) << "still lit: " << slot;
    // 14 frames take both fade-outs from 14/15 to 0, the last of them being the newcomers' first
    // update, and 15 more bring those to full.
    for (int i = 0; i < 14 + 15; ++i)
        frame();
    EXPECT_EQ(0x40u, red(6)) << "the nearest takes the first freed slot";
    EXPECT_EQ(0x41u, red(7));
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(0x10u + slot - 1, red(slot)) << slot;
}

TEST_F(LightManager1Test, AfterARemovalTheDistancesStillBelongToTheirLights)
{
    for (int i = 0; i < 9; ++i) {
        const LightDesc light = redLight(i + 1, 0x10 + i);
        registrar->registerLight(700 + i, &owner, &light, 0);
    }
    for (int i = 0; i < 16; ++i)
        frame();
    ASSERT_EQ(0x12u, red(3));
    // Takes an entry out of the middle of the nine, so the lights after it must keep their own
    // distances.
    registrar->unregisterLight(702, 0);  // x = 3 leaves slot 3 fading out
    // Long enough for a whole fade-out and then a whole fade-in in the same slot.
    for (int i = 0; i < 16 + 15; ++i)
        frame();
    EXPECT_EQ(0x17u, red(3)) << "x = 8 is now among the seven nearest and takes the freed slot";

    // From x = 20 the unlit x = 9 is the nearest and x = 1 the farthest lit light.
    const Triple far(20, 0, 0);
    system->view()->setCamera(&far, &FastOri::identity());
    frame();
    frame();
    EXPECT_EQ(0x10u * 14 / 15, red(1));
    for (int slot = 2; slot <= 7; ++slot)
        EXPECT_EQ(slot == 3 ? 0x17u : 0x10u + slot - 1, red(slot)) << slot;
}

TEST_F(LightManager1Test, AfterARebootTheRegisteredLightsAreLitAgain)
{
    for (int i = 0; i < 3; ++i) {
        const LightDesc light = redLight(i + 1, 0x30 + i);
        registrar->registerLight(600 + i, &owner, &light, 0);
    }
    for (int i = 0; i < 16; ++i)
        frame();
    ASSERT_EQ(0x30u, red(1));
    manager->setRunMode(RunModeReboot);
    // The advisor and the sink are given again after the reboot; the lights are not registered
    // again, so their registrations have to survive it.
    manager->setLightCountAdvisor(&advisor);
    manager->setLightSink(system->view());
    manager->setRunMode(RunModeOperating);
    frame();
    EXPECT_EQ(0u, red(1)) << "the slots start over, fading in from 0";
    for (int i = 0; i < 15; ++i)
        frame();
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(0x30u + slot - 1, red(slot)) << slot;
}

TEST_F(LightManager1Test, EqualDistancesGoByRegistrationOrder)
{
    for (int i = 0; i < 8; ++i) {
        const LightDesc light = redLight(5, 0x20 + i);
        // The ids count down from 300 while the red tags count up, so ordering equal distances by
        // id would fill the slots differently.
        registrar->registerLight(300 - i, &owner, &light, 0);
    }
    for (int i = 0; i < 16; ++i)
        frame();
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_EQ(0x20u + slot - 1, red(slot)) << slot;
}

TEST_F(LightManager1Test, AdvisorCountOneLeavesOnlyTheSun)
{
    ASSERT_NE(nullptr, advisor.listener);
    Sun sun;
    sun.light = redLight(0, 0x99);
    manager->lightManager()->setSunLight(&sun);
    const LightDesc light = redLight(1);
    registrar->registerLight(9, &owner, &light, 0);
    advisor.count = 1;
    // The manager learns of a new count through this listener call, so changing the field has to
    // be followed by it.
    advisor.listener->onLightCountChanged(&advisor);
    // Cleared after the notification, so that exactly one frame is counted.
    core.calls.clear();
    frame();
    EXPECT_EQ(1, setLightCalls(0));
    EXPECT_EQ(0x99u, red(0));
    for (int slot = 1; slot <= 7; ++slot)
        EXPECT_EQ(0, setLightCalls(slot)) << slot;

    advisor.count = 4;
    advisor.listener->onLightCountChanged(&advisor);
    // Also detaches the local sun before it goes out of scope; the manager is deleted only later,
    // in TearDown().
    manager->lightManager()->clearSunLight();
    core.calls.clear();
    frame();
    EXPECT_EQ(0, setLightCalls(0));
    // A count of 4 covers slots 0 to 3, so slot 3 is the last one sent.
    EXPECT_EQ(1, setLightCalls(3));
    EXPECT_EQ(0, setLightCalls(4));
}

TEST_F(LightManager1Test, RemovalDuringAFadeLeavesTheNextOwnerAlone)
{
    const LightDesc first = redLight(1, 0xF0);
    registrar->registerLight(1, &owner, &first, 0);
    for (int i = 0; i < 16; ++i)
        frame();
    registrar->unregisterLight(1, 0);
    frame();  // fading out, 14/15
    const LightDesc second = redLight(1, 0x30);
    // The position is the same as the first light's, yet the newcomer must not take over the slot
    // that is still fading.
    registrar->registerLight(2, &owner, &second, 0);
    frame();
    EXPECT_EQ(0x30u * 0 / 15, red(2)) << "the second light takes the next free slot";
    EXPECT_EQ(0xF0u * 13 / 15, red(1));
    for (int i = 0; i < 15; ++i)
        frame();
    EXPECT_EQ(0x30u, red(2));
    EXPECT_EQ(0u, red(1));
    // Slot 1 is free again and nobody takes it.
    frame();
    EXPECT_EQ(0u, red(1));
}

TEST_F(LightManager1Test, OwnersWhoseDomainEndsLoseTheirLights)
{
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    void* object = nullptr;
    {
        // This scope object hides the fixture's system member and ends with the block, before the
        // lights are registered.
        FidSystemScope system;
        id = fids->newFid(0x100);
        fids->setFidName(id, u"lamp");
        object = fids->allocateIn(id, 64);
    }
    // The owner is memory allocated in the new domain, which is what ties the light to that
    // domain's end.
    const LightDesc light = redLight(1, 0xF0);
    registrar->registerLight(5, object, &light, 0);
    for (int i = 0; i < 16; ++i)
        frame();
    ASSERT_EQ(0xF0u, red(1));
    // No unregisterLight() follows: ending the domain alone must start the fade-out, and the next
    // frame already shows 224, which is 14/15 of 240.
    fids->terminateFid(id);
    frame();
    EXPECT_EQ(0xF0u * 14 / 15, red(1));
    for (int i = 0; i < 14; ++i)
        frame();
    EXPECT_EQ(0u, red(1));
}

}  // namespace
