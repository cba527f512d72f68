// Image files: PNG, JPEG, TGA and RAW reading, PNG and JPEG writing read back by independent
// decoders, and the raster creators with the time-sliced JPEG creator.
#include "Gra/GraImageFile.h"
#include "Gra/GrasterCreator.h"
#include "Gra/GraPixels.h"

#include "EventApi/PiEventQueue.h"
#include "GraTestSupport.h"
#include "TestLogCapture.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <jpeglib.h>
#include <png.h>

namespace {

using Bytes = std::vector<u8>;

// --- Fixtures made with libpng and libjpeg ------------------------------------------------

struct PngFixture
{
    int width, height, colorType, bitDepth, interlace;
    Bytes pixels; // rows packed as libpng takes them
    // Left empty, no palette chunk is written.
    std::vector<png_color> palette;
    // One alpha per palette entry from the first on. It may be shorter than the palette; the
    // entries after it are opaque.
    Bytes transparency;
};

// Encodes the fixture in memory with libpng alone, so that the reader under test is checked
// against an encoder it shares no code of its own with. A libpng error adds a test failure and
// returns an empty vector.
Bytes WritePng(const PngFixture& fixture)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the jump target must be set before the calls
    // below that can fail.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng failed";
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // The pointer to out travels through libpng as its I/O pointer. libpng calls this many
            // times with small pieces, so the data is appended.
            Bytes* b = static_cast<Bytes*>(png_get_io_ptr(p));
            b->insert(b->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType, fixture.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty())
        png_set_PLTE(png, info, fixture.palette.data(), static_cast<int>(fixture.palette.size()));
    if (!fixture.transparency.empty())
        png_set_tRNS(png, info, fixture.transparency.data(), static_cast<int>(fixture.transparency.size()), nullptr);
    // Palette and transparency must be set before this call, which writes the chunks that precede
    // the image data. The byte swap concerns the rows and is set after it.
    png_write_info(png, info);
    if (fixture.bitDepth == 16)
        png_set_swap(png); // the fixture rows hold little-endian 16-bit samples
    // Derived from the pixel bytes, so it holds for packed formats too: the 8 x 1 one-bit image
    // has one byte per row. The height must not be 0.
    const size_t rowBytes = fixture.pixels.size() / fixture.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < fixture.height; ++y)
        rows.push_back(const_cast<u8*>(fixture.pixels.data()) + y * rowBytes);
    // Takes the whole image at once, because an interlaced file needs several passes over the rows
    // and png_write_image makes them itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encodes 8-bit grey or RGB rows in memory. The standard libjpeg error handler ends the process on
