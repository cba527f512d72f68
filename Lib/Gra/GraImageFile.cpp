/*
 * Turns image file contents held in memory into format-5 rasters and writes rasters out as PNG or
 * JPEG. LoadGraster picks a decoder from the name's extension, then converts the result if another
 * format is wanted; the PNG, JPEG, TGA and RAW decoders get their raster from NewRgbaRaster, which
 * applies the size limits. GraSaveGraster goes the other way, through a temporary format-5 copy
 * handed to WritePng or WriteJpeg. libpng and libjpeg report errors by jumping to a setjmp point,
 * so what must be freed after a jump is recorded in the function that called setjmp, not in its
 * helpers.
 */
#include "Gra/GraImageFile.h"

#include "Fid/Fid.h"
#include "Gra/GraDds.h"
#include "Gra/GraJpeg.h"
#include "Gra/GraPixels.h"
#include "Gra/GraTimer.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Utf8.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Frees a tracked raw block when it leaves scope.
struct RawBlock
{
    void* data = nullptr;
    RawBlock() = default;
    // A copy would free the same block a second time, so copying is ruled out.
    RawBlock(const RawBlock&) = delete;
    RawBlock& operator=(const RawBlock&) = delete;
    ~RawBlock()
    {
        if (data != nullptr)
            zamta_free(data);
    }
    template <class T>
    T* as() const
    {
        return static_cast<T*>(data);
    }
};

// A raster of width by height in format 5, or null when the size is refused.
PoGraster* NewRgbaRaster(s64 width, s64 height, const StringId& tag)
{
    // The side tests come first, so the s64 product cannot overflow. 16384 x 8192 is exactly the
    // largest pixel count accepted; 16384 x 8193 passes both side tests and fails the last one.
    // GraDecodeRaw relies on the refusal of a zero height when its data is shorter than one row.
    if (width <= 0 || height <= 0 || width > GraMaxImageSide || height > GraMaxImageSide ||
        width * height > GraMaxImagePixels)
        return nullptr;
    return NewGraster(static_cast<int>(width), static_cast<int>(height), 5, tag);
}

// --- PNG ------------------------------------------------------------------------------------

