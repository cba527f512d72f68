// Raster operations and decoders beside well-known peers on the same data: pixman for
// conversions, the 2:1 halving, alpha blending and mask drawing; libsquish for DXT decoding; libpng's
// simplified API, TurboJPEG and stb_image for PNG and JPEG decoding.
#include "Gra/GraColor.h"
#include "Gra/GraDds.h"
#include "Gra/GraImageFile.h"
#include "Gra/GraPixels.h"
#include "Gra/RenDecompressDxt.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <pixman.h>
#include <png.h>
#include <squish.h>
#include <stb_image.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Throughput is counted in pixels of a square with this side: 1,048,576 per iteration.
constexpr int kSide = 1024;

// Owns a graster filled with a repeatable pattern, so runs and competing libraries start from the
// same bytes. The graster is released through deleteMe, not delete.
struct Owned
{
    explicit Owned(int w, int h, int format) : g(NewGraster(w, h, format, StringIdNull))
    {
        // The first term repeats every 256 bytes and the second shifts it by 7 every 512, so the
        // data is not one short cycle: byte 0 is 0, while byte 512 is 7 because 512 * 131 is a
        // multiple of 256.
        for (int i = 0; i < g->desc().dataSize; ++i)
            g->desc().data[i] = static_cast<u8>(i * 131 + (i >> 9) * 7);
    }
    ~Owned() { g->deleteMe(); }
    GrasterDesc& d() { return g->desc(); }
    PoGraster* g;
};

// Wraps the graster's own memory without copying. The graster must outlive the image, and the
// pixman format must have the same pixel size as the graster's format.
pixman_image_t* PixmanOver(GrasterDesc& d, pixman_format_code_t format)
{
    return pixman_image_create_bits(format, d.width, d.height, reinterpret_cast<uint32_t*>(d.data), d.stride);
}

