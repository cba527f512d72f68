// Zones and the zone manager: containment between the heights, rectangle and polygon shapes,
// priority order, attribute lookup (named attributes before opinions, opinions falling through),
// the thirty attribute slots, interior zones, names, the script view, boxes, sending members, the
// zones found in host traffic, and containment of random points against Boost.Geometry.
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include "ContentVp/ZoneCvpFactory.h"
#include "Dira/PoxSubthobMan.h"
#include "Dob/DobDasp.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Math/Extent.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "World/PixWobPresenceDirectory.h"

#include "RecordingGameKit.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "ZoneFixture.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST_F(ZoneFixture, ContainmentIncludesBothHeights)
{
    Zone* z = MakeZone(Square(1000), 7);
    ASSERT_TRUE(z->active());
    EXPECT_TRUE(z->registered());
    EXPECT_TRUE(z->contains(Triple(0, 5999990.0, 0)));
    EXPECT_TRUE(z->contains(Triple(0, 6000010.0, 0)));
    EXPECT_FALSE(z->contains(Triple(0, 5999989.99, 0)));
    EXPECT_FALSE(z->contains(Triple(0, 6000010.01, 0)));
    EXPECT_FALSE(z->contains(At(1500, 0)));
    EXPECT_EQ(ZonesAt(At(10, -10)), std::vector<PixZone*>{z});
    EXPECT_TRUE(ZonesAt(At(1500, 0)).empty());
}

TEST_F(ZoneFixture, HeightsFromTheZoneHeightWithoutAMaximum)
{
    ZoneDaspCommon c = Square(1000, 1, 0.0, 0.0);
    const Triple p = Scaled(kGround, 6000010.0);
    c.pos = {p.x(), p.y(), p.z()};
    c.zoneHeight = 6;
    Zone* z = MakeZone(c, 8);
    EXPECT_NEAR(z->minHeight(), 6000007.0, 1e-6);
    EXPECT_NEAR(z->maxHeight(), 6000013.0, 1e-6);
}

TEST_F(ZoneFixture, RectangleHalfExtentsTurnWithTheHeading)
{
    struct Case
    {
        double heading;
        double dx, dy;  // first point's offset from the centre
    };
    const double hw = 10 * 56.96377877163566, hl = 15 * 56.96377877163566;
    EXPECT_NEAR(hw, 569.6, 0.05);
    EXPECT_NEAR(hl, 854.5, 0.05);
    for (const Case& k : {Case{0.0, hw, hl}, Case{90.0, hl, -hw}}) {
        SCOPED_TRACE(k.heading);
        ZoneDaspCommon c{};
        c.active = 1;
        c.width = 10;
        c.length = 15;
        c.heading = k.heading;
        c.minHeight = 5999000;
        c.maxHeight = 6001000;
        const Triple p = Scaled(kGround, 6000000.0);
        c.pos = {p.x(), p.y(), p.z()};
        c.zonePoly.cubeFace = centre_.face;
        Zone* z = MakeZone(c, 9);
        ASSERT_EQ(z->poly().numPoints(), 4);
        const Point first = z->poly().nthPoint(1);
        EXPECT_NEAR(first.x, centre_.x + k.dx, 1.0);
        EXPECT_NEAR(first.y, centre_.y + k.dy, 1.0);
        const Point third = z->poly().nthPoint(3);
        EXPECT_NEAR(third.x, centre_.x - k.dx, 1.0);
        EXPECT_NEAR(third.y, centre_.y - k.dy, 1.0);
        EXPECT_TRUE(z->contains(At(0, 0)));
        // 700 units lie inside along the length and outside along the width.
        EXPECT_EQ(z->contains(At(0, 700)), k.heading == 0.0);
        EXPECT_EQ(z->contains(At(700, 0)), k.heading == 90.0);
    }
}

// A rectangle zone's points are taken on the face of its position: its directory sphere and its
// answers stand there, whichever face the record's polygon part names (the editor leaves it 0).
TEST_F(ZoneFixture, ARectangleZoneStandsOnTheFaceOfItsPosition)
{
    const Triple grounds[] = {{6e6, 0, 0}, {-6e6, 0, 0}, {0, 6e6, 0}, {0, -6e6, 0}, {0, 0, 6e6}, {0, 0, -6e6}};
    std::vector<u16> faces;
    u64 doid = 40;
    for (const Triple& ground : grounds) {
        CubeFacePoint fp;
        coords_->worldToCubeFace(ground, &fp);
        SCOPED_TRACE(fp.face);
        faces.push_back(fp.face);
        ZoneDaspCommon c{};
        c.active = 1;
        c.width = 100;
        c.length = 100;
        c.minHeight = 5999000;
        c.maxHeight = 6001000;
        c.pos = {ground.x(), ground.y(), ground.z()};
        Zone* z = MakeZone(c, ++doid);
        // The sphere is centred under the position; a 100 m square spans about 106 m from its centre.
        Triple d = z->boundingCentre();
        d.subtract(ground);
        EXPECT_LT(d.length(), 1.0);
        EXPECT_NEAR(z->boundingRadius(), 1.5 * 50.0 * std::sqrt(2.0), 1.0);
        const std::vector<PixZone*> here = ZonesAt(ground);
        EXPECT_EQ(here, std::vector<PixZone*>{z});
        // The same face point on face 0 is not the zone's.
        if (fp.face != 0) {
            Triple mirror;
            coords_->cubeFaceToWorld({0, fp.x, fp.y}, 0.0, &mirror);
            EXPECT_TRUE(ZonesAt(mirror).empty());
        }
        man_.deleteZone(z);
        zones_.pop_back();
    }
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(faces, (std::vector<u16>{0, 1, 2, 3, 4, 5}));
}

