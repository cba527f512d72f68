// The piece's trigger polygons: entries from the class table, polygons laid out by model nodes, and
// the collider's reports of participants touching them.
#include "GamePieceTestSupport.h"
#include "TestLogCapture.h"

#include <cmath>

namespace {

// Both numbers count from 1, as in the model's node names. The text is plain ASCII, so widening it
// character by character is enough.
std::u16string PolyNode(int n, int j)
{
    const std::string name = "CollPoly" + std::to_string(n) + "_" + std::to_string(j);
    return std::u16string(name.begin(), name.end());
}

// The square 0..1 x 0..1 at z = 0 facing +z, as nodes "CollPoly<n>_1".."CollPoly<n>_4".
void AddSquare(MapNodes* nodes, int n, double x0 = 0)
{
    const Triple corners[4] = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0 + 1, 1, 0}, {x0, 1, 0}};
    for (int j = 0; j < 4; ++j)
        nodes->add(PolyNode(n, j + 1), corners[j]);
}

// Drives the collider directly, with no piece around it: the class table comes from script text,
// the corners from a node map, and the owner both supplies participant numbers and records the
// reports.
class GamePieceCollisionPolygonsTest : public ::testing::Test
{
protected:
    // 77 is the object id the tests register as a participant. With radius 0.25, a centre 0.1 in
    // front of a square touches it and one at 0.5 doesn't.
    CollisionColliderActor actor(u64 step, u64 doid = 77) const
    {
        CollisionColliderActor a;
        a.doid = doid;
        a.step = step;
        a.radius = 0.25;
        return a;
    }
    static CollisionColliderMotion at(const Triple& p, const Triple& velocity = Triple(0, 0, 0))
    {
        CollisionColliderMotion m;
        m.position = p;
        m.velocity = velocity;
        m.radius = 9;  // the actor's radius counts, not the motion's
        return m;
    }

    // The collider holds a pointer to the owner and is declared last, so it is destroyed first,
    // while the owner still exists.
    ScriptTables script;
    RecordingColliderOwner owner;
    MapNodes nodes;
    GamePieceCollisionPolygons polygons{&owner};
};

// Keys count from 1 and polygon indices from 0, so collPoly10 is polygon 9. The value 261 keeps
// its low 8 bits: 261 - 256 = 5. collPoly2 is skipped because its value is no number, and
// collPoly11 lies beyond the keys that are read.
TEST_F(GamePieceCollisionPolygonsTest, EntriesComeFromNumberedKeysOnlyWithAModel)
{
    polygons.configure(script.eval("{ model = 'goal', collPoly1 = 3, collPoly4 = 261, collPoly10 = 9, collPoly11 = 1,"
                                   " collPoly2 = 'x' }"),
                       u"goal");
    // New entries go to the front: the last key read comes first; detector numbers keep 8 bits.
    std::vector<std::pair<int, int>> got;
    for (const GamePieceCollPoly& e : polygons.entries()) {
        got.emplace_back(e.polygon, e.detector);
        EXPECT_FALSE(e.enabled);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{9, 9}, {3, 5}, {0, 3}}));
    // The shared geometry is named after the class name passed in and the index from 0.
    EXPECT_EQ(std::u16string(polygons.entries().back().instance->geometry->name()), u"goal_0");

    // Configuring again replaces the earlier entries; the geometry count of 0 shows that their
    // polygons were given back too.
    polygons.configure(script.eval("{ collPoly1 = 3 }"), u"goal");
    EXPECT_TRUE(polygons.entries().empty()) << "no model, no polygons";
    EXPECT_EQ(polygons.geometryCount(), 0u);
}

TEST_F(GamePieceCollisionPolygonsTest, BuildEnablesCompletePolygonsAndLogsTheShortAndTheLong)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 1, collPoly2 = 2, collPoly3 = 3 }"), u"m");
    // Polygon 1: exactly 16 vertices on a circle of radius 2; polygon 2: 17; polygon 3: two.
    for (int n = 1; n <= 2; ++n)
        for (int j = 1; j <= 15 + n; ++j) {
            // Evenly spaced corners, 16 for polygon 1 and 17 for polygon 2, so no three in a row
            // are collinear and the corner count alone decides the outcome.
            const double a = 2 * M_PI * (j - 1) / (15 + n);
            nodes.add(PolyNode(n, j), Triple(2 * std::cos(a), 2 * std::sin(a), 0));
        }
    nodes.add(u"CollPoly3_1", Triple(0, 0, 0));
    nodes.add(u"CollPoly3_2", Triple(3, 4, 0));
    TestLogCapture log(u"GameKit");
    polygons.build(&nodes, u"net");
    std::map<int, bool> enabled;
    for (const GamePieceCollPoly& e : polygons.entries())
        enabled[e.polygon + 1] = e.enabled;
    // A polygon that is too long is cut to 16 corners and still works; one with fewer than three
    // can't be laid out and stays disabled.
    EXPECT_EQ(enabled, (std::map<int, bool>{{1, true}, {2, true}, {3, false}}));
    EXPECT_TRUE(log.has(u"tag=04cec6ef CollPoly2 contains more than 16 vertices, truncating (collision may not be "
                        u"shaped properly in net)\n",
                        2));
    EXPECT_TRUE(log.has(u"tag=bc499d3a collPoly3 defined in script but CollPoly3_3 not found in skeleton (net)\n", 2));
    EXPECT_EQ(log.lines.size(), 2u) << "16 vertices build silently";
    // The farthest vertex of any entry, the disabled one's included: (3, 4, 0).
    EXPECT_DOUBLE_EQ(polygons.boundingRadius(), 5.0);
}

