/*
 * Turns clock values into the credits animation. Lattice() hashes integers to repeatable values,
 * CenterpieceNoise() runs a cubic through them, and the tumble and the light colour read that
 * noise under several seeds, keeping no state between calls. TextureScroller is the stateful part:
 * it treats the texture as a ring of text rows, repaints at most one per update, and takes lines
 * already split, as CenterpieceCreditLines() returns them.
 */
#include "Centerpiece/CenterpieceCredits.h"

#include "LogApi/Log.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Centerpiece");

constexpr size_t kMaxLine = 63;

float Lattice(u32 j, u32 c, u32 d)
{
    // The products wrap modulo 2^32 and the low 16 bits are kept, so the result lies in [0, 1). c
    // must not be zero.
    const u32 h = ((j * 0xB1234567u) / c ^ (j * d * 0xFFFF8901u)) & 0xFFFFu;
    return static_cast<float>(h) / 65536.0f;
}

}  // namespace

float CenterpieceNoise(u64 t, u32 c, u32 d, u32 e)
{
    // With e = 6, t = 200 falls in cell k = 3 at x = 8 / 64 = 0.125. A larger e makes the noise
    // change more slowly.
    const u32 k = static_cast<u32>(t >> e);
    const u64 scale = u64(1) << e;
    const float x = static_cast<float>(t % scale) / static_cast<float>(scale);
    const float y0 = Lattice(k - 1, c, d);
    const float y1 = Lattice(k, c, d);
    const float y2 = Lattice(k + 1, c, d);
    const float y3 = Lattice(k + 2, c, d);
    const float l = (y0 + y2) * 0.5f - y1;
    const float m = (2.0f * y0 + y3) * (1.0f / 6.0f) - y1 * 0.5f - l;
    // The cubic meets y0, y1, y2 and y3 at x = -1, 0, 1 and 2, so it reaches y2 where the next
    // cell starts and has no jumps. In between it can go slightly below 0 or above 1.
    return y1 + x * ((y1 - y0) + l - m + x * (l + x * m));
}

FastOri CenterpieceTumble(u64 t, u32 e)
{
    // Noise of about 0 to 1 is spread to about -1 to 1. The seed pairs differ so that the
    // components and the angle do not move together.
    Triple axis(2.0 * CenterpieceNoise(t, 27, 31, e) - 1.0, 2.0 * CenterpieceNoise(t, 29, 35, e) - 1.0,
                2.0 * CenterpieceNoise(t, 37, 19, e) - 1.0);
    axis.normalizeOrSetRandomly();
    FastOri o = FastOri::identity();
    o.setAxisAngle(axis, CenterpieceNoise(t, 37, 43, e) * 180.0);
    return o;
}

u32 CenterpieceLightColor(u64 t, const CenterpieceParams& p)
{
    static const u32 kSeeds[3][2] = {{13, 19}, {17, 19}, {23, 27}};
    const u32 e = static_cast<u32>(p.lightTime);
    s32 v[3];
    for (int i = 0; i < 3; ++i) {
        const float n = CenterpieceNoise(t, kSeeds[i][0], kSeeds[i][1], e);
        // Noise 0.75 with midColor 100 and strokeColor 100 gives 100 + 100 * 0.5 = 150.
        v[i] = static_cast<s32>(static_cast<float>(p.midColor) + static_cast<float>(p.strokeColor) * (2.0f * n - 1.0f));
    }
    const s32 top = std::max({v[0], v[1], v[2]});
    for (s32& c : v) {
        // top is fixed before the loop, so the channels are measured against the same brightest
        // one. With a factor of 0.5, channels 150, 100, 50 become 150, 75, 0.
        c += static_cast<s32>(static_cast<float>((c - top) * p.exaggerateColor));
        if (c < 0)
            c = 0;
    }
    return 0xFF000000u + (static_cast<u32>(v[2]) & 0xFF) * 0x10000u + (static_cast<u32>(v[1]) & 0xFF) * 0x100u +
           (static_cast<u32>(v[0]) & 0xFF);
}

