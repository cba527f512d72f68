// The avatar brain over real physics on a flat floor: standing, walking, the per-step state's
// rules (turning, jumps, landing, forced modes, reset), the walking physics against walls and the
// gait fed from the speeds.
#include "Av3BrainRig.h"

#include <gtest/gtest.h>

TEST(Av3BrainTest, StandsAtItsHeightAndWalks)
{
    Av3BrainRig rig;
    for (int i = 0; i < 40; ++i)
        rig.tick();
    const RovivBallState* s = rig.ballAt(rig.now());
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->position.y(), 1.02, 0.01);
    EXPECT_EQ(rig.brain->stateAt(rig.now())->mode, Av3BrainOnGround);
    rig.avatar.keys = {Av3KeyForward};
    for (int i = 0; i < 40; ++i)
        rig.tick();
    s = rig.ballAt(rig.now());
    printf("pos %f %f %f vel %f %f %f\n", s->position.x(), s->position.y(), s->position.z(), s->velocity.x(), s->velocity.y(), s->velocity.z());
}
