// Wrapping plain text at a width, the one-line ellipsis and the largest size that fills a box.
#include "Font/FontFunctions.h"
#include "Fid/Fid.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Measures parts of one text as FontStringWidthHeight measures them on their own. A text that shapes
// as the sum of its characters is shaped once and its parts measured from the running advance; a
// part holding a newline, or longer than the line buffer, is measured on its own.
struct Measure
{
    bool antiAlias;
    const char* faceName;
    int attributes;
    int pointSize;
    int alignment;
    // Belongs to the text last given to shape and means something only while shaped is true.
    std::vector<long> advances;
    bool shaped = false;

    // Anti-aliased text is shaped at three times the size, since its extent is reduced from there.
    // The measuring operator indexes advances by position, so it must be given this same text.
    void shape(const std::u16string& text)
    {
        shaped = FontRunAdvances(text.data(), text.size(), faceName, attributes, antiAlias ? 3 * pointSize : pointSize,
                                 &advances);
    }

    // Measures the characters from begin up to, but not including, end. The difference of two
    // running advances is rounded once: 640 and 1600 differ by 960 units of 1/64 pixel, which is
    // 15 pixels.
    void operator()(const std::u16string& text, size_t begin, size_t end, int* width, int* height) const
    {
        if (shaped && end - begin < size_t(MaxFontStringSingleLineLength) &&
            std::find(text.begin() + begin, text.begin() + end, u'\n') == text.begin() + end) {
            const int w = FontRound26(advances[end] - advances[begin]);
            if (antiAlias) {
                FontReduceExtent(w, 3 * pointSize, attributes, width, height);
            } else {
                // The shadow attribute adds 2 both ways: size 12 gives a height of 14.
                const int grow = (attributes & FontAttributesShadow) ? 2 : 0;
                *width = w + grow;
                *height = pointSize + grow;
            }
            return;
        }
        const std::u16string part = text.substr(begin, end - begin);
        FontStringWidthHeight(part.c_str(), antiAlias, faceName, attributes, pointSize, alignment, width, height);
    }
};

bool IsBlank(WChar c) { return c == u' '; }

// Writes nothing for a null buffer or a size below 1; otherwise the text is cut to fit and
// terminated, so size 5 turns "abcdef" into "abcd".
void CopyOut(const std::u16string& text, WChar* out, int outSize)
{
    if (!out || outSize <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(outSize - 1));
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
}

} // namespace

// Fills lines greedily. With 10 pixels per character and a limit of 65, "one two" is 70 wide, so
// the first line ends before "two"; "two three" is 90, so the second ends before "three". The
// result is "one \ntwo \nthree", 50 wide and three lines high. Each pass of the outer loop takes
// at least one character, which is what ends it.
void FontStringWidthHeightBounded(const WChar* text, bool antiAlias, const char* faceName, int attributes,
                                  int pointSize, int alignment, int widthLimit, int* width, int* height, int outSize,
                                  WChar* out, int* forcedBreaks)
{
    FidSystemScope system;
    std::u16string buffer;
    // Characters past the first 2047 count neither in the extent nor in the output; null text is
    // read as empty.
    for (const WChar* p = text; p && *p && buffer.size() < size_t(FontStringWidthHeightBoundedSizeMax - 1); ++p)
        buffer.push_back(*p);
    Measure measure{antiAlias, faceName, attributes, pointSize, alignment, {}};
    measure.shape(buffer);
    int resultWidth = 0, resultHeight = 0, forced = 0;
    std::u16string wrapped;
    const size_t n = buffer.size();
    // Empty text takes this branch too. Blanks alone are copied unwrapped and report width 0,
    // however many there are.
    if (std::all_of(buffer.begin(), buffer.end(), IsBlank)) {
        wrapped = buffer;
        resultHeight = pointSize;
    } else {
        size_t lineStart = 0;
        while (lineStart < n) {
            size_t p = lineStart;
            while (p < n && IsBlank(buffer[p]))
                ++p;
            // Leading blanks remain part of the line and of its width; firstWord serves to tell
            // later whether the line holds more than one word.
            const size_t firstWord = p;
            size_t lastWord = p;
            int lineWidth = 0, lineHeight = 0;
            for (;;) {
                lastWord = p;
                size_t wordEnd = p;
                while (wordEnd < n && !IsBlank(buffer[wordEnd]) && buffer[wordEnd] != u'\n')
                    ++wordEnd;
                // Measured from the line start instead of adding up words, so rounding errors do
                // not accumulate. Blanks after the word are left out and cannot push it over the
                // limit.
                measure(buffer, lineStart, wordEnd, &lineWidth, &lineHeight);
                p = wordEnd;
                while (p < n && IsBlank(buffer[p]))
                    ++p;
                // A line exactly at the limit stops as well: it keeps its last word but takes no
                // further one.
                if (p >= n || buffer[p] == u'\n' || lineWidth >= widthLimit)
                    break;
            }
            size_t lineEnd = p, next = p;
            if (lineWidth > widthLimit) {
                if (lastWord > firstWord) {
                    lineEnd = next = lastWord;
                    measure(buffer, lineStart, lineEnd, &lineWidth, &lineHeight);
                } else {
                    // A lone word wider than the limit: the longest prefix that fits, at least one
                    // character so that every line advances.
                    size_t fit = 0;
                    // The prefix is measured with the line's leading blanks, so these reduce what
                    // fits of the word.
                    for (size_t k = 1; lastWord + k <= n; ++k) {
                        const WChar c = buffer[lastWord + k - 1];
                        if (IsBlank(c) || c == u'\n')
                            break;
                        int w = 0, h = 0;
                        measure(buffer, lineStart, lastWord + k, &w, &h);
                        if (w > widthLimit)
                            break;
                        fit = k;
                    }
                    // Only blanks may be left after the last word: they end the text.
                    fit = std::max<size_t>(fit, 1);
                    lineEnd = next = std::min(lastWord + fit, n);
                    measure(buffer, lineStart, lineEnd, &lineWidth, &lineHeight);
                    ++forced;
                }
            } else if (next < n && buffer[next] == u'\n') {
                // Skips the newline without copying it; the push below writes it back if text
                // follows. A newline at the very end therefore adds no line: "a\n" becomes "a".
                ++next;
            }
            // The cap matters because a line broken before a word is measured with its trailing
            // blanks, and a single character may be wider than the limit.
            resultWidth = std::max(resultWidth, std::min(lineWidth, widthLimit));
            resultHeight += lineHeight;
            wrapped.append(buffer, lineStart, lineEnd - lineStart);
            if (next < n)
                wrapped.push_back(u'\n');
            lineStart = next;
        }
        if (n == 0)
            resultHeight = pointSize;
    }
    resultWidth = std::max(0, resultWidth);
    if (width)
        *width = resultWidth;
    if (height)
        *height = resultHeight;
    CopyOut(wrapped, out, outSize);
    if (forcedBreaks)
        *forcedBreaks = forced;
}

