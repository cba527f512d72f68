// The curse-word dictionary per 100-character chat line with a list of 2,000 words: containsWord
// (does the line hold a listed word) and deVulgarize (censor the line in place), beside a Hyperscan
// caseless literal set of the same words scanning the same line (ours on UTF-16 text, Hyperscan on
// its bytes): a scan that stops at the first match, and a scan that overwrites every match.
#include "Datatype/PoxWordDictionary.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWords = 2000;
constexpr int kLines = 64;
// Both scans cover exactly this many characters. The editable line buffers add one more for the
// terminator.
constexpr size_t kLineLength = 100;

// Draws an inclusive length, then one letter at a time, all from the caller's generator, so adding
// or reordering calls changes all later words and lines.
std::string RandomWord(std::mt19937& rng, int minimum, int maximum)
{
    std::uniform_int_distribution<int> length(minimum, maximum);
    std::uniform_int_distribution<int> letter(0, 25);
    std::string w(static_cast<size_t>(length(rng)), 'a');
    for (auto& c : w) c = static_cast<char>('a' + letter(rng));
    return w;
}

// Built once and shared by the four benchmarks. A pattern's id is its index in words, and the one
// scratch is used by both databases, so only one scan may run at a time.
struct Fixture
{
    std::vector<std::string> words;
    std::vector<std::string> lines8;
    std::vector<std::u16string> lines16;
    hs_database_t* first = nullptr;  // stops at the first match
    hs_database_t* all = nullptr;    // every match with its start
    hs_scratch_t* scratch = nullptr;

    Fixture()
    {
        std::mt19937 rng(12345);
        for (int i = 0; i < kWords; ++i) words.push_back(RandomWord(rng, 5, 10));
        // Lines of ordinary short words; every fourth line holds one listed word, capitalised.
        std::uniform_int_distribution<int> pick(0, kWords - 1);
        for (int i = 0; i < kLines; ++i) {
            std::string line;
            // Three lines in four start as already placed and get no listed word, which leaves 16
            // of the 64 lines with one.
            bool placed = (i % 4) != 0;
            while (line.size() < kLineLength) {
                // Filler words have at most 4 letters and are set apart by separators, while
                // listed words have at least 5, so filler never matches. The listed word goes in
                // at length 41 to 46 and ends by 56, well before the cut at 100.
                std::string w = !placed && line.size() > 40 ? words[static_cast<size_t>(pick(rng))] : RandomWord(rng, 1, 4);
                if (!placed && line.size() > 40) {
                    // The capital makes the match depend on case folding. w is a copy, so the word
                    // list stays lower case.
                    w[0] = static_cast<char>(w[0] - 'a' + 'A');
                    placed = true;
                }
                line += w;
                line += (line.size() % 3 == 0) ? ", " : " ";
            }
            line.resize(kLineLength);
            lines8.push_back(line);
            // The text is plain ASCII, so widening each char keeps the same length and offsets in
            // both forms.
            lines16.emplace_back(line.begin(), line.end());
        }
        // The dictionary: the process-wide one, filled from the list.
        std::u16string list;
        for (const auto& w : words) {
            list.append(w.begin(), w.end());
            list += u'\n';
        }
        PoxWordDictionary* d = DefaultCurseWordDictionary();
        d->setRunMode(RunModeOperating);
        PoPrintableTbufChain out(__FILE__, __LINE__);
        // The size is in bytes, two for each UTF-16 unit.
        out.appendData(list.data(), static_cast<u32>(list.size() * 2));
        PoTbufChain* chain = out.getTbufChain();
        d->addWordsFromChain(chain);
        TbufChainDelete(chain, TBUF_HERE);
        // The peer: the same words as caseless literals.
        std::vector<const char*> patterns;
        std::vector<unsigned> ids;
        std::vector<unsigned> flagsFirst;
        std::vector<unsigned> flagsAll;
        for (int i = 0; i < kWords; ++i) {
            // These pointers look into words, which must not change until both compiles are done.
            patterns.push_back(words[static_cast<size_t>(i)].c_str());
            ids.push_back(static_cast<unsigned>(i));
            flagsFirst.push_back(HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH);
            // The leftmost start flag makes Hyperscan report where a match begins. Without it from
            // would be 0, and Overwrite would censor from the start of the line.
            flagsAll.push_back(HS_FLAG_CASELESS | HS_FLAG_SOM_LEFTMOST);
        }
        hs_compile_error_t* error = nullptr;
        if (hs_compile_multi(patterns.data(), flagsFirst.data(), ids.data(), kWords, HS_MODE_BLOCK, nullptr, &first, &error) !=
                HS_SUCCESS ||
            hs_compile_multi(patterns.data(), flagsAll.data(), ids.data(), kWords, HS_MODE_BLOCK, nullptr, &all, &error) !=
                HS_SUCCESS) {
            std::fprintf(stderr, "hyperscan: %s\n", error != nullptr ? error->message : "?");
            std::abort();
        }
        hs_alloc_scratch(first, &scratch);
        // Given an existing scratch, this call enlarges it if needed, so it fits both databases.
        hs_alloc_scratch(all, &scratch);
    }
};

