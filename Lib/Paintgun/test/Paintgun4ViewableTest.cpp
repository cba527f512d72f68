// What the held paintgun shows where a viewer draws the world: its viewable with the shots' balls,
// the gun, the splash and the dust arc; its shakers; the sounds of a frame (a ball loaded once the
// gun is ready again, a dry shot, a shot refused by a blocked barrel); the aim trail of the raised
// gun; the reticle's material; and the hiding of a gun put away.
#include "Paintgun4HeldRig.h"

#include "ForceFeedback/PiForceFeedback.h"
#include "Fx/PiFxDustArc.h"
#include "Roviv/RovivSimpleObject.h"
#include "Material/PixMaterialFactory.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/ViewableHelper1.h"

#include "RecordingMaterialFactory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A periodic force-feedback effect that records its settings in order, its starts and its release.
struct RecordingPeriodic final : PiForceFeedbackPeriodic
{
    void setLevel1(double v) override { calls.push_back({"p0", v}); }
    void setValue2(double v) override { calls.push_back({"p1", v}); }
    void setValue3(double v) override { calls.push_back({"p2", v}); }
    void setPairX(double v) override { calls.push_back({"p3", v}); }
    void setPairY(double v) override { calls.push_back({"p4", v}); }
    void setLevel2(double v) override { calls.push_back({"p5", v}); }
    void setValue4(double v) override { calls.push_back({"p6", v}); }
    void changeParameters() override {}
    void start() override { ++starts; }
    void startEndless() override { ++starts; }
    void stop() override {}
    bool isIdle() override { return true; }
    void deleteMe() override { deleted = true; }
    void setRunMode(RunMode m) override
    {
        calls.push_back({"mode", static_cast<double>(m)});
        mode = m;
    }
    RunMode runMode() override { return mode; }

    std::vector<std::pair<std::string, double>> calls;
    int starts = 0;
    bool deleted = false;
    RunMode mode = RunModeReboot;
};

struct PeriodicDevice final : PiForceFeedbackManager
{
    void setDriver(PiForceFeedbackDriver*) override {}
    PiForceFeedbackDriver* driver() override { return nullptr; }
    PiForceFeedbackSpring* newSpring() override { return nullptr; }
    PiForceFeedbackAsset* newAsset() override { return nullptr; }
    PiForceFeedbackRamp* newRamp() override { return nullptr; }
    PiForceFeedbackPeriodic* newPeriodic() override
    {
        made.push_back(std::make_unique<RecordingPeriodic>());
        return made.back().get();
    }
    PiForceFeedbackConstant* newConstant() override { return nullptr; }
    PiForceFeedbackDamper* newDamper() override { return nullptr; }
    void deleteMe() override {}
    void setRunMode(RunMode) override {}
    RunMode runMode() override { return RunModeOperating; }

    std::vector<std::unique_ptr<RecordingPeriodic>> made;
};

class Paintgun4Viewable : public Paintgun4Held
{
protected:
    void SetUp() override {}
    // Starts the gun on a host whose viewer (when withViewer) carries the force-feedback device,
    // with the sound manager, the material factory and the virtual event queue.
    void begin(bool withViewer = true)
    {
        viewer.forceFeedback = static_cast<PiForceFeedbackManager*>(&device);
        soundManager = &sounds;
        env->environment()->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        env->environment()->setVariable(EventQueueEnvName, vq.queue(), true);
        start(withViewer);
    }
    PixViewable* viewable()
    {
        return static_cast<PixViewable*>(dira->getInterface(InterfaceStringId<PixViewable>(), 0));
    }
    // One frame as the viewer draws it.
    void frame()
    {
        PixViewable* v = viewable();
        ASSERT_NE(v, nullptr);
        v->prerender(Triple(500, 3, 203));
        u8 visible = 1;
        v->render(&visible);
    }
    // A step, then a frame.
    void stepAndDraw(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            step();
            frame();
        }
    }
    // The steps at which the named sound of the gun's table was played.
    std::vector<s64> playedAt(const std::u16string& name) const
    {
        const auto at = playSteps.find(name);
        return at != playSteps.end() ? at->second : std::vector<s64>{};
    }
    // Steps and draws, noting the steps at which each sound played.
    void stepAndDrawNoting(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            const size_t before = sounds.played.size();
            step();
            frame();
            for (size_t k = before; k < sounds.played.size(); ++k)
                playSteps[sounds.played[k].name].push_back(now());
        }
    }
    void setShotsLeft(u32 count)
    {
        ASSERT_TRUE(gun->ammoHelper()->setAmmoAtStep(now() + 1, count));
        run(2);
    }
    bool enabled(unsigned index) { return gun->viewableHelper()->renderDesc(index)->enabled != 0; }

    PeriodicDevice device;
    RecordingMaterialFactory materials;
    VirtualQueue vq;
    std::map<std::u16string, std::vector<s64>> playSteps;
};

