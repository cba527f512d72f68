// The camera motion model on a virtual clock, stepped by hand. Orientations and ideal positions
// are checked against glm as an outside reference.
#include "Camera/CameraAnimoCam.h"

#include "Camera/PixCameraVisibilityEnsurer.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "VirtualClock.h"
#include "ZamtaCore/RunMode.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

glm::dvec3 G(const Triple& t) { return {t.x(), t.y(), t.z()}; }

// The camera's right, up and back axes.
void Axes(const FastOri& o, glm::dvec3* right, glm::dvec3* up, glm::dvec3* back)
{
    const glm::dmat3 m = glm::mat3_cast(glm::dquat(o.w, o.x, o.y, o.z));
    *right = m[0];
    *up = m[1];
    *back = m[2];
}

void ExpectNear(const glm::dvec3& expected, const glm::dvec3& actual, double tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectNear(const glm::dvec3& expected, const Triple& actual, double tolerance)
{
    ExpectNear(expected, G(actual), tolerance);
}

// An orientation from glm's rotation (a unit quaternion).
FastOri FromGlm(const glm::dquat& q)
{
    return FastOri(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w));
}

// An orientation whose right, up and back axes are the given unit vectors.
FastOri FromAxes(const glm::dvec3& right, const glm::dvec3& up, const glm::dvec3& back)
{
    return FromGlm(glm::quat_cast(glm::dmat3(right, up, back)));
}

class CameraAnimoCamTest : public ::testing::Test
{
protected:
    CameraAnimoCamTest()
    {
        envStore = NewHashingEnvironment();
        cam = NewCameraAnimoCam(&clock);
        cam->subthob()->setEnvironment(envStore->environment());
        cam->subthob()->setRunMode(RunModeOperating);
    }
    ~CameraAnimoCamTest() override
    {
        cam->deleteMe();
        envStore->deleteMe();
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(1, cam->subthob()->step());
    }

    // Advisor-set mode with the camera at its ideal (0, -5, 0), looking at the origin, up z: steps
    // move nothing.
    void HoldStillLookingAtOrigin()
    {
        cam->setCameraMode(CameraModeAdvisorIdeal);
        cam->setUp(Triple(0, 0, 1));
        cam->setPos(Triple(0, -5, 0));
        cam->setFocusPos(Triple(0, 0, 0));
        cam->setIdealPos(Triple(0, -5, 0));
        cam->setIdealFocusPos(Triple(0, 0, 0));
    }

    // The angle (degrees) of the turn between two orientations.
    static double TurnBetween(const FastOri& a, const FastOri& b)
    {
        const glm::dquat qa(a.w, a.x, a.y, a.z), qb(b.w, b.x, b.y, b.z);
        const glm::dquat r = glm::conjugate(qa) * qb;
        return 2.0 * std::atan2(glm::length(glm::dvec3(r.x, r.y, r.z)), std::fabs(r.w)) / kDegToRad;
    }

    VirtualClock clock{1000.0};
    PoxHashingEnvironment* envStore = nullptr;
    PixAnimoCam* cam = nullptr;
};

TEST_F(CameraAnimoCamTest, DefaultsAsMade)
{
    EXPECT_EQ(CameraModeFollow, cam->cameraMode());
    EXPECT_EQ(45.0, cam->desiredFov());
    EXPECT_EQ(10.0, cam->orthographicWidth());
    EXPECT_EQ(CameraProjectionPerspective, cam->projectionType());
    EXPECT_EQ(0.1, cam->nearClipDistance());
    Triple offset;
    cam->offset(offset);
    ExpectNear({0, 1, 5}, offset, 0.0);
    EXPECT_EQ(0.1, cam->focusPullTightness());
    EXPECT_EQ(0.1, cam->positionPullTightness());
    EXPECT_EQ(1.0, cam->fovTightness());
    EXPECT_EQ(1.0, cam->tightnessTightness());
    EXPECT_DOUBLE_EQ(1e12, cam->maximumVelocity() / 30.0);
    EXPECT_EQ(0.1, cam->minNearDistance());
    EXPECT_TRUE(cam->minNearDistanceEnabled());
    EXPECT_EQ(1000.0, cam->automaticTeleportDistance());
    ExpectNear({0, 0, 0.1}, cam->up(), 0.0);
    ExpectNear({0, 0, 1}, cam->focusPos(), 0.0);
    EXPECT_EQ(0.9, cam->subjectNonclipRadius());
    EXPECT_EQ(nullptr, cam->visibilityEnsurer());
}

