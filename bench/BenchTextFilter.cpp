// Text encoding filters on buffer chains beside glibc's iconv: UCS-2 (UTF-16LE) to UTF-8, UTF-8 to
// UCS-2 and ISO-8859-1 to UCS-2, on inputs of 1 and 10 MB. The filters convert a chain of
// 1,024-byte blocks into a new chain (the copy of the input and the release of the output are
// left out of the timing); iconv converts one flat buffer into another.
#include "Tbuf/PoTbufChain.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Chat-like text: mostly ASCII, with Latin-1 letters and a few three-byte characters.
std::u16string MakeText(size_t units)
{
    std::u16string s;
    // Each pass adds 13 units, plus 5 when i divides by 3 and 2 when it divides by 7, so i = 0
    // adds 20. The loop can overshoot, and the resize trims to the exact count. No character here
    // needs a surrogate pair, so the trim can't split one.
    for (int i = 0; s.size() < units; ++i) {
        s += u"Hello world, ";
        s += (i % 3 == 0) ? u"caf\u00e9 " : u"";
        s += (i % 7 == 0) ? u"\u20ac " : u"";
    }
    s.resize(units);
    return s;
}

enum Kind { Ucs2ToUtf8, Utf8ToUcs2, IsoToUcs2 };

// Input bytes of about size bytes for the kind.
std::vector<u8> MakeInput(Kind kind, size_t size)
{
    std::vector<u8> bytes;
    if (kind == Ucs2ToUtf8) {
        const std::u16string text = MakeText(size / 2);
        bytes.resize(text.size() * 2);
        // A raw copy keeps the host's byte order, which matches the UTF-16LE named in BM_Iconv on
        // a little-endian machine.
        std::memcpy(bytes.data(), text.data(), bytes.size());
    } else if (kind == Utf8ToUcs2) {
        const std::u16string text = MakeText(size);
        // Room for the worst case, the euro sign, at three UTF-8 bytes per unit; the next call
        // shrinks the vector to the converted length.
        bytes.resize(text.size() * 3);
        bytes.resize(ConvertWcharToUtf8(reinterpret_cast<char*>(bytes.data()), static_cast<u32>(bytes.size()),
                                        text.data(), static_cast<u32>(text.size())));
        // Each unit gives at least one byte, so this only cuts. It cuts by bytes, and the last
        // character may end up incomplete.
        bytes.resize(size);
    } else {
        const std::u16string text = MakeText(size);
        for (char16_t c : text)
            bytes.push_back(static_cast<u8>(c < 0x100 ? c : '?'));
    }
    return bytes;
}

PoTbufChain* ChainOf(const std::vector<u8>& bytes)
{
    PoTbufChain* chain = MakeTbufChain(static_cast<u32>(bytes.size()), TBUF_HERE);
    // Running offset into bytes across all blocks; the block lengths have to add up to
    // bytes.size().
    u32 at = 0;
    for (PoTbuf* t = chain->head(); t; t = t->next()) {
        for (int i = 0; i < t->blocks(); ++i) {
            PiTbufBlock* b = t->block(i);
            std::memcpy(b->rwData(), bytes.data() + at, b->length());
            at += b->length();
        }
    }
    return chain;
}

void BM_Filter(benchmark::State& state, Kind kind)
{
    const std::vector<u8> input = MakeInput(kind, static_cast<size_t>(state.range(0)));
    PoTbufChain* source = ChainOf(input);
    size_t produced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The loop never releases in, treating the conversion as consuming it, so each pass needs
        // a fresh copy and source survives.
        PoTbufChain* in = source->newCopy(TBUF_HERE);
        state.ResumeTiming();
        PoTbufChain* out = kind == Ucs2ToUtf8   ? ConvertUcs2ToUtf8(in)
                           : kind == Utf8ToUcs2 ? ConvertUtf8ToUcs2(in)
                                                : ConvertIsoToUcs2(in);
        state.PauseTiming();
        // The length has to be read before the chain is deleted.
        produced = TbufChainLength(out);
        TbufChainDelete(out, TBUF_HERE);
        state.ResumeTiming();
    }
    source->deleteMe(TBUF_HERE);
    state.counters["out_bytes"] = static_cast<double>(produced);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

void BM_Iconv(benchmark::State& state, Kind kind)
{
    const std::vector<u8> input = MakeInput(kind, static_cast<size_t>(state.range(0)));
    const char* from = kind == Ucs2ToUtf8 ? "UTF-16LE" : kind == Utf8ToUcs2 ? "UTF-8" : "ISO-8859-1";
    const char* to = kind == Ucs2ToUtf8 ? "UTF-8" : "UTF-16LE";
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    // Enough for each direction: ISO-8859-1 and ASCII double in UTF-16, and a two-byte unit
    // becomes at most three UTF-8 bytes.
    std::vector<char> out(input.size() * 3);
    size_t produced = 0;
    for (auto _ : state) {
        // Null buffers put the descriptor back in its initial state, so no pass inherits anything
        // from the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances both pointers and counts down both sizes, so all four are set again on
        // each pass. The cast only satisfies its signature.
        char* in = reinterpret_cast<char*>(const_cast<u8*>(input.data()));
        size_t inLeft = input.size();
        char* o = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        produced = out.size() - outLeft;
        benchmark::DoNotOptimize(produced);
    }
    iconv_close(cd);
    state.counters["out_bytes"] = static_cast<double>(produced);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

}  // namespace

// The first Ucs2ToUtf8 is the label in the benchmark's name, the second the Kind passed in. Arg
// arrives as state.range(0): 1,048,576 or 10,485,760 bytes.
BENCHMARK_CAPTURE(BM_Filter, Ucs2ToUtf8, Ucs2ToUtf8)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Iconv, Ucs2ToUtf8, Ucs2ToUtf8)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Utf8ToUcs2, Utf8ToUcs2)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Iconv, Utf8ToUcs2, Utf8ToUcs2)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, IsoToUcs2, IsoToUcs2)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Iconv, IsoToUcs2, IsoToUcs2)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
