// The pilot avatar's camera advice: views and their sets, zoom bounds, free look, script-free
// defaults and nothing sent once the camera is released.
#include "Av3/Avatar3Camera.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PixAvatarViewControls.h"
#include "Zamta/InterfaceStringId.h"

#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the settings the advisor gives, as text.
class RecordingCamera final : public PixCameraAdvisable
{
public:
    // The call lists that tests compare hold only settings whose override calls log(). Those with
    // empty bodies can be called without changing a list.
    PixCameraAdvisorManager* advisorManager() override { return nullptr; }
    void setUserControlsEnabled(PixCameraAdvisor*, bool) override {}
    void setUserControlsDisplayed(PixCameraAdvisor*, bool) override {}
    void setFocusPullTightness(PixCameraAdvisor*, double t) override { log("focusPull", t); }
    void setPitchFocusTightness(PixCameraAdvisor*, double) override {}
    void setUserControlledPitchFocusTightness(PixCameraAdvisor*, bool) override {}
    void setPositionPullTightness(PixCameraAdvisor*, double t) override { log("positionPull", t); }
    void setFovTightness(PixCameraAdvisor*, double) override {}
    void setTightnessTightness(PixCameraAdvisor*, double t) override { log("tightness", t); }
    void setDesiredFov(PixCameraAdvisor*, double d) override { log("fov", d); }
    void setDesiredOrthographicWidth(PixCameraAdvisor*, double) override {}
    void setDesiredProjectionType(PixCameraAdvisor*, int) override {}
    void setVisibilityEnsurerEnabled(PixCameraAdvisor*, bool) override {}
    // The flag goes into the word, so "near 0.1" and "nearOff 0.1" are different lines and has()
    // can tell them apart.
    void setMinNearDistance(PixCameraAdvisor*, double d, bool on) override { log(on ? "near" : "nearOff", d); }
    void setVisibilityEnsurerMode(PixCameraAdvisor*, int m) override { log("ensurerMode", m); }
    // A point does not fit the one number of a line, so it is kept in a field and the line with 0
    // only marks that the call came, and when. The subject's position and orientation are recorded
    // the same way.
    void setVisibilityTightenToPos(PixCameraAdvisor*, const Triple& p) override
    {
        tighten = p;
        log("tightenTo", 0);
    }
    void setCameraMode(PixCameraAdvisor*, int m) override { log("mode", m); }
    // One call gives two lines, "up" before "back". The distance is also kept as a double because
    // the text is rounded to six significant digits.
    void setUpBackDistance(PixCameraAdvisor*, double up, double back) override
    {
        log("up", up);
        log("back", back);
        lastBack = back;
    }
    void setSubjectPos(PixCameraAdvisor*, const Triple& p) override
    {
        subject = p;
        log("subject", 0);
    }
    void setSubjectOri(PixCameraAdvisor*, const FastOri& o) override
    {
        subjectOri = o;
        log("subjectOri", 0);
    }
    void setUp(PixCameraAdvisor*, const Triple&) override { log("setUp", 0); }
    void setIdealPos(PixCameraAdvisor*, const Triple&) override {}
    void setIdealFocusPos(PixCameraAdvisor*, const Triple&) override {}
    void setMaximumVelocity(PixCameraAdvisor*, double) override {}
    void setPos(PixCameraAdvisor*, const Triple&) override {}
    void setOri(PixCameraAdvisor*, const FastOri&) override {}
    void setFocusPos(PixCameraAdvisor*, const Triple&) override {}
    void setSubjectNonclipRadius(PixCameraAdvisor*, double) override {}
    double subjectNonclipRadius(PixCameraAdvisor*) override { return 0; }
    void jolt(PixCameraAdvisor*, double) override {}
    void joltAdvanced(PixCameraAdvisor*, double, double, double) override {}
    Triple pos() override { return Triple(0, 0, 0); }
    FastOri ori() override { return FastOri::identity(); }
    Triple focusPos() override { return Triple(0, 0, 0); }
    double fov() override { return 0; }
    double orthographicWidth() override { return 0; }
    int projectionType() override { return 0; }
    void cutToIdealPosOri(PixCameraAdvisor*) override {}
    void setAutomaticTeleportDistance(PixCameraAdvisor*, double) override {}
    void zeroOutCameraTightnesses(PixCameraAdvisor*) override {}
    void setSubjectPitchThreshold(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSpeedMax(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSlope(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSensitivity(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpThreshold(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSpeedMax(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSlope(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSensitivity(PixCameraAdvisor*, double) override {}

    // %g drops trailing zeros, so 45.0 is logged as "fov 45" and 0.25 as "focusPull 0.25".
    // Expected lines have to be written in that form.
    void log(const char* what, double v)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%s %g", what, v);
        calls.push_back(line);
    }
    bool has(const std::string& line) const
    {
        for (const auto& c : calls)
            if (c == line)
                return true;
        return false;
    }

    std::vector<std::string> calls;
    Triple subject{0, 0, 0};
    Triple tighten{0, 0, 0};
    FastOri subjectOri = FastOri::identity();
    double lastBack = 0;
};

// What the advisor asks for the avatar's place and tells of view changes. Tests move or turn it by
// setting the fields, and the advisor sees the new values when it next asks.
class Subject final : public PixAv3CameraSubject
{
public:
    // Both outputs are written even when the answer is false, the position then being the origin.
    // A caller therefore has to heed the result and cannot tell from the position alone.
    bool cameraSubjectAt(Triple* p, FastOri* o) override
    {
        *p = known ? position : Triple(0, 0, 0);
        *o = orientation;
        return known;
    }
    Triple worldUpAt(const Triple&) override { return Triple(0, 1, 0); }
    FastOri cameraGoalOrientation() override { return orientation; }
    void cameraViewChanged(int view) override { views.push_back(view); }

    // False: the body has no state yet, as for a copy sent no physics records.
    bool known = true;
    // The height is 0, so the height at which a camera subject is placed is exactly the offset the
    // advisor added.
    Triple position{10, 0, 20};
    FastOri orientation = FastOri::identity();
    std::vector<int> views;
};

class Avatar3CameraTest : public ::testing::Test
{
protected:
    // The advisor holds the subject's address, so the subject is declared first and outlives it.
    // The camera is handed over later, by startControllingCamera.
    Subject subject;
    Avatar3Camera advice{&subject};
    RecordingCamera camera;
};

TEST_F(Avatar3CameraTest, StartPlacesTheSubjectAboveTheAvatarAndAppliesViewOne)
{
    advice.startControllingCamera(&camera, 0);
    EXPECT_EQ(advice.view(), 1);
    EXPECT_EQ(advice.camera(), &camera);
    EXPECT_DOUBLE_EQ(camera.subject.y(), 0.6);
    EXPECT_DOUBLE_EQ(camera.subject.x(), 10);
    // The whole sequence is compared, order included: first the subject, its orientation and the
    // up direction, then the mode and the settings of view 1, and last the visibility point. All
    // of it is sent by the start itself, with no step in between.
    const std::vector<std::string> expected = {
        "subject 0",   "subjectOri 0", "setUp 0", "mode 2", "fov 45",  "focusPull 0.25", "positionPull 0.15",
        "tightness 0.1", "near 0.1",   "up 0.8",  "back 4.3", "ensurerMode 1", "tightenTo 0"};
    EXPECT_EQ(camera.calls, expected);
    EXPECT_EQ(std::u16string(advice.cameraViewName(0)), u"Default Avatar Cam");
}

// A subject whose place is not known yet (the origin, the planet's centre) is not where the camera
// goes: the start leaves the camera alone, and the first step that knows the place sets it up.
TEST_F(Avatar3CameraTest, WithoutTheSubjectsPlaceTheStartLeavesTheCameraUntilAStepKnowsIt)
{
    subject.known = false;
    advice.startControllingCamera(&camera, 0);
    EXPECT_EQ(advice.camera(), &camera);
    EXPECT_EQ(camera.calls, std::vector<std::string>{});
    advice.step();
    EXPECT_EQ(camera.calls, std::vector<std::string>{});

    subject.known = true;
    // The camera was kept at the start although nothing was sent to it, so this step can set it up
    // without a second startControllingCamera.
    advice.step();
    EXPECT_TRUE(camera.has("mode 2"));
    EXPECT_TRUE(camera.has("subject 0"));
    EXPECT_DOUBLE_EQ(camera.subject.x(), 10);
    EXPECT_DOUBLE_EQ(camera.subject.y(), 0.6);
}

TEST_F(Avatar3CameraTest, AViewWithoutASetGetsTheDefaultsAndNoFieldOfView)
{
    advice.startControllingCamera(&camera, 0);
    // The 9.0 would show up as "back 9" if view 6 fell back on set 0, the set of view 1. The
    // expected 4.3 shows that it takes the defaults.
    advice.set(0).v[Avatar3CameraBack] = 9.0;  // not used by view 6
    advice.setView(6);
    // Clearing after setView leaves only what applyView sends, so the comparison does not depend
    // on what the start or the change of view logged.
    camera.calls.clear();
    advice.applyView();
    const std::vector<std::string> expected = {"focusPull 0.25", "positionPull 0.15", "tightness 0.1", "near 0.1",
                                               "up 0.8", "back 4.3"};
    EXPECT_EQ(camera.calls, expected);
}

TEST_F(Avatar3CameraTest, ViewsUseTheirSetsAndFieldsOfView)
{
    advice.startControllingCamera(&camera, 0);
    struct Case
    {
        int view;
        int set;
        double fov;
    };
    // A view and its free look form share a set: 1 and 15 use set 0, 5 and 16 use set 4. Views 10
    // to 14 use sets 5 to 9 and the narrower field of view of 20.
    const Case cases[] = {{1, 0, 45}, {15, 0, 45}, {2, 1, 45}, {3, 2, 45}, {4, 3, 45}, {5, 4, 45}, {16, 4, 45},
                          {10, 5, 20}, {11, 6, 20}, {12, 7, 20}, {13, 8, 20}, {14, 9, 20}};
    // Every set gets its own up distance before a view is checked, so a view that reads the wrong
    // set gives the wrong number. View 16, for example, must log "up 104" from set 4. Sets listed
    // twice are just written twice with the same value.
    for (const Case& c : cases)
        advice.set(c.set).v[Avatar3CameraUp] = 100 + c.set;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        advice.setView(c.view);
        camera.calls.clear();
        advice.applyView();
        // The cast gives "45", as the log has it; std::to_string of the double would give
        // "45.000000" and match nothing.
        EXPECT_TRUE(camera.has("fov " + std::to_string(static_cast<int>(c.fov))));
        char up[32];
        std::snprintf(up, sizeof up, "up %g", 100.0 + c.set);
        EXPECT_TRUE(camera.has(up));
        // View 2 applies its near distance without the second flag.
        EXPECT_EQ(camera.has("nearOff 0.1"), c.view == 2);
    }
}

TEST_F(Avatar3CameraTest, ZoomStaysWithinItsBoundsAndMovesViewOneToItsFreeLookForm)
{
    advice.startControllingCamera(&camera, 0);
    // A request of -1 raises the zoom and moves the camera back. At the 0.5 a request that view 5
    // shows below, 14 requests would reach 7.0 and 16 would lead from there to -1.0, so 30 each
    // way run well into both bounds.
    for (int i = 0; i < 30; ++i) {
        advice.requestZoom(-1);
        advice.applyView();
    }
    EXPECT_EQ(advice.zoom(), 7.0f);
    EXPECT_EQ(advice.view(), 15);
    // The zoom is added to the back distance of the set: 4.3 + 7.0 = 11.3 at the far bound and 4.3
    // - 1.0 = 3.3 at the near one.
    EXPECT_DOUBLE_EQ(camera.lastBack, 4.3 + 7.0);
    for (int i = 0; i < 30; ++i) {
        advice.requestZoom(1);
        advice.applyView();
    }
    EXPECT_EQ(advice.zoom(), -1.0f);
    EXPECT_DOUBLE_EQ(camera.lastBack, 4.3 - 1.0);
    // View 5 moves the camera the other way and becomes 16.
    advice.setView(5);
    advice.requestZoom(-1);
    advice.applyView();
    EXPECT_EQ(advice.view(), 16);
    // Choosing view 5 cleared the -1.0 left by the loop, so this is the effect of one request
    // alone: 4.3 - 0.5 = 3.8.
    EXPECT_DOUBLE_EQ(camera.lastBack, 4.3 - 0.5);
}

TEST_F(Avatar3CameraTest, ZoomInViewTwoReturnsZoomAndFreeLookToZero)
{
    advice.startControllingCamera(&camera, 0);
    advice.freeLook(5);
    advice.requestZoom(-1);
    advice.applyView();
    // Both values have to differ from 0 here, or finding them at 0 after the change to view 2
    // would show nothing.
    EXPECT_NE(advice.zoom(), 0.0f);
    EXPECT_NE(advice.freeLookAngle(), 0.0f);
    advice.setView(2);  // a new view starts from 0
    advice.freeLook(5);  // no free look outside views 1 and 15
    // In view 2 the request leaves no zoom behind once the view is applied, and it does not switch
    // to another view as it does in view 1.
    advice.requestZoom(-1);
    advice.applyView();
    EXPECT_EQ(advice.zoom(), 0.0f);
    EXPECT_EQ(advice.freeLookAngle(), 0.0f);
    EXPECT_EQ(advice.view(), 2);
}

TEST_F(Avatar3CameraTest, FreeLookTurnsAtMostSevenAndAHalfAndWraps)
{
    advice.startControllingCamera(&camera, 0);
    advice.freeLook(30);
    EXPECT_EQ(advice.view(), 15);
    // The limit is on the turn of one call and not on the angle: 30 is cut to 7.5, then -2 is
    // within the limit and gives 5.5.
    EXPECT_EQ(advice.freeLookAngle(), 7.5f);
    advice.freeLook(-2);
    EXPECT_EQ(advice.freeLookAngle(), 5.5f);
    // 48 turns of 7.5 make exactly 360, one full circle.
    for (int i = 0; i < 48; ++i)
        advice.freeLook(7.5);
    // 5.5 + 360 wraps to 5.5.
    EXPECT_NEAR(advice.freeLookAngle(), 5.5f, 1e-4);
    // Fifty calls of freeLook give one notice, for the change from view 1 to 15. The start of
    // control in view 1 gives none.
    EXPECT_EQ(subject.views, (std::vector<int>{15}));
}

TEST_F(Avatar3CameraTest, TheStepPlacesSubjectAndVisibilityPoint)
{
    advice.startControllingCamera(&camera, 0);
    // The subject is turned after the start, so the step has to ask for the orientation again. A
    // quarter turn also moves right and backward onto other world axes, so offsets taken along
    // fixed axes would miss the expected point.
    subject.orientation.setHpr(90, 0, 0);
    advice.step();
    Triple right, up, back;
    subject.orientation.rightUpBackward(&right, &up, &back);
    const Triple& p = subject.position;
    // The visibility point lies in the subject's own frame: 0.75 up, 0.18 backward and 0.18 to the
    // right of its position.
    EXPECT_NEAR(camera.tighten.x(), p.x() + 0.75 * up.x() + 0.18 * back.x() + 0.18 * right.x(), 1e-6);
    EXPECT_NEAR(camera.tighten.z(), p.z() + 0.75 * up.z() + 0.18 * back.z() + 0.18 * right.z(), 1e-6);
    // A turn of heading leaves the up direction vertical, so the subject stays 0.6 above the
    // position.
    EXPECT_NEAR(camera.subject.y(), 0.6, 1e-6);
}

TEST_F(Avatar3CameraTest, NothingIsSentAfterStopControllingCamera)
{
    advice.startControllingCamera(&camera, 0);
    // This moves the view to 15, so finding view 1 after the stop shows that the stop resets it.
    advice.freeLook(5);
    advice.stopControllingCamera(&camera, 0);
    EXPECT_EQ(advice.view(), 1);
    // Calls made during the stop itself are not judged; only those of the later step and applyView
    // count, which may still be called without a camera.
    camera.calls.clear();
    advice.step();
    advice.applyView();
    EXPECT_TRUE(camera.calls.empty());
}

// The views a view object is told of.
struct ViewObject final : PixAvatarViewObject
{
    void applyAvatarView(u32 view) override { views.push_back(view); }
    std::vector<u32> views;
};

// A real avatar, whose view controls and camera advisor are found by look-up.
class Avatar3ViewControlsTest : public ::testing::Test
{
protected:
    Avatar3ViewControlsTest()
    {
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 1000;
        user = std::make_unique<ShownTestAvatar>(env, host, 0x4001, 2);
        avatar = user->avatar;
        // The look-up result carries no type, so the cast has to name the very interface that was
        // asked for. Either result can be null, which is why the tests assert the pointers before
        // they use them.
        controls = static_cast<PixAvatarViewControls*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0));
        advisor = static_cast<PixCameraAdvisor*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)), 0));
    }
    ~Avatar3ViewControlsTest() override
    {
        // The avatar lives in the store's environment, so it has to go before the store does. Left
        // to the member destructors it would go after, as they run when this body is done. The
        // avatar, controls and advisor pointers are dangling from here on.
        user.reset();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    StubDiraMan host;
    TestWobClock clock;
    std::unique_ptr<ShownTestAvatar> user;
    // These three pointers own nothing: they lead into the avatar that user holds.
    Avatar3* avatar = nullptr;
    PixAvatarViewControls* controls = nullptr;
    PixCameraAdvisor* advisor = nullptr;
    RecordingCamera camera;
    ViewObject viewObject;
};