// The offset is refused unless its length and the back distance are usable divisors.
TEST_F(CameraAnimoCamTest, UpBackDistanceRefusesUnusableOffsets)
{
    struct Case
    {
        double up, back;
        bool accepted;
    };
    const Case cases[] = {
        {1.0, 0.0, false},   // back too small
        {0.0, 0.0, false},   // no length at all
        {5.0, 1e-13, false}, // back below 1e-12
        {0.0, 2.0, true},
        {3.0, -4.0, true},
    };
    for (const Case& c : cases) {
        cam->setOffset(Triple(7.0, 8.0, 9.0));
        cam->setUpBackDistance(c.up, c.back);
        Triple offset;
        cam->offset(offset);
        SCOPED_TRACE(testing::Message() << c.up << ", " << c.back);
        if (c.accepted)
            ExpectNear({0.0, c.up, c.back}, offset, 0.0);
        else
            ExpectNear({7.0, 8.0, 9.0}, offset, 0.0);
    }
}

TEST_F(CameraAnimoCamTest, SpeedLimitHoldsThePositionPullTo01PerStep)
{
    cam->setCameraMode(CameraModeAdvisorIdeal);
    cam->setPos(Triple(0, 0, 0));
    cam->setIdealPos(Triple(100, 0, 0));
    cam->setIdealFocusPos(Triple(100, 0, 0));
    cam->setFocusPos(Triple(100, 0, 0));
    cam->setMaximumVelocity(3.0);
    EXPECT_DOUBLE_EQ(3.0, cam->maximumVelocity());
    Steps(1);
    EXPECT_NEAR(0.1, cam->pos().x(), 1e-12);
    Steps(9);
    EXPECT_NEAR(1.0, cam->pos().x(), 1e-9);

    // Without the limit the pull moves a tenth of the way.
    cam->setMaximumVelocity(1e12);
    const double before = cam->pos().x();
    Steps(1);
    EXPECT_NEAR(before + (100.0 - before) * 0.1, cam->pos().x(), 1e-9);
}

TEST_F(CameraAnimoCamTest, FocusMoreThanTeleportDistanceBehindCutsInOneStep)
{
    // Subject at the origin, identity orientation, up z: the ideal lies at the level back of it.
    cam->setUp(Triple(0, 0, 1));
    cam->setSubjectPos(Triple(0, 0, 0));
    cam->setPos(Triple(2000, 0, 0));
    cam->setFocusPos(Triple(1001, 0, 0));
    Steps(1);
    const Triple ideal = cam->idealPos();
    ExpectNear(G(ideal), cam->pos(), 1e-9);
    ExpectNear({0, 0, 0}, cam->focusPos(), 1e-9);

    // 999 units behind: pulled, not cut.
    cam->setPos(Triple(500, 0, 0));
    cam->setFocusPos(Triple(999, 0, 0));
    Steps(1);
    EXPECT_NEAR(999.0 * 0.9, cam->focusPos().x(), 1e-6);
}

