// Wrapping at a width, the ".." ellipsis and the largest size that fills a box.
#include "Font/FontFunctions.h"
#include "FontTestFonts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

constexpr const char* kFace = "Arial";
constexpr int kSize = 14;

int Width(const std::u16string& text, int size = kSize)
{
    int w = 0, h = 0;
    FontStringWidthHeight(text.c_str(), false, kFace, 0, size, 1, &w, &h);
    return w;
}

struct Wrapped
{
    int width = -1, height = -1, forced = -1;
    std::u16string text;
};

Wrapped Wrap(const std::u16string& text, int limit, int size = kSize)
{
    Wrapped r;
    WChar out[FontStringWidthHeightBoundedSizeMax];
    FontStringWidthHeightBounded(text.c_str(), false, kFace, 0, size, 1, limit, &r.width, &r.height,
                                 FontStringWidthHeightBoundedSizeMax, out, &r.forced);
    r.text = out;
    return r;
}

std::vector<std::u16string> Lines(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (WChar c : text)
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    return lines;
}

class FontWrapTest : public ::testing::Test
{
protected:
    void SetUp() override { PinTestFonts(); }
};

TEST_F(FontWrapTest, WordsWrapBetweenWords)
{
    const std::u16string text = u"hello world";
    const int limit = Width(u"hello ") + 1;
    ASSERT_LT(limit, Width(text));
    const Wrapped r = Wrap(text, limit);
    EXPECT_EQ(r.text, u"hello \nworld");
    EXPECT_LE(r.width, limit);
    EXPECT_EQ(r.width, Width(u"hello "));
    EXPECT_EQ(r.height, 2 * kSize);
    EXPECT_EQ(r.forced, 0);

    const Wrapped exact = Wrap(text, Width(text));
    EXPECT_EQ(exact.text, text);
    EXPECT_EQ(exact.height, kSize);
}

// Each line holds as many words as fit, measured as the measuring function measures the line's
// text on its own, in every style and for texts whose characters shape together or apart.
TEST_F(FontWrapTest, EveryLineHoldsTheWordsThatFitInEveryStyle)
{
    const std::u16string latin =
        u"alpha be gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau";
    const struct
    {
        bool antiAlias;
        int attributes;
        std::u16string text;
    } cases[] = {
        {false, 0, latin},
        {true, 0, latin},
        {false, FontAttributesShadow | FontAttributesBold, latin},
        {true, FontAttributesShadow, latin},
        {false, 0, u"na\u00EFve caf\u00E9 \u00C5ngstr\u00F6m  double  blanks  and   more words here"},
        {false, 0, u"\u03A9mega \u03B1\u03B2\u03B3 mixed with latin words and \u0301accents here too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.antiAlias ? "anti-aliased" : "plain") + " attributes " + std::to_string(c.attributes));
        auto measure = [&](const std::u16string& t, int* h = nullptr) {
            int w = 0, hh = 0;
            FontStringWidthHeight(t.c_str(), c.antiAlias, kFace, c.attributes, kSize, 1, &w, &hh);
            if (h)
                *h = hh;
            return w;
        };
        const int limit = 120;
        Wrapped r;
        WChar out[FontStringWidthHeightBoundedSizeMax];
        FontStringWidthHeightBounded(c.text.c_str(), c.antiAlias, kFace, c.attributes, kSize, 1, limit, &r.width,
                                     &r.height, FontStringWidthHeightBoundedSizeMax, out, &r.forced);
        r.text = out;
        const std::vector<std::u16string> lines = Lines(r.text);
        ASSERT_GT(lines.size(), 2u);
        EXPECT_EQ(r.forced, 0);
        // A line's words fit; its width counts capped at the limit, measured up to its last word
        // (or, for a line that gave its last word to the next, with its trailing blanks).
        int widestWords = 0, widestLine = 0, height = 0;
        std::u16string joined;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::u16string words = lines[i].substr(0, lines[i].find_last_not_of(u' ') + 1);
            int h = 0;
            const int w = measure(words, &h);
            EXPECT_LE(w, limit) << i;
            widestWords = std::max(widestWords, w);
            widestLine = std::max(widestLine, std::min(measure(lines[i]), limit));
            height += h;
            joined += lines[i];
            if (i + 1 < lines.size()) {
                // The next line's first word would not have fitted.
                const std::u16string& next = lines[i + 1];
                const std::u16string word = next.substr(0, next.find(u' '));
                EXPECT_GT(measure(lines[i] + word), limit) << i;
            }
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_GE(r.width, widestWords);
        EXPECT_LE(r.width, widestLine);
        EXPECT_EQ(r.height, height);
    }
}

TEST_F(FontWrapTest, EmptyBlankAndNewlineTexts)
{
    struct
    {
        std::u16string text, wrapped;
        int lines;
    } cases[] = {
        {u"", u"", 1},
        {u"   ", u"   ", 1},
        {u"a\n\nb", u"a\n\nb", 3},
        {u"one\ntwo", u"one\ntwo", 2},
    };
    for (const auto& c : cases) {
        const Wrapped r = Wrap(c.text, 500);
        EXPECT_EQ(r.text, c.wrapped);
        EXPECT_EQ(r.height, c.lines * kSize);
        EXPECT_EQ(r.forced, 0);
    }
    EXPECT_EQ(Wrap(u"", 500).width, 0);
    EXPECT_EQ(Wrap(u"   ", 500).width, 0);
}

TEST_F(FontWrapTest, ALoneLongWordIsCutIntoFittingPieces)
{
    const std::u16string word = u"abcdefghijklmnopqrstuvwxyz";
    const int limit = Width(u"abcdefg");
    const Wrapped r = Wrap(word, limit);
    const auto lines = Lines(r.text);
    ASSERT_GE(lines.size(), 3u);
    std::u16string joined;
    for (const auto& l : lines) {
        EXPECT_LE(Width(l), limit);
        EXPECT_FALSE(l.empty());
        joined += l;
    }
    EXPECT_EQ(joined, word);
    EXPECT_EQ(r.forced, int(lines.size()) - 1);
    EXPECT_LE(r.width, limit);
    EXPECT_EQ(r.height, int(lines.size()) * kSize);
}

TEST_F(FontWrapTest, LimitsTooSmallForOneCharacterStillEnd)
{
    // Every line takes at least one character, so the wrapping ends.
    for (int limit : {0, -5, 1}) {
        SCOPED_TRACE(limit);
        const Wrapped r = Wrap(u"abc de", limit);
        const auto lines = Lines(r.text);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], u"a");
        EXPECT_EQ(lines[2], u"c");
        EXPECT_EQ(lines[3], u" d");
        EXPECT_EQ(lines[4], u"e");
        EXPECT_LE(r.width, std::max(limit, 0));
    }
}