TEST_F(Paintgun4Viewable, WithAViewerTheGunIsDrawnInTwelveSubviewablesWithItsDustArcAndShakers)
{
    begin();
    PoxViewableHelper1* view = gun->viewableHelper();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->numSubviewables(), 12u);
    ASSERT_EQ(viewer.registered.size(), 1u);
    EXPECT_EQ(viewer.registered.front().name, "Paintgun");
    EXPECT_EQ(viewer.registered.front().viewable, viewable());
    EXPECT_EQ(dira->getInterface(InterfaceStringId<PixViewable>(), 1), nullptr);
    // The gun (9) and the dust arc (11) are on; no ball flies (0 to 7) and nothing splashes (10).
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(enabled(i), i == 9 || i == 11) << i;
    EXPECT_NE(gun->grabHelper()->dustArcEffect(), nullptr);

    // The hold and fire shakers, each with its parameters in the order 3, 4, 2, 0, 5, 1, 6, then
    // operating.
    ASSERT_EQ(device.made.size(), 2u);
    const std::vector<std::pair<std::string, double>> hold = {{"p3", 0.0}, {"p4", 1.0}, {"p2", 0.25}, {"p0", 0.4},
                                                              {"p5", 0.0}, {"p1", 0.2}, {"p6", 0.0}, {"mode", 3}};
    const std::vector<std::pair<std::string, double>> fire = {{"p3", 0.0}, {"p4", 1.0}, {"p2", 2.0}, {"p0", 0.95},
                                                              {"p5", 0.0}, {"p1", 0.2}, {"p6", 0.0}, {"mode", 3}};
    EXPECT_EQ(device.made[0]->calls, hold);
    EXPECT_EQ(device.made[1]->calls, fire);
    EXPECT_EQ(device.made[0]->starts + device.made[1]->starts, 0);

    // Leaving operation ends them all.
    dira->setRunMode(1);
    EXPECT_EQ(gun->viewableHelper(), nullptr);
    EXPECT_TRUE(viewer.registered.empty());
    EXPECT_TRUE(device.made[0]->deleted);
    EXPECT_TRUE(device.made[1]->deleted);
    EXPECT_EQ(gun->grabHelper()->dustArcEffect(), nullptr);
}

TEST_F(Paintgun4Viewable, WithoutAViewerNothingIsDrawnAndNoShakerIsMade)
{
    begin(false);
    EXPECT_EQ(gun->viewableHelper(), nullptr);
    EXPECT_TRUE(viewer.registered.empty());
    EXPECT_TRUE(device.made.empty());
    // A frame asked for all the same draws nothing and makes no reticle; raised, the gun leaves
    // no aim trail.
    frame();
    EXPECT_TRUE(materials.made.empty());
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    EXPECT_EQ(gun->ammoHelper()->aimTrail(), nullptr);
    EXPECT_EQ(gun->grabHelper()->dustArcEffect(), nullptr);
}

TEST_F(Paintgun4Viewable, AFrameInWhichTheGunIsReadyAgainLoadsABallOnceAndShakesThePilotsHand)
{
    begin();
    ApplyAmmoRecord(*gun->ammoHelper(), 33, [](PaintgunAmmoHelperDasp& r) { r.minDelay = 3; });
    ASSERT_TRUE(place(2, kHolder));
    stepAndDraw(2);
    gun->requestFire();
    stepAndDrawNoting(12);
    Paintgun4Bullet* b = firstBullet();
    ASSERT_NE(b, nullptr);
    const s64 shot = static_cast<s64>(b->shotStep);
    EXPECT_EQ(playedAt(u"Paintgun/fire_small.ogg"), std::vector<s64>{shot});
    // Three steps (the least delay between shots) after the shot, at the first frame past it.
    EXPECT_EQ(playedAt(u"Paintgun/bulletLoad.ogg"), std::vector<s64>{shot + 3});
    for (const auto& p : sounds.played) {
        if (p.name == u"Paintgun/bulletLoad.ogg") {
            EXPECT_EQ(p.volume, 0.4);
            EXPECT_EQ(p.range, 30.0);
        }
    }
    EXPECT_TRUE(playedAt(u"Paintgun/dryfire.ogg").empty());
    // The pilot's hand shook when the shot left and when the gun was ready again.
    ASSERT_EQ(device.made.size(), 2u);
    EXPECT_EQ(device.made[0]->starts, 1);
    EXPECT_EQ(device.made[1]->starts, 1);
}

