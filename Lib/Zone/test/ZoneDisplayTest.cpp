// Zone display: the switches polled from the environment once a second, which zones show under
// them, the wall's ring colours, its line index list and vertices handed to the viewer, the
// placing of the viewer, and the wall's editing matrix.
#include "Zone/ZoneDisplay.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZoneApi/PixZoneViewer.h"

#include "VirtualQueue.h"
#include "ZoneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Stands in for the renderer and is its own index list, so that one object records what the zone
// sends and lends it the buffers it writes the wall into.
class RecordingViewer final : public PixZoneViewer, public PixZoneWallIndexList
{
public:
    void setContentViewProvider(ContentVp1*) override {}
    void setVisible(bool v) override { visible.push_back(v); }
    void setSphere(const Triple& c, double r) override
    {
        centre = c;
        radius = r;
    }
    void setPosition(const Triple& p) override { position = p; }
    void draw(u8* v) override
    {
        ++draws;
        drawnWith = v;
    }
    void setVertexCount(u32 n) override { vertexCount = n; }
    PixZoneWallIndexList* indexList() override { return this; }
    ZoneWallVertex* vertexList() override { return vertices.data(); }
    u16* lockIndices(u32 count) override
    {
        ++locks;
        // The list is filled with 0xFFFF, so an index the zone leaves unwritten shows up in the
        // comparison.
        indices.assign(count, 0xFFFF);
        return indices.data();
    }
    void unlockIndices() override { ++unlocks; }

    std::vector<bool> visible;
    Triple centre, position;
    double radius = 0;
    int draws = 0;
    u8* drawnWith = nullptr;
    // Starts at a count no wall here sets, so a draw that never sets the count is noticed.
    u32 vertexCount = 99999;
    std::vector<ZoneWallVertex> vertices = std::vector<ZoneWallVertex>(ZoneWallVertexCapacity);
    std::vector<u16> indices;
    int locks = 0, unlocks = 0;
};

// Sets the switches for one test and puts them back off.
struct Switches
{
    // ZoneDisplay() is shared state that outlives a test. The destructor resets it even when an
    // ASSERT leaves the test early.
    explicit Switches(ZoneDisplaySwitches s) { ZoneDisplay() = s; }
    ~Switches() { ZoneDisplay() = ZoneDisplaySwitches(); }
};

ZoneDisplaySwitches Level(int level)
{
    ZoneDisplaySwitches s;
    s.neighborhoodLevel = level;
    return s;
}

TEST(ZoneDisplaySwitches, PolledOnceASecondFromTheEnvironment)
{
    PoxHashingEnvironment* owner = NewHashingEnvironment();
    PixEnvironment* env = owner->environment();
    VirtualQueue vq;
    {
        // The inner scope ends the manager's life before the environment it polls is deleted.
        ZoneMan1 man;
        man.setEnvironment(env);
        man.setEventQueue(vq.queue());
        struct Row
        {
            u64 value;
            int level;
        };
        // Levels above 3 are held at 3, as with 7. The permission switch takes the lowest bit of
        // the same value, so it is on for 1, 3 and 7 and off for 0 and 2.
        const Row rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}};
        for (const Row& r : rows) {
            env->setIntegerVariable(ZoneDisplayNeighborhoodEnvName, r.value, true);
            env->setIntegerVariable(ZoneDisplayPermissionEnvName, r.value & 1, true);
            vq.advance(0.5);
            vq.advance(0.5);
            EXPECT_EQ(ZoneDisplay().neighborhoodLevel, r.level) << r.value;
            EXPECT_EQ(ZoneDisplay().permission, (r.value & 1) != 0);
            EXPECT_FALSE(ZoneDisplay().other);
        }
        // Not yet due half a second after a poll.
        env->setIntegerVariable(ZoneDisplayOtherEnvName, 1, true);
        vq.advance(0.5);
        EXPECT_FALSE(ZoneDisplay().other);
        vq.advance(0.5);
        EXPECT_TRUE(ZoneDisplay().other);
        // Without a queue nothing polls any more, so the switch stays on although the variable
        // goes back to 0.
        man.setEventQueue(nullptr);
        env->setIntegerVariable(ZoneDisplayOtherEnvName, 0, true);
        vq.advance(2.0);
        EXPECT_TRUE(ZoneDisplay().other);
    }
    ZoneDisplay() = ZoneDisplaySwitches();
    owner->deleteMe();
}