u32 CenterpieceTintColor(u32 light, double colorComponentScale)
{
    const float scale = static_cast<float>(colorComponentScale);
    s32 c[3] = {static_cast<s32>(static_cast<float>(light & 0xFF) * scale),
                static_cast<s32>(static_cast<float>((light >> 8) & 0xFF) * scale),
                static_cast<s32>(static_cast<float>((light >> 16) & 0xFF) * scale)};
    // The excess over 255 is taken from all three channels: 300, 150, 30 becomes 255, 105, 0.
    const s32 top = std::max({c[0], c[1], c[2]});
    // A channel the excess would take below 0 stays 0 (its low byte would turn a dark channel
    // bright).
    if (top > 255)
        for (s32& x : c)
            x = std::max(0, x - (top - 255));
    return (static_cast<u32>(c[0]) & 0xFF) * 0x10000u + (static_cast<u32>(c[1]) & 0xFF) * 0x100u +
           (static_cast<u32>(c[2]) & 0xFF);
}

std::vector<std::u16string> CenterpieceCreditLines(const WChar* text)
{
    std::vector<std::u16string> lines;
    const std::u16string all = text ? text : u"";
    size_t from = 0;
    for (size_t nl; (nl = all.find(u'\n', from)) != std::u16string::npos; from = nl + 1) {
        std::u16string line = all.substr(from, nl - from);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        if (line.size() > kMaxLine) {
            ZLOG(sLog, 3, u"truncating long credits line: %.30ls...\n", line.c_str());
            line.resize(kMaxLine);
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

TextureScroller::TextureScroller(PixCenterpieceRowPainter* painter, std::vector<std::u16string> lines, u32 stepsPerLine,
                                 u64 start, u32 textureHeight)
    : painter_(painter),
      lines_(std::move(lines)),
      stepsPerLine_(stepsPerLine == 0 ? 1 : stepsPerLine),
      start_(start),
      linesPerPage_((textureHeight + RowHeight - 1) / RowHeight)
{
    // update() takes positions modulo the line count and the row count, so neither may be zero.
    if (lines_.empty())
        lines_.emplace_back();
    if (linesPerPage_ == 0)
        linesPerPage_ = 1;
    // -1 equals no line index, so each row counts as unpainted at first.
    index_.assign(linesPerPage_, -1);
}

void TextureScroller::update(u64 t, float* topV, float* bottomV)
{
    if (t < start_) {
        *topV = -0.5f;
        *bottomV = 0.0f;
        return;
    }
    const u64 since = t - start_;
    const u64 line = since / stepsPerLine_;
    float fraction = static_cast<float>(since - line * stepsPerLine_) / static_cast<float>(stepsPerLine_);
    const u32 half = linesPerPage_ / 2;
    s64 top = static_cast<s64>(line) - static_cast<s64>(half);
    if (top != lastTop_) {
        if (top < 0) {
            top = 0;
            fraction = 0.0f;
        }
        const u64 count = lines_.size();
        bool drew = false;
        for (u32 i = 0; i <= half + 1; ++i) {
            const u32 row = static_cast<u32>((static_cast<u64>(top) + i) % linesPerPage_);
            const s32 want = static_cast<s32>((static_cast<u64>(top) + i) % count);
            if (index_[row] == want)
                continue;
            if (painter_)
                painter_->drawRow(row, lines_[static_cast<size_t>(want)], t);
            index_[row] = want;
            drew = true;
            break;
        }
        // Recorded only once a pass finds nothing to paint; until then, later calls carry on with
        // the remaining rows.
        if (!drew)
            lastTop_ = top;
    }
    // A position below 0.5 makes the top coordinate negative, which fits the ring only if the
    // texture repeats vertically.
    const float pos = (static_cast<float>(line % linesPerPage_) + fraction) / static_cast<float>(linesPerPage_);
    *bottomV = pos;
    *topV = pos - 0.5f;
}
