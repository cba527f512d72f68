// Where an activity zone may be dropped: overlaps with other zones, a lot's neighbourhood, the box
// it is dropped with and the distance kept from objects of its subtype.
#include "Obstacle/ObstacleCarrying.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "Wob/WobInteractableManager.h"
#include "World/PixWobPresenceDirectory.h"

#include "ListedPresenceDirectory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using R = ObstacleGrabDropResult;
using P2 = ObstaclePoint2;

// A zone whose frame is the world's x and z, truncated; its polygon and centre are given.
class FlatZone final : public ObstaclePlacementZone
{
public:
    // With takes left at -1 the zone accepts neither of the zone types dropped in these tests (1
    // and 11). The centre is not checked against the polygon, so a row can put it far away to keep
    // it from deciding the result.
    FlatZone(u64 doid, std::vector<P2> polygon, P2 centre, bool activity = true, int takes = -1)
        : doid_(doid), polygon_(std::move(polygon)), centre_(centre), activity_(activity), takes_(takes)
    {
    }
    // An axis-aligned rectangle with its centre.
    static FlatZone box(u64 doid, s64 x0, s64 z0, s64 x1, s64 z1, bool activity = true, int takes = -1)
    {
        // The corners run around the edge in order, so the outline does not cross itself. The
        // centre is a whole-number division that drops the remainder: for 8, 3, 30, 30 it is (19,
        // 16), since 33 / 2 gives 16.
        return FlatZone(doid, {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, {(x0 + x1) / 2, (z0 + z1) / 2}, activity,
                        takes);
    }
    u64 zoneDoid() override { return doid_; }
    bool acceptsZoneType(int type) override { return type == takes_; }
    bool isActivityZone() override { return activity_; }
    // The cast cuts toward zero, so 9.9 becomes 9 and -0.5 becomes 0. The drops tested against
    // these zones are unturned squares around whole coordinates, which leaves nothing to cut.
    // Height is ignored.
    P2 toFrame(const Triple& p) override { return {static_cast<s64>(p.x()), static_cast<s64>(p.z())}; }
    void outline(std::vector<P2>* polygon, P2* centre) override
    {
        *polygon = polygon_;
        *centre = centre_;
    }

private:
    u64 doid_;
    std::vector<P2> polygon_;
    P2 centre_;
    bool activity_;
    int takes_;
};

// A square of side 10 dropped at p, not turned: corners p +- 5 on x and z.
struct Square
{
    // p is set in the initialiser list, before the body hands it on as the centre of the corners.
    explicit Square(const Triple& at) : p(at) { ObstacleDropCorners(10.0, p, FastOri::identity(), corners); }
    Triple p;
    Triple corners[4];
};

// Only distances from the centre are compared, so the order in which the corners are written does
// not matter here. The height must stay that of the centre, 3.
TEST(ObstacleZonePlacement, CornersOfTheTurnedSquare)
{
    Triple c[4];
    FastOri o;
    o.setHpr(90, 0, 0);
    ObstacleDropCorners(10.0, Triple(100, 3, 200), o, c);
    // Orientations are single precision. A quarter turn maps the square onto itself: the four corners are still (100 +-
    // 5, 200 +- 5).
    for (const Triple& t : c) {
        EXPECT_NEAR(std::abs(t.x() - 100.0), 5.0, 1e-5);
        EXPECT_NEAR(std::abs(t.z() - 200.0), 5.0, 1e-5);
        EXPECT_NEAR(t.y(), 3.0, 1e-5);
    }
    // A half-diagonal turn puts a corner on an axis, 5 x sqrt(2) away.
    o.setHpr(45, 0, 0);
    // With the centre at the origin a corner's coordinates are its offsets. The corner (5, 5)
    // lands on an axis about 7.07 away, so the largest coordinate rises from 5 to 7.07; if the
    // turn were ignored it would stay 5.
    ObstacleDropCorners(10.0, Triple(0, 0, 0), o, c);
    double farthest = 0;
    for (const Triple& t : c)
        farthest = std::max(farthest, std::max(std::abs(t.x()), std::abs(t.z())));
    EXPECT_NEAR(farthest, 5.0 * std::sqrt(2.0), 1e-5);
}

// The rows separate the points that can reveal an overlap: those of the drop lying in the zone,
// and the vertices or centre of the zone lying in the drop. Edges that merely cross are not needed
// for any row. Inside is the stricter answer, and only the last row gives it.
TEST(ObstacleZonePlacement, OverlapAndInside)
{
    const Square drop(Triple(5, 0, 0));  // x 0..10, z -5..5, p (5, 0)
    // A C-shaped zone wrapped around the drop: no point of either polygon lies in the other.
    const std::vector<P2> c = {{-20, -20}, {20, -20}, {20, -10}, {-10, -10}, {-10, 10}, {20, 10}, {20, 20}, {-20, 20}};
    struct Row
    {
        const char* what;
        FlatZone zone;
        bool overlaps;
        bool inside;
    };
    // The box from (8, 3) holds the corner (10, 5). The bar spans z -1..1, so it misses the
    // corners at z -5 and 5 and is caught by p alone. The small bar at x 2..3 misses p at x 5 and
    // is caught by its own vertices. The centre (50, 50) is out of reach in both bar rows. The C
    // is caught only when its centre is (5, 0), which lies in the drop.
    Row rows[] = {
        {"far away", FlatZone::box(1, 100, 100, 110, 110), false, false},
        {"holds one corner", FlatZone::box(1, 8, 3, 30, 30), true, false},
        {"a bar across it through p only", FlatZone(1, {{-20, -1}, {20, -1}, {20, 1}, {-20, 1}}, {50, 50}), true,
         false},
        {"lies inside the drop", FlatZone(1, {{2, -2}, {3, -2}, {3, 2}, {2, 2}}, {50, 50}), true, false},
        {"wraps it, centre inside the drop", FlatZone(1, c, {5, 0}), true, false},
        {"wraps it, centre outside the drop", FlatZone(1, c, {-15, 0}), false, false},
        {"holds it all", FlatZone::box(1, -50, -50, 50, 50), true, true},
    };
    // The rows are not const because the calls take a pointer to a zone they may change.
    for (Row& r : rows) {
        EXPECT_EQ(ObstacleDropOverlapsZone(drop.corners, drop.p, &r.zone), r.overlaps) << r.what;
        EXPECT_EQ(ObstacleDropInsideZone(drop.corners, drop.p, &r.zone), r.inside) << r.what;
    }
}

// A zone can reach the rules in two ways: as an entry in range, which counts only if it overlaps
// the drop, or in the list of a corner. The logged case number tells which of the two refused the
// drop, so each refusal is checked by its text as well as its result.
TEST(ObstacleZonePlacement, ZonesInRangeAndAtTheCorners)
{
    constexpr u64 avatar = 7, self = 900;
    const Square at(Triple(5, 0, 0));
    FlatZone overlapping = FlatZone::box(50, 8, 3, 30, 30);
    FlatZone apart = FlatZone::box(51, 100, 100, 110, 110);
    FlatZone plainZone = FlatZone::box(52, 8, 3, 30, 30, false);
    FlatZone takesFunSpots = FlatZone::box(53, 8, 3, 30, 30, true, 1);
    // Each row gets a fresh drop, because the loop adds to its zone lists and a leftover zone
    // would decide the next row. The corners are copied one by one since an array cannot be
    // assigned.
    auto drop = [&] {
        ObstacleZoneDrop d;
        d.avatar = avatar;
        d.obstacle = self;
        d.zoneType = 1;
        d.p = at.p;
        for (int i = 0; i < 4; ++i)
            d.corners[i] = at.corners[i];
        return d;
    };
    struct Row
    {
        const char* what;
        // The values are the zone, the doid it is listed under, its zone type and the
        // neighbourhood flag. The listed doid is what exempts a zone: the same zone, whose own
        // doid is 50, refuses the drop under 50 but not under 7 (the avatar) or 900 (the
        // obstacle).
        ObstacleZoneInRange inRange;  // zone null: none in range
        ObstaclePlacementZone* atCorner;
        R expected;
        const char* logged;
    };
    // The flag exempts a zone only together with a neighbourhood type: 10 with the flag passes,
    // while 12 without it and 11 with it are refused. At a corner, a zone refuses the drop only if
    // it is an activity zone and does not accept the dropped type, here 1.
    const Row rows[] = {
        {"nothing around", {}, nullptr, R::ObstacleGrabDropResultSuccess, nullptr},
        {"another zone in range overlaps",
         {&overlapping, 50, 1, false},
         nullptr,
         R::ObstacleGrabDropResultOverlapsAnotherZone,
         "because overlaps another activity zone (case 1)"},
        {"a zone in range apart", {&apart, 51, 1, false}, nullptr, R::ObstacleGrabDropResultSuccess, nullptr},
        {"the zone the avatar is reported by",
         {&overlapping, avatar, 1, false},
         nullptr,
         R::ObstacleGrabDropResultSuccess,
         nullptr},
        {"a flagged neighbourhood in range",
         {&overlapping, 50, 10, true},
         nullptr,
         R::ObstacleGrabDropResultSuccess,
         nullptr},
        {"an unflagged neighbourhood in range",
         {&overlapping, 50, 12, false},
         nullptr,
         R::ObstacleGrabDropResultOverlapsAnotherZone,
         "because overlaps another activity zone (case 1)"},
        {"a flagged zone that is no neighbourhood",
         {&overlapping, 50, 11, true},
         nullptr,
         R::ObstacleGrabDropResultOverlapsAnotherZone,
         "because overlaps another activity zone (case 1)"},
        {"the obstacle's own zone", {&overlapping, self, 1, false}, nullptr, R::ObstacleGrabDropResultSuccess, nullptr},
        {"an activity zone at a corner",
         {},
         &overlapping,
         R::ObstacleGrabDropResultOverlapsAnotherZone,
         "because overlaps another activity zone (case 2)"},
        {"a zone at a corner that is no activity zone", {}, &plainZone, R::ObstacleGrabDropResultSuccess, nullptr},
        {"a zone at a corner that takes the type", {}, &takesFunSpots, R::ObstacleGrabDropResultSuccess, nullptr},
    };
    for (const Row& r : rows) {
        // The capture is made before the rules run and lives for one row, so a line logged by an
        // earlier row cannot satisfy this one.
        TestLogCapture log(u"Obstacle");
        ObstacleZoneDrop d = drop();
        if (r.inRange.zone != nullptr)
            d.inRange.push_back(r.inRange);
        if (r.atCorner != nullptr)
            d.atCorner[1].push_back(r.atCorner);
        EXPECT_EQ(ObstacleZonePlacementRules(d), r.expected) << r.what;
        if (r.logged != nullptr) {
            EXPECT_TRUE(log.contains(std::string("Av 7 not allowed to drop activob 900 ") + r.logged)) << r.what;
        } else {
            // An allowed drop must leave no line at all, not merely lack the refusal text.
            EXPECT_TRUE(log.narrowLines().empty()) << r.what;
        }
    }
}

// For a lot, a zone that accepts its type is a candidate neighbourhood instead of an obstacle to
// the drop. The lot must then lie wholly inside one, and finding none is a denial rather than an
// overlap.
TEST(ObstacleZonePlacement, ALotMustLieInsideANeighbourhood)
{
    constexpr u64 avatar = 7, lot = 900;
    const Square at(Triple(5, 0, 0));
    // Neighbourhoods take lots of type 11; the last one takes none.
    FlatZone around = FlatZone::box(60, -50, -50, 50, 50, true, 11);
    // It also holds the whole drop, so together with the first zone it gives two valid
    // neighbourhoods for one lot.
    FlatZone secondAround = FlatZone::box(61, -40, -40, 40, 40, true, 11);
    // Starting at x 8 it holds the drop's corners at x 10 but neither p at x 5 nor the corners at
    // x 0. It accepts type 11, so the result is a denial and not an overlap.
    FlatZone halfOver = FlatZone::box(62, 8, -50, 50, 50, true, 11);
    // Large enough and willing to take the lot, but no activity zone, so it neither serves as a
    // neighbourhood nor blocks the drop as an overlap.
    FlatZone notActivity = FlatZone::box(63, -50, -50, 50, 50, false, 11);
    FlatZone takesOther = FlatZone::box(64, -50, -50, 50, 50, true, 13);
    struct Row
    {
        const char* what;
        // Only the lists of corners 0 and 2 are filled. The first row puts the same zone in both,
        // which must not count as two neighbourhoods.
        std::vector<ObstaclePlacementZone*> atCorner0, atCorner2;
        R expected;
        bool twoNeighbourhoods;
    };
    const Row rows[] = {
        {"inside one neighbourhood", {&around}, {&around}, R::ObstacleGrabDropResultSuccess, false},
        {"no neighbourhood", {}, {}, R::ObstacleGrabDropResultPermissionDenied, false},
        {"half over a neighbourhood's edge", {}, {&halfOver}, R::ObstacleGrabDropResultPermissionDenied, false},
        {"a zone that is no activity zone", {&notActivity}, {}, R::ObstacleGrabDropResultPermissionDenied, false},
        // Not taking the lot, it is another activity zone the lot overlaps.
        {"a neighbourhood for the other lot type",
         {&takesOther},
         {},
         R::ObstacleGrabDropResultOverlapsAnotherZone,
         false},
        {"two neighbourhoods: reported, still allowed",
         {&around},
         {&secondAround},
         R::ObstacleGrabDropResultSuccess,
         true},
    };
    for (const Row& r : rows) {
        TestLogCapture log(u"Obstacle");
        ObstacleZoneDrop d;
        d.avatar = avatar;
        d.obstacle = lot;
        d.zoneType = 11;
        d.p = at.p;
        for (int i = 0; i < 4; ++i)
            d.corners[i] = at.corners[i];
        // The order matters for the logged text: the zone from corner 0 (60) is named as the last
        // one and the zone from corner 2 (61) as this one.
        d.atCorner[0] = r.atCorner0;
        d.atCorner[2] = r.atCorner2;
        EXPECT_EQ(ObstacleZonePlacementRules(d), r.expected) << r.what;
        // Comparing with the flag checks both directions: the line must appear for two different
        // neighbourhoods and be absent in the other rows.
        EXPECT_EQ(log.contains(std::string("checkGrabDropPermission of RealEstate Lot 900 found at least two "
                                           "neighborhoods at this point! (this one is doid 61, last one was 60)")),
                  r.twoNeighbourhoods)
            << r.what;
        // The line belongs to the denial alone. The row refused for an overlap must not log it,
        // although that lot has no neighbourhood either.
        EXPECT_EQ(log.contains(std::string("Av 7 not allowed to drop RealEstate Lot 900 because it was not inside a "
                                           "neighborhood zone. (case 5)")),
                  r.expected == R::ObstacleGrabDropResultPermissionDenied)
            << r.what;
    }
}

// The sources of the box rank as square zone, then model box, then radius. With none of them the
// call returns false and the box is not looked at.
TEST(ObstacleZonePlacement, TheBoxADropUses)
{
    struct Row
    {
        const char* what;
        ObstacleExtentInput in;
        bool known;
        Triple low, high;
    };
    // A negative height stands for an unknown one. The side is halved for the box, so 20 gives
    // -10..10, while a neighbourhood's height is used whole both up and down, so 50 gives -50..50.
    auto square = [](double side, bool hood, double height) {
        ObstacleExtentInput in;
        in.squareZone = true;
        in.sideLength = side;
        in.neighborhood = hood;
        in.zoneHeightKnown = height >= 0;
        in.zoneHeight = height;
        // The square wins over a model and a radius.
        in.modelBoxKnown = true;
        in.modelLow = Triple(-1, -1, -1);
        in.modelHigh = Triple(1, 1, 1);
        in.radius = 4;
        return in;
    };
    // The radius is set too, to show that the model box wins over it. The box is uneven about the
    // origin, so a result that was centred or made symmetric would fail.
    ObstacleExtentInput model;
    model.modelBoxKnown = true;
    model.modelLow = Triple(-2, -0.5, -3);
    model.modelHigh = Triple(2, 4, 1.5);
    model.radius = 4;
    ObstacleExtentInput radius;
    radius.radius = 4;
    // A neighbourhood height counts when it is above 1 and at most 100. So 1.25 and 100 are used,
    // while 1 and 100.5 fall back to half the side, which is 10.
    const Row rows[] = {
        {"square", square(20, false, -1), true, Triple(-10, -10, -10), Triple(10, 10, 10)},
        {"a zone height for a square that is no neighbourhood", square(20, false, 50), true, Triple(-10, -10, -10),
         Triple(10, 10, 10)},
        {"neighbourhood height within range", square(20, true, 50), true, Triple(-10, -50, -10), Triple(10, 50, 10)},
        {"neighbourhood height at the top of the range", square(20, true, 100), true, Triple(-10, -100, -10),
         Triple(10, 100, 10)},
        {"neighbourhood height above the range", square(20, true, 100.5), true, Triple(-10, -10, -10),
         Triple(10, 10, 10)},
        {"neighbourhood height at the bottom of the range", square(20, true, 1), true, Triple(-10, -10, -10),
         Triple(10, 10, 10)},
        {"neighbourhood height just above the bottom", square(20, true, 1.25), true, Triple(-10, -1.25, -10),
         Triple(10, 1.25, 10)},
        {"model", model, true, Triple(-2, -0.5, -3), Triple(2, 4, 1.5)},
        {"radius", radius, true, Triple(-4, -4, -4), Triple(4, 4, 4)},
        {"nothing", ObstacleExtentInput{}, false, Triple(0, 0, 0), Triple(0, 0, 0)},
    };
    for (const Row& r : rows) {
        Triple low(0, 0, 0), high(0, 0, 0);
        // A wrong answer ends the test here, since the box compared below has no meaning unless
        // the call said it is known.
        ASSERT_EQ(ObstacleDropExtentBox(r.in, &low, &high), r.known) << r.what;
        if (!r.known)
            continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(low.element(i), r.low.element(i)) << r.what << " low " << i;
            EXPECT_DOUBLE_EQ(high.element(i), r.high.element(i)) << r.what << " high " << i;
        }
    }
}

