// The procedural cameras: the intimate camera against an independent model of it
// (intimate_camera_model.py), its argument checks, and the avatar head camera.
#include "FakeSlotGeometry.h"
#include "ExperienceTestEnvironment.h"
#include "ObjectInOwnDomain.h"
#include "RecordingCameraAdvisable.h"
#include "TestLogCapture.h"

#include "Experience/ExperienceProceduralCameras.h"
#include "HostApi/PiWobAvatar.h"
#include "Math/MathFunc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Checks the two procedural cameras through a fake slot geometry and a camera double that records
// the calls made on it. The intimate camera is stepped through scripted head movements and
// compared, step by step, with rows read from a data file. The other tests cover fallbacks,
// refused arguments, the head camera's pose and hiding, and the factory's names. A camera needs
// its slot geometry first and then a view from startControllingCamera before its steps reach that
// view.
struct ModelRow
{
    Triple position;
    Triple focus;
    double distance;
};

// Keeps the rows of one scene in file order. The step column is read but dropped, so a scene's
// lines must stand in step order from 0 for row t to match step t. A file that can't be opened
// gives no rows, which the caller's assertion catches.
std::vector<ModelRow> ModelRows(const std::string& scene)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/IntimateCamera.txt");
    std::vector<ModelRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name;
        int step = 0;
        double v[7];
        s >> name >> step >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6];
        if (name == scene)
            rows.push_back({Triple(v[0], v[1], v[2]), Triple(v[3], v[4], v[5]), v[6]});
    }
    return rows;
}

using Head = std::function<bool(int step, Triple* head)>;

// One scripted scene: the name selects the model rows, and each head function fills in the
// position for a step or returns false when that head is missing.
struct Scene
{
    const char* name;
    Head left;
    Head right;
    double fov;
};

TEST(ExperienceIntimateCam, FollowsTwoHeadsAsTheModelDoes)
{
    const Scene scenes[] = {
        {"still",
         [](int, Triple* h) { return *h = Triple(0.25, 1.5, 0.0), true; },
         [](int, Triple* h) { return *h = Triple(-0.25, 1.5, 0.0), true; }, 70.0},
        {"moving",
         [](int t, Triple* h) {
             // The left head moves out and then back: x is 0.3 at step 0, 0.54 at step 6 and 0.46
             // at step 8, so the camera is tested on a change of direction.
             return *h = Triple(0.3 + 0.04 * std::min(t, 6) - 0.04 * std::max(t - 6, 0), 1.5, 0.0), true;
         },
         [](int t, Triple* h) { return *h = Triple(-0.3, 1.5, 0.02 * t), true; }, 70.0},
        {"seat",
         [](int, Triple* h) { return *h = Triple(0.4, 1.4, 0.0), true; },
         [](int t, Triple* h) { return t < 4 ? (*h = Triple(-0.4, 1.45, 0.0), true) : false; }, 70.0},
        {"narrow",
         [](int, Triple* h) { return *h = Triple(0.6, 1.5, 0.2), true; },
         [](int, Triple* h) { return *h = Triple(-0.6, 1.5, -0.2), true; }, 40.0},
    };
    for (const Scene& scene : scenes) {
        const std::vector<ModelRow> rows = ModelRows(scene.name);
        ASSERT_FALSE(rows.empty()) << scene.name;
        FakeSlotGeometry geometry;
        // Slot 1's seat matters in the "seat" scene, whose right head is gone from step 4 on; the
        // camera then has to work from the seat.
        geometry.seats[1] = Triple(-0.5, 0.8, 0.1);
        RecordingCameraAdvisable view;
        ExperienceIntimateCam* cam = new ExperienceIntimateCam;
        cam->setSlotGeometry(&geometry);
        // 70 is the camera's own default, so those scenes also check it by leaving the argument
        // unset.
        if (scene.fov != 70.0)
            cam->setNthArgument(ExperienceIntimateCam::Fov, scene.fov);
        cam->cameraFace()->startControllingCamera(&view, 0);
        for (size_t t = 0; t < rows.size(); ++t) {
            // Without this a head that has vanished would keep its joint from the step before, and
            // the fallback to the seat would not be reached.
            geometry.joints.clear();
            Triple h;
            if (scene.left(static_cast<int>(t), &h))
                geometry.joints[{0, u"Head"}] = {h, FastOri::identity()};
            if (scene.right(static_cast<int>(t), &h))
                geometry.joints[{1, u"Head"}] = {h, FastOri::identity()};
            cam->step();
            // The back direction is normalised with the fast inverse square root.
            const double tolerance = 2e-3;
            EXPECT_NEAR(cam->position().x(), rows[t].position.x(), tolerance) << scene.name << " " << t;
            EXPECT_NEAR(cam->position().y(), rows[t].position.y(), tolerance) << scene.name << " " << t;
            EXPECT_NEAR(cam->position().z(), rows[t].position.z(), tolerance) << scene.name << " " << t;
            // Focus and distance are held to a much tighter limit than the position, which alone
            // depends on the approximate root.
            EXPECT_NEAR(cam->focus().x(), rows[t].focus.x(), 1e-9) << scene.name << " " << t;
            EXPECT_NEAR(cam->focus().y(), rows[t].focus.y(), 1e-9) << scene.name << " " << t;
            EXPECT_NEAR(cam->focus().z(), rows[t].focus.z(), 1e-9) << scene.name << " " << t;
            EXPECT_NEAR(cam->distance(), rows[t].distance, 1e-9) << scene.name << " " << t;
        }
        // Exactly one ideal position and one mode call are expected for each step.
        EXPECT_EQ(view.only("setIdealPos").size(), rows.size());
        EXPECT_EQ(view.only("setCameraMode 3").size(), rows.size());
        EXPECT_EQ(view.callers.front(), cam->cameraFace()) << "without a user the camera names itself";
        cam->release();
    }
}

