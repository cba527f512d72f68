// The sunlight file: defaults and bounds with their exact warnings, coverage, the element cap and
// the slices' texture coordinates.
#include "TerrainRen/SunlightFile.h"

#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests share one path: Parsed turns a string into an XML tree, ReadSunlightFile fills a
// SunlightFile from its root, and a TestLogCapture created before the read holds the messages to
// compare. Parsed owns the document from construction to destruction, so it has to stay in scope
// while the tree is read. Copying is deleted because two copies would each release the same
// document.
class Parsed
{
public:
    explicit Parsed(const std::u16string& text)
    {
        document_ = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(text.c_str());
        parsed_ = document_->readFromTbufChain(chain.getTbufChain());
    }
    ~Parsed() { document_->release(); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    // Gives null when the text did not parse, so a typing mistake in a test's XML reaches
    // ReadSunlightFile as a null root.
    PoXmlElement* root() const { return parsed_ ? document_->rootElement() : nullptr; }

private:
    PoXmlDocument* document_ = nullptr;
    bool parsed_ = false;
};

const std::u16string Material = u"<material><name>flare</name></material>";

std::u16string Element(const std::u16string& children)
{
    return u"<element>" + children + u"</element>";
}

// The 2 x 2 grid gives the valid slices 0 to 3, which the slice bounds in the tests below rely on.
std::u16string File(const std::u16string& body)
{
    return u"<sunlight>" + Material + u"<xslicenum>2</xslicenum><yslicenum>2</yslicenum>" + body + u"</sunlight>";
}

// Leaves out size and sun so that each test can put its own in front without creating a duplicate.
const std::u16string Full = u"<slice>0</slice><position>1</position><color>#FF8000</color>";

TEST(SunlightFile, TwoElementsCoverSixPointSevenPercent)
{
    TestLogCapture log(u"TerrainRen");
    // The second element has no 'sun' and writes its colour with 0x instead of #. Both must be
    // accepted silently, since a single log line is allowed at the end.
    Parsed xml(File(Element(u"<size>0.2</size><sun>1</sun>" + Full) +
                    Element(u"<size>0.1</size><slice>3</slice><position>-0.5</position><color>0x0000FF</color>")));
    SunlightFile file;
    ASSERT_TRUE(ReadSunlightFile(xml.root(), u"sun.xml", &file));
    ASSERT_EQ(file.elements.size(), 2u);
    EXPECT_TRUE(file.elements[0].sun);
    EXPECT_FALSE(file.elements[1].sun);
    EXPECT_EQ(file.elements[0].color, 0xFF8000u);
    EXPECT_EQ(file.elements[1].color, 0x0000FFu);
    EXPECT_EQ(file.elements[1].slice, 3);
    EXPECT_FLOAT_EQ(file.elements[1].position, -0.5f);
    // The file gives no opacity, so this is the default, and it is taken without a warning.
    EXPECT_FLOAT_EQ(file.opacity, 0.4f);
    // The squared sizes add up to 0.04 + 0.01 = 0.05, reported as 6.7%. Together with the 63.8%
    // for 0.48 further down, this fits a factor of about 1.33. This line is logged with 4, the
    // warnings and errors with 2.
    EXPECT_TRUE(log.has(u"SunlightRenderer file 'sun.xml' total screen coverage: 6.7%\n", 4));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(SunlightFile, BoundsAndDefaultsWarnExactly)
{
    struct Row
    {
        std::u16string children;
        float size;
        int slice;
        float position;
        std::u16string warning;
    };
    // Size has two upper limits: 0.5 is above 0.40 and only warned about, while 0.7 is also cut to
    // 0.60. A slice out of range wraps instead of being clamped, 5 modulo 4 slices giving 1, and a
    // position of 1.5 is clamped to 1.
    const Row rows[] = {
        {u"<size>0.5</size>" + Full, 0.5f, 0, 1.0f,
         u"tag=ab6d966d SunlightRenderer file 'f' warning: 'size' element for element 0 is out of bounds (0.50 should "
         u"be between 0.01 and 0.40, not to exceed 0.60)\n"},
        {u"<size>0.7</size>" + Full, 0.6f, 0, 1.0f,
         u"tag=ab6d966d SunlightRenderer file 'f' warning: 'size' element for element 0 is out of bounds (0.70 should "
         u"be between 0.01 and 0.40, not to exceed 0.60)\n"},
        {u"<size>0.1</size><slice>5</slice><position>1</position><color>#FFFFFF</color>", 0.1f, 1, 1.0f,
         u"tag=8336e25a SunlightRenderer file 'f' warning: 'slice' element for element 0 is out of bounds (5 should be "
         u"between 0 and 3)\n"},
        {u"<slice>0</slice><position>1</position><color>#FFFFFF</color>", 0.1f, 0, 1.0f,
         u"tag=4f43a9c1 SunlightRenderer file 'f' warning: missing 'size' for slice 0 (assuming 0.10)\n"},
        {u"<size>0.1</size><slice>0</slice><color>#FFFFFF</color>", 0.1f, 0, -1.0f,
         u"tag=d0efbc9a SunlightRenderer file 'f' warning: missing 'position' for slice 0 (assuming -1.00)\n"},
        {u"<size>0.1</size><slice>0</slice><position>1.5</position><color>#FFFFFF</color>", 0.1f, 0, 1.0f,
         u"tag=ab9041d3 SunlightRenderer file 'f' warning: 'position' element for element 0 is out of bounds (1.50 "
         u"should be between -1.0 and 1.0)\n"},
    };
    for (const Row& row : rows) {
        TestLogCapture log(u"TerrainRen");
        Parsed xml(File(Element(u"<sun>1</sun>" + row.children)));
        SunlightFile file;
        // A bad or missing value in an element costs a warning, not the file: the read still
        // succeeds with the substitute.
        ASSERT_TRUE(ReadSunlightFile(xml.root(), u"f", &file));
        ASSERT_EQ(file.elements.size(), 1u);
        EXPECT_FLOAT_EQ(file.elements[0].size, row.size);
        EXPECT_EQ(file.elements[0].slice, row.slice);
        EXPECT_FLOAT_EQ(file.elements[0].position, row.position);
        // The narrowing copy is only for the failure message and works because the warnings are
        // plain ASCII.
        EXPECT_TRUE(log.has(row.warning, 2)) << std::string(row.warning.begin(), row.warning.end());
    }
}

TEST(SunlightFile, FileLevelProblems)
{
    {
        TestLogCapture log(u"TerrainRen");
        Parsed xml(u"<sunlight><element><size>0.1</size></element></sunlight>");
        SunlightFile file;
        EXPECT_FALSE(ReadSunlightFile(xml.root(), u"f", &file));
        EXPECT_TRUE(log.has(u"tag=deb94f2a SunlightRenderer file 'f' error: no 'material' element found\n", 2));
        // The slice counts are missing here too, yet only one line is logged: the read stops at
        // the missing material.
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        TestLogCapture log(u"TerrainRen");
        Parsed xml(u"<sunlight>" + Material + u"</sunlight>");
        SunlightFile file;
        EXPECT_FALSE(ReadSunlightFile(xml.root(), u"f", &file));
        // The material was present in the file, but a read that fails later must not leave it in
        // the result.
        EXPECT_EQ(file.material, nullptr);
        EXPECT_TRUE(log.has(u"tag=9d36e858 SunlightRenderer file 'f' warning: missing 'xslicenum' (assuming 2)\n", 2));
        EXPECT_TRUE(log.has(u"tag=9b7ac188 SunlightRenderer file 'f' warning: missing 'yslicenum' (assuming 2)\n", 2));
        EXPECT_TRUE(log.has(u"tag=f2ecba2d SunlightRenderer file 'f' error: no 'element' element found\n", 2));
    }
    {
        // No sun, a colour of five digits, and three sizes of 0.4: 0.48 of squared size, 63.8 %.
        TestLogCapture log(u"TerrainRen");
        const std::u16string big = u"<size>0.4</size><slice>0</slice><position>0</position>";
        Parsed xml(File(Element(big + u"<color>#12345</color>") + Element(big + u"<color>#FFFFFF</color>") +
                        Element(big + u"<color>#FFFFFF</color>")));
        SunlightFile file;
        EXPECT_TRUE(ReadSunlightFile(xml.root(), u"f", &file));
        // The malformed colour is replaced by white and the element is kept.
        EXPECT_EQ(file.elements[0].color, 0xFFFFFFu);
        EXPECT_TRUE(log.has(u"tag=c5b8734c SunlightRenderer file 'f' warning: 63.8% screen coverage is a lot!\n", 2));
        EXPECT_TRUE(log.has(u"tag=454186d9 SunlightRenderer file 'f' warning: there are no 'sun' elements!\n", 2));
        bool colourWarning = false;
        // Only the start of the message is compared; the text after the colon is left open.
        for (const auto& line : log.lines)
            colourWarning = colourWarning ||
                            line.message.rfind(u"tag=b432ca27 SunlightRenderer file 'f' warning: missing or mal-formed "
                                               u"'color' element for element 0: ",
                                               0) == 0;
        EXPECT_TRUE(colourWarning);
    }
}

TEST(SunlightFile, ReadsAtMostSixtyFourElements)
{
    std::u16string body;
    // Size 0.01 is the lowest allowed value, so 70 elements stay within bounds and cover very
    // little.
    for (int i = 0; i < 70; ++i)
        body += Element(u"<size>0.01</size><sun>1</sun>" + Full);
    TestLogCapture log(u"TerrainRen");
    Parsed xml(File(body));
    SunlightFile file;
    ASSERT_TRUE(ReadSunlightFile(xml.root(), u"f", &file));
    EXPECT_EQ(file.elements.size(), 64u);
    // The warning counts all 70 elements in the file, although only 64 are stored.
    EXPECT_TRUE(log.has(u"tag=a7840c07 SunlightRenderer file 'f' warning: 70 elements are probably too many!\n", 2));
    EXPECT_TRUE(log.has(u"SunlightRenderer file 'f' warning: only the first 64 elements are used\n", 2));
}

TEST(SunlightFile, SliceTextureCoordinates)
{
    float uv[4][2];
    // Slice 3 of a 2 x 2 grid: column 1, row 1.
    SunlightSliceTexCoords(3, 2, 2, uv);
    // The cell runs from 0.5 to 1 on both axes and is drawn in by 1/256 at each edge, giving
    // 0.50390625 and 0.99609375.
    const float lo = 0.5f + 1.0f / 256, hi = 1.0f - 1.0f / 256;
    // The corner order matters as much as the values: low u with high v first, then low-low,
    // high-low and high-high.
    const float expected[4][2] = {{lo, hi}, {lo, lo}, {hi, lo}, {hi, hi}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(uv[k][0], expected[k][0]) << k;
        EXPECT_FLOAT_EQ(uv[k][1], expected[k][1]) << k;
    }
}

} // namespace

namespace {

TEST(SunlightFile, ValuesWithoutTextReadAsZero)
{
    TestLogCapture log(u"TerrainRen");
    // The slice count and the size hold a child element but no text of their own. That differs
    // from a missing element, which would get the default.
    Parsed xml(u"<sunlight>" + Material +
               u"<xslicenum><a>1</a></xslicenum><yslicenum>3</yslicenum>"
               u"<element><size><b>2</b></size><slice>4</slice><position>0.5</position><color>#FFFFFF</color>"
               u"<sun>1</sun></element></sunlight>");
    SunlightFile file;
    ASSERT_TRUE(ReadSunlightFile(xml.root(), u"f", &file));
    // A grid of no columns is taken as one: slice 4 of 1 x 3 wraps to 1.
    EXPECT_EQ(file.xslices, 1);
    EXPECT_EQ(file.elements[0].slice, 1);
    // The size reads as 0 and is raised to the lower bound 0.01; a missing size would have become
    // 0.10.
    EXPECT_FLOAT_EQ(file.elements[0].size, 0.01f);
}

} // namespace
