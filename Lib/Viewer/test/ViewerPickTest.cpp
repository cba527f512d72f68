/*
 * Checks which object a ray through a view pixel picks and how far along it is hit, using balls
 * whose entry point can be worked out by hand. The fixture registers balls in a real presence
 * directory, and a pick finds them there, obtains their clickable through presenceQueryInterface
 * and measures to the point that clickTest returns. A ball must therefore be registered before a
 * pick and unregistered before it is freed. A listed directory replaces the real one where the
 * order of candidates matters. The remaining tests cover the ray on its own and a sphere against a
 * view volume's side planes.
 */
#include "Viewer/ViewerPick.h"

#include "Camera/PixAnimoCam.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "ObjectInOwnDomain.h"
#include "Ren/PixRenderSystem.h"
#include "Som/SomViewable.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "Dira/PoxSubthobMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A ball that answers clicks on its surface: the first point where the segment enters it.
class ClickBall final : public PiWobPresence, public PixWobClickable
{
public:
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        // The flag and the face are read at each query, so a test may change them after the ball
        // has been registered. An index above 0 gets null, so the ball offers a single clickable.
        if (clickable && index <= 0 && name == InterfaceStringId<PixWobClickable>())
            return face != nullptr ? face : static_cast<PixWobClickable*>(this);
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    // The time argument is ignored: the ball stands still, and 0 is returned whatever the time.
    int presencePositionAt(u64, Triple* position, double* r) override
    {
        *position = centre;
        *r = radius;
        return 0;
    }
    Triple presencePosition() override { return centre; }

    // Projects the centre onto the segment's unit direction, then steps back from that closest
    // approach to the entry point. The segment must have a length, since the direction is divided
    // by it. On a miss the output point is left unwritten.
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override
    {
        // Counted before the geometry, so a count of 0 proves that the ball was never asked, not
        // merely that it was missed.
        ++tests;
        Triple dir = b;
        dir.subtract(a);
        const double length = dir.length();
        dir.scale(1.0 / length);
        Triple toCentre = centre;
        toCentre.subtract(a);
        const double along = Triple::dotProduct(dir, toCentre);
        // Pythagoras: the squared distance to the centre less the squared part along the ray
        // leaves the squared distance off it. Staying with squares avoids a root until a hit is
        // certain.
        const double off2 = Triple::dotProduct(toCentre, toCentre) - along * along;
        if (off2 > radius * radius)
            return false;
        // The smaller of the two crossings, where the ray enters. With the centre 10 along, 0 off
        // and a radius of 0.5, t is 9.5. A segment starting inside the ball gives a negative t and
        // counts as a miss.
        const double t = along - std::sqrt(radius * radius - off2);
        if (t < 0.0 || t > length)
            return false;
        *point = a;
        point->addScaled(dir, t);
        return true;
    }

    Triple centre{0, 0, 0};
    double radius = 0.5;
    u64 doid = 1;
    bool clickable = true;
    // Answers clicks instead of the ball when set.
    PixWobClickable* face = nullptr;
    int tests = 0;
};

// A clickable whose test faults.
class FaultingClick final : public PixWobClickable
{
public:
    bool clickTest(const Triple&, const Triple&, Triple*) override { throw std::runtime_error("click test fault"); }
};

// Camera at the origin looking along -z with a 90-degree field of view over a 100 x 100 view: the
// focal length is 50 pixels, so the ray through pixel (x, y) runs along (x + 0.5 - 50, 50 - (y + 0.5), -50).
CameraView Perspective()
{
    // Value-initialised, so the fields not set below start at zero. Half of 90 degrees has a
    // tangent of 1, which makes the focal length equal to half the view's 100 pixels.
    CameraView view{};
    view.position = Triple(0, 0, 0);
    view.orientation = FastOri::identity();
    view.projectionType = 0;
    view.fieldOfView = 90.0;
    return view;
}

class ViewerPickTest : public ::testing::Test
{
protected:
    ViewerPickTest() : db(NewWorldPresenceDatabase()), directory(db->wobPresenceDirectory())
    {
        FidEnableFidsInThread();
    }
    ~ViewerPickTest() override
    {
        // The nodes must go while the balls and the database still exist. The vector frees the
        // balls after this body has run, so no node is left pointing at a freed ball.
        for (auto& b : balls)
            if (b->directoryNode)
                directory->removePresence(b->directoryNode);
        db->deleteMe();
    }

