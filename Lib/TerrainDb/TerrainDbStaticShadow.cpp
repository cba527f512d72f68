#include "TerrainDb/TerrainDbStaticShadow.h"

#include "Env/EnvironmentIntegerPoller.h"
#include "Gra/GraColor.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"Terrain");

namespace {

PoxEnvironmentIntegerPoller* StartPoller(PixEnvironment* env, const char16_t* name, u64 fallback)
{
    PoxEnvironmentIntegerPoller* poller = NewEnvironmentIntegerPoller();
    poller->setPollInterval(5.0);
    poller->setEnvironment(env);
    poller->setVariableName(GetStringId(name));
    poller->setDefaultValue(fallback);
    poller->setRunMode(RunModeOperating);
    return poller;
}

void StopPoller(PoxEnvironmentIntegerPoller*& poller)
{
    if (poller) {
        poller->setRunMode(RunModeFrozen);
        poller->deleteMe();
        poller = nullptr;
    }
}

// Darkness (alpha >> 4) of a 32-bit image's pixel.
int Darkness(const GrasterDesc& image, int x, int y)
{
    uint32_t p;
    std::memcpy(&p, image.pixel(x, y), 4);
    return int(p >> 28);
}

void Pack(TerrainDbStaticShadow::Level* level, int x, int y, int value)
{
    uint8_t& b = level->bits[size_t(y) * size_t(level->rowBytes) + size_t(x >> 1)];
    b = (x & 1) ? uint8_t((b & 0x0F) | (value << 4)) : uint8_t((b & 0xF0) | value);
}

// Scales a texel's colour channels by factor / 2^shift with the rounding term added.
void ScaleTexel(uint8_t* texel, int format, uint32_t factor, int shift, uint32_t round)
{
    auto scale = [&](uint32_t c) { return uint32_t(std::min<uint64_t>((uint64_t(c) * factor + round) >> shift, 255)); };
    if (format == 7 || format == 8) {
        uint16_t v;
        std::memcpy(&v, texel, 2);
        const int r = format == 7 ? 11 : 10, g = format == 7 ? 6 : 5, b = format == 7 ? 1 : 0;
        uint32_t out = format == 7 ? 1u : 0u;
        for (int at : {r, g, b}) {
            const uint32_t wide = ((v >> at) & 31u) << 3;
            out |= (scale(wide) >> 3) << at;
        }
        v = uint16_t(out);
        std::memcpy(texel, &v, 2);
    } else {
        for (int c = 0; c < 3; ++c)
            texel[c] = uint8_t(scale(texel[c]));
    }
}

}  // namespace

int TerrainShadowLevelsFor(int32_t width)
{
    if (width <= 3)
        return 0;
    int n = 0;
    for (;;) {
        ++n;
        if (width <= 7)
            break;
        width /= 2;
    }
    return n;
}

TerrainDbStaticShadow::~TerrainDbStaticShadow()
{
    StopPoller(shadow5678_);
    StopPoller(threshold_);
    StopPoller(adjust_);
}

void TerrainDbStaticShadow::setExtent(int face, int level, int32_t x, int32_t y, int32_t width, int32_t height)
{
    face_ = face;
    level_ = level;
    x_ = alignedX_ = x;
    y_ = alignedY_ = y;
    width_ = alignedWidth_ = width;
    height_ = alignedHeight_ = height;
}

void TerrainDbStaticShadow::startOperating()
{
    shadow5678_ = StartPoller(env_, u"shadow5678", 6);
    threshold_ = StartPoller(env_, u"shadowThreshold", 95);
    adjust_ = StartPoller(env_, u"shadowAdjust", 5);
    const int n = TerrainShadowLevelsFor(width_);
    valid_ = false;
    levels_ = 0;
    alignedX_ = x_;
    alignedY_ = y_;
    alignedWidth_ = width_;
    alignedHeight_ = height_;
    if (n == 0 || n > MaxLevels || level_ <= 16 || height_ <= 0) {
        ZLOG(sLog, 3, u"An object is attempting to create a shadow that is too large.  Is the object too big?\n");
        ZLOG(sLog, 3, u"Fractal level = %d\nX = %d\nY = %d\nW = %d\nH = %d\nRequired mipmap levels = %d\n", level_, x_,
             y_, width_, height_, n);
        return;
    }
    if (!source_.data || source_.bytesPerPixel != 4 || source_.width < width_ || source_.height < height_) {
        ZLOG(sLog, 2, u"A shadow's source raster of %d x %d is smaller than its extent of %d x %d; ignored\n",
             source_.width, source_.height, width_, height_);
        return;
    }
    const int32_t mask = int32_t(~0u << (n - 1));
    alignedX_ = x_ & mask;
    alignedY_ = y_ & mask;
    alignedWidth_ = x_ + width_ - alignedX_;
    alignedHeight_ = y_ + height_ - alignedY_;
    // The aligned canvas at the shadow's level: the source placed at its offset, clear around it.
    std::vector<uint32_t> canvas(size_t(alignedWidth_) * size_t(alignedHeight_), 0);
    for (int j = 0; j < height_; ++j)
        for (int i = 0; i < width_; ++i) {
            uint32_t p;
            std::memcpy(&p, source_.pixel(i, j), 4);
            canvas[size_t(j + y_ - alignedY_) * size_t(alignedWidth_) + size_t(i + x_ - alignedX_)] = p & 0xFF000000u;
        }
    GrasterDesc image;
    image.width = alignedWidth_;
    image.height = alignedHeight_;
    image.setFormat(6);
    image.stride = alignedWidth_ * 4;
    image.data = reinterpret_cast<u8*>(canvas.data());
    std::vector<uint32_t> previous;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            previous.swap(canvas);
            GrasterDesc from = image;
            from.data = reinterpret_cast<u8*>(previous.data());
            image.width = std::max(1, (from.width + 1) / 2);
            image.height = std::max(1, (from.height + 1) / 2);
            image.stride = image.width * 4;
            canvas.assign(size_t(image.width) * size_t(image.height), 0);
            image.data = reinterpret_cast<u8*>(canvas.data());
            GraScale(from, image);
        }
        Level& level = packed_[i];
        const int border = i == 0 ? 1 : 0;
        level.width = image.width + 2 * border;
        level.height = image.height + 2 * border;
        level.rowBytes = (level.width + 1) / 2;
        level.bits.assign(size_t(level.rowBytes) * size_t(level.height), 0);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                Pack(&level, x + border, y + border, Darkness(image, x, y));
    }
    levels_ = n;
    valid_ = true;
}

