// The presence database: placement in the octree, neighbour links, queries against a brute-force
// oracle, the shared result buffer, directory users and removal.
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "HostApi/PiWobPresence.h"
#include "Math/MathGeometry.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Drives a presence database through its directory interface and checks what comes back: depths,
// neighbour links, query hits and their order, and the calls made to users and watchers. The
// fixture keeps its own copy of the position and radius it sends for each presence, so the
// expected hits of a query can be worked out without the octree. Two kinds of reference are used:
// plain distance checks over all live presences, which ignore order, and a slow octree model whose
// answers must match element by element. The random tests use fixed seeds and finish with the
// database's own audit.
struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return position; }
    Triple position{0, 0, 0};
    // Written by the fixture's move() together with position, so the brute-force checks can read
    // both from here instead of asking the database.
    double radius = 0;
    // Null marks a presence that is out of the directory. A test that calls removePresence itself
    // must clear this, because the fixture's destructor removes every presence whose node is still
    // set.
    WobPresenceNode* node = nullptr;
};

// Records the calls a directory user gets. The data it hands back on adding is the presence
// itself, so a later move or removal shows whether the directory kept the right data with the
// right presence.
struct RecordingUser final : PixWobPresenceDirectoryUser
{
    void onPresenceAdded(PiWobPresence* presence, void** data) override
    {
        added.push_back(presence);
        *data = presence;
    }
    void onPresenceMoved(PiWobPresence* presence, const Triple&, double, void* data) override
    {
        // Fails if the directory mixes up the data of two presences or of two users' slots.
        EXPECT_EQ(data, presence);
        moved.push_back(presence);
    }
    // The presence is not passed here; the stored data is the one way to tell which was removed,
    // and it equals the presence pointer set in onPresenceAdded.
    void onPresenceRemoved(void* data) override { removed.push_back(data); }
    std::vector<PiWobPresence*> added, moved;
    std::vector<void*> removed;
};

struct Watcher final : PixWobPresenceNodeWatcher
{
    void onPresenceNodeRemoved(WobPresenceNode* node, PixWobPresenceDirectory*) override { nodes.push_back(node); }
    std::vector<WobPresenceNode*> nodes;
};

struct DatabaseFixture : ::testing::Test
{
    DatabaseFixture() : db(NewWorldPresenceDatabase()), dir(db->wobPresenceDirectory()) {}
    ~DatabaseFixture() override
    {
        // Nodes go before the database that owns the directory is deleted, and the presences
        // themselves are freed after this body, so removePresence still works on live objects.
        for (auto& p : presences)
            if (p->node != nullptr)
                dir->removePresence(p->node);
        db->deleteMe();
    }

    // Registers the presence while it still stands at the origin with radius 0, then moves it into
    // place. A directory user therefore sees one added call and one moved call for each add().
    Presence* add(double x, double y, double z, double r)
    {
        // Held by unique_ptr so that a presence keeps its address when the vector grows; the
        // directory and the tests hold raw pointers to it.
        presences.push_back(std::make_unique<Presence>());
        Presence* p = presences.back().get();
        p->node = dir->addPresence(p);
        move(p, x, y, z, r);
        return p;
    }
    // Updates the fixture's copy and the directory together. Changing one without the other would
    // make the brute-force checks expect the wrong hits.
    void move(Presence* p, double x, double y, double z, double r)
    {
        p->position = Triple(x, y, z);
        p->radius = r;
        dir->updatePresence(p->node, p->position, r);
    }
    // Reads an iterator to its end and, unless told otherwise, releases it. The release matters
    // for later queries: an iterator still held can keep the shared result buffer, and other
    // queries then return fewer hits.
    static std::vector<PiWobPresence*> drain(PixWobPresenceIterator* it, bool release = true)
    {
        std::vector<PiWobPresence*> out;
        while (PiWobPresence* p = it->nextPresence())
            out.push_back(p);
        if (release)
            it->releaseIterator();
        return out;
    }
    std::vector<PiWobPresence*> sphere(const Triple& c, double r) { return drain(dir->presencesInSphere(c, r)); }
    std::vector<PiWobPresence*> line(const Triple& a, const Triple& b) { return drain(dir->presencesOnLine(a, b)); }

    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* dir;
    std::vector<std::unique_ptr<Presence>> presences;
};

TEST_F(DatabaseFixture, HugePresenceStaysInTheRootAndIsAlwaysFound)
{
    // A diameter of 2e20 is far beyond the root's half size of 8388608, so no smaller cube can
    // take it. Both queries below are far smaller than the presence and lie well inside it.
    Presence* huge = add(0, 0, 0, 1e20);
    EXPECT_EQ(db->nodeDepth(huge->node), 0);
    EXPECT_EQ(sphere(Triple(5e6, -5e6, 1e6), 1.0), std::vector<PiWobPresence*>{huge});
    EXPECT_EQ(line(Triple(100, 100, 100), Triple(101, 100, 100)), std::vector<PiWobPresence*>{huge});
}

