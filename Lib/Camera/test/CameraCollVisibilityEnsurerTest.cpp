// The visibility ensurer against real presences (test spheres) in the world's presence database.
// Expected positions are worked out by hand from the geometry.
#include "Camera/CameraCollVisibilityEnsurer.h"

#include "Camera/PixCameraAdvisor.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"
#include "VirtualClock.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class UpZCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(0, 0, 1);
        return out;
    }
};

// A sphere whose segment tests are counted; a ghost one never reports a hit.
class CountingSphere final : public RovivTestSphere
{
public:
    bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b, RovivHitRecord* hit,
                    int flag) override
    {
        ++calls;
        if (ghost)
            return false;
        return RovivTestSphere::segmentHit(start, end, radius, a, b, hit, flag);
    }
    int calls = 0;
    bool ghost = false;
};

class IgnoreDoid final : public PixCameraVisibilityAdvisor
{
public:
    explicit IgnoreDoid(u64 doid) : doid_(doid) {}
    bool ignoreForCameraVisibility(u64 id, bool) override { return id == doid_; }

private:
    u64 doid_;
};

void ExpectNear(const Triple& expected, const Triple& actual, double tolerance = 1e-9)
{
    EXPECT_NEAR(expected.x(), actual.x(), tolerance);
    EXPECT_NEAR(expected.y(), actual.y(), tolerance);
    EXPECT_NEAR(expected.z(), actual.z(), tolerance);
}

class EnsurerTest : public ::testing::Test
{
protected:
    EnsurerTest() : db(NewWorldPresenceDatabase()), directory(db->wobPresenceDirectory())
    {
        FidEnableFidsInThread();
        ensurer = NewCameraCollVisibilityEnsurer(&clock);
        ensurer->setCompass(&compass);
        ensurer->setPresenceDirectory(directory);
        ensurer->setWobClock(&wobClock);
        ensurer->setRunMode(RunModeOperating);
        face = ensurer->visibilityEnsurer();
    }
    ~EnsurerTest() override
    {
        ensurer->deleteMe();
        for (auto& s : spheres)
            if (s->directoryNode)
                directory->removePresence(s->directoryNode);
        db->deleteMe();
    }

    CountingSphere* AddSphere(const Triple& at, double radius, u64 doid)
    {
        spheres.push_back(std::make_unique<CountingSphere>());
        CountingSphere* s = spheres.back().get();
        s->at = at;
        s->radius = radius;
        s->doid = doid;
        WobPresenceNode* node = directory->addPresence(s);
        directory->updatePresence(node, at, radius);
        return s;
    }

    void Ensure(int mode, const Triple& subject, const Triple& ideal, double margin)
    {
        face->setMode(mode);
        pos = Triple(-99, -99, -99);
        focus = Triple(-99, -99, -99);
        face->ensureVisible(subject, ideal, margin, &pos, &focus);
    }

    VirtualClock clock{1000.0};
    TestWobClock wobClock;
    UpZCompass compass;
    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* directory;
    PixCameraCollVisibilityEnsurer* ensurer = nullptr;
    PixCameraVisibilityEnsurer* face = nullptr;
    std::vector<std::unique_ptr<CountingSphere>> spheres;
    Triple pos{}, focus{};
};

TEST_F(EnsurerTest, NoObstacleLeavesIdealAndSubject)
{
    AddSphere(Triple(30, 30, 0), 1.0, 7); // far off the line of sight
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        face->resetEnsurer();
        Ensure(mode, Triple(0, 5, 0), Triple(0, 0, 0), 0.5);
        ExpectNear(Triple(0, 0, 0), pos);
        ExpectNear(Triple(0, 5, 0), focus);
    }
}

TEST_F(EnsurerTest, WithoutCompassDirectoryOrClockNothingIsWritten)
{
    ensurer->setCompass(nullptr);
    Ensure(0, Triple(0, 5, 0), Triple(0, 0, 0), 0.5);
    ExpectNear(Triple(-99, -99, -99), pos);
    ExpectNear(Triple(-99, -99, -99), focus);
}