TEST_F(FontWrapTest, TrailingBlanksAfterForcedBreaksEndTheText)
{
    // The blanks after the last forced break make the last line; nothing is read past the text.
    for (const std::u16string text : {u"ab ", u"     \b ", u"a  "}) {
        const Wrapped r = Wrap(text, 0);
        std::u16string kept;
        for (const std::u16string& line : Lines(r.text))
            kept += line;
        EXPECT_EQ(kept, text);
        EXPECT_EQ(Lines(r.text).back().find_first_not_of(u' '), std::u16string::npos);
    }
}

TEST_F(FontWrapTest, EllipsisShortensToOneLine)
{
    WChar out[256];
    FontAddEllipsesIfNecessary(u"hello world", out, 256, false, Width(u"hello ") + 1, kFace, 0, kSize, 1);
    EXPECT_EQ(std::u16string(out), u"hell..");
    FontAddEllipsesIfNecessary(u"hello world", out, 256, false, 1000, kFace, 0, kSize, 1);
    EXPECT_EQ(std::u16string(out), u"hello world");
}

TEST_F(FontWrapTest, LargestSizeThatFits)
{
    WChar out[FontStringWidthHeightBoundedSizeMax];
    // Fits at no size: 1.
    EXPECT_EQ(FontMaxFontSizeToFillRect(u"Some text", false, kFace, 0, 1, 1, 1, 20, 0, nullptr), 1);
    // A huge box never gives 64 or more, whatever the start.
    for (int start : {10, 63, 64, 200})
        EXPECT_EQ(FontMaxFontSizeToFillRect(u"Hi", false, kFace, 0, 1, 5000, 5000, start, 0, nullptr), 63);
    EXPECT_EQ(FontMaxFontSizeToFillRect(nullptr, false, kFace, 0, 1, 100, 100, 20, 0, nullptr), 0);
    // Bounded by the height: the answer fits and one more does not.
    const std::u16string text = u"Fill this box";
    const int size = FontMaxFontSizeToFillRect(text.c_str(), false, kFace, 0, 1, 400, 30, 12, 2048, out);
    EXPECT_EQ(std::u16string(out), Wrap(text, 400, size).text);
    EXPECT_LE(Wrap(text, 400, size).height, 30);
    EXPECT_GT(Wrap(text, 400, size + 1).height, 30);
    // A long word in a tall narrow box: the largest size that needs no cut word.
    const std::u16string word = u"Unbreakable";
    const int wordSize = FontMaxFontSizeToFillRect(word.c_str(), false, kFace, 0, 1, 60, 1000, 20, 0, nullptr);
    EXPECT_EQ(Wrap(word, 60, wordSize).forced, 0);
    EXPECT_GT(Wrap(word, 60, wordSize + 1).forced, 0);
}

} // namespace
