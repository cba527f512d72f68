// A viewport event through the client screen's ten distribution stages (no holder set, the chat
// input inactive, a pick over the GUI, the GUI windows and the 2-D hot spots that finds nothing,
// the default sink last), beside the same event handed straight to that sink by a virtual call,
// and the default sink's guarded call alone (inside the sink's fault-isolation domain).
#include "ClientScreen/ClientScreenEventDistributor.h"

#include <benchmark/benchmark.h>

namespace {

struct CountingSink final : PiUiEventSink
{
    void onUiEvent(UiEvent& event) override { total += static_cast<u64>(event.value0); }
    u64 total = 0;
};

struct Nothing final : PixClientScreenPickSource, PixClientScreenHotSpotSource, PixClientScreenChatInput
{
    PixClientScreenPickable* pickableAt(int, int) override { return nullptr; }
    PixClientScreenPickable* hotSpotAt(int, int, float*) override { return nullptr; }
    void clearHotSpotUnderMouse() override {}
    PiUiEventSink* chatInputSink() override { return nullptr; }
    bool chatInputActive() override { return false; }
};

UiEvent MouseMove()
{
    UiEvent e;
    e.type = UiEventTypeMousePositionChange;
    e.value0 = 1;
    e.value1 = 2;
    return e;
}

void BM_TenStages(benchmark::State& state)
{
    CountingSink sink;
    Nothing nothing;
    ClientScreenEventServices services;
    services.guiManager = &nothing;
    services.guiWindowManager = &nothing;
    services.twoduiManager = &nothing;
    services.chatManager = &nothing;
    ClientScreenEventDistributor distributor;
    distributor.setServices(services);
    distributor.setDefaultUiEventSink(&sink);
    distributor.setOperating(true);
    UiEvent e = MouseMove();
    for (auto _ : state) {
        distributor.onUiEvent(e);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
}
BENCHMARK(BM_TenStages);

void BM_DirectVirtualDispatch(benchmark::State& state)
{
    CountingSink sink;
    PiUiEventSink* target = &sink;
    benchmark::DoNotOptimize(target);
    UiEvent e = MouseMove();
    for (auto _ : state) {
        target->onUiEvent(e);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
}
BENCHMARK(BM_DirectVirtualDispatch);

// The default sink's guarded call alone: the one delivery of the ten stages above.
void BM_GuardedCallOnly(benchmark::State& state)
{
    CountingSink sink;
    UiEvent e = MouseMove();
    for (auto _ : state) {
        ClientScreenDeliverUiEvent(&sink, e);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink.total);
}
BENCHMARK(BM_GuardedCallOnly);

}  // namespace

BENCHMARK_MAIN();
