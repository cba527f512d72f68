/*
 * Maps points between the world's sphere and six cube faces, steps between quad-tree nodes and
 * measures distances across faces. Free functions hold the projection and the distance, and the
 * class forwards to them, so both routes give the same result. The two projection directions must
 * keep their signs per face paired, or a point would not come back to where it started. The
 * neighbour table and the distance cases describe the same layout of faces and have to change with
 * them. Apart from logging, these calls share no state.
 */
#include "TerrainCoord/PoxEarthCoordSystem.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <atomic>
#include <cmath>

static LogFacilityHandle sLog(u"TerrainCoord");

namespace {

// One face side, half the ring of four faces and the whole ring, in face units. They are 64-bit so
// that sums such as x + Two31 do not overflow.
constexpr int64_t Two30 = int64_t(1) << 30;
constexpr int64_t Two31 = int64_t(1) << 31;
constexpr int64_t Two32 = int64_t(1) << 32;

// Face coordinate from a projected component in [-1, 1]: truncated, then halved.
int32_t FaceCoordinate(double v)
{
    // v = -1 gives 0 and v = 1 gives 2^31, halved to 2^30; 2^31 does not fit int32_t, hence the
    // 64-bit step.
    const double wide = std::trunc(v * double(Two30) + double(Two30));
    return static_cast<int32_t>(static_cast<int64_t>(wide) / 2);
}

class EarthCoordSystem final : public PoxEarthCoordSystem, public PixTerrainCoordSystem
{
public:
    // The interface is this same object, so the pointer ends with deleteMe and is not released
    // separately.
    PixTerrainCoordSystem* coordinateSystem() override { return this; }

    void cubeFaceToWorld(const CubeFacePoint& point, double altitude, Triple* out) override
    {
        EarthCubeFaceToWorld(point, altitude, out);
    }
    void worldToCubeFace(const Triple& position, CubeFacePoint* out) override { EarthWorldToCubeFace(position, out); }
    void neighbourNode(const CubeFaceNode& node, int direction, CubeFaceNode* out, int* edge) override
    {
        switch (direction) {
        case 0: neighbourNodeUp(node, out, edge); break;
        case 1: neighbourNodeLeft(node, out, edge); break;
        case 2: neighbourNodeDown(node, out, edge); break;
        case 3: neighbourNodeRight(node, out, edge); break;
        default: break;
        }
    }
    void neighbourNodeUp(const CubeFaceNode& n, CubeFaceNode* out, int* edge) override { neighbour(n, 0, out, edge); }
    void neighbourNodeLeft(const CubeFaceNode& n, CubeFaceNode* out, int* edge) override { neighbour(n, 1, out, edge); }
    void neighbourNodeDown(const CubeFaceNode& n, CubeFaceNode* out, int* edge) override { neighbour(n, 2, out, edge); }
    void neighbourNodeRight(const CubeFaceNode& n, CubeFaceNode* out, int* edge) override
    {
        neighbour(n, 3, out, edge);
    }
    u64 squaredFaceDistance(const CubeFacePoint& p, const CubeFacePoint& q) override
    {
        return EarthSquaredFaceDistance(p, q);
    }

private:
    // Direction indexes both tables unchecked; the callers here pass only 0 to 3. The edge
    // returned is the neighbour's side that is entered, not the side that is left.
    static void neighbour(const CubeFaceNode& n, int direction, CubeFaceNode* out, int* edge)
    {
        if (n.face > 5)
            return;
        // Level 2 gives 3. At level 0 the maximum is 0, so every step leaves the face.
        const int32_t max = n.level < 31 ? static_cast<int32_t>((int64_t(1) << n.level) - 1) : INT32_MAX;
        const int32_t x = n.x, y = n.y;
        // The copy carries the level over. Since out is written only once r is complete, node and
        // out may be the same object.
        CubeFaceNode r = n;
        // Same face: one step away, entered through the opposite edge.
        static const int SameFaceEdge[4] = {2, 3, 0, 1};
        const bool inside = (direction == 0 && y > 0) || (direction == 1 && x > 0) || (direction == 2 && y < max) ||
                            (direction == 3 && x < max);
        if (inside) {
            r.x = x + (direction == 1 ? -1 : direction == 3 ? 1 : 0);
            r.y = y + (direction == 0 ? -1 : direction == 2 ? 1 : 0);
            *out = r;
            *edge = SameFaceEdge[direction];
            return;
        }
        struct Step
        {
            u16 face;
            int32_t x, y;
            int edge;
        };
        // Across a face edge, by face and direction (up, left, down, right).
        const Step table[6][4] = {
            {{5, max - x, 0, 0}, {2, max, y, 3}, {4, x, 0, 0}, {3, 0, y, 1}},
            {{5, x, max, 2}, {3, max, y, 3}, {4, max - x, max, 2}, {2, 0, y, 1}},
            {{5, max, max - x, 3}, {1, max, y, 3}, {4, 0, max - x, 1}, {0, 0, y, 1}},
            {{5, 0, x, 1}, {0, max, y, 3}, {4, max, x, 3}, {1, 0, y, 1}},
            {{0, x, max, 2}, {2, max - y, max, 2}, {1, max - x, max, 2}, {3, y, max, 2}},
            {{0, max - x, 0, 0}, {3, y, 0, 0}, {1, x, 0, 0}, {2, max - y, 0, 0}},
        };
        // For example, going up from (3, 0) at level 2 on face 0 gives face 5, x = 3 - 3 = 0, y =
        // 0, entered through edge 0.
        const Step& s = table[n.face][direction];
        r.face = s.face;
        r.x = s.x;
        r.y = s.y;
        *out = r;
        *edge = s.edge;
    }
};

}  // namespace

