#include "Collision/LoadedCollisionAsset1.h"

#include "LogApi/Log.h"
#include "Math/Extent.h"
#include "Math/Mat4Float.h"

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
        counts_.clear();
        counts_.reserve(np);
        indices_.clear();
        indices_.reserve(ni);
        weights_.assign(hasWeights ? nv : 0, 0.0f);
        memorySize_ = 12 * nv + np + 2 * ni + (hasWeights ? 4 * nv : 0) + u32(sizeof(*this));
        if (sharedVertices().size() < nv)
            sharedVertices().resize(nv);
        return true;
    }

    void setVertices(const Triple* positions, const float* weights, u32 count) override
    {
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
        const bool rigid = !a;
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
        }
        const bool twoSided = ball->twoSided();
        const V3* vs = testVertices(pose, a, b, rigid);
        bool any = false;
        u32 first = 0;
        for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p) {
            const u32 count = counts_[p];
            const u16* idx = &indices_[first];
            const V3 p0 = vs[idx[0]], p1 = vs[idx[1]], p2 = vs[idx[2]];
            const V3 n = normalised(cross(p1 - p0, p2 - p1));
            const float d = dot(c - p1, n);
            if (!(d <= r && (d >= 0 || (twoSided && d >= -r))))
                continue;
            const V3 j = c - n * d;
            bool recorded = false;
            if (insidePolygon(vs, idx, count, n, j)) {
                recorded = record(ball, pose, rigid, j, std::fabs(d), n, n, 0);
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
                    recorded = record(ball, pose, rigid, best, l, n, dir, 1);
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
                        any |= record(ball, pose, rigid, x, std::sqrt(dot(dx, dx)), n, n, 0);
                    }
                }
            }
        }
        return any;
    }

    bool record(PixCollisionBall* ball, const CollisionPose& pose, bool rigid, V3 point, float distance, V3 normal,
                V3 direction, u8 edge)
    {
        Triple p = toTriple(point), n = toTriple(normal), dir = toTriple(direction);
        if (rigid) {
            FastOri::apply(toTriple(point), pose.orientation, &p);
            FastOri::apply(toTriple(normal), pose.orientation, &n);
            FastOri::apply(toTriple(direction), pose.orientation, &dir);
        }
        n.normalize();
        dir.normalize();
        Triple world;
        world.setToSum(pose.position, p);
        double contactRadius = 0;
        CollisionContactSlot* slot = ball->addContact(world, distance, &contactRadius);
        if (!slot)
            return false;
        slot->staticFriction = 1.0f;
        slot->kineticFriction = 1.0f;
        slot->bounce = 0.5f;
        slot->surfaceVelocity = pose.surfaceVelocity;
        slot->edge = edge;
        slot->surface = surfaceFlag_;
        slot->surfaceValue = pose.surfaceValue;
        slot->normal = n;
        const double push = contactRadius + 1e-12;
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
        const V3* vs = vertices_.data();
        if (a) {
            V3* out = sharedVertices().data();
            for (u32 i = 0; i < numVertices_; ++i)
                out[i] = posed(i, a, b);
            vs = out;
        }
        bool found = false;
        float bestQ = 0;
        V3 bestPoint{0, 0, 0}, bestN{0, 0, 0};
        u32 first = 0;
        for (u32 p = 0; p < counts_.size(); first += counts_[p], ++p) {
            const u16* idx = &indices_[first];
            const V3 p0 = vs[idx[0]], p1 = vs[idx[1]], p2 = vs[idx[2]];
            const V3 n = cross(p1 - p0, p2 - p1);
            const float f = dot(n, sv - p1), g = dot(n, ev - p1);
            if (!(f >= 0 && g < 0))
                continue;
            const float q = f / (f - g);
            if (found && q >= bestQ)
                continue;
            const V3 x = sv + (ev - sv) * q;
            if (!insidePolygon(vs, idx, counts_[p], n, x))
                continue;
            found = true;
            bestQ = q;
            bestPoint = x;
            bestN = n;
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
};

} // namespace

PoxLoadedCollisionAsset* NewLoadedCollisionAsset1() { return new LoadedCollisionAsset1(); }