// a fatal error, so the arguments must be valid.
Bytes WriteJpeg(int width, int height, int components, const Bytes& pixels, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed.
    // The caller owns it afterwards and releases it with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantisation tables within the baseline range. Later tests search for the
    // baseline frame marker FF C0 in these files.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // source row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<u8*>(pixels.data()) + cinfo.next_scanline * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Must come before the copy: only here is the rest of the data flushed and the final buffer
    // and size stored.
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Repeatable bytes with sharp changes; for i = 3 and seed 1 the value is 21 + 13 + 5 = 39. As JPEG
// input it compresses badly, which gives a long file to cut.
Bytes Pattern(size_t n, int seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<u8>((i * 7 + seed * 13 + (i / 3) * 5) & 0xFF);
    return b;
}

// A smooth colour image (JPEG keeps it well).
Bytes Gradient(int w, int h, int components)
{
    // At 19 x 13 with three components the largest value is 40 + 72 + 36 + 60 = 208. Taller images
    // such as 16 x 64 wrap past 255, which does no harm where the result is compared with another
    // decode of the same file.
    Bytes b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                b.push_back(static_cast<u8>(40 + 4 * x + 3 * y + 30 * c));
    return b;
}

// Loads through the public entry point; the extension in name selects the reader. The caller owns
// the result, and the tests hold it in a GrasterPtr. The tag "test" reappears in the load line of
// the log.
PoGraster* Load(const char16_t* name, const Bytes& data, int format = 5, u8 threshold = 255)
{
    GraLoadRequest r;
    r.fileName = name;
    r.data = data.data();
    r.dataSize = data.size();
    r.targetFormat = format;
    r.alphaThreshold = threshold;
    r.tag = GetStringId(u"test");
    return LoadGraster(r);
}

// Lists the pixels row by row from the top, the order in which the expected tables are written.
std::vector<Bytes> Pixels(const GrasterDesc& d)
{
    std::vector<Bytes> out;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            out.push_back(PixelBytes(d, x, y));
    return out;
}

// Returns what the command writes to standard output. The exit status is dropped, so a failing
// command shows only as empty or wrong text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::filesystem::path TempDir(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zamta-gra-" + name + "-" + std::to_string(reinterpret_cast<uintptr_t>(&name) & 0xFFFFFF));
    // Clears what an earlier run may have left under the same name, so that a test does not find
    // old files. The tests remove the directory at their end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::filesystem::path& path, const Bytes& data)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a command reads it. The directory must exist.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// Pixels of a binary PPM or PGM as RGB triples.
std::vector<Bytes> ReadPnm(const std::string& text, int& width, int& height)
{
    // If the text is empty the reads below fail and leave width and height as the caller set them.
    // Callers pass 0, which gives an empty list.
    std::istringstream in(text);
    std::string magic;
    int maxValue;
    in >> magic >> width >> height >> maxValue;
    // Takes exactly one separator after the header. Skipping all white space would also swallow
    // pixel bytes with values such as 10 or 32.
    in.get();
    const int components = magic == "P6" ? 3 : 1;
    std::vector<Bytes> out;
    for (int i = 0; i < width * height; ++i) {
        Bytes p(3);
        for (int c = 0; c < components; ++c)
            p[c] = static_cast<u8>(in.get());
        // Grey is repeated in all three channels, so callers compare grey and colour alike.
        if (components == 1)
            p[1] = p[2] = p[0];
        out.push_back(p);
    }
    return out;
}

// --- PNG -------------------------------------------------------------------------------------

TEST(GraImagePng, EveryColourTypeBecomesRgba)
{
    struct Case
    {
        const char* name;
        PngFixture fixture;
        // R, G, B, A per pixel. The one-bit row 0xA0 is 1010 0000, so pixels 0 and 2 are white.
        // For 16 bits the high byte is kept without rounding: 0xABCD gives 0xAB and 0x00FF gives
        // 0.
        std::vector<Bytes> expected;
    } cases[] = {
        {"grey", {2, 2, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {0, 100, 200, 255}, {}, {}},
         {{0, 0, 0, 255}, {100, 100, 100, 255}, {200, 200, 200, 255}, {255, 255, 255, 255}}},
        {"grey+alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, {10, 20, 30, 40}, {}, {}},
         {{10, 10, 10, 20}, {30, 30, 30, 40}}},
        {"grey 1-bit", {8, 1, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, {0xA0}, {}, {}},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
          {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}},
        {"palette+tRNS",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {0, 1, 2}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {255, 0x40}},
         {{1, 2, 3, 255}, {4, 5, 6, 0x40}, {7, 8, 9, 255}}},
        {"rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, {1, 2, 3, 4, 5, 6}, {}, {}},
         {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"rgba", {2, 1, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"rgb 16-bit", {2, 1, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE,
                        {0xCD, 0xAB, 0x34, 0x12, 0xFF, 0x00, 0x01, 0x80, 0x02, 0x7F, 0x00, 0xFF}, {}, {}},
         {{0xAB, 0x12, 0x00, 255}, {0x80, 0x7F, 0xFF, 255}}},
        {"rgba 16-bit", {1, 1, PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE,
                         {0xCD, 0xAB, 0x34, 0x12, 0xFF, 0x00, 0x01, 0x80}, {}, {}},
         {{0xAB, 0x12, 0x00, 0x80}}},
    };
    for (const Case& c : cases) {
        const Bytes file = WritePng(c.fixture);
        // Uses the default target format 5, so these rows show the reader's own output.
        GrasterPtr g(Load(u"a.png", file));
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->desc().format, 5);
        EXPECT_EQ(g->desc().width, c.fixture.width);
        EXPECT_EQ(Pixels(g->desc()), c.expected) << c.name;
        EXPECT_EQ(std::u16string(g->fileName().chars()), u"a.png");
    }
}

TEST(GraImagePng, InterlacedImage)
{
    // With 9 x 7 pixels the interlace passes end in incomplete 8 x 8 cells, where a wrong row or
    // column step would show. The upper-case extension must be accepted too.
    const Bytes pixels = Pattern(9 * 7 * 4, 3);
    const Bytes file = WritePng({9, 7, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, pixels, {}, {}});
    GrasterPtr g(Load(u"i.PNG", file));
    ASSERT_TRUE(g);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(PixelBytes(g->desc(), x, y), Bytes(pixels.begin() + (y * 9 + x) * 4, pixels.begin() + (y * 9 + x) * 4 + 4));
}

TEST(GraImagePng, TruncationFailsWithReadError)
{
    const Bytes file = WritePng({16, 16, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, Pattern(16 * 16 * 3, 1), {}, {}});
    // 0 and 7 bytes end inside the 8-byte signature and 20 inside the first chunk. The last cut
    // removes the 12-byte end chunk and one byte of the checksum before it, so even nearly
    // complete pixel data is refused.
    for (size_t n : {size_t(0), size_t(7), size_t(20), file.size() / 2, file.size() - 13}) {
        TestLogCapture log(u"Graphics");
        const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_EQ(Load(u"t.png", cut), nullptr) << n;
        // The log line is required only for cuts that hold the full signature; for the shorter
        // ones a null result is enough.
        if (n >= 20) {
            EXPECT_TRUE(log.has(u"PNG error: Read Error\n")) << n;
        }
    }
}

TEST(GraImagePng, SidesAboveTheLimitAreRefused)
{
    // One pixel above the limit of 16384. The second image lies exactly on it and must load up to
    // its last pixel.
    const Bytes wide = WritePng({16385, 1, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, Bytes(16385, 7), {}, {}});
    EXPECT_EQ(Load(u"wide.png", wide), nullptr);
    const Bytes limit = WritePng({16384, 1, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, Bytes(16384, 7), {}, {}});
    GrasterPtr g(Load(u"limit.png", limit));
    ASSERT_TRUE(g);
    EXPECT_EQ(PixelBytes(g->desc(), 16383, 0), (Bytes{7, 7, 7, 255}));
}

TEST(GraImagePng, ConvertsToTheTargetFormat)
{
    const Bytes file = WritePng({2, 1, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, {255, 0, 255, 128, 8, 16, 24, 127}, {}, {}});
    GrasterPtr g(Load(u"a.png", file, 7, 127));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->desc().format, 7);
    // Format 7 has five bits each of red, green and blue above one alpha bit. Red and blue of 255
    // give F800 + 003E, and alpha 128 sets the low bit: F83F.
    EXPECT_EQ(Word16(g->desc(), 0, 0), 0xF83F);
    // Channels 8, 16, 24 shrink to 1, 2, 3 and give 0800 + 0080 + 0006. Alpha 127 equals the
    // threshold and leaves the bit clear, so a pixel must exceed it to be opaque.
    EXPECT_EQ(Word16(g->desc(), 1, 0), 0x0886);
}

