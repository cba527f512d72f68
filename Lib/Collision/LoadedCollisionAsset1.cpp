#include "Collision/LoadedCollisionAsset1.h"

#include "LogApi/Log.h"
#include "Math/Extent.h"
#include "Math/Mat4Float.h"
#include "Ren/PixRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

static LogFacilityHandle sLog(u"Collision");

namespace {

struct V3
{
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalised(V3 a)
{
    const float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}
V3 toV3(const Triple& t) { return {float(t.x()), float(t.y()), float(t.z())}; }
Triple toTriple(V3 v) { return Triple(v.x, v.y, v.z); }

V3 transform(V3 v, const Mat4Float& m)
{
    const float* e = m.elements();
    return {v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13],
            v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14]};
}

// Scratch buffers shared by every mesh: posed vertices and per-edge data.
std::vector<V3>& sharedVertices()
{
    static std::vector<V3> v;
    return v;
}

// Inside test of a point in the polygon's plane: m_i . (J - v_i) < 0 for every edge.
bool insidePolygon(const V3* vs, const u16* idx, u32 count, V3 n, V3 j)
{
    for (u32 i = 0; i < count; ++i) {
        const V3 a = vs[idx[i]], b = vs[idx[(i + 1) % count]];
        if (dot(cross(b - a, n), j - a) >= 0)
            return false;
    }
    return true;
}

// v times the upper 3 x 3 part of a row-major 4 x 4 matrix of doubles.
V3 linear(V3 v, const double* m)
{
    return {float(v.x * m[0] + v.y * m[4] + v.z * m[8]), float(v.x * m[1] + v.y * m[5] + v.z * m[9]),
            float(v.x * m[2] + v.y * m[6] + v.z * m[10])};
}

// The stretch of a ball's test: t stretches space about the centre, s undoes it.
struct Stretch
{
    bool on = false;
    const double* t = nullptr;
    const double* s = nullptr;
    V3 centre{0, 0, 0};
    Triple map(const Triple& p, const double* m) const
    {
        const V3 d = linear(toV3(p) - centre, m);
        return Triple(double(centre.x) + d.x, double(centre.y) + d.y, double(centre.z) + d.z);
    }
    // n times the transpose of s.
    Triple normalOut(const Triple& n) const
    {
        return Triple(n.x() * s[0] + n.y() * s[1] + n.z() * s[2], n.x() * s[4] + n.y() * s[5] + n.z() * s[6],
                      n.x() * s[8] + n.y() * s[9] + n.z() * s[10]);
    }
};

// Whether the segment s + t d, t in [0, 1], meets the box from lo to hi; where it enters.
template <class T>
bool SegmentCrossesBox(const T (&lo)[3], const T (&hi)[3], const T (&s)[3], const T (&d)[3], T* enter)
{
    T t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0) {
            if (s[k] < lo[k] || s[k] > hi[k])
                return false;
            continue;
        }
        T a = (lo[k] - s[k]) / d[k], c = (hi[k] - s[k]) / d[k];
        if (a > c)
            std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1)
            return false;
    }
    *enter = t0;
    return true;
}

// A box tree over the stored polygons, for segments against an unposed mesh: leaves of at most
// four polygons, boxes grown by a margin so that rounding in the polygon tests cannot miss one.
class PolygonTree
{
public:
    void clear()
    {
        nodes_.clear();
        order_.clear();
        firsts_.clear();
    }
    bool built() const { return !nodes_.empty(); }

    void build(const V3* vs, const u8* counts, const u16* indices, u32 polygons)
    {
        clear();
        if (polygons == 0)
            return;
        std::vector<Box> boxes(polygons);
        firsts_.resize(polygons);
        Box all = empty();
        u32 first = 0;
        for (u32 p = 0; p < polygons; first += counts[p], ++p) {
            firsts_[p] = first;
            Box b = empty();
            for (u32 i = 0; i < counts[p]; ++i)
                grow(&b, vs[indices[first + i]]);
            boxes[p] = b;
            grow(&all, b.lo);
            grow(&all, b.hi);
        }
        float size = 0;
        for (int k = 0; k < 3; ++k)
            size = std::max(size, std::max(std::fabs(all.lo[k]), std::fabs(all.hi[k])));
        margin_ = size * 1e-5f + 1e-6f;
        order_.resize(polygons);
        for (u32 p = 0; p < polygons; ++p)
            order_[p] = p;
        nodes_.reserve(2 * polygons / Leaf + 2);
        nodes_.push_back(Node{});
        split(boxes, 0, 0, polygons);
    }