// A polygon zone beside a cube face's edge holds none of the points just across that edge, on
// the neighbouring face.
TEST_F(ZoneFixture, APointAcrossAFaceEdgeIsOutside)
{
    constexpr int kMax = (1 << 30) - 1;
    constexpr int kDepth = 20000, kHalf = 20000;
    u64 doid = 60;
    for (u16 face = 0; face < 6; ++face) {
        for (int edge = 0; edge < 4; ++edge) {
            SCOPED_TRACE(testing::Message() << "face " << face << " edge " << edge);
            // A square strip along the edge's middle, from the edge inwards.
            const int mid = kMax / 2;
            auto at = [&](int along, int in) -> CubeFacePoint {
                switch (edge) {
                case 0: return {face, in, mid + along};
                case 1: return {face, kMax - in, mid + along};
                case 2: return {face, mid + along, in};
                default: return {face, mid + along, kMax - in};
                }
            };
            ZoneDaspCommon c{};
            c.active = 1;
            c.usesPoly = 1;
            c.minHeight = 5990000;
            c.maxHeight = 6010000;
            c.zonePoly.cubeFace = face;
            const CubeFacePoint corners[4] = {at(-kHalf, 0), at(kHalf, 0), at(kHalf, kDepth), at(-kHalf, kDepth)};
            for (int i = 0; i < 4; ++i)
                c.zonePoly.zonePolyPoint[i] = {static_cast<u32>(corners[i].x), static_cast<u32>(corners[i].y)};
            c.zonePoly.numPoints = 4;
            Triple inside, edgePoint;
            coords_->cubeFaceToWorld(at(0, kDepth / 2), 0.0, &inside);
            coords_->cubeFaceToWorld(at(0, 0), 0.0, &edgePoint);
            c.pos = {inside.x(), inside.y(), inside.z()};
            Zone* z = MakeZone(c, ++doid);
            ASSERT_EQ(ZonesAt(inside), std::vector<PixZone*>{z});
            CubeFacePoint held = at(0, kDepth / 2);
            EXPECT_TRUE(z->containsFacePoint(held));
            held.face = static_cast<u16>((face + 1) % 6);
            EXPECT_FALSE(z->containsFacePoint(held));
            // The point as far beyond the edge as the inside point is within it.
            Triple across = edgePoint;
            across.scale(2.0);
            across.subtract(inside);
            across = Scaled(across, 6000000.0);
            CubeFacePoint fp;
            coords_->worldToCubeFace(across, &fp);
            EXPECT_NE(fp.face, face);
            EXPECT_TRUE(ZonesAt(across).empty());
            man_.deleteZone(z);
            zones_.pop_back();
        }
    }
}

// The crossing rule through the zone, on and just past each border of a square: the right and
// bottom borders (highest x, lowest y) and their corner are in, the left and top ones out.
TEST_F(ZoneFixture, BordersOfAZoneFollowTheCrossingRule)
{
    Zone* z = MakeZone(Square(10), 12);
    const struct
    {
        int dx, dy;
        bool in;
    } cases[] = {
        {0, 0, true},    {9, 9, true},    {10, 0, true},   {-10, 0, false},   {0, -10, true},
        {0, 10, false},  {10, -10, true}, {10, 10, false}, {-10, -10, false}, {11, 0, false},
        {-11, 0, false}, {0, -11, false}, {0, 11, false},  {1000, 0, false},
    };
    for (const auto& c : cases) {
        CubeFacePoint fp = centre_;
        fp.x += c.dx;
        fp.y += c.dy;
        EXPECT_EQ(z->containsFacePoint(fp), c.in) << c.dx << "," << c.dy;
    }
}

TEST_F(ZoneFixture, FewerThanTwoPointsContainNothing)
{
    ZoneDaspCommon c = Square(1000);
    c.zonePoly.numPoints = 1;
    Zone* z = MakeZone(c, 10);
    EXPECT_FALSE(z->contains(At(0, 0)));
    EXPECT_EQ(z->boundingRadius(), 0.0);
    Point lo, hi;
    EXPECT_EQ(z->faceBoundingBox(&lo, &hi), 0);
    c.zonePoly.numPoints = 0;
    Zone* empty = MakeZone(c, 11);
    EXPECT_EQ(empty->faceBoundingBox(&lo, &hi), 1);
    EXPECT_EQ(lo, (Point{0, 0}));
    EXPECT_EQ(hi, (Point{0, 0}));
}

TEST_F(ZoneFixture, PriorityOrderWithTiesInDirectoryOrder)
{
    Zone* low1 = MakeZone(Square(1000, 3), 20);
    Zone* high = MakeZone(Square(800, 5), 21);
    Zone* low2 = MakeZone(Square(900, 3), 22);
    const Triple p = At(0, 0);
    // The directory's own order of the two priority-3 zones.
    std::vector<PixZone*> lows;
    PixWobPresenceIterator* it = man_.directory()->presencesInSphere(Scaled(p, 6000000.0), 0.0);
    while (PiWobPresence* pr = it->nextPresence()) {
        auto* z = static_cast<PixZone*>(pr->presenceQueryInterface(GetStringId(u"PixZone"), -1));
        if (z != high)
            lows.push_back(z);
    }
    it->releaseIterator();
    ASSERT_EQ(lows.size(), 2u);
    EXPECT_EQ(ZonesAt(p), (std::vector<PixZone*>{high, lows[0], lows[1]}));
    EXPECT_NE(lows[0], lows[1]);
    EXPECT_TRUE((lows[0] == low1 || lows[0] == low2));
}