// Presences with a subtype face, all returned for any sphere asked.
class Objects final : public ListedPresenceDirectory
{
public:
    // A null subtype text leaves the id null, and such a thing offers no subtype face at all, like
    // an object that knows nothing of subtypes.
    struct Thing final : public PiWobPresence, public PixWobSubtype
    {
        Thing(u64 d, const char16_t* s) : doid(d), subtype(s != nullptr ? StringId(s) : StringId()) {}
        void* presenceQueryInterface(const StringId& name, s32) override
        {
            // The cast to the face must come before the pointer turns into void*. The face is a
            // second base and may sit at another address than the object, so a caller casting back
            // from a plain this would get a wrong pointer.
            return name == InterfaceStringId<PixWobSubtype>() && !subtype.isNull() ? static_cast<PixWobSubtype*>(this)
                                                                                   : nullptr;
        }
        u64 presenceDoid() override { return doid; }
        Triple presencePosition() override { return Triple(0, 0, 0); }
        StringId subtypeId() override { return subtype; }
        u64 doid;
        StringId subtype;
    };
    size_t presenceCount() override { return things.size(); }
    PiWobPresence* presenceAt(size_t i) override { return things[i].get(); }

    // The directory owns the things and hands out plain pointers to them. Holding each by
    // unique_ptr keeps its address when the vector grows.
    std::vector<std::unique_ptr<Thing>> things;
};