TEST_F(CameraAnimoCamTest, NearClipFollowsTheSubjectDistance)
{
    struct Case
    {
        double subjectDistance;
        double environmentNear; // < 0: not set
        double expected;
    };
    const Case cases[] = {
        {0.5, -1, 0.1},  // 0.5 - 0.9 is below the minimum near distance
        {10.0, -1, 0.8}, // the environment's default
        {1.2, -1, 0.3},  // 1.2 - 0.9
        {10.0, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subjectDistance);
        if (c.environmentNear >= 0)
            envStore->environment()->setDoubleVariable(StringId(u"near"), c.environmentNear, true);
        cam->setCameraMode(CameraModeAdvisorIdeal);
        cam->setSubjectPos(Triple(0, 0, 0));
        cam->setIdealFocusPos(Triple(0, 0, 0));
        cam->setFocusPos(Triple(0, 0, 0));
        cam->setIdealPos(Triple(c.subjectDistance, 0, 0));
        cam->setPos(Triple(c.subjectDistance, 0, 0));
        Steps(1);
        EXPECT_NEAR(c.expected, cam->nearClipDistance(), 1e-12);
    }
}

TEST_F(CameraAnimoCamTest, ModeChangeResetsNearClip)
{
    cam->setNearClipDistance(3.0);
    cam->setCameraMode(CameraModeFollow);
    EXPECT_EQ(3.0, cam->nearClipDistance());
    cam->setCameraMode(CameraModeRigid);
    EXPECT_EQ(0.1, cam->nearClipDistance());
}

// Rigid mode offsets along the subject's own axes; follow mode along the level ones.
TEST_F(CameraAnimoCamTest, IdealPositionMatchesGlmFrames)
{
    // A subject whose up is world z, turned 30 degrees about z and pitched 20 degrees.
    const glm::dquat heading = glm::angleAxis(30.0 * kDegToRad, glm::dvec3(0, 0, 1));
    const glm::dquat base = glm::quat_cast(glm::dmat3({1, 0, 0}, {0, 0, 1}, {0, -1, 0}));
    const glm::dquat level = heading * base;
    const glm::dquat pitched = level * glm::angleAxis(20.0 * kDegToRad, glm::dvec3(1, 0, 0));
    const glm::dvec3 subject(3, -2, 7);
    const double side = 0.5, upDistance = 1.5, back = 4.0;

    cam->setUp(Triple(0, 0, 1));
    cam->setSubjectPos(Triple(subject.x, subject.y, subject.z));
    cam->setSubjectOri(FromGlm(pitched));
    cam->setOffset(Triple(side, upDistance, back));

    cam->setCameraMode(CameraModeRigid);
    const glm::dmat3 p = glm::mat3_cast(pitched);
    ExpectNear(subject + side * p[0] + upDistance * p[1] + back * p[2], cam->idealPos(), 1e-5);

    // Follow mode: the pitch does not lift the camera; the offset uses the level axes.
    cam->setCameraMode(CameraModeFollow);
    cam->setOffset(Triple(side, upDistance, back));
    const glm::dmat3 l = glm::mat3_cast(level);
    ExpectNear(subject + side * l[0] + upDistance * glm::dvec3(0, 0, 1) + back * l[2], cam->idealPos(), 1e-5);

    // The ideal orientation looks from the ideal at the subject, as glm's look-at does.
    glm::dvec3 r, u, b;
    Axes(cam->idealOri(), &r, &u, &b);
    const glm::dvec3 eye = G(cam->idealPos());
    const glm::dmat4 view = glm::lookAt(eye, subject, glm::dvec3(0, 0, 1));
    ExpectNear(glm::dvec3(view[0][0], view[1][0], view[2][0]), r, 1e-5);
    ExpectNear(glm::dvec3(view[0][1], view[1][1], view[2][1]), u, 1e-5);
    ExpectNear(glm::dvec3(view[0][2], view[1][2], view[2][2]), b, 1e-5);
}

TEST_F(CameraAnimoCamTest, FollowModeUsesTheUpVectorAsItStands)
{
    // The default up vector (0, 0, 0.1) scales the up distance and the side.
    cam->setSubjectOri(FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0}));
    cam->setOffset(Triple(2.0, 1.0, 5.0));
    ExpectNear({0.2, -5.0, 0.1}, cam->idealPos(), 1e-6);
}

