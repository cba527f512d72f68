// The avatar's source-of-truth zone check with the orientation half of its step for 200 avatars
// against a table of eight travel zones, beside the orientation half alone (the floor); and 10,000
// pilot key events routed through ten registered user-interface sources, beside a
// std::unordered_map from key to handler (the floor).
#include "Av3/Avatar3InputRouter.h"
#include "Av3/Avatar3ZoneRules.h"
#include "Math/FastOri.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

// Times two pairs of benchmarks, where the second of each pair is the floor for the first. In the
// zone pair a single ZoneTable acts as host for all avatars: its doid and position are switched to
// one avatar just before that avatar's work, so both must be set before anything reads a position.
// In the routing pair the same key events end in the same Source handlers, reached either through
// the router's registered key tables or through a hash lookup.
constexpr int kAvatars = 200;
constexpr int kEvents = 10000;
constexpr int kSources = 10;

// Eight travel zones side by side along x; every avatar has a ticket for all but the last.
struct ZoneTable final : PixAv3ZoneRulesHost
{
    // Covers from up to but not including to, so x = 100 belongs to the second zone alone.
    struct Zone
    {
        double from, to;
        u64 doid;
        bool admits;
    };
    ZoneTable()
    {
        for (int i = 0; i < 8; ++i)
            zones.push_back({i * 100.0, i * 100.0 + 100.0, static_cast<u64>(i + 1), i != 7});
    }
    u64 zoneRulesDoid() override { return doid; }
    // The step number is ignored: the answer is whatever position points at now, so the pointer
    // must be set first.
    bool zoneRulesPositionAt(u64, Triple* p) override
    {
        *p = *position;
        return true;
    }
    // Writes through to the benchmark's own positions vector, so a move made during a check would
    // last into later iterations.
    void zoneRulesPlaceAt(u64, const Triple& p) override { *position = p; }
    // Returns a pointer into zones as the handle, or null when x is below 0 or at least 800. The
    // handles stay valid because zones is filled only in the constructor.
    Av3TravelZone travelZoneAt(const Triple& p) override
    {
        for (const Zone& z : zones)
            if (p.x() >= z.from && p.x() < z.to)
                return &z;
        return nullptr;
    }
    u64 travelZoneDoid(Av3TravelZone z) override { return static_cast<const Zone*>(z)->doid; }
    bool hasTravelHelper() override { return true; }
    // Answers yes on each call, so a caller that asks is never told to wait for a later step.
    bool travelCheckDue() override { return true; }
    bool noZoneOpen() override { return true; }
    bool travelRulesReady(Av3TravelZone) override { return true; }
    bool travelRulesAdmit(Av3TravelZone z) override { return static_cast<const Zone*>(z)->admits; }
    Triple emergencySafePlace() override { return Triple(0, 0, 0); }
    void activityZoneCheck(const Triple&) override {}
    bool activityZoneRefuses(const Triple&) override { return false; }
    bool landingRefused(const Triple&) override { return false; }
    // The goto requests report failure and the message calls below do nothing, which keeps the
    // cost of real movement and display out of the timing.
    bool requestGotoDestination(const Triple&, double) override { return false; }
    bool requestGotoSafePlace() override { return false; }
    bool requestGotoInitialPlace() override { return false; }
    bool requestGotoPrevPlace() override { return false; }
    void pilotMessage(const Triple&, double, const WChar*, bool, bool) override {}
    void throttledMessage(const WChar*) override {}
    void cancelPilotMessage() override {}
    void ejectedFromTravelZoneFact(u64, u64) override {}

    std::vector<Zone> zones;
    u64 doid = 0;
    // Not owned; it points at the current avatar's element of the benchmark's positions vector.
    Triple* position = nullptr;
};

// The orientation half of a step: the heading's orientation at the avatar's position.
FastOri OrientationHalf(ZoneTable& host, u64 s, double heading)
{
    Triple p;
    host.zoneRulesPositionAt(s, &p);
    FastOri o;
    // The tiny term ties the result to the position, so the position read is part of the work; at
    // x = 696.5 it adds only 0.0006965 to the heading.
    o.setHpr(heading + p.x() * 1e-6, 0, 0);
    return o;
}

void BM_ZoneCheckAndStepState(benchmark::State& state)
{
    ZoneTable host;
    std::vector<Triple> positions;
    std::vector<Avatar3ZoneRules> rules;
    for (int i = 0; i < kAvatars; ++i) {
        // Avatars stand 3.5 apart along x, so the last starts at 199 * 3.5 = 696.5, inside the
        // seventh zone. None starts in the eighth, the one that does not admit.
        positions.emplace_back(i * 3.5, 0.0, i * 1.0);
        rules.emplace_back(&host);
    }
    u64 s = 16;
    for (auto _ : state) {
        for (int i = 0; i < kAvatars; ++i) {
            host.doid = static_cast<u64>(i + 1);
            host.position = &positions[static_cast<size_t>(i)];
            rules[static_cast<size_t>(i)].check(s);
            benchmark::DoNotOptimize(OrientationHalf(host, s, i));
        }
        // Each pass over the avatars uses a higher step than the last, so no rules object is
        // checked twice at the same step.
        s += 16;
    }
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_ZoneCheckAndStepState);

