// Channel records: one write plus one read per iteration, beside protobuf and msgpack-cxx
// encodings of the same fields; and the chat text's seven-bit packing in MB/s.
#include "AccCommon/WireText.h"
#include "AccMessage/AccMessage.h"
#include "BenchPeerRoundTrips.h"
#include "BenchRecords.pb.h"
#include "CallMessage/CallMessage.h"
#include "GroupMessage/GroupMessage.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Times encoding and decoding of four kinds of record in three formats, and the chat text packing
// on its own. The record benchmarks fill their fields first and then hand them to a round-trip
// helper that runs the timed loop. The peers get matching field values, such as these same 100
// letters in 16-bit and 8-bit form, so that the results can be set side by side.
const std::u16string kText16(100, u'a');
const std::string kText8(100, 'a');

// One write and one read of a record of ours.
template <class Record, class Write, class Read>
void RoundTrip(benchmark::State& state, Record* record, Write write, Read read)
{
    // The record is not consumed, so one object serves the whole run and stays the caller's to
    // free. The chain and the record read back are new in each iteration and are freed inside the
    // loop, which makes allocation part of the measured cost.
    for (auto _ : state) {
        PoTbufChain* chain = MakeTbufChain(write(record));
        auto* back = read(chain);
        benchmark::DoNotOptimize(back);
        delete back;
        chain->deleteMe(__FILE__, __LINE__);
    }
}

void Chat_Ours(benchmark::State& state)
{
    AccMessage* m = NewAccMessageTypeMesg(kText16.c_str(), AccMessageTriggerTyped);
    RoundTrip(state, m, MakeTbufForAccMessage, NewAccMessageFromTbufChain);
    delete m;
}
void Chat_Protobuf(benchmark::State& state)
{
    benchrecords::Chat m;
    m.set_type(0);
    m.set_trigger(1);
    m.set_text(kText8);
    ProtobufRoundTrip(state, m);
}
void Chat_Msgpack(benchmark::State& state)
{
    MsgpackRoundTrip(state, std::make_tuple(0u, 1u, kText8));
}

void Conversation_Ours(benchmark::State& state)
{
    CallMessage* m = NewCallMessageTypeMessage(5, 6, kText16.c_str(), true);
    RoundTrip(state, m, MakeTbufForCallMessage, NewCallMessageFromTbufChain);
    delete m;
}
void Conversation_Protobuf(benchmark::State& state)
{
    benchrecords::Conversation m;
    m.set_type(7);
    m.set_group_id(5);
    m.set_author_doid(6);
    m.set_forward(true);
    m.set_text(kText8);
    ProtobufRoundTrip(state, m);
}
void Conversation_Msgpack(benchmark::State& state)
{
    // The element types come from the arguments, so u64{5} gives a 64-bit element where a bare 5
    // would give an int.
    MsgpackRoundTrip(state, std::make_tuple(7u, u64{5}, u64{6}, true, kText8));
}

std::vector<u64> Doids()
{
    std::vector<u64> doids(200);
    // The ids run from 4294967296 to 4295161719, which is 199 * 977 above the base. Each needs
    // more than 32 bits, so an encoding cannot fall back on a 32-bit integer form.
    for (size_t i = 0; i < doids.size(); ++i)
        doids[i] = 0x100000000ull + i * 977;
    return doids;
}

void GroupAddMember_Ours(benchmark::State& state)
{
    const std::vector<u64> doids = Doids();
    GroupMessage m;
    m.type = GroupMessageTypeAddMember;
    m.groupId = 5;
    // The raw array carries no length of its own, so numDoids has to match the 200 ids copied in
    // below.
    m.addOrRemoveMember.numDoids = static_cast<int>(doids.size());
    m.addOrRemoveMember.doids = new u64[doids.size()];
    std::copy(doids.begin(), doids.end(), m.addOrRemoveMember.doids);
    RoundTrip(state, &m, MakeTbufForGroupMessage, NewGroupMessageFromTbufChain);
}
void GroupAddMember_Protobuf(benchmark::State& state)
{
    benchrecords::GroupMembers m;
    m.set_type(2);
    m.set_group_id(5);
    for (u64 d : Doids())
        m.add_doids(d);
    ProtobufRoundTrip(state, m);
}
void GroupAddMember_Msgpack(benchmark::State& state)
{
    MsgpackRoundTrip(state, std::make_tuple(2u, u64{5}, std::string(), Doids()));
}

void OwnedItem_Ours(benchmark::State& state)
{
    PobMessage m;
    m.type = PobMessageTypeAdd;
    m.poid = 1;
    m.owner = 2;
    m.flags = 4;
    RoundTrip(state, &m, MakeTbufForPobMessage, NewPobMessageFromTbufChain);
}
void OwnedItem_Protobuf(benchmark::State& state)
{
    benchrecords::OwnedItem m;
    m.set_type(0);
    m.set_poid(1);
    m.set_owner(2);
    m.set_flags(4);
    ProtobufRoundTrip(state, m);
}
void OwnedItem_Msgpack(benchmark::State& state)
{
    // A tuple is packed as an array with its zero and empty fields in place, so 14 elements go
    // out, with 1, 2 and 4 as the second, sixth and thirteenth. z is a u64 because a bare 0 would
    // make an int element.
    const u64 z = 0;
    MsgpackRoundTrip(state, std::make_tuple(0u, u64{1}, z, z, z, u64{2}, std::string(), std::string(), z, z, z, z,
                                            u64{4}, std::string()));
}

void SevenBitPack(benchmark::State& state)
{
    const std::u16string text(4096, u'q');
    std::vector<u8> out(SevenBitPackedLength(text.size()));
    for (auto _ : state) {
        AccPackSevenBitText(out.data(), text.c_str(), text.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the 4096 characters of an iteration and not the packed bytes, so that the pack and
    // unpack rates share one scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void SevenBitUnpack(benchmark::State& state)
{
    const std::u16string text(4096, u'q');
    std::vector<u8> packed(SevenBitPackedLength(text.size()));
    // Packed once, ahead of the loop, so that the unpacking is timed alone.
    AccPackSevenBitText(packed.data(), text.c_str(), text.size());
    // One unit more than the limit passed to the unpack call, so a terminator after 4096
    // characters would still fit.
    std::vector<WChar> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AccUnpackSevenBitText(packed.data(), packed.size(), out.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(Chat_Ours);
BENCHMARK(Chat_Protobuf);
BENCHMARK(Chat_Msgpack);
BENCHMARK(Conversation_Ours);
BENCHMARK(Conversation_Protobuf);
BENCHMARK(Conversation_Msgpack);
BENCHMARK(GroupAddMember_Ours);
BENCHMARK(GroupAddMember_Protobuf);
BENCHMARK(GroupAddMember_Msgpack);
BENCHMARK(OwnedItem_Ours);
BENCHMARK(OwnedItem_Protobuf);
BENCHMARK(OwnedItem_Msgpack);
BENCHMARK(SevenBitPack);
BENCHMARK(SevenBitUnpack);

BENCHMARK_MAIN();
