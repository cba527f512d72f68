// The pilot input tunnel: one world step of 1,000 tunnels on the pilot's host (each given its
// pilot's three actions, then stepped: blocks every second step and the resends after changes),
// and the input block's coding of a two-step avatar block, beside the generated codec of a plain
// record holding the same typed values.
#include "Sui/BenchSuiBlock.h"
#include "Sui/PoxSuiTunnel.h"
#include "Sui/SuiDasp.h"
#include "Sui/SuiInputBlock.h"

#include "Dira/PiDobDaspSink.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Tbuf/PoTbuf.h"

#include "FixedPilotSources.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times the tunnel step and the codecs on fixed values. The step benchmark puts one clock, one
// manager and one host address into an environment shared by its tunnels, and lets them deliver to
// a single entry whose count becomes the blocks per step counter. The codec benchmarks build their
// input outside the timed loop from the same constants, so the codecs handle equal numbers. The
// decoding ones finish by comparing the second step's large integer with the constant it was
// encoded from. The generated codecs run through two templates that take the marshalling functions
// as pointers.
constexpr u64 PilotHost = 0x0100007f;
constexpr u32 CloneDiraType = 2;

// Every tunnel's entry: counts what it is sent and frees it.
struct CountingEntry final : StubDiraAdmin, PiDobDeveSink, PiDobDanimSink
{
    // The buffer is released here on each call, so a long run does not pile up what the tunnels
    // send. Danim buffers are released the same way but stay out of the count.
    bool takeDeve(u64, PoTbuf* buffer, u32, u32) override
    {
        ++deves;
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        buffer->deleteMe(__FILE__, __LINE__);
        return true;
    }
    // One object is the admin and both of its sinks, so a tunnel that asks the admin for either
    // sink comes back to this counter.
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    const WChar* adminName() override { return u"Avatar"; }
    u64 deves = 0;
};

// Sets just the member that the type selects and ignores the argument meant for the other kind,
// which is why callers pass 0 there.
SuiAction action(u32 type, double analog, u32 integer)
{
    SuiAction a{};
    a.type_ = type;
    if (type == SuiActionTypeLargeInt)
        a.largeInt = integer;
    else
        a.fineAnalog = analog;
    return a;
}

void BM_TunnelStep_1000Piloted(benchmark::State& state)
{
    constexpr int Tunnels = 1000;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    TestWobClock clock;
    clock.currentStepNumber = 1000;
    StubDiraMan man;
    CountingEntry entry;
    FixedPilotHostAddrSource hostSource;
    hostSource.addr = PilotHost;
    // The casts fix which base's address is stored under each name, which matters when a reader
    // takes the pointer back as that interface.
    env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&man));
    // Equal to the address that hostSource gives, which is what puts the tunnels on their pilot's
    // host.
    env->setIntegerVariable(StringId(u"localHostAddr"), PilotHost);
    env->setIntegerVariable(StringId(u"pilotDoid"), 99);
    std::vector<PoxSuiTunnel*> tunnels;
    for (int i = 0; i < Tunnels; ++i) {
        const u64 doid = 0x100000 + static_cast<u64>(i);
        // The doids run from 0x100000 to 0x1003E7 and all lead to the same entry, so its count is
        // the sum over the tunnels.
        man.admins[doid] = &entry;
        PoxSuiTunnel* t = NewSuiTunnel();
        // The order of these calls fixes the channel numbers 0, 1 and 2 used by addAction below,
        // so the types there must follow the same order.
        t->addChannel(SuiActionTypeLargeInt, SuiChannelTypeContinuous);
        t->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
        t->addChannel(SuiActionTypeFineAnalog, SuiChannelTypeContinuousPropogate);
        t->setRovivPilotHostAddrSource(&hostSource);
        PixSubthob* part = t->subthob();
        // Environment, doid and type are in place before the switch to operating and before the
        // first step, which both may depend on them.
        part->setEnvironment(env);
        part->setDoid(doid);
        part->setDiraType(CloneDiraType);
        part->setRunMode(RunModeOperating);
        part->step();  // the first step catches up
        tunnels.push_back(t);
    }
    u32 n = 0;
    for (auto _ : state) {
        // Advanced once per iteration and ahead of the inner loop, so that all the tunnels step at
        // the same world step.
        clock.advance();
        for (PoxSuiTunnel* t : tunnels) {
            // Asked once per tunnel and used for its three actions, so that they are filed under
            // one step number.
            const u64 s = t->suggestedUiStepNumber();
            // The buttons change every eighth step, the wheel every step.
            t->addAction(s, 0, action(SuiActionTypeLargeInt, 0, (n >> 3) & 8191));
            t->addAction(s, 1, action(SuiActionTypeFineAnalog, ((n % 200) - 100) / 100.0, 0));
            t->addAction(s, 2, action(SuiActionTypeFineAnalog, ((n % 50) - 25) / 25.0, 0));
            t->subthob()->step();
        }
        ++n;
    }
    state.counters["tunnels"] = Tunnels;
    // The total is divided by the iterations. A block from each tunnel every second step would
    // show as 500.
    state.counters["blocks/step"] =
        benchmark::Counter(static_cast<double>(entry.deves), benchmark::Counter::kAvgIterations);
    // The tunnels go before the store, because they were given its environment.
    for (PoxSuiTunnel* t : tunnels)
        t->subthob()->releaseSubthob();
    store->deleteMe();
}
BENCHMARK(BM_TunnelStep_1000Piloted)->Unit(benchmark::kMicrosecond);

