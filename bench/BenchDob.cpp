// Standard object records and a 20-field simulator record through the format-string marshaller,
// one marshal plus one demarshal per iteration, beside protobuf and msgpack-cxx encodings of the
// same fields; and lookups in the table indexed by record code beside std::unordered_map.
#include "BenchDob.pb.h"
#include "BenchPeerRoundTrips.h"
#include "Dob/DobDasp.h"
#include "Dob/TableIndexedByDaspCode.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// Encodes and decodes the same field values with three libraries, then compares two ways of
// finding a pointer by record code. The records and marshallers are prepared before the timed
// loops, so a round trip covers just writing the bytes and reading them back. The values are
// repeated by hand in the Ours, Protobuf and Msgpack functions of each record, so a change to one
// must be copied to the other two or the comparison loses its meaning. The lookup pair shares its
// keys through codes() and fills its tables before timing.
const std::string kClide8(20, 'c');

void DaspRoundTrip(benchmark::State& state, const DobStandardDasp& record)
{
    u8 bytes[256];
    for (auto _ : state) {
        // The length returned here bounds the demarshal, so the decoder sees only the bytes
        // written and not the rest of the buffer.
        const unsigned n = DobStandardDaspMarshal(record, bytes, sizeof bytes);
        DobStandardDasp back;
        unsigned consumed = 0;
        DobStandardDaspDemarshal(bytes, n, &back, &consumed);
        benchmark::DoNotOptimize(back);
    }
}

void Local_Ours(benchmark::State& state)
{
    DobStandardDasp r{};
    // The code and the member that is filled belong together: 2 goes with r.local here, and 0 goes
    // with r.dStatic in Static_Ours.
    r.code = 2;
    r.local.globalParity = 1;
    r.local.outAndAbout.localPos = {12.5, -300.25, 999.0};
    DaspRoundTrip(state, r);
}
void Local_Protobuf(benchmark::State& state)
{
    benchdob::LocalPos m;
    m.set_code(2);
    m.set_global_parity(1);
    m.set_x(12.5);
    m.set_y(-300.25);
    m.set_z(999.0);
    ProtobufRoundTrip(state, m);
}
void Local_Msgpack(benchmark::State& state)
{
    // The tuple is packed as an array without field names, so position alone identifies a value
    // and the unused third field must be written as 0; the protobuf message simply leaves it
    // unset.
    MsgpackRoundTrip(state, std::make_tuple(2u, 1u, 0u, 12.5, -300.25, 999.0));
}

void Static_Ours(benchmark::State& state)
{
    DobStandardDasp r{};
    r.code = 0;
    const std::u16string clide(20, u'c');
    // The string id is made once, before the loop, so creating it is not part of the timed round
    // trip.
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(clide.c_str()));
    r.dStatic.zivozInetAddr = 0x0100007F;
    r.dStatic.zivozPort = 8080;
    r.dStatic.visible = 1;
    r.dStatic.uuVersion = 3;
    r.dStatic.visClass = 5;
    r.dStatic.productId = 123456789;
    r.dStatic.ownerDoid = 1000001;
    // The count says how many host entries are in use; it must match the entries set below, as in
    // the protobuf and msgpack lists of 3 and 12.
    r.dStatic.path.count = 2;
    r.dStatic.path.host[0] = 3;
    r.dStatic.path.host[1] = 12;
    DaspRoundTrip(state, r);
}
void Static_Protobuf(benchmark::State& state)
{
    benchdob::Static m;
    m.set_clide(kClide8);
    m.set_address(0x0100007F);
    m.set_port(8080);
    m.set_visible(true);
    m.set_uu_version(3);
    m.set_vis_class(5);
    m.set_product_id(123456789);
    m.set_owner_doid(1000001);
    m.add_hosts(3);
    m.add_hosts(12);
    ProtobufRoundTrip(state, m);
}
void Static_Msgpack(benchmark::State& state)
{
    MsgpackRoundTrip(state, std::make_tuple(0u, kClide8, 0x0100007Fu, 8080u, true, 3u, false, 5u, u64{123456789},
                                            u64{1000001}, false, std::vector<u32>{3, 12}));
}

struct Simulator
{
    // The marshaller gets only the address of this struct and the format string, so the counts 10,
    // 5 and 5 and the order of the arrays must agree with kSimulatorFormat.
    u32 u[10];
    double f[5];
    u8 b[5];
};

