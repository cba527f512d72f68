// 2-D polygon with integer vertices (map and zone outlines): point-in-polygon by the even-odd rule,
// bounding box, and the intersections between the edges of two polygons.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <vector>

struct Point
{
    int x;
    int y;
};

inline bool operator==(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// Edge k of a polygon with n points runs from point k - 1 to point k (1-based); edge 1 is the closing
// edge from point n to point 1.
struct PolyIntersectData
{
    unsigned firstEdge;
    unsigned secondEdge;
    Point point;
};

class ZAMTA_KERNEL_API Poly
{
public:
    Poly();

    void addPoint(const Point& p);
    void removeAllPoints();
    int numPoints() const { return static_cast<int>(points_.size()); }
    // Counting from 1; (0, 0) outside 1 to numPoints.
    Point nthPoint(int n) const;

    // Computes the bounding box unless already done; an empty polygon keeps its previous box.
    void digest() const;
    void boundingBox(int* minX, int* minY, int* maxX, int* maxY) const;
    int horizontalExtent() const;
    int verticalExtent() const;
    Point extentCenter() const;
    // Even-odd rule with a ray towards +x: the left and top borders are outside, the right and
    // bottom ones inside.
    bool inside(const Point& p) const { return inside(p.x, p.y); }
    bool inside(int x, int y) const;

private:
    std::vector<Point> points_;
    mutable bool digested_;
    mutable int minX_, minY_, maxX_, maxY_;
};

// True when a has a point and every point of a is inside b.
ZAMTA_KERNEL_API bool PolyAllPointsContainedBy(const Poly& a, const Poly& b);
// Writes up to maxCount entries; returns the number found, or maxCount + 1 when there are more.
ZAMTA_KERNEL_API unsigned PolyFindIntersectionVerticesAndEdges(const Poly& first, const Poly& second,
                                                               unsigned maxCount, PolyIntersectData* entries);