void EarthCubeFaceToWorld(const CubeFacePoint& point, double altitude, Triple* out)
{
    // a grows with x from -1 to 1, while b falls from 1 to -1 because y runs downwards on the
    // face.
    const double a = 2.0 * point.x / double(Two30) - 1.0;
    const double b = 1.0 - 2.0 * point.y / double(Two30);
    double d[3];
    switch (point.face) {
    case 0: d[0] = a, d[1] = b, d[2] = 1; break;
    case 1: d[0] = -a, d[1] = b, d[2] = -1; break;
    case 2: d[0] = -1, d[1] = b, d[2] = a; break;
    case 3: d[0] = 1, d[1] = b, d[2] = -a; break;
    case 4: d[0] = a, d[1] = -1, d[2] = b; break;
    case 5: d[0] = -a, d[1] = 1, d[2] = b; break;
    default: return;
    }
    // One component of d is always 1 or -1, so the root is at least 1 and the division is defined.
    // Altitude is added along the ray from the sphere's centre.
    const double scale = (EarthRadius + altitude) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    *out = Triple(d[0] * scale, d[1] * scale, d[2] * scale);
}

void EarthWorldToCubeFace(const Triple& p, CubeFacePoint* out)
{
    const double ax = std::fabs(p.x_), ay = std::fabs(p.y_), az = std::fabs(p.z_);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az) || (ax == 0 && ay == 0 && az == 0)) {
        // No direction: the centre of face 0.
        static std::atomic<bool> logged{false};
        // The exchange lets one caller through per process, so a stream of bad positions cannot
        // flood the log.
        if (!logged.exchange(true))
            ZLOG(sLog, 3, u"worldToCubeFace: position without a direction (%f, %f, %f) taken as face 0\n", p.x_, p.y_,
                 p.z_);
        out->face = 0;
        out->x = out->y = CubeFaceSize / 2;
        return;
    }
    double g, h;
    // The strict comparisons settle ties: z wins over x and y, and y wins over x. Points on a cube
    // edge therefore land on one fixed face.
    if (ax > ay && ax > az) {
        out->face = p.x_ > 0 ? 3 : 2;
        g = p.z_ / ax;
        // Faces 1, 3 and 5 use -a in EarthCubeFaceToWorld, so the sign is turned back here and in
        // the branches below.
        if (out->face == 3)
            g = -g;
        h = p.y_ / ax;
    } else if (ay > az) {
        out->face = p.y_ > 0 ? 5 : 4;
        g = p.x_ / ay;
        if (out->face == 5)
            g = -g;
        h = p.z_ / ay;
    } else {
        out->face = p.z_ > 0 ? 0 : 1;
        g = p.x_ / az;
        if (out->face == 1)
            g = -g;
        h = p.y_ / az;
    }
    out->x = FaceCoordinate(g);
    // Negated to match b, which falls as y grows.
    out->y = FaceCoordinate(-h);
}

u64 EarthSquaredFaceDistance(const CubeFacePoint& p, const CubeFacePoint& q)
{
    if (p.face > 5 || q.face > 5)
        return UINT64_MAX;
    // The smaller face is the reference; on one face P is carried into Q's frame.
    const CubeFacePoint& r = q.face <= p.face ? q : p;
    const CubeFacePoint& o = q.face <= p.face ? p : q;
    const int64_t x = o.x, y = o.y;
    int64_t ox = x, oy = y;
    // The key is the reference face times 10 plus the other face, so 23 means faces 2 and 3. Each
    // case unfolds the other face's point into the reference face's plane.
    switch (r.face * 10 + o.face) {
    case 0: case 11: case 22: case 33: case 44: case 55: break;
    case 1: case 23: case 45: ox = x + Two31; break;
    case 2: case 13: ox = x - Two30; break;
    case 3: case 12: ox = x + Two30; break;
    case 4: oy = y + Two30; break;
    case 5: ox = Two30 - x, oy = -y; break;
    case 14: ox = Two30 - x, oy = Two31 - y; break;
    case 15: oy = y - Two30; break;
    case 24: ox = Two30 - y, oy = x + Two30; break;
    case 25: ox = Two30 - y, oy = x - Two30; break;
    case 34: ox = y, oy = Two31 - x; break;
    case 35: ox = y, oy = -x; break;
    default: break;
    }
    // The ring of faces 0, 3, 1, 2 is 2^32 units long, so a gap above half of it is measured the
    // other way round: 3 x 2^30 becomes 2^30.
    auto gap = [](int64_t a, int64_t b) {
        u64 d = static_cast<u64>(a > b ? a - b : b - a);
        if (d > u64(Two31))
            d = u64(Two32) - d;
        return d;
    };
    const u64 dx = gap(ox, r.x), dy = gap(oy, r.y);
    // With points in range each gap is at most 2^31, so the sum is at most 2^63 and fits u64.
    return dx * dx + dy * dy;
}

PoxEarthCoordSystem* NewEarthCoordSystem()
{
    return ZAMTA_NEW_TAG("EarthCoordSystem", SystemNew, false) EarthCoordSystem();
}
