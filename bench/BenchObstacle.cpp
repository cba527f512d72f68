// The obstacle's records and state table beside well-known peers:
// - marshal and demarshal of a config, a global and a text-slot arm beside protobuf messages of the
//   same fields;
// - a notify pass and a flush pass over 1,000 state tables with one changed arm each beside
//   boost::dynamic_bitset scans of the same changed and to-send flags (the flush peer marshals the
//   same records to the same sink).
#include "BenchObstacle.pb.h"
#include "Obstacle/ObstacleDasp.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Arms_Protobuf reads the offsets, sizes, scales and angles back out of this record, but repeats
// the code, the URL text, the group status and the two kill-list bytes as literals. A change to
// one of those here has to be made there too, or the two benchmarks no longer carry the same
// fields.
ObstacleDasp ConfigArm()
{
    ObstacleDasp r{};
    r.code = 42;
    ObstacleDaspConfig& c = r.config;
    c.stickToFloor = 1;
    c.carriable = 1;
    c.yOffsets.valid = 1;
    c.yOffsets.yes.numObstacles = 8;
    c.yOffsets.yes.minYOffset = -2.0;
    c.yOffsets.yes.maxYOffset = 3.0;
    // Fills as many entries as numObstacles states, with the values 0.0, 0.1 and so on up to 0.7.
    // Arms_Protobuf loops to numObstacles over the same array, so the count and the filled entries
    // must stay equal.
    for (u32 i = 0; i < 8; ++i)
        c.yOffsets.yes.relativeOffset[i] = 0.1 * i;
    c.viewUrlText = StringIdToStringIdLeaky(GetStringId(u"http://x.example/doc"));
    c.groupStatus = 3;
    ObstacleDaspGroupCustom& g = c.groupCustom;
    g.stockGroup.numTypes = 3;
    g.stockGroup.numObstacles = 8;
    g.stockGroup.rndSeed = 1234;
    g.stockGroup.groupWidthX = 20;
    g.stockGroup.groupWidthZ = 30;
    g.stockGroup.killList.count = 2;
    g.stockGroup.killList.bytes[0] = 3;
    g.stockGroup.killList.bytes[1] = 5;
    g.minSpace = 2;
    g.scaleMin = 0.5;
    g.scaleMax = 2.0;
    g.minSinkPercent = 10;
    g.maxSinkPercent = 20;
    g.maxSpinDegrees = 90;
    g.maxTiltDegrees = 10;
    g.numTiltIterations = 3;
    return r;
}

// Arms_Protobuf takes theta and phi from this record through Steps, but writes the code, the
// parity and the layer as literals of its own.
ObstacleDasp GlobalArm()
{
    ObstacleDasp r{};
    r.code = 1;
    r.global.globalPos = {6371.0, 123.25, -12.5};
    r.global.globalParity = 1;
    r.global.globalLayer = 3;
    return r;
}

// Code 57 is text slot 7 by the numbering used in Flush_Bitset, where a slot's code is 50 plus its
// index. The text is repeated as a literal in Arms_Protobuf and must stay the same length for a
// like comparison.
ObstacleDasp TextSlotArm()
{
    ObstacleDasp r{};
    r.code = 57;
    r.textSlot.text = StringIdToStringIdLeaky(GetStringId(u"Welcome to the plaza: dancing tonight at nine"));
    return r;
}

// Marshals the record into bytes and demarshals it again from the n bytes written. The caller's
// buffer must hold at least 256 bytes, the limit passed on. True means that something was written,
// the demarshal returned Ok and it consumed exactly n bytes; the field values themselves are not
// compared.
bool RoundTrip(const ObstacleDasp& record, u8* bytes)
{
    const unsigned n = ObstacleDaspMarshal(record, bytes, 256);
    ObstacleDasp back;
    unsigned consumed = 0;
    const bool ok = ObstacleDaspDemarshal(bytes, n, &back, &consumed) == Ok && n > 0 && consumed == n;
    // Keeps the optimiser from dropping the demarshal, whose result is not otherwise read.
    benchmark::DoNotOptimize(back);
    return ok;
}

