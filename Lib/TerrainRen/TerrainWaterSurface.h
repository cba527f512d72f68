// The sea's vertices for one frame: a flat quad over each drawn block (or drawn quadrant) near the
// camera, on a sphere just above radius 6,000,000 that rises and falls slowly, with a texture
// scrolling across it. Positions are relative to a water origin that follows the camera.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr int TerrainWaterMaxVertices = 512;
constexpr int TerrainWaterMaxIndexes = 768;

class TerrainWaterSurface
{
public:
    // Quad k uses (4k, 4k + 1, 4k + 3, 4k + 3, 4k + 2, 4k).
    static void writeIndexes(u16* out);

    // Starts a frame at time seconds: re-centres the origin when the camera has moved more than
    // 500 units, sets the texture axes, the wave and the scroll.
    void beginFrame(const Triple& camera, double seconds);
    // The quads of one block from its corner directions ((x, y), (x, y + 1), (x + 1, y),
    // (x + 1, y + 1)) and its drawn-quadrant byte (1 x0y0, 4 x1y0, 2 x0y1, 8 x1y1).
    void addBlock(const Triple cornerDirections[4], u8 drawnQuadrants);

    int verticesUsed() const { return used_; }
    const float* vertices() const { return vertices_; }
    const Triple& origin() const { return origin_; }
    double radius() const { return radius_; }
    float scroll() const { return scroll_; }
    void setVerticesUsed(int n) { used_ = n; }

private:
    void addQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d);
    void addPoint(const Triple& direction);

    float vertices_[TerrainWaterMaxVertices * 5] = {};
    int used_ = 0;
    Triple origin_{0, 0, 0};
    float axisU_[3] = {};
    float axisV_[3] = {};
    double radius_ = 6000000;
    float scroll_ = 0;
};
