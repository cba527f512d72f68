// Zones at a position with their attribute lookup: 1,000 polygon zones of 4 to 16 points on one
// cube face, 100,000 positions asked for the first zone (highest priority) that answers an
// attribute; beside a Boost.Geometry R-tree of the polygons' boxes with within() on the same
// polygons, and GEOS prepared polygons under its STR tree (the C API, the one Debian ships), the
// position turned into a face point the same way on every side.
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint, false>;  // counter-clockwise, as the star polygons run
using BBox = bg::model::box<BPoint>;

namespace {

// Fills three indexes with the same random zones and asks each for the best zone at the same
// positions. Scene is built once and shared; the benchmarks just read it. The two library sides
// repeat by hand what they need for the answer: attribute, height range, polygon, then highest
// priority. Each benchmark reports the hits of one pass as "found", which shows whether the sides
// did comparable work.
constexpr int kZones = 1000;
constexpr int kQueries = 100000;
constexpr int kFace = 2;
// The square reaches 2^19 to each side of the centre, from 536346624 to 537395200, so coordinates
// stay positive and fit an int as well as a u32.
constexpr int kSpan = 1 << 20;  // face units of the populated square
constexpr int kCentre = 1 << 29;
// Heights are distances from the origin of the world coordinates, since they are compared with the
// length of the position.
constexpr double kMin = 5999900.0, kMax = 6000100.0;

// The vectors run in parallel: index i means the same zone in zones, polygons, priorities,
// answers, geosPolygons, prepared and ids, and it is also the value stored in the R-tree.
struct Scene
{
    PoxEarthCoordSystem* earth = NewEarthCoordSystem();
    ZoneMan1 man;
    std::vector<Zone*> zones;
    std::vector<BPolygon> polygons;
    std::vector<int> priorities;
    std::vector<bool> answers;
    bgi::rtree<std::pair<BBox, int>, bgi::rstar<16>> tree;
    std::vector<Triple> queries;
    GEOSContextHandle_t geos = GEOS_init_r();
    GEOSSTRtree* geosTree = nullptr;
    std::vector<GEOSGeometry*> geosPolygons;
    std::vector<const GEOSPreparedGeometry*> prepared;
    std::vector<int> ids;

    Scene()
    {
        // Sized in full before the loop, because the GEOS tree keeps pointers to the elements;
        // growing the vector would move them.
        ids.resize(kZones);
        geosTree = GEOSSTRtree_create_r(geos, 10);
        man.setCoordSystem(earth->coordinateSystem());
        // The fixed seed makes each run draw the same scene. An added or reordered draw changes
        // all that follows.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> where(kCentre - kSpan / 2, kCentre + kSpan / 2);
        std::uniform_int_distribution<int> count(4, 16), priority(1, 15), radius(2000, 20000);
        std::uniform_real_distribution<double> unit(0.3, 1.0);
        const StringIdLeaky name = StringIdToStringIdLeaky(GetStringId(u"score"));
        for (int i = 0; i < kZones; ++i) {
            const int cx = where(rng), cy = where(rng), n = count(rng), r = radius(rng);
            ZoneDaspCommon c{};
            c.active = 1;
            c.usesPoly = 1;
            c.priority = static_cast<u32>(priority(rng));
            c.minHeight = kMin;
            c.maxHeight = kMax;
            c.zonePoly.cubeFace = kFace;
            c.zonePoly.numPoints = static_cast<u32>(n);
            BPolygon poly;
            // One point more than the polygon has, since a GEOS ring must end on its first point;
            // the step k = 0 writes that last one.
            GEOSCoordSequence* ring = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(n + 1), 2);
            for (int k = 0; k < n; ++k) {
                // The angle grows evenly while the distance varies between 0.3 and 1.0 of r, so
                // the outline is a star that does not cross itself. With n = 4 and r = 10000 the
                // points lie at 0, 90, 180 and 270 degrees, 3000 to 10000 from the centre.
                const double a = 2.0 * M_PI * k / n, d = r * unit(rng);
                // The offset may be negative, so it becomes an int and is added to the centre
                // before the cast to u32.
                const u32 x = static_cast<u32>(cx + static_cast<int>(d * std::cos(a)));
                const u32 y = static_cast<u32>(cy + static_cast<int>(d * std::sin(a)));
                c.zonePoly.zonePolyPoint[k] = {x, y};
                bg::append(poly.outer(), BPoint(x, y));
                GEOSCoordSeq_setXY_r(geos, ring, static_cast<unsigned>(k), x, y);
                if (k == 0)
                    GEOSCoordSeq_setXY_r(geos, ring, static_cast<unsigned>(n), x, y);
            }
            // Closes the ring, which has been given each point once, and puts it into the
            // orientation that BPolygon declares.
            bg::correct(poly);
            // The ring takes over the coordinates and the polygon the ring, so the polygon is the
            // one object left to destroy.
            GEOSGeometry* gp = GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, ring), nullptr, 0);
            geosPolygons.push_back(gp);
            // The prepared form refers to gp, which must outlive it.
            prepared.push_back(GEOSPrepare_r(geos, gp));
            ids[i] = i;
            GEOSSTRtree_insert_r(geos, geosTree, gp, &ids[i]);
            Triple pos;
            earth->coordinateSystem()->cubeFaceToWorld({kFace, cx, cy}, 0.0, &pos);
            c.pos = {pos.x(), pos.y(), pos.z()};
            Zone* z = man.newZone();
            z->setDoid(static_cast<u64>(i + 1));
            z->setDiraType(2);
            z->setRunMode(RunModeOperating);
            ZoneDasp m{};
            m.code = 33;
            m.properlyConfigured = 1;
            z->receiveMember(m);
            // Cleared between messages so that no field of the last one is carried into the next.
            m = {};
            m.code = 34;
            m.common = c;
            z->receiveMember(m);
            // Two zones in three answer the attribute.
            const bool answers_ = i % 3 != 0;
            // Multiples of 3 are left out: 334 of the 1000 zones, so 666 answer.
            if (answers_) {
                m = {};
                m.code = 44;
                m.namedAttribute.attributeType = 1;
                m.namedAttribute.attributeName = name;
                m.namedAttribute.integer = static_cast<u32>(i);
                z->receiveMember(m);
            }
            z->step();
            zones.push_back(z);
            BBox box;
            bg::envelope(poly, box);
            tree.insert({box, i});
            polygons.push_back(poly);
            priorities.push_back(static_cast<int>(c.priority));
            answers.push_back(answers_);
        }
        std::uniform_real_distribution<double> height(kMin, kMax);
        for (int q = 0; q < kQueries; ++q) {
            Triple p;
            // The braces fix the order of the two draws, x before y, which plain function
            // arguments would not.
            earth->coordinateSystem()->cubeFaceToWorld({kFace, where(rng), where(rng)}, 0.0, &p);
            // Moves the point along its own direction until its length is the drawn height, so it
            // stays over the same face point and within the zones' height range.
            p.scale(height(rng) / p.length());
            queries.push_back(p);
        }
    }
    // The order matters: the tree goes before the polygons inserted into it, each prepared form
    // before its polygon, and the context after everything made with it. The zones are deleted
    // before the coordinate system their manager uses.
    ~Scene()
    {
        for (Zone* z : zones)
            man.deleteZone(z);
        GEOSSTRtree_destroy_r(geos, geosTree);
        for (size_t i = 0; i < prepared.size(); ++i) {
            GEOSPreparedGeom_destroy_r(geos, prepared[i]);
            GEOSGeom_destroy_r(geos, geosPolygons[i]);
        }
        GEOS_finish_r(geos);
        earth->deleteMe();
    }
};

