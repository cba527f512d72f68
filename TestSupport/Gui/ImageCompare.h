// Compares a raster with a golden PNG. Exact by default; the tolerance mode allows at most 2 per
// channel on at most 0.5 % of the pixels. On a mismatch the actual image and a difference image
// (differing pixels red on black) are written beside the test program. ZAMTA_UPDATE_GOLDENS=1
// rewrites the golden from the raster instead (look at it before committing it).
#pragma once

#include "Gra/GraPixels.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ImageCompare {

// Turns a raster into 8-bit RGB rows and checks them against a PNG read into the same layout.
// CompareWithGolden drives the rest: it converts the raster, then either rewrites the golden or
// reads it, compares sizes, and counts differing pixels. The result is a message, and an empty one
// means success. The mode affects only the final verdict, not how pixels are converted or counted.
enum class Mode
{
    Exact,
    Tolerant,
};

// The raster's pixels as 8-bit RGB rows (formats 5, 6, 7 and 8).
inline std::vector<u8> ToRgb(const GrasterDesc& raster)
{
    std::vector<u8> rgb;
    rgb.reserve(static_cast<size_t>(raster.width) * raster.height * 3);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const u8* p = raster.pixel(x, y);
            u32 r = 0, g = 0, b = 0;
            if (raster.format == GraFormatRgba) {
                // The fourth byte of the pixel is dropped, so a difference in it alone goes
                // unnoticed.
                r = p[0], g = p[1], b = p[2];
            } else if (raster.format == GraFormatBgrx) {
                b = p[0], g = p[1], r = p[2];
            } else {
                u16 v = GraLoad16(p);
                // Drops the lowest bit, which leaves the three 5-bit channels where the other
                // 16-bit layout has them.
                if (raster.format == GraFormat5551)
                    v = static_cast<u16>(v >> 1);
                // Channels are widened by a plain shift, so a full 31 becomes 248 and not 255.
                // Goldens of 16-bit rasters hold these values.
                r = ((v >> 10) & 31) << 3, g = ((v >> 5) & 31) << 3, b = (v & 31) << 3;
            }
            rgb.push_back(static_cast<u8>(r));
            rgb.push_back(static_cast<u8>(g));
            rgb.push_back(static_cast<u8>(b));
        }
    return rgb;
}

// Expects width * height * 3 bytes in `rgb`, without row padding; the zero stride makes libpng
// work out the row length itself. Returns false when the write fails.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<u8>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, int& width, int& height, std::vector<u8>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set between the two read steps so that libpng converts whatever the file holds to RGB.
    // PNG_IMAGE_SIZE depends on it too, so it must come before the buffer is sized.
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The size is handed out only on success; after a failure the caller's width and height are
    // unchanged.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// Empty when the raster matches the golden, else what differs.
inline std::string CompareWithGolden(const GrasterDesc& raster, const std::string& goldenPath, Mode mode = Mode::Exact)
{
    const std::vector<u8> actual = ToRgb(raster);
    // Handled before the golden is read, so a golden that does not exist yet can be created this
    // way. Only the exact value 1 counts.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        return WritePng(goldenPath, raster.width, raster.height, actual) ? "" : "cannot write " + goldenPath;
    int w = 0, h = 0;
    std::vector<u8> golden;
    if (!ReadPng(goldenPath, w, h, golden))
        return "cannot read " + goldenPath;
    // Returns before the pixel loop, which uses one index for both images and so needs equal
    // sizes. No images are written in this case.
    if (w != raster.width || h != raster.height)
        return "size " + std::to_string(raster.width) + "x" + std::to_string(raster.height) + ", golden " +
               std::to_string(w) + "x" + std::to_string(h);
    const size_t pixels = static_cast<size_t>(w) * h;
    size_t differing = 0;
    bool beyond = false;
    std::vector<u8> diff(actual.size(), 0);
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        // The largest of the three channel differences decides: 10,20,30 against 10,23,29 gives 3,
        // which is beyond the tolerance.
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(actual[3 * i + c]) - int(golden[3 * i + c])));
        if (worst == 0)
            continue;
        ++differing;
        diff[3 * i] = 255;
        beyond = beyond || worst > 2;
    }
    // 200 times the count against the total is the 0.5 % limit in whole numbers: of 65536 pixels,
    // 327 may differ (65400) but 328 may not (65600).
    const bool ok = differing == 0 || (mode == Mode::Tolerant && !beyond && differing * 200 <= pixels);
    if (ok)
        return "";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    const std::string base = goldenPath.substr(goldenPath.find_last_of('/') + 1);
    std::error_code error;
    const std::string dir = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    const std::string actualPath = dir + "/actual-" + base, diffPath = dir + "/diff-" + base;
    WritePng(actualPath, w, h, actual);
    WritePng(diffPath, w, h, diff);
    return std::to_string(differing) + " pixels differ from " + goldenPath + " (" + actualPath + " and " + diffPath +
           " written)";
}

}  // namespace ImageCompare
