// The teleport effects manager on a virtual event clock, a recording sound manager and recording
// swirls: the three effect types, the 20-second age limit, objects whose domain ends, and the
// limit of twenty slots.
#include "TeleportFx/TeleportEffectsManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fx/PiFxMagicSwirl.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivSingleBall.h"
#include "Viewer/ViewableHelper1.h"

#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RecordingSoundManager3.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every swirl made, with the calls it received in order.
struct SwirlLog
{
    // Both vectors share one index per swirl. Entries stay after a swirl is deleted, so a test can
    // still read what it was told.
    std::vector<std::vector<std::string>> calls;
    std::vector<bool> alive;
};
// The swirl factory is a plain function pointer and cannot carry a context, so the swirls find
// their log through this global.
SwirlLog* gSwirls = nullptr;

// Writes each call it logs as a short text, so that a test can compare a whole sequence, order
// included, with one vector of strings.
class RecordingSwirl final : public PiFxMagicSwirl
{
public:
    // The index is taken before the entry is added: the first swirl reads size 0 and then fills
    // entry 0.
    RecordingSwirl() : index_(gSwirls->calls.size())
    {
        gSwirls->calls.emplace_back();
        gSwirls->alive.push_back(true);
    }
    // Marks the entry instead of erasing it, which would shift the indices of later swirls.
    ~RecordingSwirl() override { gSwirls->alive[index_] = false; }
    // Reached through setRunMode(RunModeOperating), so the log shows where in the configuration
    // the manager switched the swirl on.
    void startOperating() override { log("operating"); }
    void setCentre(const Triple& c) override
    {
        // std::to_string prints six decimals, so 4.0 appears as 4.000000 in the expected texts.
        log("centre " + std::to_string(c.x()) + "," + std::to_string(c.y()) + "," + std::to_string(c.z()));
    }
    void setRadius(double r) override { log("radius " + std::to_string(r)); }
    // Tests the up vector against a limit just below 1 to tolerate rounding.
    void setOrientation(const FastOri& o) override { log(o.up().z() > 0.999999 ? "orientation up=z" : "orientation"); }
    void setHeight(double h) override { log("height " + std::to_string(h)); }
    void on() override { log("on"); }
    void off() override { log("off"); }
    bool hasLiveParticles() override { return true; }
    void render() override { log("render"); }
    void step() override { log("step"); }
    void setShape(int) override { log("shape"); }
    void setVerticalSpeed(double s) override { log("vertical " + std::to_string(s)); }
    void setAngularSpeed(double s) override { log("angular " + std::to_string(s)); }
    void setSubviewableDesc(ViewerSubviewableDescNode* d) override { log(d != nullptr ? "subviewable" : "no subviewable"); }
    void setRenderSettings(const RenderSettingsBlock&) override { log("settings"); }

private:
    void log(const std::string& s) { gSwirls->calls[index_].push_back(s); }
    size_t index_;
};

PiFxMagicSwirl* MakeRecordingSwirl()
{
    return new RecordingSwirl;
}

// Up is +z everywhere.
class FlatCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 0, 1);
        return out;
    }
    // The axes are right-handed: right (1, 0, 0) cross up (0, 0, 1) gives backward (0, -1, 0).
    void frameAt(const Triple&, Triple* right, Triple* up, Triple* backward) override
    {
        *right = Triple(1, 0, 0);
        *up = Triple(0, 0, 1);
        *backward = Triple(0, -1, 0);
    }
};

// An object that stands at a fixed place and records the steps it was asked about.
class StandingObject final : public PiWobPresence
{
public:
    explicit StandingObject(Triple at = Triple(1, 2, 3)) : position(at) {}
    int presencePositionAt(u64 step, Triple* out, double* radius) override
    {
        // Lets a test check which step was asked for, and, when the list is empty, that the
        // manager never asked.
        asked.push_back(step);
        *out = position;
        *radius = 0.5;
        return 0;
    }
    Triple presencePosition() override { return position; }

    Triple position;
    std::vector<u64> asked;
};

// The same in a domain of its own, which ends without running destructors: it keeps nothing that
// would need one.
class DoomedObject final : public PiWobPresence
{
public:
    int presencePositionAt(u64, Triple* out, double* radius) override
    {
        *out = Triple(7, 8, 9);
        *radius = 0.5;
        return 0;
    }
    Triple presencePosition() override { return Triple(7, 8, 9); }
};