TEST(ExperienceIntimateCam, WithoutHeadSeatOrNodeTheStepSaysWhichSideItLacks)
{
    FakeSlotGeometry geometry;
    // Only the left slot has a head; the right one has neither head, seat nor node, so the first
    // step can't place it.
    geometry.joints[{0, u"Head"}] = {Triple(0.3, 1.5, 0), FastOri::identity()};
    ExperienceIntimateCam cam;
    cam.setSlotGeometry(&geometry);
    RecordingCameraAdvisable view;
    cam.startControllingCamera(&view, 0);  // up is the world's up from now on
    TestLogCapture log(u"IntimateCamera");
    cam.step();
    EXPECT_TRUE(Logged(log, u"ExperienceIntimateCam::step can't figure out right slot position."));
    // The prop's node "SLOT01" stands in, raised along up.
    geometry.nodes[u"SLOT01"] = Triple(-0.3, 0.8, 0);
    cam.step();
    // The focus height is the mean of both sides. For it to be 1.5 the node at 0.8 has to be
    // raised by 0.7, up to the left head's height.
    EXPECT_NEAR(cam.focus().y(), (1.5 + 1.5) / 2, 1e-12);
}

// One numeric argument and the log text it must give; the index selects which setting is written.
struct ArgumentCase
{
    u32 index;
    double value;
    const char16_t* refusal;  // null: accepted
};