void Arms_Ours(benchmark::State& state)
{
    const ObstacleDasp config = ConfigArm(), global = GlobalArm(), slot = TextSlotArm();
    u8 bytes[256];
    // Each arm is tried once before the timing starts, because the timed loop ignores the result
    // of RoundTrip. A failing arm ends the benchmark with an error instead of timing a call that
    // gave up early.
    if (!RoundTrip(config, bytes) || !RoundTrip(global, bytes) || !RoundTrip(slot, bytes)) {
        state.SkipWithError("an arm does not make the round trip");
        return;
    }
    for (auto _ : state) {
        RoundTrip(config, bytes);
        RoundTrip(global, bytes);
        RoundTrip(slot, bytes);
    }
}
BENCHMARK(Arms_Ours);

// Turns a real value into the nearest whole number of steps above minimum: adding 0.5 before the
// truncation rounds to nearest. For a scale of 0.5 with minimum 0.1 and step 9.9 / 65535, 0.4 /
// step is about 2647.88, so the result is 2648. The value must not lie below minimum, since a
// negative count has no place in a u32.
u32 Steps(double v, double minimum, double step)
{
    return static_cast<u32>(std::trunc((v - minimum) / step + 0.5));
}

// One serialise and parse of a message, the counterpart of RoundTrip. The string belongs to the
// caller and is used again for each message, so its storage can be kept between calls, while the
// parsed message is built anew each time.
template <class Message>
void ProtobufOnce(const Message& message, std::string& bytes)
{
    bytes.clear();
    message.SerializeToString(&bytes);
    Message back;
    back.ParseFromString(bytes);
    benchmark::DoNotOptimize(back);
}

// Builds the three messages once, outside the timed loop, so that the loop measures encoding and
// decoding alone. Real values go in as the step counts from Steps, so protobuf carries them as
// integers and not as doubles.
void Arms_Protobuf(benchmark::State& state)
{
    const ObstacleDasp r = ConfigArm(), gl = GlobalArm();
    const ObstacleDaspYes& yes = r.config.yOffsets.yes;
    const ObstacleDaspGroupCustom& g = r.config.groupCustom;
    benchobstacle::Config config;
    config.set_code(42);
    config.set_flags(0x5A3);
    config.set_num_obstacles(yes.numObstacles);
    // For -2.0 this gives 9998 / (20000 / 1048575), about 524182.64, which rounds to 524183.
    config.set_min_y_offset(Steps(yes.minYOffset, -10000, 20000.0 / 1048575));
    config.set_max_y_offset(Steps(yes.maxYOffset, -10000, 20000.0 / 1048575));
    for (u32 i = 0; i < yes.numObstacles; ++i)
        config.add_relative_offset(Steps(yes.relativeOffset[i], 0, 0.001));
    config.set_view_url_text("http://x.example/doc");
    config.set_group_status(3);
    config.set_num_types(g.stockGroup.numTypes);
    config.set_rnd_seed(g.stockGroup.rndSeed);
    config.set_group_width_x(g.stockGroup.groupWidthX);
    config.set_group_width_z(g.stockGroup.groupWidthZ);
    // The explicit length makes the string hold exactly these two bytes, whatever their values; a
    // length taken from the literal would end at the first zero byte.
    config.set_kill_list(std::string("\x03\x05", 2));
    config.set_min_space(g.minSpace);
    config.set_scale_min(Steps(g.scaleMin, 0.1, 9.9 / 65535));
    config.set_scale_max(Steps(g.scaleMax, 0.1, 9.9 / 65535));
    // The shift binds tighter than the bitwise or, so 10 and 20 become 10 * 256 + 20 = 2580 in one
    // integer field.
    config.set_sink_percents(g.minSinkPercent << 8 | g.maxSinkPercent);
    // Three small numbers share one field, 8 bits apart: 90, 10 and 3 give 90 * 65536 + 10 * 256 +
    // 3 = 5900803. The lower two must stay below 256 or they would run into their neighbour.
    config.set_spin_tilt(g.maxSpinDegrees << 16 | g.maxTiltDegrees << 8 | g.numTiltIterations);
    benchobstacle::Global global;
    global.set_code(1);
    global.set_r(0x12345);
    global.set_theta(Steps(gl.global.globalPos.theta, -0.1, 360.2 / 65535));
    global.set_phi(Steps(gl.global.globalPos.phi, -90.1, 180.2 / 32767));
    global.set_parity(1);
    global.set_layer(3);
    benchobstacle::TextSlot slot;
    slot.set_code(57);
    slot.set_text("Welcome to the plaza: dancing tonight at nine");
    std::string bytes;
    for (auto _ : state) {
        ProtobufOnce(config, bytes);
        ProtobufOnce(global, bytes);
        ProtobufOnce(slot, bytes);
    }
}
BENCHMARK(Arms_Protobuf);

