// A pick under the pointer among 1,000 sphere hot spots of the 2-D UI manager, beside Bullet's
// btCollisionWorld::rayTest over the same spheres and a brute-force Eigen loop doing the same
// centre-distance test.
#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "Twodui/TwoduiManager.h"
#include "Ui/PiUiWindow.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace {

constexpr int Count = 1000;
constexpr int Width = 1024;
constexpr int Height = 768;

// A parentless window at 0, 0 whose client size is the one Ray() uses, so the manager and the two
// peers work from the same view.
class View final : public PiUiWindow
{
public:
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return Width; }
    int clientHeight() override { return Height; }
};

// Ignores the hot spot events and gives no tooltip, so the spheres can share one user.
class Quiet final : public PixTwodHotSpotUser
{
public:
    void onTwodHotSpotUiEvent(UiEvent&, TwodHotSpot*, bool, TwodHotSpotHit&) override {}
    void onTwodHotSpotEnter(TwodHotSpot*) override {}
    void onTwodHotSpotLeave(TwodHotSpot*) override {}
    const WChar* twodHotSpotTooltipText(TwodHotSpot*, void*, int*, int) override { return nullptr; }
};

struct Sphere
{
    double x, y, z, r;
};

// Spheres in front of a camera at the origin looking along -z, from a fixed sequence.
std::vector<Sphere> Scene()
{
    std::vector<Sphere> s;
    // The fixed seed makes every call return the same spheres, so the three benchmarks search one
    // scene.
    unsigned state = 12345;
    // A linear congruential step; unsigned overflow simply wraps. Bits 8 to 23 are used because
    // the lowest bits of such a sequence repeat quickly. The result runs from 0 to 1, both
    // included.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65535.0;
    };
    // Gives x in -20..20, y in -15..15, z in -65..-5 and radii of 0.3 to 1. The braces fix the
    // order of the next() calls from left to right; without that the scene could vary between
    // compilers.
    for (int i = 0; i < Count; ++i)
        s.push_back({next() * 40.0 - 20.0, next() * 30.0 - 15.0, -5.0 - next() * 60.0, 0.3 + next() * 0.7});
    return s;
}

// The pointer ray of pixel (px, py) for a 90-degree view.
Eigen::Vector3d Ray(int px, int py)
{
    // Half the width over the tangent of 45 degrees, so the 90 degrees span the width.
    const double focal = Width / 2.0;
    // Adding 0.5 aims at the pixel's centre, and y is flipped because rows count downwards. Pixel
    // (512, 384) gives (0.5, -0.5, -512) before normalizing.
    Eigen::Vector3d d((px + 0.5) - Width / 2.0, Height / 2.0 - (py + 0.5), -focal);
    return d.normalized();
}

void BM_TwoduiPick(benchmark::State& state)
{
    FidEnableFidsInThread();
    View view;
    Quiet user;
    PixTwoduiManager* m = NewTwoduiManager();
    m->setUiWindow(&view);
    m->setRunMode(3);
    m->setCameraPos(Triple(0, 0, 0));
    m->setCameraOri(FastOri(0.0f, 0.0f, 0.0f, 1.0f));
    m->setCameraFov(90.0);
    for (const Sphere& s : Scene())
        m->addSphereHotSpot(&user, Triple(s.x, s.y, s.z), s.r);
    int px = 0, hits = 0;
    for (auto _ : state) {
        double distance = 0;
        // 37 and 1024 share no factor, so px visits every column before it repeats. The first pick
        // is at column 37, row 111, and the other two benchmarks follow the same sequence.
        px = (px + 37) % Width;
        hits += m->nearestUiPresence(px, (px * 3) % Height, &distance) != nullptr;
    }
    benchmark::DoNotOptimize(hits);
    // Deleted while the view and the user, which it was given by pointer, still exist.
    m->deleteMe();
}
BENCHMARK(BM_TwoduiPick);

void BM_BulletRayTest(benchmark::State& state)
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    // Declared after the three objects it works with, so it is destroyed before them.
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    // The world does not own shapes or objects, so these lists keep them for the cleanup at the
    // end.
    std::vector<btSphereShape*> shapes;
    std::vector<btCollisionObject*> objects;
    for (const Sphere& s : Scene()) {
        auto* shape = new btSphereShape(static_cast<btScalar>(s.r));
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(static_cast<btScalar>(s.x), static_cast<btScalar>(s.y), static_cast<btScalar>(s.z)));
        object->setWorldTransform(t);
        world.addCollisionObject(object);
        shapes.push_back(shape);
        objects.push_back(object);
    }
    // The spheres never move, so their bounding boxes are brought up to date once, before timing.
    world.updateAabbs();
    int px = 0, hits = 0;
    for (auto _ : state) {
        px = (px + 37) % Width;
        // rayTest takes a segment, not a direction. A length of 10,000 reaches well past the
        // farthest sphere, which lies within about 71 units.
        const Eigen::Vector3d d = Ray(px, (px * 3) % Height) * 1e4;
        const btVector3 from(0, 0, 0), to(static_cast<btScalar>(d.x()), static_cast<btScalar>(d.y()),
                                          static_cast<btScalar>(d.z()));
        // Made anew for each ray, because it remembers the closest hit so far and would carry it
        // into the next test.
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        world.rayTest(from, to, result);
        hits += result.hasHit();
    }
    benchmark::DoNotOptimize(hits);
    for (btCollisionObject* o : objects) {
        // Each object leaves the world before it is deleted, and the shapes go last because the
        // objects point to them.
        world.removeCollisionObject(o);
        delete o;
    }
    for (btSphereShape* s : shapes)
        delete s;
}
BENCHMARK(BM_BulletRayTest);

void BM_EigenBruteForce(benchmark::State& state)
{
    const std::vector<Sphere> scene = Scene();
    // Packs centre and radius into one vector: head<3>() is the centre and w() the radius.
    std::vector<Eigen::Vector4d> spheres;
    for (const Sphere& s : scene)
        spheres.emplace_back(s.x, s.y, s.z, s.r);
    int px = 0, hits = 0;
    for (auto _ : state) {
        px = (px + 37) % Width;
        const Eigen::Vector3d d = Ray(px, (px * 3) % Height);
        double best = 1e12;
        int found = -1;
        for (int i = 0; i < Count; ++i) {
            const Eigen::Vector3d c = spheres[static_cast<size_t>(i)].head<3>();
            const double s = c.norm();
            const double r = spheres[static_cast<size_t>(i)].w();
            // Goes along the unit ray as far as the centre's distance s and tests whether that
            // point lies within the radius, comparing squares to avoid a root. For a centre at (0,
            // 0, -10), a point 0.3 away hits a radius of 0.5, since 0.09 <= 0.25. Only a nearer
            // centre replaces the best; the 0.1 minimum rules out nothing here, as every centre is
            // at least 5 away.
            if ((s * d - c).squaredNorm() <= r * r && s < best && s >= 0.1) {
                best = s;
                found = i;
            }
        }
        hits += found >= 0;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_EigenBruteForce);

}  // namespace

BENCHMARK_MAIN();
