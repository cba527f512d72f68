/*
 * Reads DDS images held in memory, either by handing out a pointer to one stored mip level or by
 * unpacking the top level into a new RGBA raster. Both paths first run the header check, since the
 * plain field readers take no size and trust the bytes they are given. The decoder walks 4x4
 * blocks in file order, writes them to a temporary buffer padded to whole blocks, then copies the
 * visible part into the raster. Nothing is kept between calls except the log handle.
 */
#include "Gra/GraDds.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Assembles the value byte by byte, lowest first, so the pointer needs no alignment and the host's
// byte order does not matter.
u32 Load32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// Loads the text the same way as the header field, so the two compare directly; text must have at
// least four characters.
u32 FourCc(const char* text) { return Load32(reinterpret_cast<const u8*>(text)); }

// The decoder's own format codes.
enum DecoderCode
{
    CodeNone = 0,
    CodeUncompressed = 1,
    CodeDxt1 = 2,
    CodeDxt2 = 3,
    CodeDxt3 = 4,
    CodeDxt4 = 5,
    CodeDxt5 = 6,
};

int DecoderCodeOf(u32 fourCc)
{
    if (fourCc == 0)
        return CodeUncompressed;
    if (fourCc == FourCc("DXT1"))
        return CodeDxt1;
    if (fourCc == FourCc("DXT2"))
        return CodeDxt2;
    if (fourCc == FourCc("DXT3"))
        return CodeDxt3;
    if (fourCc == FourCc("DXT4"))
        return CodeDxt4;
    if (fourCc == FourCc("DXT5"))
        return CodeDxt5;
    return CodeNone;
}

struct Rgba
{
    u8 c[4];
};

// Decodes a colour block into 16 RGBA pixels (4 per row at out, rowBytes apart).
void ColorBlock(const u8* block, bool allowThree, u8* out, size_t rowBytes)
{
    const u32 c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    Rgba colors[4];
    // Expands 5-6-5 bits to bytes by shifting, leaving the low bits zero: a red of 31 becomes 248.
    auto endpoint = [](u32 c) {
        return Rgba{{static_cast<u8>((c >> 11) << 3), static_cast<u8>(((c >> 5) & 63) << 2),
                     static_cast<u8>((c & 31) << 3), 255}};
    };
    colors[0] = endpoint(c0);
    colors[1] = endpoint(c1);
    // The order of the raw endpoint values selects the palette: c0 > c1 gives two blends at
    // thirds, otherwise one midpoint. With allowThree false the order is ignored and the thirds
    // are used.
    if (!allowThree || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            colors[2].c[k] = static_cast<u8>((2 * colors[0].c[k] + colors[1].c[k]) / 3);
            colors[3].c[k] = static_cast<u8>((colors[0].c[k] + 2 * colors[1].c[k]) / 3);
        }
        colors[2].c[3] = colors[3].c[3] = 255;
    } else {
        for (int k = 0; k < 3; ++k)
            colors[2].c[k] = static_cast<u8>((colors[0].c[k] + colors[1].c[k]) / 2);
        colors[2].c[3] = 255;
        colors[3] = Rgba{{0, 255, 255, 0}};
    }
    for (int y = 0; y < 4; ++y) {
        // One byte per row, two bits per pixel, leftmost pixel in the lowest bits: 0xE4 picks
        // colours 0, 1, 2, 3.
        const u32 bits = block[4 + y];
        for (int x = 0; x < 4; ++x)
            std::memcpy(out + y * rowBytes + 4 * x, colors[(bits >> (2 * x)) & 3].c, 4);
    }
}

// Overwrites only the alpha bytes, from four bits per pixel. Multiplying by 17 spreads 0..15 over
// the full 0..255, so 8 becomes 136.
void ExplicitAlpha(const u8* block, u8* out, size_t rowBytes)
{
    for (int y = 0; y < 4; ++y) {
        const u32 row = block[2 * y] | (block[2 * y + 1] << 8);
        for (int x = 0; x < 4; ++x)
            out[y * rowBytes + 4 * x + 3] = static_cast<u8>(((row >> (4 * x)) & 15) * 17);
    }
}

void InterpolatedAlpha(const u8* block, u8* out, size_t rowBytes)
{
    const u32 a0 = block[0], a1 = block[1];
    u32 table[8] = {a0, a1};
    // With a0 > a1 there are six blends between the ends: 255 and 0 give 218 at index 2. Otherwise
    // there are four, 0 and 255 giving 51 at index 2, and the last two entries are fixed at 0 and
    // 255.
    if (a0 > a1) {
        for (u32 i = 1; i <= 6; ++i)
            table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (u32 i = 1; i <= 4; ++i)
            table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    // The 3-bit indices do not align to bytes per row, so they are read as two 24-bit groups of
    // eight pixels. Pixel p = 13 lies in row 3, column 1.
    for (int group = 0; group < 2; ++group) {
        const u8* g = block + 2 + 3 * group;
        const u32 bits = g[0] | (g[1] << 8) | (g[2] << 16);
        for (int k = 0; k < 8; ++k) {
            const int p = 8 * group + k;
            out[(p / 4) * rowBytes + 4 * (p % 4) + 3] = static_cast<u8>(table[(bits >> (3 * k)) & 7]);
        }
    }
}

} // namespace

// Skips the four leading bytes; the other functions here expect the image start, not this pointer.
const u8* DdsHeader(const u8* image) { return image + 4; }

int DdsWidth(const u8* image) { return static_cast<int>(Load32(image + 16)); }

int DdsHeight(const u8* image) { return static_cast<int>(Load32(image + 12)); }