TEST(ZoneDisplaySwitches, NeighbourhoodLevelsShowTheirClasses)
{
    // Type 14 comes last because no level shows it. Level 1 shows 10 and 12, level 2 adds 11 and
    // 13, and level 3 adds 9 and 15.
    const int types[] = {9, 10, 11, 12, 13, 15, 14};
    // Shown per level for the types above.
    const bool shown[4][7] = {
        {false, false, false, false, false, false, false},
        {false, true, false, true, false, false, false},
        {false, true, true, true, true, false, false},
        {true, true, true, true, true, true, false},
    };
    for (int level = 0; level <= 3; ++level)
        for (int t = 0; t < 7; ++t)
            EXPECT_EQ(ZoneShown(Level(level), ZoneTypeClassOf(types[t]), false, false), shown[level][t])
                << "level " << level << " type " << types[t];
    ZoneDisplaySwitches other;
    other.other = true;
    EXPECT_TRUE(ZoneShown(other, ZoneTypeClassNone, false, false));
}

TEST(ZoneWall, RingColours)
{
    struct Row
    {
        int ring;
        u32 green;
    };
    // The shade is 255 at both edges and drops by 8 a ring towards the middle: ring 1 has 247,
    // ring 15 has 255 - 120 = 135, and ring 17, fourteen from the top, has 143. Ring 16 is the
    // darkest at 128.
    const Row rows[] = {{0, 255}, {31, 255}, {15, 135}, {16, 128}, {17, 143}, {1, 247}};
    for (const Row& r : rows)
        EXPECT_EQ((ZoneWallRingColour(r.ring, ZoneTypeClassNone, false, false) >> 8) & 0xFF, r.green) << r.ring;
    // Ring 17 by zone: 0xFF, R, G, B.
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassC, true, true), 0xFF008F8Fu);
    // Green stays at the ring's 0x8F, which is 143, while red and blue tell the zones apart.
    // Classes C and A are tried with both flags set and still get their class colour, so the class
    // wins over the flags.
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassB, false, false), 0xFFFF8FFFu);
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassA, true, true), 0xFFFF8FFFu);
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassNone, false, true), 0xFFFF8F00u);
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassNone, true, false), 0xFF008FFFu);
    EXPECT_EQ(ZoneWallRingColour(17, ZoneTypeClassNone, false, false), 0xFF008F00u);
}

class ZoneDisplayFixture : public ZoneFixture
{
protected:
    // Builds a zone through the calls a live one gets: the viewer and run mode first, then the
    // configured flag and the common record, then one step. By the time it returns, a zone that
    // the switches show has been sent to the viewer, so a test must set its switches before
    // calling this.
    Zone* ShownZone(const ZoneDaspCommon& common, u64 doid)
    {
        Zone* z = man_.newZone();
        zones_.push_back(z);
        z->setViewer(&viewer_);
        z->setDoid(doid);
        z->setDiraType(2);
        z->setRunMode(RunModeOperating);
        ZoneDasp m{};
        m.code = 33;
        m.properlyConfigured = 1;
        z->receiveMember(m);
        m = {};
        m.code = 34;
        m.common = common;
        z->receiveMember(m);
        z->step();
        return z;
    }
    void Attribute(Zone* z, int slot, u32 type, const char16_t* name, const char16_t* text)
    {
        ZoneDasp m{};
        // Attribute codes start at 44, so slot 2 is code 46.
        m.code = 44 + static_cast<u32>(slot);
        m.namedAttribute.attributeType = type;
        m.namedAttribute.attributeName = Leaky(name);
        m.namedAttribute.string = Leaky(text);
        z->receiveMember(m);
        z->step();
    }
    RecordingViewer viewer_;
};

