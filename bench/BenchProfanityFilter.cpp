// Filtering typical chat lines against a 1,000-word dictionary: the profanity filter's masking
// (copy, scan of each word against the entries not longer than it, a heap copy when something
// was masked) beside PCRE2 with JIT matching the same words as one case-less alternation and
// masking each match.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "Filter/ProfanityDictionary.h"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The seed is fixed, so each run tests the same dictionary. Lengths run from 4 to 9 (a remainder
// of 5 gives 4 + 5 = 9) and the letters are a to z only, which the capitals, the narrowing to char
// and the unescaped PCRE2 pattern all rely on. Repeated words are not removed.
std::vector<std::u16string> DictionaryWords()
{
    std::mt19937 random(1234);
    std::vector<std::u16string> words;
    while (words.size() < 1000) {
        const int length = 4 + static_cast<int>(random() % 6);
        std::u16string w;
        for (int i = 0; i < length; ++i)
            w.push_back(static_cast<char16_t>(u'a' + random() % 26));
        words.push_back(w);
    }
    return words;
}

// Lines of common words; one line in ten holds a dictionary word, some in capitals.
std::vector<std::u16string> ChatLines(const std::vector<std::u16string>& dictionary)
{
    static const char16_t* common[] = {u"hi",    u"there",  u"how",   u"are",   u"you",    u"doing", u"today",
                                       u"lol",   u"see",    u"that",  u"house", u"over",   u"by",    u"the",
                                       u"lake?", u"going",  u"to",    u"party", u"later,", u"want",  u"come!",
                                       u"nice",  u"avatar", u"where", u"did",   u"get",    u"it",    u":)"};
    std::mt19937 random(99);
    std::vector<std::u16string> lines;
    for (int n = 0; n < 256; ++n) {
        std::u16string line;
        // Between 4 and 13 common words a line.
        const int words = 4 + static_cast<int>(random() % 10);
        for (int i = 0; i < words; ++i) {
            if (!line.empty())
                line.push_back(u' ');
            line += common[random() % (sizeof common / sizeof common[0])];
        }
        // Of the 256 lines, n = 0, 10, ... 250 get a dictionary word, which makes 26; the 13 whose
        // n also divides by 20 get it in capitals.
        if (n % 10 == 0) {
            std::u16string bad = dictionary[random() % dictionary.size()];
            // Subtracting 32 turns a lower-case ASCII letter into its capital, 'a' (97) into 'A'
            // (65). It holds only for a to z.
            if (n % 20 == 0)
                for (char16_t& c : bad)
                    c = static_cast<char16_t>(c - 32);
            line += u" " + bad + u"!";
        }
        lines.push_back(line);
    }
    return lines;
}

// Built on first use and then shared, so both filters work from the same words, and the lines are
// drawn from that same list.
const std::vector<std::u16string>& Words()
{
    static const std::vector<std::u16string> words = DictionaryWords();
    return words;
}

const std::vector<std::u16string>& Lines()
{
    static const std::vector<std::u16string> lines = ChatLines(Words());
    return lines;
}

void BM_ProfanityFilter(benchmark::State& state)
{
    ProfanityDictionary dictionary;
    std::string file;
    // Writes the dictionary as file text, one word per line. Narrowing each unit to char loses
    // nothing, as the words are plain a to z.
    for (const std::u16string& w : Words())
        file += std::string(w.begin(), w.end()) + "\n";
    dictionary.populate(file.data(), file.size(), false);
    const std::vector<std::u16string>& lines = Lines();
    size_t masked = 0;
    for (auto _ : state) {
        for (const std::u16string& line : lines) {
            // The copy is not checked against 256, so the lines must stay shorter. The longest
            // possible here is 13 words of 6 units with 12 spaces (90), plus a space, 9 letters
            // and an exclamation mark, 101 in all. Longer generated lines would need a larger
            // buffer.
            WChar work[256];
            std::memcpy(work, line.data(), line.size() * sizeof(WChar));
            // Reads the original line and writes the asterisks into the copy; the result says
            // whether anything was masked, so unmasked lines cost no allocation.
            if (dictionary.mask(line.data(), line.size(), work, u'*')) {
                // One unit more than the line, for the terminating zero, since the working copy
                // has none.
                WChar* out = new WChar[line.size() + 1];
                std::memcpy(out, work, line.size() * sizeof(WChar));
                out[line.size()] = 0;
                benchmark::DoNotOptimize(out);
                delete[] out;
                ++masked;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    // Average number of masked lines per pass, not of masked words. Comparing it between the two
    // benchmarks shows whether both filters found the same amount of work.
    state.counters["masked"] = static_cast<double>(masked) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProfanityFilter);

// Builds and compiles the pattern once before timing, then finds the matches of each line from
// left to right and masks them in a copy, as the filter above does.
void BM_Pcre2JitAlternation(benchmark::State& state)
{
    std::u16string pattern;
    for (const std::u16string& w : Words()) {
        if (!pattern.empty())
            pattern.push_back(u'|');
        pattern += w;
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, in 16-bit units. Case-less matching is needed for the lines
    // that hold their word in capitals.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_CASELESS | PCRE2_UTF, &error, &offset, nullptr);
    // The order matters: a null code must not reach the JIT step. pcre2_jit_match below can run
    // only code for which that step succeeded.
    if (code == nullptr || pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("PCRE2 compile failed");
        return;
    }
    // One match block serves all calls, so its offsets are valid only until the next match
    // overwrites them.
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::vector<std::u16string>& lines = Lines();
    size_t masked = 0;
    for (auto _ : state) {
        for (const std::u16string& line : lines) {
            WChar work[256];
            std::memcpy(work, line.data(), line.size() * sizeof(WChar));
            bool any = false;
            PCRE2_SIZE start = 0;
            // A positive result is a match; no match is a negative code, as are errors, and either
            // one ends the search of this line.
            while (start < line.size() &&
                   pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), start, 0, match,
                                   nullptr) > 0) {
                // v[0] and v[1] are the start and end of the match, counted from the beginning of
                // the line and not from start, so they index the copy directly.
                const PCRE2_SIZE* v = pcre2_get_ovector_pointer(match);
                for (PCRE2_SIZE i = v[0]; i < v[1]; ++i)
                    work[i] = u'*';
                any = true;
                // A match at 10 to 16 continues the search at 16. An empty match would leave the
                // position unchanged and loop forever, so it moves on by one instead; words of at
                // least four letters do not produce one.
                start = v[1] > v[0] ? v[1] : v[0] + 1;
            }
            if (any) {
                WChar* out = new WChar[line.size() + 1];
                std::memcpy(out, work, line.size() * sizeof(WChar));
                out[line.size()] = 0;
                benchmark::DoNotOptimize(out);
                delete[] out;
                ++masked;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    state.counters["masked"] = static_cast<double>(masked) / static_cast<double>(state.iterations());
    // Freed only after the loop, since each line reuses both the match block and the compiled
    // code.
    pcre2_match_data_free(match);
    pcre2_code_free(code);
}
BENCHMARK(BM_Pcre2JitAlternation);

} // namespace

BENCHMARK_MAIN();
