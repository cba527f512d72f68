// Chat-mate grouping over the real avatar tracker: pairing by distance, folding and merging,
// walkers, stable ids across a split, visibility overrides, removal and the table limit.
#include "Acc/AccAvatarTracker1.h"
#include "Acc/AccChatMateManager1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "ObjectInOwnDomain.h"
#include "RecordingAvatarDirectory.h"
#include "RecordingChatBalloons.h"
#include "Roviv/RovivSingleBall.h"
#include "TestLogCapture.h"
#include "TrackedTestAvatar.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct StatusListener final : PixAccChatGroupStatusListener
{
    void notifyChatGroupStatusChange(u64 doid, bool any, bool pilot) override
    {
        heard.push_back(std::to_string(doid) + (any ? " in" : " out") + (pilot ? " pilot" : ""));
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }
    std::vector<std::string> heard;
};

// The world's up at every position: a fixed vector the test sets.
struct FixedCompass final : PixRovivCompass
{
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = up;
        return out;
    }
    Triple up{0, 0, 0};
};

class AccChatMatesTest : public ::testing::Test
{
protected:
    AccChatMatesTest()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass), true);
        trackerOwner = NewAccAvatarTracker1();
        trackerOwner->setEnvironment(env->environment());
        trackerOwner->setAvatarDirectory(&directory);
        trackerOwner->setRunMode(RunModeOperating);
        tracker = trackerOwner->accAvatarTracker();
        manager = NewAccChatMateManager1();
        manager->setMaxAvatars(200);
        manager->setEnvironment(env->environment());
        manager->setBalloons(&balloons);
        manager->setRunMode(RunModeOperating);
        mates = manager->chatMates();
        mates->addChatGroupStatusListener(&listener);
    }
    ~AccChatMatesTest() override
    {
        manager->deleteMe();
        trackerOwner->deleteMe();
        env->deleteMe();
    }
    // Adds the avatar (once) and puts it there standing still (two updates at the same place).
    void place(u64 doid, double x, double z = 0.0)
    {
        auto& a = avatars[doid];
        if (!a) {
            a = std::make_unique<TrackedTestAvatar>(doid);
            tracker->addAvatar(a.get());
        }
        for (int i = 0; i < 2; ++i)
            tracker->setAvatarBodyInfo(doid, Triple(x, 0, z), FastOri::identity());
    }
    // The groups as sets of doids.
    std::set<std::set<u64>> groups()
    {
        std::set<std::set<u64>> out;
        for (auto& [doid, a] : avatars) {
            if (!mates->inChatGroup(doid))
                continue;
            std::set<u64> g;
            for (auto& [other, b] : avatars)
                if (mates->inSameChatGroup(doid, other))
                    g.insert(other);
            out.insert(g);
        }
        return out;
    }

    FixedCompass compass;
    PoxHashingEnvironment* env = nullptr;
    RecordingAvatarDirectory directory;
    RecordingChatBalloons balloons;
    PoxAccAvatarTracker1* trackerOwner = nullptr;
    PixAccAvatarTracker* tracker = nullptr;
    PoxAccChatMateManager1* manager = nullptr;
    PixAccChatMates* mates = nullptr;
    StatusListener listener;
    std::map<u64, std::unique_ptr<TrackedTestAvatar>> avatars;
};

TEST_F(AccChatMatesTest, PublishesItsQueryFace)
{
    EXPECT_EQ(env->environment()->variable(StringId(u"chatMateManager")), static_cast<void*>(mates));
}

TEST_F(AccChatMatesTest, GroupsByPositionAsTheTableSays)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<u64, double>> positions;
        std::set<std::set<u64>> expected;
    };
    const std::vector<Case> cases = {
        {"4.9 apart", {{1, 0.0}, {2, 4.9}}, {{1, 2}}},
        {"5.0 apart", {{1, 0.0}, {2, 5.0}}, {}},
        {"a third folds in", {{1, 0.0}, {2, 4.0}, {3, 8.0}}, {{1, 2, 3}}},
        {"two groups apart", {{1, 0.0}, {2, 3.0}, {3, 20.0}, {4, 23.0}}, {{1, 2}, {3, 4}}},
        {"linked groups merge", {{1, 0.0}, {2, 3.0}, {3, 10.0}, {4, 13.0}, {5, 16.0}, {6, 6.5}}, {{1, 2, 3, 4, 5, 6}}},
        {"alone", {{1, 0.0}}, {}},
    };
    for (const Case& c : cases) {
        for (auto& [doid, x] : c.positions)
            place(doid, x);
        manager->step();
        EXPECT_EQ(groups(), c.expected) << c.what;
        for (auto& [doid, x] : c.positions)
            tracker->setAvatarBodyInfo(doid, Triple(1000.0 * static_cast<double>(doid), 0, 500), FastOri::identity());
        manager->step();
        EXPECT_EQ(groups(), (std::set<std::set<u64>>{})) << c.what;
    }
}