TEST_F(ZoneDisplayFixture, PermissionAndScapeZonesShowUnderTheirSwitches)
{
    ZoneDaspCommon c = Square(300);
    // Type 12 would show at neighbourhood level 1, but the level stays 0 here, so only the
    // permission and sound switches can show the zone.
    c.zoneType = 12;
    Zone* z = ShownZone(c, 1);
    ZoneDisplaySwitches permission;
    permission.permission = true;
    ZoneDisplaySwitches sound;
    sound.sound = true;
    {
        Switches s(permission);
        EXPECT_FALSE(z->isDisplayed());
        Attribute(z, 2, 2, u"rule", u"noperm-here");
        EXPECT_TRUE(z->isDisplayed());
    }
    {
        Switches s(sound);
        // The zone still has its permission attribute from the block above, and that does not
        // count under the sound switch.
        EXPECT_FALSE(z->isDisplayed());
        Attribute(z, 3, 1, u"MusicScapeRampInTime", u"");
        EXPECT_TRUE(z->isDisplayed());
    }
    EXPECT_FALSE(z->isDisplayed());
}

TEST_F(ZoneDisplayFixture, TheWallGoesToTheViewer)
{
    ZoneDaspCommon c = Square(300);
    c.zoneType = 10;
    c.minHeight = 5999990.0;
    c.maxHeight = 6000030.0;
    Switches s(Level(1));
    Zone* z = ShownZone(c, 2);
    // The index list: 32 closed rings of 4 points.
    ASSERT_EQ(viewer_.indices.size(), 256u);
    EXPECT_EQ(viewer_.locks, 1);
    EXPECT_EQ(viewer_.unlocks, 1);
    // Each ring is a closed loop of four lines with two indices each, so a ring takes 8 entries
    // and 32 rings take 256. Ring 31 starts at vertex 31 * 4 = 124, and its last line returns
    // there.
    const std::vector<u16> ring0(viewer_.indices.begin(), viewer_.indices.begin() + 8);
    EXPECT_EQ(ring0, (std::vector<u16>{0, 1, 1, 2, 2, 3, 3, 0}));
    const std::vector<u16> ring31(viewer_.indices.end() - 8, viewer_.indices.end());
    EXPECT_EQ(ring31, (std::vector<u16>{124, 125, 125, 126, 126, 127, 127, 124}));
    // A shown clone is made visible and placed.
    ASSERT_FALSE(viewer_.visible.empty());
    EXPECT_TRUE(viewer_.visible.back());
    Triple pos;
    z->position(&pos);
    EXPECT_EQ(viewer_.position.x(), pos.x());
    EXPECT_NEAR(viewer_.centre.length(), pos.length(), 1e-6);
    EXPECT_EQ(viewer_.radius, z->boundingRadius());

    u8 verdict = 1;
    z->render(&verdict);
    EXPECT_EQ(viewer_.draws, 1);
    EXPECT_EQ(viewer_.drawnWith, &verdict);
    ASSERT_EQ(viewer_.vertexCount, 128u);
    // Ring 0 lies at the minimum height, ring 31 at the maximum, both over the polygon's points.
    for (int ring : {0, 31}) {
        for (int j = 0; j < 4; ++j) {
            const ZoneWallVertex& v = viewer_.vertices[static_cast<size_t>(ring * 4 + j)];
            // Vertices are stored relative to the zone's position, so the position is added back
            // before heights and corners are compared.
            const Triple world(v.x + pos.x(), v.y + pos.y(), v.z + pos.z());
            EXPECT_NEAR(world.length(), ring == 0 ? 5999990.0 : 6000030.0, 0.01);
            EXPECT_EQ(v.colour, ZoneWallRingColour(ring, ZoneTypeClassA, false, false));
            // The corners run (-300, -300), (300, -300), (300, 300), (-300, 300), the order in
            // which the index list joins them.
            const Triple corner = At(j == 0 || j == 3 ? -300 : 300, j < 2 ? -300 : 300, world.length());
            EXPECT_NEAR(world.x(), corner.x(), 0.01);
            EXPECT_NEAR(world.z(), corner.z(), 0.01);
        }
    }
    // Switched off: nothing drawn, and the clone is hidden at its next step.
    ZoneDisplay() = ZoneDisplaySwitches();
    // Rendering looks at the switches itself and stops drawing at once, while hiding the viewer
    // waits for the step.
    z->render(&verdict);
    EXPECT_EQ(viewer_.draws, 1);
    z->step();
    EXPECT_FALSE(viewer_.visible.back());
}

