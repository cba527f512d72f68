// Dups through the object host's intake: a 12-byte dasp for one of 1,000 operating clones is
// routed to its record, stored, delivered into the object's dasp sink inside a guarded call and
// passed on to the distributor. Beside it, the floor: the same objects found through a
// std::unordered_map<u64, object*> and one virtual call per dup with the same block. The second
// pair does the same into TestDob, the host tests' world object, each in a domain of its own: the
// host row through the world's object factory, the floor through a std::unordered_map<u64,
// PiDobDaspSink*> and one virtual takeDasp per dup with the block wrapped as the object's sink takes
// it.
#include "Dira/PiDira.h"
#include "Dob/DobDasp.h"
#include "Fid/Fid.h"
#include "Host/HostMan.h"
#include "HostApi/PixDobDupSink.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"

#include "StubDira.h"
#include "TestDob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

std::vector<u8> StaticDasp(const WChar* clideText)
{
    DobStandardDasp r{};
    const StringId clide(clideText);
    r.dStatic.clide = StringIdLeaky(StringId::Adopt{}, clide.chars());
    r.dStatic.zivozInetAddr = 0x0200000A;
    r.dStatic.zivozPort = 7000;
    r.dStatic.visible = 1;
    std::vector<u8> out(256);
    out.resize(DobStandardDaspMarshal(r, out.data(), 256));
    return out;
}

// Makes kDiras operating clones of clide in host, then sends one 12-byte dasp per iteration to
// them in turn. startCheck(host), called before the timed loop, gives the check of what the
// objects took after n dups.
template <class StartCheck>
void RunHostDups(benchmark::State& state, PixHostWorld* world, const WChar* clide, StartCheck startCheck)
{
    FidEnableFidsInThread();
    Distributor distributor;
    HostMan* host = NewHostMan();
    host->setName(u"bench");
    host->setWorld(world);
    host->setDistributor(&distributor);
    host->setNoStartSpacing(true);
    host->setRunMode(RunModeOperating);
    const std::vector<u8> st = StaticDasp(clide);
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
        HostManDira* dira = host->findDira(doid);
        dira->setDeliverAllDasps(false);
        dira->poll();
        if (dira->object() == nullptr || dira->state() != DiraStateOperating) {
            state.SkipWithError("no operating clone");
            delete host;
            return;
        }
    }
    auto check = startCheck(host);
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
    if (!check(n) || distributor.passed - passedBefore != n)
        state.SkipWithError("dups lost");
    delete host;
}

void HostReceiveDup(benchmark::State& state)
{
    World world;
    RunHostDups(state, &world, u"BenchObject", [](HostMan* host) {
        auto sum = [host] {
            u64 total = 0;
            for (u64 doid = 1; doid <= kDiras; ++doid)
                total += static_cast<Object*>(host->findDira(doid)->object())->received;
            return total;
        };
        return [sum, before = sum()](u64 n) { return sum() - before == n * kDaspBytes; };
    });
}

// A TestDob keeps the first TestDobLog::Max dasps it takes: after n dups its log holds the
// smaller of that and what it had plus its share of the n.
bool TestDobsTook(const std::vector<TestDob*>& objects, const std::vector<u32>& before, u64 n)
{
    for (u64 i = 0; i < objects.size(); ++i) {
        const u64 share = n / kDiras + (i < n % kDiras ? 1 : 0);
        if (objects[i]->dasps.size() != std::min<u64>(TestDobLog::Max, before[i] + share))
            return false;
    }
    return true;
}

void HostReceiveDupIntoTestDob(benchmark::State& state)
{
    TestWorld world;
    RunHostDups(state, &world, TestDob::Clide, [](HostMan* host) {
        std::vector<TestDob*> objects;
        std::vector<u32> before;
        for (u64 doid = 1; doid <= kDiras; ++doid) {
            objects.push_back(static_cast<TestDob*>(host->findDira(doid)->object()));
            before.push_back(objects.back()->dasps.n);
        }
        return [objects, before](u64 n) { return TestDobsTook(objects, before, n); };
    });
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

// The same dispatch into TestDobs: found through the table, one virtual takeDasp per dup with the
// block wrapped as the host's sink call wraps it.
void UnorderedMapFloorIntoTestDob(benchmark::State& state)
{
    std::unordered_map<u64, PiDobDaspSink*> table;
    std::vector<TestDob> objects(kDiras);
    for (u64 doid = 1; doid <= kDiras; ++doid)
        table[doid] = objects[doid - 1].daspSink();
    u64 n = 0;
    for (auto _ : state) {
        const u64 doid = 1 + n % kDiras;
        PiTbufBlock* block = Dasp(n++);
        PoTbuf* buffer = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
        block->release(TBUF_HERE);
        PiDobDaspSink* sink = table.find(doid)->second;
        if (!sink->takeDasp(buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n));
    std::vector<TestDob*> pointers;
    for (TestDob& o : objects)
        pointers.push_back(&o);
    if (!TestDobsTook(pointers, std::vector<u32>(kDiras, 0), n))
        state.SkipWithError("dups lost");
}

BENCHMARK(HostReceiveDup);
BENCHMARK(UnorderedMapFloor);
BENCHMARK(HostReceiveDupIntoTestDob);
BENCHMARK(UnorderedMapFloorIntoTestDob);

}  // namespace

BENCHMARK_MAIN();
