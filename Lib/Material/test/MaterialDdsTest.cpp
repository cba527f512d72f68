// DDS facts of material images and the combination of colour and alpha images, with the combined
// file checked by an independent reader (Pillow).
#include "Gra/GraDds.h"
#include "Material/MaterialDds.h"

#include "DdsTestImage.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Dds(int width, int height, const char* fourCc, int levels, const std::string& block)
{
    return DdsTestImage(width, height, fourCc, levels, block);
}

// Takes ints so that bytes such as 0xF8 can be written plainly; where char is signed, a braced
// list of char would refuse them as narrowing.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Red DXT1 colour block; DXA5 alpha block of constant 0x80; DXT5 blocks with opaque, transparent
// and mixed alpha halves.
const std::string kRed = Bytes({0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
const std::string kBlue = Bytes({0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0});
// These 8-byte alpha halves serve two ways: alone they are a DXA5 block, and in front of a colour
// half they make a 16-byte DXT5 block.
const std::string kHalf = Bytes({0x80, 0x80, 0, 0, 0, 0, 0, 0});
const std::string kOpaque = Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
const std::string kClear = Bytes({0x00, 0x01, 0, 0, 0, 0, 0, 0});

// The result points into data and owns nothing, so the string must outlive it. In(Dds(...))
// written directly in the arguments of Combine works because the temporary string lives until the
// end of that full expression.
MaterialDdsInput In(const std::string& data, const WChar* name)
{
    return MaterialDdsInput{reinterpret_cast<const u8*>(data.data()), data.size(), name};
}

struct Combined
{
    bool ok = false;
    std::string data;
    bool hasAlpha = false;
};

// Makes one call and gathers its results. On a refusal data stays empty, so a test has to check ok
// before it cuts pieces out of data.
Combined Combine(const MaterialDdsInput& c, const MaterialDdsInput& o, const MaterialDdsInput& x)
{
    Combined r;
    const u8* out = nullptr;
    u32 size = 0;
    r.ok = CombineDiffuseAlphaDds(c, o, x, &out, &size, &r.hasAlpha);
    // The bytes are copied out at once, because nothing here owns or frees the buffer that out
    // points to.
    if (r.ok)
        r.data.assign(reinterpret_cast<const char*>(out), size);
    return r;
}

TEST(MaterialDdsTest, InfoFromDdsData)
{
    const std::string dxt1 = Dds(8, 8, "DXT1", 2, kRed);
    const u8* header = nullptr;
    const u8* first = nullptr;
    u32 count = 0, blockBytes = 0;
    int format = 0, mips = 0;
    const u8* data = reinterpret_cast<const u8*>(dxt1.data());
    ASSERT_TRUE(InfoFromDdsData(data, dxt1.size(), &header, &first, &count, &blockBytes, &format, &mips));
    // A DDS file begins with a 4-byte magic number followed by a 124-byte header, so the header
    // lies at 4 and the first block at 4 + 124 = 128.
    EXPECT_EQ(header, data + 4);
    EXPECT_EQ(first, data + 128);
    // The 8 x 8 level has 2 x 2 = 4 blocks and the 4 x 4 level one more, which makes 5 blocks of 8
    // bytes.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(blockBytes, 8u);
    EXPECT_EQ(format, DdsFormatDxt1);
    EXPECT_EQ(mips, 2);

    TestLogCapture log{u"Material"};
    // Shorter than a header (the block count would wrap) and a format without blocks.
    const std::string rgba = Dds(8, 8, "RGBA", 1, kRed);
    // Taking the 128 header bytes from a smaller unsigned size would give a huge number. 127 is
    // the last size that must be refused for this reason.
    for (size_t size : {size_t(0), size_t(100), size_t(127)}) {
        EXPECT_FALSE(InfoFromDdsData(data, size, &header, &first, &count, &blockBytes, &format, &mips));
        // The variables still hold 5 and data + 128 from the successful call, so zero and null
        // show that a refusal clears the outputs.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(first, nullptr);
    }
    // The size is fine here, but the format has no block size, and dividing the data by it would
    // be a division by zero. The call refuses and logs a line instead.
    EXPECT_FALSE(InfoFromDdsData(reinterpret_cast<const u8*>(rgba.data()), rgba.size(), &header, &first, &count,
                                 &blockBytes, &format, &mips));
    EXPECT_TRUE(log.has(
        u"MaterialFunctions::InfoFromDdsData just averted a divide-by-zero in material logged just before this.\n"));
    EXPECT_FALSE(InfoFromDdsData(nullptr, 500, &header, &first, &count, &blockBytes, &format, &mips));
}

TEST(MaterialDdsTest, CombineTable)
{
    const std::string colorDxt1 = Dds(8, 8, "DXT1", 1, kRed);
    const std::string opacity = Dds(8, 8, "DXA5", 1, kHalf);
    const std::string cutout = Dds(8, 8, "DXA5", 1, kOpaque);
    const std::string opaqueDxt5 = Dds(8, 8, "DXT5", 1, kOpaque + kBlue);
    const std::string clearDxt5 = Dds(8, 8, "DXT5", 1, kClear + kBlue);
    // One block with a clear alpha half is appended behind the opaque ones, so the image holds
    // both kinds.
    const std::string mixedDxt5 = Dds(8, 4, "DXT5", 1, kOpaque + kBlue) + kClear + kBlue;
    const std::string opacityDxt5 = Dds(8, 8, "DXT5", 1, kHalf + kBlue);
    // A default input stands for an image that isn't given.
    const MaterialDdsInput none;
    struct Case
    {
        const char* what;
        MaterialDdsInput color, opacity, cutout;
        const char* fourCc;
        std::string block;  // every output block
        bool hasAlpha;
        const char16_t* line;  // a log line expected, or null
    };
    // A colour image alone keeps its format and blocks, and alpha that is the same throughout,
    // opaque or clear, doesn't count as alpha. With a separate alpha image the result is DXT5,
    // with that image's alpha half before the colour half, and hasAlpha is true even if the alpha
    // is opaque. Without colour, the colour half is filled with 0xFF. The two format errors are
    // logged but don't stop the call: a DXT5 opacity image gives just its alpha half, and a DXA5
    // colour image is passed on as DXT1.
    const Case cases[] = {
        {"colour DXT1 only", In(colorDxt1, u"c"), none, none, "DXT1", kRed, false, nullptr},
        {"colour DXT5, opaque alpha", In(opaqueDxt5, u"c"), none, none, "DXT5", kOpaque + kBlue, false, nullptr},
        {"colour DXT5, clear alpha", In(clearDxt5, u"c"), none, none, "DXT5", kClear + kBlue, false, nullptr},
        {"DXT1 + DXA5", In(colorDxt1, u"c"), In(opacity, u"o"), none, "DXT5", kHalf + kRed, true, nullptr},
        {"DXT5 + cut-out", In(opaqueDxt5, u"c"), none, In(cutout, u"x"), "DXT5", kOpaque + kBlue, true, nullptr},
        {"both maps: cut-out ignored", In(colorDxt1, u"c"), In(opacity, u"o"), In(cutout, u"x"), "DXT5",
         kHalf + kRed, true, u"Material has both opacity (o) and cutout (x), ignoring cutout"},
        {"opacity only", none, In(opacity, u"o"), none, "DXT5", kHalf + std::string(8, '\xFF'), true, nullptr},
        {"opacity in DXT5", In(colorDxt1, u"c"), In(opacityDxt5, u"o"), none, "DXT5", kHalf + kRed, true,
         u"tag=9892bb45 Texture format error: o is not Dxa5 but should be.\n"},
        {"colour DXA5", In(opacity, u"c"), none, none, "DXT1", kHalf, false,
         u"tag=a50b1b1e Texture format error: c is Dxa5 but should not be.\n"},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps the lines of one case from satisfying or spoiling the
        // check of the next.
        TestLogCapture log{u"Material"};
        const Combined r = Combine(c.color, c.opacity, c.cutout);
        ASSERT_TRUE(r.ok) << c.what;
        // The four-character code lies at byte 84 of a DDS file: 4 bytes of magic number and 80 of
        // header come before it.
        EXPECT_EQ(r.data.substr(84, 4), c.fourCc) << c.what;
        EXPECT_EQ(r.hasAlpha, c.hasAlpha) << c.what;
        // An 8 x 8 image has four blocks, so a DXT1 result is 128 + 4 * 8 = 160 bytes and a DXT5
        // one 192. This must hold before the loop, since substr throws when it starts past the
        // end.
        ASSERT_EQ(r.data.size(), 128 + 4 * c.block.size()) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.data.substr(128 + i * c.block.size(), c.block.size()), c.block) << c.what << " block " << i;
        // A case without an expected line must log nothing, so a new message in the combining code
        // shows up here.
        if (c.line != nullptr)
            EXPECT_TRUE(log.has(c.line)) << c.what;
        else
            EXPECT_TRUE(log.lines.empty()) << c.what;
    }
    // Mixed alpha halves are meaningful alpha.
    const Combined mixed = Combine(In(mixedDxt5, u"c"), none, none);
    ASSERT_TRUE(mixed.ok);
    // The opaque and the clear image of the table each gave false; it is the difference between
    // blocks that counts.
    EXPECT_TRUE(mixed.hasAlpha);
}

TEST(MaterialDdsTest, CombineRefusals)
{
    const MaterialDdsInput none;
    TestLogCapture log{u"Material"};
    // A cut-out alone isn't enough: it needs a colour image, whereas an opacity map can stand by
    // itself.
    EXPECT_FALSE(Combine(none, none, In(Dds(8, 8, "DXA5", 1, kHalf), u"x")).ok);
    EXPECT_TRUE(log.has(u"If you don't pass in color, you must pass in opacity! ( :  : x)\n"));

    // 512 x 257 DXT5 blocks do not fit the 2,097,408-byte buffer; 512 x 256 do.
    const std::string big = Dds(2048, 1028, "DXT5", 1, kOpaque + kBlue);
    // 512 * 257 blocks of 16 bytes are 2,105,344 bytes, and the 128-byte header brings them to the
    // 2,105,472 in the log line.
    EXPECT_FALSE(Combine(In(big, u"big"), none, none).ok);
    EXPECT_TRUE(log.has(u"Material output size too big: 2105472 bytes from big::\n"));
    // 512 * 256 * 16 + 128 = 2,097,280 bytes, which is within the buffer.
    const std::string fits = Dds(2048, 1024, "DXT5", 1, kOpaque + kBlue);
    EXPECT_TRUE(Combine(In(fits, u"fits"), none, none).ok);

    // A truncated alpha image: the smaller block count cannot hold the header's three levels.
    const std::string color = Dds(16, 16, "DXT1", 3, kRed);
    // Three levels of a 16 x 16 image take 16 + 4 + 1 = 21 blocks. The cut keeps the header, which
    // still promises three levels, and just 4 blocks of 8 bytes.
    const std::string alpha = Dds(16, 16, "DXA5", 3, kHalf).substr(0, 128 + 4 * 8);
    // The refusals above have logged lines of their own, so the capture is emptied before the
    // lines of this one are counted.
    log.lines.clear();
    EXPECT_FALSE(Combine(In(color, u"c"), In(alpha, u"o"), none).ok);
    EXPECT_EQ(log.lines.size(), 1u);
    // Sides and level counts are the smallest among the images.
    const Combined smaller = Combine(In(Dds(16, 16, "DXT1", 1, kRed), u"c"), In(Dds(8, 4, "DXA5", 1, kHalf), u"o"),
                                     none);
    ASSERT_TRUE(smaller.ok);
    EXPECT_TRUE(DdsHeaderValid(reinterpret_cast<const u8*>(smaller.data.data()), smaller.data.size()));
    // The width is the smaller of 16 and 8, the height the smaller of 16 and 4; each side is
    // chosen by itself.
    EXPECT_EQ(DdsWidth(reinterpret_cast<const u8*>(smaller.data.data())), 8);
    EXPECT_EQ(DdsHeight(reinterpret_cast<const u8*>(smaller.data.data())), 4);
}

TEST(MaterialDdsTest, CombinedFileReadsInAnIndependentReader)
{
    const Combined r = Combine(In(Dds(8, 8, "DXT1", 1, kRed), u"c"), In(Dds(8, 8, "DXA5", 1, kHalf), u"o"),
                               MaterialDdsInput());
    ASSERT_TRUE(r.ok);
    // mkstemp writes the name it picks over the six X's, so this must be a writable array and not
    // a pointer to a literal.
    char path[] = "/tmp/zamta-material-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r.data.data(), r.data.size()), static_cast<ssize_t>(r.data.size()));
    // Closed before the other process opens the file by its name.
    close(fd);
    const std::string out = std::string(path) + ".txt";
    // The timeout ends a reader that hangs. Error output goes into the same file, so a failing
    // reader leaves a line to show with the status. Offsets 8 and 108 are the header's flags and
    // caps words.
    const std::string command =
        "timeout 30 /usr/bin/python3 -c \"import struct,sys; from PIL import Image; d=open(sys.argv[1],'rb').read(); "
        "i=Image.open(sys.argv[1]); print(i.format, i.size[0], i.size[1], i.convert('RGBA').getpixel((3,5)), "
        "hex(struct.unpack_from('<I',d,8)[0]), hex(struct.unpack_from('<I',d,108)[0]))\" " +
        std::string(path) + " > " + out + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // Both files are removed before the checks, because a failing ASSERT_EQ leaves the function at
    // once.
    std::remove(path);
    std::remove(out.c_str());
    ASSERT_EQ(status, 0) << line;
    // Pixel (3, 5) lies in the lower left block. It shows the colour of the DXT1 image and the
    // 0x80 alpha, 128, of the DXA5 image, so both halves landed where the reader expects them.
    EXPECT_EQ(line, "DDS 8 8 (255, 0, 0, 128) 0xa1007 0x1000");
}

} // namespace