TEST_F(CameraAnimoCamTest, ViewOrientationMatchesGlmLookAt)
{
    const glm::dvec3 eye(4, -6, 3), centre(-1, 2, 0.5);
    cam->setUp(Triple(0, 0, 1));
    cam->setPos(Triple(eye.x, eye.y, eye.z));
    cam->setFocusPos(Triple(centre.x, centre.y, centre.z));
    glm::dvec3 r, u, b;
    Axes(cam->ori(), &r, &u, &b);
    const glm::dmat4 view = glm::lookAt(eye, centre, glm::dvec3(0, 0, 1));
    ExpectNear(glm::dvec3(view[0][0], view[1][0], view[2][0]), r, 1e-6);
    ExpectNear(glm::dvec3(view[0][1], view[1][1], view[2][1]), u, 1e-6);
    ExpectNear(glm::dvec3(view[0][2], view[1][2], view[2][2]), b, 1e-6);

    CameraView v{};
    cam->viewSource()->cameraView(v);
    ExpectNear(eye, v.position, 0.0);
    EXPECT_EQ(0.0, TurnBetween(cam->ori(), v.orientation));
    EXPECT_EQ(45.0, v.fieldOfView);
    EXPECT_EQ(10.0, v.orthographicWidth);
    EXPECT_EQ(CameraProjectionPerspective, v.projectionType);
}

TEST_F(CameraAnimoCamTest, SetOriHoldsUntilTheCameraMoves)
{
    HoldStillLookingAtOrigin();
    const FastOri lookAt = cam->ori();
    const FastOri turned = FromGlm(glm::angleAxis(40.0 * kDegToRad, glm::dvec3(0, 0, 1)));
    cam->setOri(turned);
    Steps(3); // nothing moves: ideal and current agree
    EXPECT_NEAR(0.0, TurnBetween(turned, cam->ori()), 1e-3);

    cam->setIdealPos(Triple(0, -6, 0));
    Steps(1);
    EXPECT_GT(TurnBetween(turned, cam->ori()), 30.0);
    EXPECT_LT(TurnBetween(lookAt, cam->ori()), 1.0);
}

TEST_F(CameraAnimoCamTest, SetViewOriKeepsTheFocusDistance)
{
    cam->setPos(Triple(1, 1, 1));
    cam->setFocusPos(Triple(1, 4, 5)); // 5 away
    // Looking along -back: a turn of 90 degrees about x looks along +y.
    const glm::dquat q = glm::angleAxis(90.0 * kDegToRad, glm::dvec3(1, 0, 0));
    cam->setViewOri(FromGlm(q));
    ExpectNear(glm::dvec3(1, 1, 1) + 5.0 * (q * glm::dvec3(0, 0, -1)), cam->focusPos(), 1e-5);
}

TEST_F(CameraAnimoCamTest, FixedModeStandsStill)
{
    cam->setCameraMode(CameraModeFixed);
    cam->setPos(Triple(3, 3, 3));
    cam->setSubjectPos(Triple(50, 0, 0));
    cam->setDesiredFov(70.0);
    Steps(5);
    ExpectNear({3, 3, 3}, cam->pos(), 0.0);
    ExpectNear({3, 3, 3}, cam->idealPos(), 0.0);
    CameraView v{};
    cam->viewSource()->cameraView(v);
    EXPECT_EQ(70.0, v.fieldOfView);
}

TEST_F(CameraAnimoCamTest, FieldOfViewAndTightnessesApproachTheirTargets)
{
    cam->setTightnessTightness(0.5);
    cam->setFovTightness(0.2);
    cam->setDesiredFov(65.0);
    Steps(1);
    // fov tightness 1 + (0.2 - 1) 0.5 = 0.6; fov 45 + 20 x 0.6
    EXPECT_NEAR(0.6, cam->fovTightness(), 1e-12);
    EXPECT_NEAR(57.0, [&] { CameraView v{}; cam->viewSource()->cameraView(v); return v.fieldOfView; }(), 1e-12);
    cam->zeroOutCameraTightnesses();
    EXPECT_EQ(0.0, cam->fovTightness());
    EXPECT_EQ(0.0, cam->focusPullTightness());
    Steps(1);
    EXPECT_NEAR(0.1, cam->fovTightness(), 1e-12); // halfway to 0.2 again
}

