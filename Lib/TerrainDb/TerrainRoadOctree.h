// The loose octree that holds road segments by their bounding spheres.
#pragma once

#include "Math/Triple.h"

#include <utility>
#include <vector>

// Loose octree of spheres over the planet: half-sizes 8,000,000 / 2^depth for depths 0 to 24.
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
    void queryNode(int id, const Triple& centre, double radius, std::vector<int>* out) const;
    std::vector<Node> nodes_;
};