// The first three corners lie on the x axis, so the first two edges have a zero cross product and
// give no plane normal.
TEST_F(GamePieceCollisionPolygonsTest, CollinearPolygonStaysDisabledWithALogLine)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 1 }"), u"m");
    nodes.add(u"CollPoly1_1", Triple(0, 0, 0));
    nodes.add(u"CollPoly1_2", Triple(1, 0, 0));
    nodes.add(u"CollPoly1_3", Triple(2, 0, 0));
    TestLogCapture log(u"GameKit");
    polygons.build(&nodes, u"bar");
    EXPECT_FALSE(polygons.entries().front().enabled);
    EXPECT_TRUE(log.has(u"CollPoly1 has collinear first vertices and stays disabled (bar)\n", 2));
    owner.participants[77] = 144;
    // The participant is known and the ball is within reach of the corners, so the disabled entry
    // is what keeps the report away.
    polygons.collide(actor(1), at(Triple(1, 0, 0.1)));
    EXPECT_TRUE(owner.reports.empty());
}

// A contact outlives a short absence, so an actor hovering at the edge of a polygon doesn't report
// again and again. The two returns sit on both sides of the limit: a gap of 30 steps is still the
// same contact, 31 is a new one.
TEST_F(GamePieceCollisionPolygonsTest, OneReportWhileInsideAndAnotherOnlyAfterThirtyStepsAway)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 6 }"), u"m");
    AddSquare(&nodes, 1);
    polygons.build(&nodes, u"pad");
    owner.participants[77] = 150;
    const Triple inside(0.5, 0.5, 0.1), away(5, 5, 5);
    polygons.collide(actor(100), at(inside));
    polygons.collide(actor(101), at(inside));
    polygons.collide(actor(102), at(inside));
    EXPECT_EQ(owner.reports, (std::vector<DetectorReport>{{100, 6, 150}}));
    // Left at step 103; back at 133 (30 steps later): nothing; the contact was kept.
    polygons.collide(actor(103), at(away));
    polygons.collide(actor(133), at(inside));
    EXPECT_EQ(owner.reports.size(), 1u);
    // Left at 134, back at 165 (31 steps): a second report.
    polygons.collide(actor(134), at(away));
    polygons.collide(actor(165), at(inside));
    EXPECT_EQ(owner.reports, (std::vector<DetectorReport>{{100, 6, 150}, {165, 6, 150}}));
    // The second report leaves a single contact for the actor, not one for each visit.
    ASSERT_EQ(polygons.contacts().size(), 1u);
    EXPECT_EQ(polygons.contacts().front().polygonMask, 1u);
}

// Contacts are kept by actor and detector, not by polygon. The squares span x 0 to 1 and x 3 to 4
// and share detector 4, so crossing from one to the other changes the mask and nothing else.
TEST_F(GamePieceCollisionPolygonsTest, TwoPolygonsOfOneDetectorShareTheContact)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 4, collPoly2 = 4 }"), u"m");
    AddSquare(&nodes, 1, 0);
    AddSquare(&nodes, 2, 3);
    polygons.build(&nodes, u"gate");
    owner.participants[77] = 145;
    polygons.collide(actor(10), at(Triple(0.5, 0.5, 0.1)));
    // Moved from the first polygon to the second: the detector is already known, no report.
    polygons.collide(actor(11), at(Triple(3.5, 0.5, 0.1)));
    EXPECT_EQ(owner.reports, (std::vector<DetectorReport>{{10, 4, 145}}));
    ASSERT_EQ(polygons.contacts().size(), 1u);
    // Bit 1 stands for the second polygon. The bit of the first is gone, as the mask shows what is
    // touched now.
    EXPECT_EQ(polygons.contacts().front().polygonMask, 2u);
}

