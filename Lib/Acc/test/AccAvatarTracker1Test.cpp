// The avatar tracker: records added and reset, body and head updates, names with their retries on
// a virtual clock, lookups by nickname and doid, removal after the avatar's domain ends.
#include "Acc/AccAvatarTracker1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "DomainRun.h"
#include "Layout/LayoutManager.h"
#include "ObjectInOwnDomain.h"
#include "RecordingAvatarDirectory.h"
#include "TestLogCapture.h"
#include "TrackedTestAvatar.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Users final : PixAccAvatarTrackerUser
{
    void onAvatarNewlyAvailable(u64 doid) override { heard.push_back("in " + std::to_string(doid)); }
    void onAvatarNoLongerAvailable(u64 doid) override { heard.push_back("out " + std::to_string(doid)); }
    std::vector<std::string> heard;
};

class AccTrackerTest : public ::testing::Test
{
protected:
    AccTrackerTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(EventQueueEnvName, vq.queue(), true);
        owner = NewAccAvatarTracker1();
        owner->setEnvironment(env->environment());
        owner->setAvatarDirectory(&directory);
        owner->setRunMode(RunModeOperating);
        tracker = owner->accAvatarTracker();
        tracker->addAvatarTrackerUser(&users);
    }
    ~AccTrackerTest() override
    {
        owner->deleteMe();
        env->deleteMe();
    }
    std::u16string nameOf(u64 doid) { return tracker->avatarInfo(doid).accNameOrUnknown; }
    std::u16string nickOf(u64 doid) { return tracker->avatarInfo(doid).accNickNameOrUnknown; }

    VirtualQueue vq;
    PoxHashingEnvironment* env = nullptr;
    RecordingAvatarDirectory directory;
    PoxAccAvatarTracker1* owner = nullptr;
    PixAccAvatarTracker* tracker = nullptr;
    Users users;
};

TEST_F(AccTrackerTest, PublishesItselfAndStartsRunning)
{
    EXPECT_EQ(env->environment()->variable(StringId(AccAvatarTrackerEnvName)), static_cast<void*>(tracker));
    EXPECT_EQ(owner->runMode(), 3);
    owner->setRunMode(RunModeOperating);
    EXPECT_EQ(owner->runMode(), 3);
}

TEST_F(AccTrackerTest, AddingTwiceKeepsOneRecordResetsItAndTellsTheUsersTwice)
{
    TrackedTestAvatar a(42);
    tracker->addAvatar(&a);
    EXPECT_EQ(tracker->numAvatars(), 1);
    const AccAvatarInfo& info = tracker->avatarInfo(42);
    EXPECT_EQ(info.doid, 42u);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(nameOf(42), u"???");
    EXPECT_EQ(nickOf(42), u"???");
    EXPECT_EQ(info.accName, nullptr);
    ASSERT_EQ(directory.lookups.size(), 1u);
    EXPECT_EQ(directory.lookups[0]->doid, 42u);
    EXPECT_TRUE(directory.lookups[0]->started);

    tracker->setAvatarBodyInfo(42, Triple(1, 2, 3), FastOri::identity());
    EXPECT_EQ(tracker->avatarInfo(42).valid, 1);
    tracker->addAvatar(&a);
    EXPECT_EQ(tracker->numAvatars(), 1);
    const AccAvatarInfo& again = tracker->avatarInfo(42);
    EXPECT_EQ(again.valid, 0);
    EXPECT_EQ(again.pos.x(), 0.0);
    EXPECT_EQ(again.pos.z(), 0.0);
    // No second name request while the first is out.
    EXPECT_EQ(directory.lookups.size(), 1u);
    EXPECT_EQ(users.heard, (std::vector<std::string>{"in 42", "in 42"}));
    EXPECT_EQ(tracker->avatarDefaultInteractions(42), &a);
    EXPECT_EQ(tracker->avatarDefaultInteractions(43), nullptr);
}

