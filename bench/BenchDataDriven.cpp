// A data-driven text with two named arguments, beside fmt::format_to_n with named arguments on a
// runtime format string. fmt formats its arguments inside the timed loop; so do the rows after
// the first: the arguments set (the number formatted by its declared conversion) on every call.
#include "DataDriven/DataDrivenSprintf.h"
#include "FakeXmlSource.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

_dataDrivenSprintfHandle* LoadedGreeting()
{
    static _dataDrivenSprintfHandle* handle = [] {
        _dataDrivenSprintfHandle* h =
            RegisterDataDrivenSprintfHandle(u"Bench: Hello $name, you have $count new items", u"name=%s&count=%d");
        FakeXmlSource source;
        std::u16string id;
        for (char c : std::to_string(h->portableId))
            id.push_back(static_cast<char16_t>(c));
        source.document = u"<Rows><Row><DDSHASH>" + id +
                          u"</DDSHASH><FORMAT_STRING>Hello %s, you have %s new items</FORMAT_STRING>"
                          u"<KEY_ORDER_QUERY>key=name&amp;key=count</KEY_ORDER_QUERY></Row></Rows>";
        PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
        service->setXmlSource(&source);
        service->loadStaticData();
        service->deleteMe();
        return h;
    }();
    return handle;
}

void BM_DataDrivenSnprintfU(benchmark::State& state)
{
    _dataDrivenSprintfHandle* h = LoadedGreeting();
    DataDrivenFormatter f(h);
    f.setArg(u"name", u"Annabelle");
    f.setArg(u"count", 42);
    WChar out[256];
    for (auto _ : state) {
        const int n = DataDrivenSnprintfU(out, 256, h, f.namedArgs());
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DataDrivenSnprintfU);

void BM_FmtNamedArgs(benchmark::State& state)
{
    const std::string format = "Hello {name}, you have {count} new items";
    char out[256];
    for (auto _ : state) {
        auto r = fmt::format_to_n(out, 255, fmt::runtime(format), fmt::arg("name", "Annabelle"), fmt::arg("count", 42));
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FmtNamedArgs);

// One formatter kept by the caller; each call sets both arguments (the number formatted by its
// "%d") and formats, as fmt's row formats its arguments on every call.
void BM_DataDrivenSnprintfUArgsInLoop(benchmark::State& state)
{
    _dataDrivenSprintfHandle* h = LoadedGreeting();
    DataDrivenFormatter f(h);
    WChar out[256];
    for (auto _ : state) {
        f.setArg(u"name", u"Annabelle");
        f.setArg(u"count", 42);
        const int n = DataDrivenSnprintfU(out, 256, h, f.namedArgs());
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DataDrivenSnprintfUArgsInLoop);

// Filling the arguments too: a new formatter, two setArg calls and the formatting.
void BM_DataDrivenFormatterWithArgs(benchmark::State& state)
{
    _dataDrivenSprintfHandle* h = LoadedGreeting();
    WChar out[256];
    for (auto _ : state) {
        DataDrivenFormatter f(h);
        f.setArg(u"name", u"Annabelle");
        f.setArg(u"count", 42);
        const int n = f.format(out, 256);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DataDrivenFormatterWithArgs);

}  // namespace

BENCHMARK_MAIN();