TEST_F(AccChatMatesTest, TwoGroupsLinkedByAPairMergeIntoTheLarger)
{
    TestLogCapture log(u"Acc");
    // Table order 1, 2, 3, 4, 6, 5: {1, 2, 6} forms first (temp 0), then {3, 4} (temp 1), and the
    // pair (3, 6) links them: the larger group 0 absorbs the other.
    for (auto [doid, x] : std::vector<std::pair<u64, double>>{{1, 0.0}, {2, 3.0}, {3, 10.0}, {4, 13.0}, {6, 6.5}, {5, 16.0}})
        place(doid, x);
    manager->step();
    EXPECT_TRUE(log.contains(u"ccg: Pairing 2, 6 into group 0 (fold)\n"));
    EXPECT_TRUE(log.contains(u"ccg: Pairing 3, 4 into group 1 (new)\n"));
    EXPECT_TRUE(log.contains(u"ccg: Pairing 3, 6 into group 0 (merge)\n"));
    EXPECT_EQ(groups(), (std::set<std::set<u64>>{{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(mates->numAvatarsInChatGroup(5), 6);
}

TEST_F(AccChatMatesTest, OnEqualCountsTheSecondAvatarsGroupAbsorbs)
{
    TestLogCapture log(u"Acc");
    // Table order 1, 2, 3, 4: (1, 3) forms group 0, (2, 4) group 1, then (3, 4) links two groups
    // of two: 4's group absorbs 3's.
    for (auto [doid, x] : std::vector<std::pair<u64, double>>{{1, 0.0}, {2, 12.0}, {3, 4.0}, {4, 8.0}})
        place(doid, x);
    manager->step();
    EXPECT_TRUE(log.contains(u"ccg: Pairing 1, 3 into group 0 (new)\n"));
    EXPECT_TRUE(log.contains(u"ccg: Pairing 2, 4 into group 1 (new)\n"));
    EXPECT_TRUE(log.contains(u"ccg: Pairing 3, 4 into group 1 (merge)\n"));
    EXPECT_EQ(groups(), (std::set<std::set<u64>>{{1, 2, 3, 4}}));
    // The merged group is the only one and takes id 0.
    EXPECT_TRUE(manager->groupSlotVisible(0));
    EXPECT_FALSE(manager->groupSlotVisible(1));
}

TEST_F(AccChatMatesTest, AWalkerJoinsOnlyWhenItSlowsUnlessItSharesAnObject)
{
    place(1, 0.0);
    place(2, 3.0);
    manager->step();
    EXPECT_EQ(groups(), (std::set<std::set<u64>>{{1, 2}}));
    // 3 walks in at 0.5 a step: within 5 of 2 but moving.
    place(3, 20.0);
    for (double x = 9.0; x >= 6.0; x -= 0.5) {
        tracker->setAvatarBodyInfo(3, Triple(x, 0, 0), FastOri::identity());
        manager->step();
        if (x < 8.0) {
            EXPECT_FALSE(mates->inChatGroup(3)) << x;
        }
    }
    EXPECT_EQ(mates->numAvatarsInChatGroup(1), 2);
    // Slowing to 0.01 a step (not above 0.02): it joins.
    tracker->setAvatarBodyInfo(3, Triple(5.99, 0, 0), FastOri::identity());
    manager->step();
    EXPECT_TRUE(mates->inSameChatGroup(1, 3));

    // A walker alone with one other is not paired while moving; both stay ungrouped.
    place(10, 100.0);
    place(11, 110.0);
    tracker->setAvatarBodyInfo(11, Triple(103.0, 0, 0), FastOri::identity());
    manager->step();
    EXPECT_FALSE(mates->inChatGroup(10));
    EXPECT_FALSE(mates->inChatGroup(11));
    // Attached to the same object as its mate it joins even while moving.
    int bench = 0;
    mates->setAttachedObject(10, &bench, false);
    mates->setAttachedObject(11, &bench, false);
    tracker->setAvatarBodyInfo(11, Triple(102.0, 0, 0), FastOri::identity());
    manager->step();
    EXPECT_TRUE(mates->inSameChatGroup(10, 11));
    // Far apart the shared object still pairs them; an exclusive one keeps them from others.
    tracker->setAvatarBodyInfo(11, Triple(150.0, 0, 0), FastOri::identity());
    manager->step();
    EXPECT_TRUE(mates->inSameChatGroup(10, 11));
    mates->clearAttachedObject(11, &bench);
    manager->step();
    EXPECT_FALSE(mates->inChatGroup(11));
    place(12, 101.0);
    mates->setAttachedObject(10, &bench, true);
    manager->step();
    EXPECT_FALSE(mates->inSameChatGroup(10, 12));
}

TEST_F(AccChatMatesTest, ASplitKeepsTheIdWithTheLargerPartAndTheOtherTakesTheLowestFreeId)
{
    // Group 0: 1-2-3-4-5 in a chain; group 1: 20-21.
    for (auto [doid, x] : std::vector<std::pair<u64, double>>{{1, 0.0}, {2, 4.0}, {3, 8.0}, {4, 12.0}, {5, 16.0},
                                                               {20, 100.0}, {21, 103.0}})
        place(doid, x);
    manager->setPilotDoid(4);
    manager->step();
    ASSERT_EQ(groups(), (std::set<std::set<u64>>{{1, 2, 3, 4, 5}, {20, 21}}));
    EXPECT_TRUE(manager->groupSlotVisible(0));
    EXPECT_TRUE(manager->groupSlotVisible(1));
    EXPECT_FALSE(manager->groupSlotVisible(2));
    listener.take();

    // 2 steps aside (one big jump, then standing): {1, 2} and {3, 4, 5} split.
    tracker->setAvatarBodyInfo(1, Triple(-10.0, 0, 0), FastOri::identity());
    tracker->setAvatarBodyInfo(2, Triple(-6.0, 0, 0), FastOri::identity());
    tracker->setAvatarBodyInfo(1, Triple(-10.0, 0, 0), FastOri::identity());
    tracker->setAvatarBodyInfo(2, Triple(-6.0, 0, 0), FastOri::identity());
    manager->step();
    ASSERT_EQ(groups(), (std::set<std::set<u64>>{{1, 2}, {3, 4, 5}, {20, 21}}));
    // The pilot's part kept its id, so only 1 and 2 are reported: in a group, no longer the pilot's.
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"1 in", "2 in"}));
    // They took id 2, the lowest free one.
    EXPECT_TRUE(manager->groupSlotVisible(2));
    EXPECT_EQ(mates->numAvatarsInChatGroup(1), 2);
    EXPECT_EQ(mates->numAvatarsInChatGroup(4), 3);
    EXPECT_EQ(mates->numAvatarsInChatGroup(20), 2);
}

TEST_F(AccChatMatesTest, ThePilotsVisibilityOverridesDecidePairing)
{
    manager->setPilotDoid(1);
    place(1, 0.0);
    place(2, 1.0);
    place(3, 50.0);
    balloons.visibilities[2] = AccChatBalloonVisibilityHidden;
    balloons.visibilities[3] = AccChatBalloonVisibilityHighPriority;
    manager->step();
    EXPECT_FALSE(mates->inSameChatGroup(1, 2));
    EXPECT_TRUE(mates->inSameChatGroup(1, 3));
    balloons.visibilities[3] = AccChatBalloonVisibilitySuperHighPriority;
    balloons.visibilities[2] = AccChatBalloonVisibilityLowPriority;
    manager->step();
    EXPECT_TRUE(mates->inSameChatGroup(1, 3));
    EXPECT_TRUE(mates->inSameChatGroup(1, 2));
    // 2 was outside any group as the pilot was, and no longer is when the pilot joins one.
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"1 in pilot", "2 out", "3 in pilot", "2 in pilot"}));
}