void TerrainDbStaticShadow::stopOperating()
{
    for (Level& level : packed_)
        level = Level();
    levels_ = 0;
    StopPoller(shadow5678_);
    StopPoller(threshold_);
    StopPoller(adjust_);
}

void TerrainDbStaticShadow::rectangle(int* face, int* level, int32_t* x0, int32_t* y0, int32_t* width, int32_t* height)
{
    *face = face_;
    *level = level_;
    *x0 = alignedX_;
    *y0 = alignedY_;
    *width = alignedWidth_;
    *height = alignedHeight_;
}

int TerrainDbStaticShadow::tuning(PoxEnvironmentIntegerPoller* poller, int fallback) const
{
    return poller ? int(std::min<u64>(poller->value(), 1u << 20)) : fallback;
}

void TerrainDbStaticShadow::applyShadow(const TerrainRect& target, TerrainSampleRaster* raster)
{
    if (!valid_ || !raster || !raster->data || target.face != face_)
        return;
    const int b = std::clamp(tuning(shadow5678_, 6), 5, 8);
    const uint32_t e = 1u << b;
    const int v = std::min(tuning(adjust_, 5), 15);
    const int W = tuning(threshold_, 95);
    const int d = level_ - target.level;
    const int bpp = raster->format == 7 || raster->format == 8 ? 2 : 4;
    const int w = std::min<int>(target.width, int(raster->width)), h = std::min<int>(target.height, int(raster->height));
    if (d >= levels_ || d < -7)
        return;
    if (d >= 0) {
        const Level& level = packed_[d];
        const int border = d == 0 ? 1 : 0;
        const int32_t ox = alignedX_ >> d, oy = alignedY_ >> d;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int64_t lx = int64_t(target.x) + i - ox + border, ly = int64_t(target.y) + j - oy + border;
                if (lx < border || ly < border || lx >= level.width - border || ly >= level.height - border)
                    continue;
                const int dark = level.at(int(lx), int(ly));
                const uint32_t factor = dark < v ? e : uint32_t(v + int(e) - dark);
                ScaleTexel(static_cast<u8*>(raster->data) + size_t(j) * raster->strideBytes + size_t(i) * size_t(bpp),
                           raster->format, factor, b, 0);
            }
        return;
    }
    // The target is k levels finer: interpolate the level-0 darkness at each sub-texel.
    const int k = -d;
    const int64_t t = int64_t(1) << (k + 1);
    const int shift = b + 2 * k + 2;
    const int64_t limit = int64_t(double(W) * 0.01 * double(int64_t(1) << shift));
    const Level& level = packed_[0];
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int64_t sx = int64_t(target.x) + i, sy = int64_t(target.y) + j;
            const int64_t tx = (sx >> k) - alignedX_ + 1, ty = (sy >> k) - alignedY_ + 1;
            if (tx < 0 || ty < 0 || tx + 1 >= level.width || ty + 1 >= level.height)
                continue;
            const int64_t ox = 2 * (sx & ((int64_t(1) << k) - 1)) + 1, oy = 2 * (sy & ((int64_t(1) << k) - 1)) + 1;
            auto light = [&](int64_t x, int64_t y) { return int64_t(e) - level.at(int(x), int(y)); };
            const int64_t sum = light(tx, ty) * (t - ox) * (t - oy) + light(tx + 1, ty) * ox * (t - oy) +
                                light(tx, ty + 1) * (t - ox) * oy + light(tx + 1, ty + 1) * ox * oy;
            const uint32_t factor = uint32_t(sum < limit ? (v + int(e) - 15) * t * t : t * t * int64_t(e));
            ScaleTexel(static_cast<u8*>(raster->data) + size_t(j) * raster->strideBytes + size_t(i) * size_t(bpp),
                       raster->format, factor, shift, 1u << (shift - 1));
        }
}

TerrainDbStaticShadow* NewTerrainDbStaticShadow()
{
    return new TerrainDbStaticShadow;
}