    // Calls test(polygon, first index) for the polygons whose box the segment from s to e may
    // cross, nearer boxes first; boxes entered beyond limit() are passed over.
    template <class Test, class Limit>
    void visit(V3 s, V3 e, Test test, Limit limit) const
    {
        const V3 d = e - s;
        // Median splits of at most 65,535 polygons: 15 levels, so at most 16 waiting nodes.
        u32 stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            float enter = 0;
            if (!crosses(n.box, s, d, &enter) || enter > limit())
                continue;
            if (n.count > 0) {
                for (u32 i = n.start; i < n.start + n.count; ++i)
                    test(order_[i], firsts_[order_[i]]);
                continue;
            }
            // The child nearer the start goes on top.
            const u32 a = n.start, b = n.start + 1;
            const float ea = entry(nodes_[a].box, s, d), eb = entry(nodes_[b].box, s, d);
            stack[top++] = ea <= eb ? b : a;
            stack[top++] = ea <= eb ? a : b;
        }
    }

    // Adds the polygons whose boxes may reach into the box from lo to hi to out, in no order.
    void overlapping(V3 lo, V3 hi, std::vector<u32>* out) const
    {
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        u32 stack[64];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& n = nodes_[stack[--top]];
            if (n.box.lo[0] > h[0] || n.box.hi[0] < l[0] || n.box.lo[1] > h[1] || n.box.hi[1] < l[1] ||
                n.box.lo[2] > h[2] || n.box.hi[2] < l[2])
                continue;
            if (n.count > 0) {
                out->insert(out->end(), order_.begin() + n.start, order_.begin() + n.start + n.count);
                continue;
            }
            stack[top++] = n.start;
            stack[top++] = n.start + 1;
        }
    }
    u32 firstIndex(u32 polygon) const { return firsts_[polygon]; }

private:
    static constexpr u32 Leaf = 4;
    struct Box
    {
        float lo[3], hi[3];
    };
    struct Node
    {
        Box box;
        u32 start;  // first polygon of a leaf, else the first of two children
        u32 count;  // polygons of a leaf, 0 for an inner node
    };

    static Box empty()
    {
        const float big = 3.0e38f;
        return {{big, big, big}, {-big, -big, -big}};
    }
    static void grow(Box* b, V3 v)
    {
        const float c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            b->lo[k] = std::min(b->lo[k], c[k]);
            b->hi[k] = std::max(b->hi[k], c[k]);
        }
    }
    static void grow(Box* b, const float* c) { grow(b, V3{c[0], c[1], c[2]}); }

    // Fills node index with the polygons order_[begin, end): a leaf, or two children split at the
    // median along the box's longest side.
    void split(const std::vector<Box>& boxes, u32 index, u32 begin, u32 end)
    {
        Box box = empty();
        for (u32 i = begin; i < end; ++i) {
            grow(&box, boxes[order_[i]].lo);
            grow(&box, boxes[order_[i]].hi);
        }
        for (int k = 0; k < 3; ++k) {
            box.lo[k] -= margin_;
            box.hi[k] += margin_;
        }
        nodes_[index].box = box;
        if (end - begin <= Leaf) {
            nodes_[index].start = begin;
            nodes_[index].count = end - begin;
            return;
        }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (box.hi[k] - box.lo[k] > box.hi[axis] - box.lo[axis])
                axis = k;
        const u32 middle = begin + (end - begin) / 2;
        std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end, [&](u32 a, u32 b) {
            return boxes[a].lo[axis] + boxes[a].hi[axis] < boxes[b].lo[axis] + boxes[b].hi[axis];
        });
        const u32 children = static_cast<u32>(nodes_.size());
        nodes_.push_back(Node{});
        nodes_.push_back(Node{});
        nodes_[index].start = children;
        nodes_[index].count = 0;
        split(boxes, children, begin, middle);
        split(boxes, children + 1, middle, end);
    }

    // Whether the segment s + t d, t in [0, 1], meets the box; where it enters.
    static bool crosses(const Box& b, V3 s, V3 d, float* enter)
    {
        const float so[3] = {s.x, s.y, s.z}, dd[3] = {d.x, d.y, d.z};
        return SegmentCrossesBox(b.lo, b.hi, so, dd, enter);
    }
    static float entry(const Box& b, V3 s, V3 d)
    {
        float t = 0;
        return crosses(b, s, d, &t) ? t : 2.0f;
    }

    std::vector<Node> nodes_;
    std::vector<u32> order_;
    std::vector<u32> firsts_;
    float margin_ = 0;
};