// Gives each test an operating manager with its clocks, compass and sounds. The environment and
// manager are made by the member initializers, before SetUp runs.
class TeleportEffectsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSwirls = &swirls;
        PixEnvironment* e = env->environment();
        // startOperating casts the variable back to PixRovivCompass*, so it is stored as exactly
        // that type.
        e->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&wobClock));
        SetEventTimeClock(e, &clock);
        SetSoundManager3(e, &sounds);
        // Not zero, so it can be told apart from the step the manager uses when it has no world
        // clock.
        wobClock.currentStepNumber = 500;
        manager->setSwirlFactory(MakeRecordingSwirl);
        manager->setEnvironment(e);
        manager->setName(u"ClientApp.TEM");
        // Comes after setEnvironment, because this is when the manager looks up its clocks and
        // sounds.
        manager->setRunMode(RunModeOperating);
        effects = manager->teleportEffects();
    }
    void TearDown() override
    {
        // The manager goes first: deleting it ends running swirls, whose destructors still write
        // through gSwirls.
        manager->deleteMe();
        env->deleteMe();
        gSwirls = nullptr;
    }
    // Sources are numbered in the order they were made, so slot k has its arrival at 2k and its
    // departure at 2k + 1.
    RecordingSoundManager3::Source* source(size_t i) { return sounds.sources.at(i).get(); }

    SwirlLog swirls;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    FlatCompass compass;
    TestWobClock wobClock;
    VirtualClock clock{1000.0};
    RecordingSoundManager3 sounds;
    PoxTeleportEffectsManager* manager = NewTeleportEffectsManager();
    PixTeleportEffects* effects = nullptr;
};

// Twenty slots with two sources each make 40, all created before any effect starts.
TEST_F(TeleportEffectsManagerTest, OperatingMakesTwoSoundsPerSlotAndTheHelper)
{
    ASSERT_EQ(sounds.sources.size(), 40u);
    // Steps over one slot at a time: i is its arrival source and i + 1 its departure source.
    for (size_t i = 0; i < 40; i += 2) {
        EXPECT_EQ(NarrowText(source(i)->name.c_str()), "Teleporter/teleport_in.ogg");
        EXPECT_EQ(NarrowText(source(i + 1)->name.c_str()), "Teleporter/teleport_out.ogg");
        EXPECT_EQ(source(i)->vol, 0.15);
        EXPECT_EQ(source(i + 1)->vol, 0.15);
        EXPECT_EQ(source(i)->mode, SoundMode3d);
    }
    PoxViewableHelper1* helper = manager->viewableHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->numSubviewables(), 20u);
    EXPECT_EQ(helper->desc()->sphereRadius, 1000.0);
    EXPECT_EQ(helper->desc()->maxDrawDistance, 1000.0);
    EXPECT_EQ(manager->busySlots(), 0);
}

// Runs one effect per type through its whole life in slot 0: start, draw, replacement and ageing
// out.
TEST_F(TeleportEffectsManagerTest, TheTypeChoosesTheSound)
{
    struct Case
    {
        int type;
        int arrivalPlays, departurePlays;
    };
    // Type 7 has no enumerator and has to behave like the silent type.
    const Case cases[] = {{TeleportEffectArrival, 1, 0}, {TeleportEffectSilent, 0, 0}, {TeleportEffectDeparture, 0, 1},
                          {7, 0, 0}};
    for (const Case& c : cases) {
        // Makes this case's first swirl entry 0 again. The previous case's swirls are already
        // deleted; a live one would later write to an entry that is gone.
        swirls = {};
        sounds.played.clear();
        for (auto& s : sounds.sources)
            s->plays = 0;
        StandingObject object(Triple(4, 5, 6));
        effects->startEffect(&object, c.type);
        // Exactly one query, for the world clock's step.
        EXPECT_EQ(object.asked, std::vector<u64>{500}) << c.type;
        EXPECT_EQ(source(0)->plays, c.arrivalPlays) << c.type;
        EXPECT_EQ(source(1)->plays, c.departurePlays) << c.type;
        // The sum is 1 for the types with a sound and 0 for the others, which must play nothing at
        // all.
        if (c.arrivalPlays + c.departurePlays == 1) {
            ASSERT_EQ(sounds.played.size(), 1u);
            EXPECT_EQ(sounds.played[0].at.x(), 4.0);
            EXPECT_EQ(sounds.played[0].at.z(), 6.0);
            EXPECT_EQ(sounds.played[0].velocity.lengthSquared(), 0.0);
            EXPECT_EQ(sounds.played[0].range, 15.0);
            EXPECT_EQ(sounds.played[0].volume, 0.15);
        } else {
            EXPECT_TRUE(sounds.played.empty()) << c.type;
        }
        // The swirl, configured in its own order and started, in slot 0's subviewable.
        ASSERT_EQ(swirls.calls.size(), 1u) << c.type;
        EXPECT_EQ(swirls.calls[0],
                  (std::vector<std::string>{"settings", "subviewable", "operating", "radius 0.500000", "height 2.000000",
                                            "vertical 0.500000", "angular 2880.000000",
                                            "centre 4.000000,5.000000,6.000000", "orientation up=z", "on"}))
            << c.type;
        EXPECT_EQ(manager->viewableHelper()->renderDesc(0)->enabled, 1) << c.type;
        // Drawing draws the running swirl.
        u8 visible = 1;
        manager->viewable()->render(&visible);
        EXPECT_EQ(swirls.calls[0].back(), "render");
        // The old effect is ended before the search for a slot, so slot 0 is free again and is
        // reused, and the busy count stays at 1.
        effects->startEffect(&object, c.type);  // replaces: the first swirl goes
        EXPECT_FALSE(swirls.alive[0]);
        EXPECT_EQ(manager->busySlots(), 1);
        // Clear the slot for the next case by letting the effect age out.
        clock.step(20.5);
        manager->step();
        EXPECT_EQ(manager->busySlots(), 0);
    }
}