TEST_F(AccTrackerTest, TheFirstBodyUpdateAndTheHeadRuleOverTheNextFiveUpdates)
{
    TrackedTestAvatar a(5);
    tracker->addAvatar(&a);
    // Identity orientation: the up axis is +y.
    tracker->setAvatarBodyInfo(5, Triple(3, 0, 4), FastOri::identity());
    const AccAvatarInfo& i = tracker->avatarInfo(5);
    EXPECT_EQ(i.valid, 1);
    EXPECT_DOUBLE_EQ(i.vel.x(), 3.0);
    EXPECT_DOUBLE_EQ(i.vel.z(), 4.0);
    EXPECT_DOUBLE_EQ(i.speed, 5.0);
    EXPECT_DOUBLE_EQ(i.headPos.x(), 3.0);
    EXPECT_DOUBLE_EQ(i.headPos.y(), 0.75);
    EXPECT_DOUBLE_EQ(i.headPos.z(), 4.0);

    tracker->setAvatarBodyInfo(5, Triple(3, 0, 5), FastOri::identity());
    EXPECT_DOUBLE_EQ(i.vel.z(), 1.0);
    EXPECT_DOUBLE_EQ(i.speed, 1.0);

    // After a head update the next five body updates leave the head alone; the sixth moves it.
    tracker->setAvatarHeadInfo(5, Triple(10, 11, 12), FastOri::identity());
    for (int n = 1; n <= 5; ++n) {
        tracker->setAvatarBodyInfo(5, Triple(n, 0, 0), FastOri::identity());
        EXPECT_DOUBLE_EQ(i.headPos.x(), 10.0) << n;
        EXPECT_DOUBLE_EQ(i.headPos.y(), 11.0) << n;
    }
    tracker->setAvatarBodyInfo(5, Triple(6, 0, 0), FastOri::identity());
    EXPECT_DOUBLE_EQ(i.headPos.x(), 6.0);
    EXPECT_DOUBLE_EQ(i.headPos.y(), 0.75);

    // An unknown doid is ignored and reads as the invalid record.
    tracker->setAvatarBodyInfo(99, Triple(1, 1, 1), FastOri::identity());
    EXPECT_EQ(tracker->avatarInfo(99).valid, 0);
    EXPECT_EQ(tracker->avatarInfo(99).doid, 0u);
    EXPECT_EQ(tracker->avatarInfo(99).pos.x(), 0.0);
}

TEST_F(AccTrackerTest, NamesEmptyNamesAndTheNicknameLookupIgnoringCase)
{
    TrackedTestAvatar a(7), b(123456789), c(8);
    tracker->addAvatar(&a);
    directory.answer(u"Wanderlust", 7);
    tracker->addAvatar(&b);
    directory.answer(u"", 123456789);
    tracker->addAvatar(&c);
    EXPECT_EQ(nameOf(7), u"Wanderlust");
    EXPECT_EQ(nickOf(7), u"Wander");
    EXPECT_EQ(tracker->avatarInfo(7).accName, tracker->avatarInfo(7).accNameOrUnknown);
    EXPECT_EQ(tracker->avatarInfo(7).accNickName, tracker->avatarInfo(7).accNickNameOrUnknown);
    EXPECT_EQ(nameOf(123456789), u"123456789");
    EXPECT_EQ(nickOf(123456789), u"123456");
    EXPECT_EQ(tracker->avatarInfo(123456789).accName, nullptr);

    // Only valid records are found.
    EXPECT_EQ(tracker->avatarInfoByName(u"wander").valid, 0);
    for (u64 d : {7ull, 123456789ull, 8ull})
        tracker->setAvatarBodyInfo(d, Triple(1, 0, 0), FastOri::identity());
    EXPECT_EQ(tracker->avatarInfoByName(u"wANDER").doid, 7u);
    EXPECT_EQ(tracker->avatarInfoByName(u"123456").doid, 123456789u);
    EXPECT_EQ(tracker->avatarInfoByName(u"Wanderlust").doid, 0u);
    EXPECT_EQ(tracker->avatarInfoByName(u"???").doid, 8u);

    // A name longer than 31 characters is cut.
    TrackedTestAvatar d(9);
    tracker->addAvatar(&d);
    directory.answer(u"abcdefghijklmnopqrstuvwxyz0123456789", 9);
    EXPECT_EQ(nameOf(9), u"abcdefghijklmnopqrstuvwxyz01234");
}