// The first flag stands for music and the second for movies. With neither set the id is null and
// the radius 0, which the search must treat as nothing to look for.
TEST(ObstacleSubtypeExclusion, SubtypesAndRadii)
{
    EXPECT_EQ(ObstacleSubtypeId(true, false), StringId(u"musicObject"));
    EXPECT_EQ(ObstacleSubtypeId(false, true), StringId(u"movieObject"));
    EXPECT_TRUE(ObstacleSubtypeId(false, false).isNull());
    EXPECT_DOUBLE_EQ(ObstacleSubtypeExclusionRadius(true, false), 15.0);
    EXPECT_DOUBLE_EQ(ObstacleSubtypeExclusionRadius(false, true), 1.0);
    EXPECT_DOUBLE_EQ(ObstacleSubtypeExclusionRadius(false, false), 0.0);
}

// The obstacle being dropped has doid 900 and is passed as the one to leave out, so it does not
// block itself when the directory still lists it.
TEST(ObstacleSubtypeExclusion, AnotherObjectOfTheSubtypeNearby)
{
    const StringId music(u"musicObject");
    struct Row
    {
        const char* what;
        std::vector<std::pair<u64, const char16_t*>> things;
        bool near;
    };
    // In the second row the match comes after a movie object, so the search must go on past an
    // object of another subtype.
    const Row rows[] = {
        {"nothing", {}, false},
        {"another music object", {{5, u"movieObject"}, {6, u"musicObject"}}, true},
        {"only the obstacle itself", {{900, u"musicObject"}}, false},
        {"objects without a subtype", {{5, nullptr}}, false},
        {"the other subtype only", {{5, u"movieObject"}}, false},
    };
    for (const Row& r : rows) {
        Objects dir;
        for (const auto& [doid, subtype] : r.things)
            dir.things.push_back(std::make_unique<Objects::Thing>(doid, subtype));
        EXPECT_EQ(ObstacleSubtypeNear(&dir, Triple(1, 2, 3), 15.0, music, 900), r.near) << r.what;
        // The radius must reach the directory unchanged, because this directory returns all its
        // things for any sphere and the results alone would not show a wrong one.
        EXPECT_DOUBLE_EQ(dir.asked, 15.0) << r.what;
        // What the directory handed out is released exactly once, whether the search ends early on
        // a match or runs through to the end.
        EXPECT_EQ(dir.released, 1) << r.what;
    }
    Objects dir;
    dir.things.push_back(std::make_unique<Objects::Thing>(5, u"musicObject"));
    // A null subtype with radius 0 finds nothing although a music object is listed.
    EXPECT_FALSE(ObstacleSubtypeNear(&dir, Triple(0, 0, 0), 0.0, StringId(), 900));
    // A null directory counts as nothing nearby.
    EXPECT_FALSE(ObstacleSubtypeNear(nullptr, Triple(0, 0, 0), 15.0, music, 900));
}

}  // namespace