// The half size at depth d is 2^(23 - d), from 8388608 at the root to 1 at depth 23. A presence
// goes down until its diameter is at least the half size of its cube, or depth 23 is reached.
// Radius 1.5 gives diameter 3: too small for half 4, enough for half 2, hence depth 22.
TEST_F(DatabaseFixture, PlacementDepths)
{
    struct Case
    {
        const char* name;
        Triple centre;
        double radius;
        int depth;
        double half;
    };
    // The edge cases sit exactly on a limit. Diameter 4194302 is just under half 4194304 at depth
    // 1, so it goes on to depth 2. Centre -8388600 with radius 8 puts the min corner at -8388608,
    // on the root's face, which keeps it in the root.
    const Case cases[] = {
        {"point at 0.5", Triple(0.5, 0.5, 0.5), 0.0, 23, 1.0},
        {"centre on the root's +x face", Triple(8388608.0, 0, 0), 0.0, 0, 8388608.0},
        {"min corner on the root's -x face", Triple(-8388607.0, 0, 0), 1.0, 0, 8388608.0},
        {"three metre box at 100 m", Triple(101.5, 101.5, 101.5), 1.5, 22, 2.0},
        {"one metre box at 100 m", Triple(100.5, 100.5, 100.5), 0.5, 23, 1.0},
        {"radius of half the root", Triple(0, 0, 0), 4194304.0, 0, 8388608.0},
        {"diameter just below a quarter", Triple(1000, 1000, 1000), 2097151.0, 2, 2097152.0},
        {"beyond the root's -z face", Triple(5, 5, -8388600), 8.0, 0, 8388608.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presence* p = add(c.centre.x(), c.centre.y(), c.centre.z(), c.radius);
        EXPECT_EQ(db->nodeDepth(p->node), c.depth);
        EXPECT_EQ(db->nodeCubeHalfSize(p->node), c.half);
        // Earlier cases stay in the database, and some of them can overlap this sphere, so the
        // count is taken for this presence alone instead of comparing the whole answer.
        const std::vector<PiWobPresence*> found = sphere(c.centre, 0.25);
        EXPECT_EQ(std::count(found.begin(), found.end(), p), 1);
    }
}

TEST_F(DatabaseFixture, BoxOverThePlusXFaceIsLinkedIntoTheNeighbourAndFoundOnce)
{
    // Home: the depth-23 cube [0, 2] on each axis; the box reaches x = 2.2.
    Presence* q = add(1.8, 1.0, 1.0, 0.4);
    ASSERT_EQ(db->nodeDepth(q->node), 23);
    EXPECT_TRUE(db->nodeInNeighbour(q->node, 1));
    // Directions are bit masks: 1 for x, 2 for y, 4 for z. The box spans 0.6 to 1.4 in y and z,
    // inside [0, 2], so no direction with a y or z bit may hold a link, not even 3, 5 or 7, which
    // include x.
    for (int d = 2; d < 8; ++d)
        EXPECT_FALSE(db->nodeInNeighbour(q->node, d)) << d;
    // A query covering both cubes finds it once.
    std::vector<PiWobPresence*> found = sphere(Triple(2.0, 1.0, 1.0), 0.5);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(std::count(found.begin(), found.end(), q), 1);
    // Moving back inside drops the neighbour link.
    move(q, 1.0, 1.0, 1.0, 0.4);
    EXPECT_FALSE(db->nodeInNeighbour(q->node, 1));
    EXPECT_TRUE(db->audit());
}

TEST_F(DatabaseFixture, TinyMoveStaysButTellsTheUsers)
{
    RecordingUser user;
    ASSERT_TRUE(dir->addDirectoryUser(&user));
    Presence* p = add(10, 10, 10, 0.1);
    const size_t movedBefore = user.moved.size();
    // The step of 1e-13 is large enough to change the double, yet below the 1e-12 under which a
    // presence is not placed again. Users still get their moved call, so the two effects are
    // checked apart.
    move(p, 10 + 1e-13, 10, 10, 0.1);
    EXPECT_EQ(user.moved.size(), movedBefore + 1);
    Triple where;
    double r = 0;
    PixWobPresenceIterator* it = dir->presencesInSphere(Triple(10, 10, 10), 1);
    EXPECT_EQ(it->nextPresenceWithPosition(&where, &r), p);
    it->releaseIterator();
    EXPECT_EQ(where.x(), 10.0);  // not re-placed, the stored position kept
    move(p, 10.5, 10, 10, 0.1);
    it = dir->presencesInSphere(Triple(10, 10, 10), 1);
    EXPECT_EQ(it->nextPresenceWithPosition(&where, &r), p);
    it->releaseIterator();
    EXPECT_EQ(where.x(), 10.5);
    EXPECT_EQ(r, 0.1);
    // Removing the user gives its data back.
    dir->removeDirectoryUser(&user);
    EXPECT_EQ(user.removed, std::vector<void*>{p});
}

TEST_F(DatabaseFixture, SixtyResultsUseTheSharedBufferOnlyWhenFree)
{
    for (int i = 0; i < 60; ++i)
        add(1000 + i * 0.5, 1000, 1000, 0.1);
    // The drained iterator is released inside sphere(), which leaves the shared buffer free for
    // the holder taken next.
    EXPECT_EQ(sphere(Triple(1015, 1000, 1000), 100).size(), 60u);
    PixWobPresenceIterator* holder = dir->presencesInSphere(Triple(1015, 1000, 1000), 100);
    // While holder is unreleased, a query of either kind stops at 50 hits although 60 match; the
    // holder's own answer must stay intact through both.
    EXPECT_EQ(drain(dir->presencesInSphere(Triple(1015, 1000, 1000), 100)).size(), 50u);
    EXPECT_EQ(drain(dir->presencesOnLine(Triple(990, 1000, 1000), Triple(1040, 1000, 1000))).size(), 50u);
    EXPECT_EQ(drain(holder).size(), 60u);
    // Given back, the buffer serves the next one; 1,500 is the most any query returns.
    EXPECT_EQ(line(Triple(990, 1000, 1000), Triple(1040, 1000, 1000)).size(), 60u);
    // The last one stands at x = -2014.99, within 30 of the query's centre, so all 1500 match,
    // while the sixty near x = 1000 are far out of reach.
    for (int i = 0; i < 1500; ++i)
        add(-2000 - i * 0.01, 0, 0, 0.001);
    EXPECT_EQ(sphere(Triple(-2000, 0, 0), 30).size(), 1500u);
}

TEST_F(DatabaseFixture, RemovedNodesAreSkippedAndUsersWatchersTold)
{
    RecordingUser user;
    Watcher watcher;
    dir->addDirectoryUser(&user);
    Presence* a = add(5, 5, 5, 1);
    Presence* b = add(6, 5, 5, 1);
    EXPECT_EQ(a->directoryNode, a->node);
    dir->setNodeWatcher(a->node, &watcher);
    // Taken before a is removed and read only afterwards, so the result holds an entry whose node
    // has gone by the time it is drained.
    PixWobPresenceIterator* it = dir->presencesInSphere(Triple(5, 5, 5), 3);
    // Kept aside because a->node is cleared below, while the watcher's record must be compared
    // with the old node.
    WobPresenceNode* gone = a->node;
    dir->removePresence(a->node);
    a->node = nullptr;
    EXPECT_EQ(a->directoryNode, nullptr);
    EXPECT_EQ(watcher.nodes, std::vector<WobPresenceNode*>{gone});
    EXPECT_EQ(user.removed, std::vector<void*>{a});
    // A new presence may reuse the node's block; the old result still skips it.
    Presence* c = add(5, 5, 5, 1);
    EXPECT_EQ(drain(it), std::vector<PiWobPresence*>{b});
    EXPECT_EQ(sphere(Triple(5, 5, 5), 3).size(), 2u);
    dir->removeDirectoryUser(&user);
    // a was reported when it was removed, b and c when the user left. The set checks who was
    // reported, and the size check after it rules out a second report for a.
    EXPECT_EQ(std::set<void*>(user.removed.begin(), user.removed.end()), (std::set<void*>{a, b, c}));
    EXPECT_EQ(user.removed.size(), 3u);
}

TEST_F(DatabaseFixture, ThirdDirectoryUserIsRefused)
{
    TestLogCapture log(u"World");
    RecordingUser u1, u2, u3;
    EXPECT_TRUE(dir->addDirectoryUser(&u1));
    EXPECT_TRUE(dir->addDirectoryUser(&u2));
    EXPECT_FALSE(dir->addDirectoryUser(&u3));
    EXPECT_TRUE(log.has(u"WorldPresenceDatabase: no room for a third directory user; refused\n", 3));
    add(1, 1, 1, 1);
    EXPECT_EQ(u1.added.size(), 1u);
    EXPECT_EQ(u2.added.size(), 1u);
    EXPECT_TRUE(u3.added.empty());
    // Removing the first moves the second (and its data) down; the freed slot takes a new user.
    dir->removeDirectoryUser(&u1);
    // A repeated removal must do nothing: u1 still has one removed entry, for the one presence
    // that existed.
    dir->removeDirectoryUser(&u1);
    EXPECT_EQ(u1.removed.size(), 1u);
    EXPECT_TRUE(dir->addDirectoryUser(&u3));
    Presence* p = add(2, 2, 2, 1);
    move(p, 3, 2, 2, 1);
    // Two moved calls come from the add() calls, which place by moving, and one from the explicit
    // move. That u2 gets all three shows it kept working after u1 left.
    EXPECT_EQ(u2.moved.size(), 3u);
    EXPECT_EQ(u3.added, std::vector<PiWobPresence*>{p});
    dir->removePresence(p->node);
    p->node = nullptr;
    EXPECT_EQ(u3.removed, std::vector<void*>{p});
    dir->removeDirectoryUser(&u2);
    dir->removeDirectoryUser(&u3);
    // One entry came from removing p, the other from u2 leaving while the first presence was still
    // there.
    EXPECT_EQ(u2.removed.size(), 2u);
}

// A query lists what it finds in the order of its walk, whatever the query's direction: a cube's
// list (newest first) before its children, children by their index (x the lowest bit), so here by
// rising x. The large presence (radius 100) lives in a cube of half 128 below the origin and in its
// neighbours' lists, one of which the walk reaches before the small ones' cubes; d and b share a
// cube of half 1 ([30, 32] x [4, 6] x [4, 6]), d the newer. The segment starts on the x = 0 plane.
TEST_F(DatabaseFixture, QueriesListTheirPresencesInTheOrderOfTheWalk)
{
    Presence* big = add(30, 5, 5, 100);
    Presence* c = add(50.5, 5.5, 5.5, 0.5);
    Presence* a = add(10.5, 5.5, 5.5, 0.5);
    Presence* b = add(30.5, 5.5, 5.5, 0.5);
    Presence* d = add(30.6, 5.6, 5.6, 0.5);
    add(30.5, 40.5, 5.5, 0.5);  // off the segment and out of the sphere
    // Differs from the order of adding (big, c, a, b, d), so an answer listed by age would fail.
    const std::vector<PiWobPresence*> order{big, a, d, b, c};
    EXPECT_EQ(line(Triple(0, 5.5, 5.5), Triple(60, 5.5, 5.5)), order);
    EXPECT_EQ(line(Triple(60, 5.5, 5.5), Triple(0, 5.5, 5.5)), order);
    // Reaches a at distance 19.5 and c at 20.5, both under 21 + 0.5, and misses the one at y =
    // 40.5, which is 35 away.
    EXPECT_EQ(sphere(Triple(30, 5.5, 5.5), 21), order);
}

// A walk passes over the cubes that hold nothing and lead to one child only: a presence that comes,
// moves or goes on such a way is found, before what lies deeper (a presence that went leaves such a
// way behind it). d (radius 0.25) lives in a cube of
// half 1 at depth 23; m (radius 50) in the cube of half 64 [896, 1024] on each axis, on d's way;
// e in another cube of half 1 next to d's.
TEST_F(DatabaseFixture, PresencesOnTheWayDownAreFoundAsTheyComeAndGo)
{
    const Triple atD(1000.5, 1000.5, 1000.5), atE(1003.5, 1000.5, 1000.5);
    Presence* d = add(atD.x(), atD.y(), atD.z(), 0.25);
    EXPECT_EQ(db->nodeDepth(d->node), 23);
    // A radius of 0 makes a point query: a presence is hit when the point lies strictly inside its
    // own radius.
    EXPECT_EQ(sphere(atD, 0), std::vector<PiWobPresence*>{d});
    Presence* first = add(1000, 1000, 1000, 50);
    EXPECT_EQ(db->nodeDepth(first->node), 17);
    EXPECT_EQ(sphere(atD, 0), (std::vector<PiWobPresence*>{first, d}));
    dir->removePresence(first->node);
    first->node = nullptr;
    EXPECT_EQ(sphere(atD, 0), std::vector<PiWobPresence*>{d});
    // The way down now passes over m's cube, which m fills again.
    Presence* m = add(1000, 1000, 1000, 50);
    EXPECT_EQ(sphere(atD, 0), (std::vector<PiWobPresence*>{m, d}));
    EXPECT_EQ(sphere(atD, 0.5), (std::vector<PiWobPresence*>{m, d}));
    // Far enough to leave the whole way to d, so d must be found alone again, and m at its new
    // place.
    move(m, -5000, 2000, 300, 50);
    EXPECT_EQ(sphere(atD, 0), std::vector<PiWobPresence*>{d});
    EXPECT_EQ(sphere(Triple(-5000, 2000, 300), 0), std::vector<PiWobPresence*>{m});
    Presence* e = add(atE.x(), atE.y(), atE.z(), 0.25);
    EXPECT_EQ(sphere(atD, 0), std::vector<PiWobPresence*>{d});
    EXPECT_EQ(sphere(atE, 0), std::vector<PiWobPresence*>{e});
    // The centre is 1.5 from both d and e, under 1.6 + 0.25, so both cubes of half 1 are walked
    // and d's, at the lower x, comes first.
    EXPECT_EQ(sphere(Triple(1002, 1000.5, 1000.5), 1.6), (std::vector<PiWobPresence*>{d, e}));
    move(m, 1000, 1000, 1000, 50);
    EXPECT_EQ(sphere(atE, 0), (std::vector<PiWobPresence*>{m, e}));
    dir->removePresence(d->node);
    d->node = nullptr;
    // With d gone its cube is empty, but m's radius of 50 still covers the point; e is 3 away and
    // out of reach.
    EXPECT_EQ(sphere(atD, 0), std::vector<PiWobPresence*>{m});
    EXPECT_EQ(sphere(atE, 0), (std::vector<PiWobPresence*>{m, e}));
    dir->removePresence(m->node);
    m->node = nullptr;
    EXPECT_EQ(sphere(atE, 0), std::vector<PiWobPresence*>{e});
    EXPECT_TRUE(sphere(atD, 0).empty());
    EXPECT_TRUE(db->audit());
}

// Point and small-sphere queries against a brute-force check while presences of many sizes come,
// move and go in one small cluster, so that the walks' ways down keep changing.
TEST_F(DatabaseFixture, PointQueriesMatchABruteForceCheckWhilePresencesComeAndGo)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> exponent(-3.0, 7.0);
    auto spot = [&] { return Triple(3000 + unit(rng) * 300, -200 + unit(rng) * 300, 700 + unit(rng) * 300); };
    // From 2^-3 to 2^7, that is 0.125 to 128, so homes range over many depths within one cluster.
    auto radius = [&] { return std::exp2(exponent(rng)); };
    for (int round = 0; round < 400; ++round) {
        const unsigned what = static_cast<unsigned>(rng() % 3);
        // Removed presences stay in the vector with a null node, so this size counts them too. At
        // most one is added per round, which keeps the total at 400 or less and so below the 1500
        // hits a query can return.
        if (what == 0 || presences.size() < 5) {
            const Triple t = spot();
            add(t.x(), t.y(), t.z(), radius());
        } else {
            Presence* p = presences[rng() % presences.size()].get();
            if (p->node == nullptr)
                continue;
            if (what == 1) {
                const Triple t = spot();
                move(p, t.x(), t.y(), t.z(), radius());
            } else {
                dir->removePresence(p->node);
                p->node = nullptr;
            }
        }
        for (int q = 0; q < 5; ++q) {
            const Triple c = spot();
            const double r = q < 3 ? 0.0 : radius() * 0.1;
            std::set<PiWobPresence*> expected;
            for (auto& p : presences) {
                if (p->node == nullptr)
                    continue;
                const double dx = c.x() - p->position.x(), dy = c.y() - p->position.y(),
                             dz = c.z() - p->position.z();
                // Strictly less, so a sphere that just touches a presence does not hit it. The
                // segment check below counts touching as a hit.
                if (dx * dx + dy * dy + dz * dz < (r + p->radius) * (r + p->radius))
                    expected.insert(p.get());
            }
            const std::vector<PiWobPresence*> got = sphere(c, r);
            EXPECT_EQ(std::set<PiWobPresence*>(got.begin(), got.end()), expected) << "round " << round;
            // The set comparison would hide a presence returned twice; comparing sizes catches one
            // reported from both its home cube and a neighbour's list.
            EXPECT_EQ(got.size(), expected.size()) << "round " << round;
        }
    }
    EXPECT_TRUE(db->audit());
}