// Mode 5: a vertical move inside the threshold is dropped; beyond it the subject rises by
// speedMax x min((|h| - threshold) / (2 sensitivity), 1)^slope.
TEST_F(CameraAnimoCamTest, SmoothedModeHasAVerticalDeadBand)
{
    cam->setUp(Triple(0, 0, 1));
    cam->setCameraMode(CameraModeFollowSmoothed);
    cam->setSubjectPos(Triple(0, 0, 0));
    struct Case
    {
        double dz;
        double expectedRise;
    };
    const Case cases[] = {
        {0.1, 0.0},
        {-0.1, 0.0},
        {0.15, 0.0},
        {1.15, 1.0 * std::pow(1.0 / 2.0, 1.1)},
        {-0.65, -1.0 * std::pow(0.5 / 2.0, 1.1)},
        {5.0, 1.0}, // capped at the speed maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dz);
        const Triple before = cam->subjectPos();
        cam->setSubjectPos(Triple(before.x() + 2.0, before.y(), before.z() + c.dz));
        const Triple after = cam->subjectPos();
        EXPECT_NEAR(before.x() + 2.0, after.x(), 1e-12);
        EXPECT_NEAR(before.z() + c.expectedRise, after.z(), 1e-9);
    }
    // setUp is ignored in this mode.
    cam->setUp(Triple(1, 0, 0));
    ExpectNear({0, 0, 1}, cam->up(), 0.0);
}

TEST_F(CameraAnimoCamTest, SmoothedModeDampsSmallPitchChanges)
{
    // A subject pitched 2 degrees (within the 3.5-degree threshold) keeps its level pitch; one
    // pitched 45 degrees gets speedMax x min((45 - 3.5) / 45, 1)^3 = 20 x (41.5/45)^3 degrees.
    cam->setUp(Triple(0, 0, 1));
    const glm::dquat level = glm::quat_cast(glm::dmat3({1, 0, 0}, {0, 0, 1}, {0, -1, 0}));
    cam->setSubjectOri(FromGlm(level * glm::angleAxis(10.0 * kDegToRad, glm::dvec3(0, 1, 0))));
    cam->setCameraMode(CameraModeFollowSmoothed);

    auto pitchOf = [](const FastOri& o) {
        glm::dvec3 r, u, b;
        Axes(o, &r, &u, &b);
        // Pitch of the front (-back) above the level plane.
        return std::asin(std::clamp(-b.z, -1.0, 1.0)) / kDegToRad;
    };
    const double startPitch = pitchOf(cam->subjectOri());
    EXPECT_NEAR(0.0, startPitch, 1e-3);

    cam->setSubjectOri(FromGlm(level * glm::angleAxis(2.0 * kDegToRad, glm::dvec3(1, 0, 0))));
    EXPECT_NEAR(0.0, pitchOf(cam->subjectOri()), 1e-3);
    ExpectNear({0, 0, 1}, cam->up(), 1e-5);

    cam->setSubjectOri(FromGlm(level * glm::angleAxis(45.0 * kDegToRad, glm::dvec3(1, 0, 0))));
    EXPECT_NEAR(20.0 * std::pow(41.5 / 45.0, 3.0), pitchOf(cam->subjectOri()), 1e-3);
}

