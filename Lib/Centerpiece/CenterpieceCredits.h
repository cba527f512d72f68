// The centerpiece's credits display arithmetic: the smooth lattice noise that drives the box's
// tumble and the light's colour, the tint taken from that colour, the credits text split into
// lines, and the scroller that keeps a ring of text rows in a face's texture and gives the face's
// texture coordinates for a clock value.
#pragma once

#include "Centerpiece/Centerpiece.h"
#include "Math/FastOri.h"

#include <string>
#include <vector>

// The cubic through the lattice values around clock value t at the scale 2^e, in [0, 1) roughly.
float CenterpieceNoise(u64 t, u32 c, u32 d, u32 e);
// The box's tumble at clock value t.
FastOri CenterpieceTumble(u64 t, u32 spinTime);
// The light's colour at clock value t, 0xFF000000 + blue << 16 + green << 8 + red.
u32 CenterpieceLightColor(u64 t, const CenterpieceParams& p);
// The box's tint from the light's colour: red << 16 + green << 8 + blue.
u32 CenterpieceTintColor(u32 lightColor, double colorComponentScale);
// The lines of a credits text: each ends at a line feed (a carriage return before it dropped), cut
// to 63 characters; text after the last line feed is not used; at least one (empty) line.
std::vector<std::u16string> CenterpieceCreditLines(const WChar* text);

// Draws one line of text into a row of the face's texture.
class PixCenterpieceRowPainter
{
public:
    virtual void drawRow(u32 row, const std::u16string& line, u64 noiseSeed) = 0;

protected:
    ~PixCenterpieceRowPainter() = default;
};

class TextureScroller
{
public:
    static constexpr u32 RowHeight = 16;

    TextureScroller(PixCenterpieceRowPainter* painter, std::vector<std::u16string> lines, u32 stepsPerLine, u64 start,
                    u32 textureHeight);

    // The v coordinates of the face's top and bottom edge at clock value t; draws at most one row.
    void update(u64 t, float* topV, float* bottomV);

    u32 linesPerPage() const { return linesPerPage_; }
    s32 rowLine(u32 row) const { return index_[row]; }

private:
    PixCenterpieceRowPainter* painter_;
    std::vector<std::u16string> lines_;
    u32 stepsPerLine_;
    u64 start_;
    u32 linesPerPage_;
    std::vector<s32> index_;
    s64 lastTop_ = -1;
};
