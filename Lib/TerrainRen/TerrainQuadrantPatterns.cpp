/*
 * Builds a quadrant's triangle list from a ring of four edge strips and the 6 x 6 cells inside
 * them. Each strip picks its plain or stitched form on its own, and all of them append through one
 * PatternWriter, whose count is the result. An unstitched pattern has 128 triangles, the full 384
 * indices; each stitched edge saves 4 triangles.
 */
#include "TerrainRen/TerrainQuadrantPatterns.h"

namespace {

// Takes corners in the quadrant's own 0 to 8 coordinates and shifts them to its place in the block
// grid. For pattern 16, x0_ is 8 and y0_ is 0, so corner (1, 1) becomes index 1 * 17 + 8 + 1 = 26.
class PatternWriter
{
public:
    PatternWriter(int pattern, u16* out) : x0_(8 * (pattern >> 4 & 1)), y0_(8 * (pattern >> 5 & 1)), out_(out) {}

    void tri(int c0, int r0, int c1, int r1, int c2, int r2)
    {
        put(c0, r0);
        put(c1, r1);
        put(c2, r2);
    }
    int count() const { return n_; }

private:
    void put(int c, int r) { out_[n_++] = static_cast<u16>((y0_ + r) * TerrainBlockGridSide + x0_ + c); }

    int x0_;
    int y0_;
    u16* out_;
    int n_ = 0;
};

void LowY(PatternWriter& w, bool stitched)
{
    if (!stitched) {
        // The corner cell is cut along (0, 0) to (1, 1) and LowX adds the other half, so the two
        // edges can be stitched independently.
        w.tri(1, 1, 1, 0, 0, 0);
        for (int c = 1; c <= 7; ++c) {
            w.tri(c, 1, c + 1, 0, c, 0);
            if (c < 7)
                w.tri(c, 1, c + 1, 1, c + 1, 0);
        }
        return;
    }
    // The first triangle spans two edge cells, from c to c + 2, and skips the odd vertex c + 1 on
    // row 0; the other two fill in beside it.
    for (int c = 0; c <= 6; c += 2) {
        w.tri(c + 1, 1, c + 2, 0, c, 0);
        if (c > 0)
            w.tri(c, 1, c + 1, 1, c, 0);
        if (c < 6)
            w.tri(c + 1, 1, c + 2, 1, c + 2, 0);
    }
}

void LowX(PatternWriter& w, bool stitched)
{
    if (!stitched) {
        w.tri(0, 1, 1, 1, 0, 0);
        for (int r = 1; r <= 7; ++r) {
            w.tri(0, r + 1, 1, r, 0, r);
            if (r < 7)
                w.tri(0, r + 1, 1, r + 1, 1, r);
        }
        return;
    }
    for (int r = 0; r <= 6; r += 2) {
        w.tri(0, r + 2, 1, r + 1, 0, r);
        if (r > 0)
            w.tri(1, r + 1, 1, r, 0, r);
        if (r < 6)
            w.tri(1, r + 2, 1, r + 1, 0, r + 2);
    }
}

void HighY(PatternWriter& w, bool stitched)
{
    if (!stitched) {
        for (int c = 0; c <= 6; ++c) {
            if (c > 0)
                w.tri(c, 8, c + 1, 7, c, 7);
            w.tri(c, 8, c + 1, 8, c + 1, 7);
        }
        w.tri(7, 8, 8, 8, 7, 7);
        return;
    }
    for (int c = 0; c <= 6; c += 2) {
        w.tri(c + 2, 8, c + 1, 7, c, 8);
        if (c > 0)
            w.tri(c, 8, c + 1, 7, c, 7);
        if (c < 6)
            w.tri(c + 2, 8, c + 2, 7, c + 1, 7);
    }
}

void HighX(PatternWriter& w, bool stitched)
{
    if (!stitched) {
        for (int r = 0; r <= 6; ++r) {
            if (r > 0)
                w.tri(7, r + 1, 8, r, 7, r);
            w.tri(7, r + 1, 8, r + 1, 8, r);
        }
        // The other half of this corner cell, cut along (7, 7) to (8, 8), comes from HighY.
        w.tri(8, 8, 8, 7, 7, 7);
        return;
    }
    for (int r = 0; r <= 6; r += 2) {
        w.tri(7, r + 1, 8, r + 2, 8, r);
        if (r > 0)
            w.tri(7, r + 1, 8, r, 7, r);
        if (r < 6)
            w.tri(7, r + 2, 8, r + 2, 7, r + 1);
    }
}

} // namespace

int TerrainWriteQuadrantPattern(int pattern, u16* out)
{
    PatternWriter w(pattern, out);
    LowY(w, (pattern & 8) != 0);
    LowX(w, (pattern & 4) != 0);
    HighY(w, (pattern & 2) != 0);
    HighX(w, (pattern & 1) != 0);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 6; ++c) {
            w.tri(c, r + 1, c + 1, r, c, r);
            w.tri(c + 1, r + 1, c + 1, r, c, r + 1);
        }
    }
    return w.count();
}
