// The full client's own camera advisor as the viewer's camera manager's default: it takes the
// camera when set, brings it to rest where the viewer placed it, gives it up to an advisor of a higher rank
// (the pilot's) and gets it back when that one goes.
#include "Client/ClientDefaultCamera.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// An advisor that asks nothing of the camera, of the pilot's rank.
struct QuietAdvisor final : PixCameraAdvisor
{
    void startControllingCamera(PixCameraAdvisable* camera, int) override { held = camera; }
    void stopControllingCamera(PixCameraAdvisable*, int) override { held = nullptr; }
    const WChar* cameraViewName(int) override { return u"quiet"; }
    PixCameraAdvisable* held = nullptr;
};

class ClientDefaultCameraTest : public ::testing::Test
{
protected:
    ClientDefaultCameraTest()
    {
        FidEnableFidsInThread();
        envStore = NewHashingEnvironment();
        manager = NewCameraUserAdvisableManager(&clock);
        // Where the viewer puts the camera when it is made: far above its subject on the +z axis.
        manager->setPos(Triple(0, 0, 7000000.0));
        manager->setFocusPos(Triple(0, 0, 6000000.0));
        manager->setSubjectPos(Triple(0, 0, 6000000.0));
        manager->setEnvironment(envStore->environment());
        manager->setRunMode(RunModeOperating);
        advisor.setClock(&clock);
    }
    ~ClientDefaultCameraTest() override
    {
        manager->deleteMe();
        envStore->deleteMe();
    }

    // The camera's height after n steps of the manager.
    double heightAfter(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->step();
        return manager->cameraAdvisable()->pos().z();
    }

    VirtualClock clock{1234.5};
    PoxHashingEnvironment* envStore = nullptr;
    PixCameraUserAdvisableManager* manager = nullptr;
    ClientDefaultCamera advisor;
};

TEST_F(ClientDefaultCameraTest, SetAsTheDefaultItTakesTheCameraWithItsFiveSettingsAndTheNearDistancesFlag)
{
    // A near distance of an earlier driver, which the start leaves as it is.
    manager->setMinNearDistance(0.8, false);
    TestLogCapture log(u"Graphics");
    manager->setDefaultCameraAdvisor(&advisor);
    EXPECT_TRUE(log.has(u"** Camera Manager sending StartControlling for: ClientApp Default\n"));
    EXPECT_EQ(advisor.camera(), manager->cameraAdvisable());
    EXPECT_EQ(advisor.startTime(), 1234.5);
    // Focus pull 0, position pull 0, teleport distance 2e7, tightness tightness 0.1, minimum near
    // distance 0.1 with its flag on.
    EXPECT_EQ(manager->requestedFocusPullTightness(), 0.0);
    EXPECT_EQ(manager->requestedPositionPullTightness(), 0.0);
    EXPECT_EQ(manager->automaticTeleportDistance(), 2e7);
    EXPECT_EQ(manager->requestedTightnessTightness(), 0.1);
    EXPECT_EQ(manager->minNearDistance(), 0.1);
    EXPECT_TRUE(manager->minNearDistanceEnabled());
}

// The viewer's camera starts 1,000 km above its subject. Held, its pull of 0.1 eases by a tenth a
// step to nothing, so it glides part of the way down and stops: hand-worked, at 6,397,618.17 (the
// ideal 0.1 above the subject, the pull p(n) = 0.1 x 0.9^n moving it p(n) of the remaining way).
// The pilot's advisor, asking nothing, gets the manager's pull of 0.1 at once: a tenth of the
// remaining way in its first step.
TEST_F(ClientDefaultCameraTest, HeldTheCameraComesToRestWhereThePilotsAdvisorMovesItOn)
{
    manager->setDefaultCameraAdvisor(&advisor);
    const double rest = heightAfter(1000);
    EXPECT_NEAR(rest, 6397618.17, 0.01);
    EXPECT_EQ(heightAfter(100), rest);

    QuietAdvisor pilot;
    manager->advisorManager()->addCameraAdvisor(&pilot, 1, 1);
    ASSERT_EQ(pilot.held, manager->cameraAdvisable());
    EXPECT_NEAR(heightAfter(1), rest - 0.1 * (rest - 6000000.1), 0.01);
    manager->advisorManager()->removeCameraAdvisor(&pilot);
}

TEST_F(ClientDefaultCameraTest, ThePilotsAdvisorTakesTheCameraAndGivesItBackWhenItGoes)
{
    manager->setDefaultCameraAdvisor(&advisor);
    QuietAdvisor pilot;
    {
        TestLogCapture log(u"Client");
        manager->advisorManager()->addCameraAdvisor(&pilot, 1, 1);
        EXPECT_TRUE(log.has(u"ClientApp::stopControllingCamera\n", 4));
    }
    EXPECT_EQ(advisor.camera(), nullptr);
    EXPECT_EQ(pilot.held, manager->cameraAdvisable());

    clock.step(10.0);
    manager->advisorManager()->removeCameraAdvisor(&pilot);
    EXPECT_EQ(advisor.camera(), manager->cameraAdvisable());
    EXPECT_EQ(advisor.startTime(), 1244.5);
    EXPECT_EQ(manager->requestedPositionPullTightness(), 0.0);

    // Unset as the default while it drives, it is stopped.
    TestLogCapture log(u"Client");
    manager->setDefaultCameraAdvisor(nullptr);
    EXPECT_TRUE(log.has(u"ClientApp::stopControllingCamera\n"));
    EXPECT_EQ(advisor.camera(), nullptr);
}

}  // namespace
