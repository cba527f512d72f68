// Groups: a full synchronisation of a 10,000-member group from a host-mode manager to a
// client-mode manager over two channel connections joined in memory (message authentication on
// in both directions), and the membership question beside absl::flat_hash_set.
#include "AvManClient/PoxAvManClientFactory.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "EventApi/PoEventScheduler.h"
#include "Group/PoxGroupManager.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <absl/container/flat_hash_set.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Must match the first column of the group row in GroupAnswer.
constexpr u64 kGroupId = 77;
constexpr int kMembers = 10000;

// Hands the same key and session number to whoever asks, so both ends of the memory link can
// verify each other's messages. The key is 0xA0 to 0xAF; bytes past the sixteenth are left
// untouched.
struct Keys final : PixLoginServiceSessionKeyDirectory
{
    int sessionKeyAndNumber(u64, u8* key, int keyLength, u32* sessionNumber) override
    {
        for (int i = 0; i < keyLength && i < 16; ++i)
            key[i] = static_cast<u8>(0xA0 + i);
        *sessionNumber = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

// Records the services a manager registers, without owning them, so that the benchmark can
// announce connections to them itself.
struct Services final : PixEtpServiceManager
{
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    std::vector<PixEtpService*> services;
};

// Every group is homed on this host.
struct Home final : PixDobHomeService
{
    // A request used once: it deletes itself on start or on cancel, so nobody may touch it after
    // either call.
    struct Lookup final : PixTaskRequest
    {
        Lookup(u64 d, PixDobHomeRequester* r) : doid(d), requester(r) {}
        void startRequest() override
        {
            // The members are copied to locals first because they are gone after delete this. The
            // answer arrives inside startRequest, with a null request since none is left to name.
            PixDobHomeRequester* r = requester;
            const u64 d = doid;
            delete this;
            r->onDobHomeResult(nullptr, d, 1);
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester*) override {}
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"Home");
            return buffer.text();
        }
        u64 doid;
        PixDobHomeRequester* requester;
    };
    PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* r) override { return new Lookup(doid, r); }
    PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* r) override { return new Lookup(doid, r); }
};

struct Local final : PixGroupLocalHostTest
{
    // Address 1 is the one Lookup reports, so the host manager finds that it is itself the group's
    // home.
    bool isLocalHostAddr(u64 hostAddr) override { return hostAddr == 1; }
};

std::u16string GroupAnswer()
{
    // One row describes the group; the member rows that follow run from 1000000 to 1009999.
    std::string xml = "<A><Group><tsqlresult><answer><r><c>77</c><c>Big</c><c>t</c><c>5</c>"
                      "<c>1</c><c>1</c><c>1</c><c>1</c><c>1</c><c>1</c></r></answer></tsqlresult></Group>"
                      "<GroupMembers><tsqlresult><answer>";
    for (int i = 0; i < kMembers; ++i)
        xml += "<r><c>" + std::to_string(1000000 + i) + "</c></r>";
    xml += "</answer></tsqlresult></GroupMembers></A>";
    // Widening character by character is enough because the text is plain ASCII.
    return std::u16string(xml.begin(), xml.end());
}

struct Service final : PixGroupServiceGetter
{
    struct Request final : PixRequest
    {
        explicit Request(PixGroupInformationUser* u) : user(u) {}
        void startRequest() override
        {
            // The chain lives on this stack frame, not in the request, so it is still valid in the
            // callback after the request has deleted itself.
            PoPrintableTbufChain out(TBUF_HERE);
            out.appendString(GroupAnswer().c_str());
            PixGroupInformationUser* u = user;
            delete this;
            u->onGetGroupInformationSuccess(out.getTbufChain());
        }
        void cancelRequest() override { delete this; }
        PixGroupInformationUser* user;
    };
    PixRequest* newGetGroupInformationRequest(u64, const WChar*, PixGroupInformationUser* u) override
    {
        return new Request(u);
    }
};

// Keeps the outcome of the request for the loop that polls it: either group becomes non-null or
// failed becomes true.
struct Requester final : PixGroupManagerRequester
{
    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onGetGroupComplete(PixRequest*, PixGroup* g) override { group = g; }
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override { return StringId(u"Bench"); }
    void onGroupManagerRequestError(PixRequest*, const WChar*) override { failed = true; }
    PixGroup* group = nullptr;
    bool failed = false;
};

// Sets up either end of the link alike, except for the point doid and the transport. All settings
// are made before the run mode turns to operating.
PoxEtpConnection1* Connection(PiEventQueue* queue, Keys* keys, u64 pointDoid, PixEtpPreplumbedTransport* transport)
{
    PoxEtpConnection1* c = NewEtpConnection1();
    c->setEventQueue(queue);
    c->setConnectionPointDoid(pointDoid);
    c->setOutgoingAuthDoid(42);
    c->setLoginSessionKeyDirectory(keys);
    c->setPreplumbedTransport(transport);
    c->castToPixEtpConnection()->setAuthOutgoing(true);
    c->castToPixEtpConnection()->setAuthIncoming(true);
    c->setRunMode(RunModeOperating);
    return c;
}

