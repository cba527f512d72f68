// The paintgun's hit-response broadcast (two 12-bit steps, hit position and velocity on the 1/64 m
// grid, the struck object's doid and presence) packed and read back, beside protobuf holding the
// same fields.
#include "BenchPaintgun.pb.h"
#include "Paintgun/Paintgun4Dasp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

// The values survive the packing exactly: both steps are below 4096 and fit 12 bits, and each
// coordinate is a whole number of 1/64 m. For example 1502.25 is 96144 units, -20.5 is -1312 and
// 3.0 / 64 is 3.
Paintgun4Danim HitResponse()
{
    Paintgun4Danim r{};
    r.code = 33;
    r.hitResponse.shotStep = 1234;
    r.hitResponse.hitStep = 1240;
    r.hitResponse.hitPos = {1502.25, -20.5, 3.0 / 64};
    r.hitResponse.hitVel = {12.5, -2.0, 0.25};
    r.hitResponse.hitDoid = 0x1000000000000123ull;
    r.hitResponse.hitPresenceId = 3;
    return r;
}

void BM_HitResponse(benchmark::State& st)
{
    const Paintgun4Danim r = HitResponse();
    u8 buffer[256];
    unsigned n = 0;
    for (auto _ : st) {
        n = Paintgun4DanimMarshal(r, buffer, sizeof buffer);
        Paintgun4Danim back;
        unsigned used = 0;
        Paintgun4DanimDemarshal(buffer, n, &back, &used);
        benchmark::DoNotOptimize(back);
    }
    // The message never changes, so the last n is the length in every pass. Bytes are counted once
    // per round trip.
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(n));
}
BENCHMARK(BM_HitResponse);

// Turns metres into whole 1/64 m units, rounding to the nearest: 12.5 becomes 800 and -2.0 becomes
// -128.
s64 Grid(double v)
{
    return static_cast<s64>(std::lround(v * 64));
}

void BM_HitResponseProtobuf(benchmark::State& st)
{
    const Paintgun4Danim r = HitResponse();
    const Paintgun4HitResponse& h = r.hitResponse;
    std::string bytes;
    for (auto _ : st) {
        benchpaintgun::HitResponse m;
        m.set_code(r.code);
        m.set_shot_step(h.shotStep);
        m.set_hit_step(h.hitStep);
        m.mutable_hit_pos()->set_x(Grid(h.hitPos.xPos));
        m.mutable_hit_pos()->set_y(Grid(h.hitPos.yPos));
        m.mutable_hit_pos()->set_z(Grid(h.hitPos.zPos));
        m.mutable_hit_vel()->set_x(Grid(h.hitVel.xPos));
        m.mutable_hit_vel()->set_y(Grid(h.hitVel.yPos));
        m.mutable_hit_vel()->set_z(Grid(h.hitVel.zPos));
        m.set_hit_doid(h.hitDoid);
        m.set_hit_presence_id(h.hitPresenceId);
        // Serializing replaces the string's content, so bytes can be reused between passes and its
        // size after the loop is that of one message.
        m.SerializeToString(&bytes);
        benchpaintgun::HitResponse back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(bytes.size()));
}
BENCHMARK(BM_HitResponseProtobuf);

}  // namespace

BENCHMARK_MAIN();
