// The volume a data-warehouse pylon watches, in the pylon's local coordinates: a sphere (radius a),
// an axis-aligned box (width a, height b, length c, centred on the origin) or an upright cone
// (radius a, height b, base disc at y = 0, apex at y = b). Any other shape holds nothing.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

enum PylonShape : u32
{
    PylonShapeSphere = 0,
    PylonShapeBox = 1,
    PylonShapeCone = 2,
};

// A vertex of the volume's drawing: position and colour (0xAARRGGBB-style word, A in the top byte).
struct PylonLineVertex
{
    float x;
    float y;
    float z;
    u32 colour;
};

// Vertices the drawing of each shape needs.
constexpr int PylonSphereLineVertices = 384;
constexpr int PylonBoxLineVertices = 128;
constexpr int PylonConeLineVertices = 384;

// The colour of drawing level i (0 to 15): brightest at both ends, darkest in the middle.
u32 PylonLevelColour(int level);

struct PylonVolume
{
    u32 shape = PylonShapeSphere;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    bool contains(const Triple& p) const;
    double boundingRadius() const;
    // Zero for an unknown shape.
    void extent(Triple* low, Triple* high) const;
    // The volume as line pairs in 16 levels (sphere: rings of latitude; box: rectangles up its
    // height; cone: rings up to its apex), each ring of 12 segments of 30 degrees. The vertices
    // written; 0 when capacity is too small or the shape is unknown.
    int lines(PylonLineVertex* out, int capacity) const;
};