TEST_F(AccChatMatesTest, StatusNoticesAndRemovalReportedAsOutOfEveryGroup)
{
    manager->setPilotDoid(1);
    place(1, 0.0);
    place(2, 2.0);
    place(3, 40.0);
    place(4, 42.0);
    manager->step();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"1 in pilot", "2 in pilot", "3 in", "4 in"}));
    manager->step();
    EXPECT_TRUE(listener.take().empty());
    EXPECT_EQ(mates->numAvatarsInChatGroup(99), 0);
    EXPECT_FALSE(mates->inChatGroup(99));
    EXPECT_TRUE(mates->inSameChatGroup(99, 99));
    EXPECT_FALSE(mates->inSameChatGroup(99, 1));

    // An avatar whose domain ends leaves the tracker: reported out of every group.
    ObjectInOwnDomain<TrackedTestAvatar> doomed(5);
    tracker->addAvatar(doomed.object);
    tracker->setAvatarBodyInfo(5, Triple(1, 0, 0), FastOri::identity());
    tracker->setAvatarBodyInfo(5, Triple(1, 0, 0), FastOri::identity());
    manager->step();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"5 in pilot"}));
    EXPECT_EQ(mates->numAvatarsInChatGroup(1), 3);
    doomed.end();
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"5 out"}));
    EXPECT_FALSE(mates->inChatGroup(5));
    manager->step();
    EXPECT_EQ(mates->numAvatarsInChatGroup(1), 2);
    EXPECT_TRUE(listener.take().empty());
}

