// The loose octree that holds road segments by their bounding spheres.
#pragma once

#include "Math/Triple.h"

#include <utility>
#include <vector>

// Loose octree of spheres over the planet: half-sizes 8,000,000 / 2^depth for depths 0 to 24.
// Queries run over a packed copy (nodes in depth-first order, each with the box of the spheres
// below it), made again on the first query after a change.
class TerrainRoadOctree
{
public:
    TerrainRoadOctree() { clear(); }
    void clear();
    void insert(int item, const Triple& centre, double radius);
    // Items whose sphere meets the query sphere, depth first.
    void query(const Triple& centre, double radius, std::vector<int>* out) const;
    int nodeCount() const { return int(nodes_.size()); }

private:
    struct Node
    {
        Triple centre;
        int depth = 0;
        int children[8] = {};
        std::vector<std::pair<int, std::pair<Triple, double>>> items;
    };
    // A node of the packed copy: the box holding every sphere of its subtree, its items and the
    // index past its subtree.
    struct Packed
    {
        double low[3];
        double high[3];
        int itemBegin;
        int itemEnd;
        int next;
    };
    struct PackedItem
    {
        double x, y, z, radius;
        int item;
    };
    void pack() const;
    int packNode(int id) const;

    std::vector<Node> nodes_;
    mutable std::vector<Packed> packed_;
    mutable std::vector<PackedItem> packedItems_;
    mutable int packedStart_ = 0;
    mutable bool packedValid_ = false;
};