// --- JPEG ------------------------------------------------------------------------------------

TEST(GraImageJpeg, GreyAndColourMatchDjpeg)
{
    if (RunCommand("command -v djpeg").empty())
        GTEST_FAIL() << "djpeg (libjpeg-turbo-progs) is needed";
    const auto dir = TempDir("djpeg");
    for (int components : {1, 3}) {
        // 19 x 13 is no multiple of the 8-pixel block, so the decoder has to cut the last column
        // and row of blocks.
        const Bytes file = WriteJpeg(19, 13, components, Gradient(19, 13, components), 85);
        GrasterPtr g(Load(u"photo.jpg", file));
        ASSERT_TRUE(g) << components;
        const auto path = dir / "in.jpg";
        WriteFile(path, file);
        int w = 0, h = 0;
        // The comparison is exact, so the loader has to use the same inverse transform and chroma
        // upsampling as djpeg does by default.
        const auto reference = ReadPnm(RunCommand("djpeg -pnm " + path.string()), w, h);
        EXPECT_EQ(g->desc().width, w);
        EXPECT_EQ(g->desc().height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Bytes rgb = reference[y * w + x];
                rgb.push_back(255);
                EXPECT_EQ(PixelBytes(g->desc(), x, y), rgb) << components << " " << x << "," << y;
            }
    }
    std::filesystem::remove_all(dir);
}

TEST(GraImageJpeg, CorruptDataGivesNullAndTheProcessLives)
{
    TestLogCapture log(u"Graphics");
    const Bytes junk = {0x00, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(Load(u"bad.jpg", junk), nullptr);
    EXPECT_TRUE(log.has(u"Gra::JPEG Library Error: Not a JPEG file: starts with 0x00 0x11\n"));
    // A damaged frame header.
    Bytes file = WriteJpeg(16, 16, 3, Gradient(16, 16, 3), 80);
    // Looks for the baseline frame header, starting behind the two-byte start marker. From FF the
    // layout is marker 2, length 2, precision 1, height 2, width 2, so the component count is byte
    // 9.
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 9] = 7; // seven components
            break;
        }
    EXPECT_EQ(Load(u"bad.jpeg", file), nullptr);
    // A frame header declaring 16000 x 16000 pixels is refused before any allocation.
    Bytes huge = WriteJpeg(16, 16, 3, Gradient(16, 16, 3), 80);
    for (size_t i = 2; i + 1 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // Height and width are stored high byte first: 16000 is 0x3E80, so 3E and then 80. At
            // four bytes a pixel the raster would take 1,024,000,000 bytes.
            huge[i + 5] = huge[i + 7] = 16000 >> 8;
            huge[i + 6] = huge[i + 8] = 16000 & 0xFF;
            break;
        }
    EXPECT_EQ(Load(u"huge.jpg", huge), nullptr);
    EXPECT_TRUE(log.has(u"JPEG image of 16000x16000 refused\n"));
}

TEST(GraImageJpeg, EarlyEndGetsAnEndMarker)
{
    // Noisy content makes the compressed scan long, so that a cut at two thirds falls into the
    // pixel data and the header is intact.
    const Bytes file = WriteJpeg(128, 128, 3, Pattern(128 * 128 * 3, 9), 80);
    TestLogCapture log(u"Graphics");
    const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() * 2 / 3));
    GrasterPtr g(Load(u"cut.jpg", cut));
    // Unlike a cut PNG, a cut JPEG still gives a raster of full size, and the log reports the
    // early end.
    ASSERT_TRUE(g);
    EXPECT_EQ(g->desc().width, 128);
    EXPECT_TRUE(log.has(u"Gra::JPEG Library Error: Premature end of JPEG file\n"));
    // Every shorter cut is handled without reading past the data.
    for (size_t n = 0; n < file.size(); n += 997) {
        // Copies exactly n bytes, so that a memory checker can see a read past the end. Null and a
        // raster are both accepted; what counts is that each call returns.
        const Bytes part(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
        GrasterPtr p(Load(u"cut.jpg", part));
        (void)p;
    }
}

