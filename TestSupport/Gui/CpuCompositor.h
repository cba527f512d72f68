// Turns the textured quads a RecordingGui2dRenderer recorded into one RGB picture, as the 2-D
// overlay draws them: ascending priority, and on equal priorities the later-queued item first;
// nearest sampling of axis-aligned quads over the quad's part of the texture (from its start to its
// extents, times the asset's size); opaque quads replace, blended ones mix by the texel's alpha times the
// renderer's alpha, and overlays multiply what lies beneath. Texels are looked up by their asset in the raster given for it, which holds at
// least the part shown.
#pragma once

#include "Gra/Graster.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "Tex/PixTexAsset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

class CpuCompositor
{
public:
    CpuCompositor(int width, int height, u32 clearRgb) : width_(width), height_(height), rgb_(width * height * 3)
    {
        for (int i = 0; i < width * height; ++i) {
            rgb_[3 * i] = static_cast<u8>(clearRgb >> 16);
            rgb_[3 * i + 1] = static_cast<u8>(clearRgb >> 8);
            rgb_[3 * i + 2] = static_cast<u8>(clearRgb);
        }
    }

    void addTexture(PixTexAsset* texture, const GrasterDesc* pixels) { textures_[texture] = pixels; }

    void compose(const std::vector<RecordingGui2dRenderer::Quad>& quads)
    {
        std::vector<size_t> order(quads.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (quads[a].priority != quads[b].priority)
                return quads[a].priority < quads[b].priority;
            return a > b;
        });
        for (size_t i : order)
            draw(quads[i]);
    }

    u32 at(int x, int y) const
    {
        const size_t i = 3 * static_cast<size_t>(y * width_ + x);
        return u32(rgb_[i]) << 16 | u32(rgb_[i + 1]) << 8 | u32(rgb_[i + 2]);
    }
    const std::vector<u8>& rgb() const { return rgb_; }

private:
    void draw(const RecordingGui2dRenderer::Quad& q)
    {
        auto found = textures_.find(q.texture);
        if (found == textures_.end() || found->second == nullptr)
            return;
        const GrasterDesc& t = *found->second;
        const float tw = static_cast<float>(q.texture->width() > 0 ? q.texture->width() : t.width);
        const float th = static_cast<float>(q.texture->height() > 0 ? q.texture->height() : t.height);
        // Units of the viewport width on both axes; pixel centres sample.
        const float x0 = q.corners[0] * width_, y0 = q.corners[1] * width_;
        const float x1 = q.corners[4] * width_, y1 = q.corners[5] * width_;
        for (int y = std::max(0, static_cast<int>(std::floor(y0))); y < std::min(height_, static_cast<int>(std::ceil(y1))); ++y)
            for (int x = std::max(0, static_cast<int>(std::floor(x0))); x < std::min(width_, static_cast<int>(std::ceil(x1))); ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                if (cx < x0 || cx >= x1 || cy < y0 || cy >= y1)
                    continue;
                const float su = q.u0 + (cx - x0) / (x1 - x0) * (q.uExtent - q.u0);
                const float sv = q.v0 + (cy - y0) / (y1 - y0) * (q.vExtent - q.v0);
                const int u = std::min(t.width - 1, static_cast<int>(su * tw));
                const int v = std::min(t.height - 1, static_cast<int>(sv * th));
                const u8* p = t.pixel(u, v);
                u8* d = &rgb_[3 * static_cast<size_t>(y * width_ + x)];
                if (q.overlay) {
                    for (int c = 0; c < 3; ++c)
                        d[c] = static_cast<u8>((d[c] * p[c] + 127) / 255);
                    continue;
                }
                if (!q.blended) {
                    d[0] = p[0];
                    d[1] = p[1];
                    d[2] = p[2];
                    continue;
                }
                const float a = (p[3] / 255.0f) * (q.alpha / 255.0f);
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<u8>(std::lround(p[c] * a + d[c] * (1.0f - a)));
            }
    }

    int width_;
    int height_;
    std::vector<u8> rgb_;
    std::map<PixTexAsset*, const GrasterDesc*> textures_;
};