int DdsFormat(const u8* image)
{
    const u32 code = Load32(image + 84);
    if (code == FourCc("DXT1"))
        return DdsFormatDxt1;
    if (code == FourCc("DXT3"))
        return DdsFormatDxt3;
    if (code == FourCc("DXT5"))
        return DdsFormatDxt5;
    if (code == FourCc("DXA5"))
        return DdsFormatDxa5;
    return DdsFormatUnknown;
}

int DdsMipLevelCount(const u8* image)
{
    const u32 count = Load32(image + 28);
    // A stored 0 counts as one level. The clamp keeps huge values from turning negative in the
    // cast and slipping under the upper limit in DdsHeaderValid.
    return count == 0 ? 1 : static_cast<int>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
}

int DdsBlockBytes(int format)
{
    switch (format) {
    case DdsFormatDxt1: case DdsFormatDxa5: return 8;
    case DdsFormatDxt3: case DdsFormatDxt5: return 16;
    default: return 0;
    }
}

bool DdsHeaderValid(const u8* image, size_t size)
{
    // The size test must come before any field is read.
    if (image == nullptr || size < DdsHeaderEnd)
        return false;
    const u32 w = Load32(image + 16), h = Load32(image + 12);
    return w >= 1 && h >= 1 && w <= DdsMaxSide && h <= DdsMaxSide && DdsMipLevelCount(image) <= DdsMaxLevels;
}

// Finds a level by summing the sizes of those before it. For 8x8 DXT1 the levels take 32, 8 and 8
// bytes, so level 2 starts 40 bytes after DdsHeaderEnd. On failure the outputs are left untouched.
bool DdsMipLevelData(const u8* image, size_t size, int level, const u8** data, unsigned* levelSize)
{
    if (!DdsHeaderValid(image, size) || level < 0 || level >= DdsMipLevelCount(image))
        return false;
    const u64 blockBytes = static_cast<u64>(DdsBlockBytes(DdsFormat(image)));
    u64 w = static_cast<u64>(DdsWidth(image)), h = static_cast<u64>(DdsHeight(image));
    u64 offset = DdsHeaderEnd;
    for (int i = 0;; ++i) {
        // Partial blocks are stored whole, so even a 1x1 level occupies one block.
        const u64 bytes = ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
        if (i == level) {
            if (offset + bytes > size)
                return false;
            *data = image + offset;
            *levelSize = static_cast<unsigned>(bytes);
            return true;
        }
        offset += bytes;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
}

PoGraster* GraDecodeDds(const u8* data, size_t size)
{
    if (!DdsHeaderValid(data, size)) {
        ZLOG(sLog, 3, u"GraDecodeDds: bad or short DDS header (%lld bytes)\n", static_cast<long long>(size));
        return nullptr;
    }
    const int code = DecoderCodeOf(Load32(data + 84));
    const int width = DdsWidth(data), height = DdsHeight(data);
    // Rounds up to multiples of 4: a 5x3 image decodes as 8x4, two blocks across and one down.
    const int roundedWidth = (width + 3) & ~3, roundedHeight = (height + 3) & ~3;
    const size_t blockBytes = code == CodeDxt1 ? 8 : (code == CodeDxt3 || code == CodeDxt5) ? 16 : 0;
    const size_t across = static_cast<size_t>(roundedWidth / 4), down = static_cast<size_t>(roundedHeight / 4);
    // Checked before decoding because the block loop does no bounds test of its own.
    if (DdsHeaderEnd + across * down * blockBytes > size) {
        ZLOG(sLog, 3, u"GraDecodeDds: %dx%d image needs %lld bytes, has %lld\n", width, height,
             static_cast<long long>(DdsHeaderEnd + across * down * blockBytes), static_cast<long long>(size));
        return nullptr;
    }
    const size_t rowBytes = static_cast<size_t>(roundedWidth) * 4;
    u8* buffer = static_cast<u8*>(zamta_calloc(rowBytes * roundedHeight, 1, __FILE__, __LINE__,
                                               "m_nWidth * m_nHeight * 4*sizeof( uint8 ) calloc"));
    const u8* block = data + DdsHeaderEnd;
    if (blockBytes != 0) {
        for (size_t j = 0; j < down; ++j)
            for (size_t i = 0; i < across; ++i, block += blockBytes) {
                // Each block row covers four pixel rows, and each block 16 bytes of a row.
                u8* out = buffer + 4 * j * rowBytes + 16 * i;
                if (code == CodeDxt1) {
                    ColorBlock(block, true, out, rowBytes);
                } else {
                    // The first eight bytes hold alpha and the next eight colour; colour goes
                    // first because it resets alpha to 255.
                    ColorBlock(block + 8, false, out, rowBytes);
                    if (code == CodeDxt3)
                        ExplicitAlpha(block, out, rowBytes);
                    else
                        InterpolatedAlpha(block, out, rowBytes);
                }
            }
    }
    PoGraster* raster = NewGraster(width, height, 5, StringIdNull);
    if (raster != nullptr) {
        GrasterDesc& d = raster->desc();
        // A single copy works only when neither the raster's rows nor the decoded buffer carry
        // padding; otherwise each row is cropped to the real width.
        if (d.stride == width * 4 && roundedWidth == width && roundedHeight == height) {
            std::memcpy(d.data, buffer, rowBytes * height);
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(d.row(y), buffer + y * rowBytes, static_cast<size_t>(width) * 4);
        }
    }
    // Reached also when no raster could be made, so the buffer is released and null is returned.
    zamta_free(buffer);
    return raster;
}