TEST_F(ZoneFixture, AttributesNamedFirstThenOpinionsFallingThrough)
{
    Zone* top = MakeZone(Square(1000, 9), 30);
    Zone* below = MakeZone(Square(1000, 2), 31);
    ZoneDasp m{};
    m.code = 35;
    m.permissionOpinions.Buggies = 1;     // Deny
    m.permissionOpinions.Jetpacks = 0;    // DontCare
    m.permissionOpinions.Paintguns = 2;   // Permit
    top->receiveMember(m);
    m.permissionOpinions = {};
    m.permissionOpinions.Jetpacks = 2;
    below->receiveMember(m);

    EdpropValue v;
    const Triple p = At(0, 0);
    EXPECT_EQ(man_.zoneWithAttributeAt(GetStringId(u"useBuggy"), &v, p), top);
    EXPECT_EQ(v.type, EdpropTypeNamedAttribute);
    EXPECT_EQ(v.namedAttribute.type, 1);
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"0"));
    EXPECT_EQ(man_.zoneWithAttributeAt(GetStringId(u"usePaintgun"), &v, p), top);
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"1"));
    // DontCare in the top zone lets the question reach the zone below.
    EXPECT_EQ(man_.zoneWithAttributeAt(GetStringId(u"useJetpack"), &v, p), below);
    EXPECT_EQ(man_.zoneWithAttributeAt(GetStringId(u"usePortazone"), &v, p), nullptr);

    // A named attribute "useBuggy" (any case) hides the opinion of the same zone.
    m = {};
    m.code = 44 + 4;
    m.namedAttribute.attributeType = 2;
    m.namedAttribute.attributeName = Leaky(u"USEbuggy");
    m.namedAttribute.string = Leaky(u"maybe");
    top->receiveMember(m);
    EXPECT_EQ(man_.zoneWithAttributeAt(GetStringId(u"useBuggy"), &v, p), top);
    EXPECT_EQ(v.namedAttribute.type, 2);
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"maybe"));
    StringId s;
    EXPECT_TRUE(top->stringIdAttribute(GetStringId(u"useBuggy"), &s));
    int n = 0;
    EXPECT_FALSE(top->integerAttribute(GetStringId(u"useBuggy"), &n));
    EXPECT_TRUE(top->integerAttribute(GetStringId(u"usePaintgun"), &n));
    EXPECT_EQ(n, 1);
}

TEST_F(ZoneFixture, ScapesAnswerOnlyWithAName)
{
    Zone* z = MakeZone(Square(1000), 35);
    ZoneDasp m{};
    m.code = 37;
    m.soundScapeVolume = 80;
    z->receiveMember(m);
    EdpropValue v;
    EXPECT_FALSE(z->attribute(GetStringId(u"SoundScapeVolume"), &v));
    m = {};
    m.code = 36;
    m.soundScapeName.filename = Leaky(u"birds.xmi");
    z->receiveMember(m);
    ASSERT_TRUE(z->attribute(GetStringId(u"SoundScapeVolume"), &v));
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"80"));
    ASSERT_TRUE(z->attribute(GetStringId(u"SoundScapeName"), &v));
    EXPECT_EQ(v.namedAttribute.type, 2);
    EXPECT_EQ(StringId(v.namedAttribute.value), GetStringId(u"birds.xmi"));
    EXPECT_FALSE(z->attribute(GetStringId(u"MusicScapeVolume"), &v));
}

TEST_F(ZoneFixture, ThirtySlotsThenRefused)
{
    Zone* z = MakeZone(Square(1000), 40);
    for (int i = 0; i < 30; ++i) {
        const std::u16string name = u"attr" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        const EdpropNamedAttribute a{1, Leaky(name.c_str()), Leaky(u"42")};
        EXPECT_EQ(z->setNamedAttribute(a), EdpropSetResultOk) << i;
    }
    const EdpropNamedAttribute extra{2, Leaky(u"extra"), Leaky(u"x")};
    EXPECT_EQ(z->setNamedAttribute(extra), EdpropSetResultUnidentifiableEdprop);
    EdpropValue v;
    EXPECT_FALSE(z->attribute(GetStringId(u"extra"), &v));
    // An existing name is still set in place, without regard to case.
    const EdpropNamedAttribute again{1, Leaky(u"ATTRC"), Leaky(u"7")};
    EXPECT_EQ(z->setNamedAttribute(again), EdpropSetResultOk);
    int n = 0;
    EXPECT_TRUE(z->integerAttribute(GetStringId(u"attrC"), &n));
    EXPECT_EQ(n, 7);
}

// Setting by name: a new name takes the first unused slot, a value of another type, an empty name
// or an empty value clears the slot, and clearing a slot that never had a value does nothing.
TEST_F(ZoneFixture, NamedAttributesSetAndClearedByName)
{
    Zone* z = MakeZone(Square(1000), 41);
    TestLogCapture log;
    EXPECT_EQ(z->setNamedAttribute({1, Leaky(u"speed"), Leaky(u"-12")}), EdpropSetResultOk);
    EXPECT_TRUE(log.contains(std::u16string(u"trying to Set edprop value is zone for speed")));
    EXPECT_TRUE(log.contains(std::u16string(u"couldn't find edprop for speed")));
    EXPECT_TRUE(log.contains(std::u16string(u"looking for unused edprop to use for speed")));
    EXPECT_TRUE(log.contains(std::u16string(u"set edprop for speed")));
    EXPECT_EQ(z->store().namedAttribute[0].attributeType, 1u);
    EXPECT_EQ(z->store().namedAttributeToSend[0], 1u);
    int n = 0;
    EXPECT_TRUE(z->integerAttribute(GetStringId(u"SPEED"), &n));
    EXPECT_EQ(n, -12);
    char16_t text[8];
    EXPECT_FALSE(z->stringAttribute(GetStringId(u"speed"), text, 8));  // an integer, not a string

    // A name set again finds its slot and logs no search.
    const int searches = log.count(std::u16string(u"couldn't find edprop"));
    EXPECT_EQ(z->setNamedAttribute({2, Leaky(u"Speed"), Leaky(u"fast")}), EdpropSetResultOk);
    EXPECT_EQ(log.count(std::u16string(u"couldn't find edprop")), searches);
    StringId word;
    EXPECT_TRUE(z->stringIdAttribute(GetStringId(u"speed"), &word));
    EXPECT_EQ(word, GetStringId(u"fast"));
    EXPECT_FALSE(z->integerAttribute(GetStringId(u"speed"), &n));
    // The text into a buffer, cut to its size and always ended.
    ASSERT_TRUE(z->stringAttribute(GetStringId(u"SPEED"), text, 8));
    EXPECT_EQ(std::u16string(text), u"fast");
    ASSERT_TRUE(z->stringAttribute(GetStringId(u"speed"), text, 3));
    EXPECT_EQ(std::u16string(text), u"fa");
    EXPECT_FALSE(z->stringAttribute(GetStringId(u"speed"), text, 0));

    // An empty value clears it; the slot is free again.
    EXPECT_EQ(z->setNamedAttribute({2, Leaky(u"speed"), Leaky(u"")}), EdpropSetResultOk);
    EdpropValue v;
    EXPECT_FALSE(z->attribute(GetStringId(u"speed"), &v));
    EXPECT_EQ(z->store().namedAttribute[0].attributeType, 0u);
    EXPECT_EQ(z->setNamedAttribute({1, Leaky(u"other"), Leaky(u"3")}), EdpropSetResultOk);
    EXPECT_EQ(z->store().namedAttribute[0].attributeName, StringIdToStringIdLeaky(GetStringId(u"other")));

    // Clearing a name no slot holds lands on a slot that never had a value: nothing changes.
    EXPECT_EQ(z->setNamedAttribute({0, Leaky(u"ghost"), Leaky(u"")}), EdpropSetResultOk);
    EXPECT_EQ(z->store().namedAttributePresent[1], 0u);
    EXPECT_EQ(z->store().namedAttributeToSend[1], 0u);
}

