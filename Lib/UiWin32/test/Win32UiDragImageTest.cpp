// Drag images: 32 x 32 cursor pictures cut from the source, transparency by format, and the
// 16-bit pixel buffer of a raster description.
#include "UiWin32/Win32UiDragImage.h"

#include "Gra/GraPixels.h"

#include <gtest/gtest.h>

namespace {

// Builds small source rasters, turns them into drag cursors with makeImages and checks the colour
// pixels and the mask of each result, where mask 1 means transparent. The drag image object is
// shared between the tests, so each one that fills it ends with releaseImages. The last test
// covers CreateDibSectionForRaster alone, which fills in a description and sizes the pixel vector
// behind it.
struct Raster
{
    // Owned, and deleted in the destructor. Do not copy a Raster, since both copies would delete
    // the same object.
    PoGraster* r;
    Raster(int w, int h, int format) : r(NewGraster(w, h, format, StringIdNull)) {}
    ~Raster() { r->deleteMe(); }
    GrasterDesc& d() { return r->desc(); }
};

TEST(Win32UiDragImage, ALargerSourceIsCutAndTheRestStaysTransparent)
{
    Raster source(40, 20, GraFormat1555);
    GraFill(source.d(), 0xF8F8F8);
    MyWin32UiDragImage* drag = Win32DefaultUiDragImage();
    int w = 0, h = 0;
    drag->maxImageSize(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    drag->makeImages(&source.d(), 1);
    ASSERT_TRUE(drag->hasImages());
    EXPECT_EQ(drag->imageCount(), 1);
    const UiDragCursor* c = drag->cursor(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->color->desc().width, 32);
    EXPECT_EQ(c->color->desc().height, 32);
    // 32 pixels of 2 bytes each.
    EXPECT_EQ(c->color->desc().stride, 64);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = y < 20; // columns 32 to 39 are cut, rows 20 to 31 stay empty
            EXPECT_EQ(c->mask[y * 32 + x], inside ? 0 : 1) << x << "," << y;
            EXPECT_EQ(GraGetPixel(c->color->desc(), x, y), inside ? 0xF8F8F8u : 0u) << x << "," << y;
        }
    drag->setCurrentImage(0);
    EXPECT_EQ(drag->currentImage(), 0);
    drag->releaseImages();
    EXPECT_EQ(drag->currentImage(), -1);
    EXPECT_FALSE(drag->hasImages());
    EXPECT_EQ(PlatformDefaultUiDragImage(), static_cast<PixUiDragImage*>(drag));
}

TEST(Win32UiDragImage, TransparencyByFormat)
{
    Raster rgba(3, 1, GraFormatRgba);
    // The two sides of the threshold: 64 still counts as transparent, 65 is the first opaque
    // value.
    const u8 alphas[] = {64, 65, 0};
    for (int x = 0; x < 3; ++x) {
        u8* p = rgba.d().pixel(x, 0);
        p[0] = 0xFF; // red
        p[1] = p[2] = 0;
        p[3] = alphas[x];
    }
    Raster keyed(2, 1, GraFormat5551);
    // Red sits in the top five bits and the opacity flag in bit 0, so the two pixels are equally
    // red and differ only in the flag.
    GraStore16(keyed.d().pixel(0, 0), static_cast<u16>((31 << 11) | 0)); // bit 0 clear: transparent
    GraStore16(keyed.d().pixel(1, 0), static_cast<u16>((31 << 11) | 1));
    Raster plain(1, 1, GraFormat1555);
    GraFill(plain.d(), 0);
    // The descriptions are copied but the pixels are not, so the three rasters must outlive
    // makeImages.
    GrasterDesc sources[] = {rgba.d(), keyed.d(), plain.d()};
    MyWin32UiDragImage* drag = Win32DefaultUiDragImage();
    drag->makeImages(sources, 3);
    ASSERT_EQ(drag->imageCount(), 3);
    const UiDragCursor* a = drag->cursor(0);
    EXPECT_EQ(a->mask[0], 1); // alpha 64: transparent
    EXPECT_EQ(a->mask[1], 0); // alpha 65: opaque
    EXPECT_EQ(a->mask[2], 1);
    // The source pixel was red: a transparent pixel is also cleared to 0 in the colour raster.
    EXPECT_EQ(GraGetPixel(a->color->desc(), 0, 0), 0u);
    // Five bits a channel turn 0xFF into 0xF8.
    EXPECT_EQ(GraGetPixel(a->color->desc(), 1, 0), 0xF80000u);
    const UiDragCursor* k = drag->cursor(1);
    EXPECT_EQ(k->mask[0], 1);
    EXPECT_EQ(k->mask[1], 0);
    EXPECT_EQ(drag->cursor(2)->mask[0], 0); // format 8 is never transparent, black included
    EXPECT_EQ(drag->cursor(3), nullptr);
    drag->releaseImages();
}

TEST(Win32UiDragImage, PixelBufferRowsAreEvenWidths)
{
    struct
    {
        // The width is rounded up to even, then doubled for 16-bit pixels: 101 becomes 102, stride
        // 204, and three rows take 612 bytes. A width of 1 gives stride 4.
        int width, height, stride, size;
    } cases[] = {{101, 3, 204, 612}, {100, 2, 200, 400}, {1, 1, 4, 4}};
    for (const auto& c : cases) {
        GrasterDesc d;
        d.width = c.width;
        d.height = c.height;
        std::vector<u8> pixels;
        ASSERT_TRUE(CreateDibSectionForRaster(d, pixels));
        EXPECT_EQ(d.format, GraFormat1555);
        EXPECT_EQ(d.stride, c.stride);
        EXPECT_EQ(d.dataSize, c.size);
        // The description points into the vector, so resizing or destroying the vector leaves it
        // dangling.
        EXPECT_EQ(d.data, pixels.data());
    }
    GrasterDesc empty;
    std::vector<u8> pixels;
    // Without a width and height the call fails instead of returning an empty buffer.
    EXPECT_FALSE(CreateDibSectionForRaster(empty, pixels));
}

} // namespace
