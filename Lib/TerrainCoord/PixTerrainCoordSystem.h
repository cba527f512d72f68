// Cube-face coordinates of the world and the interface of a coordinate system over them.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

// A point on one of the six cube faces; x and y run from 0 to 2^30.
struct CubeFacePoint
{
    u16 face = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// A quad-tree node on a face: at level L, x and y run from 0 to 2^L - 1.
struct CubeFaceNode
{
    int32_t x = 0;
    int32_t y = 0;
    u16 level = 0;
    u16 face = 0;
};

constexpr int32_t CubeFaceSize = 1 << 30;
constexpr double EarthRadius = 6000000.0;

// Edge codes of a node: 0 the y = 0 side, 1 the x = 0 side, 2 the y = max side, 3 the x = max side.
// Direction codes: 0 towards y - 1, 1 towards x - 1, 2 towards y + 1, 3 towards x + 1.
class PixTerrainCoordSystem
{
public:
    // Leaves out untouched for a face outside 0 to 5.
    virtual void cubeFaceToWorld(const CubeFacePoint& point, double altitude, Triple* out) = 0;
    virtual void worldToCubeFace(const Triple& position, CubeFacePoint* out) = 0;
    // A direction or face out of range gives no result (outputs untouched).
    virtual void neighbourNode(const CubeFaceNode& node, int direction, CubeFaceNode* out, int* edge) = 0;
    virtual void neighbourNodeUp(const CubeFaceNode& node, CubeFaceNode* out, int* edge) = 0;
    virtual void neighbourNodeLeft(const CubeFaceNode& node, CubeFaceNode* out, int* edge) = 0;
    virtual void neighbourNodeDown(const CubeFaceNode& node, CubeFaceNode* out, int* edge) = 0;
    virtual void neighbourNodeRight(const CubeFaceNode& node, CubeFaceNode* out, int* edge) = 0;
    // Squared distance in face units; the largest value for a face outside 0 to 5.
    virtual u64 squaredFaceDistance(const CubeFacePoint& p, const CubeFacePoint& q) = 0;

protected:
    ~PixTerrainCoordSystem() = default;
};