TEST_F(ZoneFixture, InteriorZonesAndOwners)
{
    ZoneDaspCommon c = Square(300);
    c.interior = 1;
    Zone* house = MakeZone(c, 50);
    const Triple inside = At(0, 0), inside2 = At(100, 100), outside = At(2000, 0), outside2 = At(-2000, 0);
    EXPECT_TRUE(man_.sameInteriorOrOwner(outside, outside2, 999));
    EXPECT_TRUE(man_.sameInteriorOrOwner(inside, inside2, 999));
    EXPECT_FALSE(man_.sameInteriorOrOwner(inside, outside, 999));
    EXPECT_TRUE(man_.sameInteriorOrOwner(inside, outside, 50));
    EXPECT_TRUE(man_.sameInteriorOrOwner(outside, inside, 50));
    PixZone* z = nullptr;
    EXPECT_TRUE(man_.interiorZoneAt(inside, &z));
    EXPECT_EQ(z, house);
    EXPECT_FALSE(man_.onewayZoneAt(inside, &z));
    EXPECT_EQ(z, nullptr);
}

TEST_F(ZoneFixture, ZoneNamedIgnoresCase)
{
    ZoneDaspCommon c = Square(300);
    c.name = Leaky(u"Town Square");
    Zone* z = MakeZone(c, 60);
    EXPECT_EQ(man_.zoneNamed(u"town SQUARE"), z);
    EXPECT_EQ(man_.zoneNamed(u"Town"), nullptr);
}

TEST_F(ZoneFixture, ScriptViewAttributes)
{
    Zone* z = MakeZone(Square(1000), 70);
    z->setNamedAttribute({1, Leaky(u"owner"), Leaky(u"1234")});
    z->setNamedAttribute({2, Leaky(u"motto"), Leaky(u"hello")});
    z->step();
    PixZsZone* info = man_.zoneInfoAt(At(0, 0));
    TestLogCapture log;
    man_.setLogAttributeLookups(true);
    const ScriptValue owner = info->attr(u"owner");
    ASSERT_TRUE(owner.isNumber());
    EXPECT_EQ(static_cast<double>(owner), 1234.0);
    const ScriptValue motto = info->attr(u"motto");
    ASSERT_TRUE(motto.isString());
    EXPECT_EQ(std::u16string(static_cast<const WChar*>(motto)), u"hello");
    EXPECT_TRUE(info->attr(u"nothing").isNil());
    EXPECT_TRUE(log.contains(std::u16string(u"ZoneInfo::attr() - Attr[nothing] not found")));
    EXPECT_TRUE(log.contains(std::u16string(u"ZoneInfo::attr() - Attr[owner] found in Zone[70]")));
    delete static_cast<ZoneInfo*>(info);
}

TEST_F(ZoneFixture, BoxesWithAMargin)
{
    Zone* z = MakeZone(Square(1000), 80);
    Extent box;
    box.set(Triple(-1, -1, -1), Triple(1, 1, 1));
    const Triple mid = At(0, 0);
    EXPECT_TRUE(z->containsBox(box, mid, FastOri::identity(), 0.0));
    // Near the top the box's upper corners rise above the maximum unless the margin allows them.
    const Triple high = At(0, 0, 6000009.5);
    EXPECT_FALSE(z->containsBox(box, high, FastOri::identity(), 0.0));
    EXPECT_TRUE(z->containsBox(box, high, FastOri::identity(), 2.0));
    // Outside the polygon no margin helps.
    EXPECT_FALSE(z->containsBox(box, At(5000, 0), FastOri::identity(), 100.0));
}

TEST_F(ZoneFixture, PolygonPointsRefusedAfterSixteen)
{
    Zone* z = man_.newZone();
    zones_.push_back(z);
    TestLogCapture log;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(z->addZonePolyPoint(CubeFacePoint{2, 100 + i, 200}));
    EXPECT_FALSE(z->addZonePolyPoint(CubeFacePoint{2, 999, 999}));
    EXPECT_EQ(z->store().common.zonePoly.numPoints, 16u);
    EXPECT_EQ(z->store().common.zonePoly.cubeFace, 2u);
    EXPECT_EQ(z->store().common.usesPoly, 1u);
    EXPECT_TRUE(log.contains(std::u16string(u"refused")));
    z->clearZonePoly();
    EXPECT_EQ(z->store().common.zonePoly.numPoints, 0u);
    EXPECT_EQ(z->store().common.usesPoly, 1u);
}