// A sink that counts and drops what it is given.
class DropSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        // The length has to be read before deleteMe, after which the buffer must not be touched.
        // The sink disposes of each buffer it is handed, so the sender must not use it again.
        bytes += tbuf->length();
        ++records;
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"DropSink"); }
    u64 bytes = 0;
    // The flush benchmarks compare this count with iterations times tables to prove that one
    // record left each table per pass.
    u64 records = 0;
};

// An owner, not yet operating, that counts the changes it is told of and lets every arm go.
class CountingOwner final : public ObstacleDaspTableUser
{
public:
// Defines the pair of overrides for one arm. Two spellings are needed because the callback begins
// with the arm's name in lower case, as in frictionChanged, while the permission has it
// capitalised, as in mayMarshalFriction.
#define OWNER_ARM(m, M)                                                                                                \
    void m##Changed() override { ++changes; }                                                                          \
    bool mayMarshal##M() override { return true; }
    // The text slots are not in this list since their two callbacks take a slot index; they are
    // written out after it.
    OWNER_ARM(dStatic, DStatic)
    OWNER_ARM(global, Global)
    OWNER_ARM(local, Local)
    OWNER_ARM(retrieve, Retrieve)
    OWNER_ARM(serverSecretActivobExtras, ServerSecretActivobExtras)
    OWNER_ARM(carriableData, CarriableData)
    OWNER_ARM(animationMode, AnimationMode)
    OWNER_ARM(inertia, Inertia)
    OWNER_ARM(friction, Friction)
    OWNER_ARM(constantRotation, ConstantRotation)
    OWNER_ARM(activobExtras, ActivobExtras)
    OWNER_ARM(animationLod, AnimationLod)
    OWNER_ARM(zamtaDoc, ZamtaDoc)
    OWNER_ARM(activityFlag, ActivityFlag)
    OWNER_ARM(lod, Lod)
    OWNER_ARM(config, Config)
    OWNER_ARM(torch, Torch)
    OWNER_ARM(animationScript, AnimationScript)
    OWNER_ARM(icon, Icon)
    OWNER_ARM(signScript, SignScript)
    OWNER_ARM(glob, Glob)
    OWNER_ARM(label, Label)
    OWNER_ARM(lightSourceData, LightSourceData)
    OWNER_ARM(lastLocal, LastLocal)
#undef OWNER_ARM
    void textSlotChanged(u32) override { ++changes; }
    bool mayMarshalTextSlot(u32) override { return true; }
    u32 runMode() override { return 0; }
    ObstacleDaspTableStateSender* stateSender() override { return nullptr; }
    u64 changes = 0;
};

// 1,000 is 13 full rounds of the 75 flags plus 25 more, so PostOne changes friction in 350 tables
// and a text slot in the other 650.
constexpr u32 kTables = 1000;
// The table's flags: the 25 single arms (the name counted) and the 50 text slots.
constexpr u32 kFlags = 75;

// Table i has arm i % 75 changed: the slot (i % 75) - 25 for the text slots, else friction.
void PostOne(ObstacleDaspTable& t, CountingOwner* owner, u32 i)
{
    // Table 10 gives k = 10 and so friction, table 30 gives text slot 5, table 74 slot 49, and
    // table 75 starts again at friction. The choice depends on i alone, so a table gets the same
    // arm in each pass.
    const u32 k = i % kFlags;
    if (k >= 25)
        ObstacleDaspTableSetTextSlot(k - 25, &t, owner, 1);
    else
        ObstacleDaspTableSetFriction(&t, owner, 1);
}

// The tables are static and outlive one call, while the library may call this function several
// times to settle its iteration count; hence the clear at the start. Posting the changes is kept
// out of the timing.
void Notify_Ours(benchmark::State& state)
{
    static std::vector<ObstacleDaspTable> tables(kTables);
    CountingOwner owner;
    for (ObstacleDaspTable& t : tables)
        ObstacleDaspTableClear(&t);
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < kTables; ++i)
            PostOne(tables[i], &owner, i);
        state.ResumeTiming();
        for (ObstacleDaspTable& t : tables)
            ObstacleDaspTableNotify(&t, &owner);
    }
    // The owner is new in each call, so its count covers exactly the passes of this run: one
    // change per table per pass.
    if (owner.changes != state.iterations() * kTables)
        state.SkipWithError("not every change was told");
}
BENCHMARK(Notify_Ours);