// A rectangle zone off face 0 whose record names no face: its wall stands around its position.
TEST_F(ZoneDisplayFixture, ARectangleZonesWallStandsAroundItsPosition)
{
    const Triple ground(0.0, 0.0, -6000000.0);
    CubeFacePoint fp;
    coords_->worldToCubeFace(ground, &fp);
    // The record below leaves its face at 0. Were the position on face 0 as well, the test could
    // not tell whether the wall takes its face from the position or from the record.
    ASSERT_NE(fp.face, 0);
    ZoneDaspCommon c{};
    c.active = 1;
    c.zoneType = 10;
    c.width = 100;
    c.length = 60;
    c.minHeight = 5999990.0;
    c.maxHeight = 6000030.0;
    c.pos = {ground.x(), ground.y(), ground.z()};
    Switches s(Level(1));
    Zone* z = ShownZone(c, 4);
    u8 verdict = 1;
    z->render(&verdict);
    ASSERT_EQ(viewer_.vertexCount, 128u);
    // Each corner lies as far across the surface from the position as the face point at the half
    // extents (width and length times 56.96 face units) from the position's own; ring i at its
    // height (outwards is -z here: from 5,999,990 to 6,000,030 from the centre, the position at
    // 6,000,000).
    Triple corner;
    coords_->cubeFaceToWorld(
        {fp.face, fp.x + static_cast<int>(100 * 56.96377877163566), fp.y + static_cast<int>(60 * 56.96377877163566)},
        0.0, &corner);
    corner.subtract(ground);
    const double expected = std::hypot(corner.x(), corner.y());
    // Makes sure the expected corner is really away from the position; otherwise a wall shrunk to
    // a point would pass.
    EXPECT_GT(expected, 50.0);
    for (u32 i = 0; i < viewer_.vertexCount; ++i) {
        const ZoneWallVertex& v = viewer_.vertices[i];
        const double across = std::hypot(v.x, v.y);
        EXPECT_NEAR(across, expected, 0.5) << i;
        // i / 4 is a whole-number division that gives the ring. Ring 0 lies 10 below the position,
        // which is +10 in z, and ring 31 lies 30 above it, at 10 - 40 = -30.
        EXPECT_NEAR(v.z, 10.0 - 40.0 * static_cast<double>(i / 4) / 31.0, 0.5) << i;
    }
}

TEST_F(ZoneDisplayFixture, WallMatrixSpansTheWallWithAMargin)
{
    ZoneDaspCommon c{};
    c.active = 1;
    c.width = 10;
    c.length = 15;
    c.minHeight = 5999995.0;
    c.maxHeight = 6000015.0;
    c.pos = {0.0, 6000000.0, 0.0};
    Zone* z = ShownZone(c, 3);
    Mat4Float m;
    z->wallMatrix(&m);
    // Width and length are scaled by 1.3, so 10 gives 13 and 15 gives 19.5. The height has no
    // margin: 6000015 - 5999995 = 20.
    EXPECT_FLOAT_EQ(m.element(0, 0), 13.0f);
    EXPECT_FLOAT_EQ(m.element(1, 1), 20.0f);
    EXPECT_FLOAT_EQ(m.element(2, 2), 19.5f);
    EXPECT_FLOAT_EQ(m.element(3, 0), 0.0f);
    // The middle of the wall is at 6000005, 5 above the zone's position, and up is y here because
    // the position lies on the y axis.
    EXPECT_FLOAT_EQ(m.element(3, 1), 5.0f);
    EXPECT_FLOAT_EQ(m.element(3, 2), 0.0f);
    EXPECT_FLOAT_EQ(m.element(3, 3), 1.0f);
    // A rectangle zone refills no index list.
    EXPECT_EQ(viewer_.locks, 0);
}

}  // namespace