// --- TGA and RAW -----------------------------------------------------------------------------

Bytes TgaHeader(int type, int width, int height, int depth, int descriptor)
{
    // Byte 0, the length of the image id, stays 0, which the reader demands. Sizes are stored low
    // byte first.
    Bytes b(18, 0);
    b[2] = static_cast<u8>(type);
    // Type 2 is uncompressed colour, 10 run-length coded colour and 1 an image with a palette.
    b[12] = static_cast<u8>(width);
    b[13] = static_cast<u8>(width >> 8);
    b[14] = static_cast<u8>(height);
    b[15] = static_cast<u8>(height >> 8);
    b[16] = static_cast<u8>(depth);
    // Bit 0x20 puts the first stored row at the top; without it the rows run from the bottom up.
    b[17] = static_cast<u8>(descriptor);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(GraImageTga, Table)
{
    // Stored bottom-up, the first output pixel comes from the second stored row: 7, 8, 9 becomes
    // 9, 8, 7. The top-down case starts with 3, 2, 1.
    const Bytes rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 x 2, B G R
    const Bytes rows32 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case
    {
        const char* name;
        // In a run-length packet the high bit marks a run and the low seven bits hold the count
        // less one. 0x81 repeats one pixel twice and 0x01 is followed by two raw pixels. 0x84
        // means five pixels, three more than a 2 x 1 image takes, and 0x03 promises 12 bytes where
        // 6 follow.
        Bytes file;
        std::vector<Bytes> expected; // empty: null
        // Null means that the log is not checked. The huge case uses it, where 65535 x 65535
        // pixels must give null in spite of five bytes of data.
        const char16_t* line;
    } cases[] = {
        {"24 bottom-up", Cat(TgaHeader(2, 2, 2, 24, 0), rows24),
         {{9, 8, 7, 255}, {12, 11, 10, 255}, {3, 2, 1, 255}, {6, 5, 4, 255}}, nullptr},
        {"24 top-down", Cat(TgaHeader(2, 2, 2, 24, 0x20), rows24),
         {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {12, 11, 10, 255}}, nullptr},
        {"32 top-down, depth bits above six ignored", Cat(TgaHeader(2, 2, 2, 32 | 0x40, 0x20), rows32),
         {{3, 2, 1, 4}, {7, 6, 5, 8}, {11, 10, 9, 12}, {15, 14, 13, 16}}, nullptr},
        {"RLE run and raw packet", Cat(TgaHeader(10, 2, 2, 24, 0x20), {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}),
         {{3, 2, 1, 255}, {3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}},
         u"Decompressing TGA data format 24 (2x2)\n"},
        {"RLE with three extra pixels", Cat(TgaHeader(10, 2, 1, 24, 0x20), {0x84, 1, 2, 3}),
         {{3, 2, 1, 255}, {3, 2, 1, 255}}, u"Error at end of compressed TGA: 3 extra pixels in compressed data.\n"},
        {"raw packet overrun", Cat(TgaHeader(10, 2, 2, 24, 0x20), {0x03, 1, 2, 3, 4, 5, 6}), {},
         u"TGA compressed data overruns buffer -- truncated file?\n"},
        {"run cut off", Cat(TgaHeader(10, 2, 2, 32, 0x20), {0x83, 1, 2}), {},
         u"TGA compressed data overruns buffer -- truncated file?\n"},
        {"image id", Cat(Bytes{5}, Bytes(40, 0)), {}, u"TGA data is invalid (header byte not 0)\n"},
        {"palette type", Cat(TgaHeader(1, 2, 2, 24, 0), rows24), {},
         u"TGA data is invalid (not 32-bit BGRA or 24-bit BGR format)\n"},
        {"16 bits", Cat(TgaHeader(2, 2, 2, 16, 0), rows24), {},
         u"TGA data is invalid (not 32-bit BGRA or 24-bit BGR format)\n"},
        {"short", Cat(TgaHeader(2, 2, 2, 24, 0), Bytes(11, 0)), {},
         u"TGA header format 2 bits 24 size 2x2 but only 29 bytes of data.\n"},
        {"huge", Cat(TgaHeader(10, 65535, 65535, 32, 0), Bytes{0xFF, 1, 2, 3, 4}), {}, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a line from an earlier case cannot satisfy this one.
        TestLogCapture log(u"Graphics");
        GrasterPtr g(Load(u"x.tga", c.file));
        if (c.expected.empty()) {
            EXPECT_EQ(g, nullptr) << c.name;
        } else {
            ASSERT_TRUE(g) << c.name;
            EXPECT_EQ(Pixels(g->desc()), c.expected) << c.name;
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(c.line)) << c.name;
        }
    }
}

TEST(GraImageRaw, NamesGiveWidthAndChannels)
{
    const Bytes data = Pattern(65536, 5);
    GrasterPtr a(Load(u"tree_256a.raw", data));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->desc().width, 256);
    // The a marks four channels: 65536 / (256 * 4) = 64 rows. Pixel (1, 1) starts at byte 257 * 4
    // = 1028.
    EXPECT_EQ(a->desc().height, 64);
    EXPECT_EQ(PixelBytes(a->desc(), 1, 1), Bytes(data.begin() + 1028, data.begin() + 1032));
    GrasterPtr b(Load(u"tree_256.raw", data));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->desc().width, 256);
    // Without the marker a pixel has three bytes: 65536 / 768 = 85 full rows, and the rest is
    // ignored. Pixel (1, 1) starts at byte 257 * 3 = 771 and gets alpha 255.
    EXPECT_EQ(b->desc().height, 85);
    EXPECT_EQ(PixelBytes(b->desc(), 1, 1), (Bytes{data[771], data[772], data[773], 255}));
    // The last run of digits counts; a name without '.' ends in the channel marker.
    GrasterPtr c(Load(u"v2/map_4a.RAW", Bytes(64, 1)));
    ASSERT_TRUE(c);
    // The 2 in the directory is passed over. Width 4 with four channels leaves 64 / 16 = 4 rows.
    EXPECT_EQ(c->desc().width, 4);
    EXPECT_EQ(c->desc().height, 4);
    TestLogCapture log(u"Graphics");
    // Four ways to fail: no digits, a width of 0, a number too large to hold, and data shorter
    // than one row of 768 bytes.
    EXPECT_EQ(Load(u"tree.raw", data), nullptr);
    EXPECT_EQ(Load(u"tree_0.raw", data), nullptr);
    EXPECT_EQ(Load(u"tree_99999999999999999999.raw", data), nullptr);
    EXPECT_EQ(Load(u"tree_256.raw", Bytes(100, 0)), nullptr);
    EXPECT_EQ(log.lines.size(), 8u); // four load lines and four refusals
}