// The fixture is built on the first call and kept until the process ends. Each benchmark calls
// this before its timed loop.
Fixture& F()
{
    static Fixture* f = new Fixture;
    return *f;
}

// The length of four matters: Overwrite picks a mark with & 3.
const char kCensor[] = "#%!*";

// A nonzero return tells hs_scan to stop, so one match ends the scan.
int StopAtFirst(unsigned, unsigned long long, unsigned long long, unsigned, void* found)
{
    *static_cast<bool*>(found) = true;
    return 1;
}

struct Censor
{
    char* text;
    size_t cycle;
};

// The end offset is exclusive. A match from 42 to 47 with cycle at 0 writes #%!*# and leaves cycle
// at 5, so the next match starts with %. Returning 0 lets the scan go on to later matches.
int Overwrite(unsigned, unsigned long long from, unsigned long long to, unsigned, void* context)
{
    auto* c = static_cast<Censor*>(context);
    for (unsigned long long i = from; i < to; ++i) c->text[i] = kCensor[c->cycle++ & 3];
    return 0;
}

void BM_ContainsWord_Ours(benchmark::State& state)
{
    Fixture& f = F();
    PixWordDictionary* d = DefaultCurseWordDictionary()->myWordDictionary();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        hits += d->containsWord(f.lines16[i].c_str());
        i = (i + 1) % kLines;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits/line"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ContainsWord_Ours);

void BM_ContainsWord_Hyperscan(benchmark::State& state)
{
    Fixture& f = F();
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        bool found = false;
        hs_scan(f.first, f.lines8[i].data(), static_cast<unsigned>(kLineLength), 0, f.scratch, StopAtFirst, &found);
        hits += found;
        i = (i + 1) % kLines;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits/line"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ContainsWord_Hyperscan);

void BM_DeVulgarize_Ours(benchmark::State& state)
{
    Fixture& f = F();
    WChar line[kLineLength + 1];
    size_t i = 0;
    int changed = 0;
    for (auto _ : state) {
        // Censoring changes the line, so each iteration starts from a fresh copy, terminator
        // included. The copy is timed here and in the Hyperscan version alike.
        std::memcpy(line, f.lines16[i].c_str(), sizeof line);
        changed += deVulgarize(line);
        i = (i + 1) % kLines;
    }
    benchmark::DoNotOptimize(changed);
    state.counters["changed/line"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DeVulgarize_Ours);

void BM_DeVulgarize_Hyperscan(benchmark::State& state)
{
    Fixture& f = F();
    char line[kLineLength + 1];
    size_t i = 0;
    int changed = 0;
    for (auto _ : state) {
        std::memcpy(line, f.lines8[i].c_str(), sizeof line);
        Censor c{line, 0};
        hs_scan(f.all, line, static_cast<unsigned>(kLineLength), 0, f.scratch, Overwrite, &c);
        // cycle counts the characters overwritten in this line, so nonzero means at least one
        // match.
        changed += c.cycle != 0;
        i = (i + 1) % kLines;
    }
    benchmark::DoNotOptimize(changed);
    state.counters["changed/line"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DeVulgarize_Hyperscan);

}  // namespace

BENCHMARK_MAIN();
