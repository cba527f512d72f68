// A game piece's trigger polygons: one sphere test of a 16-edge polygon beside Bullet's GJK
// closest-point query between a sphere and the same flat convex hull, and the collide pass of 56
// participants against 111 pieces of 10 polygons each beside a floor loop that computes the same
// plane distances over flat arrays.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "GamePiece/GamePieceCollisionGeometry.h"
#include "GamePiece/GamePieceCollisionPolygons.h"
#include "GamePiece/GamePieceNodes.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Times polygon tests at two scales, each beside a yardstick. The small pair cycles through one
// prepared list of spheres against a single polygon, once with the game's geometry class and once
// with Bullet's pair detector. The large pair runs a full pass of participants over pieces
// configured from a Lua table and built from named model nodes, then a bare loop over plane and
// edge equations. Counters and DoNotOptimize keep the results in use, so the compiler can't drop
// the work.
constexpr int kEdges = 16;
// The motions are made ahead and reused in a ring, which keeps random number generation out of the
// timed loops.
constexpr int kMotions = 1024;

// A regular 16-gon of radius 1 in the plane z = 0, counter-clockwise seen from +z.
std::vector<Triple> Polygon()
{
    std::vector<Triple> v;
    for (int i = 0; i < kEdges; ++i) {
        // Steps of 22.5 degrees: i = 4 gives a quarter turn and the vertex (0, 1, 0), within
        // rounding. The last vertex is not a copy of the first, so the closing edge is implied.
        const double a = 2 * M_PI * i / kEdges;
        v.emplace_back(std::cos(a), std::sin(a), 0);
    }
    return v;
}

// Spheres of radius 0.1 to 0.5 around the polygon, moving up to 0.3 m per step; the same for all.
std::vector<GamePieceSphereMotion> Motions()
{
    // The generator is local and its seed is fixed, so each call restarts the sequence and both
    // sphere benchmarks get equal lists in the same order.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(-1.5, 1.5), z(-0.6, 0.6), step(-0.3, 0.3), r(0.1, 0.5);
    std::vector<GamePieceSphereMotion> out(kMotions);
    for (GamePieceSphereMotion& m : out) {
        m.centre = Triple(at(rng), at(rng), z(rng));
        m.stepTravel = Triple(step(rng), step(rng), step(rng));
        m.radius = r(rng);
    }
    return out;
}

void PolygonTouches(benchmark::State& state)
{
    const std::vector<Triple> v = Polygon();
    GamePieceCollisionGeometry g(u"bench");
    g.build(kEdges, v.data());
    const std::vector<GamePieceSphereMotion> motions = Motions();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        hits += g.touches(motions[i]);
        i = (i + 1) % kMotions;
    }
    benchmark::DoNotOptimize(hits);
    // A total over the iterations of this run, so it grows with their number; divide by the
    // iteration count before comparing two rows.
    state.counters["hits"] = hits;
}
BENCHMARK(PolygonTouches);

void BulletSphereAgainstFlatHull(benchmark::State& state)
{
    const std::vector<Triple> v = Polygon();
    btConvexHullShape hull;
    for (const Triple& p : v)
        hull.addPoint(btVector3(btScalar(p.x()), btScalar(p.y()), btScalar(p.z())), false);
    // The points were added with the recalculation flag off, so the hull's box is computed here
    // once instead of after each of the 16 points.
    hull.recalcLocalAabb();
    // Bullet gives convex shapes a collision margin by default, which would thicken the flat
    // polygon and let spheres touch it from farther away.
    hull.setMargin(0);
    const std::vector<GamePieceSphereMotion> motions = Motions();
    // One shape per motion, at the same index, so that spheres[i] has the radius of motions[i] and
    // no shape is made while timing.
    std::vector<std::unique_ptr<btSphereShape>> spheres;
    for (const GamePieceSphereMotion& m : motions)
        spheres.push_back(std::make_unique<btSphereShape>(btScalar(m.radius)));
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btTransform identity;
    identity.setIdentity();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        const GamePieceSphereMotion& m = motions[i];
        // The detector is bound to its two shapes, so a new one is made per query and its
        // construction is part of the measured time. The simplex and penetration solvers are
        // scratch objects and are reused.
        btGjkPairDetector gjk(spheres[i].get(), &hull, &simplex, &epa);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA.setIdentity();
        // The sphere is placed at its centre; stepTravel takes no part in this query.
        input.m_transformA.setOrigin(btVector3(btScalar(m.centre.x()), btScalar(m.centre.y()), btScalar(m.centre.z())));
        input.m_transformB = identity;
        btPointCollector out;
        gjk.getClosestPoints(input, out, nullptr);
        // The collector starts without a result, so that is checked first. The distance is
        // measured between the surfaces: zero means touching and a negative value means overlap.
        hits += out.m_hasResult && out.m_distance <= 0;
        i = (i + 1) % kMotions;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = hits;
}
BENCHMARK(BulletSphereAgainstFlatHull);

