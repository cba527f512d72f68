// A single custom obstacle in torch mode: a flame on each fire point of its model while it is
// shown, set from the torch record, all put out when the mode goes off.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Fx/FxFlames.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleSkeletonFixture.h"
#include "RecordingViewer.h"
#include "Viewer/ViewableHelper1.h"

#include <gtest/gtest.h>

namespace {

struct TorchRig
{
    explicit TorchRig(bool viewer) : rig(&host, 77, ObstacleSob)
    {
        // A viewer shows the obstacle.
        if (viewer)
            SetViewer(rig.env->environment(), static_cast<PixViewer*>(&shown));
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        config.config.singleCustom.inTorchMode = 1;
        ObstacleDasp torch = Arm(43);
        torch.torch.width = 0.5;
        torch.torch.height = 1.0;
        torch.torch.speed = 1.5;
        for (const ObstacleDasp& r : {config, torch})
            EXPECT_TRUE(rig.receive(r));
        rig.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
        host.step();
        const SkeletonJointTemplate joints[] = {ObstacleJoint(u"root", -1, Triple(0, 0, 0)),
                                                ObstacleJoint(u"firenode00", 0, Triple(0.2, 1.5, 0)),
                                                ObstacleJoint(u"firenode03", 0, Triple(-0.2, 1.5, 0))};
        rig.obstacle->takeSkeletonPoints(joints, 3, u"torch.model");
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }

    RecordingViewer shown;
    ObstacleDasp config{};
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleTorch, AFlameOnEachFirePoint)
{
    TorchRig r(true);
    ASSERT_TRUE(r.o()->torchMode());
    for (u32 k = 0; k < 2; ++k) {
        auto* f = static_cast<FxFlames*>(r.o()->flame(k));
        ASSERT_NE(f, nullptr) << k;
        EXPECT_TRUE(f->isOn());
        EXPECT_EQ(f->flameHeight(), 1.0);
        EXPECT_EQ(f->flameSpeed(), 1.5);
    }
    EXPECT_EQ(r.o()->flame(2), nullptr);
    // Flame k draws on render node 129 + k, standing on its fire point above the instance.
    PoxViewableHelper1* view = r.o()->viewableHelper();
    ASSERT_NE(view, nullptr);
    const Triple points[2] = {Triple(0.2, 6000001.5, 0), Triple(-0.2, 6000001.5, 0)};
    for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(view->renderDesc(129 + k)->enabled, 1) << k;
        EXPECT_NEAR(Triple::distance(view->subviewable(129 + k)->centre, points[k]), 0.0, 1e-9) << k;
        EXPECT_EQ(view->subviewable(129 + k)->radius, 1.0) << k;
    }
    EXPECT_EQ(view->renderDesc(131)->enabled, 0);

    // Off: every flame goes at once, and its render node with it.
    r.config.config.singleCustom.inTorchMode = 0;
    ASSERT_TRUE(r.rig.receive(r.config));
    r.host.step();
    EXPECT_FALSE(r.o()->torchMode());
    EXPECT_EQ(r.o()->flame(0), nullptr);
    EXPECT_EQ(r.o()->flame(1), nullptr);
    EXPECT_EQ(view->renderDesc(129)->enabled, 0);
    EXPECT_EQ(view->renderDesc(130)->enabled, 0);
}

TEST(ObstacleTorch, NoFlamesWhileNotShown)
{
    TorchRig r(false);
    EXPECT_TRUE(r.o()->torchMode());
    EXPECT_EQ(r.o()->flame(0), nullptr);
}

}  // namespace