class ManListener final : public PixZoneManListener
{
public:
    void onZoneManChanged(PixZoneMan*) override { ++calls; }
    int calls = 0;
};

std::vector<u8> StandardPart(const DobStandardDasp& r)
{
    std::vector<u8> out(512);
    out.resize(DobStandardDaspMarshal(r, out.data(), 512));
    return out;
}

TEST_F(ZoneFixture, DirectoryZonesFromHostTraffic)
{
    ManListener listener;
    man_.addZoneManListener(&listener);
    TestLogCapture log;
    DobStandardDasp types{};
    types.code = 11;
    types.daspDistTypes.interestingSubthobs.count = 2;
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].subthobType = 0;
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].baseDupCode = 100;
    types.daspDistTypes.interestingSubthobs.subthobInfo[1].subthobType = 1;
    types.daspDistTypes.interestingSubthobs.subthobInfo[1].baseDupCode = 0x8000;  // offset 128
    const std::vector<u8> typeBytes = StandardPart(types);
    ASSERT_FALSE(typeBytes.empty());
    man_.onRecordPart(77, 11, typeBytes.data() + 1, static_cast<unsigned>(typeBytes.size() - 1));
    const std::vector<Zone*> made = man_.directoryZonesOf(77);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->directoryZone());
    EXPECT_EQ(made[0]->daspCodeBase(), 0x8000u);
    EXPECT_TRUE(log.contains(std::u16string(u"ZoneMan: created zone 77, requesting all dasps")));

    // Members under the helper's code base reach the zone; the common part places it at once.
    ZoneDasp m{};
    m.code = 0x8000 + 33;
    m.properlyConfigured = 1;
    std::vector<u8> bytes(256);
    bytes.resize(ZoneDaspMarshal(m, bytes.data(), 256));
    man_.onRecordPart(77, m.code, bytes.data() + 2, static_cast<unsigned>(bytes.size() - 2));
    m = {};
    m.code = 0x8000 + 34;
    m.common = Square(500);
    bytes.resize(256);
    bytes.resize(ZoneDaspMarshal(m, bytes.data(), 256));
    man_.onRecordPart(77, m.code, bytes.data() + 2, static_cast<unsigned>(bytes.size() - 2));
    EXPECT_EQ(ZonesAt(At(0, 0)), std::vector<PixZone*>{made[0]});
    // A part under another code base is not this zone's.
    m.code = 0x6400 + 34;
    m.common.interior = 1;
    bytes.resize(256);
    bytes.resize(ZoneDaspMarshal(m, bytes.data(), 256));
    man_.onRecordPart(77, m.code, bytes.data() + 2, static_cast<unsigned>(bytes.size() - 2));
    EXPECT_FALSE(made[0]->interior());

    // A second listing for a known doid makes nothing new.
    man_.onRecordPart(77, 11, typeBytes.data() + 1, static_cast<unsigned>(typeBytes.size() - 1));
    EXPECT_EQ(man_.directoryZonesOf(77).size(), 1u);

    // "corpse" removes the zones and tells the listeners.
    const int before = listener.calls;
    DobStandardDasp corpse{};
    corpse.code = 0;
    corpse.dStatic.clide = Leaky(u"corpse");
    const std::vector<u8> corpseBytes = StandardPart(corpse);
    man_.onRecordPart(77, 0, corpseBytes.data() + 1, static_cast<unsigned>(corpseBytes.size() - 1));
    EXPECT_TRUE(man_.directoryZonesOf(77).empty());
    EXPECT_TRUE(ZonesAt(At(0, 0)).empty());
    EXPECT_EQ(listener.calls, before + 1);
    man_.removeZoneManListener(&listener);
}

TEST_F(ZoneFixture, EmptyClassIdAlsoRemoves)
{
    DobStandardDasp types{};
    types.code = 11;
    types.daspDistTypes.interestingSubthobs.count = 1;
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].subthobType = 1;
    types.daspDistTypes.interestingSubthobs.subthobInfo[0].baseDupCode = 3;
    const std::vector<u8> typeBytes = StandardPart(types);
    man_.onRecordPart(5, 11, typeBytes.data() + 1, static_cast<unsigned>(typeBytes.size() - 1));
    ASSERT_EQ(man_.directoryZonesOf(5).size(), 1u);
    DobStandardDasp named{};
    named.code = 0;
    named.dStatic.clide = Leaky(u"chair");
    std::vector<u8> b = StandardPart(named);
    man_.onRecordPart(5, 0, b.data() + 1, static_cast<unsigned>(b.size() - 1));
    EXPECT_EQ(man_.directoryZonesOf(5).size(), 1u);
    named.dStatic.clide = Leaky(u"");
    b = StandardPart(named);
    man_.onRecordPart(5, 0, b.data() + 1, static_cast<unsigned>(b.size() - 1));
    EXPECT_TRUE(man_.directoryZonesOf(5).empty());
}