// Ten polygons of a piece's model: unit squares side by side, 2 m apart.
class TenSquares final : public GamePieceNodes
{
public:
    bool nodePose(const WChar* name, Triple* position, FastOri*) override
    {
        int n = 0, j = 0;
        std::string text;
        for (const WChar* c = name; *c; ++c)
            text.push_back(char(*c));
        // Accepts CollPoly1_1 to CollPoly10_4 and returns false for other names, leaving the
        // position unwritten. CollPoly3_2 gives n = 3 and j = 2, so x = 2 * 2 + 1 = 5 and the
        // corner is (5, 0, 0).
        if (std::sscanf(text.c_str(), "CollPoly%d_%d", &n, &j) != 2 || n < 1 || n > 10 || j < 1 || j > 4)
            return false;
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        *position = Triple(2.0 * (n - 1) + corners[j - 1][0], corners[j - 1][1], 0);
        return true;
    }
    u32 nodeCount() override { return 0; }
    const WChar* nodeName(u32) override { return nullptr; }
    void nodePoseAt(u32, Triple*, FastOri*) override {}
};

class Owner final : public GamePieceColliderOwner
{
public:
    // Maps the ids 1 to 56 used by the collide pass to distinct numbers: 1 gives 145, 55 gives 199
    // and 56 wraps to 144. The largest result, 199, still fits in a u8.
    u8 colliderParticipant(u64 doid, u64) override { return u8(144 + doid % 56); }
    void colliderReport(u64, u32, u8) override { ++reports; }
    bool colliderHasMotionSource() override { return false; }
    const void* colliderDomainObject() override { return this; }
    long reports = 0;
};

constexpr int kPieces = 111;
constexpr int kParticipants = 56;

struct Kit
{
    Kit()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        lua = NewScriptLuaEngine1();
        lua->setEnvironment(store->environment());
        lua->setRunMode(RunModeOperating);
        PixScriptEngine* e = lua->myScriptEngine();
        ScriptValue table;
        // The number in each collPoly field matches the n in the node names that TenSquares
        // answers, so each piece finds ten polygons of four corners.
        const char* code = "return { model = 'm', collPoly1 = 1, collPoly2 = 2, collPoly3 = 3, collPoly4 = 4, "
                           "collPoly5 = 5, collPoly6 = 6, collPoly7 = 7, collPoly8 = 8, collPoly9 = 9, collPoly10 = 10 }";
        e->runBufferWithResult(&table, code, int(std::strlen(code)), "bench");
        // Lives on the constructor's stack, so the pieces may use it during build but must not
        // keep the pointer afterwards.
        TenSquares nodes;
        for (int p = 0; p < kPieces; ++p) {
            pieces.push_back(std::make_unique<GamePieceCollisionPolygons>(&owner));
            pieces.back()->configure(table, u"m");
            pieces.back()->build(&nodes, u"bench");
        }
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> x(-1, 20), y(-1, 2), z(-1, 1);
        for (int a = 0; a < kParticipants; ++a)
            positions.emplace_back(x(rng), y(rng), z(rng));
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* lua;
    // The pieces hold a pointer to this object, so it has to stay declared before them.
    Owner owner;
    std::vector<std::unique_ptr<GamePieceCollisionPolygons>> pieces;
    std::vector<Triple> positions;
};