void GraConvertBench(benchmark::State& state, int from, int to)
{
    Owned s(kSide, kSide, from), d(kSide, kSide, to);
    for (auto _ : state) {
        // Set again on each pass, so every conversion starts with the same destination format.
        d.d().setFormat(to);
        GraConvert(s.d(), d.d(), 0, 255, -1);
        benchmark::DoNotOptimize(d.d().data);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The pixman benchmarks below pair format 5 with a8r8g8b8 and format 8 with x1r5g5b5, so this one
// stands beside BM_Pixman_a8r8g8b8_to_x1r5g5b5.
void BM_GraConvert_5_to_8(benchmark::State& state) { GraConvertBench(state, 5, 8); }
BENCHMARK(BM_GraConvert_5_to_8);

void BM_GraConvert_8_to_5(benchmark::State& state) { GraConvertBench(state, 8, 5); }
BENCHMARK(BM_GraConvert_8_to_5);

// pixman_image_composite32 of a whole 1024 x 1024 source into a destination of another format.
void PixmanComposite(benchmark::State& state, pixman_op_t op, int sourceFormat, pixman_format_code_t source,
                     int destinationFormat, pixman_format_code_t destination)
{
    // Each side is described twice: the integer sizes the graster, and the pixman code tells
    // pixman how to read it. The caller must keep the two in agreement.
    Owned s(kSide, kSide, sourceFormat), d(kSide, kSide, destinationFormat);
    pixman_image_t* src = PixmanOver(s.d(), source);
    pixman_image_t* dst = PixmanOver(d.d(), destination);
    for (auto _ : state)
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
    // Dropping the images leaves the pixels alone; s and d free those when the function returns.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Pixman_a8r8g8b8_to_x1r5g5b5(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_SRC, 5, PIXMAN_a8r8g8b8, 8, PIXMAN_x1r5g5b5);
}
BENCHMARK(BM_Pixman_a8r8g8b8_to_x1r5g5b5);

void BM_Pixman_x1r5g5b5_to_a8r8g8b8(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_SRC, 8, PIXMAN_x1r5g5b5, 5, PIXMAN_a8r8g8b8);
}
BENCHMARK(BM_Pixman_x1r5g5b5_to_a8r8g8b8);

void BM_GraScale_Halving(benchmark::State& state)
{
    Owned s(kSide, kSide, 5), d(kSide / 2, kSide / 2, 5);
    for (auto _ : state) {
        GraScale(s.d(), d.d());
        benchmark::DoNotOptimize(d.d().data);
    }
    // Counts source pixels, although a quarter as many are written. BM_Pixman_Scale_Half counts
    // the same way, so the rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GraScale_Halving);

void BM_Pixman_Scale_Half(benchmark::State& state)
{
    Owned s(kSide, kSide, 5), d(kSide / 2, kSide / 2, 5);
    pixman_image_t* src = PixmanOver(s.d(), PIXMAN_a8r8g8b8);
    pixman_image_t* dst = PixmanOver(d.d(), PIXMAN_a8r8g8b8);
    pixman_transform_t t;
    // A pixman transform maps destination to source, so a factor of 2 shrinks the picture.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
    pixman_image_set_transform(src, &t);
    // The default filter takes the nearest pixel. With bilinear, the centre of destination pixel
    // 100 falls at 100.5 * 2 = 201, the border between source pixels 200 and 201, so both weigh
    // the same and each result averages a 2 x 2 square.
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide / 2, kSide / 2);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Pixman_Scale_Half);

void BM_GraBlitAlphaBlend(benchmark::State& state)
{
    Owned s(kSide, kSide, 5), d(kSide, kSide, 5);
    for (auto _ : state) {
        // The destination is not refilled between passes, so each blends over the previous result.
        // BM_Pixman_Over accumulates in the same way.
        GraBlitAlphaBlend(s.d(), d.d(), 0, 0);
        benchmark::DoNotOptimize(d.d().data);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GraBlitAlphaBlend);

void BM_Pixman_Over(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_OVER, 5, PIXMAN_a8r8g8b8, 5, PIXMAN_a8r8g8b8);
}
BENCHMARK(BM_Pixman_Over);

// One line of 20 characters of 8 x 14 pixels: a 160 x 14 area from a 480 x 42 mask.
void BM_GraDrawSupersampledMask_Line(benchmark::State& state)
{
    // The mask is three times the target in both directions, which gives nine mask cells to a
    // destination pixel.
    Owned mask(480, 42, 8), d(160, 14, 5);
    // Cells are two bytes wide, and this touches the second byte of each. Cells 0 to 2 of every
    // seven keep theirs and cells 3 to 6 lose it: i = 8 is cell 4, so byte 9 becomes 0.
    for (int i = 0; i < mask.d().dataSize; i += 2)
        mask.d().data[i + 1] &= ((i / 2) % 7 < 3) ? 0xFF : 0; // about 3 cells in 7 covered
    for (auto _ : state) {
        GraDrawSupersampledMask(mask.d(), d.d(), 0, 0, 0x204080, 0, GraColorModeBlend, GraAlphaModeMax);
        benchmark::DoNotOptimize(d.d().data);
    }
}
BENCHMARK(BM_GraDrawSupersampledMask_Line);

void BM_Pixman_A8Mask_Line(benchmark::State& state)
{
    Owned d(160, 14, 5);
    // Coverage here is already one byte per destination pixel, so pixman does no reduction from a
    // larger mask.
    std::vector<u8> a8(160 * 14);
    for (size_t i = 0; i < a8.size(); ++i)
        a8[i] = static_cast<u8>(i * 37);
    // Pixman wants a stride that is a multiple of four bytes; 160 is one, so the rows need no
    // padding.
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, 160, 14, reinterpret_cast<uint32_t*>(a8.data()), 160);
    // Channels are 16 bits wide in the order red, green, blue, alpha, and repeating a byte widens
    // it: 0x80 becomes 0x8080. Alpha is full, so the mask alone sets the coverage.
    pixman_color_t color = {0x8080, 0x4040, 0x2020, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&color);
    pixman_image_t* dst = PixmanOver(d.d(), PIXMAN_a8r8g8b8);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, 0, 0, 160, 14);
    pixman_image_unref(mask);
    pixman_image_unref(solid);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman_A8Mask_Line);

// DXT blocks of a 512 x 512 image, encoded by libsquish.
std::vector<u8> Blocks(int flags)
{
    // A row is 2048 bytes, so the pattern is a ramp across, a ramp down and a step of 40 between
    // channels. Byte 2050 is 0 + 1 + 80 = 81.
    std::vector<u8> rgba(512 * 512 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<u8>((i % 2048) / 8 + (i / 2048) + (i & 3) * 40);
    std::vector<u8> blocks(static_cast<size_t>(squish::GetStorageRequirements(512, 512, flags)));
    // Range fit is the quicker, coarser encoder. It shortens the setup and stays outside the
    // measured loops.
    squish::CompressImage(rgba.data(), 512, 512, blocks.data(), flags | squish::kColourRangeFit);
    return blocks;
}

// Argument 1 selects DXT1 and any other value DXT5. Throughput counts the decoded 1,048,576 bytes,
// so the two kinds compare although DXT5 blocks take twice the space.
void BM_RenDecompressDxt(benchmark::State& state)
{
    const int kind = state.range(0) == 1 ? RenDxt1 : RenDxt5;
    const std::vector<u8> blocks = Blocks(kind == RenDxt1 ? squish::kDxt1 : squish::kDxt5);
    std::vector<u32> out(512 * 512);
    for (auto _ : state) {
        RenDecompressDxt(blocks.data(), 0, 512, 512, kind, out.data(), 512, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 4);
}
BENCHMARK(BM_RenDecompressDxt)->Arg(1)->Arg(5);

void BM_GraDecodeDds(benchmark::State& state)
{
    const bool dxt1 = state.range(0) == 1;
    const std::vector<u8> blocks = Blocks(dxt1 ? squish::kDxt1 : squish::kDxt5);
    // A DDS file starts with a 4-byte magic and a 124-byte header. Just the size and the
    // four-character code are filled in; the other fields stay zero.
    std::vector<u8> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    // The height is a little-endian value at offset 12, so a 2 in its second byte means 2 * 256 =
    // 512. The width at offset 16 works the same way.
    file[13] = 2; // height 512
    file[17] = 2; // width 512
    std::memcpy(file.data() + 84, dxt1 ? "DXT1" : "DXT5", 4);
    file.insert(file.end(), blocks.begin(), blocks.end());
    for (auto _ : state) {
        // Every pass creates and deletes a graster, so allocation is part of this time, unlike in
        // BM_RenDecompressDxt, which reuses its output.
        PoGraster* g = GraDecodeDds(file.data(), file.size());
        benchmark::DoNotOptimize(g);
        g->deleteMe();
    }
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 4);
}
BENCHMARK(BM_GraDecodeDds)->Arg(1)->Arg(5);

void BM_Squish_DecompressImage(benchmark::State& state)
{
    const int flags = state.range(0) == 1 ? squish::kDxt1 : squish::kDxt5;
    const std::vector<u8> blocks = Blocks(flags);
    std::vector<u8> out(512 * 512 * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), 512, 512, blocks.data(), flags);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 512 * 512 * 4);
}
BENCHMARK(BM_Squish_DecompressImage)->Arg(1)->Arg(5);