// Two steps of an avatar's three channels, all present.
const u32 AvatarTypes[] = {SuiActionTypeLargeInt, SuiActionTypeFineAnalog, SuiActionTypeFineAnalog};
// Indexed by the step within the block. The decoding checks look for Large[1], so a decoder that
// filled just the first entry would be caught.
const u32 Large[2] = {4321, 17};
const double FineX[2] = {0.25, -0.75};
const double FineY[2] = {-0.5, 0.999};

SuiInputBlock avatarBlock()
{
    SuiInputBlock b{};
    b.step = 3000;
    b.entryCount = 2;
    for (u32 k = 0; k < 2; ++k) {
        SuiInputBlockEntry& e = b.entries[k];
        e.channelCount = 3;
        e.values[0].type = SuiActionTypeLargeInt;
        e.values[0].largeInt = Large[k];
        e.values[1].type = SuiActionTypeFineAnalog;
        e.values[1].fineAnalog = FineX[k];
        e.values[2].type = SuiActionTypeFineAnalog;
        e.values[2].fineAnalog = FineY[k];
    }
    return b;
}

// Only a field's position tells what it holds here, so this record measures the values without the
// cost of their types.
BenchSuiBareBlock bareBlock()
{
    BenchSuiBareBlock r{};
    r.step = 3000;
    r.entryCount = 2;
    for (u32 k = 0; k < 2; ++k) {
        r.entries[k].largeInt = Large[k];
        r.entries[k].fineX = FineX[k];
        r.entries[k].fineY = FineY[k];
    }
    return r;
}

// Carries a type beside each value, as avatarBlock does, so the generated codec has the same
// information to write.
BenchSuiBlock plainBlock()
{
    BenchSuiBlock r{};
    r.step = 3000;
    r.entryCount = 2;
    for (u32 k = 0; k < 2; ++k) {
        r.entries[k].largeInt.type = SuiActionTypeLargeInt;
        r.entries[k].largeInt.largeInt = Large[k];
        r.entries[k].fineX.type = SuiActionTypeFineAnalog;
        r.entries[k].fineX.fineAnalog = FineX[k];
        r.entries[k].fineY.type = SuiActionTypeFineAnalog;
        r.entries[k].fineY.fineAnalog = FineY[k];
    }
    return r;
}