TEST_F(AccTrackerTest, NameRetriesComeAfterAGrowingDelay)
{
    TrackedTestAvatar a(7);
    tracker->addAvatar(&a);
    ASSERT_EQ(directory.lookups.size(), 1u);
    // Waits of 7.5, 15 and 22.5 seconds after the first, second and third failure.
    const double delays[] = {7.5, 15.0, 22.5};
    for (double delay : delays) {
        const size_t before = directory.lookups.size();
        directory.answer(nullptr, 7);
        EXPECT_EQ(nameOf(7), u"???");
        vq.advance(delay - 0.01);
        EXPECT_EQ(directory.lookups.size(), before) << delay;
        vq.advance(0.02);
        ASSERT_EQ(directory.lookups.size(), before + 1) << delay;
        EXPECT_TRUE(directory.lookups.back()->started);
    }
    directory.answer(u"Late", 7);
    EXPECT_EQ(nameOf(7), u"Late");
    vq.advance(100);
    EXPECT_EQ(directory.lookups.size(), 4u);
}

TEST_F(AccTrackerTest, ARemovedAvatarStaysUntilTheNextStep)
{
    TestLogCapture log(u"Acc");
    ObjectInOwnDomain<TrackedTestAvatar> doomed(31);
    TrackedTestAvatar stays(32);
    tracker->addAvatar(doomed.object);
    tracker->addAvatar(&stays);
    directory.answer(nullptr, 32);
    doomed.end();
    EXPECT_EQ(users.heard, (std::vector<std::string>{"in 31", "in 32", "out 31"}));
    EXPECT_TRUE(log.contains(u"Doid 31 set to be removed from avatarTracker\n"));
    EXPECT_EQ(tracker->numAvatars(), 2);
    EXPECT_EQ(tracker->avatarInfo(31).doid, 31u);
    EXPECT_EQ(tracker->avatarDefaultInteractions(31), nullptr);
    owner->step();
    EXPECT_EQ(tracker->numAvatars(), 1);
    EXPECT_EQ(tracker->avatarInfo(31).doid, 0u);
    EXPECT_EQ(tracker->nthAvatarInfo(0).doid, 32u);
    EXPECT_TRUE(log.contains(u"Doid 31 actually removed from avatarTracker\n"));
    // The removed record's lookup was cancelled; the pending retry of the other stays.
    EXPECT_TRUE(directory.lookups[0]->cancelled);
    owner->step();
    EXPECT_EQ(tracker->numAvatars(), 1);
}

// The chat source's domain ends: its avatar is no longer the pilot, and the tracker asks the
// gone object nothing (its memory went with the domain).
struct DoomedPilot final : PiWobAvatar
{
    u64 doid() override { return 32; }
};

TEST_F(AccTrackerTest, WhenTheChatSourcesDomainEndsItsAvatarIsNoLongerThePilot)
{
    ObjectInOwnDomain<DoomedPilot> doomed;
    TrackedTestAvatar b(32);
    owner->setChatSource(doomed.object);
    tracker->addAvatar(&b);
    EXPECT_EQ(tracker->avatarInfo(32).isPilot, 1);
    doomed.end();
    EXPECT_EQ(tracker->avatarInfo(32).isPilot, 0);
    // A later avatar is no one's pilot.
    TrackedTestAvatar c(33);
    tracker->addAvatar(&c);
    EXPECT_EQ(tracker->avatarInfo(33).isPilot, 0);
}

