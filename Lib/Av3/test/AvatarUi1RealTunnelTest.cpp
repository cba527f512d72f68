// The controls over their own pilot input tunnel, operating on the pilot's host: the keys go into
// the tunnel's log as each step is prepared, and the state machine reads them back from it.
#include "Av3BrainRig.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/PixEnvironment.h"
#include "Sui/PoxSuiTunnel.h"

#include <gtest/gtest.h>

namespace {

constexpr u32 ClientObject = 2;

TEST(AvatarUi1RealTunnelTest, KeysReachTheStateMachineThroughTheTunnelsLog)
{
    Av3BrainRig rig(true);
    rig.env->environment()->setIntegerVariable(StringId(u"localHostAddr"), Av3BrainRig::Host);
    AvatarUi1* ui = rig.brain->avatarUi();
    PixSubthob* part = ui->tunnel()->subthob();
    part->setEnvironment(rig.env->environment());
    part->setDoid(Av3BrainRig::Doid);
    part->setDiraType(ClientObject);
    ASSERT_TRUE(part->readyToGoOperating());
    part->setRunMode(RunModeOperating);
    for (int i = 0; i < 10; ++i)
        rig.tick();
    EXPECT_EQ(ui->tunnel()->pilotMode(), 2u);
    EXPECT_EQ(ui->stateAt(rig.now())->movingState, 0u);
    // Forward held: walking at half speed once the prepared steps come due.
    rig.avatar.keys = {Av3KeyForward};
    for (int i = 0; i < 5; ++i)
        rig.tick();
    const AvatarUi1State* walking = ui->stateAt(rig.now());
    ASSERT_NE(walking, nullptr);
    EXPECT_EQ(walking->movingState, 1u);
    EXPECT_EQ(walking->movementSpeed, 0.5);
    EXPECT_EQ(ui->inputFlagsAt(rig.now()) & Av3InputWalk, static_cast<u32>(Av3InputWalk));
    // Released: the speed decays back to standing.
    rig.avatar.keys = {};
    for (int i = 0; i < 60; ++i)
        rig.tick();
    EXPECT_EQ(ui->stateAt(rig.now())->movingState, 0u);
}

}  // namespace