TEST_F(Avatar3ViewControlsTest, TheViewControlsAreFoundByTheirNameAtVersionZero)
{
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(advisor, nullptr);
    const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls));
    // The name made from the type information starts with "class ", so a look-up has to use that
    // full text and not the bare interface name.
    EXPECT_EQ(std::u16string(name.chars()), u"class " + std::u16string(AvatarViewControlsInterfaceName));
    EXPECT_EQ(avatar->getInterface(name, 1), nullptr);
    EXPECT_EQ(controls->avatarView(), 1u);
}

TEST_F(Avatar3ViewControlsTest, AChosenViewIsStoredToldToTheViewObjectAndAppliedToTheCamera)
{
    ASSERT_NE(controls, nullptr);
    controls->setAvatarViewObject(&viewObject);
    EXPECT_FALSE(controls->cameraFollows());
    advisor->startControllingCamera(&camera, 0);
    EXPECT_TRUE(controls->cameraFollows());

    // Set 4 is the one view 5 uses, so the "back 7" expected below shows that the view chosen
    // through the controls decides which set reaches the camera. The near distance was not changed
    // and stays at 0.1.
    avatar->camera().set(4).v[Avatar3CameraBack] = 7.0;
    controls->setAvatarView(AvatarViewBodyMirror);
    EXPECT_EQ(controls->avatarView(), 5u);
    camera.calls.clear();
    avatar->camera().applyView();
    EXPECT_TRUE(camera.has("back 7"));
    EXPECT_TRUE(camera.has("near 0.1"));

    // View 2 applies its near distance without the second flag.
    controls->setAvatarView(AvatarViewFirstPerson);
    camera.calls.clear();
    avatar->camera().applyView();
    EXPECT_TRUE(camera.has("nearOff 0.1"));

    // The same view again changes nothing; the object hears each new view once.
    controls->setAvatarView(AvatarViewFirstPerson);
    EXPECT_EQ(viewObject.views, (std::vector<u32>{5, 2}));

    advisor->stopControllingCamera(&camera, 0);
    EXPECT_FALSE(controls->cameraFollows());
    EXPECT_EQ(controls->avatarView(), 1u);
    // The stop returns the view to 1 and tells the view object, as any other change of view does
    // here.
    EXPECT_EQ(viewObject.views, (std::vector<u32>{5, 2, 1}));
}