// The nearest point of the edge a-b to the sphere (centre projection j, radius r), or false.
bool edgeCandidate(V3 a, V3 b, V3 n, V3 j, float r, V3* out)
{
    const V3 e = b - a;
    const float len = std::sqrt(dot(e, e));
    if (len <= 0)
        return false;
    const V3 m = cross(e, n);
    const float ml = std::sqrt(dot(m, m));
    const V3 ja = j - a;
    const float s = ml > 0 ? dot(m, ja) / ml : 0;
    if (s < -r || s > r)
        return false;
    const V3 u = e * (1.0f / len);
    const float g = dot(ja, ja), k = dot(u, ja), r2 = r * r;
    if (g > r2 && k < 0)
        return false;
    const float h = k * k + r2 - g;
    if (h < 0)
        return false;
    if (g > r2 && k - std::sqrt(h) > len)
        return false;
    if (g <= r2 && k < 0) {
        *out = a;
        return true;
    }
    *out = k > len ? b : a + u * k;
    return true;
}

// An axis-aligned box in double, grown by a margin that covers the rounding of the float tests
// against it, so that a query found clear of it meets none of its polygons.
struct Bound
{
    double lo[3], hi[3];

    void grow(double margin)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] -= margin;
            hi[k] += margin;
        }
    }
    double largest() const
    {
        double m = 0;
        for (int k = 0; k < 3; ++k)
            m = std::max(m, std::max(std::fabs(lo[k]), std::fabs(hi[k])));
        return m;
    }
    // Whether the segment from s to e meets the box.
    bool meetsSegment(V3 s, V3 e) const
    {
        const double so[3] = {s.x, s.y, s.z}, d[3] = {double(e.x) - s.x, double(e.y) - s.y, double(e.z) - s.z};
        double enter = 0;
        return SegmentCrossesBox(lo, hi, so, d, &enter);
    }
    // Whether the ball of centre c and radius r reaches into the box.
    bool meetsBall(const Triple& c, double r) const
    {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double v = c.element(k);
            const double gap = v < lo[k] ? lo[k] - v : v > hi[k] ? v - hi[k] : 0.0;
            sum += gap * gap;
        }
        return sum <= r * r;
    }
};

// The margin of a bound tested against coordinates up to size: many thousand float roundings of
// the largest coordinate, far more than the polygon tests of flat polygons without slivers can
// stray by.
double boundMargin(double size)
{
    return size * 1e-3 + 1e-6;
}

class LoadedCollisionAsset1 final : public PoxLoadedCollisionAsset, public PixCollisionMesh
{
public:
    PixCollisionMesh* collisionMesh() override { return this; }

    bool beginMesh(u32 nv, u32 np, u32 ni, const Triple& centre, bool hasWeights) override
    {
        if (nv > CollisionMaxVertices || np > 65535 || ni > np * CollisionMaxPolygonVertices || ni < 3 * np) {
            ZLOG(sLog, 1, u"LoadedCollisionAsset1: mesh of %u vertices, %u polygons, %u indices refused\n", nv, np,
                 ni);
            return false;
        }
        numVertices_ = nv;
        numPolygons_ = np;
        totalNumIndices_ = ni;
        centre_ = toV3(centre);
        vertices_.assign(nv, V3{0, 0, 0});
        tree_.clear();
        box_.ready = false;
        counts_.clear();
        counts_.reserve(np);
        indices_.clear();
        indices_.reserve(ni);
        weights_.assign(hasWeights ? nv : 0, 0.0f);
        // The stored box is a cache of the queries, not counted with the mesh.
        memorySize_ = 12 * nv + np + 2 * ni + (hasWeights ? 4 * nv : 0) + u32(sizeof(*this) - sizeof(box_));
        if (sharedVertices().size() < nv)
            sharedVertices().resize(nv);
        return true;
    }

