// Dups through the object host's intake: a 12-byte dasp for one of 1,000 operating clones is
// routed to its record, stored, delivered into the object's dasp sink inside a guarded call and
// passed on to the distributor. Beside it, the floor: the same objects found through a
// std::unordered_map<u64, object*> and one virtual call per dup with the same block.
#include "Dira/PiDira.h"
#include "Dob/DobDasp.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "HostApi/PixDobDupSink.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"

#include "StubDira.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr u64 kDiras = 1000;
constexpr u32 kDaspBytes = 12;

class Object final : public StubDira, public PiDobDaspSink
{
public:
    PiDobDaspSink* daspSink() override { return this; }
    bool takeDasp(PoTbuf* buffer, u32, u32 length) override
    {
        received += length;
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    u64 received = 0;
};

// The floor's object: one virtual call per dup.
class FloorSink
{
public:
    virtual ~FloorSink() = default;
    virtual void take(PiTbufBlock* block) = 0;
};

class FloorObject final : public FloorSink
{
public:
    void take(PiTbufBlock* block) override
    {
        received += block->length();
        block->release(TBUF_HERE);
    }
    u64 received = 0;
};

struct World final : PixHostWorld
{
    u64 currentStepNumber() override { return 5000; }
    PiDira* newDira(const StringId&, const WChar*) override { return new Object(); }
    void addDira(PiDira*) override {}
    void removeDira(PiDira*) override {}
};

struct Distributor final : PixDobDupSink
{
    u64 passed = 0;
    void receiveDup(DobDup dup) override
    {
        ++passed;
        dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}
};

PiTbufBlock* Dasp(u64 n)
{
    PiTbufBlock* b = NewTbufBlock(kDaspBytes, TBUF_HERE);
    u8* d = b->rwData();
    std::memset(d, 0, kDaspBytes);
    d[0] = 20;
    std::memcpy(d + 4, &n, sizeof n);
    b->setLength(kDaspBytes);
    return b;
}

std::vector<u8> StaticDasp()
{
    DobStandardDasp r{};
    const StringId clide(u"BenchObject");
    r.dStatic.clide = StringIdLeaky(StringId::Adopt{}, clide.chars());
    r.dStatic.zivozInetAddr = 0x0200000A;
    r.dStatic.zivozPort = 7000;
    r.dStatic.visible = 1;
    std::vector<u8> out(256);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

void HostReceiveDup(benchmark::State& state)
{
    FidEnableFidsInThread();
    World world;
    Distributor distributor;
    HostMan* host = NewHostMan();
    host->setName(u"bench");
    host->setWorld(&world);
    host->setDistributor(&distributor);
    host->setNoStartSpacing(true);
    host->setRunMode(RunModeOperating);
    const std::vector<u8> st = StaticDasp();
    for (u64 doid = 1; doid <= kDiras; ++doid) {
        DobDup dup;
        dup.doid = doid;
        dup.dupType = 1;
        dup.recordCode = 0;
        PiTbufBlock* b = NewTbufBlockAnySize(static_cast<u32>(st.size()), TBUF_HERE);
        std::memcpy(b->rwData(), st.data(), st.size());
        b->setLength(static_cast<u32>(st.size()));
        dup.payload = b;
        host->receiveDup(dup);
        // The first poll would hand it all dasps; here it goes operating at once.
        host->findDira(doid)->setDeliverAllDasps(false);
        host->findDira(doid)->poll();
    }
    auto receivedByObjects = [&] {
        u64 sum = 0;
        for (u64 doid = 1; doid <= kDiras; ++doid)
            sum += static_cast<Object*>(host->findDira(doid)->object())->received;
        return sum;
    };
    const u64 before = receivedByObjects();
    const u64 passedBefore = distributor.passed;
    u64 n = 0;
    for (auto _ : state) {
        DobDup dup;
        dup.doid = 1 + n % kDiras;
        dup.dupType = 1;
        dup.recordCode = 20;
        dup.payload = Dasp(n++);
        host->receiveDup(dup);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n));
    if (receivedByObjects() - before != n * kDaspBytes || distributor.passed - passedBefore != n)
        state.SkipWithError("dups lost");
    delete host;
}

void UnorderedMapFloor(benchmark::State& state)
{
    std::unordered_map<u64, FloorSink*> table;
    std::vector<FloorObject> objects(kDiras);
    for (u64 doid = 1; doid <= kDiras; ++doid)
        table[doid] = &objects[doid - 1];
    u64 n = 0;
    for (auto _ : state) {
        const u64 doid = 1 + n % kDiras;
        table.find(doid)->second->take(Dasp(n++));
    }
    state.SetItemsProcessed(static_cast<int64_t>(n));
}

BENCHMARK(HostReceiveDup);
BENCHMARK(UnorderedMapFloor);

}  // namespace

BENCHMARK_MAIN();