// Two kinds of actor are passed over: one the owner answers 255 for, and one with object id 0.
// Neither may disturb the contact made at step 1, so its mask and last step must stay as they
// were.
TEST_F(GamePieceCollisionPolygonsTest, ActorsThatAreNoParticipantLeaveTheContactsAlone)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 2 }"), u"m");
    AddSquare(&nodes, 1);
    polygons.build(&nodes, u"pad");
    owner.participants[77] = 146;
    polygons.collide(actor(1), at(Triple(0.5, 0.5, 0.1)));
    ASSERT_EQ(polygons.contacts().size(), 1u);
    // 255 from the kit: nothing changes, even far away from the polygon.
    owner.participants[77] = 255;
    polygons.collide(actor(2), at(Triple(9, 9, 9)));
    EXPECT_EQ(polygons.contacts().front().polygonMask, 1u);
    EXPECT_EQ(polygons.contacts().front().lastStep, 1u);
    // An actor record without an object is not even asked about.
    const int asked = owner.participantQueries;
    polygons.collide(actor(3, 0), at(Triple(0.5, 0.5, 0.1)));
    EXPECT_EQ(owner.participantQueries, asked);
    EXPECT_EQ(owner.reports.size(), 1u);
}

// The motion's position is where the step ends; the start is worked back from the velocity. At 60
// per second a step covers 60 / 30 = 2, so ending at z = -0.5 means starting at 1.5.
TEST_F(GamePieceCollisionPolygonsTest, VelocityPerSecondIsTestedAsOneThirtiethPerStep)
{
    polygons.configure(script.eval("{ model = 'm', collPoly1 = 1 }"), u"m");
    AddSquare(&nodes, 1);
    polygons.build(&nodes, u"pad");
    owner.participants[77] = 144;
    // 60 m/s towards -z is 2 m per step: from z = 1.5 to z = -0.5 crosses the square.
    polygons.collide(actor(1), at(Triple(0.5, 0.5, -0.5), Triple(0, 0, -60)));
    EXPECT_EQ(owner.reports.size(), 1u);
    // 30 m/s is 1 m per step: from z = 1.5 to z = 0.5 (not crossing; 0.5 is beyond the radius 0.25).
    GamePieceCollisionPolygons other(&owner);
    // A second collider has no contacts yet. On the first one, the contact just made would hold
    // back a report and hide a wrong hit.
    other.configure(script.eval("{ model = 'm', collPoly1 = 1 }"), u"m");
    other.build(&nodes, u"pad");
    other.collide(actor(1), at(Triple(0.5, 0.5, 0.5), Triple(0, 0, -30)));
    EXPECT_EQ(owner.reports.size(), 1u);
}

// A geometry instance that records the collider set on it.
class HostRecorder
{
public:
    HostRecorder()
    {
        // The model never counts as loaded and has no mesh, so whatever the ball pass reaches must
        // be the registered collider.
        model_.loaded = false;
        geometry = MakeCollisionModelGeometryInstance(&model_);
    }
    // Gives up the instance while model_, which it was made from, still exists: members are
    // destroyed after the destructor's body has run.
    ~HostRecorder() { geometry->unlockGeometry(); }
    PixCollisionGeometry* geometry = nullptr;

private:
    struct NoModel final : PixCollisionModel
    {
        bool isCollisionLoaded() override { return loaded; }
        PixCollisionMesh* collisionModel(u32) override { return nullptr; }
        bool loaded = false;
    } model_;
};

// Carries the step 5 and actor 77 that the report is expected to show. It takes no contacts
// itself, as addContact answers null.
struct CountingBall final : PixCollisionBall
{
    Triple centre;
    Triple position() override { return centre; }
    double hitRadius() override { return 0.25; }
    bool twoSided() override { return false; }
    bool axis(Triple*) override { return false; }
    u64 step() override { return 5; }
    u64 actorDoid() override { return 77; }
    CollisionContactSlot* addContact(const Triple&, double, double*) override { return nullptr; }
};

// Registration depends on two things, a host and at least one entry. The test adds them one after
// the other and then takes the entries away again, running the same ball pass at each stage.
TEST_F(GamePieceCollisionPolygonsTest, RegisteredWithTheModelsGeometryWhileItHasEntries)
{
    HostRecorder host;
    FastOri identity;
    identity.setIdentity();
    host.geometry->setFixedPose(Triple(100, 0, 0), identity);
    owner.participants[77] = 147;
    polygons.setHost(host.geometry);
    CountingBall ball;
    // The geometry stands at x = 100, so the ball is at 0.5, 0.5, 0.1 in its frame, just in front
    // of the square.
    ball.centre = Triple(100.5, 0.5, 0.1);
    host.geometry->addContacts(&ball);
    // The owner would be asked for a participant number if the collider were reached, which makes
    // the query count a finer test than the reports.
    EXPECT_EQ(owner.participantQueries, 0) << "no entries: not registered";

    polygons.configure(script.eval("{ model = 'm', collPoly1 = 8 }"), u"m");
    AddSquare(&nodes, 1);
    polygons.build(&nodes, u"pad");
    host.geometry->addContacts(&ball);
    EXPECT_EQ(owner.reports, (std::vector<DetectorReport>{{5, 8, 147}})) << "the ball pass reaches the collider";

    polygons.release();
    host.geometry->addContacts(&ball);
    EXPECT_EQ(owner.participantQueries, 1) << "released: unregistered";
    // The host is a local and the collider a fixture member that outlives it, so the collider lets
    // go of the geometry before the host gives it up.
    polygons.setHost(nullptr);
}

}  // namespace