TEST(GraImageFile, ExtensionsAndCreators)
{
    const Bytes jpeg = WriteJpeg(8, 8, 3, Gradient(8, 8, 3), 80);
    TestLogCapture log(u"Graphics");
    GrasterPtr g(Load(u"Photo.JPEG", jpeg));
    ASSERT_TRUE(g);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].message, u"LoadGraster for filename 'Photo.JPEG' from test.\n");
    // Compares only the start of the line, since the measured time differs from run to run.
    const std::string timed = "Time to load jpg of size " + std::to_string(jpeg.size()) + ": ";
    EXPECT_EQ(log.lines[1].message.substr(0, timed.size()), std::u16string(timed.begin(), timed.end()));
    // The creators accept fewer names than LoadGraster: .jpeg and .tga load directly but have no
    // creator. A bare "png" without a dot is no extension.
    EXPECT_EQ(NewGrasterCreator(u"Photo.JPEG"), nullptr);
    EXPECT_EQ(NewGrasterCreator(u"a.tga"), nullptr);
    EXPECT_EQ(NewGrasterCreator(u"a.gif"), nullptr);
    EXPECT_EQ(NewGrasterCreator(u"png"), nullptr);
    EXPECT_EQ(Load(u"a.gif", jpeg), nullptr);
    EXPECT_EQ(Load(u"jpg", jpeg), nullptr);
    for (const char16_t* name : {u"a.raw", u"a.png", u"a.jpg", u"a.DDS"}) {
        GrasterCreator* c = NewGrasterCreator(name);
        ASSERT_NE(c, nullptr);
        // A creator whose task was not run has to be released by its holder.
        c->release();
    }
    StringId out;
    GraAssetFileName(out, GetStringId(u"rock"));
    // The default extension is appended unless the name already ends in a known image extension.
    // An unknown one such as .gif stays part of the name, giving a.gif.dds.
    EXPECT_EQ(out, GetStringId(u"rock.dds"));
    GraAssetFileName(out, GetStringId(u"rock.PNG"));
    EXPECT_EQ(out, GetStringId(u"rock.PNG"));
    GraAssetFileName(out, GetStringId(u"a.b.jpeg"));
    EXPECT_EQ(out, GetStringId(u"a.b.jpeg"));
    GraAssetFileName(out, GetStringId(u"a.gif"));
    EXPECT_EQ(out, GetStringId(u"a.gif.dds"));
}

// --- Writing ---------------------------------------------------------------------------------