// Subject 25 units from the ideal: the casts start 10 units from the ideal (y = 10); the sphere's
// near surface (y = 6) lies 4 from there, and the excess of 15 plus the margin is added back
// before the margin is taken off again: the camera comes to the surface, 19 from the subject.
TEST_F(EnsurerTest, FarSubjectCastsFromTenUnitsAndAddsTheExcessBack)
{
    AddSphere(Triple(0, 5, 0), 1.0, 7);
    for (double margin : {0.0, 0.5}) {
        SCOPED_TRACE(margin);
        face->resetEnsurer();
        Ensure(0, Triple(0, 25, 0), Triple(0, 0, 0), margin);
        ExpectNear(Triple(0, 6, 0), pos);
        ExpectNear(Triple(0, 25, 0), focus);
    }
}

// The obstacle's surface 0.05 from the subject: less than 0.1 remains, so the camera goes 0.1 in
// front of the focus (inside the obstacle); the recast hits at 0.05, and both are pushed back
// along the view line by 0.25 - 0.05 = 0.2.
TEST_F(EnsurerTest, PinchPutsTheCamera01InFrontThenPushesBothBack)
{
    AddSphere(Triple(0, 4.45, 0), 0.5, 7);
    Ensure(2, Triple(0, 5, 0), Triple(0, 0, 0), 0.25);
    ExpectNear(Triple(0, 5.1, 0), pos);
    ExpectNear(Triple(0, 5.2, 0), focus);
}

TEST_F(EnsurerTest, PinchWithoutRecastHitStays01FromTheFocus)
{
    AddSphere(Triple(0, 4.2, 0), 0.5, 7); // surface 0.3 from the subject
    Ensure(2, Triple(0, 5, 0), Triple(0, 0, 0), 0.25);
    ExpectNear(Triple(0, 4.9, 0), pos);
    ExpectNear(Triple(0, 5, 0), focus);
}

// Modes 1 and 3 move the focus towards the tighten-to position in proportion to how far in the
// camera came: distance 4 of an allowed 8 gives k = 1 - 3.9 / 7.9; at 0.1 the focus is there.
TEST_F(EnsurerTest, TightenModesPullTheFocusTowardsTheTightenToPosition)
{
    AddSphere(Triple(0, 3, 0), 1.0, 7);
    const Triple subject(0, 8, 0), ideal(0, 0, 0), tightenTo(5, 8, 0);
    face->setTightenToPos(tightenTo);
    const double k = 1.0 - 3.9 / 7.9;
    const Triple f(5 * k, 8, 0);
    Triple toIdeal(-f.x(), -f.y(), 0);
    toIdeal.normalize();
    const Triple p(f.x() + 4 * toIdeal.x(), f.y() + 4 * toIdeal.y(), 0);
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        face->resetEnsurer();
        Ensure(mode, subject, ideal, 0.0);
        ExpectNear(f, focus);
        ExpectNear(p, pos);
    }
    // Mode 0 keeps the focus on the subject.
    Ensure(0, subject, ideal, 0.0);
    ExpectNear(subject, focus);
    ExpectNear(Triple(0, 4, 0), pos);
}

TEST_F(EnsurerTest, TightenAllTheWayWhenPinched)
{
    AddSphere(Triple(0, 4.2, 0), 0.5, 7);
    face->setTightenToPos(Triple(1, 5, 0));
    Ensure(3, Triple(0, 5, 0), Triple(0, 0, 0), 0.25);
    ExpectNear(Triple(1, 5, 0), focus);
    Triple toIdeal(-1, -5, 0);
    toIdeal.normalize();
    ExpectNear(Triple(1 + 0.1 * toIdeal.x(), 5 + 0.1 * toIdeal.y(), 0), pos);
}

// The allowed distance e is exactly 0.1 (subject 0.1 from the ideal, no margin): the focus share
// (t - 0.1) / (e - 0.1) would be 0 / 0. Pinched to 0.1, the focus goes all the way to the
// tighten-to position and the camera 0.1 from it.
TEST_F(EnsurerTest, TightenWithNoRoomLeftGoesAllTheWay)
{
    AddSphere(Triple(0, -0.45, 0), 0.5, 7); // surface at y = 0.05, between subject and ideal
    face->setTightenToPos(Triple(0, 3, 0));
    Ensure(3, Triple(0, 0.1, 0), Triple(0, 0, 0), 0.0);
    ASSERT_FALSE(std::isnan(focus.y()));
    ExpectNear(Triple(0, 3, 0), focus);
    ExpectNear(Triple(0, 2.9, 0), pos);
}

