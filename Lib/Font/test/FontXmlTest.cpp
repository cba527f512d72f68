// The mark-up: wrapping rewrites the tree with line breaks, drawing follows texts, line breaks
// and style elements, emoticons take a square of the size only when known.
#include "Font/FontFunctions.h"
#include "FontTestFonts.h"

#include "Gra/GraPixels.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Expected sizes below are written as multiples of kSize, so changing the face or size needs no
// other numbers changed, apart from the raster dimensions.
constexpr const char* kFace = "Arial";
constexpr int kSize = 14;

// A null parent leaves the new element detached, which is how Tree makes its root. Empty text
// creates no value at all, so Shape later prints the bare tag.
PoXmlElement* Add(PoXmlElement* parent, const char16_t* tag, const std::u16string& text = u"")
{
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    if (!text.empty())
        e->createValue()->setStringValue(text.c_str());
    if (parent)
        parent->appendChild(e);
    return e;
}

// Owns the root for the length of a test. Copying a Tree would call deleteMe twice on one root, so
// it stays a local.
struct Tree
{
    PoXmlElement* root = Add(nullptr, u"ROOT");
    ~Tree() { root->deleteMe(); }
};

// Lists the direct children in order as TAG:value, or just TAG without a string value: a wrapped
// text reads TEXT:hello, LINEBREAK, TEXT:world. Nested children are not visited.
std::vector<std::u16string> Shape(const PoXmlElement* parent)
{
    std::vector<std::u16string> out;
    for (const PoXmlElement* c = parent->firstChild(); c; c = c->nextSibling()) {
        std::u16string s = c->tag();
        const PiXmlValue* v = c->value();
        if (v && v->stringValue())
            s += u":" + std::u16string(v->stringValue());
        out.push_back(s);
    }
    return out;
}

// Measures a plain string with the same face and size as the tests, so limits and expectations
// follow the real font metrics instead of fixed pixel counts.
int Width(const std::u16string& text, int attributes = 0)
{
    int w = 0, h = 0;
    FontStringWidthHeight(text.c_str(), false, kFace, attributes, kSize, 1, &w, &h);
    return w;
}

// The picture starts filled with 0, so any pixel that is not 0 afterwards counts as ink.
struct Raster
{
    PoGraster* r;
    Raster(int w, int h) : r(NewGraster(w, h, GraFormatBgrx, StringIdNull)) { GraFill(r->desc(), 0); }
    ~Raster() { r->deleteMe(); }
    GrasterDesc& d() { return r->desc(); }
    // Rows holding any ink.
    std::set<int> inkRows()
    {
        std::set<int> rows;
        for (int y = 0; y < d().height; ++y)
            for (int x = 0; x < d().width; ++x)
                if (GraGetPixel(d(), x, y) != 0)
                    rows.insert(y);
        return rows;
    }
};

class FontXmlTest : public ::testing::Test
{
protected:
    void SetUp() override { PinTestFonts(); }
};

TEST_F(FontXmlTest, AWideTextIsSplitAndDrawnOnTwoLines)
{
    Tree t;
    Add(t.root, u"TEXT", u"hello world");
    // Either word fits with two pixels to spare, but both words with their space do not, which
    // forces exactly one break. The space at the break disappears from the texts.
    const int limit = std::max(Width(u"hello"), Width(u"world")) + 2;
    int w = 0, h = 0;
    FontXmlWidthHeightBounded(t.root, false, nullptr, kFace, 0, kSize, 1, limit, &w, &h);
    EXPECT_EQ(Shape(t.root), (std::vector<std::u16string>{u"TEXT:hello", u"LINEBREAK", u"TEXT:world"}));
    EXPECT_EQ(h, 2 * kSize);
    EXPECT_LE(w, limit);

    // The raster is 40 rows high while two lines need 28, so ink below the second line would show
    // up. The first inked row must lie in 0 to 13 and the last in 14 to 27.
    Raster r(120, 40);
    FontDrawXml(&r.d(), t.root, 0, 0, 120, 40, 0xFFFFFF, nullptr, kFace, 0, kSize, 1);
    const std::set<int> rows = r.inkRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(*rows.begin(), kSize);
    EXPECT_GE(*rows.rbegin(), kSize);
    EXPECT_LT(*rows.rbegin(), 2 * kSize);
}

TEST_F(FontXmlTest, ALongWordIsHyphenated)
{
    Tree t;
    Add(t.root, u"TEXT", u"abcdefghijklmnop");
    // The limit is seven letters wide and must also hold the hyphen, so the sixteen-letter word
    // has to be cut at least once.
    const int limit = Width(u"abcdefg");
    int w = 0, h = 0;
    FontXmlWidthHeightBounded(t.root, false, nullptr, kFace, 0, kSize, 1, limit, &w, &h);
    const auto shape = Shape(t.root);
    // Piece, break and piece are the minimum. This is an ASSERT because the next lines index into
    // the list.
    ASSERT_GE(shape.size(), 3u);
    EXPECT_EQ(shape[0].back(), u'-');
    EXPECT_EQ(shape[1], u"LINEBREAK");
    EXPECT_LE(w, limit);
}