// Built by whichever benchmark asks first, outside its timed loop, and kept until the process
// ends.
Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_ZoneManAttributeAt(benchmark::State& state)
{
    Scene& s = TheScene();
    const StringId name = GetStringId(u"score");
    size_t found = 0;
    for (auto _ : state) {
        for (const Triple& p : s.queries) {
            EdpropValue v;
            found += s.man.zoneWithAttributeAt(name, &v, p) != nullptr;
        }
    }
    // found has been summed over all iterations, so dividing gives the hits of a single pass.
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ZoneManAttributeAt)->Unit(benchmark::kMillisecond);

void BM_BoostRtreeWithin(benchmark::State& state)
{
    Scene& s = TheScene();
    PixTerrainCoordSystem* coords = s.earth->coordinateSystem();
    size_t found = 0;
    std::vector<std::pair<BBox, int>> hits;
    for (auto _ : state) {
        for (const Triple& p : s.queries) {
            CubeFacePoint fp;
            coords->worldToCubeFace(p, &fp);
            const double r = p.length();
            const BPoint q(fp.x, fp.y);
            hits.clear();
            // The tree compares boxes, so a hit is merely a candidate and the polygon test has to
            // follow.
            s.tree.query(bgi::intersects(q), std::back_inserter(hits));
            int best = -1;
            // The cheap tests come first and spare the polygon test where they fail. On equal
            // priority the earlier hit stays; that may change which zone wins, but not whether one
            // is found.
            for (const auto& [box, i] : hits)
                if (s.answers[i] && r >= kMin && r <= kMax && bg::within(q, s.polygons[i]) &&
                    (best < 0 || s.priorities[i] > s.priorities[best]))
                    best = i;
            found += best >= 0;
        }
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_BoostRtreeWithin)->Unit(benchmark::kMillisecond);

// What the callback needs beyond the item, since GEOS passes it a single user pointer. best is the
// index of the leading zone, or -1 while there is none.
struct GeosQuery
{
    Scene* scene;
    const GEOSGeometry* point;
    double r;
    int best;
};

void GeosCandidate(void* item, void* data)
{
    auto* q = static_cast<GeosQuery*>(data);
    Scene& s = *q->scene;
    const int i = *static_cast<int*>(item);
    // Compared with 1 because GEOS returns 2 on an error, which would otherwise count as true. As
    // with within() on the Boost side, a point on the outline is not inside.
    if (s.answers[i] && q->r >= kMin && q->r <= kMax && GEOSPreparedContains_r(s.geos, s.prepared[i], q->point) == 1 &&
        (q->best < 0 || s.priorities[i] > s.priorities[q->best]))
        q->best = i;
}

void BM_GeosPreparedContains(benchmark::State& state)
{
    Scene& s = TheScene();
    PixTerrainCoordSystem* coords = s.earth->coordinateSystem();
    size_t found = 0;
    for (auto _ : state) {
        for (const Triple& p : s.queries) {
            CubeFacePoint fp;
            coords->worldToCubeFace(p, &fp);
            GEOSGeometry* point = GEOSGeom_createPointFromXY_r(s.geos, fp.x, fp.y);
            GeosQuery q{&s, point, p.length(), -1};
            // The callback runs for each candidate before this call returns, so q and point may be
            // local and the point can be destroyed right after.
            GEOSSTRtree_query_r(s.geos, s.geosTree, point, GeosCandidate, &q);
            GEOSGeom_destroy_r(s.geos, point);
            found += q.best >= 0;
        }
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_GeosPreparedContains)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
