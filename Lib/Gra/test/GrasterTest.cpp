// Raster creation, strides, the registry of system rasters, rectangles and the colour tables.
#include "Gra/Graster.h"

#include "GraTestSupport.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Rows are padded to a multiple of 8 bytes: 3 pixels of 3 bytes make 9, so the stride is 16, while
// 4 pixels of 2 bytes fit exactly in 8. The unknown formats 0, 9 and -1 still give a raster, with
// no bytes per pixel and no data.
TEST(Graster, StrideAndBytesPerPixelTable)
{
    struct Case
    {
        int width, format, bytesPerPixel, stride;
    } cases[] = {
        {3, 5, 4, 16}, {3, 8, 2, 8}, {3, 3, 3, 16}, {3, 1, 1, 8}, {3, 2, 2, 8}, {3, 4, 4, 16}, {3, 6, 4, 16},
        {3, 7, 2, 8},  {4, 7, 2, 8}, {2, 5, 4, 8},  {3, 0, 0, 0}, {3, 9, 0, 0}, {3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        GrasterPtr g = MakeGraster(c.width, 2, c.format);
        ASSERT_TRUE(g);
        const GrasterDesc& d = g->desc();
        EXPECT_EQ(d.bytesPerPixel, c.bytesPerPixel) << "format " << c.format;
        EXPECT_EQ(d.stride, c.stride) << "format " << c.format;
        EXPECT_EQ(d.dataSize, c.stride * 2) << "format " << c.format;
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, 2);
        // Strictly greater, so even a raster with dataSize 0 reports some memory of its own.
        EXPECT_GT(g->memorySize(), static_cast<size_t>(d.dataSize));
        EXPECT_EQ(g->kind(), 3);
    }
    EXPECT_EQ(GraFormatChannelBytes(3), 3);
    EXPECT_EQ(GraFormatChannelBytes(5), 0);
    EXPECT_EQ(GraFormatAlphaBits(5), 8);
    EXPECT_EQ(GraFormatAlphaBits(7), 1);
    EXPECT_EQ(GraFormatAlphaBits(8), 0);
}

TEST(Graster, RefusesNegativeAndHugeSizes)
{
    TestLogCapture log(u"Graphics");
    EXPECT_EQ(NewGraster(-1, 4, 5, StringIdNull), nullptr);
    EXPECT_EQ(NewGraster(4, -1, 5, StringIdNull), nullptr);
    // 32768 x 16384 x 4 bytes = 2^31.
    EXPECT_EQ(NewGraster(32768, 16384, 5, StringIdNull), nullptr);
    // Close to 2^64 bytes, which overflows a signed 64-bit product as well; a wrapped result must
    // not pass for a small size.
    EXPECT_EQ(NewGraster(0x7FFFFFFF, 0x7FFFFFFF, 5, StringIdNull), nullptr);
    // One line for each of the four refusals.
    EXPECT_EQ(log.lines.size(), 4u);
}

TEST(Graster, FileNameAndCopy)
{
    GrasterPtr g = MakeGraster(5, 3, 8, 0x11);
    EXPECT_EQ(std::u16string(g->fileName().chars()), u"(unknown file)");
    g->setFileName(u"icons/a.png");
    EXPECT_EQ(g->fileName(), GetStringId(u"icons/a.png"));
    // The last pixel of the 5 x 3 raster, so the copy is checked up to its final row and column.
    SetWord16(g->desc(), 4, 2, 0x7FFF);
    GrasterPtr copy(NewGrasterCopy(g->desc(), StringIdNull));
    EXPECT_EQ(copy->desc().format, 8);
    EXPECT_EQ(copy->desc().width, 5);
    EXPECT_EQ(Word16(copy->desc(), 4, 2), 0x7FFF);
    // An untouched pixel keeps the fill, 0x11 in both of its bytes.
    EXPECT_EQ(Word16(copy->desc(), 0, 0), 0x1111);
}