    void setVertices(const Triple* positions, const float* weights, u32 count) override
    {
        tree_.clear();
        box_.ready = false;
        for (u32 i = 0; i < count && i < numVertices_; ++i) {
            vertices_[i] = toV3(positions[i]);
            if (weights && !weights_.empty())
                weights_[i] = weights[i];
        }
    }

    bool addPolygon(u32 count, const u32* indices) override
    {
        if (count < 3 || count > CollisionMaxPolygonVertices || counts_.size() >= numPolygons_ ||
            indices_.size() + count > totalNumIndices_) {
            ZLOG(sLog, 1, u"LoadedCollisionAsset1: polygon of %u vertices refused\n", count);
            return false;
        }
        for (u32 i = 0; i < count; ++i)
            if (indices[i] >= numVertices_) {
                ZLOG(sLog, 1, u"LoadedCollisionAsset1: index %u of %u vertices refused\n", indices[i], numVertices_);
                return false;
            }
        tree_.clear();
        box_.ready = false;
        counts_.push_back(u8(count));
        for (u32 i = 0; i < count; ++i)
            indices_.push_back(u16(indices[i]));
        return true;
    }

    bool isComplete() override { return counts_.size() == numPolygons_ && indices_.size() == totalNumIndices_; }
    u32 memorySize() override { return memorySize_; }
    u32 numVertices() override { return numVertices_; }
    u32 numPolygons() override { return numPolygons_; }
    void release() override { delete this; }

