// The camera's script packages on the real engine over the camera manager's advisable face and a
// recording advisor: the advisor argument is checked, numbers pass as the camera takes them, and
// readers hand out copies.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "VirtualClock.h"

namespace {

// Keeps only the last call's values, so a test must check them before a second call overwrites
// them.
class NamedAdvisor final : public PixCameraAdvisor
{
public:
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override
    {
        started = camera;
        startedView = viewIndex;
    }
    void stopControllingCamera(PixCameraAdvisable*, int viewIndex) override { stoppedView = viewIndex; }
    // Index 1 returns a name with a non-ASCII letter so that a test can follow its encoding into
    // the script; other indexes give plain text.
    const WChar* cameraViewName(int viewIndex) override { return viewIndex == 1 ? u"Chase \u00e9" : u"Front"; }

    PixCameraAdvisable* started = nullptr;
    // No test passes -1 as a view, so a call that never arrived can't be mistaken for one with
    // view 0.
    int startedView = -1, stoppedView = -1;
};

// Scripts reach the camera as global C and the advisor as global A. Both are set anew for each
// test.
class CameraBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        manager = NewCameraUserAdvisableManager(&clock);
        camera = manager->cameraAdvisable();
        system->setGlobalUserType("C", camera, "PixCameraAdvisable");
        // The cast makes the pointer match the type name registered with it.
        system->setGlobalUserType("A", static_cast<PixCameraAdvisor*>(&advisor), "PixCameraAdvisor");
    }
    void TearDown() override
    {
        manager->deleteMe();
        SharedStatesFixture::TearDown();
    }

    // The manager holds this clock's address; TearDown deletes the manager before the members are
    // destroyed.
    VirtualClock clock{1000.0};
    PixCameraUserAdvisableManager* manager = nullptr;
    PixCameraAdvisable* camera = nullptr;
    NamedAdvisor advisor;
};

// Plain TEST, without the fixture: no manager, camera or script globals exist here.
TEST(CameraPackages, AreFiledAtLevelOne)
{
    ExpectPackageFiled("PiCameraAdvisable", 1);
    ExpectPackageFiled("PiCameraAdvisor", 1);
    ExpectClosesRemove({"PiCameraAdvisable"}, {"PixCameraAdvisable", "castToPixCameraAdvisable"});
    ExpectClosesRemove({"PiCameraAdvisor"}, {"PixCameraAdvisor", "castToPixCameraAdvisor"});
}

TEST_F(CameraBindings, SetterWithoutTheAdvisorFailsTheArgumentCheck)
{
    RunOk(system, "C:setDesiredFov(A, 60)");
    EXPECT_EQ(60.0, camera->fov());
    // The engine reports the binding's "#f" error with the argument that failed.
    const std::string error = ErrorOf(system, "C:setDesiredFov(70)");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever follows the newline is left open.
    EXPECT_EQ(0u, error.rfind("error in function 'setDesiredFov'. in func "
                              "toluaI_PiCameraAdvisable_PixCameraAdvisable_setDesiredFov00\n", 0))
        << error;
    EXPECT_EQ(60.0, camera->fov());
    // The one reader that names the advisor needs it too.
    EXPECT_EQ(Eval(system, "C:subjectNonclipRadius(A)"), "0.9");
    EXPECT_NE(ErrorOf(system, "C:subjectNonclipRadius()"), "");
}

TEST_F(CameraBindings, IntegersTruncateAndOtherNumbersPassUnrounded)
{
    // Rounding would give 3 and 2 instead of 2 and 1. 0.25 is exact in binary, so it can be
    // compared with EXPECT_EQ.
    RunOk(system, "C:setCameraMode(A, 2.7); C:setDesiredProjectionType(A, 1.9); C:setFocusPullTightness(A, 0.25)");
    EXPECT_EQ(2, manager->animoCam()->cameraMode());
    EXPECT_EQ(1, camera->projectionType());
    EXPECT_EQ(0.25, manager->requestedFocusPullTightness());
    RunOk(system, "C:setCameraMode(A, -3.5)");
    // Truncation goes towards zero: -3.5 becomes -3, where rounding down would give -4.
    EXPECT_EQ(-3, manager->animoCam()->cameraMode());
    RunOk(system, "C:setUserControlledPitchFocusTightness(A, 1)");
    // A surplus argument is refused too.
    EXPECT_NE(ErrorOf(system, "C:setUserControlledPitchFocusTightness(A, 0.5, 1)"), "");
}

TEST_F(CameraBindings, ReadersHandOutIndependentCopies)
{
    camera->setPos(&advisor, Triple(1, 2, 3));
    RunOk(system, "P1 = C:pos(); P2 = C:pos(); P1.x_ = 9");
    EXPECT_EQ(Eval(system, "P1 == P2"), "nil");
    // If both calls shared one object, the 9 written through P1 would show here.
    EXPECT_EQ(Eval(system, "P2.x_"), "1");
    EXPECT_EQ(Eval(system, "P2.z_"), "3");
    EXPECT_EQ(1.0, camera->pos().x());
    EXPECT_EQ(Eval(system, "tolua.type(C:ori())"), "Ori");
    // A Triple built by the script reaches the camera.
    RunOk(system, "T = C:focusPos(); T.y_ = 4; C:setFocusPos(A, T)");
    EXPECT_EQ(4.0, camera->focusPos().y());
}

TEST_F(CameraBindings, AdvisorPackageReachesTheAdvisor)
{
    // Different view numbers, 2 and 3, reveal a mix-up of the two calls.
    RunOk(system, "A:startControllingCamera(C, 2); A:stopControllingCamera(C, 3); N = A:cameraViewName(1)");
    EXPECT_EQ(camera, advisor.started);
    EXPECT_EQ(2, advisor.startedView);
    EXPECT_EQ(3, advisor.stoppedView);
    // The single UTF-16 unit 00E9 arrives as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(Eval(system, "N"), "Chase \xc3\xa9");
    RunOk(system, "X = castToPixCameraAdvisable(C)");
    EXPECT_EQ(Eval(system, "tolua.type(X)"), "PixCameraAdvisable");
}

} // namespace