// The shake (heading 0, pitch p, roll r) turns the view by an angle t with
// cos(t / 2) = cos(p / 2) cos(r / 2).
double ExpectedShakeAngle(double amplitude, double frequency, double duration, double start, double now)
{
    const double t = now - start;
    const double envelope = t / duration < 0.2 ? 5.0 * t / duration : 1.0 - 1.25 * (t / duration - 0.2);
    const double phase = now * frequency * 6.28318;
    const double pitch = -(envelope * std::sin(phase) * amplitude);
    const double roll = envelope * amplitude * std::cos(phase);
    return 2.0 * std::acos(std::cos(pitch * kDegToRad / 2.0) * std::cos(roll * kDegToRad / 2.0)) / kDegToRad;
}

TEST_F(CameraAnimoCamTest, JoltOfFiveShakesTenDegreesAtPointEightHertzFor235Seconds)
{
    HoldStillLookingAtOrigin();
    const FastOri still = cam->ori();
    const double start = clock.now;
    cam->jolt(5.0);
    for (double t : {0.1, 0.235, 0.47, 0.9, 1.5, 2.0, 2.34}) {
        SCOPED_TRACE(t);
        clock.setTime(start + t);
        Steps(1);
        EXPECT_NEAR(ExpectedShakeAngle(10.0, 0.8, 2.35, start, start + t), TurnBetween(still, cam->ori()), 0.02);
    }
    clock.setTime(start + 2.36);
    Steps(1);
    EXPECT_NEAR(0.0, TurnBetween(still, cam->ori()), 1e-3);
    EXPECT_NEAR(0.0, TurnBetween(still, cam->oriWithoutOffset()), 1e-3);
}

TEST_F(CameraAnimoCamTest, JoltOfFivePeaksAtTenDegreesAfter047Seconds)
{
    HoldStillLookingAtOrigin();
    const FastOri still = cam->ori();
    // The peak falls on a whole number of cycles at 0.8 Hz: nearly pure roll.
    const double peak = 1250.0;
    clock.setTime(peak - 0.47);
    cam->jolt(5.0);
    clock.setTime(peak);
    Steps(1);
    EXPECT_NEAR(10.0, TurnBetween(still, cam->ori()), 0.05);
}

TEST_F(CameraAnimoCamTest, JoltIsCappedAtTwentyDegrees)
{
    HoldStillLookingAtOrigin();
    const FastOri still = cam->ori();
    // Start so that the peak (0.2 x 7.05 s) falls on a whole cycle of 4/15 Hz: pure roll.
    const double peak = 3750.0 * 4.0; // 4000 cycles at 4/15 Hz
    const double start = peak - 0.2 * 0.47 * 15.0;
    clock.setTime(start);
    cam->jolt(15.0);
    clock.setTime(peak);
    Steps(1);
    EXPECT_NEAR(20.0, TurnBetween(still, cam->ori()), 0.1);
}

// An advanced jolt shakes with the amplitude, frequency and duration given: 4 degrees at 0.5 Hz
// for 2 s peaks at 0.2 x 2 s, and is over once 2 s have passed.
TEST_F(CameraAnimoCamTest, AdvancedJoltShakesAsGivenAndEndsAfterItsDuration)
{
    HoldStillLookingAtOrigin();
    const FastOri still = cam->ori();
    // The peak falls on a whole number of cycles at 0.5 Hz: nearly pure roll.
    const double peak = 2000.0;
    clock.setTime(peak - 0.4);
    cam->joltAdvanced(4.0, 0.5, 2.0);
    clock.setTime(peak);
    Steps(1);
    EXPECT_NEAR(4.0, TurnBetween(still, cam->ori()), 0.05);
    clock.setTime(peak - 0.4 + 2.05);
    Steps(1);
    EXPECT_NEAR(0.0, TurnBetween(still, cam->ori()), 1e-6);
}

TEST_F(CameraAnimoCamTest, AGivenTeleportDistanceDecidesWhenTheFocusCuts)
{
    cam->setAutomaticTeleportDistance(50.0);
    EXPECT_EQ(cam->automaticTeleportDistance(), 50.0);
    cam->setUp(Triple(0, 0, 1));
    cam->setSubjectPos(Triple(0, 0, 0));
    // 51 units behind: cut to the subject in one step.
    cam->setPos(Triple(100, 0, 0));
    cam->setFocusPos(Triple(51, 0, 0));
    Steps(1);
    ExpectNear({0, 0, 0}, cam->focusPos(), 1e-9);
    // 49 behind: pulled by the focus pull of 0.1.
    cam->setFocusPos(Triple(49, 0, 0));
    Steps(1);
    EXPECT_NEAR(49.0 * 0.9, cam->focusPos().x(), 1e-6);
}

