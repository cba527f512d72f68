// The dob state of a source of truth with 16 dasps (the static, global, local and retrieve records
// and twelve object records of 24 bytes) in the object host's binary form beside protobuf holding
// the same fields (flags, then code, upload version and data per dasp):
// - Write: the record's state written from its dasp slots straight into reused bytes / the message
//   serialised into a reused string. WriteChain: the state as the chain the host hands on, then
//   copied into bytes (no peer).
// - Read: the bytes read dasp by dasp with the bounded reader, each dasp's data copied out / the
//   message parsed.
// - Load: the state loaded into a new record (its object made and given every dasp), then the
//   record deleted; no peer, for scale.
#include "BenchHostDobState.pb.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Fid/Fid.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include "FuzzHostWorld.h"
#include "StubDira.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Object final : public StubDira, public PiDobDaspSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    bool takeDasp(PoTbuf* b, u32, u32) override
    {
        b->deleteMe(TBUF_HERE);
        return true;
    }
};

PoTbuf* BufferOf(const std::vector<u8>& bytes)
{
    PiTbufBlock* block = NewTbufBlockAnySize(static_cast<u32>(bytes.size()), TBUF_HERE);
    std::memcpy(block->rwData(), bytes.data(), bytes.size());
    block->setLength(static_cast<u32>(bytes.size()));
    PoTbuf* b = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
    block->release(TBUF_HERE);
    return b;
}

std::vector<u8> Marshalled(const DobStandardDasp& r)
{
    std::vector<u8> out(256);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

struct Fixture
{
    Fixture()
    {
        FidEnableFidsInThread();
        host = NewFuzzServerHost(&world, &distributor);
        host->addDira(world.newDira(StringId(u"BenchDob"), u"bench"), 42, StringId(u"BenchDob"));
        record = host->findDira(42);
        DobStandardDasp g{};
        g.code = DaspCodeGlobal;
        g.global.globalLayer = 1;
        write(Marshalled(g));
        DobStandardDasp l{};
        l.code = DaspCodeLocal;
        l.local.outAndAbout.localPos = {1, 2, 3};
        write(Marshalled(l));
        for (u32 code = 20; code < 32; ++code) {
            std::vector<u8> r{static_cast<u8>(code), 0, 0};
            for (u8 i = 0; i < 21; ++i)
                r.push_back(static_cast<u8>(code + i));
            DobSetStepNumber(r.data(), static_cast<u32>(r.size()), 5000);
            write(r);
        }
        PoTbufChain* chain = record->makeBinaryDobState();
        HostChainBytes(chain, &state, 1u << 20);
        chain->deleteMe(TBUF_HERE);
        // The same fields in the peer's message.
        message.set_flags(static_cast<u32>(state[0]) << 8 | state[1]);
        for (u32 at = 2; at < state.size();) {
            const HostBinaryDasp d = HostReadBinaryDasp(state.data() + at, static_cast<u32>(state.size() - at));
            benchhost::Dasp* m = message.add_dasps();
            m->set_code(d.code);
            m->set_version(d.version);
            m->set_data(reinterpret_cast<const char*>(d.data), d.length);
            at += d.used;
        }
    }
    ~Fixture()
    {
        host->deleteAllThobs();
        delete host;
    }
    void write(const std::vector<u8>& bytes)
    {
        PoTbuf* b = BufferOf(bytes);
        if (!record->takeDasp(b, 0, b->length()))
            b->deleteMe(TBUF_HERE);
    }

    FuzzHostWorld<Object> world;
    FuzzHostDistributor distributor;
    HostMan* host = nullptr;
    HostManDira* record = nullptr;
    std::vector<u8> state;
    benchhost::DobState message;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_Write_Ours(benchmark::State& s)
{
    Fixture& f = Shared();
    std::vector<u8> bytes;
    for (auto _ : s) {
        f.record->writeBinaryDobState(&bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    s.counters["dasps"] = static_cast<double>(f.message.dasps_size());
    s.counters["bytes"] = static_cast<double>(f.state.size());
}

// The state as the chain the host hands on (migration), then copied into bytes; no peer, for scale.
void BM_WriteChain_Ours(benchmark::State& s)
{
    Fixture& f = Shared();
    std::vector<u8> bytes;
    for (auto _ : s) {
        PoTbufChain* chain = f.record->makeBinaryDobState();
        HostChainBytes(chain, &bytes, 1u << 20);
        chain->deleteMe(TBUF_HERE);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_Write_Protobuf(benchmark::State& s)
{
    Fixture& f = Shared();
    std::string bytes;
    for (auto _ : s) {
        bytes.clear();
        f.message.SerializeToString(&bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    s.counters["bytes"] = static_cast<double>(f.message.ByteSizeLong());
}

struct ReadDasp
{
    u32 code = 0;
    u8 version = 0;
    std::vector<u8> data;
};

void BM_Read_Ours(benchmark::State& s)
{
    Fixture& f = Shared();
    for (auto _ : s) {
        std::vector<ReadDasp> dasps;
        const u8* bytes = f.state.data();
        const u32 n = static_cast<u32>(f.state.size());
        const u32 flags = static_cast<u32>(bytes[0]) << 8 | bytes[1];
        for (u32 at = 2; at < n;) {
            const HostBinaryDasp d = HostReadBinaryDasp(bytes + at, n - at);
            if (d.used == 0)
                break;
            dasps.push_back({d.code, d.version, std::vector<u8>(d.data, d.data + d.length)});
            at += d.used;
        }
        benchmark::DoNotOptimize(flags);
        benchmark::DoNotOptimize(dasps.data());
    }
}

void BM_Read_Protobuf(benchmark::State& s)
{
    Fixture& f = Shared();
    const std::string bytes = f.message.SerializeAsString();
    for (auto _ : s) {
        benchhost::DobState back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
    }
}

void BM_LoadIntoNewRecord_Ours(benchmark::State& s)
{
    Fixture& f = Shared();
    u64 doid = 1000;
    for (auto _ : s) {
        PoTbufChain* chain = HostChainOfBytes(f.state.data(), f.state.size());
        HostManDira* other = f.host->createDira(++doid);
        other->setState(DiraStateWaitingForStateRecord);
        benchmark::DoNotOptimize(other->loadDobState(chain, true));
        chain->deleteMe(TBUF_HERE);
        f.host->maybeDeleteDira(doid);
    }
}

}  // namespace

BENCHMARK(BM_Write_Ours);
BENCHMARK(BM_WriteChain_Ours);
BENCHMARK(BM_Write_Protobuf);
BENCHMARK(BM_Read_Ours);
BENCHMARK(BM_Read_Protobuf);
BENCHMARK(BM_LoadIntoNewRecord_Ours);
BENCHMARK_MAIN();
