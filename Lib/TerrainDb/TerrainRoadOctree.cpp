#include "TerrainDb/TerrainRoadOctree.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int MaxDepth = 24;

double HalfSize(int depth)
{
    return 8000000.0 / double(int64_t(1) << depth);
}

}  // namespace

void TerrainRoadOctree::clear()
{
    nodes_.clear();
    nodes_.emplace_back();
}

void TerrainRoadOctree::insert(int item, const Triple& centre, double radius)
{
    int id = 0;
    while (nodes_[size_t(id)].depth < MaxDepth && HalfSize(nodes_[size_t(id)].depth) >= radius) {
        const Node& node = nodes_[size_t(id)];
        const int octant = (centre.x() > node.centre.x() ? 1 : 0) | (centre.y() > node.centre.y() ? 2 : 0) |
                           (centre.z() > node.centre.z() ? 4 : 0);
        if (node.children[octant] == 0) {
            Node child;
            child.depth = node.depth + 1;
            const double s = HalfSize(child.depth);
            child.centre.set(node.centre.x() + ((octant & 1) ? s : -s), node.centre.y() + ((octant & 2) ? s : -s),
                             node.centre.z() + ((octant & 4) ? s : -s));
            nodes_.push_back(child);
            nodes_[size_t(id)].children[octant] = int(nodes_.size() - 1);
        }
        id = nodes_[size_t(id)].children[octant];
    }
    nodes_[size_t(id)].items.push_back({item, {centre, radius}});
}

void TerrainRoadOctree::query(const Triple& centre, double radius, std::vector<int>* out) const
{
    queryNode(0, centre, radius, out);
}

void TerrainRoadOctree::queryNode(int id, const Triple& centre, double radius, std::vector<int>* out) const
{
    const Node& node = nodes_[size_t(id)];
    for (const auto& [item, sphere] : node.items) {
        Triple d;
        d.setToDifference(sphere.first, centre);
        const double reach = sphere.second + radius;
        if (d.lengthSquared() <= reach * reach)
            out->push_back(item);
    }
    for (int child : node.children) {
        if (child == 0)
            continue;
        const Node& c = nodes_[size_t(child)];
        const double limit = HalfSize(c.depth - 1) + radius;
        if (std::fabs(c.centre.x() - centre.x()) <= limit && std::fabs(c.centre.y() - centre.y()) <= limit &&
            std::fabs(c.centre.z() - centre.z()) <= limit)
            queryNode(child, centre, radius, out);
    }
}