TEST_F(FontXmlTest, BoldAppliesToItsChildrenOnly)
{
    // A bold text followed by a plain sibling: the sibling's width is the plain one.
    Tree bold;
    PoXmlElement* b = Add(bold.root, u"BOLD");
    Add(b, u"TEXT", u"Wide text");
    Add(bold.root, u"TEXT", u"Wide text");
    int w = 0, h = 0;
    // A limit of 10000 keeps both texts on one line, so the total is the plain sum of the two
    // widths.
    FontXmlWidthHeightBounded(bold.root, false, nullptr, kFace, 0, kSize, 1, 10000, &w, &h);
    EXPECT_EQ(w, Width(u"Wide text", FontAttributesBold) + Width(u"Wide text"));
    // Without a real difference between bold and plain widths, the sum above would prove nothing
    // about where bold ends.
    EXPECT_GT(Width(u"Wide text", FontAttributesBold), Width(u"Wide text"));

    // The opposite case: bold comes in as the base attribute and REGULAR has to take it away for
    // its child.
    Tree regular;
    PoXmlElement* r = Add(regular.root, u"REGULAR");
    Add(r, u"TEXT", u"Wide text");
    FontXmlWidthHeightBounded(regular.root, false, nullptr, kFace, FontAttributesBold, kSize, 1, 10000, &w, &h);
    EXPECT_EQ(w, Width(u"Wide text"));
}

struct FakeEmoticons final : PiFontEmoticons
{
    bool hasEmoticon(const WChar* name) const override { return std::u16string(name) == u"smile"; }
};

TEST_F(FontXmlTest, EmoticonsTakeRoomOnlyWhenKnownAndAreNotDrawn)
{
    FakeEmoticons emoticons;
    // The fake lives on the stack, so the previous provider must be back before the test returns.
    // The checks in between are EXPECTs, which do not leave the function early.
    PiFontEmoticons* previous = FontSetEmoticons(&emoticons);
    {
        Tree t;
        Add(t.root, u"EMOTICON", u"smile");
        Add(t.root, u"EMOTICON", u"unknown");
        int w = 0, h = 0;
        FontXmlWidthHeightBounded(t.root, false, nullptr, kFace, 0, kSize, 1, 1000, &w, &h);
        EXPECT_EQ(w, kSize);
        EXPECT_EQ(h, kSize);
        Raster r(60, 30);
        FontDrawXml(&r.d(), t.root, 0, 0, 60, 30, 0xFFFFFF, nullptr, kFace, 0, kSize, 1);
        EXPECT_TRUE(r.inkRows().empty()); // no replacement square for either
    }
    {
        // Two emoticons in a line narrower than both: a line break goes between them; one wider
        // than the line still takes its line.
        Tree t;
        Add(t.root, u"EMOTICON", u"smile");
        Add(t.root, u"EMOTICON", u"smile");
        int w = 0, h = 0;
        // The limit is 17: one square of 14 fits, two need 28.
        FontXmlWidthHeightBounded(t.root, false, nullptr, kFace, 0, kSize, 1, kSize + 3, &w, &h);
        EXPECT_EQ(Shape(t.root),
                  (std::vector<std::u16string>{u"EMOTICON:smile", u"LINEBREAK", u"EMOTICON:smile"}));
        EXPECT_EQ(h, 2 * kSize);
        Tree narrow;
        Add(narrow.root, u"EMOTICON", u"smile");
        Add(narrow.root, u"EMOTICON", u"smile");
        // Here even one square exceeds the limit of 3. Each still gets its own line, giving 28
        // rather than an endless search for room.
        FontXmlWidthHeightBounded(narrow.root, false, nullptr, kFace, 0, kSize, 1, 3, &w, &h);
        EXPECT_EQ(h, 2 * kSize);
    }
    FontSetEmoticons(previous);
}

TEST_F(FontXmlTest, LimitsWithoutRoomStillEnd)
{
    for (int limit : {0, -3, 2}) {
        SCOPED_TRACE(limit);
        Tree t;
        Add(t.root, u"TEXT", u"ab  cd");
        int w = 0, h = 0;
        FontXmlWidthHeightBounded(t.root, false, nullptr, kFace, 0, kSize, 1, limit, &w, &h);
        std::u16string joined;
        for (const auto& s : Shape(t.root))
            if (s.rfind(u"TEXT:", 0) == 0)
                joined += s.substr(5);
        // The letters survive in order, the two spaces are dropped and no hyphen is added. With
        // one letter to a line the height is at least 4 * 14 = 56.
        EXPECT_EQ(joined, u"abcd");
        EXPECT_GE(h, 4 * kSize);
    }
}

} // namespace