TEST(Graster, OnlySystemDomainRastersAreListedAndDumped)
{
    FidEnableFidsInThread();
    // Rasters that exist already are counted first, so the checks below compare against this
    // number and not against zero.
    const int before = GraGrasterListCount();
    GrasterPtr a(NewGraster(3, 2, 5, GetStringId(u"tagA")));
    GrasterPtr b(NewGraster(2, 2, 8, StringIdNull));
    b->setFileName(u"b.png");
    EXPECT_TRUE(GraGrasterListed(a.get()));
    EXPECT_TRUE(GraGrasterListed(b.get()));
    EXPECT_EQ(GraGrasterListCount(), before + 2);

    const unsigned domain = NewTestDomain();
    // A raw pointer, because the raster has to be deleted inside a scope of its domain; a
    // GrasterPtr would delete it at the end of the test, after the domain has been terminated.
    PoGraster* inDomain;
    {
        DomainScope scope(domain);
        inDomain = NewGraster(4, 4, 5, StringIdNull);
    }
    EXPECT_FALSE(GraGrasterListed(inDomain));
    EXPECT_EQ(GraGrasterListCount(), before + 2);
    {
        DomainScope scope(domain);
        inDomain->deleteMe();
    }
    // Deleting a raster that was not listed must leave the count alone.
    EXPECT_EQ(GraGrasterListCount(), before + 2);
    EndTestDomain(domain);

    {
        // Rasters of other tests that live for the whole process may follow ours.
        TestLogCapture log(u"Graphics");
        GraDumpGrasterList();
        // A heading, our two rasters and the total make 4 lines, plus one for each raster listed
        // before.
        ASSERT_EQ(log.lines.size(), 4u + before);
        const std::string count = "GrasterList: " + std::to_string(before + 2) + " elements\n";
        EXPECT_EQ(log.lines[0].message, std::u16string(count.begin(), count.end()));
        EXPECT_EQ(log.lines[0].priority, 4);
        // Newest first.
        EXPECT_EQ(log.lines[1].message, u"2x2x2, format 8, dataSize 16, filename b.png, allocated (not reported)\n");
        // The sizes are stride times height: 2 pixels of 2 bytes pad to 8, times 2 rows is 16; 3
        // pixels of 4 bytes pad to 16, times 2 rows is 32.
        EXPECT_EQ(log.lines[2].message, u"3x2x4, format 5, dataSize 32, filename (unknown file), allocated tagA\n");
        // Older rasters would add their sizes to the total and push its line further down, so it
        // is checked only when there are none.
        if (before == 0) {
            EXPECT_EQ(log.lines[3].message, u"total size: 48\n");
        }
    }
    // Deleting the middle and the head keeps the list linked.
    GrasterPtr c(NewGraster(1, 1, 1, StringIdNull));
    b.reset();
    EXPECT_TRUE(GraGrasterListed(a.get()));
    EXPECT_TRUE(GraGrasterListed(c.get()));
    c.reset();
    a.reset();
    EXPECT_EQ(GraGrasterListCount(), before);
}

// A rectangle is cut to the area from (0, 0) to (w, h), and an empty result becomes all zeros
// instead of keeping its position. For {-2, 7, 20, 20} in 8 x 8, columns -2 to 18 shrink to 0 to 8
// and rows 7 to 27 to 7 to 8, giving {0, 7, 8, 1}.
TEST(Graster, RectClipCases)
{
    struct Case
    {
        GraPointRect in;
        int w, h;
        GraPointRect out;
    } cases[] = {
        {{-5, -5, 10, 10}, 8, 8, {0, 0, 5, 5}},
        {{3, 3, 0, 4}, 8, 8, {0, 0, 0, 0}},
        {{3, 3, 4, 0}, 8, 8, {0, 0, 0, 0}},
        {{2, 3, 4, 4}, 8, 8, {2, 3, 4, 4}},
        {{6, 5, 4, 4}, 8, 8, {6, 5, 2, 3}},
        {{8, 0, 4, 4}, 8, 8, {0, 0, 0, 0}},
        {{0, 8, 4, 4}, 8, 8, {0, 0, 0, 0}},
        {{-4, 0, 4, 4}, 8, 8, {0, 0, 0, 0}},
        {{0, -4, 4, 4}, 8, 8, {0, 0, 0, 0}},
        {{-2, 7, 20, 20}, 8, 8, {0, 7, 8, 1}},
    };
    for (const Case& c : cases) {
        // Starting from nines shows that the result is written in the empty cases too.
        GraPointRect out{9, 9, 9, 9};
        GraRectClip(c.in, c.w, c.h, out);
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
        EXPECT_EQ(out.width, c.out.width) << c.in.x << "," << c.in.y;
        EXPECT_EQ(out.height, c.out.height) << c.in.x << "," << c.in.y;
    }
    GraPointRect moved;
    // Only the origin moves, and nothing is clipped: 1 - 5 = -4 and 2 + 7 = 9.
    GraRectOffset({1, 2, 3, 4}, -5, 7, moved);
    EXPECT_EQ(moved.x, -4);
    EXPECT_EQ(moved.y, 9);
    EXPECT_EQ(moved.width, 3);
}