const WChar* const kSimulatorFormat =
    u"%{u}[10]0,65535u %{f}[5]-1000,1000,0.01f %{b}[5]B";

void Simulator_Ours(benchmark::State& state)
{
    PixMarshaller* m = NewFormatStringMarshaller(kSimulatorFormat);
    Simulator s{};
    // The values run from 0 to 9000 and the doubles below from 0 to 5, inside the ranges 0 to
    // 65535 and -1000 to 1000 that the format gives.
    for (int i = 0; i < 10; ++i)
        s.u[i] = 1000u * static_cast<u32>(i);
    for (int i = 0; i < 5; ++i)
        s.f[i] = 1.25 * i;
    // Index 2 is the third flag, which is b3 in the protobuf message and the only true in the
    // msgpack tuple.
    s.b[2] = 1;
    const Triple origin(0, 0, 0);
    u8 bytes[64];
    for (auto _ : state) {
        u32 written = 0, consumed = 0;
        MarshallerMarshal(m, bytes, sizeof bytes, &s, origin, &written);
        Simulator back;
        MarshallerDemarshal(m, bytes, written, &back, origin, &consumed);
        benchmark::DoNotOptimize(back);
    }
    m->deleteMe();
}
void Simulator_Protobuf(benchmark::State& state)
{
    benchdob::Simulator m;
    m.set_u1(0), m.set_u2(1000), m.set_u3(2000), m.set_u4(3000), m.set_u5(4000);
    m.set_u6(5000), m.set_u7(6000), m.set_u8(7000), m.set_u9(8000), m.set_u10(9000);
    m.set_f1(0), m.set_f2(1.25), m.set_f3(2.5), m.set_f4(3.75), m.set_f5(5);
    m.set_b3(true);
    ProtobufRoundTrip(state, m);
}
void Simulator_Msgpack(benchmark::State& state)
{
    MsgpackRoundTrip(state, std::make_tuple(0u, 1000u, 2000u, 3000u, 4000u, 5000u, 6000u, 7000u, 8000u, 9000u, 0.0,
                                            1.25, 2.5, 3.75, 5.0, false, false, true, false, false));
}

// Lookups of codes the table holds: one-byte codes 16 to 127 and two-byte codes 0x8100 to 0x817F.
std::vector<u32> codes(bool twoBytes)
{
    std::vector<u32> out;
    // This gives 112 keys in either form. ORing with 0x8100 turns 16 into 0x8110 and 127 into
    // 0x817F.
    for (u32 c = 16; c < 128; ++c)
        out.push_back(twoBytes ? 0x8100u | c : c);
    return out;
}

void TableLookup_Ours(benchmark::State& state)
{
    const std::vector<u32> keys = codes(state.range(0) == 2);
    VoidTableIndexedByDaspCode table;
    // Passing true yields a slot to store into even for a new code. The table's own address serves
    // as a handy non-null value.
    for (u32 k : keys)
        *table.lookup(k, true) = &table;
    size_t i = 0;
    for (auto _ : state) {
        // The result is dereferenced unchecked, which relies on every key having been stored
        // above.
        benchmark::DoNotOptimize(*table.lookup(keys[i], false));
        // Wrapping by comparison avoids a division, which would weigh heavily beside so short a
        // lookup. After index 111 it returns to 0.
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
    table.clear();
}
void TableLookup_UnorderedMap(benchmark::State& state)
{
    const std::vector<u32> keys = codes(state.range(0) == 2);
    std::unordered_map<u32, void*> table;
    for (u32 k : keys)
        table[k] = &table;
    size_t i = 0;
    for (auto _ : state) {
        // find() cannot return end() here because the keys searched are exactly those inserted.
        benchmark::DoNotOptimize(table.find(keys[i])->second);
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}

}  // namespace

BENCHMARK(Local_Ours);
BENCHMARK(Local_Protobuf);
BENCHMARK(Local_Msgpack);
BENCHMARK(Static_Ours);
BENCHMARK(Static_Protobuf);
BENCHMARK(Static_Msgpack);
BENCHMARK(Simulator_Ours);
BENCHMARK(Simulator_Protobuf);
BENCHMARK(Simulator_Msgpack);
// Argument 2 selects the two-byte codes and 1 the one-byte codes.
BENCHMARK(TableLookup_Ours)->Arg(1)->Arg(2);
BENCHMARK(TableLookup_UnorderedMap)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