TEST(ExperienceIntimateCam, ArgumentsOutsideTheirRangesAreRefusedWithTheirTexts)
{
    // The cases sit on the edges: tightness takes 1 but not 0, the field of view takes 179 but not
    // 180, and slots run from 0 to 3 because the geometry has four.
    const ArgumentCase cases[] = {
        {0, 0.0, u"tag=bc603c1a Bad TightnessArgument"},
        {0, 1.0, nullptr},
        {0, 1.5, u"tag=bc603c1a Bad TightnessArgument"},
        {1, 1.0, u"tag=86a6ec1d Ignoring ZoomDistanceFactorArgument"},
        {2, 0.0, u"tag=b3dffce2 Bad FOV"},
        {2, 180.0, u"tag=b3dffce2 Bad FOV"},
        {2, 300.0, u"tag=b3dffce2 Bad FOV"},
        {2, -5.0, u"tag=b3dffce2 Bad FOV"},
        {2, 179.0, nullptr},
        {3, 1.0, nullptr},
        {3, 2.0, u"tag=b7c57b14 Bad UiTypeArgument"},
        {4, 3.0, nullptr},
        {4, 4.0, u"tag=431d780c Bad LeftSlotArgument"},
        {5, 4.0, u"tag=878f936b Bad RightSlotArgument"},
        {5, -1.0, u"tag=878f936b Bad RightSlotArgument"},
        {6, 0.0, u"tag=a0a0beca Bad index passed to ExperienceIntimateCam::setNthArgument(double)"},
    };
    FakeSlotGeometry geometry;  // four slots
    for (const ArgumentCase& c : cases) {
        // A new camera for each case, so that an accepted value can't carry over into the defaults
        // checked below.
        ExperienceIntimateCam cam;
        cam.setSlotGeometry(&geometry);
        TestLogCapture log(u"IntimateCamera");
        cam.setNthArgument(c.index, c.value);
        if (c.refusal) {
            EXPECT_TRUE(Logged(log, c.refusal)) << c.index << " " << c.value;
            // A refusal must leave every one of these settings at its default, not just the one
            // addressed.
            EXPECT_EQ(cam.fov(), 70.0);
            EXPECT_EQ(cam.tightness(), 0.1);
            EXPECT_EQ(cam.zoom(), 2.0);
            EXPECT_EQ(cam.leftSlot(), 0);
            EXPECT_EQ(cam.rightSlot(), 1);
            EXPECT_EQ(cam.uiType(), 1);
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.index << " " << c.value;
        }
    }
    ExperienceIntimateCam cam;
    cam.setSlotGeometry(&geometry);
    // The zoom follows the field of view as 2 tan(35 degrees) / tan(fov / 2), so setting the
    // default 70 again gives 2.
    cam.setNthArgument(ExperienceIntimateCam::Fov, 70.0);
    EXPECT_NEAR(cam.zoom(), 2.0, 1e-12);
    cam.setNthArgument(ExperienceIntimateCam::Fov, 90.0);
    // 2 tan(35 degrees) / tan(45 degrees)
    EXPECT_NEAR(cam.zoom(), 1.4004150764, 1e-9);
    TestLogCapture log(u"IntimateCamera");
    // The text form refuses index 0 too, although the numeric form accepts it.
    cam.setNthArgument(0, u"text");
    EXPECT_TRUE(Logged(log, u"tag=9f09b46a Bad index passed to ExperienceIntimateCam::setNthArgument(String)"));
    EXPECT_EQ(std::u16string(cam.cameraFace()->cameraViewName(0)), u"Intimate Camera");
}

// Counts the requests to hide, which are made for one step at a time and so have to be repeated.
class HidingAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return 0xB2; }
    void hideForOneStep() override { ++hides; }
    int hides = 0;
};

