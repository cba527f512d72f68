// The vis client's acknowledgement and view report with 100 acks and 100 resends, encoded and
// decoded, beside protobuf encoding the same values (times, positions and directions as the same
// scaled integers, in varints) and parsing them back.
#include "Tvp/TvpDasp.h"

#include "BenchTvpVduAck.pb.h"

#include <benchmark/benchmark.h>

namespace {

// Gives both codecs the same fixed record, so their times and byte counts can be compared.
TvpVduAck Sample()
{
    TvpVduAck a{};
    a.sessionId.sessionId = 0x1234;
    a.opcode = 7;
    // Both times are whole milliseconds, 125 and 2,500, so the protobuf scaling loses nothing.
    a.firstHoldTime = 0.125;
    a.lastHoldTime = 2.5;
    a.cameraPos = {1234.0, -5678.0, 91011.0};
    a.cameraFront = {0.6, 0.0, -0.8};
    a.ackCount = 100;
    a.resendCount = 100;
    for (u32 i = 0; i < 100; ++i) {
        // Sequence numbers run from 40,000 to 40,693. Each resend code carries i in both its upper
        // and lower 16 bits, so the values grow and their varints differ in length.
        a.ackArray[i] = {40000 + i * 7, i % 200};
        a.resend[i] = {256 + i * 31, 0x10000u * i + i};
    }
    a.connectionCount = 3;
    a.connectionArray[0] = 1;
    a.connectionArray[1] = 2;
    a.connectionArray[2] = 3;
    a.viewWeight = 64.0;
    a.bandwidthLimit = 20000;
    return a;
}

void BM_TvpVduAck(benchmark::State& state)
{
    const TvpVduAck record = Sample();
    u8 buffer[1400];
    size_t bytes = 0;
    for (auto _ : state) {
        const unsigned n = TvpVduAckMarshal(record, buffer, sizeof buffer);
        TvpVduAck back;
        unsigned consumed = 0;
        if (TvpVduAckDemarshal(buffer, n, &back, &consumed) != Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(back);
        // Kept outside the loop for the counter below, which the protobuf case reports under the
        // same name.
        bytes = n;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TvpVduAck);

// The timed part scales the record into a message, serializes it, parses it and scales it back, so
// it ends with a TvpVduAck just as the other case does.
void BM_ProtobufVduAck(benchmark::State& state)
{
    const TvpVduAck r = Sample();
    // Lives outside the loop so that its storage is reused from one iteration to the next.
    std::string wire;
    for (auto _ : state) {
        benchtvp::VduAck m;
        m.set_session_id(r.sessionId.sessionId);
        m.set_opcode(r.opcode);
        // The cast truncates, so adding 0.5 first rounds to the nearest millisecond.
        m.set_first_hold_ms(static_cast<u32>(r.firstHoldTime * 1000 + 0.5));
        m.set_last_hold_ms(static_cast<u32>(r.lastHoldTime * 1000 + 0.5));
        // The offset makes negative coordinates fit an unsigned field: -5678 is sent as 6,994,322.
        // A coordinate below -7,000,000 would not fit.
        for (double c : {r.cameraPos.x, r.cameraPos.y, r.cameraPos.z})
            m.add_camera_pos(static_cast<u32>(c + 7000000 + 0.5));
        // Maps -1..1 onto 0..65,535. A 0 becomes 32,768 and comes back as about 0.000015, so
        // directions are close but not exact.
        for (double c : {r.cameraFront.x, r.cameraFront.y, r.cameraFront.z})
            m.add_camera_front(static_cast<u32>((c + 1) * 32767.5 + 0.5));
        for (u32 i = 0; i < r.ackCount; ++i) {
            benchtvp::Ack* a = m.add_acks();
            a->set_seq_no(r.ackArray[i].seqNo);
            a->set_count(r.ackArray[i].count);
        }
        for (u32 i = 0; i < r.resendCount; ++i) {
            benchtvp::Resend* s = m.add_resends();
            s->set_doid(r.resend[i].doid);
            s->set_code(r.resend[i].code);
        }
        for (u32 i = 0; i < r.connectionCount; ++i)
            m.add_connections(r.connectionArray[i]);
        // A weight of 64 scales to 32,767.5 and is sent as 32,768.
        m.set_view_weight(static_cast<u32>(r.viewWeight * 511.9921875 + 0.5));
        m.set_bandwidth_limit(r.bandwidthLimit);
        wire.clear();
        m.SerializeToString(&wire);
        benchtvp::VduAck back;
        if (!back.ParseFromString(wire))
            state.SkipWithError("decode failed");
        TvpVduAck out{};
        out.sessionId.sessionId = back.session_id();
        out.opcode = back.opcode();
        out.firstHoldTime = back.first_hold_ms() / 1000.0;
        out.lastHoldTime = back.last_hold_ms() / 1000.0;
        // The fixed indexes rely on exactly three values having been added for the position, and
        // likewise for the direction below.
        out.cameraPos = {back.camera_pos(0) - 7000000.0, back.camera_pos(1) - 7000000.0,
                         back.camera_pos(2) - 7000000.0};
        out.cameraFront = {back.camera_front(0) / 32767.5 - 1, back.camera_front(1) / 32767.5 - 1,
                           back.camera_front(2) / 32767.5 - 1};
        out.ackCount = static_cast<u32>(back.acks_size());
        // The count comes from the parsed message, so the copy is also bounded by 100 to stay
        // within the array; the resends and connections are bounded in the same way.
        for (int i = 0; i < back.acks_size() && i < 100; ++i)
            out.ackArray[i] = {back.acks(i).seq_no(), back.acks(i).count()};
        out.resendCount = static_cast<u32>(back.resends_size());
        for (int i = 0; i < back.resends_size() && i < 100; ++i)
            out.resend[i] = {back.resends(i).doid(), back.resends(i).code()};
        out.connectionCount = static_cast<u32>(back.connections_size());
        for (int i = 0; i < back.connections_size() && i < 21; ++i)
            out.connectionArray[i] = back.connections(i);
        out.viewWeight = back.view_weight() / 511.9921875;
        out.bandwidthLimit = back.bandwidth_limit();
        benchmark::DoNotOptimize(out);
    }
    // Size of the last serialized message; each iteration encodes the same record, so all have
    // this size.
    state.counters["bytes"] = static_cast<double>(wire.size());
}
BENCHMARK(BM_ProtobufVduAck);

}  // namespace

BENCHMARK_MAIN();