    // Registers a ball and then gives the directory its position and radius, which it needs to
    // find the ball along a line. The fixture keeps ownership. The returned pointer stays valid as
    // more balls are placed, because the vector moves the unique_ptrs and not the balls.
    ClickBall* Place(const Triple& at, double radius, u64 doid)
    {
        balls.push_back(std::make_unique<ClickBall>());
        ClickBall* b = balls.back().get();
        b->centre = at;
        b->radius = radius;
        b->doid = doid;
        directory->updatePresence(directory->addPresence(b), at, radius);
        return b;
    }

    // Declared before the directory because members are initialised in this order and the
    // directory is obtained from the database.
    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* directory;
    std::vector<std::unique_ptr<ClickBall>> balls;
};

struct Excluding final : PixViewerPickFilter
{
    // Compares identity, so with the default null no real presence is excluded.
    bool excludes(PiWobPresence* presence) override { return presence == excluded; }
    PiWobPresence* excluded = nullptr;
};

TEST_F(ViewerPickTest, PixelOverAPlacedObjectPicksItAtItsSurface)
{
    // (2, 1, -10) projects to (50 + 2 / 10 * 50, 50 - 1 / 10 * 50) = (60, 45): pixel (59.5, 44.5).
    ClickBall* near = Place(Triple(2, 1, -10), 0.5, 7);
    // A value that no pick can report, so the checks below also show that the distance was
    // written.
    double distance = -1.0;
    EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, nullptr, &distance, 1000.0), near);
    // Ray (10.5, 5.5, -50) / 51.3177: the ball's centre lies 10.2308 along it and 0.1414 off it,
    // so the ray enters it sqrt(0.25 - 0.02) = 0.4656 earlier.
    EXPECT_NEAR(distance, 9.765429, 1e-5);
}

TEST_F(ViewerPickTest, PixelBesideTheObjectPicksNothing)
{
    Place(Triple(2, 1, -10), 0.5, 7);
    // Pixel (70, 44) passes (4.1, 1.1) at depth 10: 2.1 beside the centre, outside the radius.
    double distance = -1.0;
    EXPECT_EQ(PickNearestClickableWob(70, 44, 100, 100, Perspective(), directory, nullptr, &distance, 1000.0),
              nullptr);
    // A miss reports ten times the ray length, here 10 * 1000, which is beyond any hit on the ray.
    EXPECT_DOUBLE_EQ(distance, 10000.0);
}

TEST_F(ViewerPickTest, NearestWinsAndTheFilterPassesOverIt)
{
    // Both centres lie on one line from the eye, the second at twice the depth, so the same pixel
    // covers both balls.
    ClickBall* near = Place(Triple(2, 1, -10), 0.5, 7);
    ClickBall* far = Place(Triple(4, 2, -20), 0.5, 8);
    double distance = 0.0;
    EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, nullptr, &distance, 1000.0), near);
    Excluding filter;
    filter.excluded = near;
    EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, &filter, &distance, 1000.0), far);
    // Centre 20.4137 along the ray, 0.2828 off it: enters sqrt(0.25 - 0.08) = 0.4123 earlier.
    EXPECT_NEAR(distance, 20.075057, 1e-5);
    // The one test comes from the first pick. In the second the filter rejects the ball before its
    // clickTest is called.
    EXPECT_EQ(near->tests, 1);
}

TEST_F(ViewerPickTest, ObjectsThatCannotBeClickedArePassedOver)
{
    struct Case
    {
        const char* what;
        u64 doid;
        bool clickable;
    };
    const Case cases[] = {{"no doid", 0, true}, {"no clickable face", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickBall* blocker = Place(Triple(2, 1, -10), 0.5, c.doid);
        blocker->clickable = c.clickable;
        // A valid ball behind the blocker shows that the blocker is skipped and does not end the
        // search.
        ClickBall* behind = Place(Triple(4, 2, -20), 0.5, 8);
        double distance = 0.0;
        EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, nullptr, &distance, 1000.0),
                  behind);
        EXPECT_EQ(blocker->tests, 0);
        // Unregister before clearing, since clearing frees the balls. Without this the first
        // case's far ball would still stand where the second case places its own.
        for (auto& b : balls)
            directory->removePresence(b->directoryNode);
        balls.clear();
    }
}