TEST(ExperienceAvatarHeadCam, LooksOutFromThePilotsMasterRootAtItsOffset)
{
    FakeSlotGeometry geometry;
    HidingAvatar avatar;
    geometry.avatar = &avatar;
    geometry.pilot = 2;
    geometry.joints[{2, u"MasterRoot"}] = {Triple(1, 2, 3), FastOri::identity()};
    RecordingCameraAdvisable view;
    PixExperienceCamera* cam = NewExperienceProceduralCamera(u"AVATARHEAD");
    ASSERT_NE(cam, nullptr);
    cam->setSlotGeometry(&geometry);
    TestLogCapture log(u"Experience");
    // Arguments 2 and 3 offset the pose: the root at (1, 2, 3) gives a camera at (1.5, 2.25, 3).
    cam->setNthArgument(2, 0.5);
    cam->setNthArgument(3, 0.25);
    cam->setNthArgument(5, 60.0);
    // The refused 0 must not replace the 60 set just before; the recorded setDesiredFov shows that
    // 60 stayed.
    cam->setNthArgument(5, 0.0);
    EXPECT_TRUE(Logged(log, u"Attempt to set bad fov: 0.000000."));
    cam->setNthArgument(7, 1.0);
    EXPECT_TRUE(Logged(log, u"Unexpected double argument to ExperienceAvatarHeadCam, 7:1.000000."));
    cam->setNthArgument(1, u"x");
    EXPECT_TRUE(Logged(log, u"Unexpected string argument to ExperienceAvatarHeadCam, 1:x."));

    cam->step();
    EXPECT_TRUE(view.calls.empty()) << "no camera yet";
    cam->cameraFace()->startControllingCamera(&view, 0);
    cam->step();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"setCameraMode 4", "setDesiredFov 60.0000",
                                                   "setPos 1.5000 2.2500 3.0000", "setOri"}));
    EXPECT_EQ(avatar.hides, 0);
    // Argument 1 turns hiding on; the step before it posed the camera without hiding the avatar.
    cam->setNthArgument(1, 1.0);
    cam->step();
    EXPECT_EQ(avatar.hides, 1);
    geometry.pilot = -1;
    cam->step();
    // Two poses come from the two seated steps; the step with pilot -1 adds none.
    EXPECT_EQ(view.only("setPos ").size(), 2u) << "not seated: nothing";
    EXPECT_EQ(cam->uiType(), 0);
    EXPECT_EQ(std::u16string(cam->cameraFace()->cameraViewName(0)), u"Avatar Head Camera");
    cam->release();
}

// The head camera watches the pilot's avatar: once the avatar's domain has ended, the camera
// calls it no more and takes the pilot's next avatar.
TEST(ExperienceAvatarHeadCam, ForgetsAnAvatarWhoseDomainEnded)
{
    FakeSlotGeometry geometry;
    // Gives the avatar a domain of its own, so that it can end while the camera and the test live
    // on.
    ObjectInOwnDomain<HidingAvatar> doomed;
    geometry.avatar = doomed.object;
    geometry.pilot = 0;
    geometry.joints[{0, u"MasterRoot"}] = {Triple(1, 2, 3), FastOri::identity()};
    RecordingCameraAdvisable view;
    PixExperienceCamera* cam = NewExperienceProceduralCamera(u"AvatarHead");
    ASSERT_NE(cam, nullptr);
    cam->setSlotGeometry(&geometry);
    cam->setNthArgument(1, 1.0);
    cam->cameraFace()->startControllingCamera(&view, 0);
    cam->step();
    EXPECT_EQ(doomed.object->hides, 1);

    doomed.end();
    geometry.avatar = nullptr;  // the world has let go of it too
    // The pilot is still seated and the joint still there, so only the missing avatar can hold
    // back the pose.
    cam->step();
    EXPECT_EQ(view.only("setPos ").size(), 1u) << "no avatar: no pose";
    HidingAvatar next;
    geometry.avatar = &next;
    cam->step();
    // The hide argument and the view outlast the change of avatar; neither is set again.
    EXPECT_EQ(next.hides, 1);
    EXPECT_EQ(view.only("setPos ").size(), 2u);
    cam->release();
}

TEST(ExperienceProceduralCameras, KindsAreNamedWithoutRegardToCase)
{
    for (const char16_t* kind : {u"Intimate", u"intimate", u"INTIMATE", u"AvatarHead", u"avatarhead"}) {
        PixExperienceCamera* cam = NewExperienceProceduralCamera(kind);
        EXPECT_NE(cam, nullptr);
        // EXPECT_NE doesn't stop the test, so a null camera would otherwise be released here.
        if (cam)
            cam->release();
    }
    // A name one letter short, one letter long, empty or unknown gives null, so the whole name has
    // to match.
    for (const char16_t* kind : {u"Intimat", u"AvatarHeads", u"", u"Fisheye"})
        EXPECT_EQ(NewExperienceProceduralCamera(kind), nullptr);
    EXPECT_EQ(NewExperienceProceduralCamera(nullptr), nullptr);
}

}  // namespace