// A random point in the cube of the half-size about the origin, or within spread on each axis of a
// random one of the centres.
Triple Within(double half, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // x and y are drawn in declarations of their own because C++ does not fix the order in which
    // function arguments are evaluated. This way a seed gives the same points everywhere the
    // generator does.
    const double x = unit(rng) * half, y = unit(rng) * half;
    return Triple(x, y, unit(rng) * half);
}

Triple NearOneOf(const std::vector<Triple>& centres, double spread, std::mt19937_64& rng)
{
    // The centres must not be empty, since the index is taken modulo their count.
    const Triple& c = centres[rng() % centres.size()];
    Triple p = Within(spread, rng);
    p.add(c);
    return p;
}

// Sphere and segment queries against a brute-force check, on uniform and clustered fixtures with
// moves between the queries.
class OracleTest : public DatabaseFixture, public ::testing::WithParamInterface<bool>
{
};

bool SegmentTouches(const Triple& a, const Triple& b, const Presence& p)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
    const double len2 = dx * dx + dy * dy + dz * dz;
    // A segment of no length would divide by zero; t = 0 turns it into a distance check against a.
    double t = len2 > 0 ? ((p.position.x() - a.x()) * dx + (p.position.y() - a.y()) * dy +
                           (p.position.z() - a.z()) * dz) / len2
                        : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double cx = a.x() + t * dx - p.position.x(), cy = a.y() + t * dy - p.position.y(),
                 cz = a.z() + t * dz - p.position.z();
    return cx * cx + cy * cy + cz * cz <= p.radius * p.radius;
}

