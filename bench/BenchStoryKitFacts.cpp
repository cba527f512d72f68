// The story-kit service's fact intake: facts from a trusted host, each queued, drained and matched
// against a table of 27 story-event types (three of them for the fact's id), then delivered to
// the one registered story whose participants include the source; beside liburiparser dissecting
// the same query strings into key/value lists.
#include "StoryKit/StoryKitService.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fact/PoxFactMan.h"
#include "FakeGroup.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LocalServices.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"

#include <benchmark/benchmark.h>
#include <uriparser/Uri.h>

#include <string>
#include <vector>

namespace {

// With the index masked by i & 3, a batch of 64 sends each of the four queries 16 times, so both
// benchmarks see the same mix.
constexpr int kBatch = 64;
// Both loops pick an entry with i & 3, so the array must keep exactly four entries. The %3D and
// %26 inside ExtraArgs are an encoded = and &, which keeps the nested pairs inside one value: the
// first query has five pairs, not six.
const char* const kQueries[] = {
    "av=69201&kind=clue&buoy=8001&colour=red&ExtraArgs=step%3D3%26hint%3Dnorth",
    "av=69101&kind=coin&buoy=8001&count=12",
    "av=69201&kind=clue&buoy=8001&tgt=69101&note=under+the+bridge",
    "av=69101&buoy=8001&ExtraArgs=a%3D1",
};

class Trusted final : public PixStoryKitTrustedHosts
{
public:
    bool isTrustedHost(u32) override { return true; }
};

// Serves as both the live object of the one record and the sink its events go to. It only counts
// what arrives, so the story's own work adds almost nothing to the measured time.
class CountingStory final : public PixLivePob, public PixStoryEventSink
{
public:
    void setPobHostContext(PobHostContext) override {}
    void init(PiPob*, PixEnvironment*, PixScheduler*, PixOidpropManager*, PixTaskRequestAdapter*, PixPobDirectory*) override {}
    PixTaskRequest* newStartOperatingRequest() override { return nullptr; }
    PixTaskRequest* newStopOperatingRequest() override { return nullptr; }
    bool isReady() override { return true; }
    // The cast is needed because the result is a void pointer: PixStoryEventSink is the second
    // base, whose address inside the object can differ from that of this.
    void* getInterface(const StringId& name, int) override
    {
        return std::u16string(name.chars()) == u"PixStoryEventSink" ? static_cast<PixStoryEventSink*>(this) : nullptr;
    }
    // References are not counted, since the story is a local of the benchmark and must outlive the
    // service that reaches it.
    PixLivePob* addReference() override { return this; }
    void dropReference() override {}
    PixTaskRequest* enqueueStoryEventRequest(u64, u64, u64, u64, const PoxHttpQuery*, PoXmlElement*) override
    {
        return nullptr;
    }
    // Only this delivery path raises the counter; an event sent through the request variant above
    // would not show in the result.
    void enqueueStoryEventRequestFireAndForget(u64, u64, u64, u64, const PoxHttpQuery*) override { ++events; }
    void storyStatusIntoXml(PoXmlElement*, u32) override {}
    bool isActive() override { return false; }
    bool isExperienceBound() override { return false; }
    long events = 0;
};

class OnePob final : public PixPobDirectory
{
public:
    PiPob* pob(u64 poid) override { return poid == 7001 ? record : nullptr; }
    u32 pobStatus(u64) override { return 0; }
    PixTaskRequest* newLoadPobRequest(u64) override { return nullptr; }
    PixPobNotificationSource* notificationSource() override { return nullptr; }
    u32 numPobs() override { return 1; }
    PiPob* nthPob(u32 i) override { return i == 0 ? record : nullptr; }
    PiPob* record = nullptr;
};

// 27 types: three for fact 500 (filtered, parameters and extra arguments), the others for 501+.
void LoadTypes()
{
    // The descriptor table is shared by the whole process and the benchmark function can run more
    // than once, so each load starts from an empty table.
    StoryEventTypeDescriptors().clearForTest();
    for (u64 id = 0; id < 27; ++id) {
        StoryEventTypeDescriptor d;
        d.eventId = id;
        d.eventName = StringId(u"Type");
        d.enabled = true;
        // Ids 0, 1 and 2 share fact 500, while id 3 gives 503 and id 26 gives 526, so the other 24
        // types never match the fact sent here.
        d.factId = id < 3 ? 500 : static_cast<s32>(500 + id);
        d.allowExtraParams = id == 0;
        // Of the four queries, the first and third carry kind=clue; the second has kind=coin and
        // the last has no kind.
        if (id == 1) {
            d.filterKeyName = StringId(u"kind");
            d.filterValue = StringId(u"clue");
        }
        d.parameterArray[0] = {StringId(u"av"), StoryEventParameterSourceAvatar, true};
        d.parameterArray[1] = {StringId(u"buoy"), StoryEventParameterBuoy, id == 2};
        d.parameterArray[2] = {StringId(u"colour"), 9, false};
        d.parameterArray[3] = {StringId(u"note"), 9, false};
        StoryEventTypeDescriptors().add(d);
    }
}

void BM_StoryKitFactIntake(benchmark::State& state)
{
    LoadTypes();
    LocalServices local;
    local.factory->setNullHostAddrIsLocal(true);
    FakeAvManService dobhome{u"dobhome"};
    dobhome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";
    local.serve(&dobhome);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    OnePob directory;
    CountingStory story;
    PoxPob* record = NewPob();
    record->setPoid(7001);
    record->setType(PobTypeStoryKitPob);
    record->setLivePob(&story);
    directory.record = record->pob();
    SetPobDirectory(store->environment(), &directory);
    Trusted trusted;
    PoxStoryKitService* service = NewStoryKitService();
    service->setAvManClientFactory(local.factory);
    service->setEnvironment(store->environment());
    service->setEventQueue(local.vq.queue());
    service->setTrustedHosts(&trusted);
    service->setScheduler(local.fibers);
    FakeGroup participants, buoys;
    // These members cover both av values and the one buoy value used in the queries.
    participants.members = {69101, 69201};
    buoys.members = {8001};
    // The id 7001 must be the one OnePob answers for, and the record needs its live story set by
    // now. The request is started and settled before the timed loop, which keeps registration out
    // of the measurement.
    PixTaskRequest* r = service->storyEventSource()->registerForStoryEvents(7001, 69101, &participants, &buoys);
    r->setRequester(nullptr);
    r->startRequest();
    local.settle();

    // The query objects are filled once, outside the timing. Widening char by char is enough
    // because the texts are plain ASCII.
    std::vector<PoxHttpQuery> queries(4);
    for (int i = 0; i < 4; ++i) {
        const std::string q = kQueries[i];
        queries[i].setQueryString(std::u16string(q.begin(), q.end()).c_str());
    }
    const u64 from = MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x6000);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            service->factSink()->onFact(u"dataWarehouseFactSender", from, u"500 69201", &queries[i & 3]);
        // Advancing the queue and settling stay inside the timed loop, so an iteration covers the
        // handling of its 64 facts and not just their queueing.
        local.vq.advance(0.1);
        local.settle();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // This is the total over the whole run, not a figure per iteration, so it grows with the
    // iteration count.
    state.counters["events"] = static_cast<double>(story.events);
    // The service goes first, while the record, the store and the local objects it was given still
    // exist.
    service->deleteMe();
    record->deleteMe();
    store->deleteMe();
    StoryEventTypeDescriptors().clearForTest();
}
BENCHMARK(BM_StoryKitFactIntake);

void BM_UriparserDissectQuery(benchmark::State& state)
{
    long pairs = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const char* q = kQueries[i & 3];
            UriQueryListA* list = nullptr;
            int count = 0;
            // The end pointer is one past the last character. The list is allocated by the library
            // on success, so it is freed in this branch, and a failed parse adds no pairs.
            if (uriDissectQueryMallocA(&list, &count, q, q + std::char_traits<char>::length(q)) == URI_SUCCESS) {
                for (UriQueryListA* p = list; p != nullptr; p = p->next) benchmark::DoNotOptimize(p->value);
                pairs += count;
                uriFreeQueryListA(list);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // The queries hold 5, 4, 5 and 3 pairs, 17 together, so a batch in which all parse adds 16 *
    // 17 = 272.
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_UriparserDissectQuery);

}  // namespace

BENCHMARK_MAIN();
