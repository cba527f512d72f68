// The physics state log: computing one new step for 8 users of 64 bytes each, and a rollback of 20
// steps (invalidate, then compute again), beside a std::deque of whole snapshots copied per step
// (the plain approach) and a Boost.Circular_buffer of 40 snapshots doing the same copies. And the
// position record and the shared placement with heading, marshalled and read back, beside
// protobuf holding the same fields.
#include "BenchRovivLog.pb.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivDasp.h"
#include "Roviv/RovivStateManImpl.h"
#include "Swob/SwobDasp.h"
#include "TestWobClock.h"
#include "ZamtaCore/RunMode.h"

#include <benchmark/benchmark.h>
#include <boost/circular_buffer.hpp>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Eight users of 64 bytes make 512 bytes of state per step. The state log and both snapshot
// containers share these sizes, so a change here moves all of them together.
constexpr int Users = 8;
constexpr u32 StateBytes = 64;
constexpr int Kept = 40;
constexpr s64 Rollback = 20;

// Each step: the previous state with its first word advanced by the step.
class User final : public PixRovivStateManUser
{
public:
    const char* rovivUserName() override { return "bench"; }
    // The empty encoding (length 0) and its mirror below keep user state out of marshalling; the
    // benchmarks work on states in memory only.
    int marshalState(s64, const void*, u8*, u32, u32* length) override
    {
        *length = 0;
        return 0;
    }
    int demarshalState(s64, void*, const u8*, u32, u32* used) override
    {
        *used = 0;
        return 0;
    }
    // The state is copied forward first, then the step number is added to its first 8 bytes,
    // wrapping modulo 2^64: a first word of 0 at step 100 becomes 101 at step 101. With a null
    // previous, the add works on whatever the buffer already holds. The cast needs the buffer to
    // be aligned for u64.
    void stepState(s64 step, const void* previous, void* state) override
    {
        if (previous)
            std::memcpy(state, previous, StateBytes);
        static_cast<u64*>(state)[0] += static_cast<u64>(step);
    }
    void initState(s64, void* state) override { std::memset(state, 0, StateBytes); }
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}
};

class Root final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 7; }
    bool acceptsOutOfWindowPosition() override { return false; }
    // 16 bytes is the whole array of four u32; the parameter is really a pointer, so sizeof would
    // not give that size.
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

// Fixture for the two state log benchmarks. It hands out the addresses of its own clock, root and
// users, so it has to stay where it was built and must not be copied.
struct Log
{
    Log()
    {
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        log = NewRovivStateManImpl();
        log->setName("Bench");
        log->setEnvironment(env->environment());
        log->setRoot(&root);
        log->setDiraType(1);
        for (User& u : users)
            log->stateMan()->registerUser(&u, StateBytes);
        log->setRunMode(RunModeOperating);
        // Computing up to step 100 here keeps the start-up work out of the timed loops.
        log->ensureComputedTo(clock.currentStepNumber);
    }
    ~Log()
    {
        // The log goes before the environment it was given. Both go while clock, root and users
        // still exist, because members are destroyed only after this body has run.
        log->deleteMe();
        env->deleteMe();
    }

    TestWobClock clock;
    PoxHashingEnvironment* env;
    Root root;
    User users[Users];
    PixRovivStateManImpl* log;
};

void BM_StateLog_Step(benchmark::State& st)
{
    Log l;
    for (auto _ : st) {
        l.clock.advance();
        l.log->ensureComputedTo(l.clock.currentStepNumber);
    }
}
BENCHMARK(BM_StateLog_Step);

void BM_StateLog_Rollback20(benchmark::State& st)
{
    Log l;
    // Untimed steps build up history, so the rollback has 20 steps to drop and earlier ones to
    // restart from.
    for (int i = 0; i < Kept; ++i) {
        l.clock.advance();
        l.log->ensureComputedTo(l.clock.currentStepNumber);
    }
    const s64 now = l.clock.currentStepNumber;
    for (auto _ : st) {
        // The +1 makes the range 20 steps, both ends included: with now at 140 it starts at 121.
        // The clock stands still in this loop, so every iteration recomputes the same steps.
        l.log->stateMan()->invalidate(now - Rollback + 1);
        l.log->ensureComputedTo(now);
    }
}
BENCHMARK(BM_StateLog_Rollback20);

// Plain data with no pointers, which is what lets Advance copy it with memcpy.
struct Snapshot
{
    s64 step;
    u8 states[Users][StateBytes];
};