// A 1024 x 768 photograph-like image as PNG and JPEG files.
std::vector<u8> Picture()
{
    std::vector<u8> rgb(1024 * 768 * 3);
    // Red follows y most and blue follows x most, with 0 to 6 of fine variation on top; sums above
    // 255 wrap. At x = 10, y = 5, red is (10 + 15) / 5 + 50 % 7 = 6.
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(y * 1024 + x) * 3 + c] = static_cast<u8>((x * (c + 1) + y * (3 - c)) / 5 + ((x * y) % 7));
    return rgb;
}

std::vector<u8> PngFile()
{
    const std::vector<u8> rgb = Picture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 1024;
    image.height = 768;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no memory given, this call just reports the size needed. The second call writes the
    // file and updates size, and the resize trims the vector to it.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<u8> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<u8> JpegFile()
{
    const std::vector<u8> rgb = Picture();
    tjhandle h = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A null buffer lets TurboJPEG allocate the output, so it must go back through tjFree once
    // copied. The 0 after the width means tightly packed rows.
    tjCompress2(h, rgb.data(), 1024, 0, 768, TJPF_RGB, &buffer, &size, TJSAMP_420, 85, 0);
    std::vector<u8> out(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(h);
    return out;
}

void Load(benchmark::State& state, const std::vector<u8>& file, const char16_t* name)
{
    // The request points into file and name without copying, so both must stay alive through the
    // loop.
    GraLoadRequest r;
    r.fileName = name;
    r.data = file.data();
    r.dataSize = file.size();
    for (auto _ : state) {
        PoGraster* g = LoadGraster(r);
        benchmark::DoNotOptimize(g);
        g->deleteMe();
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}

void BM_LoadGraster_Png(benchmark::State& state) { Load(state, PngFile(), u"p.png"); }
BENCHMARK(BM_LoadGraster_Png);

void BM_LoadGraster_Jpeg(benchmark::State& state) { Load(state, JpegFile(), u"p.jpg"); }
BENCHMARK(BM_LoadGraster_Jpeg);

void BM_LibpngSimplified(benchmark::State& state)
{
    const std::vector<u8> file = PngFile();
    std::vector<u8> out(1024 * 768 * 4);
    for (auto _ : state) {
        // Started afresh each pass, because png_image_finish_read ends the read that the structure
        // describes.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Must come between the two calls: beginning the read stores the file's own format here,
        // and replacing it makes libpng expand RGB to RGBA.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_LibpngSimplified);

void BM_TurboJpeg(benchmark::State& state)
{
    const std::vector<u8> file = JpegFile();
    std::vector<u8> out(1024 * 768 * 4);
    // One handle serves all iterations, so creating the decompressor is not measured.
    tjhandle h = tjInitDecompress();
    for (auto _ : state) {
        tjDecompress2(h, file.data(), file.size(), out.data(), 1024, 0, 768, TJPF_RGBA, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(h);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_TurboJpeg);

void BM_StbImage(benchmark::State& state)
{
    const std::vector<u8> file = state.range(0) == 0 ? PngFile() : JpegFile();
    for (auto _ : state) {
        int w, h, n;
        // The final 4 forces four channels out even though the files hold three. The result is
        // newly allocated each time, so that cost is measured along with the free.
        unsigned char* p = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_StbImage)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
