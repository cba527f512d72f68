/*
 * Merges a colour image with an opacity or cutout image into one DXT5 image, or carries colour
 * alone over as DXT1 or DXT5. InfoFromDdsData() checks a file and locates its blocks, Read() keeps
 * the result as an Image, and CombineDiffuseAlphaDds() picks the alpha source, reduces the sizes
 * to what the inputs share, writes a new header and copies compressed block halves without
 * decoding pixels. The result lies in one static buffer, so callers must use or copy it before the
 * next combine.
 */
#include "Material/MaterialDds.h"

#include "Gra/GraDds.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

LogFacilityHandle sLog(u"Material");

const WChar* Printable(const WChar* name) { return name != nullptr ? name : u""; }

u32 Load32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

void Store32(u8* p, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}

// A view into the caller's data, which it does not own. present means only that data was given: an
// image that failed to parse is present with no blocks and zero sides.
struct Image
{
    bool present = false;
    const u8* first = nullptr;
    u32 blocks = 0;
    u32 blockBytes = 0;
    int format = 0;
    int mips = 0;
    int width = 0;
    int height = 0;
};

Image Read(const MaterialDdsInput& in)
{
    Image image;
    if (in.data == nullptr)
        return image;
    image.present = true;
    const u8* header = nullptr;
    if (InfoFromDdsData(in.data, in.size, &header, &image.first, &image.blocks, &image.blockBytes, &image.format,
                        &image.mips)) {
        image.width = DdsWidth(in.data);
        image.height = DdsHeight(in.data);
    }
    return image;
}

// Blocks a level walk of the sides and level count needs.
u64 BlocksForLevels(int width, int height, int levels)
{
    u64 total = 0;
    u64 w = static_cast<u64>(width), h = static_cast<u64>(height);
    for (int i = 0; i < levels; ++i) {
        total += ((w + 3) / 4) * ((h + 3) / 4);
        // Halving rounds up, so a side of 1 stays 1 and further levels still cost a block each. An
        // 8x8 image with 4 levels needs 4 + 1 + 1 + 1 = 7 blocks.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return total;
}

// Shared by all calls; each successful combine overwrites the previous result.
alignas(16) u8 sCombined[MaterialCombineBufferBytes];

} // namespace

// The outputs are zeroed before any test, so a failed call leaves null pointers and zero counts.
// On success the pointers lead into data and live no longer than it does.
bool InfoFromDdsData(const u8* data, size_t size, const u8** header, const u8** firstBlock, u32* blockCount,
                     u32* blockBytes, int* format, int* mipCount)
{
    *header = nullptr;
    *firstBlock = nullptr;
    *blockCount = 0;
    *blockBytes = 0;
    *format = 0;
    *mipCount = 0;
    if (data == nullptr)
        return false;
    if (!DdsHeaderValid(data, size)) {
        ZLOG(sLog, 2, u"MaterialFunctions::InfoFromDdsData: short or bad DDS header (%d bytes)\n",
             static_cast<int>(size));
        return false;
    }
    const int f = DdsFormat(data);
    const int bytes = DdsBlockBytes(f);
    // The block size divides the payload below. That division drops a partial last block: 40
    // payload bytes in 16-byte blocks count as 2.
    if (bytes == 0) {
        ZLOG(sLog, 2,
             u"MaterialFunctions::InfoFromDdsData just averted a divide-by-zero in material logged just before this.\n");
        return false;
    }
    *header = DdsHeader(data);
    *firstBlock = *header + 124;
    *blockBytes = static_cast<u32>(bytes);
    *blockCount = static_cast<u32>((size - DdsHeaderEnd) / static_cast<size_t>(bytes));
    *format = f;
    *mipCount = DdsMipLevelCount(data);
    return true;
}