TEST_F(Avatar3ViewControlsTest, ZoomAndFreeLookMoveToTheFreeLookViewsAndANewViewReturnsThemToZero)
{
    ASSERT_NE(controls, nullptr);
    controls->setAvatarViewObject(&viewObject);
    advisor->startControllingCamera(&camera, 0);
    // The controls and this camera object are two ways to the same state: a view changed through
    // one is read through the other.
    Avatar3Camera& own = avatar->camera();

    own.freeLook(30);
    EXPECT_EQ(controls->avatarView(), 15u);
    EXPECT_EQ(own.freeLookAngle(), 7.5f);
    for (int i = 0; i < 20; ++i) {
        own.requestZoom(-1);
        own.applyView();
    }
    EXPECT_EQ(own.zoom(), 7.0f);
    EXPECT_DOUBLE_EQ(camera.lastBack, 4.3 + 7.0);

    controls->setAvatarView(AvatarViewBodyMirror);
    // The return to 0 comes with setAvatarView itself, before the view is applied again.
    EXPECT_EQ(own.zoom(), 0.0f);
    EXPECT_EQ(own.freeLookAngle(), 0.0f);
    own.requestZoom(-1);
    own.applyView();
    EXPECT_EQ(controls->avatarView(), 16u);
    EXPECT_DOUBLE_EQ(camera.lastBack, 4.3 - 0.5);
    // The 20 zoom requests in view 15 add no notice. The list holds the three changes only: free
    // look to 15, the chosen 5, and the zoom that turns 5 into 16.
    EXPECT_EQ(viewObject.views, (std::vector<u32>{15, 5, 16}));
}

}  // namespace