// Keeps the same host switching and orientation work as the benchmark above and leaves out only
// check(), so the difference between the two times is the cost of the check.
void BM_StepStateFloor(benchmark::State& state)
{
    ZoneTable host;
    std::vector<Triple> positions;
    for (int i = 0; i < kAvatars; ++i)
        positions.emplace_back(i * 3.5, 0.0, i * 1.0);
    u64 s = 16;
    for (auto _ : state) {
        for (int i = 0; i < kAvatars; ++i) {
            host.doid = static_cast<u64>(i + 1);
            host.position = &positions[static_cast<size_t>(i)];
            benchmark::DoNotOptimize(OrientationHalf(host, s, i));
        }
        s += 16;
    }
    state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_StepStateFloor);

struct NoOwner final : PixAv3InputOwner
{
    void zoomRequest(s32) override {}
    void orientationAdvice() override {}
    void lookAround(const UiEvent&) override {}
    int outOfWorldTransitionState() override { return 2; }
    PiWobPresence* actionKeyPresence() override { return nullptr; }
    void* defaultToolInterface(const StringId&, int) override { return nullptr; }
};

// A source claiming two keys in the in-world state, counting what it receives.
struct Source final : PixWobUiSource, PiUiEventSink
{
    explicit Source(s32 firstKey)
    {
        // Points back at this very object, so a copied or moved Source would still name the old
        // one.
        table.source = this;
        table.count = 2;
        table.bindings[0] = {UiEventTypeKeyDown, Avatar3InWorldBit, Avatar3InWorldBit, 3, firstKey, 0};
        table.bindings[1] = {UiEventTypeKeyDown, Avatar3InWorldBit, Avatar3InWorldBit, 3, firstKey + 1, 0};
    }
    PiUiEventSink* uiEventSink() override { return this; }
    void uiBindingsChanged() override {}
    void uiCategoryChanged(s32, bool) override {}
    void onUiEvent(UiEvent&) override { ++received; }
    WobUiKeyTable table;
    u64 received = 0;
};

std::vector<UiEvent> Events()
{
    std::vector<UiEvent> events(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        events[static_cast<size_t>(i)].type = UiEventTypeKeyDown;
        // 7 shares no factor with 20, so the keys run through all of 65 to 84 in a scattered
        // order: 65, 72, 79, 66 and so on. Each key comes up 500 times in 10,000 events, which
        // gives each source 1,000.
        events[static_cast<size_t>(i)].value0 = 65 + (i * 7) % (2 * kSources);
    }
    return events;
}

void BM_RouteThroughTenSources(benchmark::State& state)
{
    NoOwner owner;
    Avatar3InputRouter router(&owner);
    std::vector<Source> sources;
    // Reserving up front keeps emplace_back from moving sources already built, whose tables hold
    // their own address.
    sources.reserve(kSources);
    // Source i claims keys 65 + 2i and 66 + 2i, so the ten sources cover 65 to 84 with no overlap.
    for (int i = 0; i < kSources; ++i)
        sources.emplace_back(65 + 2 * i);
    for (Source& s : sources) {
        s.table.source = &s;
        router.registerUiSource(&s.table);
    }
    std::vector<UiEvent> events = Events();
    for (auto _ : state) {
        for (UiEvent& e : events)
            router.onUiEvent(e);
    }
    u64 total = 0;
    for (const Source& s : sources)
        total += s.received;
    // Each event has one claiming source, so the total must equal events times iterations; an
    // event dropped or delivered twice changes it.
    if (total != static_cast<u64>(state.iterations()) * kEvents)
        state.SkipWithError("events were lost");
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_RouteThroughTenSources);

void BM_UnorderedMapFloor(benchmark::State& state)
{
    std::vector<Source> sources;
    sources.reserve(kSources);
    for (int i = 0; i < kSources; ++i)
        sources.emplace_back(65 + 2 * i);
    std::unordered_map<s32, PiUiEventSink*> handlers;
    for (int i = 0; i < kSources; ++i) {
        // Both keys of a source lead to the same handler, matching the two bindings in its table.
        handlers[65 + 2 * i] = &sources[static_cast<size_t>(i)];
        handlers[66 + 2 * i] = &sources[static_cast<size_t>(i)];
    }
    std::vector<UiEvent> events = Events();
    for (auto _ : state) {
        for (UiEvent& e : events) {
            auto it = handlers.find(e.value0);
            if (it != handlers.end())
                it->second->onUiEvent(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_UnorderedMapFloor);

}  // namespace

BENCHMARK_MAIN();