TEST(GraImageSave, PngAndJpegReadBackByIndependentDecoders)
{
    if (RunCommand("command -v djpeg").empty())
        GTEST_FAIL() << "djpeg (libjpeg-turbo-progs) is needed";
    const auto root = TempDir("save");
    // The directory is made here because saving does not create it; the save to missing/a.png
    // further down relies on that and must fail.
    std::filesystem::create_directories(root / "shots");
    const std::string rootNarrow = root.string();
    const std::u16string rootText(rootNarrow.begin(), rootNarrow.end());
    // Relative names are resolved against this path from here on, so it has to be set before the
    // first save.
    SetZamtaRootPath(rootText.c_str());
    // A format-5 raster with alpha.
    GrasterPtr g = MakeGraster(5, 3, 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            SetWord32(g->desc(), x, y, 0x80000000u | (u32(x * 50) << 16) | (u32(y * 80) << 8) | 0x20);
    ASSERT_TRUE(GraSaveGraster(g.get(), u"shots/a.png", true, 0));
    const std::string script = std::string(ZAMTA_TEST_DATA_DIR) + "/png_pixels.py ";
    std::string rgba = RunCommand("python3 " + script + (root / "shots/a.png").string());
    // The script prints width, height and PNG colour type, then the pixel bytes in hex. Colour
    // type 6 is RGBA.
    std::string expected = "5 3 6 ";
    char hex[16];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::snprintf(hex, sizeof hex, "%02x%02x%02x80", 0x20, y * 80, x * 50);
            expected += hex;
        }
    EXPECT_EQ(rgba, expected + "\n");
    // Without alpha: colour type 2, three bytes a pixel; an absolute name is used as it is.
    const auto absolute = root / "abs.png";
    const std::string absoluteNarrow = absolute.string();
    const std::u16string absoluteText(absoluteNarrow.begin(), absoluteNarrow.end());
    ASSERT_TRUE(GraSaveGraster(g.get(), absoluteText.c_str(), false, 0));
    // The first six characters are "5 3 2 ", the next six the first pixel. It has no alpha byte
    // although the raster holds 0x80.
    EXPECT_EQ(RunCommand("python3 " + script + absolute.string()).substr(0, 12), "5 3 2 200000");
    // A format-8 raster is converted to RGBA first: channels shifted up by three bits.
    GrasterPtr g8 = MakeGraster(1, 1, 8);
    SetWord16(g8->desc(), 0, 0, 0x7C1F);
    ASSERT_TRUE(GraSaveGraster(g8.get(), u"shots/m.png", true, 0));
    // 0x7C1F sets two of the five-bit channels to 31, which become 0xF8. Its top bit is clear, yet
    // the alpha written is ff.
    EXPECT_EQ(RunCommand("python3 " + script + (root / "shots/m.png").string()), "1 1 6 f800f8ff\n");

    // JPEG: a flat colour comes back within a small error, baseline, at the given size.
    GrasterPtr flat = MakeGraster(16, 8, 5);
    GraFillRaw(flat->desc(), 0xFF204080);
    ASSERT_TRUE(GraSaveGraster(flat.get(), u"shots/a.jpg", false, 90));
    std::ifstream in(root / "shots/a.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FF C0 marks a baseline frame. Within compressed data an FF is followed by 00 or a restart
    // marker, so the scan cannot produce the pair by chance.
    EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);
    int w = 0, h = 0;
    const auto pixels = ReadPnm(RunCommand("djpeg -pnm " + (root / "shots/a.jpg").string()), w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    for (const Bytes& p : pixels) {
        // Red comes from the low byte of 0xFF204080. The tolerance of 2 covers rounding in the
        // colour conversion and in quantisation.
        EXPECT_NEAR(p[0], 0x80, 2);
        EXPECT_NEAR(p[1], 0x40, 2);
        EXPECT_NEAR(p[2], 0x20, 2);
    }
    // Other extensions and unwritable paths fail.
    EXPECT_FALSE(GraSaveGraster(flat.get(), u"shots/a.bmp", false, 90));
    EXPECT_FALSE(GraSaveGraster(flat.get(), u"missing/a.png", false, 90));
    GrasterPtr channels = MakeGraster(2, 2, 3);
    EXPECT_FALSE(GraSaveGraster(channels.get(), u"shots/c.png", false, 90));
    // A raster in format 3 cannot be saved, and the refusal must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(root / "shots/c.png"));
    std::filesystem::remove_all(root);
}

// --- Creators --------------------------------------------------------------------------------

struct Requester final : PiGrasterRequester
{
    void onGrasterReady(GrasterCreator* creator, PoGraster* raster) override
    {
        // Kept only to compare addresses. A creator releases itself after its delivery, so these
        // pointers must not be followed later.
        creators.push_back(creator);
        if (raster != nullptr)
            rasters.emplace_back(raster);
        else
            ++failures;
    }
    int failures = 0;
    std::vector<GrasterCreator*> creators;
    std::vector<GrasterPtr> rasters;
};

// Copies the data to the project heap because the creator takes over the block it is given and
// releases it itself. The extra byte keeps the request above 0 for empty data.
u8* Block(const Bytes& data)
{
    u8* block = static_cast<u8*>(zamta_malloc(data.size() + 1, __FILE__, __LINE__, "test data", 0));
    std::memcpy(block, data.data(), data.size());
    return block;
}

// Sets up everything a creator needs before its task runs. The requester is passed as a plain
// pointer and must live until the delivery.
void Feed(GrasterCreator* c, const Bytes& data, int format, PiGrasterRequester* requester)
{
    c->setDataSize(data.size());
    c->setData(Block(data));
    c->setTargetFormat(format);
    c->setRequester(requester);
    c->setAlphaThreshold(127);
}

TEST(GraCreators, OneStepCreatorsConvertAndDeliver)
{
    Requester r;
    GrasterCreator* png = NewGrasterCreator(u"i.png");
    Feed(png, WritePng({2, 1, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE, {255, 0, 255, 128, 8, 16, 24, 127}, {}, {}}), 7, &r);
    // The one-step creators decode, convert and deliver inside run(), so the result can be checked
    // right after it.
    png->task()->run();
    ASSERT_EQ(r.rasters.size(), 1u);
    EXPECT_EQ(r.creators[0], png);
    EXPECT_EQ(r.rasters[0]->desc().format, 7);
    EXPECT_EQ(Word16(r.rasters[0]->desc(), 0, 0), 0xF83F);

    GrasterCreator* raw = NewGrasterCreator(u"t_2.raw");
    Feed(raw, {1, 2, 3, 4, 5, 6}, 8, &r);
    raw->task()->run();
    ASSERT_EQ(r.rasters.size(), 2u);
    EXPECT_EQ(r.rasters[1]->desc().width, 2);
    // The second pixel is 4, 5, 6. Each channel loses its low three bits in format 8, which leaves
    // 0.
    EXPECT_EQ(Word16(r.rasters[1]->desc(), 1, 0), 0);

    // A minimal header with only the magic, the two sides and the code. Structure sizes and level
    // count stay 0, and the creator still decodes it.
    Bytes dds(128 + 8, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    dds[12] = 4;
    dds[16] = 4;
    std::memcpy(dds.data() + 84, "DXT1", 4);
    // The first endpoint is FFFF and the index bytes stay 0, so the whole block is white.
    dds[128] = 0xFF;
    dds[129] = 0xFF;
    GrasterCreator* d = NewGrasterCreator(u"t.dds");
    Feed(d, dds, 5, &r);
    d->task()->run();
    ASSERT_EQ(r.rasters.size(), 3u);
    EXPECT_EQ(Word32(r.rasters[2]->desc(), 3, 3), 0xFFF8FCF8u);

    // A failed decode delivers no raster; the creator still releases itself and its data.
    GrasterCreator* bad = NewGrasterCreator(u"bad.png");
    Feed(bad, {1, 2, 3}, 5, &r);
    bad->task()->run();
    EXPECT_EQ(r.rasters.size(), 3u);
    EXPECT_EQ(r.failures, 1);
}

// A clock that moves 1/1024 s each time it is read.
struct TickingClock final : PiTimeClock
{
    double time() override
    {
        // Returns the time before the step. 1/1024 is a power of two, so the sums are exact and
        // the number of readings per slice is the same in each run.
        const double t = now;
        now += 1.0 / 1024;
        return t;
    }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 1024.0;
};

// A queue that only records what is asked of it.
struct RecordingQueue final : PiEventQueue
{
    struct Event
    {
        PiEventHandler* handler;
        double time;
        // Taken from the clock's field and not through time(), because a reading would move the
        // clock and change the slices.
        double askedAt;
        unsigned id;
    };
    explicit RecordingQueue(TickingClock& c) : clock(c) {}
    PiTimeClock* timeClock() override { return &clock; }
    void setIdleTimeDepreciation(double) override {}
    unsigned addEvent(PiEventHandler* handler, double time) override
    {
        // Ids count from 1. Nothing is run here: the test calls the handlers itself and sets the
        // clock to the time asked for.
        events.push_back({handler, time, clock.now, ++next});
        return next;
    }
    Result addEventThreadSafe(PiEventHandler*, double, const StringId&, unsigned*) override { return Error; }
    unsigned addEventWithDelay(PiEventHandler* handler, double delay) override
    {
        return addEvent(handler, clock.now + delay);
    }
    unsigned addRescheduledCurrentEventAtInterval(double) override { return EventIdNull; }
    bool isEmpty() override { return events.empty(); }
    // Notes the id but leaves the event in the list, so a test can still look up what was
    // cancelled.
    void removeEvent(unsigned id) override { removed.push_back(id); }
    void removeAllEvents() override {}
    TickingClock& clock;
    std::vector<Event> events;
    std::vector<unsigned> removed;
    unsigned next = 0;
};

TEST(GraCreators, JpegDecodesInSlices)
{
    const Bytes file = WriteJpeg(16, 64, 3, Gradient(16, 64, 3), 90);
    // The one-step load of the same file is the measure: slicing must not change a pixel.
    GrasterPtr reference(Load(u"photo.jpg", file));
    TickingClock clock;
    RecordingQueue queue(clock);
    Requester r;
    TestLogCapture log(u"Graphics");
    GrasterCreator* c = NewGrasterCreator(u"photo.jpg");
    // The queue has to be set before the task runs, since the first slice already asks for the
    // next event.
    ASSERT_TRUE(GrasterCreatorSetEventQueue(c, &queue, &clock));
    Feed(c, file, 5, &r);
    c->task()->run();
    // Each slice reads while no more than 3 ms have passed: 3 scanlines at 1/1024 s a reading.
    for (size_t i = 0; i < queue.events.size() && r.rasters.empty(); ++i) {
        // A copy, because onEvent may add an event and so move the vector's contents.
        const auto e = queue.events[i];
        EXPECT_NEAR(e.time - e.askedAt, 0.04 - 1.0 / 1024, 1e-9) << i; // the clock moved once after its reading
        clock.now = e.time;
        e.handler->onEvent(e.id);
    }
    ASSERT_EQ(r.rasters.size(), 1u);
    // 64 rows at 3 a slice take 22 slices. The first runs inside run(), so 21 events remain, the
    // number the log line gives as chunks.
    EXPECT_EQ(queue.events.size(), 21u); // 22 slices of at most 3 rows
    EXPECT_EQ(Pixels(r.rasters[0]->desc()), Pixels(reference->desc()));
    bool chunkLine = false;
    for (const auto& line : log.lines)
        if (line.message.rfind(u"Processing of photo.jpg (", 0) == 0 &&
            line.message.find(u" done over 21 chunks.\n") != std::u16string::npos)
            chunkLine = true;
    EXPECT_TRUE(chunkLine);
    GrasterCreator* png = NewGrasterCreator(u"x.png");
    // Only a creator that works in slices takes a queue. The PNG creator refuses it and, as its
    // task is not run, is released by hand.
    EXPECT_FALSE(GrasterCreatorSetEventQueue(png, &queue, &clock));
    png->release();
}

// A JPEG creator on a ticking clock and a recording queue.
struct SliceRig
{
    TickingClock clock;
    // Built from clock, so clock must be declared before it.
    RecordingQueue queue{clock};
    Requester requester;
    // Returns after the first slice. The pointer may be used only while a further slice is
    // pending, as the creator releases itself once it has delivered or failed.
    GrasterCreator* start(const char16_t* name, const Bytes& file, int format)
    {
        GrasterCreator* c = NewGrasterCreator(name);
        GrasterCreatorSetEventQueue(c, &queue, &clock);
        Feed(c, file, format, &requester);
        c->task()->run();
        return c;
    }
};

TEST(GraCreators, JpegSlicesWriteTheTargetFormat)
{
    // One component and target format 8 check that each slice converts its own rows, grey to
    // 16-bit words, just as the one-step load does.
    const Bytes file = WriteJpeg(8, 8, 1, Gradient(8, 8, 1), 90);
    GrasterPtr reference(Load(u"g.jpg", file, 8));
    SliceRig rig;
    rig.start(u"g.jpg", file, 8);
    auto& queue = rig.queue;
    auto& clock = rig.clock;
    auto& r = rig.requester;
    for (size_t i = 0; i < queue.events.size() && r.rasters.empty(); ++i) {
        clock.now = queue.events[i].time;
        queue.events[i].handler->onEvent(queue.events[i].id);
    }
    ASSERT_EQ(r.rasters.size(), 1u);
    EXPECT_EQ(r.rasters[0]->desc().format, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Word16(r.rasters[0]->desc(), x, y), Word16(reference->desc(), x, y));
}

TEST(GraCreators, EarlyReleaseCancelsTheNextSlice)
{
    const Bytes file = WriteJpeg(16, 64, 3, Gradient(16, 64, 3), 90);
    SliceRig rig;
    GrasterCreator* c = rig.start(u"photo.jpg", file, 5);
    auto& queue = rig.queue;
    auto& clock = rig.clock;
    auto& r = rig.requester;
    // The first slice covers only a few of the 64 rows, so exactly one event is waiting when the
    // creator is released.
    ASSERT_EQ(queue.events.size(), 1u);
    c->release();
    // The pending event must be withdrawn; otherwise the queue would later call a handler that no
    // longer exists.
    EXPECT_EQ(queue.removed, std::vector<unsigned>{queue.events[0].id});
    EXPECT_TRUE(r.rasters.empty());
    // A corrupt JPEG releases its creator without delivering.
    GrasterCreator* bad = NewGrasterCreator(u"bad.jpg");
    GrasterCreatorSetEventQueue(bad, &queue, &clock);
    // A valid start marker followed by an invalid one, so the decoder fails in the header, within
    // the first slice.
    Feed(bad, {0xFF, 0xD8, 0xFF, 0x00, 0x12}, 5, &r);
    bad->task()->run();
    EXPECT_TRUE(r.rasters.empty());
    // The requester is told of the failure with a null raster. The event count stays at the one
    // from the first creator, so no further slice was asked for.
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(queue.events.size(), 1u);
}

} // namespace
