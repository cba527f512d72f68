// The pixel-format chooser on lists of format records.
#include "Ren/PixRenPlatform.h"
#include "Ren/RenPixelFormat.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The records of these tests differ only in the parameters. The two remaining flags are true and
// the swap method is Exchange, so a test that needs another swap method changes the field after
// the call.
RenPixelFormatRecord Format(int id, RenAcceleration acceleration, int color, int depth, bool window = true,
                            bool pbuffer = true)
{
    return {id, acceleration, window, pbuffer, true, true, color, depth, RenSwapMethod::Exchange};
}

TEST(RenPixelFormat, DeepFormatsFirstThenSixteenBitsFullAccelerationFirst)
{
    using A = RenAcceleration;
    struct Case
    {
        const char* what;
        std::vector<RenPixelFormatRecord> formats;
        u32 flags;
        bool pbuffer;
        // The id of the expected record, not its place in the list; -1 when no format fits.
        int chosen;
    };
    // In the first case id 2 wins although the 16/16 record stands before it, so a 24/24 request
    // is matched against the list before anything shallower counts. In the second case the same
    // kind of request still ends with 16/16. With flags 0 a 24/24 record is as good as a 16/16
    // one, and the earlier of the two is taken.
    const Case cases[] = {
        {"24/24 asked and present", {Format(1, A::Full, 16, 16), Format(2, A::Full, 24, 24)}, 0x0C, false, 2},
        {"24/24 asked, only 16/16 offered", {Format(3, A::Full, 16, 16)}, 0x04, false, 3},
        {"nothing asked: the first 16/16 or deeper", {Format(4, A::Full, 24, 24), Format(5, A::Full, 16, 16)}, 0, false, 4},
        {"software formats are passed over", {Format(6, A::Generic, 24, 24), Format(7, A::Full, 24, 24)}, 0x08, false, 7},
        {"window formats only for the window", {Format(8, A::Full, 24, 24, false, true), Format(9, A::Full, 24, 24)}, 0x0C, false, 9},
        {"pbuffer formats only for pbuffers", {Format(10, A::Full, 24, 24, true, false), Format(11, A::Full, 24, 24)}, 0x0C, true, 11},
        {"too shallow for anything", {Format(12, A::Full, 8, 16)}, 0, false, -1},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a line logged by an earlier case cannot satisfy the check
        // below.
        TestLogCapture log(u"Graphics");
        EXPECT_EQ(RenChoosePixelFormat(c.formats, c.flags, c.pbuffer), c.chosen) << c.what;
        if (c.chosen >= 0) {
            const std::u16string line = std::u16string(c.pbuffer ? u"chose pbuffer format id: " : u"chose display format id: ");
            const std::string id = std::to_string(c.chosen);
            // The id is made of ASCII digits, so widening it char by char gives the right UTF-16
            // text.
            EXPECT_TRUE(log.has(line + std::u16string(id.begin(), id.end()) + u"\n")) << c.what;
        }
    }
}

TEST(RenPixelFormat, OnlyTheFirstThirtyTwoAreLookedAt)
{
    std::vector<RenPixelFormatRecord> formats;
    // Ids 0 to 31 fill the places that are looked at with formats that cannot be chosen. The one
    // that could be chosen stands at index 32, so -1 shows that the search stopped before it.
    for (int i = 0; i < 32; ++i) formats.push_back(Format(i, RenAcceleration::Generic, 24, 24));
    formats.push_back(Format(99, RenAcceleration::Full, 24, 24));
    EXPECT_EQ(RenChoosePixelFormat(formats, 0, false), -1);
}

TEST(RenPixelFormat, NoFullAccelerationLogsEveryFormat)
{
    TestLogCapture log(u"Graphics");
    std::vector<RenPixelFormatRecord> formats = {Format(21, RenAcceleration::Generic, 24, 24),
                                                 Format(22, RenAcceleration::None, 16, 16)};
    // Format() sets Exchange, so one record is changed here to get both swap names into the
    // listing.
    formats[1].swapMethod = RenSwapMethod::Copy;
    EXPECT_EQ(RenChoosePixelFormat(formats, 0, false), -1);
    std::vector<std::u16string> lines;
    for (const auto& l : log.lines) lines.push_back(l.message);
    // The whole log is compared, so order counts too: a header with the number of formats, nine
    // lines for each format in list order, then the failure message, which has no line break.
    const std::vector<std::u16string> expected = {
        u"2 display formats:\n",
        u"Format id: 21\n", u"  Draw to Window: yes\n", u"  HW Acceleration: generic\n", u"  Swap Method: exchange\n",
        u"  Support OpenGL: yes\n", u"  Double-buffer: yes\n", u"  Pixel Type: RGBA\n", u"  Color Bits: 24\n",
        u"  Depth Bits: 24\n",
        u"Format id: 22\n", u"  Draw to Window: yes\n", u"  HW Acceleration: none\n", u"  Swap Method: copy\n",
        u"  Support OpenGL: yes\n", u"  Double-buffer: yes\n", u"  Pixel Type: RGBA\n", u"  Color Bits: 16\n",
        u"  Depth Bits: 16\n",
        u"There appears to be a graphics card problem (chosing pixel format failed).",
    };
    EXPECT_EQ(lines, expected);

    TestLogCapture none(u"Graphics");
    EXPECT_EQ(RenChoosePixelFormat({}, 0, false), -1);
    EXPECT_TRUE(none.has(u"There appears to be a OpenGL problem (fetching pixel formats failed, no matching formats)"));
    EXPECT_EQ(RenChoosePixelFormat({}, 0, true), -1);  // for pbuffers: silent
    // The single line comes from the display call above; the pbuffer call added none.
    EXPECT_EQ(none.lines.size(), 1u);
    // Asking for swap by copy does not make the choice fail: format 1 is still returned, and the
    // request is only answered with a log line.
    EXPECT_EQ(RenChoosePixelFormat({Format(1, RenAcceleration::Full, 24, 24)}, RenPlatformSwapByCopy, false), 1);
    EXPECT_TRUE(none.has(u"Swap by copy is not available here; the format's own swap is used\n"));
}

}  // namespace