bool CombineDiffuseAlphaDds(const MaterialDdsInput& colorIn, const MaterialDdsInput& opacityIn,
                            const MaterialDdsInput& cutoutIn, const u8** out, u32* outSize, bool* hasAlpha)
{
    *out = nullptr;
    *outSize = 0;
    *hasAlpha = false;
    // A cutout alone is not enough, even though it can serve as the alpha source beside a colour
    // image.
    if (colorIn.data == nullptr && opacityIn.data == nullptr) {
        ZLOG(sLog, 2, u"If you don't pass in color, you must pass in opacity! (%s : %s : %s)\n",
             Printable(colorIn.name), Printable(opacityIn.name), Printable(cutoutIn.name));
        return false;
    }
    MaterialDdsInput cutoutUsed = cutoutIn;
    if (opacityIn.data != nullptr && cutoutIn.data != nullptr) {
        ZLOG(sLog, 3, u"Material has both opacity (%s) and cutout (%s), ignoring cutout", Printable(opacityIn.name),
             Printable(cutoutIn.name));
        // Cleared entirely, so that the ignored cutout cannot shrink the block count, levels or
        // sides found below.
        cutoutUsed = MaterialDdsInput();
    }
    const Image color = Read(colorIn);
    const Image opacity = Read(opacityIn);
    const Image cutout = Read(cutoutUsed);
    // Format mismatches here and in the loop below are only logged; the combine goes on.
    if (color.present && (color.format == DdsFormatUnknown || color.format == DdsFormatDxa5))
        ZLOG(sLog, 2, u"tag=a50b1b1e Texture format error: %s is Dxa5 but should not be.\n", Printable(colorIn.name));
    const std::pair<const Image*, const WChar*> alphas[] = {{&opacity, opacityIn.name}, {&cutout, cutoutUsed.name}};
    for (const auto& pair : alphas)
        if (pair.first->present && pair.first->format != DdsFormatDxa5 && pair.first->format != DdsFormatUnknown)
            ZLOG(sLog, 2, u"tag=9892bb45 Texture format error: %s is not Dxa5 but should be.\n", Printable(pair.second));
    // With neither image given this refers to the absent cutout, and withAlpha becomes false.
    const Image& alpha = opacity.present ? opacity : cutout;
    const bool withAlpha = alpha.present;
    const int outFormat = withAlpha || color.format == DdsFormatDxt5 ? DdsFormatDxt5 : DdsFormatDxt1;
    const u32 outBlockBytes = static_cast<u32>(DdsBlockBytes(outFormat));

    u32 blocks = 0;
    int mips = 0;
    int width = 0, height = 0;
    bool first = true;
    for (const Image* image : {&color, &opacity, &cutout}) {
        if (!image->present)
            continue;
        // The smallest nonzero count wins, so 2048 colour blocks with 512 opacity blocks give 512.
        if (image->blocks != 0 && (blocks == 0 || image->blocks < blocks))
            blocks = image->blocks;
        if (image->mips != 0 && (mips == 0 || image->mips < mips))
            mips = image->mips;
        // Zero sides do count, unlike zero blocks and levels: a colour image that failed to parse
        // brings both sides to 0, and the consistency test below rejects the set.
        width = first ? image->width : std::min(width, image->width);
        height = first ? image->height : std::min(height, image->height);
        first = false;
    }
    if (withAlpha && alpha.blocks == 0) {
        ZLOG(sLog, 2, u"Material alpha image %s has no blocks\n",
             Printable(opacity.present ? opacityIn.name : cutoutUsed.name));
        return false;
    }
    // Computed in 64 bits, as the product of two 32-bit values could wrap and slip past the size
    // test that guards the fixed buffer.
    const u64 total = static_cast<u64>(outBlockBytes) * blocks + DdsHeaderEnd;
    if (total > MaterialCombineBufferBytes) {
        ZLOG(sLog, 2, u"Material output size too big: %d bytes from %s:%s:%s\n", static_cast<int>(total),
             Printable(colorIn.name), Printable(cutoutUsed.name), Printable(opacityIn.name));
        return false;
    }
    // The header written below must describe levels that the written blocks hold.
    if (width < 1 || height < 1 || mips < 1 || BlocksForLevels(width, height, mips) > blocks) {
        ZLOG(sLog, 2, u"Material images %s:%s:%s do not make a consistent DDS image (%dx%d, %d levels, %d blocks)\n",
             Printable(colorIn.name), Printable(cutoutUsed.name), Printable(opacityIn.name), width, height, mips,
             static_cast<int>(blocks));
        return false;
    }
    u8* buffer = sCombined;
    // The buffer still holds the previous result, and header fields not stored below must read as
    // zero.
    std::memset(buffer, 0, DdsHeaderEnd);
    std::memcpy(buffer, "DDS ", 4);
    Store32(buffer + 4, 124);
    Store32(buffer + 8, 0xA1007);
    // DDS stores the height before the width.
    Store32(buffer + 12, static_cast<u32>(height));
    Store32(buffer + 16, static_cast<u32>(width));
    Store32(buffer + 20, static_cast<u32>(width) * static_cast<u32>(height));
    Store32(buffer + 28, static_cast<u32>(mips));
    Store32(buffer + 76, 32);
    Store32(buffer + 80, 4);
    std::memcpy(buffer + 84, outFormat == DdsFormatDxt5 ? "DXT5" : "DXT1", 4);
    Store32(buffer + 88, 16);
    Store32(buffer + 108, 0x1000);

    u8* block = buffer + DdsHeaderEnd;
    bool allOpaque = true, allTransparent = true;
    for (u32 i = 0; i < blocks; ++i, block += outBlockBytes) {
        if (withAlpha) {
            // The first 8 bytes of a DXT5 block hold its alpha and the last 8 its colour, so the
            // halves can come from different files.
            std::memcpy(block, alpha.first + static_cast<size_t>(i) * alpha.blockBytes, 8);
            // Without colour, all bits set makes both end colours white, so every index yields
            // white.
            if (!color.present || color.blockBytes == 0)
                std::memset(block + 8, 0xFF, 8);
            else
                std::memcpy(block + 8, color.first + static_cast<size_t>(i) * color.blockBytes + (color.blockBytes - 8),
                            8);
            continue;
        }
        const u8* source = color.first + static_cast<size_t>(i) * color.blockBytes;
        if (outFormat == DdsFormatDxt5) {
            // With all index bits zero, each pixel takes the first alpha byte. Bytes FF FF then
            // zeros mean 255 throughout; 00 01 or 00 00 then zeros mean 0. Other encodings of
            // uniform alpha are not recognised and count as real alpha. One block that breaks both
            // patterns makes hasAlpha true, while an image wholly opaque or wholly transparent
            // reports no alpha though the output stays DXT5.
            const u32 w0 = Load32(source), w1 = Load32(source + 4);
            allOpaque = allOpaque && w0 == 0x0000FFFF && w1 == 0;
            allTransparent = allTransparent && (w0 == 0x00000100 || w0 == 0) && w1 == 0;
        }
        // A DXT3 colour block keeps its colour half in its last 8 bytes.
        std::memcpy(block, source + (color.blockBytes > outBlockBytes ? color.blockBytes - outBlockBytes : 0),
                    std::min(outBlockBytes, color.blockBytes));
    }
    *hasAlpha = withAlpha || (color.format == DdsFormatDxt5 && !(allOpaque || allTransparent));
    *out = buffer;
    *outSize = static_cast<u32>(total);
    return true;
}