TEST_F(Paintgun4Viewable, AFrameSkippedPastTheReadyStepStillLoadsButAGapFromBeforeTheShotDoesNot)
{
    begin();
    ApplyAmmoRecord(*gun->ammoHelper(), 33, [](PaintgunAmmoHelperDasp& r) { r.minDelay = 3; });
    ASSERT_TRUE(place(2, kHolder));
    stepAndDraw(2);
    gun->requestFire();
    // Frames at the shot step and five steps later: ready again between them.
    for (int i = 0; i < 3 && firstBullet() == nullptr; ++i)
        step();
    ASSERT_NE(firstBullet(), nullptr);
    const s64 shot = static_cast<s64>(firstBullet()->shotStep);
    ASSERT_EQ(now(), shot);
    frame();
    run(4);
    stepAndDrawNoting(1);
    EXPECT_EQ(playedAt(u"Paintgun/bulletLoad.ogg"), std::vector<s64>{shot + 5});

    // A second shot whose last frame before came before it: no frame saw the gun unready.
    playSteps.clear();
    gun->requestFire();
    const s64 lastFrame = now();
    run(10);
    ASSERT_GT(gun->shots()->latestBulletShotStepBefore(static_cast<u64>(now())), static_cast<u64>(lastFrame));
    stepAndDrawNoting(3);
    EXPECT_TRUE(playedAt(u"Paintgun/bulletLoad.ogg").empty());
}

TEST_F(Paintgun4Viewable, AShotWithoutAmmunitionFiresDryAndOneIntoABlockedBarrelIsRefused)
{
    begin();
    ASSERT_TRUE(place(2, kHolder));
    stepAndDraw(2);
    setShotsLeft(0);
    frame();
    gun->requestFire();
    stepAndDrawNoting(6);
    EXPECT_EQ(firstBullet(), nullptr);
    ASSERT_EQ(playedAt(u"Paintgun/dryfire.ogg").size(), 1u);
    for (const auto& p : sounds.played) {
        if (p.name == u"Paintgun/dryfire.ogg") {
            EXPECT_EQ(p.volume, 1.0);
        }
    }
    EXPECT_TRUE(sounds.ui.played.empty());

    // With shots left but the barrel blocked, the shot is refused with the manager's own sound.
    setShotsLeft(5);
    blockBarrel(true);
    playSteps.clear();
    gun->requestFire();
    stepAndDrawNoting(6);
    EXPECT_EQ(firstBullet(), nullptr);
    EXPECT_EQ(sounds.ui.played, std::vector<std::string>{"4101 once"});
    EXPECT_EQ(sounds.ui.volumes, std::vector<double>{1.0});
    EXPECT_TRUE(playedAt(u"Paintgun/dryfire.ogg").empty());
    EXPECT_TRUE(playedAt(u"Paintgun/bulletLoad.ogg").empty());
}

TEST_F(Paintgun4Viewable, RaisedTheGunLeavesAnAimTrailUntilItIsLowered)
{
    begin();
    EXPECT_EQ(gun->ammoHelper()->aimTrail(), nullptr);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    EXPECT_NE(gun->ammoHelper()->aimTrail(), nullptr);
    gun->aimHelper()->setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Idle);
    EXPECT_EQ(gun->ammoHelper()->aimTrail(), nullptr);
}

TEST_F(Paintgun4Viewable, TheArtHelpersRecordsNameTheGunsModel)
{
    begin();
    // The header of the art helper (code 131, its arm 32) naming the model "gun.mdl".
    const std::vector<u8> bytes = {0x83, 0x20, 0x07, 0xCF, 0xD7, 0x72, 0xED, 0xB9, 0x36, 0x00, 0x40};
    PoTbuf* buffer = Buffer(bytes);
    ASSERT_TRUE(dira->daspSink()->takeDasp(buffer, 0, u32(bytes.size())));
    const WChar* name = gun->artHelper()->header().model.filename.chars();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"gun.mdl");
}

