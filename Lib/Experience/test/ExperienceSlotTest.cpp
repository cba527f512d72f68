// The seats: join and leave timing on both copies, a rider object lost for more than 5 s, a
// control loss, and the seat requests' acceptance rules.
#include "ExperienceRig.h"

#include <gtest/gtest.h>

namespace {

class ExperienceSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }

    // The source of truth seats the avatar from step on.
    void seat(int slot, u64 who, s64 step) { two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(step)); }

    ExperienceTwoCopies two;
};

TEST_F(ExperienceSlotTest, StartJoinJoinAndLeaveComeAtTheSameStepsOnBothCopies)
{
    const s64 joinStep = two.now() + 10;
    seat(0, ExperiencePilotB, joinStep);
    two.steps(40);
    EXPECT_EQ(two.sob.controller.only("startJoin"), std::vector<std::string>{"startJoin 0 178 pilot @" + std::to_string(joinStep - 2)});
    EXPECT_EQ(two.clone.controller.only("startJoin"), std::vector<std::string>{"startJoin 0 178 other @" + std::to_string(joinStep - 2)});
    EXPECT_EQ(two.sob.controller.only("join"), std::vector<std::string>{"join 0 178 pilot @" + std::to_string(joinStep + ExperienceSlot::JoinBlurSteps)});
    EXPECT_EQ(two.clone.controller.only("join"), std::vector<std::string>{"join 0 178 other @" + std::to_string(joinStep + ExperienceSlot::JoinBlurSteps)});

    // The seat holds the rider's placement and parts 1 and 3 from the join step, open-ended.
    ExperienceTestRider* onSob = two.world.rider(ExperiencePilotB);
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(two.sob.framework->slot(0)->dinRequest(n), nullptr) << n;
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().start, static_cast<u64>(joinStep));
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().end, 0u);
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().priority, 2);
        EXPECT_EQ(onSob->helpers[n].liveRequestCount(), 1u);
    }

    const s64 leaveStep = two.now() + 10;
    seat(0, 0, leaveStep);
    two.steps(20);
    EXPECT_EQ(two.sob.controller.only("leave").size(), 1u);
    EXPECT_EQ(two.clone.controller.only("leave").size(), 1u);
    // The requests end at the leave step and go once it lies behind the state window.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(n)->desc().end, static_cast<u64>(leaveStep));
    two.steps(25);
    EXPECT_EQ(two.sob.framework->slot(0)->riderDoid(), 0u);
    EXPECT_EQ(two.clone.framework->slot(0)->riderDoid(), 0u);
    EXPECT_EQ(two.sob.framework->slot(0)->dinRequest(0), nullptr);
}

TEST_F(ExperienceSlotTest, ARiderObjectLostForMoreThanFiveSecondsIsRemoved)
{
    seat(1, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    ASSERT_EQ(two.sob.framework->avInSlot(1), ExperiencePilotA);
    auto gone = std::move(two.world.riders[ExperiencePilotA]);
    two.world.riders.erase(ExperiencePilotA);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotA);
    two.sob.time.step(4.9);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, ExperiencePilotA);
    two.sob.time.step(0.2);
    two.steps(1);
    EXPECT_EQ(two.sob.framework->warehouse().slot[1].who, 0u);
    EXPECT_EQ(static_cast<s64>(two.sob.framework->warehouse().slot[1].step), two.now());
}

TEST_F(ExperienceSlotTest, ARiderObjectBackInTimeRejoinsQuietly)
{
    seat(1, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    auto gone = std::move(two.world.riders[ExperiencePilotA]);
    two.world.riders.erase(ExperiencePilotA);
    two.steps(1);
    // It comes back as a new object.
    two.world.riders[ExperiencePilotA] = std::make_unique<ExperienceTestRider>(ExperiencePilotA, two.world.now);
    two.steps(30);
    EXPECT_EQ(two.sob.framework->avInSlot(1), ExperiencePilotA);
    EXPECT_EQ(two.sob.controller.only("join").size(), 1u);
    EXPECT_EQ(two.sob.controller.only("startJoin").size(), 2u);
}

TEST_F(ExperienceSlotTest, AControlLossEmptiesTheSlotAtItsStep)
{
    seat(2, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    const u64 lost = static_cast<u64>(two.now() + 3);
    two.sob.framework->slot(2)->loseControlAt(lost);
    two.clone.framework->slot(2)->loseControlAt(lost);
    two.steps(1);
    EXPECT_EQ(two.clone.framework->slot(2)->occupant(), 0u);
    EXPECT_EQ(two.clone.framework->slot(2)->occupantStep(), lost);
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].who, 0u);
    EXPECT_EQ(two.sob.framework->warehouse().slot[2].step, lost);
    two.steps(10);
    EXPECT_EQ(two.clone.framework->warehouse().slot[2].step, lost);
}

TEST_F(ExperienceSlotTest, ASeatAcceptsOnlyAFreeSlotAndAnAvatarSeatedNowhereElse)
{
    ExperienceFramework1* f = two.sob.framework;
    PiWobRider* a = two.world.riderOf(ExperiencePilotA);
    EXPECT_TRUE(f->slot(0)->acceptsRider(two.now(), a));
    seat(0, ExperiencePilotA, two.now() + 2);
    two.steps(1);
    EXPECT_FALSE(f->slot(0)->acceptsRider(two.now(), two.world.riderOf(ExperiencePilotB)));
    EXPECT_FALSE(f->slot(1)->acceptsRider(two.now(), a));
    EXPECT_TRUE(f->slot(1)->acceptsRider(two.now(), two.world.riderOf(ExperiencePilotB)));
    f->setEnabled(false);
    f->setEnabled(true);
    EXPECT_FALSE(f->slot(3)->acceptsRider(two.now(), nullptr));
}

TEST_F(ExperienceSlotTest, ALeaveRequestIsResentNoSoonerThanFortyStepsLater)
{
    seat(3, ExperiencePilotA, two.now() + 2);
    two.steps(30);
    two.clone.link.events.clear();
    ExperienceSlot* s = two.clone.framework->slot(3);
    s->requestLeave(false, false);
    s->requestLeave(false, false);
    EXPECT_EQ(two.clone.link.events.size(), 1u);
    two.host.clock().currentStepNumber += 40;
    s->requestLeave(false, false);
    EXPECT_EQ(two.clone.link.events.size(), 2u);
}

}  // namespace