// The listing holds at most 15 helpers (a 4-bit count): all 15 become zones, each taking the
// members under its own code base.
TEST_F(ZoneFixture, FifteenHelpersOfOneObject)
{
    DobStandardDasp types{};
    types.code = 11;
    types.daspDistTypes.interestingSubthobs.count = 15;
    for (u32 i = 0; i < 15; ++i) {
        types.daspDistTypes.interestingSubthobs.subthobInfo[i].subthobType = 1;
        types.daspDistTypes.interestingSubthobs.subthobInfo[i].baseDupCode = (128 + i) << 8;  // whole codes
    }
    const std::vector<u8> typeBytes = StandardPart(types);
    man_.onRecordPart(8, 11, typeBytes.data() + 1, static_cast<unsigned>(typeBytes.size() - 1));
    const std::vector<Zone*> made = man_.directoryZonesOf(8);
    ASSERT_EQ(made.size(), 15u);
    ZoneDasp m{};
    m.code = ((128 + 14) << 8) + 33;
    m.properlyConfigured = 1;
    std::vector<u8> bytes(256);
    bytes.resize(ZoneDaspMarshal(m, bytes.data(), 256));
    man_.onRecordPart(8, m.code, bytes.data() + 2, static_cast<unsigned>(bytes.size() - 2));
    for (u32 i = 0; i < 15; ++i) {
        EXPECT_EQ(made[i]->daspCodeBase(), (128 + i) << 8);
        EXPECT_EQ(made[i]->store().properlyConfigured, i == 14 ? 1u : 0u) << i;
    }
}

// A zone that a world object carries answers its presence's step from the world-object clock
// through its content view provider, and its orientation; a directory zone has no provider and
// answers step 0.
TEST_F(ZoneFixture, PresenceStepFromTheProvidersClock)
{
    PoxHashingEnvironment* env = NewHashingEnvironment();
    TestWobClock clock;
    clock.currentStepNumber = 4321;
    SetWobClock(env->environment(), &clock);
    ZoneCvpFactory* cvps = NewZoneCvpFactory();
    man_.setContentViewProviderFactory(cvps);
    Zone* carried = man_.newZone();
    ASSERT_NE(carried->contentVp(), nullptr);
    carried->setEnvironment(env->environment());
    carried->setDoid(9);
    carried->setRunMode(RunModeOperating);
    PiWobPresence* presence = carried;
    EXPECT_EQ(presence->presenceCurrentStep(), 4321u);
    clock.advance();
    EXPECT_EQ(presence->presenceCurrentStep(), 4322u);
    EXPECT_EQ(presence->presenceStep(), 4322u);
    FastOri turned;
    turned.setHpr(90.0, 0.0, 0.0);
    carried->setOri(turned);
    FastOri o = FastOri::identity();
    EXPECT_EQ(presence->presenceOrientationAt(1, &o), 0);
    Triple moved = turned.right();
    moved.subtract(Triple(1, 0, 0));
    ASSERT_GT(moved.length(), 1.0);  // a quarter turn moves the right axis
    for (const auto& axes : {std::pair{o.right(), turned.right()}, std::pair{o.up(), turned.up()}}) {
        EXPECT_NEAR(axes.first.x(), axes.second.x(), 1e-12);
        EXPECT_NEAR(axes.first.y(), axes.second.y(), 1e-12);
        EXPECT_NEAR(axes.first.z(), axes.second.z(), 1e-12);
    }
    carried->setRunMode(RunModeFrozen);
    man_.deleteZone(carried);

    Zone directory(&man_, true);
    directory.setDoid(10);
    EXPECT_EQ(directory.contentVp(), nullptr);
    EXPECT_EQ(static_cast<PiWobPresence*>(&directory)->presenceCurrentStep(), 0u);
    man_.setContentViewProviderFactory(nullptr);
    cvps->deleteMe();
    env->deleteMe();
}

// A position nearer the centre than 1,000,000 m is warned of, received or set, and still taken.
TEST_F(ZoneFixture, PositionsNearTheCentreAreWarnedOfAndKept)
{
    TestLogCapture log;
    ZoneDaspCommon c = Square(1000);
    c.pos = {0.0, 100.0, 0.0};
    Zone* z = MakeZone(c, 12);
    EXPECT_EQ(log.count(std::u16string(u"CLOB for doid 12, got warehouseDigestCommon, new pos = ( 0.000000, "
                                       u"100.000000, 0.000000 ), old = ( 0.000000, 0.000000, 0.000000 )"),
                        4),
              1);
    Triple p;
    z->position(&p);
    EXPECT_EQ(p.y(), 100.0);

    z->setDiraType(1);
    z->setPos(Triple(0.0, 0.0, 5.0));
    EXPECT_EQ(log.count(std::u16string(u"SOB for doid 12, got setPos( 0.000000, 0.000000, 5.000000 ), warehouse = ( "
                                       u"0.000000, 100.000000, 0.000000 )"),
                        4),
              1);
    z->position(&p);
    EXPECT_EQ(p.z(), 5.0);
    EXPECT_EQ(z->store().common.pos.zPos, 5.0);
    // The set position is digested at once, and warned of as received too.
    EXPECT_EQ(log.count(std::u16string(u"got warehouseDigestCommon, new pos = ( 0.000000, 0.000000, 5.000000 )")), 1);
    // A position on the surface is not warned of.
    const int warnings = log.count(std::u16string(u"bug 35601"));
    z->setPos(kGround);
    EXPECT_EQ(log.count(std::u16string(u"bug 35601")), warnings);
}

// A carrying object that answers the game kit's face by its interface name.
class KitCarrier final : public PixSubthobUser
{
public:
    void* queryInterface(const StringId& name, s32 index) override
    {
        asked.emplace_back(name.chars(), index);
        return answer && name == InterfaceStringId<PixGameKitFramework>() ? static_cast<PixGameKitFramework*>(&kit)
                                                                          : nullptr;
    }
    RecordingGameKit kit;
    bool answer = true;
    std::vector<std::pair<std::u16string, s32>> asked;
};