TEST_P(OracleTest, QueriesMatchABruteForceCheck)
{
    const bool clustered = GetParam();
    std::mt19937_64 rng(clustered ? 7 : 3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> size(0.0, 3.0);
    std::vector<Triple> clusters;
    for (int i = 0; i < 20; ++i)
        clusters.emplace_back(unit(rng) * 5000, unit(rng) * 200, unit(rng) * 5000);
    auto spot = [&] { return clustered ? NearOneOf(clusters, 40, rng) : Within(2000, rng); };
    for (int i = 0; i < 10000; ++i) {
        const Triple t = spot();
        add(t.x(), t.y(), t.z(), size(rng));
    }
    for (int round = 0; round < 20; ++round) {
        for (int m = 0; m < 500; ++m) {
            Presence* p = presences[rng() % presences.size()].get();
            // Odd rounds throw presences to new random spots, even rounds shift them by up to 5 on
            // each axis, so both long climbs through the tree and short steps between nearby cubes
            // are covered.
            const Triple t = round % 2 ? spot()
                                       : Triple(p->position.x() + unit(rng) * 5, p->position.y() + unit(rng) * 5,
                                                p->position.z() + unit(rng) * 5);
            move(p, t.x(), t.y(), t.z(), size(rng));
        }
        const Triple c = spot();
        const double r = 5 + size(rng) * 10;
        std::set<PiWobPresence*> expected;
        for (auto& p : presences) {
            const double dx = c.x() - p->position.x(), dy = c.y() - p->position.y(), dz = c.z() - p->position.z();
            if (dx * dx + dy * dy + dz * dz < (r + p->radius) * (r + p->radius))
                expected.insert(p.get());
        }
        std::vector<PiWobPresence*> got = sphere(c, r);
        // Past 1500 the query would cut its answer short and the comparison with the full expected
        // set would say nothing about the search, so the test stops here instead.
        ASSERT_LE(expected.size(), 1500u);
        EXPECT_EQ(std::set<PiWobPresence*>(got.begin(), got.end()), expected) << "round " << round;
        EXPECT_EQ(got.size(), std::set<PiWobPresence*>(got.begin(), got.end()).size());

        const Triple a = spot();
        const Triple b(a.x() + unit(rng) * 60, a.y() + unit(rng) * 60, a.z() + unit(rng) * 60);
        std::set<PiWobPresence*> touched;
        for (auto& p : presences)
            if (SegmentTouches(a, b, *p))
                touched.insert(p.get());
        got = line(a, b);
        EXPECT_EQ(std::set<PiWobPresence*>(got.begin(), got.end()), touched) << "round " << round;
        EXPECT_EQ(got.size(), touched.size());
    }
    EXPECT_TRUE(db->audit());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Clustered" : "Uniform"; });


// A model of the octree as the database's description gives it, step by step and without any
// shortcut: placement moving one cube at a time, neighbour links, and the walks of both queries.
// Lists keep their newest node first.
class OctreeModel
{
public:
    struct Node;
    // One cube of the model tree. It owns its children, which are made when first needed and kept
    // for the model's life, so the raw parent and neighbour pointers stay valid.
    struct Cube
    {
        double x = 0, y = 0, z = 0, half = 8388608.0;
        unsigned depth = 0;
        // Bit 1 is set for the upper half in x, 2 in y, 4 in z. The root has 0, like a lowest
        // child.
        int childIndex = 0;
        Cube* parent = nullptr;
        std::unique_ptr<Cube> children[8];
        // A cache filled by neighbour(), indexed by direction mask. Null means not looked up yet,
        // or that the direction leads out of the root.
        Cube* neighbours[8] = {};
        std::vector<Node*> list;
    };
    struct Node
    {
        Presence* presence = nullptr;
        double x = 0, y = 0, z = 0, r = 0;
        Cube* home = nullptr;
        // The cubes whose lists hold this node, home included, indexed by the cube's childIndex.
        // The home has index i and its neighbour in direction d has i ^ d, so the eight possible
        // cubes fall into eight different slots.
        Cube* in[8] = {};
        // Set while a query is running, so that a node listed in several cubes is taken at its
        // first meeting only. finish() clears it.
        bool inResult = false;
    };

    // Starts in the root at the origin with radius 0 and is placed from there, as the fixture
    // registers a presence before moving it. The caller follows with update() to give it its real
    // position.
    Node* add(Presence* p)
    {
        nodes_.push_back(std::make_unique<Node>());
        Node* n = nodes_.back().get();
        n->presence = p;
        link(n, &root_);
        n->home = &root_;
        place(n);
        return n;
    }
    // Compares with the stored values and leaves them alone when all four differ by less than
    // 1e-12. Tiny steps therefore add up: once their sum reaches the limit, the node is placed
    // again.
    void update(Node* n, const Triple& at, double r)
    {
        auto far = [](double a, double b) { return std::fabs(a - b) >= 1e-12; };
        if (!far(at.x(), n->x) && !far(at.y(), n->y) && !far(at.z(), n->z) && !far(r, n->r))
            return;
        n->x = at.x();
        n->y = at.y();
        n->z = at.z();
        n->r = r;
        place(n);
    }
    // Takes the node out of every list. The node object stays in nodes_, so pointers and indices
    // held by a test remain valid, but it must not be updated again with a null home.
    void remove(Node* n)
    {
        unlinkAll(n);
        n->home = nullptr;
    }

    std::vector<PiWobPresence*> sphere(const Triple& c, double r)
    {
        std::vector<Node*> found;
        Triple hit;
        // A sphere clear of the root cube gets an empty answer, even where a huge presence in the
        // root's list would cover it.
        if (MathSphereIntersectsAxisAlignedCube(c, r, Triple(0, 0, 0), root_.half, &hit))
            searchSphere(&root_, c, r, found);
        return finish(found);
    }
    std::vector<PiWobPresence*> line(const Triple& a, const Triple& b)
    {
        std::vector<Node*> found;
        searchLine(&root_, a, b, found);
        return finish(found);
    }

private:
    static void link(Node* n, Cube* cube)
    {
        // At the front, which keeps each list newest first. The order counts from the linking, so
        // a node that enters a cube again goes ahead of those already there.
        cube->list.insert(cube->list.begin(), n);
        n->in[cube->childIndex] = cube;
    }
    static void unlinkAll(Node* n)
    {
        for (Cube*& cube : n->in)
            if (cube != nullptr) {
                cube->list.erase(std::find(cube->list.begin(), cube->list.end(), n));
                cube = nullptr;
            }
    }
    // Drops the neighbour links along with the old home, so after any change of cube the node is
    // in exactly one list until place() links the neighbours again.
    static void moveTo(Node* n, Cube* cube)
    {
        unlinkAll(n);
        link(n, cube);
        n->home = cube;
    }
    static Cube* child(Cube* cube, int index)
    {
        if (!cube->children[index]) {
            auto made = std::make_unique<Cube>();
            // The child's half size is also its centre's offset from the parent's centre on each
            // axis: child 5 of the root lies at (4194304, -4194304, 4194304) with half 4194304.
            const double q = cube->half * 0.5;
            made->x = cube->x + ((index & 1) ? q : -q);
            made->y = cube->y + ((index & 2) ? q : -q);
            made->z = cube->z + ((index & 4) ? q : -q);
            made->half = q;
            made->depth = cube->depth + 1;
            made->childIndex = index;
            made->parent = cube;
            cube->children[index] = std::move(made);
        }
        return cube->children[index].get();
    }
    // Finds the cube of equal size next to this one on the + side of each axis set in d, making
    // cubes on the way, or null when that leads out of the root.
    static Cube* neighbour(Cube* cube, int d)
    {
        // Must come before the parent check: the recursion asks the root for direction 0 when both
        // cubes share it, and the answer there is the root itself, not null.
        if (d == 0)
            return cube;
        if (cube->parent == nullptr)
            return nullptr;
        if (cube->neighbours[d] == nullptr) {
            // An axis crosses into the parent's neighbour only if this cube is already in the
            // upper half there; otherwise the step stays within the parent. With childIndex 1 and
            // d = 3, x crosses and y does not: the parent's neighbour in direction 1, then its
            // child 1 ^ 3 = 2.
            Cube* pn = neighbour(cube->parent, d & cube->childIndex);
            if (pn == nullptr)
                return nullptr;
            cube->neighbours[d] = child(pn, cube->childIndex ^ d);
        }
        return cube->neighbours[d];
    }
    // Climbs or descends one cube at a time from the present home, then settles the neighbour
    // links. The home is chosen by the box's min corner, so a box can stick out only on the +
    // sides. A node whose home does not change is not linked again and keeps its position in the
    // list.
    void place(Node* n)
    {
        const double limit = 8388608.0;
        Cube* cube = n->home;
        for (;;) {
            const double mx = n->x - n->r, my = n->y - n->r, mz = n->z - n->r;
            const bool outside = mx < cube->x - cube->half || mx > cube->x + cube->half ||
                                 my < cube->y - cube->half || my > cube->y + cube->half ||
                                 mz < cube->z - cube->half || mz > cube->z + cube->half;
            // Together with the stop below, this leaves a node under the root in a cube with
            // radius at most half. The box is then no wider than the cube, so it reaches at most
            // one cube further on each axis and seven neighbours are enough.
            if (cube->parent != nullptr && (n->r > cube->half || outside)) {
                cube = cube->parent;
                moveTo(n, cube);
                continue;
            }
            if (cube->depth >= 23 || 2 * n->r >= cube->half)
                break;
            const int index = (mx >= cube->x ? 1 : 0) | (my >= cube->y ? 2 : 0) | (mz >= cube->z ? 4 : 0);
            Cube* next = child(cube, index);
            // Asked at the root alone: a min corner on or beyond a - face, or a centre on or
            // beyond a + face, keeps the node in the root's list. Returning here is fine for the
            // links, since the root has no neighbours.
            if (cube->parent == nullptr && (mx <= -limit || my <= -limit || mz <= -limit || n->x >= limit ||
                                            n->y >= limit || n->z >= limit))
                return;
            cube = next;
            moveTo(n, cube);
        }
        // The step up into the root went through moveTo(), which has already dropped any neighbour
        // links.
        if (cube->parent == nullptr)
            return;
        const bool bx = n->x + n->r > cube->x + cube->half, by = n->y + n->r > cube->y + cube->half,
                   bz = n->z + n->r > cube->z + cube->half;
        for (int d = 1; d < 8; ++d) {
            // Every axis named in d must be overrun. A box past +x and +y but not +z belongs in
            // directions 1, 2 and 3.
            const bool should = (!(d & 1) || bx) && (!(d & 2) || by) && (!(d & 4) || bz);
            // A missing neighbour is created only to put the node in it. For dropping a link the
            // cache is enough, because a node can have been linked only through neighbour(), which
            // filled the entry.
            Cube* nb = should ? neighbour(cube, d) : cube->neighbours[d];
            if (nb == nullptr)
                continue;
            const bool there = n->in[nb->childIndex] == nb;
            if (should && !there) {
                link(n, nb);
            } else if (!should && there) {
                nb->list.erase(std::find(nb->list.begin(), nb->list.end(), n));
                n->in[nb->childIndex] = nullptr;
            }
        }
    }
    static void add(std::vector<Node*>& found, Node* n)
    {
        // Once 1500 are taken, further nodes must stay unmarked: finish() clears the marks of the
        // nodes in found, so a mark on any other would hide that node from later queries.
        if (found.size() < 1500) {
            found.push_back(n);
            n->inResult = true;
        }
    }
    // Tests the cube's own list before going into its children by rising index; this fixes the
    // order of the answer.
    static void searchSphere(Cube* cube, const Triple& c, double r, std::vector<Node*>& found)
    {
        for (Node* n : cube->list) {
            const double dx = c.x() - n->x, dy = c.y() - n->y, dz = c.z() - n->z;
            if (!n->inResult && dx * dx + dy * dy + dz * dz < (r + n->r) * (r + n->r))
                add(found, n);
        }
        const double d[3] = {c.x() - cube->x, c.y() - cube->y, c.z() - cube->z};
        bool low[3], high[3], bothSides = false;
        for (int i = 0; i < 3; ++i) {
            // Per axis, whether the sphere reaches the lower or the upper half. At offset 3 with
            // radius 1 only the upper half is reached; at offset 0.5 both are.
            low[i] = d[i] <= r;
            high[i] = d[i] >= -r;
            bothSides = bothSides || (low[i] && high[i]);
        }
        Triple hit;
        for (int i = 0; i < 8; ++i) {
            Cube* ch = cube->children[i].get();
            if (ch == nullptr)
                continue;
            bool reaches = true;
            for (int axis = 0; axis < 3; ++axis)
                reaches = reaches && ((i >> axis) & 1 ? high[axis] : low[axis]);
            // If no middle plane is straddled, a single child is left, and it is entered without
            // the cube test. Otherwise the halves alone are too coarse, since the sphere may still
            // miss a child near the cube's edge or corner.
            if (reaches && (!bothSides ||
                            MathSphereIntersectsAxisAlignedCube(c, r, Triple(ch->x, ch->y, ch->z), ch->half, &hit)))
                searchSphere(ch, c, r, found);
        }
    }
    // Goes in the same order as searchSphere(), a cube's list and then its children by index, so
    // the direction from a to b has no influence on the order of the hits.
    static void searchLine(Cube* cube, const Triple& a, const Triple& b, std::vector<Node*>& found)
    {
        Triple hit;
        for (Node* n : cube->list)
            if (!n->inResult && MathLineIntersectsOrContainedBySphere(a, b, Triple(n->x, n->y, n->z), n->r, &hit))
                add(found, n);
        for (auto& ch : cube->children)
            if (ch && MathLineIntersectsOrContainedByAxisAlignedCube(a, b, Triple(ch->x, ch->y, ch->z), ch->half, &hit))
                searchLine(ch.get(), a, b, found);
    }
    // Must follow every search: a mark left set would make the next query skip that node.
    static std::vector<PiWobPresence*> finish(const std::vector<Node*>& found)
    {
        std::vector<PiWobPresence*> out;
        for (Node* n : found) {
            n->inResult = false;
            out.push_back(n->presence);
        }
        return out;
    }

    Cube root_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

// Both queries answer what the model answers, in the model's order, while presences come, move and
// go: sparse small spheres queried as the dob directory queries them, and clusters of many sizes.
class ModelOrderTest : public DatabaseFixture, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ModelOrderTest, QueriesAnswerInTheOrderOfTheWalk)
{
    const bool clustered = GetParam();
    std::mt19937_64 rng(clustered ? 29 : 23);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> sparseRadius(1.0, 20.0);
    std::uniform_real_distribution<double> exponent(-4.0, 6.0);
    std::vector<Triple> clusters;
    for (int i = 0; i < 12; ++i)
        clusters.emplace_back(unit(rng) * 3000, unit(rng) * 3000, unit(rng) * 3000);
    auto spot = [&] { return clustered ? NearOneOf(clusters, 60, rng) : Within(3000, rng); };
    auto radius = [&] { return clustered ? std::exp2(exponent(rng)) : sparseRadius(rng); };
    OctreeModel model;
    std::vector<OctreeModel::Node*> modelNodes;
    // Adds to both sides in the same order and by the same two steps, so that lists ordered by age
    // agree. It also keeps modelNodes[i] matching presences[i], which the removals and moves below
    // rely on.
    auto addBoth = [&](const Triple& at, double r) {
        Presence* p = add(at.x(), at.y(), at.z(), r);
        modelNodes.push_back(model.add(p));
        model.update(modelNodes.back(), at, r);
    };
    addBoth(Triple(0, 0, 0), 1e20);  // in the root's list, found by every query
    for (int i = 0; i < 3000; ++i)
        addBoth(spot(), radius());
    int answered = 0;
    for (int round = 0; round < 30; ++round) {
        for (int m = 0; m < 200; ++m) {
            // Skips index 0, the huge presence, which has to stay in place for the whole test.
            const size_t i = 1 + rng() % (presences.size() - 1);
            Presence* p = presences[i].get();
            const unsigned what = static_cast<unsigned>(rng() % 8);
            if (p->node == nullptr) {
                continue;
            } else if (what == 0) {
                dir->removePresence(p->node);
                p->node = nullptr;
                model.remove(modelNodes[i]);
            } else if (what == 1) {
                addBoth(spot(), radius());
            } else {
                const Triple t = what < 5 ? spot()
                                          : Triple(p->position.x() + unit(rng) * 3, p->position.y() + unit(rng) * 3,
                                                   p->position.z() + unit(rng) * 3);
                // One case in eight keeps its radius, so that a small shift is tested without a
                // change of size.
                const double r = what == 7 ? p->radius : radius();
                move(p, t.x(), t.y(), t.z(), r);
                model.update(modelNodes[i], t, r);
            }
        }
        for (int q = 0; q < 300; ++q) {
            // Every third query is centred on a presence's last position, which may belong to a
            // removed one; this gives point queries a good chance of a hit.
            const Triple c = q % 3 == 0 && !presences.empty() ? presences[rng() % presences.size()]->position : spot();
            const double r = q % 5 == 0 ? 0.0 : (clustered ? std::exp2(exponent(rng)) : 50.0 * (0.5 + unit(rng) * 0.5));
            const std::vector<PiWobPresence*> expected = model.sphere(c, r);
            // Compares vectors, so order and duplicates count as well as membership. Both sides
            // stop at 1500 hits, which keeps them comparable even for a crowded cluster.
            ASSERT_EQ(sphere(c, r), expected) << "round " << round << " query " << q;
            // The huge presence is in every answer, so an answer needs more than one entry to say
            // anything about order. Of 9000 sphere queries over 2000 must do so.
            answered += expected.size() > 1 ? 1 : 0;
            const Triple b(c.x() + unit(rng) * 80, c.y() + unit(rng) * 80, c.z() + unit(rng) * 80);
            ASSERT_EQ(line(c, b), model.line(c, b)) << "round " << round << " query " << q;
        }
    }
    // Beside the huge presence, most answers hold others too, so that their order is checked.
    EXPECT_GT(answered, 2000);
    EXPECT_TRUE(db->audit());
}

// Runs the test once per value. The lambda must give each value a different name, as gtest
// requires unique test names within a suite.
INSTANTIATE_TEST_SUITE_P(Fixtures, ModelOrderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Clustered" : "Sparse"; });

}  // namespace