TEST_F(AccChatMatesTest, MoreAvatarsThanTheTablesHoldLeaveTheSurplusUngrouped)
{
    for (u64 d = 1; d <= 201; ++d)
        place(d, 0.001 * static_cast<double>(d));
    manager->step();
    EXPECT_EQ(mates->numAvatarsInChatGroup(1), 200);
    EXPECT_TRUE(mates->inSameChatGroup(1, 200));
    EXPECT_FALSE(mates->inChatGroup(201));
    EXPECT_EQ(mates->numAvatarsInChatGroup(201), 0);
    manager->step();
    EXPECT_EQ(mates->numAvatarsInChatGroup(200), 200);
}

TEST_F(AccChatMatesTest, ActivityIsSmoothedOnceEveryThirtyThreeSteps)
{
    manager->setPilotDoid(1);
    place(1, 0.0);
    place(2, 1.0);
    place(3, 2.0);
    mates->addChatActivity(2, 1.0f);
    mates->addChatActivity(3, 0.5f);
    u64 best = 0, previous = 0;
    float activity = 0;
    // The countdown runs from 32: the 33rd step applies accumulator * 56.25 * 0.3.
    for (int i = 0; i < 32; ++i)
        manager->step();
    mates->mostActiveChatMate(2, &best, &activity, &previous);
    EXPECT_EQ(best, 2u);
    EXPECT_EQ(activity, 0.0f);
    manager->step();
    mates->mostActiveChatMate(2, &best, &activity, &previous);
    EXPECT_EQ(best, 2u);
    EXPECT_FLOAT_EQ(activity, 16.875f);
    // Members in list order: 3 (8.4375) loses to 2; the old best (the asker) became previous.
    EXPECT_EQ(previous, 2u);
    // The pilot's activity counts double and is halved when it wins.
    mates->addChatActivity(1, 1.0f);
    for (int i = 0; i < 33; ++i)
        manager->step();
    mates->mostActiveChatMate(3, &best, &activity, &previous);
    EXPECT_EQ(best, 1u);
    // Pilot: 16.875 (doubled 33.75, halved back); 2: 16.875 * 0.7 = 11.8125.
    EXPECT_FLOAT_EQ(activity, 16.875f);
    // Unknown: itself, 0. Ungrouped: its own activity.
    mates->mostActiveChatMate(77, &best, &activity, &previous);
    EXPECT_EQ(best, 77u);
    EXPECT_EQ(activity, 0.0f);
}