// Does the same arithmetic as User::stepState for all users at once. The copy brings the old step
// number along, so it is overwritten afterwards. The two snapshots must not overlap; callers pass
// a local one and then push it, which costs a second copy per step.
void Advance(const Snapshot& previous, Snapshot* next, s64 step)
{
    std::memcpy(next, &previous, sizeof(Snapshot));
    next->step = step;
    for (auto& s : next->states) {
        u64 word;
        // Going through a local word avoids reading a byte array as u64, which would break the
        // aliasing rules.
        std::memcpy(&word, s, 8);
        word += static_cast<u64>(step);
        std::memcpy(s, &word, 8);
    }
}

void BM_Deque_Step(benchmark::State& st)
{
    // One zeroed snapshot gives back() something to return from the first iteration on.
    std::deque<Snapshot> log(1);
    log.back().step = 100;
    for (auto _ : st) {
        Snapshot next;
        Advance(log.back(), &next, log.back().step + 1);
        log.push_back(next);
        // Trimming follows the push, so the size touches 41 and settles at 40.
        if (log.size() > Kept)
            log.pop_front();
    }
}
BENCHMARK(BM_Deque_Step);

void BM_Deque_Rollback20(benchmark::State& st)
{
    std::deque<Snapshot> log(1);
    log.back().step = 100;
    // Nothing is trimmed here: the first snapshot plus 40 more gives 41, for steps 100 to 140.
    for (int i = 0; i < Kept; ++i) {
        Snapshot next;
        Advance(log.back(), &next, log.back().step + 1);
        log.push_back(next);
    }
    for (auto _ : st) {
        // Shrinks from 41 to 21, leaving step 120 at the back; the loop then rebuilds 121 to 140,
        // so each iteration starts from the same size.
        log.resize(log.size() - Rollback);
        for (s64 i = 0; i < Rollback; ++i) {
            Snapshot next;
            Advance(log.back(), &next, log.back().step + 1);
            log.push_back(next);
        }
        benchmark::DoNotOptimize(log.back());
    }
}
BENCHMARK(BM_Deque_Rollback20);

void BM_CircularBuffer_Step(benchmark::State& st)
{
    // The argument is the capacity, not a size: the buffer starts empty and needs the push below
    // before back() is valid.
    boost::circular_buffer<Snapshot> log(Kept);
    log.push_back(Snapshot{});
    log.back().step = 100;
    for (auto _ : st) {
        Snapshot next;
        Advance(log.back(), &next, log.back().step + 1);
        // Once 40 are held, a push overwrites the oldest, so no pop is needed.
        log.push_back(next);
    }
}
BENCHMARK(BM_CircularBuffer_Step);

void BM_CircularBuffer_Rollback20(benchmark::State& st)
{
    boost::circular_buffer<Snapshot> log(Kept);
    log.push_back(Snapshot{});
    log.back().step = 100;
    // The 40th push here drops step 100, leaving 101 to 140.
    for (int i = 0; i < Kept; ++i) {
        Snapshot next;
        Advance(log.back(), &next, log.back().step + 1);
        log.push_back(next);
    }
    for (auto _ : st) {
        // Leaves steps 101 to 120; the refill brings the buffer exactly back to capacity without
        // overwriting anything.
        for (s64 i = 0; i < Rollback; ++i)
            log.pop_back();
        for (s64 i = 0; i < Rollback; ++i) {
            Snapshot next;
            Advance(log.back(), &next, log.back().step + 1);
            log.push_back(next);
        }
        benchmark::DoNotOptimize(log.back());
    }
}
BENCHMARK(BM_CircularBuffer_Rollback20);

// --- Records ------------------------------------------------------------------------------------

s64 Grid(double v)
{
    // Counts in units of 1/64, rounded to nearest with halves away from zero: 100.5 gives 6432 and
    // -20.25 gives -1296.
    return static_cast<s64>(std::lround(v * 64));
}

RovivDasp Position()
{
    RovivDasp d{};
    d.code = 2;
    d.local.step = 1234;
    d.local.globalParity = 1;
    d.local.posMode = 1;
    // Each coordinate is a whole number of 64ths, so Grid loses nothing on them.
    d.local.hidden.localPos = {100.5, -20.25, 3.0 / 64};
    d.local.carriedAndOut = 0x8000000000001234ull;
    d.local.carriedAndHidden = 0x1234;
    d.local.rovivState.count = 16;
    for (u32 i = 0; i < 16; ++i)
        d.local.rovivState.bytes[i] = static_cast<u8>(i * 7);
    return d;
}