// setActive stores the flag and marks the common part for sending; then a game kit that the
// zone's user answers is told to look its activity zone up again, on and off alike.
TEST_F(ZoneFixture, SetActiveMarksTheCommonPartAndAsksTheGameKit)
{
    ZoneDaspCommon c = Square(1000);
    c.active = 0;
    Zone* z = MakeZone(c, 13);
    EXPECT_FALSE(z->active());
    z->setActive(true);
    EXPECT_EQ(z->store().common.active, 1u);
    EXPECT_EQ(z->store().commonToSend, 1u);
    EXPECT_TRUE(z->active());

    KitCarrier carrier;
    z->subthob()->setUser(&carrier);
    z->setActive(false);
    EXPECT_FALSE(z->active());
    EXPECT_EQ(carrier.kit.activityZoneRefreshes, 1u);
    ASSERT_EQ(carrier.asked.size(), 1u);
    EXPECT_EQ(carrier.asked[0], (std::pair<std::u16string, s32>{InterfaceStringId<PixGameKitFramework>().chars(), 0}));
    z->setActive(true);
    EXPECT_EQ(carrier.kit.activityZoneRefreshes, 2u);

    // A user without a kit is asked and nothing else happens.
    carrier.answer = false;
    z->setActive(false);
    EXPECT_EQ(carrier.asked.size(), 3u);
    EXPECT_EQ(carrier.kit.activityZoneRefreshes, 2u);
    EXPECT_EQ(z->store().common.active, 0u);
    z->subthob()->setUser(nullptr);
}

// A carrying object that answers the activity zone's face by its name.
class ActivityCarrier final : public PixSubthobUser
{
public:
    void* queryInterface(const StringId& name, s32 index) override
    {
        asked.emplace_back(name.chars(), index);
        return answer && name == GetStringId(u"PixActivityZone") ? this : nullptr;
    }
    bool answer = true;
    std::vector<std::pair<std::u16string, s32>> asked;
};

// The zone has an activity zone exactly when its carrying object answers that face.
TEST_F(ZoneFixture, AnActivityZoneIsTheCarryingObjects)
{
    Zone* z = MakeZone(Square(1000), 14);
    EXPECT_FALSE(z->hasActivityZone()) << "no carrying object";
    ActivityCarrier carrier;
    z->subthob()->setUser(&carrier);
    EXPECT_TRUE(z->hasActivityZone());
    ASSERT_EQ(carrier.asked.size(), 1u);
    EXPECT_EQ(carrier.asked[0], (std::pair<std::u16string, s32>{u"PixActivityZone", 0}));
    carrier.answer = false;
    EXPECT_FALSE(z->hasActivityZone());
    EXPECT_EQ(carrier.asked.size(), 2u);
    z->subthob()->setUser(nullptr);
    EXPECT_FALSE(z->hasActivityZone());
    EXPECT_EQ(carrier.asked.size(), 2u);
}

class CarryingObject final : public PixSubthobUser
{
public:
    void* queryInterface(const StringId& name, s32 index) override
    {
        asked.emplace_back(name.chars(), index);
        return name == GetStringId(u"PiZoneTravelZone") ? this : nullptr;
    }
    std::vector<std::pair<std::u16string, s32>> asked;
};

// A carrying object's subthob manager configures, steps and releases the zone through its subthob
// face; the zone forwards the faces it lacks to the manager's user.
TEST_F(ZoneFixture, ASubthobManagerCarriesTheZone)
{
    Zone* z = man_.newZone();
    EXPECT_EQ(z->getInterface("PixSubthob", 0), static_cast<void*>(z->subthob()));
    EXPECT_EQ(z->getInterface("PixSubthob", -1), static_cast<void*>(z->subthob()));
    EXPECT_EQ(z->subthob()->queryInterface(GetStringId(u"PixZone"), 0), static_cast<void*>(static_cast<PixZone*>(z)));
    PoxHashingEnvironment* env = NewHashingEnvironment();
    CarryingObject carrier;
    PoxSubthobMan* parts = NewSubthobMan();
    parts->setUser(&carrier);
    parts->setEnvironment(env->environment());
    parts->setDoid(31);
    parts->setDiraType(2);
    ASSERT_TRUE(parts->addSubthob(z->subthob()));
    EXPECT_EQ(z->environment(), env->environment());
    EXPECT_EQ(z->doid(), 31u);
    EXPECT_EQ(z->diraType(), 2);
    // Not ready until its common part is in.
    EXPECT_FALSE(parts->readyToGoOperating());
    ZoneDasp m{};
    m.code = 33;
    m.properlyConfigured = 1;
    z->receiveMember(m);
    m = {};
    m.code = 34;
    m.common = Square(1000);
    z->receiveMember(m);
    EXPECT_TRUE(parts->readyToGoOperating());
    parts->setRunMode(RunModeOperating);
    EXPECT_EQ(z->runModeValue(), RunModeOperating);
    EXPECT_EQ(z->subthob()->runMode(), RunModeOperating);
    parts->step();
    EXPECT_FALSE(z->dirty());
    EXPECT_EQ(ZonesAt(At(0, 0)), std::vector<PixZone*>{z});
    // Faces the zone lacks are the carrier's, asked by name.
    EXPECT_EQ(z->getInterface("PiZoneTravelZone", -1), static_cast<void*>(&carrier));
    ASSERT_FALSE(carrier.asked.empty());
    EXPECT_EQ(carrier.asked.back(), (std::pair<std::u16string, s32>{u"PiZoneTravelZone", -1}));
    EXPECT_EQ(z->getInterface("PixSubthob", 1), nullptr);
    // Releasing the manager releases the zone, which leaves the directory.
    parts->release();
    EXPECT_TRUE(ZonesAt(At(0, 0)).empty());
    env->deleteMe();
}

class CountingClient final : public PixZoneClient
{
public:
    void onZone(PixZone* zone) override { told.push_back(zone); }
    std::vector<PixZone*> told;
};

