// The game kit's records, one marshal plus one demarshal per iteration: a piece's standard
// configuration and a player's 112-byte data block, beside protobuf and msgpack-cxx encodings of
// the same fields. And the text forms of the same two records, printed and parsed, beside the
// generator's sample record (a text, a point, three points and three tags) printed and parsed.
#include "BenchGameKit.pb.h"
#include "BenchPeerRoundTrips.h"
#include "Daspc/SampleRecords.h"
#include "GameKit/GameKitFrameworkDasp.h"

#include <benchmark/benchmark.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

StringIdLeaky Leaky(const WChar* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

const std::string kClass = "knight";
const std::string kScript = "pieces/knight.lua";

GamePieceStandardConfigDataDasp PieceStd()
{
    GamePieceStandardConfigDataDasp r{};
    r.code = 16 + 7;
    r.data.pieceClass = Leaky(u"knight");
    r.data.pieceScriptId = Leaky(u"pieces/knight.lua");
    r.data.piecePoid = 0x0123456789ABCDEFull;
    r.data.pos = {1.5, -2.25, 100.0};
    r.data.heading = 90.0;
    r.data.parentComponent = 3;
    r.data.nodeIndex = 1;
    return r;
}

GameKitPlayerDataBlockDasp PlayerBlock()
{
    GameKitPlayerDataBlockDasp r{};
    r.code = 16 + 5;
    r.data.data.count = 112;
    for (u32 i = 0; i < 112; ++i)
        r.data.data.bytes[i] = static_cast<u8>(i * 7);
    return r;
}

std::string PlayerBytes()
{
    std::string bytes(112, 0);
    for (u32 i = 0; i < 112; ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

template <class R>
void OursRoundTrip(benchmark::State& state, const R& record, unsigned (*marshal)(const R&, void*, unsigned),
                   Result (*demarshal)(const void*, unsigned, R*, unsigned*))
{
    u8 bytes[256];
    for (auto _ : state) {
        const unsigned n = marshal(record, bytes, sizeof bytes);
        R back;
        unsigned consumed = 0;
        demarshal(bytes, n, &back, &consumed);
        benchmark::DoNotOptimize(back);
    }
}

template <class R>
void TextRoundTrip(benchmark::State& state, const R& record, int (*print)(char*, unsigned, const R*),
                   unsigned (*parse)(const char*, unsigned, R*))
{
    char text[2048];
    for (auto _ : state) {
        const int n = print(text, sizeof text, &record);
        R back;
        benchmark::DoNotOptimize(parse(text, static_cast<unsigned>(n), &back));
    }
}

void PieceStd_Ours(benchmark::State& state)
{
    OursRoundTrip(state, PieceStd(), GamePieceStandardConfigDataDaspMarshal, GamePieceStandardConfigDataDaspDemarshal);
}
void PieceStd_Protobuf(benchmark::State& state)
{
    benchgamekit::PieceStandardConfig m;
    m.set_code(16 + 7);
    m.set_piece_class(kClass);
    m.set_piece_script_id(kScript);
    m.set_piece_poid(0x0123456789ABCDEFull);
    m.set_local_x(1.5);
    m.set_local_y(-2.25);
    m.set_local_z(100.0);
    m.set_heading(90.0);
    m.set_parent_component(3);
    m.set_node_index(1);
    ProtobufRoundTrip(state, m);
}
void PieceStd_Msgpack(benchmark::State& state)
{
    MsgpackRoundTrip(state, std::make_tuple(23u, kClass, kScript, u64{0x0123456789ABCDEFull}, 1.5, -2.25, 100.0, 90.0,
                                            3u, 1u));
}

void PlayerBlock_Ours(benchmark::State& state)
{
    OursRoundTrip(state, PlayerBlock(), GameKitPlayerDataBlockDaspMarshal, GameKitPlayerDataBlockDaspDemarshal);
}
void PlayerBlock_Protobuf(benchmark::State& state)
{
    benchgamekit::PlayerDataBlock m;
    m.set_code(16 + 5);
    m.set_data(PlayerBytes());
    ProtobufRoundTrip(state, m);
}
void PlayerBlock_Msgpack(benchmark::State& state)
{
    const std::string bytes = PlayerBytes();
    MsgpackRoundTrip(state, std::make_tuple(21u, msgpack::type::raw_ref(bytes.data(), 112)));
}

void PieceStd_Text(benchmark::State& state)
{
    TextRoundTrip(state, PieceStd(), GamePieceStandardConfigDataDaspPrettyPrintToBuffer,
                  GamePieceStandardConfigDataDaspPrettyParse);
}
void PlayerBlock_Text(benchmark::State& state)
{
    TextRoundTrip(state, PlayerBlock(), GameKitPlayerDataBlockDaspPrettyPrintToBuffer,
                  GameKitPlayerDataBlockDaspPrettyParse);
}
// The sample record with a text as long as the piece's two: the generated-record text of a
// record of about the same size.
void SampleMixed_Text(benchmark::State& state)
{
    SampleMixed r{};
    r.kind = 7;
    r.angle = 1.0;
    r.name = Leaky(u"knight pieces/knight.lua");
    r.numPoints = 3;
    for (u32 i = 0; i < 3; ++i) {
        r.points[i] = {static_cast<double>(i * 100), 0.25f * static_cast<float>(i), i & 1};
        r.tags[i] = 0x100 + i;
    }
    r.colour = 0x80FF0001;
    TextRoundTrip(state, r, SampleMixedPrettyPrintToBuffer, SampleMixedPrettyParse);
}

}  // namespace

BENCHMARK(PieceStd_Ours);
BENCHMARK(PieceStd_Protobuf);
BENCHMARK(PieceStd_Msgpack);
BENCHMARK(PlayerBlock_Ours);
BENCHMARK(PlayerBlock_Protobuf);
BENCHMARK(PlayerBlock_Msgpack);
BENCHMARK(PieceStd_Text);
BENCHMARK(PlayerBlock_Text);
BENCHMARK(SampleMixed_Text);
BENCHMARK_MAIN();
