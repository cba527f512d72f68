/*
 * Expands compressed blocks of 4 by 4 pixels into 32-bit words. RenDecompressDxt walks the blocks
 * row by row; for DXT3 and DXT5 it first unpacks 16 alpha values from a block's leading 8 bytes,
 * then ColorBlock merges them with colours looked up in tables built on first use. Blocks are
 * written whole, so the destination needs room for sides rounded up to multiples of 4.
 * RenDecompressDxtChecked tests the sizes and then runs the same decoder.
 */
#include "Gra/RenDecompressDxt.h"

namespace {

// Palette tables indexed by two 6-bit channel values: four-colour and three-colour entries.
struct DxtTables
{
    u8 four[64][64][4];
    u8 three[64][64][4];

    DxtTables()
    {
        for (u32 i = 0; i < 64; ++i)
            for (u32 j = 0; j < 64; ++j) {
                // Widens 6 bits to 8 by repeating the top bits at the bottom, so 63 becomes 255
                // and 32 becomes 130.
                const u32 a = (i << 2) | (i >> 4), b = (j << 2) | (j >> 4);
                four[i][j][0] = static_cast<u8>(a);
                four[i][j][1] = static_cast<u8>(b);
                // Two thirds and one third in 15-bit fixed point. The weights add up to 32768, so
                // equal ends give the same value back; 255 and 0 give 170 and 84.
                four[i][j][2] = static_cast<u8>((a * 21846 + b * 10922) >> 15);
                four[i][j][3] = static_cast<u8>((a * 10922 + b * 21846) >> 15);
                three[i][j][0] = static_cast<u8>(a);
                three[i][j][1] = static_cast<u8>(b);
                three[i][j][2] = static_cast<u8>((a + b) >> 1);
                three[i][j][3] = 0;
            }
    }
};

const DxtTables& Tables()
{
    static const DxtTables tables;
    return tables;
}

u32 Load16(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8); }

// Decodes one colour block into 16 words at out (row stride in words), alpha bits 0.
void ColorBlock(const u8* block, bool allowThree, u32* out, int stride, const u32* alpha)
{
    const u32 c0 = Load16(block), c1 = Load16(block + 2);
    const DxtTables& t = Tables();
    // In DXT1 the order of the two colours selects the palette: the first one greater means four
    // colours, otherwise three and black. DXT3 and DXT5 use four in either order.
    const auto& table = (!allowThree || c0 > c1) ? t.four : t.three;
    // Red and blue have 5 bits and are doubled to index the 6-bit tables: 16 becomes 32.
    const u8* red = table[2 * (c0 >> 11)][2 * (c1 >> 11)];
    const u8* green = table[(c0 >> 5) & 63][(c1 >> 5) & 63];
    const u8* blue = table[2 * (c0 & 31)][2 * (c1 & 31)];
    u32 palette[4];
    for (int k = 0; k < 4; ++k)
        palette[k] = (u32(red[k]) << 16) | (u32(green[k]) << 8) | blue[k];
    for (int y = 0; y < 4; ++y) {
        // One byte holds a line of four pixels, the leftmost in the lowest two bits.
        const u32 bits = block[4 + y];
        for (int x = 0; x < 4; ++x)
            out[y * stride + x] = palette[(bits >> (2 * x)) & 3] | (alpha != nullptr ? alpha[4 * y + x] << 24 : 0);
    }
}

void Dxt3Alpha(const u8* block, u32* alpha)
{
    for (int y = 0; y < 4; ++y) {
        const u32 row = Load16(block + 2 * y);
        // Multiplying by 0x11 repeats the four bits, so 15 becomes 255 and 8 becomes 136.
        for (int x = 0; x < 4; ++x)
            alpha[4 * y + x] = ((row >> (4 * x)) & 15) * 0x11;
    }
}

void Dxt5Alpha(const u8* block, u32* alpha)
{
    const u32 b = block[0], c = block[1];
    u32 a[8] = {b, c};
    // A greater first value gives six steps between the two; otherwise there are four steps plus
    // fixed 0 and 255. With 255 and 0, a[2] is 218.
    if (c < b) {
        a[2] = (b * 28086 + c * 4682) >> 15;
        a[3] = (b * 23406 + c * 9362) >> 15;
        a[4] = (b * 18724 + c * 14044) >> 15;
        a[5] = (b * 14044 + c * 18724) >> 15;
        a[6] = (b * 9362 + c * 23406) >> 15;
        a[7] = (b * 4682 + c * 28086) >> 15;
    } else {
        a[2] = (b * 26214 + c * 6554) >> 15;
        a[3] = (b * 19661 + c * 13107) >> 15;
        a[4] = (b * 13107 + c * 19661) >> 15;
        a[5] = (b * 6554 + c * 26214) >> 15;
        a[6] = 0;
        a[7] = 255;
    }
    // Joins six bytes, lowest first, into 48 bits: pixel p uses the three bits from 3 * p.
    u64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= u64(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        alpha[p] = a[(bits >> (3 * p)) & 7];
}

int BlocksAcross(int width) { return ((width < 4 ? 4 : width) + 3) / 4; }

} // namespace

void RenDecompressDxt(const void* source, unsigned, int width, int height, int kind, u32* destination,
                      int rowLength, bool skipDxt1)
{
    if (kind == RenDxt1 && skipDxt1)
        return;
    const u8* block = static_cast<const u8*>(source);
    const int across = BlocksAcross(width), down = BlocksAcross(height);
    const int stride = kind == RenDxt1 ? (width < 4 ? 4 : width) : rowLength;
    u32 alpha[16];
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            u32* out = destination + static_cast<ptrdiff_t>(4 * by) * stride + 4 * bx;
            if (kind == RenDxt1) {
                ColorBlock(block, true, out, stride, nullptr);
                block += 8;
            } else {
                if (kind == RenDxt3)
                    Dxt3Alpha(block, alpha);
                else
                    Dxt5Alpha(block, alpha);
                ColorBlock(block + 8, false, out, stride, alpha);
                block += 16;
            }
        }
}

bool RenDecompressDxtChecked(const void* source, size_t sourceBytes, int width, int height, int kind,
                             u32* destination, size_t destinationWords, int rowLength, bool skipDxt1)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || width > 65536 ||
        height > 65536)
        return false;
    if (kind == RenDxt1 && skipDxt1)
        return true;
    // In 64 bits, since the largest accepted size needs 2^32 source bytes.
    const s64 across = BlocksAcross(width), down = BlocksAcross(height);
    const s64 blockBytes = kind == RenDxt1 ? 8 : 16;
    if (across * down * blockBytes > static_cast<s64>(sourceBytes))
        return false;
    const s64 stride = kind == RenDxt1 ? (width < 4 ? 4 : width) : rowLength;
    // DXT1 rows lie width words apart, so a width of 6 needs 8 words for its two blocks and is
    // refused.
    if (stride < 4 * across && !(kind == RenDxt1 && across == 1))
        return false;
    // The last written word: the last block row's fourth line, the last block's fourth column.
    const s64 lastWord = (4 * down - 1) * stride + 4 * across - 1;
    // For 8 by 8 pixels with 8-word rows the last word is 63, so 64 words suffice.
    if (stride <= 0 || lastWord >= static_cast<s64>(destinationWords))
        return false;
    RenDecompressDxt(source, static_cast<unsigned>(sourceBytes), width, height, kind, destination, rowLength,
                     skipDxt1);
    return true;
}