void FontAddEllipsesIfNecessary(const WChar* text, WChar* out, int outSize, bool antiAlias, int widthLimit,
                                const char* faceName, int attributes, int pointSize, int alignment)
{
    FidSystemScope system;
    if (!out || outSize <= 0)
        return;
    std::u16string head;
    for (const WChar* p = text; p && *p && head.size() < 191; ++p)
        head.push_back(*p);
    int w = 0, h = 0;
    FontStringWidthHeightBounded(head.c_str(), antiAlias, faceName, attributes, pointSize, alignment, widthLimit, &w,
                                 &h, outSize, out, nullptr);
    int newline = 0;
    while (out[newline] && out[newline] != u'\n')
        ++newline;
    // Without a newline the text fitted on one line. A newline at index 0 or 1 would put the dots
    // in front of the buffer.
    if (out[newline] != u'\n' || newline < 2)
        return;
    // The dots replace the last two characters of the first line, so "one \ntwo" becomes "on..". A
    // newline from the text itself has the same effect as one from wrapping.
    out[newline - 2] = u'.';
    out[newline - 1] = u'.';
    out[newline] = 0;
}

// Null text returns 0 and leaves out untouched. If no size fits, the answer is 1.
int FontMaxFontSizeToFillRect(const WChar* text, bool antiAlias, const char* faceName, int attributes, int alignment,
                              int widthLimit, int heightLimit, int startSize, int outSize, WChar* out)
{
    FidSystemScope system;
    if (!text)
        return 0;
    std::u16string scratch(FontStringWidthHeightBoundedSizeMax, u'\0');
    auto wrap = [&](int size, int* w, int* h, int* forced) {
        FontStringWidthHeightBounded(text, antiAlias, faceName, attributes, size, alignment, widthLimit, w, h,
                                     FontStringWidthHeightBoundedSizeMax, scratch.data(), forced);
    };
    // low is the largest size known to fit, or 1 untested; high is the smallest known not to, or
    // 64. With 30 as the largest that fits and a start of 20, the probes are 20, 42, 31, 25, 28,
    // 29 and 30. This relies on a larger size not fitting once a smaller one has failed.
    int low = 1, high = 64;
    int probe = std::clamp(startSize, 1, 63);
    int found = -1;
    for (;;) {
        int w = 0, h = 0, forced = 0;
        wrap(probe, &w, &h, &forced);
        // The wrapping already caps w at a non-negative widthLimit, so in practice the height
        // decides; words that are too wide show up as forced breaks.
        const bool fits = w <= widthLimit && h <= heightLimit;
        // An exact fill in both directions ends the search early.
        if (fits && w >= widthLimit && h >= heightLimit) {
            found = probe;
            break;
        }
        if (fits)
            low = std::max(low, probe);
        else
            high = std::min(high, probe);
        if (high - low <= 1)
            break;
        probe = low + (high - low) / 2;
    }
    int answer = found > 0 ? found : low;
    // Walks down to the first size that cuts no word. If sizes down to 2 all cut one, the size
    // found by the search stands.
    for (int size = answer; size >= 2; --size) {
        int w = 0, h = 0, forced = 0;
        wrap(size, &w, &h, &forced);
        if (forced == 0) {
            answer = size;
            break;
        }
    }
    if (out) {
        int w = 0, h = 0;
        // Wraps again because scratch may hold another size's lines and out has its own capacity.
        FontStringWidthHeightBounded(text, antiAlias, faceName, attributes, answer, alignment, widthLimit, &w, &h,
                                     outSize, out, nullptr);
    }
    return answer;
}