TEST_F(CameraAnimoCamTest, OrientationOffsetTurnsTheView)
{
    cam->setUp(Triple(0, 0, 1));
    cam->setPos(Triple(0, -5, 0));
    cam->setFocusPos(Triple(0, 0, 0));
    const FastOri plain = cam->ori();
    cam->setOriOffset(FromGlm(glm::angleAxis(25.0 * kDegToRad, glm::dvec3(0, 1, 0))));
    EXPECT_NEAR(25.0, TurnBetween(plain, cam->ori()), 1e-3);
    EXPECT_NEAR(0.0, TurnBetween(plain, cam->oriWithoutOffset()), 1e-3);
    cam->clearOriOffset();
    EXPECT_NEAR(0.0, TurnBetween(plain, cam->ori()), 1e-3);
}

TEST_F(CameraAnimoCamTest, RebootRestoresDefaultsButNotThePosition)
{
    cam->setCameraMode(CameraModeRigid);
    cam->setDesiredFov(80.0);
    cam->setPos(Triple(9, 9, 9));
    cam->subthob()->setRunMode(RunModeFrozen);
    EXPECT_EQ(RunModeReboot, cam->subthob()->runMode());
    EXPECT_EQ(CameraModeFollow, cam->cameraMode());
    EXPECT_EQ(45.0, cam->desiredFov());
    ExpectNear({9, 9, 9}, cam->pos(), 0.0);
    cam->subthob()->setRunMode(RunModeFrozen);
    EXPECT_EQ(RunModeOperating, cam->subthob()->runMode());
    EXPECT_TRUE(cam->subthob()->readyToGoOperating());
}

// A recording ensurer that moves the camera to a fixed point.
class PullInEnsurer final : public PixCameraVisibilityEnsurer
{
public:
    void ensureVisible(const Triple& subject, const Triple& ideal, double margin, Triple* pos, Triple* focus) override
    {
        ++calls;
        lastSubject = subject;
        lastIdeal = ideal;
        lastMargin = margin;
        *pos = Triple(1, 1, 1);
        *focus = Triple(2, 2, 2);
    }
    void setMode(int) override {}
    void setTightenToPos(const Triple&) override {}
    void setVisibilityAdvisor(PixCameraVisibilityAdvisor*) override {}
    void resetEnsurer() override {}

    int calls = 0;
    Triple lastSubject{}, lastIdeal{};
    double lastMargin = -1;
};

TEST_F(CameraAnimoCamTest, EnsurerCorrectsTheIdealWithTheNearMargin)
{
    PullInEnsurer ensurer;
    cam->setVisibilityEnsurer(&ensurer);
    cam->setUp(Triple(0, 0, 1));
    cam->setSubjectPos(Triple(0, 0, 0));
    cam->setMinNearDistance(0.3, true);
    ExpectNear({1, 1, 1}, cam->idealPos(), 0.0);
    EXPECT_EQ(1, ensurer.calls);
    EXPECT_EQ(0.3, ensurer.lastMargin);
    // The identity subject's level back is -y: up 1 along z, back 5 along -y.
    ExpectNear({0, -5, 1}, ensurer.lastIdeal, 1e-12);
    cam->setMinNearDistance(0.3, false);
    cam->setSubjectPos(Triple(0, 0, 0.5));
    cam->idealPos();
    EXPECT_EQ(0.0, ensurer.lastMargin);
    cam->cutToIdealPosOri();
    ExpectNear({1, 1, 1}, cam->pos(), 0.0);
}

} // namespace