void CollidePass(benchmark::State& state)
{
    // Made on the first call and kept until the process ends, so repeated calls of the benchmark
    // share the built pieces and the report count.
    static Kit* kit = new Kit;
    u64 step = 1;
    for (auto _ : state) {
        for (int a = 0; a < kParticipants; ++a) {
            CollisionColliderActor actor;
            // Ids start at 1, and the owner turns them into participant numbers.
            actor.doid = u64(a + 1);
            actor.step = step;
            actor.radius = 0.4;
            CollisionColliderMotion motion;
            motion.position = kit->positions[a];
            motion.velocity = Triple(3, 0, 0);
            for (auto& piece : kit->pieces)
                piece->collide(actor, motion);
        }
        // A new step number per pass makes each iteration a new world step for the pieces,
        // although the participants stay at the same positions.
        ++step;
    }
    // Counts reports since the kit was made, across all passes so far; it is not a figure per
    // iteration.
    state.counters["reports"] = double(kit->owner.reports);
}
// One iteration is one world step: every participant against every piece.
BENCHMARK(CollidePass)->Unit(benchmark::kMicrosecond);

// The same plane distances (each participant's centre against each polygon's plane and edges) over
// flat arrays, without entries, contacts or calls.
void FloorPlaneDistances(benchmark::State& state)
{
    // A polygon as plain numbers: the plane's normal and offset, then an outward normal and offset
    // for each of the four edges. A point is inside when its distance to each edge is not
    // positive.
    struct Plane
    {
        double n[3], d;
        double en[4][3], ed[4];
    };
    std::vector<Plane> planes(kPieces * 10);
    for (int p = 0; p < kPieces; ++p)
        for (int k = 0; k < 10; ++k) {
            Plane& q = planes[p * 10 + k];
            q.n[0] = 0, q.n[1] = 0, q.n[2] = 1, q.d = 0;
            const double x0 = 2.0 * k;
            const double en[4][3] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
            // For k = 3, x0 is 6 and the four tests read y >= 0, x <= 7, y <= 1 and x >= 6, which
            // is the fourth square of the row.
            const double ed[4] = {0, x0 + 1, 1, -x0};
            for (int e = 0; e < 4; ++e) {
                for (int c = 0; c < 3; ++c)
                    q.en[e][c] = en[e][c];
                q.ed[e] = ed[e];
            }
        }
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(-1, 20), y(-1, 2), z(-1, 1);
    std::vector<double> centres;
    for (int a = 0; a < kParticipants; ++a) {
        centres.push_back(x(rng));
        centres.push_back(y(rng));
        centres.push_back(z(rng));
    }
    long inside = 0;
    for (auto _ : state) {
        for (int a = 0; a < kParticipants; ++a) {
            const double* c = &centres[a * 3];
            for (const Plane& q : planes) {
                const double h = q.n[0] * c[0] + q.n[1] * c[1] + q.n[2] * c[2] - q.d;
                // Passes centres on the plane or up to 0.4 above it, the radius the collide pass
                // uses. The planes lie at z = 0, so h is simply the centre's z.
                if (h < 0 || h > 0.4)
                    continue;
                bool in = true;
                // There is no early exit: the four edges are computed even after one fails, so a
                // candidate's cost does not depend on where it lies. The small tolerance lets a
                // point on an edge count as inside despite rounding.
                for (int e = 0; e < 4; ++e)
                    in &= q.en[e][0] * c[0] + q.en[e][1] * c[1] + q.en[e][2] * c[2] - q.ed[e] <= 1e-12;
                inside += in;
            }
        }
    }
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(FloorPlaneDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