// The peer's flags for one table, one bit per arm, all clear at first. Notify_Bitset uses only
// changed and Flush_Bitset only toSend.
struct BitsetTable
{
    boost::dynamic_bitset<> changed{kFlags};
    boost::dynamic_bitset<> toSend{kFlags};
};

void Notify_Bitset(benchmark::State& state)
{
    static std::vector<BitsetTable> tables(kTables);
    CountingOwner owner;
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < kTables; ++i)
            tables[i].changed.set(i % kFlags);
        state.ResumeTiming();
        for (BitsetTable& t : tables) {
            for (size_t k = t.changed.find_first(); k != boost::dynamic_bitset<>::npos; k = t.changed.find_next(k)) {
                // Clearing bit k does not disturb the walk, because find_next looks strictly after
                // k. The cleared bit is also what leaves the table empty for the next pass.
                t.changed.reset(k);
                if (k >= 25)
                    owner.textSlotChanged(static_cast<u32>(k - 25));
                else
                    owner.frictionChanged();
            }
        }
    }
    if (owner.changes != state.iterations() * kTables)
        state.SkipWithError("not every change was told");
}
BENCHMARK(Notify_Bitset);

// Friction is given the same value, 0.5, as in Flush_Bitset, so that both sides marshal the same
// friction record. The sink starts at zero in each call, which the check at the end relies on.
void Flush_Ours(benchmark::State& state)
{
    static std::vector<ObstacleDaspTable> tables(kTables);
    CountingOwner owner;
    DropSink sink;
    for (ObstacleDaspTable& t : tables) {
        ObstacleDaspTableClear(&t);
        t.friction = 0.5;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < kTables; ++i)
            PostOne(tables[i], &owner, i);
        state.ResumeTiming();
        for (ObstacleDaspTable& t : tables)
            ObstacleDaspTableFlush(&t, &sink, &owner, 0);
    }
    if (sink.records != state.iterations() * kTables)
        state.SkipWithError("not every arm was sent");
}
BENCHMARK(Flush_Ours);

void Flush_Bitset(benchmark::State& state)
{
    static std::vector<BitsetTable> tables(kTables);
    // The peer's bitsets hold flags alone, so the values to marshal come from a parallel vector:
    // entry i belongs to tables[i]. It is filled once and only read in the loop.
    static std::vector<ObstacleDaspTable> values(kTables);
    CountingOwner owner;
    DropSink sink;
    for (ObstacleDaspTable& t : values) {
        ObstacleDaspTableClear(&t);
        t.friction = 0.5;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (u32 i = 0; i < kTables; ++i)
            tables[i].toSend.set(i % kFlags);
        state.ResumeTiming();
        for (u32 i = 0; i < kTables; ++i) {
            BitsetTable& t = tables[i];
            for (size_t k = t.toSend.find_first(); k != boost::dynamic_bitset<>::npos; k = t.toSend.find_next(k)) {
                ObstacleDasp record{};
                if (k >= 25) {
                    // A refused arm is skipped with its bit still set, so it would come up again
                    // in the next pass. CountingOwner refuses none, and therefore each pass ends
                    // with all bits clear.
                    if (!owner.mayMarshalTextSlot(static_cast<u32>(k - 25)))
                        continue;
                    // Text slots take consecutive codes from 50: bit 32 is slot 7 and gets code
                    // 57, and the last bit, 74, gets code 99.
                    record.code = 50 + static_cast<u32>(k - 25);
                    record.textSlot = values[i].textSlot[k - 25];
                } else {
                    if (!owner.mayMarshalFriction())
                        continue;
                    record.code = 35;
                    record.friction = values[i].friction;
                }
                ObstacleDaspMarshalToSink(record, &sink);
                // The bit is cleared only after the record has gone to the sink.
                t.toSend.reset(k);
            }
        }
    }
    if (sink.records != state.iterations() * kTables)
        state.SkipWithError("not every arm was sent");
}
BENCHMARK(Flush_Bitset);

}  // namespace
BENCHMARK_MAIN();
