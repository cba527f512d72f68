// The earth's cube-face projections beside S2's face conversions: a world position to a face
// point in integer face units, and a face point back to a position on the sphere.
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include <benchmark/benchmark.h>
#include <s2/s2coords.h>
#include <s2/s2point.h>

#include <random>
#include <vector>

namespace {

constexpr size_t Count = 4096;

std::vector<Triple> Positions()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Triple> out(Count);
    for (Triple& t : out)
        t = Triple(unit(rng) * EarthRadius, unit(rng) * EarthRadius, unit(rng) * EarthRadius);
    return out;
}

std::vector<CubeFacePoint> FacePoints()
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int32_t> coord(0, CubeFaceSize - 1), face(0, 5);
    std::vector<CubeFacePoint> out(Count);
    for (CubeFacePoint& p : out)
        p = {static_cast<u16>(face(rng)), coord(rng), coord(rng)};
    return out;
}

void BM_WorldToFace_Ours(benchmark::State& state)
{
    const std::vector<Triple> in = Positions();
    size_t i = 0;
    for (auto _ : state) {
        CubeFacePoint p;
        EarthWorldToCubeFace(in[i++ & (Count - 1)], &p);
        benchmark::DoNotOptimize(p);
    }
}

// S2: the face and its (u, v), then (s, t) and the level-30 cell coordinates (i, j).
void BM_WorldToFace_S2(benchmark::State& state)
{
    const std::vector<Triple> in = Positions();
    std::vector<S2Point> points;
    for (const Triple& t : in)
        points.emplace_back(t.x_, t.y_, t.z_);
    size_t i = 0;
    for (auto _ : state) {
        double u, v;
        const int face = S2::XYZtoFaceUV(points[i++ & (Count - 1)], &u, &v);
        const int ci = S2::STtoIJ(S2::UVtoST(u));
        const int cj = S2::STtoIJ(S2::UVtoST(v));
        benchmark::DoNotOptimize(face);
        benchmark::DoNotOptimize(ci);
        benchmark::DoNotOptimize(cj);
    }
}

void BM_FaceToWorld_Ours(benchmark::State& state)
{
    const std::vector<CubeFacePoint> in = FacePoints();
    size_t i = 0;
    for (auto _ : state) {
        Triple t;
        EarthCubeFaceToWorld(in[i++ & (Count - 1)], 0.0, &t);
        benchmark::DoNotOptimize(t);
    }
}

// S2: the cell coordinates to (s, t), (u, v) and the point, scaled to the earth's radius.
void BM_FaceToWorld_S2(benchmark::State& state)
{
    const std::vector<CubeFacePoint> in = FacePoints();
    size_t i = 0;
    for (auto _ : state) {
        const CubeFacePoint& p = in[i++ & (Count - 1)];
        const double u = S2::STtoUV(S2::IJtoSTMin(p.x));
        const double v = S2::STtoUV(S2::IJtoSTMin(p.y));
        const S2Point w = S2::FaceUVtoXYZ(p.face, u, v).Normalize() * EarthRadius;
        benchmark::DoNotOptimize(w);
    }
}

}  // namespace

BENCHMARK(BM_WorldToFace_Ours);
BENCHMARK(BM_WorldToFace_S2);
BENCHMARK(BM_FaceToWorld_Ours);
BENCHMARK(BM_FaceToWorld_S2);

BENCHMARK_MAIN();