// An avatar's code adds it (the tracker is called from inside the avatar's domain, with domain
// heaps as in the application): the tracker's records are none of that domain's heap, which goes
// with it.
TEST_F(AccTrackerTest, AnAvatarAddedFromInsideItsDomainLeavesTheTrackerWholeWhenTheDomainEnds)
{
    TrackedTestAvatar a(31), b(32);
    DomainRun avatar;
    avatar([&] { tracker->addAvatar(&a); });
    avatar.end();
    tracker->addAvatar(&b);
    EXPECT_EQ(tracker->numAvatars(), 2);
    EXPECT_EQ(tracker->avatarInfo(31).doid, 31u);
    EXPECT_EQ(tracker->avatarInfo(32).doid, 32u);
}

TEST_F(AccTrackerTest, TheChatSourceMarksThePilot)
{
    struct Pilot final : PiWobAvatar
    {
        u64 doid() override { return 32; }
    } pilot;
    TrackedTestAvatar a(31), b(32);
    owner->setChatSource(&pilot);
    tracker->addAvatar(&a);
    tracker->addAvatar(&b);
    EXPECT_EQ(tracker->avatarInfo(31).isPilot, 0);
    EXPECT_EQ(tracker->avatarInfo(32).isPilot, 1);
    owner->setChatSource(nullptr);
    EXPECT_EQ(tracker->avatarInfo(32).isPilot, 0);
    owner->setChatSource(&pilot);
    EXPECT_EQ(tracker->avatarInfo(32).isPilot, 1);

    // Stopping removes every record.
    owner->setRunMode(RunModeFrozen);
    EXPECT_EQ(owner->runMode(), 1);
    EXPECT_EQ(tracker->numAvatars(), 0);
}

TEST_F(AccTrackerTest, ProjectionPutsAnAvatarAheadOfTheCameraOnScreen)
{
    TrackedTestAvatar a(3);
    tracker->addAvatar(&a);
    // Identity looks down -z (the back axis is +z).
    tracker->setAvatarBodyInfo(3, Triple(0, 0, -10), FastOri::identity());
    const AccAvatarInfo& i = tracker->avatarInfo(3);
    EXPECT_NEAR(i.screenX, 0.5, 1e-6);
    EXPECT_NEAR(i.headScreenX, 0.5, 1e-6);
    // The head, 0.75 above, is higher on the screen (smaller y).
    EXPECT_LT(i.headScreenY, i.screenY);
    // With the camera past it the avatar is behind: off screen.
    owner->setCameraView(Triple(0, 0, -20), FastOri::identity(), 90.0);
    EXPECT_TRUE(i.screenX < 0.0f || i.screenX > 1.0f);
}

TEST_F(AccTrackerTest, TheScreenLayoutGivesTheProjectionItsRatio)
{
    // A tracker started where the layout is known hears the screen's size from it.
    PoxLayoutManager* layout = NewLayoutManager();
    layout->setRunMode(3);
    layout->setScreenSize(1000, 500);
    env->environment()->setVariable(StringId(u"layoutManager"), layout->layoutManager(), true);
    PoxAccAvatarTracker1* second = NewAccAvatarTracker1();
    second->setEnvironment(env->environment());
    second->setRunMode(RunModeOperating);
    PixAccAvatarTracker* t = second->accAvatarTracker();
    TrackedTestAvatar a(3);
    t->addAvatar(&a);
    // A point on the line of sight lies half the ratio down the screen.
    t->setAvatarBodyInfo(3, Triple(0, 0, -10), FastOri::identity());
    EXPECT_NEAR(t->avatarInfo(3).screenY, 0.25, 1e-6);
    layout->setScreenSize(800, 600);
    second->setCameraView(Triple(0, 0, 0), FastOri::identity(), 90.0);
    EXPECT_NEAR(t->avatarInfo(3).screenY, 0.375, 1e-6);
    // A screen without width keeps the ratio.
    layout->setScreenSize(0, 0);
    second->setCameraView(Triple(0, 0, 0), FastOri::identity(), 90.0);
    EXPECT_NEAR(t->avatarInfo(3).screenY, 0.375, 1e-6);
    second->setRunMode(RunModeFrozen);
    second->deleteMe();
    env->environment()->setVariable(StringId(u"layoutManager"), nullptr, true);
    layout->deleteMe();
}

} // namespace