TEST(Graster, SubViews)
{
    GrasterPtr g = MakeGraster(10, 6, 8);
    GrasterDesc& d = g->desc();
    GrasterDesc sub;
    GraSubDesc(d, sub, 2, 3, 4, 2);
    // The view points into the parent's pixels: 3 rows down and 2 pixels of 2 bytes across. It
    // must not outlive the parent's data.
    EXPECT_EQ(sub.data, d.data + 3 * d.stride + 2 * 2);
    EXPECT_EQ(sub.stride, d.stride);
    EXPECT_EQ(sub.format, 8);
    // Counted in whole parent rows, padding included: the stride is 24, so 2 rows give 48 bytes
    // although the view's own pixels take only 16.
    EXPECT_EQ(sub.dataSize, d.stride * 2);

    // Columns -3 to -1 end just before the raster, and the next case starts just past column 9;
    // the third still shares the corner pixel (9, 5).
    EXPECT_TRUE(GraRectOutside(d, {-3, 0, 3, 2}));
    EXPECT_TRUE(GraRectOutside(d, {10, 0, 3, 2}));
    EXPECT_FALSE(GraRectOutside(d, {9, 5, 3, 2}));

    int x = -1, y = -1;
    // Columns 8 to 12 are cut to 8 and 9, and rows -1 to 1 to 0 and 1. The origin after clipping
    // comes back in x and y, and the data starts 8 x 2 = 16 bytes into the first row.
    GraClipSubDesc(d, {8, -1, 5, 3}, sub, x, y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(sub.width, 2);
    EXPECT_EQ(sub.height, 2);
    EXPECT_EQ(sub.data, d.data + 16);
    // With no overlap the view is empty, but its data pointer still goes back to the parent's
    // first byte.
    GraClipSubDesc(d, {20, 0, 5, 3}, sub, x, y);
    EXPECT_EQ(sub.width, 0);
    EXPECT_EQ(sub.height, 0);
    EXPECT_EQ(sub.dataSize, 0);
    EXPECT_EQ(sub.data, d.data);
    EXPECT_EQ(x, 0);

    // Columns -2 to 2 leave 3, and rows 4 to 8 leave 2 of the raster's 6.
    GraClippedSubDesc(d, sub, -2, 4, 5, 5);
    EXPECT_EQ(sub.width, 3);
    EXPECT_EQ(sub.height, 2);
    EXPECT_EQ(sub.data, d.data + 4 * d.stride);
}

TEST(Graster, DoidColours)
{
    struct Case
    {
        u64 doid;
        const char16_t* name;
        u32 rgb;
    } cases[] = {
        {0, u"orange", 0xEB941D}, {1, u"brown", 0x96887A}, {2, u"pink", 0xFF96CB},
        {255, u"yellow", 0xFFFF66}, {256, u"peach", 0xFF9966},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::u16string(GraColorNameForDoid(c.doid)), c.name);
        EXPECT_EQ(GraColorForDoid(c.doid), c.rgb);
        // Red and blue trade places and alpha is full: 0xEB941D becomes 0xFF1D94EB.
        const u32 rgba = 0xFF000000u | ((c.rgb & 0xFF) << 16) | (c.rgb & 0xFF00) | (c.rgb >> 16);
        EXPECT_EQ(GraColorRgbaForDoid(c.doid), rgba);
    }
    // The index wraps: 17 has to land on the same entry as 1.
    EXPECT_EQ(GraColorForIndex(17), GraColorForIndex(1));
    EXPECT_EQ(GraColorForIndex(1), 0xD9A1A1u);
    EXPECT_EQ(GraColorForIndex(15), 0xBAB7A8u);
}

} // namespace