// One host keeps the group; each iteration a new client connects, asks for it and receives all
// 10,000 members, then disconnects.
void BM_GroupFullSync10000(benchmark::State& state)
{
    PoEventScheduler* scheduler = NewEventScheduler();
    PiEventQueue* queue = scheduler->eventQueue();
    Keys keys;
    Home home;
    Local local;
    Service service;
    Services hostServices;
    PoxGroupManager* host = NewGroupManager();
    host->setEventQueue(queue);
    host->setEtpServiceManager(&hostServices);
    host->setDobHomeService(&home);
    host->setLocalHostTest(&local);
    host->setGroupServiceGetter(&service);
    host->setMode(GroupManagerModeHost);
    host->setRunMode(RunModeOperating);
    host->groupManager()->findGroupById(kGroupId);  // loads it once
    u64 members = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Services clientServices;
        PoxGroupManager* client = NewGroupManager();
        client->setEventQueue(queue);
        client->setEtpServiceManager(&clientServices);
        client->setMode(GroupManagerModeClient);
        client->setRunMode(RunModeOperating);
        PoxEtpMemoryTransportPair* pair = NewEtpMemoryTransportPair();
        PoxEtpConnection1* clientEnd = Connection(queue, &keys, 0, pair->end(0));
        PoxEtpConnection1* hostEnd = Connection(queue, &keys, 42, pair->end(1));
        // The host's services hear of their end first, so the host side is ready when the client's
        // services learn of theirs.
        for (PixEtpService* s : hostServices.services)
            s->onEtpConnectionOpened(hostEnd->castToPixEtpConnection());
        for (PixEtpService* s : clientServices.services)
            s->onEtpConnectionOpened(clientEnd->castToPixEtpConnection());
        Requester requester;
        state.ResumeTiming();

        // Starting the request is just the beginning; messages move when the scheduler runs. The
        // loop stops at success or error, and after 100 rounds at the latest, so a stalled
        // exchange cannot hang the benchmark.
        client->groupManager()->getGroupById(kGroupId, &requester)->startRequest();
        for (int i = 0; i < 100 && requester.group == nullptr && !requester.failed; ++i)
            scheduler->runDueEvents();

        state.PauseTiming();
        // A group that arrives with fewer or more members than expected counts as a failure too,
        // so a partial synchronisation never enters the rate.
        if (requester.group == nullptr || requester.group->memberCount() != static_cast<u32>(kMembers)) {
            state.SkipWithError("the group did not arrive whole");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
        members += requester.group->memberCount();
        // The connections go first, while the client manager and the transport pair they work with
        // still exist. The pair goes last because both ends were given a transport from it.
        clientEnd->deleteMe();
        hostEnd->deleteMe();
        client->deleteMe();
        pair->deleteMe();
        state.ResumeTiming();
    }
    // A rate counter is divided by the measured time: 10,000 members in 20 ms would show as
    // 500,000 per second.
    state.counters["members/s"] = benchmark::Counter(static_cast<double>(members), benchmark::Counter::kIsRate);
    // The host uses the scheduler's event queue, so the scheduler is deleted after it.
    host->deleteMe();
    scheduler->deleteMe();
}
BENCHMARK(BM_GroupFullSync10000)->Unit(benchmark::kMillisecond);

// Probe doids: half members, half not, in random order.
std::vector<u64> Probes()
{
    // The fixed seed gives both membership benchmarks the same questions in the same order.
    // Non-members start at 5000000, far above the last member, so exactly half of the probes hit.
    std::vector<u64> probes;
    std::mt19937_64 random(7);
    for (int i = 0; i < 4096; ++i)
        probes.push_back(i % 2 == 0 ? 1000000 + random() % kMembers : 5000000 + random() % 1000000);
    // Shuffled so that hits and misses do not simply alternate, which a branch predictor would
    // learn.
    std::shuffle(probes.begin(), probes.end(), random);
    return probes;
}

void BM_IsMember_PoxGroup(benchmark::State& state)
{
    PoEventScheduler* scheduler = NewEventScheduler();
    PoxGroup* group = NewGroup();
    group->setEventQueue(scheduler->eventQueue());
    group->setGroupId(kGroupId);
    // Members are put straight into the interest list, so this benchmark needs no connection or
    // second manager.
    for (int i = 0; i < kMembers; ++i)
        group->interestList()->addMemberLocally(1000000 + static_cast<u64>(i));
    PixGroup* g = group->pixGroup();
    const std::vector<u64> probes = Probes();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += g->isMember(probes[i]) ? 1 : 0;
        // The mask wraps 4095 back to 0 without a division. It works because the number of probes
        // is a power of two, so both must change together.
        i = (i + 1) & 4095;
    }
    benchmark::DoNotOptimize(hits);
    group->deleteMe();
    scheduler->deleteMe();
}
BENCHMARK(BM_IsMember_PoxGroup);

void BM_IsMember_AbslFlatHashSet(benchmark::State& state)
{
    // Holds the same doids as the group above, and the loop has the same shape, so the difference
    // in time comes from the lookup.
    absl::flat_hash_set<u64> set;
    for (int i = 0; i < kMembers; ++i)
        set.insert(1000000 + static_cast<u64>(i));
    const std::vector<u64> probes = Probes();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += set.contains(probes[i]) ? 1 : 0;
        i = (i + 1) & 4095;
    }
    // Using the total keeps the compiler from dropping the lookups as dead code.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_IsMember_AbslFlatHashSet);

}  // namespace

BENCHMARK_MAIN();