TEST_F(Paintgun4Viewable, TheReticlesMaterialIsMadeOnTheFirstFrameAndReleasedWhenTheGunStops)
{
    begin();
    EXPECT_EQ(gun->reticle(), nullptr);
    frame();
    ASSERT_EQ(materials.made.size(), 1u);
    RecordingMaterial& m = *materials.made[0];
    EXPECT_EQ(gun->reticle(), &m);
    EXPECT_EQ(m.materialName, u"paintgunReticle");
    EXPECT_EQ(m.maps, (std::map<int, std::u16string>{{0, u"gn/t011gn_targetreticle001.png"},
                                                      {1, u"gn/t011gnxx_retcl001cutout.png"}}));
    EXPECT_EQ(m.bools, (std::map<int, bool>{{0, false}, {1, false}}));
    EXPECT_EQ(m.updates, 1);
    // Made once.
    frame();
    EXPECT_EQ(materials.made.size(), 1u);
    dira->setRunMode(1);
    EXPECT_EQ(m.releases, 1);
    EXPECT_EQ(gun->reticle(), nullptr);
}

TEST_F(Paintgun4Viewable, AFlyingBallIsDrawnInItsSlotsSubviewableUntilTheSlotIsCleared)
{
    begin();
    ASSERT_TRUE(place(2, kHolder));
    stepAndDraw(2);
    gun->requestFire();
    stepAndDraw(4);
    Paintgun4Bullet* b = nullptr;
    unsigned slot = 0;
    for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i)
        if (gun->shots()->slot(i).bullet) {
            b = gun->shots()->slot(i).bullet.get();
            slot = static_cast<unsigned>(i);
        }
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->effect, nullptr);
    EXPECT_TRUE(enabled(slot));
    // The node stands where the ball flies at the frame's step.
    ASSERT_TRUE(b->ball);
    const Triple at = b->ball->positionAt(now());
    const Triple& centre = gun->viewableHelper()->subviewable(slot)->centre;
    EXPECT_EQ(std::vector<double>({centre.x(), centre.y(), centre.z()}), std::vector<double>({at.x(), at.y(), at.z()}));
    // 120 steps after its shot the slot is free and its subviewable off.
    const s64 shot = static_cast<s64>(b->shotStep);
    run(static_cast<int>(shot + 120 - now()));
    frame();
    EXPECT_FALSE(gun->shots()->slot(static_cast<int>(slot)).bullet);
    EXPECT_FALSE(enabled(slot));
}

TEST_F(Paintgun4Viewable, PutAwayTheGunIsHiddenFiveSecondsLaterUnlessTakenOutBefore)
{
    begin();
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    PoxViewableHelper1* view = gun->viewableHelper();
    ASSERT_TRUE(view->shown());
    const auto putAway = [&] {
        ASSERT_TRUE(menu()->executeNthInteraction(2, avatar(kHolder)));
        for (int i = 0; i < 40 && gun->grabHelper()->localState() != 5; ++i)
            step();
        ASSERT_EQ(gun->grabHelper()->localState(), 5);
    };
    putAway();
    vq.advance(4.9);
    EXPECT_TRUE(view->shown());
    // Taken out again within the five seconds: the hiding is cancelled.
    ASSERT_TRUE(place(2, kHolder));
    for (int i = 0; i < 40 && gun->grabHelper()->localState() == 5; ++i)
        step();
    ASSERT_NE(gun->grabHelper()->localState(), 5);
    vq.advance(1.0);
    EXPECT_TRUE(view->shown());
    // Put away for good: hidden when the five seconds have passed.
    putAway();
    vq.advance(4.9);
    EXPECT_TRUE(view->shown());
    vq.advance(0.2);
    EXPECT_FALSE(view->shown());
}

// Taken from where it lay, the gun leaves the world at the step of the pick-up; its dust arc
// starts all the same (from where it lay) and goes out once it has reached the taker and lingered.
TEST_F(Paintgun4Viewable, APickUpRunsTheDustArcThoughTheGunLeavesTheWorldAtItsStep)
{
    begin();
    EdpropPosOrDel lying{};
    lying.posMode = 0;
    lying.position = Triple(500.5, 0.3, 200.5);
    ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
    stepAndDraw(3);
    PiFxDustArc* arc = gun->grabHelper()->dustArcEffect();
    ASSERT_NE(arc, nullptr);
    EXPECT_FALSE(arc->isOn());
    ASSERT_TRUE(menu()->executeNthInteraction(0, avatar(kHolder)));
    int onSteps = 0;
    for (int i = 0; i < 40; ++i) {
        stepAndDraw(1);
        onSteps += arc->isOn() ? 1 : 0;
    }
    EXPECT_NE(gun->grabHelper()->carrierDoidAt(now()), 0u);
    EXPECT_FALSE(gun->body()->posVelSource()->activeAt(now()));
    // Waiting none, travelling 10 steps and lingering 5.
    EXPECT_EQ(onSteps, 16);
    EXPECT_FALSE(arc->isOn());
}

}  // namespace