TEST_F(EnsurerTest, IgnoredPresenceNeverStopsTheCamera)
{
    AddSphere(Triple(0, 3, 0), 1.0, 42);
    IgnoreDoid advisor(42);
    face->setVisibilityAdvisor(&advisor);
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    ExpectNear(Triple(0, 0, 0), pos);
    ExpectNear(Triple(0, 8, 0), focus);
    EXPECT_EQ(0, ensurer->colliderCount());
}

TEST_F(EnsurerTest, PresencesWithoutDoidOrOfAnotherClassAreLeftOut)
{
    AddSphere(Triple(0, 3, 0), 1.0, 0);
    CountingSphere* other = AddSphere(Triple(0, 4, 0), 1.0, 9);
    other->cls = 3;
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    ExpectNear(Triple(0, 0, 0), pos);
    EXPECT_EQ(0, ensurer->colliderCount());
}

TEST_F(EnsurerTest, KeepsAtMostFiftyColliders)
{
    for (int i = 0; i < 60; ++i)
        AddSphere(Triple(0.1 * i - 3.0, -4, 5), 0.05, 100 + i);
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    EXPECT_EQ(CameraEnsurerMaxColliders, ensurer->colliderCount());
}

TEST_F(EnsurerTest, AtMostThirteenCastsPerCall)
{
    // A ghost crossed by every segment but never hit: the main cast, ten probes and the check
    // below the line of sight.
    CountingSphere* ghost = AddSphere(Triple(0, 4, 0), 30.0, 7);
    ghost->ghost = true;
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    EXPECT_EQ(12, ghost->calls);
    // A real obstacle on the line of sight adds the recast: 13, the most there can be.
    CountingSphere* wall = AddSphere(Triple(0, 3, 0), 1.0, 8);
    face->resetEnsurer();
    ghost->calls = wall->calls = 0;
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    EXPECT_EQ(13, ghost->calls);
    EXPECT_GE(wall->calls, 1);
    EXPECT_LE(wall->calls, 13);
}

TEST_F(EnsurerTest, CollidersRefreshAtMostOnceASecondAndForgetRemovedPresences)
{
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    CountingSphere* wall = AddSphere(Triple(0, 3, 0), 1.0, 7);
    clock.step(0.5);
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    ExpectNear(Triple(0, 0, 0), pos); // not gathered yet
    clock.step(0.6);
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    EXPECT_GT(pos.y(), 3.5); // in front of the wall now
    directory->removePresence(wall->directoryNode);
    Ensure(0, Triple(0, 8, 0), Triple(0, 0, 0), 0.5);
    ExpectNear(Triple(0, 0, 0), pos);
}

// Mode 4 casts nothing between subject and camera: the focus is the subject and the camera the ideal
// position, kept 2 units above a surface found within 1 unit along the local up (z here). The
// ground is a sphere of radius 10 at the origin, so its top lies at z = 10.
TEST_F(EnsurerTest, KeepAboveGroundLiftsTheCameraTwoAboveASurfaceWithinOneUnit)
{
    AddSphere(Triple(0, 0, 0), 10.0, 7);
    struct Case
    {
        const char* what;
        double idealZ, expectedZ;
    };
    const Case cases[] = {
        {"half a unit above the ground: lifted to 2 above", 10.5, 12.0},
        {"3 above: no surface within 1 unit, left", 13.0, 13.0},
        {"1.5 above: no surface within 1 unit, left", 11.5, 11.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ensure(CameraEnsurerModeKeepAboveGround, Triple(5, 5, 20), Triple(0, 0, c.idealZ), 0.5);
        ExpectNear(Triple(0, 0, c.expectedZ), pos);
        ExpectNear(Triple(5, 5, 20), focus);
    }
}

} // namespace
