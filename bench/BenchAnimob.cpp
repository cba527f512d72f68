// One component-manager pass per step over 15 slices of 64 bytes (copy, no-op advance and
// post-step, sanitise) beside memcpy of the same block, the floor of any pass. And the root's
// local-position record (hidden position, 32 physics-state bytes) marshalled and read back beside
// protobuf holding the same fields.
#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobRootDasp.h"
#include "BenchAnimob.pb.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Slices in the block, and the factor in both byte counts below, so the pass and the memcpy report
// on the same 960 bytes (15 × 64).
constexpr u32 Components = 15;

class BlockStateMan final : public PixRovivStateMan
{
public:
    u32 registerUser(PixRovivStateManUser*, u32 size) override
    {
        stateSize = size;
        return 0;
    }
    void addListener(PixRovivStateManListener*) override {}
    void* stateAtIfPresent(u32, s64) override { return nullptr; }
    int setUserState(u32, s64, const void*, u32) override { return 0; }
    int clearUserState(u32, s64) override { return 0; }
    bool inCallback() override { return false; }
    s64 findLoggedStepNear(s64 step) override { return step; }
    s64 latestLoggedStep() override { return 0; }
    void invalidate(s64) override {}
    double randomUnit(s64, u32) override { return 0.5; }
    bool randomBelow(s64, u32, double) override { return false; }
    void* stateAt(const char*, u32, s64) override { return nullptr; }
    u32 stateSize = 0;
};

// depth alone tells whether a call context is open; kind and step hold whatever was pushed last.
class PassRoot final : public PixAnimobComponentRoot
{
public:
    bool callContext(u32* k, s64* s) override
    {
        *k = kind;
        *s = step;
        return depth > 0;
    }
    void pushCallContext(const char*, u32 k, s64 s) override
    {
        kind = k;
        step = s;
        ++depth;
    }
    void popCallContext() override { --depth; }
    s64 currentStep() override { return step; }
    void loadOwnState(s64) override {}
    u32 grabStatus(s64) override { return 0; }
    bool hasDanimands(s64) override { return false; }
    u32 danimandsFor(u32, s64, AnimobDanimandItem*, u32) override { return 0; }
    u32 kind = 0;
    s64 step = 0;
    int depth = 0;
};

// Components that do no work when stepped, so the measured time is the manager's own. initState
// writes 64 bytes, so a slice may not be smaller than that.
struct Idle final : PixAnimobComponent
{
    void initState(void* slice) override { std::memset(slice, 1, 64); }
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override {}
    void postStep(const void*, void*, const AnimobDanimandItem*, u32) override {}
};

void BM_ComponentManagerPass(benchmark::State& st)
{
    BlockStateMan stateMan;
    PassRoot root;
    // Takes pointers to root and stateMan, which are declared first and so outlive it.
    AnimobComponentManager m(&root, &stateMan);
    // Sixteen 32-bit fields: 64 bytes in memory.
    std::u16string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += u"%0,1000u";
    PixMarshaller* format = NewFormatStringMarshaller(sixteen.c_str());
    // Idle::initState and the byte counts both rest on a slice of exactly 64 bytes, so another
    // layout stops the benchmark before a slice is written.
    if (MarshallerStructSize(format) != 64) {
        st.SkipWithError("the slice format is not 64 bytes");
        return;
    }
    Idle components[Components];
    // Registration has to be open while the 15 components, named "ca" to "co", are added. The
    // block size is read only after it closes, when every slice is known.
    m.openRegistration();
    for (u32 i = 0; i < Components; ++i)
        m.registerComponent((u"c" + std::u16string(1, char16_t(u'a' + i))).c_str(), &components[i], format, false);
    m.closeRegistration();
    std::vector<u8> a(m.blockSize()), b(m.blockSize());
    // Fills the block that the first stepState reads as its input.
    m.initState(0, a.data());
    s64 step = 1;
    for (auto _ : st) {
        m.stepState(step++, a.data(), b.data());
        // Swaps the vectors' storage without copying, so each step starts from the output of the
        // one before.
        std::swap(a, b);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * Components * 64);
    format->deleteMe();
}
BENCHMARK(BM_ComponentManagerPass);

void BM_BlockMemcpy(benchmark::State& st)
{
    std::vector<u8> a(AnimobPoseEntrySize + Components * 64, 'a'), b(a.size());
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size());
        std::swap(a, b);
        benchmark::ClobberMemory();
    }
    // Counts the 960 bytes of slices only, though the copy also covers the pose entry, so that the
    // rate has the same basis as the manager's pass.
    st.SetBytesProcessed(st.iterations() * Components * 64);
}
BENCHMARK(BM_BlockMemcpy);

AnimalRootDasp Local()
{
    AnimalRootDasp r{};
    r.code = 2;
    r.local.step = 0x123;
    r.local.globalParity = 1;
    r.local.posMode = 1;
    r.local.hidden.localPos = {100.25, -20.5, 3.75};
    r.local.rovivState.count = 32;
    // The largest value is 31 × 7 = 217, which fits a byte, so all 32 bytes differ.
    for (u32 i = 0; i < 32; ++i)
        r.local.rovivState.bytes[i] = static_cast<u8>(i * 7);
    return r;
}

void BM_LocalRecord(benchmark::State& st)
{
    const AnimalRootDasp r = Local();
    u8 buffer[256];
    unsigned n = 0;
    for (auto _ : st) {
        // The length written here bounds the read below, so the reader sees just the record and
        // not the rest of the buffer.
        n = AnimalRootDaspMarshal(r, buffer, sizeof buffer);
        AnimalRootDasp back{};
        unsigned used = 0;
        AnimalRootDaspDemarshal(buffer, n, &back, &used);
        benchmark::DoNotOptimize(back);
    }
    // n comes from the last iteration; the record never changes, so it holds for all of them.
    st.SetBytesProcessed(st.iterations() * n);
}
BENCHMARK(BM_LocalRecord);

// Rounds a coordinate from -1024 to 1024 to the nearest of 2097152 grid points (21 bits): -1024
// gives 0, 100.25 gives 1151231 and 1024 gives 2097151. The caller must stay within that range, as
// a negative result has no defined conversion to u32.
u32 Grid(double v)
{
    return static_cast<u32>(std::floor((v + 1024.0) * (2097151.0 / 2048.0) + 0.5));
}

void BM_LocalRecordProtobuf(benchmark::State& st)
{
    const AnimalRootDasp r = Local();
    // Kept outside the loop so that its capacity is reused from one serialisation to the next.
    std::string bytes;
    size_t size = 0;
    for (auto _ : st) {
        benchanimob::Local l;
        l.set_code(r.code);
        l.set_step(r.local.step);
        l.set_global_parity(r.local.globalParity);
        l.set_pos_mode(r.local.posMode);
        l.set_x(Grid(r.local.hidden.localPos.localX));
        l.set_y(Grid(r.local.hidden.localPos.localY));
        l.set_z(Grid(r.local.hidden.localPos.localZ));
        // Passed with its length because the first byte is 0 and would end a C string at once.
        l.set_roviv_state(r.local.rovivState.bytes, r.local.rovivState.count);
        l.SerializeToString(&bytes);
        benchanimob::Local back;
        // The parsed message keeps the grid integers; turning them back into doubles is not part
        // of the measured time.
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
        size = bytes.size();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(size));
}
BENCHMARK(BM_LocalRecordProtobuf);

} // namespace

// Stands outside the unnamed namespace because it defines main, which needs external linkage.
BENCHMARK_MAIN();
