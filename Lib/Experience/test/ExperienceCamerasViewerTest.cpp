// The experience's cameras driving the viewer's own camera manager and motion model: the view
// taken from the default advisor, a cut, a dolly eased step by step, the avatar head camera, and
// the view given back. The expected poses are worked out by hand from the placements.
#include "FakeSlotGeometry.h"
#include "StandingCameraAdvisor.h"
#include "VirtualClock.h"

#include "Av3/PixSuiGoalOrientationSource.h"
#include "Camera/CameraUserAdvisableManager.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/PoxHashingEnvironment.h"
#include "Experience/ExperienceCameras.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const Triple& got, const Triple& want, double tolerance)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.z(), want.z(), tolerance);
}

// The pilot's avatar: it wants to face a quarter turn about up.
class TurnedAvatar final : public PiWobAvatar, public PixSuiGoalOrientationSource
{
public:
    TurnedAvatar() { goal.setAxisAngle(Triple(0, 1, 0), 90.0); }
    u64 doid() override { return 0xB2; }
    void* getInterface(const StringId& name, int) override
    {
        if (name == InterfaceStringId<PixSuiGoalOrientationSource>())
            return static_cast<PixSuiGoalOrientationSource*>(this);
        return nullptr;
    }
    bool goalOrientationAt(s64, FastOri* orientation) override
    {
        *orientation = goal;
        return true;
    }
    s64 stepNumber() override { return 0; }
    FastOri goal;
};

class ExperienceCamerasViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        manager = NewCameraUserAdvisableManager(&clock);
        manager->setEnvironment(henv->environment());
        manager->setRunMode(RunModeOperating);
        manager->setDefaultCameraAdvisor(&standing);
        geometry.manager = manager->advisorManager();
        geometry.pilot = 0;
    }
    void TearDown() override
    {
        cameras.giveViewBack();
        manager->deleteMe();
        henv->deleteMe();
    }
    // One world step: the experience first, then the viewer's camera.
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            ++geometry.step;
            geometry.time += 1.0 / 30.0;
            cameras.step();
            manager->step();
        }
    }
    CameraView view()
    {
        CameraView v{};
        manager->cameraViewSource()->cameraView(v);
        return v;
    }

    VirtualClock clock{1000.0};
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixCameraUserAdvisableManager* manager = nullptr;
    StandingAdvisor standing;
    FakeSlotGeometry geometry;
    ExperienceCameras cameras{&geometry};
};

TEST_F(ExperienceCamerasViewerTest, ACutTakesTheViewAndPlacesTheCameraAtItsPlacementLookingAtItsPoint)
{
    ASSERT_EQ(standing.starts, 1) << "the default camera holds the view";
    geometry.root = Triple(10, 0, 0);
    const u64 id = cameras.newFixedCamera();
    cameras.setCameraPosOffRoot(id, 0, 2, 5);
    cameras.setCameraLookAtPosOffRoot(id, 0, 1, 0);
    cameras.setCameraFov(id, 60.0);
    cameras.cutTo(id);
    step(2);

    EXPECT_EQ(standing.stops, 1) << "the experience outranks the default camera";
    EXPECT_EQ(manager->animoCam()->cameraMode(), CameraModeAdvisorIdeal);
    const CameraView v = view();
    ExpectNear(v.position, Triple(10, 2, 5), 1e-9);
    ExpectNear(manager->focusPos(), Triple(10, 1, 0), 1e-9);
    // Looking from (10, 2, 5) at (10, 1, 0): the view's back axis is (0, 1, 5) / sqrt(26).
    ExpectNear(v.orientation.back(), Triple(0, 0.19611613513818404, 0.9805806756909202), 1e-6);
    EXPECT_NEAR(v.fieldOfView, 60.0, 1e-9);

    // The user stands up: the view goes back to the default camera.
    geometry.pilot = -1;
    step(1);
    EXPECT_FALSE(cameras.viewTaken());
    EXPECT_EQ(standing.starts, 2);
}

TEST_F(ExperienceCamerasViewerTest, ADollyEasesTheCameraATenthOfTheWayEachStepUntilItArrives)
{
    const u64 a = cameras.newFixedCamera();
    cameras.setCameraPosOffRoot(a, 0, 0, 10);
    cameras.setCameraLookAtPosOffRoot(a, 0, 0, 0);
    const u64 b = cameras.newFixedCamera();
    cameras.setCameraPosOffRoot(b, 3, 0, 10);
    cameras.setCameraLookAtPosOffRoot(b, 0, 0, 0);
    cameras.cutTo(a);
    step(2);
    ExpectNear(view().position, Triple(0, 0, 10), 1e-9);
    ASSERT_FALSE(cameras.cameraSequencePlaying());

    // The controller was called, then dollies to b: the pull eases to b's 0.1 at once (its
    // tightness tightness is 1), so step n leaves the camera at x = 3 (1 - 0.9^n); a move of 0.3
    // stays below b's limit of 10 units a second (1/3 a step).
    cameras.markReevaluation();
    cameras.dollyTo(b);
    step(1);
    ExpectNear(view().position, Triple(0.3, 0, 10), 1e-9);
    step(9);
    ExpectNear(view().position, Triple(1.9539646797, 0, 10), 1e-9);
    // 3 x 0.9^40 = 0.0443 is still farther than 0.04 from b; 3 x 0.9^41 = 0.0399 is not, so the
    // check of step 42 ends the dolly with the camera where step 41 left it.
    step(31);
    EXPECT_TRUE(cameras.cameraSequencePlaying());
    ExpectNear(view().position, Triple(2.9600916161, 0, 10), 1e-9);
    step(1);
    EXPECT_FALSE(cameras.cameraSequencePlaying());
    EXPECT_EQ(cameras.activeCamera(), b);
    ExpectNear(view().position, Triple(2.9600916161, 0, 10), 1e-9);
    EXPECT_EQ(geometry.sequenceNotices, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ExperienceCamerasViewerTest, TheAvatarHeadCameraSitsAtTheMasterRootOffsetFacingTheAvatarsGoal)
{
    TurnedAvatar avatar;
    geometry.avatar = &avatar;
    geometry.joints[{0, u"MasterRoot"}] = {Triple(1, 2, 3), FastOri::identity()};
    const u64 id = cameras.newProceduralCamera(u"AvatarHead");
    ASSERT_EQ(id, ExperienceFirstProceduralCamera);
    cameras.setProceduralCameraNumberArg(id, 2, 0.5);
    cameras.setProceduralCameraNumberArg(id, 3, 0.25);
    cameras.setProceduralCameraNumberArg(id, 5, 60.0);
    cameras.cutTo(id);
    step(2);

    EXPECT_EQ(standing.stops, 1);
    EXPECT_EQ(manager->animoCam()->cameraMode(), CameraModeFixed);
    const CameraView v = view();
    ExpectNear(v.position, Triple(1.5, 2.25, 3), 1e-9);
    // A quarter turn about +y turns the back axis (0, 0, 1) into (1, 0, 0).
    ExpectNear(v.orientation.back(), Triple(1, 0, 0), 1e-6);
    ExpectNear(v.orientation.up(), Triple(0, 1, 0), 1e-6);
    EXPECT_NEAR(v.fieldOfView, 60.0, 1e-9) << "in mode 4 the field of view follows at once";
}

}  // namespace