TEST_F(AccChatMatesTest, TheBestChatTargetIsTheMemberNearestTheLineOfSight)
{
    // 1 looks down -z (identity); 2 straight ahead, 3 ahead and to the side, 4 behind.
    place(1, 0.0, 0.0);
    place(2, 0.0, -3.0);
    place(3, 2.0, -3.0);
    place(4, 0.0, 3.0);
    manager->step();
    AccChatTargetCone cone;
    cone.reach = 1.0;
    cone.verticalLimit = 2.0;
    cone.horizontalLimit = 3.0;
    EXPECT_EQ(mates->bestChatTarget(1, FastOri::identity(), cone), 2u);
    // Narrower sideways than 2's offset of 0: still 2; 3 alone when 2 leaves.
    tracker->setAvatarBodyInfo(2, Triple(0, 0, 30), FastOri::identity());
    tracker->setAvatarBodyInfo(2, Triple(0, 0, 30), FastOri::identity());
    manager->step();
    EXPECT_EQ(mates->bestChatTarget(1, FastOri::identity(), cone), 3u);
    cone.horizontalLimit = 1.5;
    EXPECT_EQ(mates->bestChatTarget(1, FastOri::identity(), cone), 0u);
    EXPECT_EQ(mates->bestChatTarget(99, FastOri::identity(), cone), 0u);
    Triple target;
    EXPECT_TRUE(mates->chatTargetPosition(3, &target));
    EXPECT_DOUBLE_EQ(target.y(), 0.75);
    EXPECT_FALSE(mates->chatTargetPosition(99, &target));
    // The target lies 0.1 of the world's up vector below the head.
    compass.up = Triple(0, 2, 0.5);
    EXPECT_TRUE(mates->chatTargetPosition(3, &target));
    EXPECT_DOUBLE_EQ(target.x(), 2.0);
    EXPECT_DOUBLE_EQ(target.y(), 0.55);
    EXPECT_DOUBLE_EQ(target.z(), -3.05);
}

TEST_F(AccChatMatesTest, EachGroupHasARingOfTicksOutsideItsMembers)
{
    // Vertices from an independent model of the ring: 25 ticks, each 1.5 beyond the member nearest
    // its direction, 0.75 below the centre's level, the lower vertex 0.1 below; a rebuild of a
    // moving group keeps 0.6 of each old upper vertex.
    struct Expected
    {
        int index;
        double x, y, z;
    };
    place(1, 0.0, 0.0);
    place(2, 3.0, 0.0);
    place(3, 1.5, 2.5);
    manager->step();
    int slot = -1;
    for (int s = 0; s < 200 && slot < 0; ++s)
        if (manager->groupSlotVisible(s))
            slot = s;
    ASSERT_GE(slot, 0);
    Triple v;
    EXPECT_FALSE(manager->groupRingVertex(slot, AccGroupRingVertices, &v));
    EXPECT_FALSE(manager->groupRingVertex(slot + 1, 0, &v));
    auto expectRing = [&](const std::vector<Expected>& expected) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.index);
            ASSERT_TRUE(manager->groupRingVertex(slot, e.index, &v));
            EXPECT_NEAR(v.x(), e.x, 1e-9);
            EXPECT_NEAR(v.y(), e.y, 1e-9);
            EXPECT_NEAR(v.z(), e.z, 1e-9);
        }
    };
    const std::vector<Expected> first = {
        {0, 2.849300073009, -0.75, -0.178055290838},  {1, 2.849300073009, -0.85, -0.178055290838},
        {12, 0.198061262008, -0.75, 3.153533081814},  {13, 0.198061262008, -0.85, 3.153533081814},
        {30, -2.582680641475, -0.75, -1.871506068756}, {49, 2.999686712150, -0.85, -0.802677740052},
    };
    expectRing(first);
    // Standing still: the ring stays.
    manager->step();
    expectRing(first);
    // One member moves: the ring follows, part of the way.
    tracker->setAvatarBodyInfo(2, Triple(3.2, 0, 0), FastOri::identity());
    manager->step();
    expectRing({
        {0, 2.901684410758, -0.75, -0.176110124968},  {1, 2.901684410758, -0.85, -0.176110124968},
        {12, 0.197165931993, -0.75, 3.149528314917},  {13, 0.197165931993, -0.85, 3.149528314917},
        {30, -2.598896681911, -0.75, -1.882137147811}, {49, 3.053143731995, -0.85, -0.813541996175},
    });
}

} // namespace
