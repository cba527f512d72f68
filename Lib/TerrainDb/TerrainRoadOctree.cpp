/*
 * Sorts spheres into a tree of shrinking cubes and finds those that meet a query sphere. insert
 * stores a sphere in a node chosen by its centre and radius and marks the packed copy stale; the
 * next query has pack rebuild it. The query then walks a flat array in order, jumping over
 * subtrees whose box is out of reach. Index 0 is the root, so a child value of 0 means no child.
 */
#include "TerrainDb/TerrainRoadOctree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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
    packedValid_ = false;
}

// Descends until the half-size is smaller than the radius: radius 100 passes depth 16 (about 122)
// and rests at depth 17 (about 61). A radius over 8,000,000 stays in the root.
void TerrainRoadOctree::insert(int item, const Triple& centre, double radius)
{
    packedValid_ = false;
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
            // push_back may move the nodes and leave the reference node dangling, so the parent is
            // looked up again by index.
            nodes_.push_back(child);
            nodes_[size_t(id)].children[octant] = int(nodes_.size() - 1);
        }
        id = nodes_[size_t(id)].children[octant];
    }
    nodes_[size_t(id)].items.push_back({item, {centre, radius}});
}

// Appends the node and its subtree in depth-first order (items, then children by octant); answers
// its index.
int TerrainRoadOctree::packNode(int id) const
{
    const Node& node = nodes_[size_t(id)];
    const int self = int(packed_.size());
    Packed p;
    for (int k = 0; k < 3; ++k) {
        // With no sphere below it the box stays inverted, and a query of finite radius steps over
        // it.
        p.low[k] = std::numeric_limits<double>::infinity();
        p.high[k] = -std::numeric_limits<double>::infinity();
    }
    p.itemBegin = int(packedItems_.size());
    for (const auto& [item, sphere] : node.items) {
        const double c[3] = {sphere.first.x(), sphere.first.y(), sphere.first.z()};
        for (int k = 0; k < 3; ++k) {
            p.low[k] = std::min(p.low[k], c[k] - sphere.second);
            p.high[k] = std::max(p.high[k], c[k] + sphere.second);
        }
        packedItems_.push_back({c[0], c[1], c[2], sphere.second, item});
    }
    p.itemEnd = int(packedItems_.size());
    p.next = 0;
    // The record goes in before its children so that its subtree directly follows it. The
    // recursion can move packed_, hence the access by index below.
    packed_.push_back(p);
    for (int child : node.children) {
        if (child == 0)
            continue;
        const Packed& c = packed_[size_t(packNode(child))];
        for (int k = 0; k < 3; ++k) {
            packed_[size_t(self)].low[k] = std::min(packed_[size_t(self)].low[k], c.low[k]);
            packed_[size_t(self)].high[k] = std::max(packed_[size_t(self)].high[k], c.high[k]);
        }
    }
    packed_[size_t(self)].next = int(packed_.size());
    return self;
}

void TerrainRoadOctree::pack() const
{
    packed_.clear();
    packedItems_.clear();
    packNode(0);
    // Nodes above the first that holds items or branches hold nothing of their own and share its
    // box: queries start there.
    packedStart_ = 0;
    for (int id = 0;;) {
        const Node& node = nodes_[size_t(id)];
        int only = 0, count = 0;
        for (int child : node.children)
            if (child != 0) {
                only = child;
                ++count;
            }
        if (!node.items.empty() || count != 1)
            break;
        // An only child directly follows its parent in depth-first order, so the packed index
        // grows by one per level.
        id = only;
        ++packedStart_;
    }
    packedValid_ = true;
}

// Appends to out without clearing it. Though const, it writes the mutable copy when that is stale.
void TerrainRoadOctree::query(const Triple& centre, double radius, std::vector<int>* out) const
{
    if (!packedValid_)
        pack();
    const double q[3] = {centre.x(), centre.y(), centre.z()};
    const Packed* nodes = packed_.data();
    const PackedItem* items = packedItems_.data();
    const int end = int(packed_.size());
    // A subtree whose box, widened by the radius, misses the centre holds no sphere that meets
    // the query sphere.
    for (int i = packedStart_; i < end;) {
        const Packed& n = nodes[i];
        if (q[0] < n.low[0] - radius || q[0] > n.high[0] + radius || q[1] < n.low[1] - radius ||
            q[1] > n.high[1] + radius || q[2] < n.low[2] - radius || q[2] > n.high[2] + radius) {
            i = n.next;
            continue;
        }
        for (int k = n.itemBegin; k < n.itemEnd; ++k) {
            const PackedItem& s = items[k];
            Triple d;
            d.setToDifference(Triple(s.x, s.y, s.z), centre);
            const double reach = s.radius + radius;
            if (d.lengthSquared() <= reach * reach)
                out->push_back(s.item);
        }
        // The next record is the first child, or whatever follows this subtree if there is none.
        ++i;
    }
}