// Pins the strict comparison: started at 1000.0, the effect is still stepped at 1020.0 and is gone
// at 1020.01.
TEST_F(TeleportEffectsManagerTest, AnEffectEndsAtTheFirstStepAfterTwentySeconds)
{
    StandingObject object;
    effects->startEffect(&object, TeleportEffectArrival);
    clock.step(20.0);
    manager->step();
    EXPECT_EQ(manager->busySlots(), 1);
    // The swirl was not only kept but advanced by that same call.
    EXPECT_EQ(swirls.calls[0].back(), "step");
    clock.step(0.01);
    manager->step();
    EXPECT_EQ(manager->busySlots(), 0);
    EXPECT_FALSE(swirls.alive[0]);
    EXPECT_EQ(manager->viewableHelper()->renderDesc(0)->enabled, 0);
    EXPECT_TRUE(source(0)->stopped);
}

// manager->step() is not called after the domain ends, so the slot can only have been freed by the
// termination callback.
TEST_F(TeleportEffectsManagerTest, TheObjectsDomainEndingEndsItsEffectAtOnce)
{
    ObjectInOwnDomain<DoomedObject> doomed;
    effects->startEffect(doomed.object, TeleportEffectDeparture);
    ASSERT_EQ(manager->busySlots(), 1);
    doomed.end();
    EXPECT_EQ(manager->busySlots(), 0);
    EXPECT_FALSE(swirls.alive[0]);
    // Source 1 is slot 0's departure sound, the one this effect played.
    EXPECT_TRUE(source(1)->stopped);
}

// The pointer is not null, so startEffect gets as far as asking for the position. The failed call
// then has to free the slot before any swirl or sound is started.
TEST_F(TeleportEffectsManagerTest, AnObjectWhoseDomainHasEndedHoldsNoSlot)
{
    TestLogCapture log(u"TeleportEffects");
    ObjectInOwnDomain<DoomedObject> gone;
    gone.end();
    effects->startEffect(gone.object, TeleportEffectArrival);
    EXPECT_EQ(manager->busySlots(), 0);
    EXPECT_TRUE(swirls.calls.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(log.has(u"TeleportEffectsManager::startEffect: the object's domain has ended; no effect\n"));
}

// Fills the table, then checks both sides of the limit: a new object is dropped, while one that
// already has an effect can restart it.
TEST_F(TeleportEffectsManagerTest, TheTwentyFirstEffectIsRefusedWithOneLogLine)
{
    TestLogCapture log(u"TeleportEffects");
    // Sized once and never grown, so the addresses handed to the manager stay valid while the test
    // uses them.
    std::vector<StandingObject> objects(21);
    for (int i = 0; i < 20; ++i)
        effects->startEffect(&objects[i], TeleportEffectSilent);
    EXPECT_EQ(manager->busySlots(), 20);
    EXPECT_TRUE(log.lines.empty());
    effects->startEffect(&objects[20], TeleportEffectArrival);
    EXPECT_EQ(manager->busySlots(), 20);
    EXPECT_EQ(swirls.calls.size(), 20u);
    // The refusal comes before the object is asked for its position.
    EXPECT_TRUE(objects[20].asked.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, u"TeleportEffectsManager::startEffect: all 20 effects are running; this one is dropped\n");
    // A running object's new effect still finds its own slot.
    effects->startEffect(&objects[3], TeleportEffectArrival);
    EXPECT_EQ(manager->busySlots(), 20);
    // Twenty swirls from the first round plus the replacement; the dropped effect made none.
    EXPECT_EQ(swirls.calls.size(), 21u);
}

// Uses a second manager that is never given a run mode, so startEffect returns before it asks the
// object or takes a slot.
TEST_F(TeleportEffectsManagerTest, NothingStartsBeforeOperating)
{
    PoxTeleportEffectsManager* frozen = NewTeleportEffectsManager();
    frozen->setSwirlFactory(MakeRecordingSwirl);
    StandingObject object;
    frozen->teleportEffects()->startEffect(&object, TeleportEffectArrival);
    EXPECT_EQ(frozen->busySlots(), 0);
    EXPECT_TRUE(object.asked.empty());
    frozen->deleteMe();
}

}  // namespace
