// A piece's invisible trigger polygons: one flat convex polygon with its per-edge values computed
// once, its sphere tests, and the per-piece store that shares polygons by name.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <vector>

constexpr u32 GamePieceMaxPolygonVertices = 16;
constexpr double GamePieceInsideTolerance = 1e-12;

// A sphere as the polygon test sees it: centre, travel during this step, radius.
struct GamePieceSphereMotion
{
    Triple centre;
    Triple stepTravel;
    double radius = 0;
};

class GamePieceCollisionGeometry
{
public:
    explicit GamePieceCollisionGeometry(const WChar* name);

    // Lays the polygon through count vertices (front side: counter-clockwise). Only the first build
    // counts. False (and nothing built) when fewer than 3 vertices are given or the first three are
    // collinear, so that no non-finite plane reaches a test.
    bool build(u32 count, const Triple* vertices);
    bool isBuilt() const { return built_; }
    // Whether a sphere touches the polygon from the front this step, or crossed its plane inside
    // the polygon during the step.
    bool touches(const GamePieceSphereMotion& motion);

    const WChar* name() const { return name_; }
    const Triple& normal() const { return normal_; }
    double distance() const { return d_; }
    u32 edgeCount() const { return u32(vertex_.size()); }
    const Triple& edgeNormal(u32 i) const { return edgeNormal_[i]; }
    double edgeDistance(u32 i) const { return edgeDistance_[i]; }
    const Triple& edgeDirection(u32 i) const { return edgeDirection_[i]; }
    double edgeLength(u32 i) const { return edgeLength_[i]; }

    u32 references = 0;

private:
    WChar name_[36] = {};
    bool built_ = false;
    Triple normal_{0, 0, 0};
    double d_ = 0;
    std::vector<Triple> vertex_, edgeNormal_, edgeDirection_;
    std::vector<double> edgeDistance_, edgeLength_, scratch_;
};

class GamePieceCollisionGeometryManager;

// A held polygon: released through the manager that made it.
struct GamePieceCollisionGeometryInstance
{
    GamePieceCollisionGeometry* geometry = nullptr;
    GamePieceCollisionGeometryManager* manager = nullptr;
};

class GamePieceCollisionGeometryManager
{
public:
    // The polygon of that name (names cut to 35 units), made empty when new; counted up.
    GamePieceCollisionGeometryInstance* acquire(const WChar* name);
    // Counts the polygon down, freeing it at zero, and deletes the instance.
    void release(GamePieceCollisionGeometryInstance* instance);
    u32 geometryCount() const { return u32(geometries_.size()); }

private:
    std::vector<std::unique_ptr<GamePieceCollisionGeometry>> geometries_;
};