// The zone face's smaller answers: the client told at registration and at each new club id, the
// type pairs, the comment, the providers only with their names, and the bounding sphere.
TEST_F(ZoneFixture, ClientTypesProvidersAndBoundingSphere)
{
    ZoneDaspCommon c = Square(1000);
    Zone* z = MakeZone(c, 21);
    CountingClient client;
    z->setZoneClient(&client);
    ASSERT_EQ(client.told.size(), 1u);
    EXPECT_EQ(client.told[0], static_cast<PixZone*>(z));
    ZoneDasp m{};
    m.code = 32;
    m.zoneClubId = 555;
    z->receiveMember(m);
    EXPECT_EQ(z->zoneClubId(), 555u);
    EXPECT_EQ(client.told.size(), 2u);
    z->receiveMember(m);  // the same id again
    EXPECT_EQ(client.told.size(), 2u);
    z->clearZoneClient();
    m.zoneClubId = 556;
    z->receiveMember(m);
    EXPECT_EQ(client.told.size(), 2u);

    const struct
    {
        int zoneType, asked;
        bool matches;
    } types[] = {{10, 11, true}, {12, 13, true}, {10, 13, false}, {12, 11, false},
                 {11, 11, false}, {13, 13, false}, {9, 15, false}, {10, 10, false}};
    for (const auto& t : types) {
        c.zoneType = static_cast<u32>(t.zoneType);
        m = {};
        m.code = 34;
        m.common = c;
        z->receiveMember(m);
        EXPECT_EQ(z->zoneType(), t.zoneType);
        EXPECT_EQ(z->matchesZoneType(t.asked), t.matches) << t.zoneType << " " << t.asked;
    }
    EXPECT_EQ(z->comment(), GetStringId(u"Zone Comment"));

    EXPECT_EQ(z->getInterface("PiZoneEnvironmentProvider", 0), nullptr);
    EXPECT_EQ(z->getInterface("PiZoneWeatherProvider", 0), nullptr);
    c.zoneEnvControlScript = Leaky(u"lights.zs");
    c.zoneWeatherName = Leaky(u"fog");
    m.common = c;
    z->receiveMember(m);
    auto* env = static_cast<PiZoneEnvironmentProvider*>(z->getInterface("PiZoneEnvironmentProvider", 0));
    auto* weather = static_cast<PiZoneWeatherProvider*>(z->getInterface("PiZoneWeatherProvider", 0));
    ASSERT_EQ(env, z->environmentProviderFace());
    ASSERT_EQ(weather, z->weatherProviderFace());
    EXPECT_EQ(env->doid(), 21u);
    EXPECT_EQ(env->envControlScriptName(), GetStringId(u"lights.zs"));
    EXPECT_EQ(weather->weatherName(), GetStringId(u"fog"));

    // A square of half side 1,000 face units: its centroid on the surface, its radius 1.5 x
    // 0.008777508 x the corner's distance (sqrt(2,000,000)).
    z->step();
    EXPECT_NEAR(z->boundingRadius(), 18.619906286157512, 1e-9);
    EXPECT_NEAR(z->boundingCentre().length(), 6000000.0, 1e-6);
    CubeFacePoint centroid;
    coords_->worldToCubeFace(z->boundingCentre(), &centroid);
    EXPECT_EQ(centroid.face, centre_.face);
    EXPECT_NEAR(centroid.x, centre_.x, 1);
    EXPECT_NEAR(centroid.y, centre_.y, 1);
}

TEST(ZoneClamp, ClampWithinZoneHeights)
{
    ZoneMan1 man;
    Zone* z = man.newZone();
    ZoneDasp m{};
    m.code = 34;
    m.common.maxHeight = 110;
    m.common.minHeight = 100;
    z->receiveMember(m);
    const Triple up(0, 1, 0);
    Triple p(3, 90, 4);
    ClampWithinZoneHeights(&p, z, up);
    EXPECT_EQ(p.y(), 100.0);
    p = Triple(3, 120, 4);
    ClampWithinZoneHeights(&p, z, up);
    EXPECT_EQ(p.y(), 110.0);
    p = Triple(3, 105, 4);
    ClampWithinZoneHeights(&p, z, up);
    EXPECT_EQ(p.y(), 105.0);
    EXPECT_EQ(p.x(), 3.0);
    man.deleteZone(z);
}

// Containment of 1,000 random points in random star-shaped polygons of 3 to 16 points against
// Boost.Geometry, away from the edges.
TEST(ZonePolygon, RandomPointsAgreeWithBoostGeometry)
{
    namespace bg = boost::geometry;
    using BPoint = bg::model::d2::point_xy<double>;
    using BPolygon = bg::model::polygon<BPoint, false, false>;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0, inside = 0;
    for (int poly = 0; poly < 50; ++poly) {
        const int n = 3 + static_cast<int>(rng() % 14);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(unit(rng) * 6.283185307179586);
        std::sort(angles.begin(), angles.end());
        Poly p;
        BPolygon b;
        bg::model::linestring<BPoint> ring;
        for (double a : angles) {
            const double r = 5000.0 + 45000.0 * unit(rng);
            const Point q{50000 + static_cast<int>(r * std::cos(a)), 50000 + static_cast<int>(r * std::sin(a))};
            p.addPoint(q);
            bg::append(b.outer(), BPoint(q.x, q.y));
            ring.push_back(BPoint(q.x, q.y));
        }
        ring.push_back(ring.front());
        for (int k = 0; k < 20; ++k) {
            const int x = static_cast<int>(unit(rng) * 100000), y = static_cast<int>(unit(rng) * 100000);
            if (bg::distance(BPoint(x, y), ring) < 2.0)
                continue;
            const bool expected = bg::within(BPoint(x, y), b);
            EXPECT_EQ(p.inside(x, y), expected) << poly << " " << x << "," << y;
            ++checked;
            inside += expected ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 950);
    EXPECT_GT(inside, 100);
}

// On the edges the crossing test counts the right and bottom borders in and the left and top out.
TEST(ZonePolygon, EdgeRule)
{
    Poly p;
    for (const Point q : {Point{0, 0}, Point{10, 0}, Point{10, 10}, Point{0, 10}})
        p.addPoint(q);
    EXPECT_TRUE(p.inside(5, 5));
    EXPECT_FALSE(p.inside(0, 5));
    EXPECT_TRUE(p.inside(10, 5));
}

}  // namespace
