// The light manager's per-frame update with 200 registered lights and a moving viewer, beside
// std::partial_sort choosing the seven nearest of the same squared distances.
#include "Fid/Fid.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Both runs use this count, so the manager and the plain sort choose from the same 200 candidates.
constexpr int Lights = 200;

// A view that takes the lights and ignores the rest.
class SinkView final : public PixRenView
{
public:
    void setCamera(const Triple*, const FastOri*) override {}
    void setNearFar(double, double) override {}
    void getNearFar(double*, double*) override {}
    void setFieldOfView(double) override {}
    void setOrthographicWidth(double) override {}
    void setOrthographic(double, double) override {}
    void getFieldOfView(double*) override {}
    void getViewVolume(RenViewVolume*) override {}
    void setFogEnabled(bool) override {}
    bool fogEnabled() override { return false; }
    void setFogColor(u8, u8, u8) override {}
    void setFogColorRgb(u32) override {}
    void setFogStart(double) override {}
    double fogStart() override { return 0; }
    void setFogEnd(double) override {}
    double fogEnd() override { return 0; }
    int maxLights() override { return 8; }
    void getLight(int, LightDesc*) override {}
    // Folding the colour and the slot into a sum makes the result depend on which lights arrive
    // and where. The sum is unsigned, so it wraps around harmlessly over a long run.
    void setLight(int index, const LightDesc* light) override { sum += light->diffuse + static_cast<u32>(index); }
    void clearColorAndDepth(u32) override {}
    void clearDepth() override {}
    void clearColor(u32) override {}
    PixRenFrameListener* addFrameListener(PixRenFrameListener* l, u32) override { return l; }
    void removeFrameListener(PixRenFrameListener*) override {}
    u32 sum = 0;
};

// Positions come from the index alone, so both benchmarks get the same field on every run. Light 3
// lands at (111 mod 101, 39 mod 17, 213 mod 89) = (10, 5, 35).
Triple lightPosition(int i)
{
    return Triple(std::fmod(i * 37.0, 101.0), std::fmod(i * 13.0, 17.0), std::fmod(i * 71.0, 89.0));
}

// The viewer starts at (50, 5, 85) and stays within x 10 to 90 and z 5 to 85, inside the field of
// lights. It moves less than 0.7 units per frame, so the nearest set changes gradually.
Triple viewerAt(int frame)
{
    return Triple(50.0 + 40.0 * std::sin(frame * 0.01), 5.0, 45.0 + 40.0 * std::cos(frame * 0.013));
}

void BM_UpdateLights_LightManager(benchmark::State& state)
{
    FidEnableFidsInThread();
    SinkView sink;
    PoxLightManager* manager = NewLightManager1();
    // The manager is given the address of a local, so the sink has to outlive it; deleteMe below
    // runs before the sink leaves scope.
    manager->setLightSink(&sink);
    manager->setRunMode(RunModeOperating);
    int owner = 0;
    for (int i = 0; i < Lights; ++i) {
        LightDesc light;
        light.enabled = true;
        // The low bits carry the index, so light 199 is 0xFF0000C7 and no two lights add the same
        // colour to the sum.
        light.diffuse = 0xFF000000u | static_cast<u32>(i);
        light.positional = true;
        light.position = lightPosition(i);
        manager->lightRegistrar()->registerLight(static_cast<u64>(i), &owner, &light, 0);
    }
    int frame = 0;
    for (auto _ : state) {
        const Triple viewer = viewerAt(frame++);
        manager->lightManager()->updateLights(1, 0, &viewer);
    }
    benchmark::DoNotOptimize(sink.sum);
    manager->deleteMe();
}

void BM_UpdateLights_PartialSort(benchmark::State& state)
{
    std::vector<Triple> positions;
    for (int i = 0; i < Lights; ++i)
        positions.push_back(lightPosition(i));
    // Sized once before the timed loop, so no frame allocates. Pairs compare by distance first and
    // by index on a tie.
    std::vector<std::pair<double, int>> distances(Lights);
    int frame = 0;
    u32 sum = 0;
    for (auto _ : state) {
        const Triple viewer = viewerAt(frame++);
        // The sort shuffles the array, so each frame rewrites every entry, distance and index
        // together.
        for (int i = 0; i < Lights; ++i)
            distances[i] = {Triple::distanceSquared(positions[i], viewer), i};
        // Only the first seven entries end up in order; the rest are left in no particular order.
        std::partial_sort(distances.begin(), distances.begin() + 7, distances.end());
        for (int i = 0; i < 7; ++i)
            sum += static_cast<u32>(distances[i].second);
    }
    benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCHMARK(BM_UpdateLights_LightManager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateLights_PartialSort)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