TEST_F(ViewerPickTest, AClickableWhoseTestFaultsIsPassedOver)
{
    ObjectInOwnDomain<FaultingClick> faulting;
    ClickBall* front = Place(Triple(2, 1, -10), 0.5, 7);
    // The front ball now hands out the faulting clickable, so the exception arises inside the
    // pick. It must not escape, and the search must go on to the ball behind.
    front->face = faulting.object;
    ClickBall* behind = Place(Triple(4, 2, -20), 0.5, 8);
    double distance = 0.0;
    EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, nullptr, &distance, 1000.0), behind);
    EXPECT_NEAR(distance, 20.075057, 1e-5);
}

TEST_F(ViewerPickTest, BeyondTheRayLengthIsNotReached)
{
    Place(Triple(2, 1, -10), 0.5, 7);
    double distance = 0.0;
    // The surface is about 9.77 away, past the end of a ray of length 5, so the miss distance is
    // 10 * 5.
    EXPECT_EQ(PickNearestClickableWob(60, 44, 100, 100, Perspective(), directory, nullptr, &distance, 5.0), nullptr);
    EXPECT_DOUBLE_EQ(distance, 50.0);
}

TEST_F(ViewerPickTest, OrthographicViewCastsParallelRaysFromThePixel)
{
    // Width 20 over 100 pixels: 0.2 a pixel; pixel (0, 0) of 100 x 50 starts at
    // ((0.5 - 50) * 0.2, (25 - 0.5) * 0.2, 0) = (-9.9, 4.9, 0) and runs along -z.
    CameraView view = Perspective();
    view.projectionType = 1;
    view.orthographicWidth = 20.0;
    // Starting values that differ from the expected results, so an output left unwritten would
    // fail the checks.
    Triple start(1, 1, 1), end(1, 1, 1);
    // The end comes before the start in the argument list.
    ViewRayForPixel(view, 0, 0, 100, 50, 30.0, &end, &start);
    EXPECT_NEAR(start.x(), -9.9, 1e-12);
    EXPECT_NEAR(start.y(), 4.9, 1e-12);
    EXPECT_NEAR(start.z(), 0.0, 1e-12);
    EXPECT_NEAR(end.x(), -9.9, 1e-12);
    EXPECT_NEAR(end.z(), -30.0, 1e-12);

    // Centred on the ray at depth 30, so the ray enters one radius earlier, at 30 - 1 = 29.
    ClickBall* ball = Place(Triple(-9.9, 4.9, -30), 1.0, 7);
    double distance = 0.0;
    EXPECT_EQ(PickNearestClickableWob(0, 0, 100, 50, view, directory, nullptr, &distance, 1000.0), ball);
    EXPECT_NEAR(distance, 29.0, 1e-9);
    // Ten pixels to the right is 2 units beside a ball of radius 1.
    EXPECT_EQ(PickNearestClickableWob(10, 0, 100, 50, view, directory, nullptr, &distance, 1000.0), nullptr);
}

// Hands out its presences in the order given, whatever the line.
class ListedDirectory final : public PixWobPresenceDirectory
{
public:
    bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return true; }
    void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
    WobPresenceNode* addPresence(PiWobPresence*) override { return nullptr; }
    void updatePresence(WobPresenceNode*, const Triple&, double) override {}
    void removePresence(WobPresenceNode*) override {}
    PixWobPresenceIterator* presencesInSphere(const Triple&, double) override { return nullptr; }
    // The caller owns the iterator and frees it through releaseIterator, which deletes it.
    PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return new Iterator(listed); }
    void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
    void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}

    std::vector<PiWobPresence*> listed;

