// The camera visibility ensurer's call with 50 colliders held (mode 0: the main cast, ten side
// probes, the recast and the check below the line of sight), beside a plain loop that tests 13
// segments laid out as the call's against the same 50 spheres in closed form.
#include "Camera/CameraCollVisibilityEnsurer.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"
#include "VirtualClock.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <benchmark/benchmark.h>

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

const Triple kSubject(0, 8, 0), kIdeal(0, 0, 0);

// 50 spheres of radius 0.4 on a grid around the line of sight; the one at (0, 3, 0) blocks it.
std::vector<std::unique_ptr<RovivTestSphere>> MakeSpheres()
{
    std::vector<std::unique_ptr<RovivTestSphere>> spheres;
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_unique<RovivTestSphere>();
        s->at = i == 0 ? Triple(0, 3, 0) : Triple(-4.5 + (i % 10), 1.0 + (i / 10) * 1.5, (i % 3) - 1.0);
        s->radius = 0.4;
        s->doid = 100 + i;
        spheres.push_back(std::move(s));
    }
    return spheres;
}

void BM_EnsureVisible50Colliders(benchmark::State& state)
{
    FidEnableFidsInThread();
    VirtualClock clock(1000.0);
    TestWobClock wobClock;
    UpZCompass compass;
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PixWobPresenceDirectory* directory = db->wobPresenceDirectory();
    auto spheres = MakeSpheres();
    for (auto& s : spheres)
        directory->updatePresence(directory->addPresence(s.get()), s->at, s->radius);
    PixCameraCollVisibilityEnsurer* ensurer = NewCameraCollVisibilityEnsurer(&clock);
    ensurer->setCompass(&compass);
    ensurer->setPresenceDirectory(directory);
    ensurer->setWobClock(&wobClock);
    ensurer->setRunMode(RunModeOperating);
    PixCameraVisibilityEnsurer* face = ensurer->visibilityEnsurer();
    Triple pos, focus;
    face->ensureVisible(kSubject, kIdeal, 0.5, &pos, &focus); // gathers once; the clock stands still
    if (ensurer->colliderCount() != 50)
        state.SkipWithError("not all 50 colliders gathered");
    for (auto _ : state) {
        face->ensureVisible(kSubject, kIdeal, 0.5, &pos, &focus);
        benchmark::DoNotOptimize(pos);
    }
    ensurer->deleteMe();
    for (auto& s : spheres)
        directory->removePresence(s->directoryNode);
    db->deleteMe();
}
BENCHMARK(BM_EnsureVisible50Colliders);

// First hit distance of segment a-b on the sphere (c, r), or -1.
double SegmentSphere(const Triple& a, const Triple& b, const Triple& c, double r)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
    const double fx = a.x() - c.x(), fy = a.y() - c.y(), fz = a.z() - c.z();
    const double qa = dx * dx + dy * dy + dz * dz;
    const double qb = 2.0 * (fx * dx + fy * dy + fz * dz);
    const double qc = fx * fx + fy * fy + fz * fz - r * r;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (qa == 0.0 || disc < 0.0)
        return -1.0;
    const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
    return t >= 0.0 && t <= 1.0 ? t * std::sqrt(qa) : -1.0;
}

void BM_PlainSegmentSphereLoop(benchmark::State& state)
{
    const auto spheres = MakeSpheres();
    // 13 segments as one call lays them out: the main cast, five probes a side, the recast and the
    // check below the line of sight.
    std::vector<std::pair<Triple, Triple>> segments;
    segments.push_back({kSubject, kIdeal});
    for (double s : {-1.0, 1.0})
        for (int k = 1; k <= 5; ++k)
            segments.push_back({kSubject, Triple(s * 0.35 * 8.0 * k, 0, 0)});
    segments.push_back({kSubject, Triple(0, 4, 0)});
    segments.push_back({Triple(0, 8, -0.5), Triple(0, 4, -0.5)});
    for (auto _ : state) {
        double nearest = 1e30;
        for (const auto& [a, b] : segments)
            for (const auto& s : spheres) {
                const double d = SegmentSphere(a, b, s->at, s->radius);
                if (d >= 0.0 && d < nearest)
                    nearest = d;
            }
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_PlainSegmentSphereLoop);

} // namespace

BENCHMARK_MAIN();