void BM_InputBlockEncode(benchmark::State& state)
{
    const SuiInputBlock block = avatarBlock();
    // The encoder is not told the buffer's size, so the buffer has to have room for the largest
    // block.
    u8 out[SuiInputBlockMaxBytes];
    u32 bytes = 0;
    for (auto _ : state) {
        // The assignment keeps the length for the counter, while the clobber makes the compiler
        // treat the written bytes as read.
        benchmark::DoNotOptimize(bytes = SuiInputBlockEncode(block, out));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_InputBlockEncode);

void BM_InputBlockDecode(benchmark::State& state)
{
    u8 data[SuiInputBlockMaxBytes];
    const u32 bytes = SuiInputBlockEncode(avatarBlock(), data);
    SuiInputBlock out;
    for (auto _ : state) {
        // The caller supplies the channel types and their number; they must agree with the order
        // in which avatarBlock fills its values.
        SuiInputBlockDecode(data, bytes, AvatarTypes, 3, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // Checked after the loop, so it costs no timed work, and a wrong result is reported as an
    // error instead of a speed.
    if (out.entries[1].values[0].largeInt != Large[1])
        state.SkipWithError("decoded value differs");
}
BENCHMARK(BM_InputBlockDecode);

// A record through its generated codec: marshalled, or demarshalled from its marshalled bytes;
// largeInt gives the second step's large integer back to check the decoding.
template <class Record>
void EncodeRecord(benchmark::State& state, const Record& record, unsigned (*marshal)(const Record&, void*, unsigned))
{
    u8 out[64];
    unsigned bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes = marshal(record, out, sizeof out));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = bytes;
}

// Marshals once before the timing, then decodes the same bytes into the same record over and over.
// The largeInt function hides where each record type keeps the checked value.
template <class Record>
void DecodeRecord(benchmark::State& state, const Record& record, unsigned (*marshal)(const Record&, void*, unsigned),
                  Result (*demarshal)(const void*, unsigned, Record*, unsigned*), u32 (*largeInt)(const Record&))
{
    u8 data[64];
    const unsigned bytes = marshal(record, data, sizeof data);
    Record out{};
    for (auto _ : state) {
        unsigned consumed = 0;
        benchmark::DoNotOptimize(demarshal(data, bytes, &out, &consumed));
        benchmark::ClobberMemory();
    }
    if (largeInt(out) != Large[1])
        state.SkipWithError("decoded value differs");
}

void BM_GeneratedCodecEncode_Peer(benchmark::State& state)
{
    EncodeRecord<BenchSuiBlock>(state, plainBlock(), BenchSuiBlockMarshal);
}
BENCHMARK(BM_GeneratedCodecEncode_Peer);

void BM_GeneratedCodecDecode_Peer(benchmark::State& state)
{
    // The record type is named explicitly because a lambda cannot be deduced as a function
    // pointer; once the type is fixed, the captureless lambda converts to one.
    DecodeRecord<BenchSuiBlock>(state, plainBlock(), BenchSuiBlockMarshal, BenchSuiBlockDemarshal,
                                [](const BenchSuiBlock& r) { return r.entries[1].largeInt.largeInt; });
}
BENCHMARK(BM_GeneratedCodecDecode_Peer);

// For reference: the same values as bare fields, without types or absence (12 bytes).
void BM_GeneratedCodecEncodeBareFields(benchmark::State& state)
{
    EncodeRecord<BenchSuiBareBlock>(state, bareBlock(), BenchSuiBareBlockMarshal);
}
BENCHMARK(BM_GeneratedCodecEncodeBareFields);

void BM_GeneratedCodecDecodeBareFields(benchmark::State& state)
{
    DecodeRecord<BenchSuiBareBlock>(state, bareBlock(), BenchSuiBareBlockMarshal, BenchSuiBareBlockDemarshal,
                                    [](const BenchSuiBareBlock& r) { return r.entries[1].largeInt; });
}
BENCHMARK(BM_GeneratedCodecDecodeBareFields);

}  // namespace

BENCHMARK_MAIN();