    // Queries.
    void debugDraw(PixRenderer* renderer, u32 colorRgb, const Mat4Float* a, const Mat4Float* b) override
    {
        if (!renderer)
            return;
        RenStateSlot* saved = renderer->pushState(RenKeepTransform);
        renderer->setLineWidth(3.0f);
        renderer->setCullBackFaces(false);
        renderer->setLightingMode(0);
        std::vector<Triple> corners;
        u32 first = 0;
        for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p) {
            corners.clear();
            for (u32 i = 0; i < counts_[p]; ++i)
                corners.push_back(toTriple(posed(indices_[first + i], a, b)));
            renderer->setColor(colorRgb & 0xFFFFFFu);
            for (size_t i = 2; i < corners.size(); ++i)
                renderer->drawTriangle(corners[0], corners[i - 1], corners[i]);
            renderer->setColor(0x8000C0);
            for (size_t i = 0; i < corners.size(); ++i)
                renderer->drawLine(corners[i], corners[(i + 1) % corners.size()]);
        }
        renderer->popState(saved);
    }

    V3 posed(u32 i, const Mat4Float* a, const Mat4Float* b) const
    {
        const V3 v = vertices_[i];
        if (!a)
            return v;
        const V3 pa = transform(v, *a);
        if (!b || weights_.empty())
            return pa;
        const float w = weights_[i];
        return pa * w + transform(v, *b) * (1 - w);
    }

    void extent(float out[6], const Mat4Float* a, const Mat4Float* b) override
    {
        out[0] = out[2] = out[4] = 1000000.0f;
        out[1] = out[3] = out[5] = -1000000.0f;
        for (u32 i = 0; i < numVertices_; ++i) {
            const V3 p = posed(i, a, b);
            const float c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                out[2 * k] = std::min(out[2 * k], c[k]);
                out[2 * k + 1] = std::max(out[2 * k + 1], c[k]);
            }
        }
    }

    void bounds(Extent* out, const Mat4Float* a, const Mat4Float* b) override
    {
        float e[6];
        extent(e, a, b);
        out->clear();
        if (e[0] <= e[1] && e[2] <= e[3] && e[4] <= e[5])
            out->set(Triple(e[0], e[2], e[4]), Triple(e[1], e[3], e[5]));
    }

    void center(Triple* out, const Mat4Float* a, const Mat4Float* b) override
    {
        V3 c = centre_;
        if (a && b)
            c = transform(c, *a) * 0.5f + transform(c, *b) * 0.5f;
        else if (a)
            c = transform(c, *a);
        *out = toTriple(c);
    }

    double boundingRadius(Triple* centre, const Mat4Float* a, const Mat4Float* b) override
    {
        center(centre, a, b);
        const V3 c = toV3(*centre);
        float best = 0;
        for (u32 i = 0; i < numVertices_; ++i) {
            const V3 d = posed(i, a, b) - c;
            best = std::max(best, dot(d, d));
        }
        return std::sqrt(double(best));
    }

    // The box of the stored vertices and whether a box test may stand for the polygon tests, made
    // on first use. A polygon's tests work in the plane of its first three vertices, so a hit or
    // contact strays from the vertices' box by the distance of its further vertices from that plane
    // and by the rounding of that plane. The box stands in only when every polygon lies flat in
    // that plane and its first corner is not a sliver, so that both stay far within the margin.
    void makeBox()
    {
        box_.ready = true;
        box_.usable = false;
        if (vertices_.empty() || counts_.size() != numPolygons_)
            return;
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (const V3& v : vertices_) {
            const double c[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                if (!std::isfinite(c[k]))
                    return;
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        for (int k = 0; k < 3; ++k) {
            box_.centre[k] = 0.5 * (lo[k] + hi[k]);
            box_.half[k] = 0.5 * (hi[k] - lo[k]);
            box_.centreF[k] = float(box_.centre[k]);
            box_.halfF[k] = float(box_.half[k]);
            box_.reachF[k] = float(std::fabs(box_.centre[k]) + box_.half[k]);
        }
        const double size = std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(lo[2]), std::fabs(hi[0]),
                                      std::fabs(hi[1]), std::fabs(hi[2])});
        auto d3 = [](V3 v) { return Triple(v.x, v.y, v.z); };
        u32 first = 0;
        for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p) {
            const u16* idx = &indices_[first];
            const Triple p0 = d3(vertices_[idx[0]]), p1 = d3(vertices_[idx[1]]), p2 = d3(vertices_[idx[2]]);
            const Triple e1 = TripleDifference(p1, p0), e2 = TripleDifference(p2, p1);
            const Triple n = TripleCross(e1, e2);
            if (n.length() < 0.1 * e1.length() * e2.length())
                return;
            for (u32 i = 3; i < counts_[p]; ++i)
                if (std::fabs(Triple::dotProduct(n, TripleDifference(d3(vertices_[idx[i]]), p1))) > 1e-6 * size * n.length())
                    return;
        }
        box_.usable = true;
    }

    // A box holding every vertex as posed() places it (before any turn by the pose's orientation)
    // without posing them: the stored box carried through a. Its size is the largest magnitude the
    // posed coordinates are summed from, which their rounding follows. False when the box may not
    // stand for the polygons: a blend of two matrices, a matrix that flattens the polygons into
    // slivers, or a mesh whose polygons are not flat (see makeBox).
    bool posedBound(const Mat4Float* a, const Mat4Float* b, Bound* out, double* size)
    {
        if (!box_.ready)
            makeBox();
        if (!box_.usable || (a && b && !weights_.empty()))
            return false;
        if (!a) {
            for (int k = 0; k < 3; ++k) {
                out->lo[k] = box_.centre[k] - box_.half[k];
                out->hi[k] = box_.centre[k] + box_.half[k];
            }
            *size = out->largest();
            return true;
        }
        // In float: the rounding of these sums is a few float steps of the magnitude, far within
        // the margin.
        const float* e = a->elements();
        // At most 10 times the spread of an even scale between the largest and smallest stretch
        // (the Frobenius norm cubed over the determinant bounds the condition number); compared
        // in double, where neither side can overflow.
        const float det = e[0] * (e[5] * e[10] - e[6] * e[9]) - e[1] * (e[4] * e[10] - e[6] * e[8]) +
                          e[2] * (e[4] * e[9] - e[5] * e[8]);
        const float frobenius2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2] + e[4] * e[4] + e[5] * e[5] + e[6] * e[6] +
                                 e[8] * e[8] + e[9] * e[9] + e[10] * e[10];
        const double f2 = frobenius2, dd = det;
        if (!(f2 * f2 * f2 <= 52.0 * 52.0 * dd * dd))
            return false;
        float magnitude = 0;
        for (int j = 0; j < 3; ++j) {
            const float m0 = e[j], m1 = e[4 + j], m2 = e[8 + j];
            const float centre = e[12 + j] + box_.centreF[0] * m0 + box_.centreF[1] * m1 + box_.centreF[2] * m2;
            const float half = box_.halfF[0] * std::fabs(m0) + box_.halfF[1] * std::fabs(m1) + box_.halfF[2] * std::fabs(m2);
            const float terms = std::fabs(e[12 + j]) + box_.reachF[0] * std::fabs(m0) + box_.reachF[1] * std::fabs(m1) +
                                box_.reachF[2] * std::fabs(m2);
            out->lo[j] = double(centre) - half;
            out->hi[j] = double(centre) + half;
            magnitude = std::max(magnitude, terms);
        }
        *size = magnitude;
        return true;
    }

    // The vertices in the test frame: stored ones for a rigid test, else posed and turned by the
    // orientation into the shared buffer.
    const V3* testVertices(const CollisionPose& pose, const Mat4Float* a, const Mat4Float* b, bool rigid)
    {
        if (rigid)
            return vertices_.data();
        V3* out = sharedVertices().data();
        for (u32 i = 0; i < numVertices_; ++i) {
            Triple t;
            FastOri::apply(toTriple(posed(i, a, b)), pose.orientation, &t);
            out[i] = toV3(t);
        }
        return out;
    }

    bool collideBall(PixCollisionBall* ball, const CollisionPose& pose, const Mat4Float* a,
                     const Mat4Float* b) override
    {
        // A stretched ball is tested as a round one in space unstretched about its centre.
        Stretch st;
        st.on = ball->stretch(&st.t, &st.s);
        const bool rigid = !a && !st.on;
        Triple rel;
        rel.setToDifference(ball->position(), pose.position);
        Triple local = rel;
        if (rigid)
            FastOri::applyInverse(rel, pose.orientation, &local);
        const V3 c = toV3(local);
        const float r = float(ball->hitRadius());
        Triple axisT;
        const bool hasAxis = ball->axis(&axisT);
        V3 axis{0, 0, 0};
        if (hasAxis) {
            Triple t = axisT;
            if (rigid)
                FastOri::applyInverse(axisT, pose.orientation, &t);
            axis = normalised(toV3(t)) * r;
            if (st.on)
                axis = linear(axis, st.s);
        }
        const bool twoSided = ball->twoSided();
        // Every contact lies within the radius of the centre: a ball clear of the posed box meets
        // nothing, and its vertices are not posed.
        Bound box;
        double size = 0;
        if (!st.on && posedBound(a, b, &box, &size)) {
            Triple frame = local;
            if (!rigid)
                FastOri::applyInverse(rel, pose.orientation, &frame);
            box.grow(boundMargin(std::max(size, frame.length() + r)));
            if (!box.meetsBall(frame, r))
                return false;
        }
        const V3* vs = testVertices(pose, a, b, rigid);
        if (st.on) {
            V3* out = sharedVertices().data();
            for (u32 i = 0; i < numVertices_; ++i)
                out[i] = c + linear(vs[i] - c, st.s);
            vs = out;
            st.centre = c;
        }
        bool any = false;
        auto test = [&](u32 p, u32 first) {
            const u32 count = counts_[p];
            const u16* idx = &indices_[first];
            const V3 p0 = vs[idx[0]], p1 = vs[idx[1]], p2 = vs[idx[2]];
            const V3 n = normalised(cross(p1 - p0, p2 - p1));
            const float d = dot(c - p1, n);
            if (!(d <= r && (d >= 0 || (twoSided && d >= -r))))
                return;
            const V3 j = c - n * d;
            bool recorded = false;
            if (insidePolygon(vs, idx, count, n, j)) {
                recorded = record(ball, pose, rigid, st, j, std::fabs(d), n, n, 0);
            } else {
                float bestSq = r * r + 1;
                V3 best{0, 0, 0};
                for (u32 i = 0; i < count; ++i) {
                    V3 cand;
                    if (!edgeCandidate(vs[idx[i]], vs[idx[(i + 1) % count]], n, j, r, &cand))
                        continue;
                    const V3 dc = c - cand;
                    const float sq = dot(dc, dc);
                    if (sq < bestSq) {
                        bestSq = sq;
                        best = cand;
                    }
                }
                if (bestSq < r * r) {
                    const float l = std::sqrt(bestSq);
                    const V3 dir = l < 0.1f ? n : (c - best) * (1.0f / l);
                    recorded = record(ball, pose, rigid, st, best, l, n, dir, 1);
                }
            }
            any |= recorded;
            if (recorded && hasAxis) {
                const V3 e = dot(n, axis) > 0 ? c - axis : c + axis;
                const float da = dot(c - p1, n), db = dot(e - p1, n);
                if (da >= 0 && db < 0) {
                    const V3 x = c + (e - c) * (da / (da - db));
                    if (insidePolygon(vs, idx, count, n, x)) {
                        const V3 dx = x - c;
                        any |= record(ball, pose, rigid, st, x, std::sqrt(dot(dx, dx)), n, n, 0);
                    }
                }
            }
        };
        if (vs == vertices_.data() && counts_.size() >= TreeFrom) {
            // Every contact lies within the radius of the centre: only polygons whose boxes reach
            // that far are tested, in their order.
            if (!tree_.built())
                tree_.build(vertices_.data(), counts_.data(), indices_.data(), static_cast<u32>(counts_.size()));
            std::vector<u32> near;
            tree_.overlapping(c - V3{r, r, r}, c + V3{r, r, r}, &near);
            std::sort(near.begin(), near.end());
            for (u32 p : near)
                test(p, tree_.firstIndex(p));
        } else {
            u32 first = 0;
            for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p)
                test(p, first);
        }
        return any;
    }

    bool record(PixCollisionBall* ball, const CollisionPose& pose, bool rigid, const Stretch& st, V3 point,
                float distance, V3 normal, V3 direction, u8 edge)
    {
        Triple p = toTriple(point), n = toTriple(normal), dir = toTriple(direction);
        if (rigid) {
            FastOri::apply(toTriple(point), pose.orientation, &p);
            FastOri::apply(toTriple(normal), pose.orientation, &n);
            FastOri::apply(toTriple(direction), pose.orientation, &dir);
        }
        if (st.on) {
            // Back into stretched space: points about the centre, the normal by the transpose of
            // the inverse.
            p = st.map(p, st.t);
            n = st.normalOut(n);
        }
        n.normalize();
        dir.normalize();
        Triple world;
        world.setToSum(pose.position, p);
        double contactRadius = 0;
        CollisionContactSlot* slot = ball->addContact(world, distance, &contactRadius);
        if (!slot)
            return false;
        if (st.on) {
            Triple fromBall;
            fromBall.setToDifference(ball->position(), world);
            slot->distanceReplaced = true;
            slot->distance = fromBall.length();
        }
        slot->staticFriction = 1.0f;
        slot->kineticFriction = 1.0f;
        slot->bounce = 0.5f;
        slot->surfaceVelocity = pose.surfaceVelocity;
        slot->edge = edge;
        slot->surface = surfaceFlag_;
        slot->surfaceValue = pose.surfaceValue;
        slot->normal = n;
        const double push = contactRadius + 1e-12;
        if (st.on) {
            const Triple pushed(point.x + push * dir.x(), point.y + push * dir.y(), point.z + push * dir.z());
            slot->correctedPosition.setToSum(pose.position, st.map(pushed, st.t));
            return true;
        }
        slot->correctedPosition = Triple(world.x() + push * dir.x(), world.y() + push * dir.y(),
                                         world.z() + push * dir.z());
        return true;
    }

    bool segmentHit(const Triple& start, const Triple& end, double, CollisionHitRecord* hit, const CollisionPose& pose,
                    const Mat4Float* a, const Mat4Float* b) override
    {
        Triple s, e, t;
        t.setToDifference(start, pose.position);
        FastOri::applyInverse(t, pose.orientation, &s);
        t.setToDifference(end, pose.position);
        FastOri::applyInverse(t, pose.orientation, &e);
        const V3 sv = toV3(s), ev = toV3(e);
        // A hit lies on the segment and in a polygon: a segment clear of the posed box meets
        // nothing, and the vertices are not posed. Larger unposed meshes have their tree for this.
        if (a || counts_.size() < TreeFrom) {
            Bound box;
            double size = 0;
            if (posedBound(a, b, &box, &size)) {
                box.grow(boundMargin(std::max(size, std::max(s.length(), e.length()))));
                if (!box.meetsSegment(sv, ev))
                    return false;
            }
        }
        const V3* vs = vertices_.data();
        if (a) {
            V3* out = sharedVertices().data();
            for (u32 i = 0; i < numVertices_; ++i)
                out[i] = posed(i, a, b);
            vs = out;
        }
        bool found = false;
        float bestQ = 0;
        u32 bestPolygon = 0;
        V3 bestPoint{0, 0, 0}, bestN{0, 0, 0};
        // The nearest crossing; of equal fractions the first polygon, as a walk in order keeps.
        auto test = [&](u32 p, u32 first) {
            const u16* idx = &indices_[first];
            const V3 p0 = vs[idx[0]], p1 = vs[idx[1]], p2 = vs[idx[2]];
            const V3 n = cross(p1 - p0, p2 - p1);
            const float f = dot(n, sv - p1), g = dot(n, ev - p1);
            if (!(f >= 0 && g < 0))
                return;
            const float q = f / (f - g);
            if (found && (q > bestQ || (q == bestQ && p > bestPolygon)))
                return;
            const V3 x = sv + (ev - sv) * q;
            if (!insidePolygon(vs, idx, counts_[p], n, x))
                return;
            found = true;
            bestQ = q;
            bestPolygon = p;
            bestPoint = x;
            bestN = n;
        };
        if (a || counts_.size() < TreeFrom) {
            u32 first = 0;
            for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p)
                test(p, first);
        } else {
            if (!tree_.built())
                tree_.build(vertices_.data(), counts_.data(), indices_.data(), static_cast<u32>(counts_.size()));
            tree_.visit(sv, ev, test, [&] { return found ? bestQ + 1e-3f : 2.0f; });
        }
        if (!found)
            return false;
        Triple wp, wn;
        FastOri::apply(toTriple(bestPoint), pose.orientation, &wp);
        FastOri::apply(toTriple(bestN), pose.orientation, &wn);
        wn.normalize();
        hit->point.setToSum(pose.position, wp);
        Triple d;
        d.setToDifference(hit->point, start);
        hit->distance = d.length();
        hit->surfaceValue = pose.surfaceValue;
        hit->normal = wn;
        hit->surfaceVelocity = pose.surfaceVelocity;
        hit->staticFriction = 1.0f;
        hit->kineticFriction = 1.0f;
        hit->restitution = 0.5f;
        hit->first = 0;
        hit->second = surfaceFlag_;
        return true;
    }

private:
    u32 numVertices_ = 0, numPolygons_ = 0, totalNumIndices_ = 0;
    V3 centre_{0, 0, 0};
    std::vector<V3> vertices_;
    std::vector<u8> counts_;
    std::vector<u16> indices_;
    std::vector<float> weights_;
    u32 memorySize_ = 0;
    u8 surfaceFlag_ = 1;
    // Segments against the stored vertices of larger meshes go through a box tree, made on first use.
    static constexpr size_t TreeFrom = 16;
    PolygonTree tree_;
    // The box of the stored vertices and whether every blend weight is within 0 to 1, made on first use.
    struct StoredBox
    {
        bool ready = false;
        bool usable = false;
        double centre[3] = {}, half[3] = {};
        float centreF[3] = {}, halfF[3] = {}, reachF[3] = {};
    } box_;
};

} // namespace

PoxLoadedCollisionAsset* NewLoadedCollisionAsset1() { return new LoadedCollisionAsset1(); }