struct PngSource
{
    const u8* data;
    size_t size;
    // Offset of the next unread byte. It must not exceed size, because PngRead subtracts it from
    // size in unsigned arithmetic.
    size_t position;
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what is left, rather than adding count to position, cannot wrap. png_error
    // does not return, so the copy runs only when the whole request can be met.
    if (count > source->size - source->position)
        png_error(png, "Read Error");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// libpng must not get control back after a fatal error, so this ends in a jump to the setjmp of
// GraDecodePng or WritePng, where the cleanup is done.
void PngError(png_structp png, png_const_charp message)
{
    ZLOG(sLog, 3, u"PNG error: %a\n", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The rows of a decoded PNG, freed with the decoder's state.
struct PngRows
{
    RawBlock pixels;
    RawBlock rows;
    // Volatile because it is written after setjmp and read after the jump. It does not own the
    // raster: after a success it still points at the raster being returned, and destruction leaves
    // that alone.
    PoGraster* volatile raster = nullptr;
};

// Runs under the setjmp of GraDecodePng, so a libpng error leaves this function without running
// destructors here. That is why the raster and both blocks are recorded in the caller's PngRows as
// soon as they exist.
PoGraster* DecodePngRows(png_structp png, png_infop info, PngRows& buffers, const StringId& tag)
{
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // These requests steer gray, palette, low-bit and 16-bit images towards 8 bits per channel
    // with three colour channels, plus alpha where the file supplies it. They must precede
    // png_read_update_info, which settles the output layout.
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Asked for after the update, so it describes the transformed rows: 100 pixels in 400 bytes
    // give 4 channels, in 300 bytes 3.
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (width == 0 || height == 0 || rowBytes % width != 0)
        return nullptr;
    const size_t channels = rowBytes / width;
    if (channels != 3 && channels != 4) {
        ZLOG(sLog, 3, u"PNG with %d channels refused\n", static_cast<int>(channels));
        return nullptr;
    }
    // The size limits are applied here, before the two buffers below are sized from width and
    // height.
    PoGraster* raster = NewRgbaRaster(width, height, tag);
    if (raster == nullptr)
        return nullptr;
    buffers.raster = raster;
    // The whole image is buffered because an interlaced PNG fills its rows over several passes;
    // png_read_image runs them all and needs a pointer to each row.
    buffers.pixels.data = zamta_malloc(rowBytes * height, __FILE__, __LINE__, "png_byte[ rowBytes * height ]", 0);
    buffers.rows.data = zamta_malloc(sizeof(png_bytep) * height, __FILE__, __LINE__, "void * [ height ]", 0);
    png_bytep* rows = buffers.rows.as<png_bytep>();
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = buffers.pixels.as<u8>() + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    GrasterDesc& d = raster->desc();
    for (png_uint_32 y = 0; y < height; ++y) {
        const u8* s = rows[y];
        u8* out = d.row(static_cast<int>(y));
        if (channels == 4) {
            std::memcpy(out, s, static_cast<size_t>(width) * 4);
        } else {
            for (png_uint_32 x = 0; x < width; ++x, s += 3, out += 4) {
                out[0] = s[0];
                out[1] = s[1];
                out[2] = s[2];
                out[3] = 255;
            }
        }
    }
    return raster;
}

// --- TGA ------------------------------------------------------------------------------------

u32 Load16(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8); }

} // namespace

PoGraster* GraDecodePng(const u8* data, size_t size, const StringId& tag)
{
    if (data == nullptr || size < 8)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // Reading starts behind the 8 signature bytes, and png_set_sig_bytes below tells libpng so;
    // the two eights must agree. The size check above keeps this position within the data.
    PngSource source{data, size, 8};
    // Holds what the decoding made, so that a jump out of libpng frees it.
    PngRows buffers;
    // Control comes here again, with a non-zero value, when PngError jumps. The raster has to be
    // released by hand because PngRows does not own it.
    if (setjmp(png_jmpbuf(png)) != 0) {
        if (buffers.raster != nullptr)
            buffers.raster->deleteMe();
        png_destroy_read_struct(&png, &info, &endInfo);
        return nullptr;
    }
    png_set_user_limits(png, GraMaxImageSide, GraMaxImageSide);
    png_set_read_fn(png, &source, PngRead);
    png_set_sig_bytes(png, 8);
    PoGraster* made = DecodePngRows(png, info, buffers, tag);
    png_destroy_read_struct(&png, &info, &endInfo);
    return made;
}

// An 18-byte header is followed by pixels in B, G, R or B, G, R, A order. Type 2 pixels are used
// where they lie; type 10 is first unpacked into a temporary block, so one copy loop at the end
// serves both. Refusing a non-zero first byte lets the pixel data be taken to start right behind
// the header.
PoGraster* GraDecodeTga(const u8* data, size_t size, const StringId& tag)
{
    if (data == nullptr || size < 18) {
        ZLOG(sLog, 3, u"TGA header format %d bits %d size %dx%d but only %d bytes of data.\n", 0, 0, 0, 0,
             static_cast<int>(size));
        return nullptr;
    }
    if (data[0] != 0) {
        ZLOG(sLog, 3, u"TGA data is invalid (header byte not 0)\n");
        return nullptr;
    }
    const int type = data[2];
    const int depth = data[16] & 0x3F;
    // Both sides are stored low byte first: the bytes 0 and 2 give 512.
    const int width = static_cast<int>(Load16(data + 12)), height = static_cast<int>(Load16(data + 14));
    if ((type != 2 && type != 10) || (depth != 24 && depth != 32)) {
        ZLOG(sLog, 3, u"TGA data is invalid (not 32-bit BGRA or 24-bit BGR format)\n");
        return nullptr;
    }
    const bool topFirst = (data[17] & 0x20) != 0;
    const size_t bpp = static_cast<size_t>(depth / 8);
    const size_t pixels = static_cast<size_t>(width) * height;
    const u8* body = data + 18;
    const size_t bodySize = size - 18;
    RawBlock unpacked;
    const u8* source = body;
    if (type == 2) {
        // A zero side needs no bytes and passes here; NewRgbaRaster refuses it later.
        if (bodySize < pixels * bpp) {
            ZLOG(sLog, 3, u"TGA header format %d bits %d size %dx%d but only %d bytes of data.\n", type, depth, width,
                 height, static_cast<int>(size));
            return nullptr;
        }
    } else {
        ZLOG(sLog, 4, u"Decompressing TGA data format %d (%dx%d)\n", depth, width, height);
        // Checked ahead of the allocation, because NewRgbaRaster applies the limits only after the
        // unpacking.
        if (pixels == 0 || static_cast<s64>(pixels) > GraMaxImagePixels)
            return nullptr;
        unpacked.data = zamta_malloc(pixels * bpp, __FILE__, __LINE__, "unsigned char", 0);
        u8* out = unpacked.as<u8>();
        size_t done = 0, at = 0;
        while (done < pixels && at < bodySize) {
            const u8 header = body[at++];
            // A header of 128 or more repeats one stored pixel header - 127 times; a smaller one
            // is followed by header + 1 stored pixels. So 131 writes one pixel 4 times, and 2
            // copies 3 pixels.
            const bool run = header >= 128;
            size_t count = run ? static_cast<size_t>(header - 128) + 1 : static_cast<size_t>(header) + 1;
            const size_t needed = run ? bpp : count * bpp;
            // needed is worked out before count is clipped, so a packet must be present in full
            // even if its tail falls outside the image. Data that stops inside a packet is
            // refused, and RawBlock frees the output.
            if (bodySize - at < needed) {
                ZLOG(sLog, 3, u"TGA compressed data overruns buffer -- truncated file?\n");
                return nullptr;
            }
            size_t extra = 0;
            // With 5 pixels left, a packet of 8 is cut to 5 and extra becomes 3, which keeps the
            // writes inside the block. The excess is logged and ends the loop, but the image is
            // kept.
            if (count > pixels - done) {
                extra = count - (pixels - done);
                count = pixels - done;
            }
            if (run) {
                for (size_t i = 0; i < count; ++i)
                    std::memcpy(out + (done + i) * bpp, body + at, bpp);
                at += bpp;
            } else {
                std::memcpy(out + done * bpp, body + at, count * bpp);
                at += needed;
            }
            done += count;
            if (extra != 0) {
                ZLOG(sLog, 3, u"Error at end of compressed TGA: %d extra pixels in compressed data.\n",
                     static_cast<int>(extra));
                break;
            }
        }
        // Data that ends between two packets leaves the remaining pixels zero. At 24 bits they
        // come out opaque black, since alpha is set to 255 below; at 32 bits their alpha is 0.
        if (done < pixels)
            std::memset(out + done * bpp, 0, (pixels - done) * bpp);
        source = out;
    }
    PoGraster* raster = NewRgbaRaster(width, height, tag);
    if (raster == nullptr)
        return nullptr;
    GrasterDesc& d = raster->desc();
    for (int y = 0; y < height; ++y) {
        // Raster rows run from the top. In a bottom-first file of height 4, raster row 0 is
        // therefore taken from file row 3.
        const u8* s = source + static_cast<size_t>(topFirst ? y : height - 1 - y) * width * bpp;
        u8* out = d.row(y);
        for (int x = 0; x < width; ++x, s += bpp, out += 4) {
            // Swaps the first and third bytes to get from the file's B, G, R to the raster's R, G,
            // B.
            out[0] = s[2];
            out[1] = s[1];
            out[2] = s[0];
            out[3] = bpp == 4 ? s[3] : 255;
        }
    }
    return raster;
}

// RAW data has no header, so its shape comes from the name and the size. "ground256a.raw" with
// 262144 bytes gives width 256, 4 channels and height 262144 / 1024 = 256. Bytes behind the last
// whole row are ignored.
PoGraster* GraDecodeRaw(const WChar* name, const u8* data, size_t size, const StringId& tag)
{
    if (name == nullptr || data == nullptr)
        return nullptr;
    const WChar* dot = nullptr;
    const WChar* end = name;
    for (; *end != 0; ++end)
        if (*end == u'.')
            dot = end;
    // The last run of digits.
    const WChar* last = nullptr;
    // A digit starts a run when no digit stands before it. The scan covers the whole name, folders
    // included, and the later run wins: "64/map_128.raw" gives 128, "map_128_2.raw" gives 2.
    for (const WChar* p = name; p < end; ++p)
        if (*p >= u'0' && *p <= u'9' && (p == name || p[-1] < u'0' || p[-1] > u'9'))
            last = p;
    s64 width = 0;
    if (last != nullptr) {
        for (const WChar* p = last; *p >= u'0' && *p <= u'9'; ++p) {
            width = width * 10 + (*p - u'0');
            // Testing after each digit stops a long run well before width could overflow.
            if (width > GraMaxImageSide) {
                ZLOG(sLog, 3, u"RAW width in '%s' refused\n", name);
                return nullptr;
            }
        }
    }
    // Without a dot the last character of the name is the marker. The comparison with name covers
    // a name that is empty or begins with its only dot.
    const WChar* marker = dot != nullptr ? dot - 1 : end - 1;
    const int channels = (marker >= name && (*marker == u'a' || *marker == u'A')) ? 4 : 3;
    // Must precede the division below. It catches names without digits as well as a run of zeros.
    if (width == 0) {
        ZLOG(sLog, 3, u"RAW name '%s' gives no width\n", name);
        return nullptr;
    }
    const s64 height = static_cast<s64>(size) / (width * channels);
    PoGraster* raster = NewRgbaRaster(width, height, tag);
    if (raster == nullptr) {
        ZLOG(sLog, 3, u"RAW data of %lld bytes for '%s' refused\n", static_cast<long long>(size), name);
        return nullptr;
    }
    GrasterDesc& d = raster->desc();
    const u8* s = data;
    for (int y = 0; y < d.height; ++y) {
        u8* out = d.row(y);
        if (channels == 4) {
            std::memcpy(out, s, static_cast<size_t>(width) * 4);
            s += width * 4;
        } else {
            for (int x = 0; x < d.width; ++x, s += 3, out += 4) {
                out[0] = s[0];
                out[1] = s[1];
                out[2] = s[2];
                out[3] = 255;
            }
        }
    }
    return raster;
}

namespace {

// What a JPEG decode made, freed after a jump out of libjpeg.
struct JpegDecode
{
    // Both pointers are set after setjmp and read after a possible jump, hence volatile.
    PoGraster* volatile raster = nullptr;
    void* volatile scanline = nullptr;
};

// Works under the setjmp of GraDecodeJpeg. Whether it returns false or is left by a jump, the
// caller frees what state records, so each allocation is stored there before the next libjpeg
// call.
bool DecodeJpegRows(jpeg_decompress_struct& cinfo, JpegDecode& state, const StringId& tag)
{
    if (!GraJpegStart(&cinfo, true))
        return false;
    const int width = static_cast<int>(cinfo.output_width);
    const int components = cinfo.output_components;
    PoGraster* raster = NewRgbaRaster(width, cinfo.output_height, tag);
    state.raster = raster;
    if (raster == nullptr)
        return false;
    GrasterDesc& d = raster->desc();
    // Four components arise only when GraJpegStart could ask libjpeg for RGBA. Otherwise rows of
    // one or three components pass through a scanline buffer and GraJpegStoreRow.
    if (components == 4) {
        // R, G, B, 255 straight into the raster's rows, several at a time.
        JSAMPROW rows[16];
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            // If each request is met in full, 40 rows are read as 16, 16 and 8. libjpeg may
            // deliver fewer than asked, so y is taken afresh from output_scanline every round.
            const int n = std::min(16, d.height - y);
            for (int i = 0; i < n; ++i)
                rows[i] = d.row(y + i);
            if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0)
                return false;
        }
    } else {
        JSAMPROW row = static_cast<u8*>(zamta_malloc(static_cast<size_t>(components) * width, __FILE__, __LINE__,
                                                     "Byte [ components * width ]", 0));
        state.scanline = row;
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                return false;
            GraJpegStoreRow(row, components, width, 5, d.row(y));
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

PoGraster* GraDecodeJpeg(const u8* data, size_t size, const StringId& tag)
{
    if (data == nullptr || size == 0)
        return nullptr;
    jpeg_decompress_struct cinfo;
    GraJpegError error;
    cinfo.err = GraJpegErrorManager(error);
    jpeg_create_decompress(&cinfo);
    JpegDecode state;
    // Stays false when a jump leaves DecodeJpegRows early. Success, refusal and jump all continue
    // with the cleanup below, which uses this flag to decide whether the raster survives.
    volatile bool done = false;
    if (setjmp(error.jump) == 0) {
        GraJpegMemorySource(&cinfo, data, size);
        done = DecodeJpegRows(cinfo, state, tag);
    }
    jpeg_destroy_decompress(&cinfo);
    if (state.scanline != nullptr)
        zamta_free(state.scanline);
    PoGraster* raster = state.raster;
    if (!done && raster != nullptr) {
        raster->deleteMe();
        raster = nullptr;
    }
    return raster;
}

bool GraHasExtension(const WChar* name, const WChar* extension)
{
    if (name == nullptr)
        return false;
    const WChar* dot = nullptr;
    for (const WChar* p = name; *p != 0; ++p)
        if (*p == u'.')
            dot = p;
    if (dot == nullptr)
        return false;
    const WChar* a = dot + 1;
    const WChar* b = extension;
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const WChar ca = (*a >= u'A' && *a <= u'Z') ? static_cast<WChar>(*a + 32) : *a;
        const WChar cb = (*b >= u'A' && *b <= u'Z') ? static_cast<WChar>(*b + 32) : *b;
        if (ca != cb)
            return false;
    }
    // Both texts must end together, so "jpeg" does not match "jpg". Only the letters A to Z are
    // folded.
    return *a == 0 && *b == 0;
}

// The extension alone selects the decoder; the contents are not tried with another one. A null
// file name matches no extension and so gives null.
PoGraster* LoadGraster(const GraLoadRequest& request)
{
    const WChar* tagText = request.tag.isNull() ? u"(null)" : request.tag.chars();
    ZLOG(sLog, 4, u"LoadGraster for filename '%s' from %s.\n", request.fileName != nullptr ? request.fileName : u"",
         tagText);
    FidSystemScope system;
    const WChar* name = request.fileName;
    PoGraster* decoded = nullptr;
    if (GraHasExtension(name, u"raw"))
        decoded = GraDecodeRaw(name, request.data, request.dataSize, request.tag);
    else if (GraHasExtension(name, u"png"))
        decoded = GraDecodePng(request.data, request.dataSize, request.tag);
    else if (GraHasExtension(name, u"jpg") || GraHasExtension(name, u"jpeg")) {
        WChar label[64];
        SnprintfU(label, 64, u"Time to load jpg of size %d", static_cast<int>(request.dataSize));
        // Lives only inside this branch, so the format conversion further down falls outside its
        // lifetime. The label is declared before it and therefore outlives it.
        GraTimer timer(PlatformDefaultTimeClock(), label);
        decoded = GraDecodeJpeg(request.data, request.dataSize, request.tag);
    }
    else if (GraHasExtension(name, u"dds"))
        decoded = GraDecodeDds(request.data, request.dataSize);
    else if (GraHasExtension(name, u"tga"))
        decoded = GraDecodeTga(request.data, request.dataSize, request.tag);
    if (decoded == nullptr)
        return nullptr;
    PoGraster* result = decoded;
    // The decoders already deliver format 5, so that target returns the decoded raster itself.
    // Other targets need a second raster, and the decoded one is released whether or not that
    // could be made.
    if (request.targetFormat != 5) {
        const GrasterDesc& d = decoded->desc();
        result = NewGraster(d.width, d.height, request.targetFormat, request.tag);
        if (result != nullptr)
            GraConvert(d, result->desc(), 0, request.alphaThreshold, -1);
        decoded->deleteMe();
        if (result == nullptr)
            return nullptr;
    }
    result->setFileName(name);
    return result;
}

namespace {

// The path of a written file as UTF-8: the name as it is when it names a drive or starts with
// '/', else the root folder, "/" and the name.
bool WrittenFilePath(const WChar* name, char* out, size_t capacity, size_t wideCapacity)
{
    WChar path[1000];
    // Keeps the bound within path. At up to three UTF-8 bytes per 16-bit character, 1000
    // characters fit WritePng's 4000 bytes and 192 fit WriteJpeg's 1000.
    if (wideCapacity > 1000)
        wideCapacity = 1000;
    // The test of name[0] keeps name[1] from being read when the name is empty.
    if (name[0] == u'/' || (name[0] != 0 && name[1] == u':'))
        SnprintfU(path, wideCapacity, u"%s", name);
    else
        SnprintfU(path, wideCapacity, u"%s/%s", ZamtaRootPath(), name);
    return WcharsToUtf8(out, capacity, path) > 0;
}

// The descriptor must be format 5, four bytes per pixel, as GraSaveGraster prepares it. Without
// alpha the fourth byte is skipped and rows are packed to three bytes per pixel.
bool WritePng(const GrasterDesc& d, const WChar* name, bool withAlpha)
{
    char path[4000];
    if (!WrittenFilePath(name, path, sizeof path, 1000))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(d.width) * (withAlpha ? 4 : 3);
    RawBlock row;
    // Allocated before setjmp, so the pointer does not change between setjmp and a jump, and the
    // destructor frees the block on either way out.
    row.data = zamta_malloc(rowBytes == 0 ? 1 : rowBytes, __FILE__, __LINE__, "png_byte[ rowBytes ]", 0);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    // A short write raises png_error, which jumps back to the setjmp above, where the file is
    // closed and false returned.
    png_set_write_fn(
        png, file, [](png_structp p, png_bytep data, png_size_t length) {
            if (std::fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(p))) != length)
                png_error(p, "Write Error");
        },
        [](png_structp p) { std::fflush(static_cast<FILE*>(png_get_io_ptr(p))); });
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(d.width), static_cast<png_uint_32>(d.height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_packing(png);
    u8* out = row.as<u8>();
    for (int y = 0; y < d.height; ++y) {
        const u8* s = d.row(y);
        u8* o = out;
        for (int x = 0; x < d.width; ++x, s += 4) {
            *o++ = s[0];
            *o++ = s[1];
            *o++ = s[2];
            if (withAlpha)
                *o++ = s[3];
        }
        png_write_row(png, out);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    return std::fclose(file) == 0;
}

// Takes a format-5 descriptor too, and drops its alpha because the output is plain RGB. Errors
// arrive through the jump in error, set off by the handler that GraJpegErrorManager installs.
bool WriteJpeg(const GrasterDesc& d, const WChar* name, int quality)
{
    char path[1000];
    if (!WrittenFilePath(name, path, sizeof path, 192))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    jpeg_compress_struct cinfo;
    GraJpegError error;
    cinfo.err = GraJpegErrorManager(error);
    jpeg_create_compress(&cinfo);
    RawBlock row;
    row.data = zamta_malloc(static_cast<size_t>(d.width) * 3 + 1, __FILE__, __LINE__, "Byte[ rowBytes ]", 0);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        return false;
    }
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(d.width);
    cinfo.image_height = static_cast<JDIMENSION>(d.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW out = row.as<u8>();
    for (int y = 0; y < d.height; ++y) {
        const u8* s = d.row(y);
        for (int x = 0; x < d.width; ++x) {
            // Packs four bytes to three: pixel 2 moves from bytes 8 to 10 to bytes 6 to 8.
            out[3 * x] = s[4 * x];
            out[3 * x + 1] = s[4 * x + 1];
            out[3 * x + 2] = s[4 * x + 2];
        }
        jpeg_write_scanlines(&cinfo, &out, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

} // namespace

bool GraEncodeJpegRgb(const u8* rgb, int width, int height, int stride, int quality, std::vector<u8>& out)
{
    out.clear();
    if (rgb == nullptr || width <= 0 || height <= 0 || width > GraMaxImageSide || height > GraMaxImageSide)
        return false;
    FidSystemScope system;
    jpeg_compress_struct cinfo;
    GraJpegError error;
    cinfo.err = GraJpegErrorManager(error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // A quality outside the range is pulled in rather than refused: 0 becomes 1, 150 becomes 100.
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        // The caller's rows go to libjpeg without a copy, so stride may include padding but each
        // row must hold width * 3 bytes. The cast is there because libjpeg's row type is not
        // const; compression only reads the row.
        JSAMPROW row = const_cast<u8*>(rgb + static_cast<ptrdiff_t>(y) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Must follow jpeg_finish_compress, which stores the final address and length. jpeg_mem_dest
    // allocates with malloc, hence std::free.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

bool GraSaveGraster(const PoGraster* raster, const WChar* fileName, bool withAlpha, int jpegQuality)
{
    if (raster == nullptr || fileName == nullptr)
        return false;
    FidSystemScope system;
    const bool png = GraHasExtension(fileName, u"png");
    const bool jpg = GraHasExtension(fileName, u"jpg");
    if (!png && !jpg)
        return false;
    const GrasterDesc& source = raster->desc();
    // Only these formats convert to format 5; others would leave the copy unwritten.
    const int f = source.format;
    if (f != 2 && (f < 5 || f > 8))
        return false;
    // Both writers read format 5 only, so even a format-5 source goes through a copy, and the
    // source stays untouched.
    PoGraster* copy = NewGraster(source.width, source.height, 5, StringIdNull);
    if (copy == nullptr)
        return false;
    GraConvert(source, copy->desc(), 0, 255, -1);
    const bool written =
        png ? WritePng(copy->desc(), fileName, withAlpha) : WriteJpeg(copy->desc(), fileName, jpegQuality);
    copy->deleteMe();
    return written;
}

void GraAssetFileName(StringId& out, const StringId& name)
{
    const WChar* text = name.chars() != nullptr ? name.chars() : u"";
    // "hat.png" stays as it is and "hat" becomes "hat.dds". An extension not listed here counts as
    // part of the name: "hat.v2" becomes "hat.v2.dds".
    const bool picture = GraHasExtension(text, u"jpg") || GraHasExtension(text, u"jpeg") ||
                         GraHasExtension(text, u"png") || GraHasExtension(text, u"tga");
    WChar buffer[1024];
    SnprintfU(buffer, 1024, u"%s%s", text, picture ? u"" : u".dds");
    out = GetStringId(buffer);
}