// Marshals the record and reads it back, as the records travel.
template <class Record, class Marshal, class Demarshal>
void MarshalAndBack(benchmark::State& st, const Record& record, Marshal marshal, Demarshal demarshal)
{
    u8 buffer[512];
    unsigned n = 0;
    for (auto _ : st) {
        n = marshal(record, buffer, sizeof buffer);
        // A fresh zeroed record each time, so nothing decoded earlier carries over.
        Record back{};
        unsigned used = 0;
        demarshal(buffer, n, &back, &used);
        benchmark::DoNotOptimize(back);
    }
    // The record never changes, so the last length stands for every iteration.
    st.SetBytesProcessed(st.iterations() * n);
}

void BM_RovivDasp(benchmark::State& st)
{
    MarshalAndBack(
        st, Position(), [](const RovivDasp& r, u8* b, unsigned n) { return RovivDaspMarshal(r, b, n); },
        [](const u8* b, unsigned n, RovivDasp* out, unsigned* used) { return RovivDaspDemarshal(b, n, out, used); });
}
BENCHMARK(BM_RovivDasp);

void BM_RovivDaspProtobuf(benchmark::State& st)
{
    const RovivDasp d = Position();
    // Declared outside the loop so its storage can be reused, and its size read at the end; the
    // messages are built anew each iteration.
    std::string bytes;
    for (auto _ : st) {
        benchroviv::Local l;
        l.set_code(d.code);
        l.set_step(d.local.step);
        l.set_global_parity(d.local.globalParity);
        l.set_pos_mode(d.local.posMode);
        l.set_x(Grid(d.local.hidden.localPos.localX));
        l.set_y(Grid(d.local.hidden.localPos.localY));
        l.set_z(Grid(d.local.hidden.localPos.localZ));
        l.set_carried_and_out(d.local.carriedAndOut);
        l.set_carried_and_hidden(d.local.carriedAndHidden);
        l.set_roviv_state(d.local.rovivState.bytes, d.local.rovivState.count);
        l.SerializeToString(&bytes);
        benchroviv::Local back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(bytes.size()));
}
BENCHMARK(BM_RovivDaspProtobuf);

SwobLocalAndHeading Placement()
{
    SwobLocalAndHeading p{};
    p.local.globalParity = 1;
    p.local.posMode = 2;
    p.local.outAndAbout.localPos = {100.5, -20.25, 3.0 / 64};
    p.local.hidden.localPos = {1.5, 2.5, 3.5};
    p.local.carriedAndOut = 0x1234;
    p.local.carriedAndHidden = 0x5678;
    p.heading = 90.0;
    return p;
}

void BM_SwobLocalAndHeading(benchmark::State& st)
{
    MarshalAndBack(
        st, Placement(),
        [](const SwobLocalAndHeading& r, u8* b, unsigned n) { return SwobLocalAndHeadingMarshal(r, b, n); },
        [](const u8* b, unsigned n, SwobLocalAndHeading* out, unsigned* used) {
            return SwobLocalAndHeadingDemarshal(b, n, out, used);
        });
}
BENCHMARK(BM_SwobLocalAndHeading);

void BM_SwobLocalAndHeadingProtobuf(benchmark::State& st)
{
    const SwobLocalAndHeading p = Placement();
    std::string bytes;
    for (auto _ : st) {
        benchroviv::LocalAndHeading l;
        l.set_global_parity(p.local.globalParity);
        l.set_pos_mode(p.local.posMode);
        l.set_out_x(Grid(p.local.outAndAbout.localPos.localX));
        l.set_out_y(Grid(p.local.outAndAbout.localPos.localY));
        l.set_out_z(Grid(p.local.outAndAbout.localPos.localZ));
        l.set_hidden_x(Grid(p.local.hidden.localPos.localX));
        l.set_hidden_y(Grid(p.local.hidden.localPos.localY));
        l.set_hidden_z(Grid(p.local.hidden.localPos.localZ));
        l.set_carried_and_out(p.local.carriedAndOut);
        l.set_carried_and_hidden(p.local.carriedAndHidden);
        // Heading travels as an integer in units of 1/256: 90.0 becomes 23040.
        l.set_heading(static_cast<s32>(std::lround(p.heading * 256)));
        l.SerializeToString(&bytes);
        benchroviv::LocalAndHeading back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(bytes.size()));
}
BENCHMARK(BM_SwobLocalAndHeadingProtobuf);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
