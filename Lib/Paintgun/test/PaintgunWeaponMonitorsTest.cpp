/*
 * Drives the weapon monitor list with a recording fake and compares what the fakes were told. The
 * fakes of a test append to one shared log, so a single comparison checks who was called, in what
 * order and with which arguments. The tests cover listing and order, the trigger lock vote, and
 * the dropping of monitors that throw or whose domain has ended. A last test, apart from the
 * fixture, checks the bounds of the step window around a clock.
 */
#include "Paintgun/PaintgunWeaponMonitors.h"
#include "Paintgun/StepWindow.h"

#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"
#include "PaintgunTestGun.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Records each call as "<name> <call>"; may lock the trigger or throw from any call.
struct Monitor final : PixGameKitWeaponMonitor
{
    Monitor(std::string n, Lines* l) : name(std::move(n)), log(l) {}

    void notifyWeaponFired(PixGameKitWeaponControls* weapon) override
    {
        record("shot", weapon);
    }
    void notifyTargetHit(PixGameKitWeaponControls* weapon, const GameKitWeaponHit& hit, void* hitObject) override
    {
        record("hit " + std::to_string(hit.hitDoid) + " " + std::to_string(hit.step) +
                   (hitObject != nullptr ? " victim" : " none"),
               weapon);
    }
    bool isTriggerLocked(PixGameKitWeaponControls* weapon, u64 step) override
    {
        record("locked? " + std::to_string(step), weapon);
        return locks;
    }
    void record(const std::string& call, PixGameKitWeaponControls* weapon)
    {
        // The line goes in before the throw below, so a faulting monitor still shows up as asked.
        // A weapon that is null or has another doid adds a suffix that breaks the exact comparison
        // in the tests.
        log->push_back(name + " " + call + (weapon != nullptr && weapon->doid() == 4242 ? "" : " wrong weapon"));
        if (faults)
            throw std::runtime_error("fault");
    }

    std::string name;
    Lines* log;
    bool locks = false;
    bool faults = false;
};

const char16_t* const kDropLine = u"Removing NULL safepointer from doid 4242's weaponMonitors list\n";

class PaintgunWeaponMonitorsTest : public ::testing::Test
{
protected:
    // Declared before monitors, which takes its address on construction.
    PaintgunTestControls controls;
    PaintgunWeaponMonitors monitors{&controls};
    Lines log;
};

TEST_F(PaintgunWeaponMonitorsTest, EachMonitorIsListedOnceAndToldInOrder)
{
    Monitor a("a", &log), b("b", &log);
    monitors.add(&a);
    monitors.add(&b);
    // The second add of a and the null add both leave the list as it was, so the size stays at 2
    // and a is told once.
    monitors.add(&a);
    monitors.add(nullptr);
    EXPECT_EQ(monitors.size(), 2u);
    monitors.notifyShot();
    int victim = 0;
    monitors.notifyHit(GameKitWeaponHit{77, 1234}, &victim);
    EXPECT_EQ(log, (Lines{"a shot", "b shot", "a hit 77 1234 victim", "b hit 77 1234 victim"}));
    monitors.remove(&a);
    log.clear();
    monitors.notifyShot();
    EXPECT_EQ(log, Lines{"b shot"});
}

TEST_F(PaintgunWeaponMonitorsTest, TriggerIsLockedWhenAnyMonitorLocksItAndAllAreAsked)
{
    EXPECT_FALSE(monitors.weaponTriggerLocked(5));
    Monitor a("a", &log), b("b", &log);
    a.locks = true;
    monitors.add(&a);
    monitors.add(&b);
    EXPECT_TRUE(monitors.weaponTriggerLocked(9));
    // a has already locked the trigger, yet b is asked too: the walk does not stop at the first
    // yes.
    EXPECT_EQ(log, (Lines{"a locked? 9", "b locked? 9"}));
    a.locks = false;
    EXPECT_FALSE(monitors.weaponTriggerLocked(10));
}

TEST_F(PaintgunWeaponMonitorsTest, AFaultingMonitorIsDroppedWithTheLogLineAndTheOthersAnswer)
{
    TestLogCapture capture(u"Paintgun");
    ObjectInOwnDomain<Monitor> doomed("doomed", &log);
    Monitor kept("kept", &log);
    doomed.object->faults = true;
    // The fault is thrown before this answer can be returned, so the lock must not count and the
    // result is false.
    doomed.object->locks = true;
    kept.locks = false;
    monitors.add(doomed.object);
    monitors.add(&kept);
    EXPECT_FALSE(monitors.weaponTriggerLocked(3));
    EXPECT_EQ(log, (Lines{"doomed locked? 3", "kept locked? 3"}));
    EXPECT_TRUE(capture.has(kDropLine));
    EXPECT_EQ(monitors.size(), 1u);
    log.clear();
    monitors.notifyShot();
    EXPECT_EQ(log, Lines{"kept shot"});
}

TEST_F(PaintgunWeaponMonitorsTest, AMonitorWhoseDomainEndedIsDroppedOnTheNextWalk)
{
    TestLogCapture capture(u"Paintgun");
    ObjectInOwnDomain<Monitor> gone("gone", &log);
    Monitor kept("kept", &log);
    monitors.add(gone.object);
    monitors.add(&kept);
    gone.end();
    // The end of the domain changes nothing by itself. The entry goes, and the drop line is
    // logged, when the next notification walks the list.
    EXPECT_EQ(monitors.size(), 2u);
    EXPECT_FALSE(capture.has(kDropLine));
    monitors.notifyShot();
    EXPECT_EQ(log, Lines{"kept shot"});
    EXPECT_TRUE(capture.has(kDropLine));
    EXPECT_EQ(monitors.size(), 1u);
}

TEST(StepWindowTest, TheLowBoundIsOutsideAndTheHighBoundInside)
{
    TestWobClock clock;
    SetPaintgunTestClock(clock, 1000);
    struct Case
    {
        u64 step;
        bool inside;
    };
    // With the clock at 1000, steps 981 to 1019 are inside, while 20 steps either way is already
    // outside. Zero and the largest u64 would expose a comparison that wraps.
    for (const Case& c : {Case{980, false}, Case{981, true}, Case{1000, true}, Case{1019, true}, Case{1020, false},
                          Case{0, false}, Case{~u64{0}, false}})
        EXPECT_EQ(StepWindow::containsStep(clock, c.step), c.inside) << c.step;
}

}  // namespace