private:
    struct Iterator final : PixWobPresenceIterator
    {
        // Takes its own copy of the list, so reassigning the directory's list does not disturb a
        // walk in progress.
        explicit Iterator(std::vector<PiWobPresence*> l) : list(std::move(l)) {}
        // Returns null at the end and keeps doing so, because next no longer advances.
        PiWobPresence* nextPresence() override { return next < list.size() ? list[next++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override { delete this; }
        std::vector<PiWobPresence*> list;
        size_t next = 0;
    };
};

TEST(ViewerPickOrderTest, EqualDistancesGoToTheFirstInTheDirectorysOrder)
{
    FidEnableFidsInThread();
    // Same centre and default radius, so both are entered at the same distance, about 9.52.
    ClickBall first, second;
    for (ClickBall* b : {&first, &second})
        b->centre = Triple(0, 0, -10);
    ListedDirectory directory;
    // Both orders are tried, so a winner chosen by address or by object would fail one of them. A
    // later candidate at an equal distance must not replace the earlier one.
    for (auto order : {std::vector<PiWobPresence*>{&first, &second}, std::vector<PiWobPresence*>{&second, &first}}) {
        directory.listed = order;
        double distance = 0.0;
        EXPECT_EQ(PickNearestClickableWob(49, 49, 100, 100, Perspective(), &directory, nullptr, &distance, 1000.0),
                  order.front());
        EXPECT_GT(distance, 9.0);
        EXPECT_LT(distance, 10.0);
    }
}

TEST(ViewRayForPixelTest, UnknownProjectionOrEmptyViewLeavesTheRayAlone)
{
    CameraView view = Perspective();
    view.projectionType = 2;
    Triple start(1, 2, 3), end(4, 5, 6);
    ViewRayForPixel(view, 0, 0, 100, 100, 10.0, &end, &start);
    EXPECT_EQ(start.x(), 1.0);
    EXPECT_EQ(end.z(), 6.0);
    view.projectionType = 0;
    // A known projection but a width of 0, so the rejection now rests on the view's size alone.
    ViewRayForPixel(view, 0, 0, 0, 100, 10.0, &end, &start);
    EXPECT_EQ(start.x(), 1.0);
    EXPECT_EQ(end.z(), 6.0);
    double distance = 0.0;
    // With an empty view and a null directory the pick still reports a plain miss, at 10 * 3.
    EXPECT_EQ(PickNearestClickableWob(0, 0, 0, 0, view, nullptr, nullptr, &distance, 3.0), nullptr);
    EXPECT_DOUBLE_EQ(distance, 30.0);
}

}  // namespace

// The view-volume test of a perspective view: outside only when the centre lies farther than the
// radius beyond a side plane, so a sphere exactly touching one from outside is inside.
TEST(ViewVolumeTest, ASphereTouchingASidePlaneFromOutsideCountsAsInside)
{
    RenViewVolume volume;
    volume.perspective = true;
    // An eye away from the origin makes the test fail if the centre is not taken relative to it.
    volume.position = Triple(1, 2, 3);
    // The normals point outwards from planes through the eye. Opposite pairs share a plane here,
    // so the volume has no width and the offset's x or y is itself the distance beyond a plane.
    volume.sideNormals[0] = Triple(1, 0, 0);
    volume.sideNormals[1] = Triple(-1, 0, 0);
    volume.sideNormals[2] = Triple(0, 1, 0);
    volume.sideNormals[3] = Triple(0, -1, 0);
    struct Case
    {
        Triple offset;  // centre minus the eye
        double radius;
        // These values are exact in binary, so touching is a true equality: 2 is not greater than
        // 2 and counts as inside, while 2 against 1.75 is outside.
        bool inside;
    } cases[] = {
        {Triple(2, 0, -5), 2.0, true},    // 2 beyond the first plane, radius 2: touching
        {Triple(2, 0, -5), 1.75, false},  // a quarter short of touching
        {Triple(2.25, 0, -5), 2.0, false},
        {Triple(0, -3, -5), 3.0, true},   // touching the fourth plane
        {Triple(0, -3, -5), 2.5, false},
        {Triple(0, 0, -5), 0.0, true},    // a point between the planes
        {Triple(2, 3, -5), 3.0, true},    // touching two planes at once
        {Triple(2, 3, -5), 2.5, false},
    };
    for (const Case& c : cases) {
        const Triple centre = TripleSum(volume.position, c.offset);
        EXPECT_EQ(ViewFrustumTouchesSphere(centre, c.radius, volume), c.inside)
            << c.offset.x() << "," << c.offset.y() << " r " << c.radius;
    }
}
