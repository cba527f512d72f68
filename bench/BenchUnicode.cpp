// Text conversions and values: our UTF-16/UTF-8 conversions beside glibc's iconv, UniString
// copies and UniStrings of interned names beside std::u16string, and the ISAAC generator beside
// std::mt19937.
#include "Rnd/RndIsaac.h"
#include "Unicode/UniString.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 1,024 units: mostly ASCII with Latin-1 and a few three-byte characters, like chat text.
std::u16string MakeText()
{
    std::u16string s;
    // The loop ends on length, not on a count, and may overshoot. Pass 0 adds 13 + 5 + 2 = 20
    // units because 0 is a multiple of both 3 and 7, pass 1 adds 13 and pass 3 adds 18.
    for (int i = 0; s.size() < 1024; ++i) {
        s += u"Hello world, ";
        s += (i % 3 == 0) ? u"caf\u00e9 " : u"";
        s += (i % 7 == 0) ? u"\u20ac " : u"";
    }
    // Trims the overshoot to exactly 1,024 units. The text has no surrogate pairs, so the cut
    // can't split a character.
    s.resize(1024);
    return s;
}

void BM_Utf16ToUtf8_Ours(benchmark::State& state)
{
    const std::u16string text = MakeText();
    // A UTF-16 unit becomes at most three UTF-8 bytes, so 1,024 units need at most 3,072 and the
    // buffer can't run out.
    std::vector<char> out(4096);
    for (auto _ : state) {
        const u32 n = ConvertWcharToUtf8(out.data(), static_cast<u32>(out.size()), text.data(),
                                         static_cast<u32>(text.size()));
        benchmark::DoNotOptimize(n);
    }
    // The rate counts input bytes: 2,048 of UTF-16 here, but the n bytes of UTF-8 in the opposite
    // direction.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8_Ours);

void BM_Utf16ToUtf8_Iconv(benchmark::State& state)
{
    const std::u16string text = MakeText();
    std::vector<char> out(4096);
    // Opened once outside the loop, so only conversion is timed. Naming the byte order means no
    // byte order mark is expected.
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    for (auto _ : state) {
        // iconv moves both pointers and lowers both counts, so all four are set afresh in the
        // loop; otherwise the second pass would find no input left. The cast only suits iconv's
        // signature.
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
        size_t inLeft = text.size() * 2;
        char* o = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(outLeft);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8_Iconv);

void BM_Utf8ToUtf16_Ours(benchmark::State& state)
{
    const std::u16string text = MakeText();
    std::vector<char> utf8(4096);
    // The UTF-8 input is made before timing starts, in the same way for both decoders, so they
    // read identical bytes.
    const u32 n = ConvertWcharToUtf8(utf8.data(), 4096, text.data(), static_cast<u32>(text.size()));
    std::vector<WChar> out(2048);
    for (auto _ : state) {
        const u32 units = ConvertUtf8ToWchar(out.data(), static_cast<u32>(out.size()), utf8.data(), n);
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_Utf8ToUtf16_Ours);

void BM_Utf8ToUtf16_Iconv(benchmark::State& state)
{
    const std::u16string text = MakeText();
    std::vector<char> utf8(4096);
    const u32 n = ConvertWcharToUtf8(utf8.data(), 4096, text.data(), static_cast<u32>(text.size()));
    // Counted in bytes: 4,096 of them give iconv the same room as the 2,048 units in the benchmark
    // above.
    std::vector<char> out(4096);
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        char* in = utf8.data();
        size_t inLeft = n;
        char* o = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(outLeft);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_Utf8ToUtf16_Iconv);

void BM_UniStringFromStringId(benchmark::State& state)
{
    // The id is made outside the loop, so only building the string from it, reading its text and
    // destroying it are timed.
    const StringId id(u"Resources/Models/Avatar/HeadDefault");
    for (auto _ : state) {
        UniString s(id);
        benchmark::DoNotOptimize(s.text());
    }
}
BENCHMARK(BM_UniStringFromStringId);

void BM_UniStringOwnCopy(benchmark::State& state)
{
    for (auto _ : state) {
        UniString s(u"Resources/Models/Avatar/HeadDefault");
        benchmark::DoNotOptimize(s.text());
    }
}
BENCHMARK(BM_UniStringOwnCopy);

void BM_U16StringCopy(benchmark::State& state)
{
    // At 35 characters the text is too long for the usual short-string buffer, so a copy has to
    // allocate.
    const std::u16string text = u"Resources/Models/Avatar/HeadDefault";
    for (auto _ : state) {
        std::u16string s(text);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_U16StringCopy);

void BM_UniStringShare(benchmark::State& state)
{
    // The source outlives the loop, so this times copying from another UniString, not from a
    // literal.
    const UniString text(u"Resources/Models/Avatar/HeadDefault");
    for (auto _ : state) {
        UniString s(text);
        benchmark::DoNotOptimize(s.text());
    }
}
BENCHMARK(BM_UniStringShare);

void BM_Isaac16Random32(benchmark::State& state)
{
    PoRndIsaac* g = NewRndIsaac();
    for (auto _ : state)
        benchmark::DoNotOptimize(g->random32());
    g->deleteMe();
}
BENCHMARK(BM_Isaac16Random32);

void BM_Mt19937Random32(benchmark::State& state)
{
    // The generator refills its state once in 624 draws, so the time per call is an average that
    // includes the refill.
    std::mt19937 g(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(g());
}
BENCHMARK(BM_Mt19937Random32);

}  // namespace

BENCHMARK_MAIN();
