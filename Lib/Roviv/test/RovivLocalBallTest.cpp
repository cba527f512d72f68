// The local ball: one stored state, no replication, events only while enabled.
#include "Roviv/RovivLocalBall.h"

#include "Fid/Fid.h"
#include "RovivBallTestRig.h"

#include <gtest/gtest.h>

namespace {

struct LocalFixture : ::testing::Test
{
    LocalFixture()
    {
        FidEnableFidsInThread();
        ball = NewRovivLocalBall();
        ball->setRoot(&root);
        ball->helper()->setMass(1.0);
        ball->helper()->setRadius(0.1);
        ball->helper()->setThinMediumDragGain(0.0);
        // Without collisions or drag, gravity alone moves the ball, so the tests can compare its
        // fall with an exact formula.
        ball->helper()->disableCollisions(RovivMedium{0.0, 1.0, Triple(0, 0, 0), 20.0, 9.8}, false);
        ball->setRunMode(RunModeOperating);
    }
    // This body runs before the members are destroyed, so root still exists while the ball is
    // released.
    ~LocalFixture() override { ball->releaseStore(); }

    TestRoot root;
    PoxRovivLocalBall* ball;
};

} // namespace

TEST_F(LocalFixture, StoresOneStateAndAnswersItForAnyStep)
{
    ball->setPosVel(40, Triple(1, 2, 3), Triple(0, 1, 0));
    ASSERT_NE(ball->storedStateAt(40), nullptr);
    EXPECT_EQ(ball->storedStateAt(40)->position.z(), 3.0);
    // The lookup matches the stored step exactly; it does not fall back to the nearest earlier
    // state.
    EXPECT_EQ(ball->storedStateAt(41), nullptr);
    EXPECT_EQ(root.layerSets, 0); // layer -1
    // stateAt any step: the same state, and that step becomes the stored step.
    RovivBallState* s = ball->stateAt(55);
    EXPECT_EQ(s->position.y(), 2.0);
    EXPECT_EQ(root.ensured.back(), 55);
    EXPECT_EQ(ball->pushedStateAt(55), s);
    EXPECT_EQ(ball->pushedStateAt(40), nullptr);
    // Step 3 was never stored, yet this read ignores the step, unlike pushedStateAt.
    EXPECT_EQ(ball->stateAtIfPresent(3), s);
    EXPECT_FALSE(ball->isReady());
    EXPECT_EQ(ball->stateManUser(), nullptr);
    ball->setInactive(60, 0);
    // Deactivating also moves the one stored state from step 55 to 60.
    EXPECT_EQ(ball->storedStateAt(60)->active, 0);
}

TEST_F(LocalFixture, EventsActOnlyWhileEnabled)
{
    ball->setPosVel(10, Triple(0, 10, 0), Triple(0, 0, 0));
    Stepper stepper(ball->helper(), nullptr, 4);
    stepper.computeStep(10);
    EXPECT_EQ(ball->storedStateAt(10)->position.y(), 10.0); // untouched: not enabled
    EXPECT_EQ(ball->storedStateAt(11), nullptr);
    ball->setEnabled(true);
    stepper.computeStep(10);
    ASSERT_NE(ball->storedStateAt(11), nullptr);
    // One step lasts 1/30 s, so the fall from rest is 0.5 * 9.8 / 900, about 0.00544 m. The tight
    // tolerance also shows that the stored position is not rounded to a record grid.
    EXPECT_NEAR(ball->storedStateAt(11)->position.y(), 10 - 0.5 * 9.8 / 900, 1e-12);
    // Leaving Operating disables it and forgets the root.
    ball->setRunMode(RunModeReboot);
    EXPECT_FALSE(ball->isEnabled());
    // Counted after the mode change, so the comparison below sees only what stateAt adds.
    const size_t ensured = root.ensured.size();
    ball->stateAt(12);
    EXPECT_EQ(root.ensured.size(), ensured);
}
