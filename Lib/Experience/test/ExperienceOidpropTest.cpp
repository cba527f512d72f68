// The source of truth records who sits where in the prop's object properties: the subtree fetched
// where it is told, synced 0.1 s after it arrives and again whenever the membership changes, with
// stale children removed, the host written and the version advanced once.
#include "ExperienceRig.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Compares the exact, ordered list of writes that recording seats makes in a fake property
// subtree. The fixture seeds the subtree, gives both copies the same location and turns recording
// on. Each test then steps a pair of copies and reads what the source of truth wrote. A step moves
// the platform clocks by 1/30 s, so the number of steps decides whether a test looks before or
// after the first sync.
const std::pair<u64, std::u16string> kLocation{0x5000, u"props/chat"};

class ExperienceOidpropTest : public ::testing::Test
{
protected:
    // Each copy has its own property manager, so this shows the source of truth's writes only; the
    // clone's would land in its own.
    FakeOidpropSubtree& subtree() { return two.sob.oidprops.subtree(kLocation.first, kLocation.second); }

    void SetUp() override
    {
        FakeOidpropSubtree& t = subtree();
        t.change(u"experience/version", u"63");
        // The rig has four seats, 0 to 3. Child 2 names an empty one and must go, while 7 and 25
        // lie beyond them and the first sync is expected to leave them alone.
        t.change(u"experience/2", u"999");
        t.change(u"experience/7", u"555");
        t.change(u"experience/25", u"444");
        for (ExperienceCopy* c : {&two.sob, &two.clone}) {
            c->framework->setOidpropLocation(kLocation.first, kLocation.second.c_str());
            c->framework->experienceControls()->setExperienceRecordsMembershipInOidprops(true);
        }
        // Cleared after the seeding, so that the lists compared later hold only what the framework
        // wrote.
        t.updates.clear();
    }

    ExperienceTwoCopies two;
};

TEST_F(ExperienceOidpropTest, TheFirstSyncRemovesStaleSeatsWritesTheHostAndAdvancesTheVersion)
{
    EXPECT_EQ(two.sob.oidprops.opened, (std::vector<std::pair<u64, std::u16string>>{kLocation}));
    EXPECT_TRUE(two.clone.oidprops.opened.empty());
    // Two steps are 0.067 s, short of the delay; the two after them bring it to 0.133 s.
    two.steps(2);
    EXPECT_TRUE(subtree().updates.empty());  // 0.1 s after the subtree arrived
    two.steps(2);
    const std::vector<std::u16string> first = {u"2 experience/version=0", u"2 experience/2=<null>",
                                               u"2 experience/host=0"};
    EXPECT_EQ(subtree().updates, first);
    ASSERT_EQ(two.sob.oidprops.opened.size(), 2u);
    EXPECT_EQ(two.sob.oidprops.opened[1].second, u"props/chat/experience/n_valid");

    subtree().updates.clear();
    two.sob.framework->setWarehouseSlot(1, ExperiencePilotA, static_cast<u64>(two.now() + 1));
    two.steps(1);
    // 161 is 0xA1, pilot A. On a join the host is written before the seat; on a leave the seat is
    // cleared first.
    const std::vector<std::u16string> joined = {u"2 experience/host=161", u"2 experience/1=161"};
    EXPECT_EQ(subtree().updates, joined);

    subtree().updates.clear();
    // Only the platform clock jumps here; the step clock moves on by the single step that follows.
    two.sob.time.step(10.0);
    two.steps(1);
    EXPECT_TRUE(subtree().updates.empty());  // nothing stale: no writes, the version only once
}

TEST_F(ExperienceOidpropTest, TurningRecordingOffCancelsAndALeaveRemovesTheSeat)
{
    two.steps(4);
    two.sob.framework->setWarehouseSlot(3, ExperiencePilotA, static_cast<u64>(two.now() + 1));
    two.steps(30);
    subtree().updates.clear();
    two.sob.framework->setWarehouseSlot(3, 0, static_cast<u64>(two.now() + 1));
    two.steps(1);
    const std::vector<std::u16string> left = {u"2 experience/3=<null>", u"2 experience/host=0"};
    EXPECT_EQ(subtree().updates, left);

    two.sob.framework->experienceControls()->setExperienceRecordsMembershipInOidprops(false);
    subtree().updates.clear();
    two.sob.framework->setWarehouseSlot(0, ExperiencePilotA, static_cast<u64>(two.now() + 1));
    two.sob.time.step(20.0);
    two.steps(3);
    EXPECT_TRUE(subtree().updates.empty());
}

TEST_F(ExperienceOidpropTest, AFailedFetchIsLoggedAndWritesNothing)
{
    ExperienceTwoCopies other;
    // Set before the location and the switch, so that the fetch they lead to is the one that
    // fails.
    other.sob.oidprops.failing.insert(u"props/chat");
    TestLogCapture log(u"Experience");
    other.sob.framework->setOidpropLocation(kLocation.first, kLocation.second.c_str());
    other.sob.framework->experienceControls()->setExperienceRecordsMembershipInOidprops(true);
    other.steps(10);
    // 20480 is 0x5000, the first half of kLocation, in decimal.
    EXPECT_TRUE(log.has(u"ExperienceFramework1::onRequestError - error getting main subtree for Doid: 20480. Error: 1: "
                        u"subtree not found.\n"));
    EXPECT_TRUE(other.sob.oidprops.subtree(kLocation.first, kLocation.second).updates.empty());
}

TEST_F(ExperienceOidpropTest, TheVersionWrapsFrom63To0AndIsReadAsANumber)
{
    two.steps(4);
    // The fixture seeded 63, so the next version is 0 and not 64; the version is the first write
    // of the sync.
    EXPECT_EQ(subtree().updates.front(), u"2 experience/version=0");
    ExperienceTwoCopies fresh;
    FakeOidpropSubtree& t = fresh.sob.oidprops.subtree(kLocation.first, kLocation.second);
    t.change(u"experience/version", u"12");
    fresh.sob.framework->setOidpropLocation(kLocation.first, kLocation.second.c_str());
    fresh.sob.framework->experienceControls()->setExperienceRecordsMembershipInOidprops(true);
    t.updates.clear();
    fresh.steps(4);
    ASSERT_FALSE(t.updates.empty());
    EXPECT_EQ(t.updates.front(), u"2 experience/version=13");
}

}  // namespace
