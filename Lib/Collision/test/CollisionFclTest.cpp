// Ball contacts and segment hits of random triangles against FCL's sphere-triangle distance and
// a double-precision segment crossing, of larger meshes and of posed cubes against double-precision
// walks, away from the boundary cases where float and double answers may differ.
#include "Collision/LoadedCollisionAsset1.h"
#include "Math/Mat4Float.h"

#include <fcl/fcl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

namespace {

struct Ball final : PixCollisionBall
{
    Triple centre;
    double radius = 1;
    std::deque<CollisionContactSlot> slots;
    std::vector<double> distances;
    Triple position() override { return centre; }
    double hitRadius() override { return radius; }
    bool twoSided() override { return false; }
    bool axis(Triple*) override { return false; }
    CollisionContactSlot* addContact(const Triple&, double d, double* r) override
    {
        *r = radius;
        distances.push_back(d);
        slots.emplace_back();
        return &slots.back();
    }
};

// One triangle as FCL's mesh.
std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> fclTriangle(const fcl::Vector3d& a, const fcl::Vector3d& b,
                                                         const fcl::Vector3d& c)
{
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    model->beginModel();
    model->addTriangle(a, b, c);
    model->endModel();
    return model;
}

double fclDistance(const fcl::Vector3d& a, const fcl::Vector3d& b, const fcl::Vector3d& c, const fcl::Vector3d& p)
{
    auto tri = fclTriangle(a, b, c);
    auto sphere = std::make_shared<fcl::Sphered>(1e-9);
    fcl::CollisionObjectd ot(tri), os(sphere);
    os.setTranslation(p);
    os.computeAABB();
    ot.computeAABB();
    fcl::DistanceRequestd request;
    fcl::DistanceResultd result;
    fcl::distance(&ot, &os, request, result);
    return result.min_distance + 1e-9;
}

TEST(CollisionAgainstFcl, BallContactDistancesOfRandomTriangles)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    int compared = 0, contacts = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const Triple v[3] = {{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)},
                             {coord(rng), coord(rng), coord(rng)}};
        // The front side: n = (P1 - P0) x (P2 - P1).
        Triple e1, e2, n;
        e1.setToDifference(v[1], v[0]);
        e2.setToDifference(v[2], v[1]);
        n = Triple(e1.y() * e2.z() - e1.z() * e2.y(), e1.z() * e2.x() - e1.x() * e2.z(),
                   e1.x() * e2.y() - e1.y() * e2.x());
        if (n.length() < 0.05)
            continue;  // nearly degenerate
        n.normalize();
        PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
        asset->beginMesh(3, 1, 3, Triple(0, 0, 0), false);
        asset->setVertices(v, nullptr, 3);
        const u32 idx[3] = {0, 1, 2};
        asset->addPolygon(3, idx);
        for (int k = 0; k < 10; ++k) {
            Triple p(coord(rng) * 1.5, coord(rng) * 1.5, coord(rng) * 1.5);
            Triple rel;
            rel.setToDifference(p, v[1]);
            if (Triple::dotProduct(rel, n) < 0.01)
                continue;  // behind or on the plane: one-sided, not FCL's business
            const double truth = fclDistance({v[0].x(), v[0].y(), v[0].z()}, {v[1].x(), v[1].y(), v[1].z()},
                                             {v[2].x(), v[2].y(), v[2].z()}, {p.x(), p.y(), p.z()});
            for (double r : {truth * 0.9, truth * 1.1}) {
                if (std::fabs(r - truth) < 1e-3)
                    continue;
                Ball ball;
                ball.centre = p;
                ball.radius = r;
                CollisionPose pose;
                pose.orientation.setIdentity();
                const bool hit = asset->collisionMesh()->collideBall(&ball, pose, nullptr, nullptr);
                ++compared;
                EXPECT_EQ(hit, r > truth) << trial << " " << k << " r " << r << " truth " << truth;
                if (hit) {
                    ++contacts;
                    ASSERT_EQ(ball.distances.size(), 1u);
                    EXPECT_NEAR(ball.distances[0], truth, 1e-4);
                }
            }
        }
        asset->release();
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(contacts, 500);
}

TEST(CollisionAgainstReference, SegmentHitsOfRandomTriangles)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    int hits = 0;
    for (int trial = 0; trial < 500; ++trial) {
        const Triple v[3] = {{coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)},
                             {coord(rng), coord(rng), coord(rng)}};
        PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
        asset->beginMesh(3, 1, 3, Triple(0, 0, 0), false);
        asset->setVertices(v, nullptr, 3);
        const u32 idx[3] = {0, 1, 2};
        asset->addPolygon(3, idx);
        const Triple start(coord(rng) * 3, coord(rng) * 3, coord(rng) * 3);
        // Aimed near the triangle's centroid, so that about half the segments cross it.
        const Triple aim((v[0].x() + v[1].x() + v[2].x()) / 3 + 0.3 * coord(rng),
                         (v[0].y() + v[1].y() + v[2].y()) / 3 + 0.3 * coord(rng),
                         (v[0].z() + v[1].z() + v[2].z()) / 3 + 0.3 * coord(rng));
        const Triple end(2 * aim.x() - start.x(), 2 * aim.y() - start.y(), 2 * aim.z() - start.z());
        CollisionPose pose;
        pose.orientation.setIdentity();
        CollisionHitRecord hit;
        const bool ours = asset->collisionMesh()->segmentHit(start, end, 0, &hit, pose, nullptr, nullptr);
        // The reference: Moller-Trumbore in double over the segment (barycentric, not the mesh's
        // edge-plane test).
        const Eigen::Vector3d p0(v[0].x(), v[0].y(), v[0].z()), p1(v[1].x(), v[1].y(), v[1].z()),
            p2(v[2].x(), v[2].y(), v[2].z()), s(start.x(), start.y(), start.z()), d(end.x() - start.x(),
                                                                                  end.y() - start.y(),
                                                                                  end.z() - start.z());
        const Eigen::Vector3d a1 = p1 - p0, a2 = p2 - p0, h = d.cross(a2);
        const double det = a1.dot(h);
        bool crosses = false;
        double margin = 1;
        if (std::fabs(det) > 1e-9) {
            const Eigen::Vector3d q = s - p0;
            const double bu = q.dot(h) / det;
            const Eigen::Vector3d qa = q.cross(a1);
            const double bv = d.dot(qa) / det, t = a2.dot(qa) / det;
            crosses = bu >= 0 && bv >= 0 && bu + bv <= 1 && t >= 0 && t <= 1;
            margin = std::min({std::fabs(bu), std::fabs(bv), std::fabs(1 - bu - bv), std::fabs(t), std::fabs(1 - t)});
        }
        // From the front only: the start on the front side.
        Triple e1, e2, rel;
        e1.setToDifference(v[1], v[0]);
        e2.setToDifference(v[2], v[1]);
        const Triple n(e1.y() * e2.z() - e1.z() * e2.y(), e1.z() * e2.x() - e1.x() * e2.z(),
                       e1.x() * e2.y() - e1.y() * e2.x());
        rel.setToDifference(start, v[1]);
        const bool front = Triple::dotProduct(rel, n) >= 0;
        if (margin < 1e-4) {
            asset->release();
            continue;  // grazing
        }
        EXPECT_EQ(ours, crosses && front) << trial;
        hits += ours;
        asset->release();
    }
    EXPECT_GT(hits, 80);  // from the front: about a quarter
}

struct D3
{
    double x, y, z;
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator*(double k) const { return {x * k, y * k, z * k}; }
};
double dot3(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross3(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A bumpy terrain of 512 triangles under two stacked sheets, all facing up, as a collision mesh.
struct ThreeSheets
{
    std::vector<Triple> v;
    std::vector<u32> tri;
    u32 polygons = 0;
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    ThreeSheets()
    {
        sheet(0.0, true);
        sheet(1.0, false);
        sheet(1.5, true);
        polygons = static_cast<u32>(tri.size() / 3);
        asset->beginMesh(static_cast<u32>(v.size()), polygons, static_cast<u32>(tri.size()), Triple(5, 0, 5), false);
        asset->setVertices(v.data(), nullptr, static_cast<u32>(v.size()));
        for (u32 t = 0; t < polygons; ++t)
            asset->addPolygon(3, &tri[3 * t]);
    }
    ~ThreeSheets() { asset->release(); }
    D3 corner(u32 t, int k) const
    {
        const Triple& p = v[tri[3 * t + static_cast<u32>(k)]];
        return D3{p.x(), p.y(), p.z()};
    }

private:
    void sheet(double lift, bool bumpy)
    {
        const int cells = 16;
        auto height = [](double x, double z) { return 0.3 * std::sin(1.7 * x) * std::cos(1.3 * z) + 0.05 * x; };
        const u32 base = static_cast<u32>(v.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const double x = i * 0.25, z = j * 0.25;
                v.emplace_back(x, lift + (bumpy ? height(x, z) : 0.02 * x), z);
            }
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const u32 a = base + static_cast<u32>(j * (cells + 1) + i), b = a + 1,
                          c = a + static_cast<u32>(cells + 1), d = c + 1;
                // Facing up (+y) for the edge order of the mesh's normal.
                tri.insert(tri.end(), {a, c, b, b, c, d});
            }
    }
};

// The segment test of a mesh large enough for its box tree: the nearest crossing from the front
// against a double-precision Moller-Trumbore walk over every triangle.
TEST(CollisionAgainstReference, SegmentHitsOfALargeMesh)
{
    ThreeSheets mesh;
    const std::vector<Triple>& v = mesh.v;
    const std::vector<u32>& tri = mesh.tri;
    const u32 polygons = mesh.polygons;
    PoxLoadedCollisionAsset* asset = mesh.asset;

    std::mt19937 rng(117);
    std::uniform_real_distribution<double> xz(-0.5, 4.5), y(-1.0, 3.0), unit(-1.0, 1.0);
    int hits = 0, compared = 0;
    for (int trial = 0; trial < 500; ++trial) {
        Triple start(xz(rng), y(rng), xz(rng)), end;
        if (trial % 3 == 0)  // long, nearly horizontal segments across many cells
            end = Triple(xz(rng), start.y() + 0.5 * unit(rng), xz(rng));
        else
            end = Triple(start.x() + 1.5 * unit(rng), y(rng) - 1.5, start.z() + 1.5 * unit(rng));
        const D3 s{start.x(), start.y(), start.z()}, d{end.x() - start.x(), end.y() - start.y(), end.z() - start.z()};
        double best = 2, second = 2, margin = 1;
        D3 bestNormal{0, 0, 0};
        for (u32 t = 0; t < polygons; ++t) {
            auto at = [&](int k) {
                const Triple& p = v[tri[3 * t + static_cast<u32>(k)]];
                return D3{p.x(), p.y(), p.z()};
            };
            const D3 p0 = at(0), p1 = at(1), p2 = at(2);
            const D3 n = cross3(p1 - p0, p2 - p1);
            if (dot3(n, d) >= 0 || dot3(n, s - p1) < 0)
                continue;  // only entering through the front
            const D3 a1 = p1 - p0, a2 = p2 - p0, h = cross3(d, a2);
            const double det = dot3(a1, h);
            if (std::fabs(det) < 1e-12)
                continue;
            const D3 q = s - p0;
            const double bu = dot3(q, h) / det;
            const D3 qa = cross3(q, a1);
            const double bv = dot3(d, qa) / det, tt = dot3(a2, qa) / det;
            const double m = std::min({bu, bv, 1 - bu - bv, tt, 1 - tt});
            if (m < -1e-4)
                continue;
            margin = std::min(margin, std::fabs(m));
            if (tt < best) {
                second = best;
                best = tt;
                bestNormal = n * (1.0 / std::sqrt(dot3(n, n)));
            } else if (tt < second) {
                second = tt;
            }
        }
        if (margin < 1e-4 || (best <= 1 && second - best < 1e-4))
            continue;  // grazing an edge or two crossings at one place
        ++compared;
        CollisionPose pose;
        pose.orientation.setIdentity();
        CollisionHitRecord hit;
        const bool ours = asset->collisionMesh()->segmentHit(start, end, 0, &hit, pose, nullptr, nullptr);
        ASSERT_EQ(best <= 1, ours) << trial;
        if (!ours)
            continue;
        ++hits;
        const D3 point = s + d * best;
        EXPECT_NEAR(point.x, hit.point.x(), 1e-4) << trial;
        EXPECT_NEAR(point.y, hit.point.y(), 1e-4) << trial;
        EXPECT_NEAR(point.z, hit.point.z(), 1e-4) << trial;
        EXPECT_NEAR(best * std::sqrt(dot3(d, d)), hit.distance, 1e-4) << trial;
        EXPECT_NEAR(bestNormal.y, hit.normal.y(), 1e-4) << trial;
    }
    EXPECT_GT(compared, 400);
    EXPECT_GT(hits, 120);
}

// The distance from p to the triangle abc (closest point by the triangle's regions).
double PointTriangleDistance(const D3& p, const D3& a, const D3& b, const D3& c)
{
    const D3 ab = b - a, ac = c - a, ap = p - a;
    auto at = [&](const D3& q) { return std::sqrt(dot3(p - q, p - q)); };
    const double d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return at(a);
    const D3 bp = p - b;
    const double d3 = dot3(ab, bp), d4 = dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return at(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at(a + ab * (d1 / (d1 - d3)));
    const D3 cp = p - c;
    const double d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return at(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(a + ac * (d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return at(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    const double denom = 1 / (va + vb + vc);
    return at(a + ab * (vb * denom) + ac * (vc * denom));
}

// Ball contacts on the same mesh: one contact for each triangle the ball reaches from its front
// side, at the distance from the centre to the triangle.
TEST(CollisionAgainstReference, BallContactsOfALargeMesh)
{
    ThreeSheets mesh;
    std::mt19937 rng(118);
    std::uniform_real_distribution<double> xz(-0.3, 4.3), y(-0.5, 2.2), radius(0.05, 0.6);
    int compared = 0, contacts = 0;
    for (int trial = 0; trial < 120; ++trial) {
        Ball ball;
        ball.centre = Triple(xz(rng), y(rng), xz(rng));
        ball.radius = radius(rng);
        const D3 c{ball.centre.x(), ball.centre.y(), ball.centre.z()};
        std::vector<double> expected;
        bool boundary = false;
        for (u32 t = 0; t < mesh.polygons && !boundary; ++t) {
            const D3 a = mesh.corner(t, 0), b = mesh.corner(t, 1), e = mesh.corner(t, 2);
            D3 n = cross3(b - a, e - b);
            n = n * (1 / std::sqrt(dot3(n, n)));
            const double plane = dot3(c - b, n);
            const double distance = PointTriangleDistance(c, a, b, e);
            if (std::fabs(distance - ball.radius) < 1e-3 || (distance < ball.radius && std::fabs(plane) < 1e-3))
                boundary = true;
            else if (distance < ball.radius && plane > 0)
                expected.push_back(distance);
        }
        if (boundary)
            continue;  // where float and double answers may differ
        ++compared;
        CollisionPose pose;
        pose.orientation.setIdentity();
        EXPECT_EQ(!expected.empty(), mesh.asset->collisionMesh()->collideBall(&ball, pose, nullptr, nullptr));
        std::sort(expected.begin(), expected.end());
        std::vector<double> got = ball.distances;
        std::sort(got.begin(), got.end());
        ASSERT_EQ(expected.size(), got.size()) << trial;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(expected[i], got[i], 1e-4) << trial;
        contacts += static_cast<int>(got.size());
    }
    EXPECT_GT(compared, 80);
    EXPECT_GT(contacts, 100);
}

// Segment hits and ball contacts of a cube mesh posed by matrices, near the faces, edges and
// corners of its posed box, against a double-precision walk over the posed faces; and a quad that
// does not lie flat, whose hit lies outside its vertices' box.
double length3(const D3& a) { return std::sqrt(dot3(a, a)); }

// The cube [0, 1]^3 as six quads facing out.
const D3 kCorners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const u32 kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

struct Cube
{
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    Cube()
    {
        Triple v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = Triple(kCorners[i].x, kCorners[i].y, kCorners[i].z);
        asset->beginMesh(8, 6, 24, Triple(0.5, 0.5, 0.5), false);
        asset->setVertices(v, nullptr, 8);
        for (const auto& f : kFaces)
            asset->addPolygon(4, f);
    }
    ~Cube() { asset->release(); }
};

// Rows 0-2 the images of the axes, row 3 the translation (points are row vectors).
Mat4Float Matrix(const double l[3][3], const D3& t)
{
    Mat4Float m;
    m.setIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.setElement(i, j, float(l[i][j]));
    m.setElement(3, 0, float(t.x));
    m.setElement(3, 1, float(t.y));
    m.setElement(3, 2, float(t.z));
    return m;
}

// A corner of the cube posed by m and moved by the pose's position, in double.
D3 Posed(const Mat4Float& m, const D3& v, const D3& offset)
{
    const double c[3] = {v.x, v.y, v.z};
    double out[3];
    for (int j = 0; j < 3; ++j) {
        out[j] = m.element(3, j);
        for (int i = 0; i < 3; ++i)
            out[j] += c[i] * m.element(i, j);
    }
    return D3{out[0], out[1], out[2]} + offset;
}

struct Face
{
    D3 p[4];
    D3 n;  // unit, out of the cube
};

std::vector<Face> PosedFaces(const Mat4Float& m, const D3& offset)
{
    std::vector<Face> faces;
    for (const auto& f : kFaces) {
        Face face;
        for (int k = 0; k < 4; ++k)
            face.p[k] = Posed(m, kCorners[f[k]], offset);
        const D3 n = cross3(face.p[1] - face.p[0], face.p[2] - face.p[1]);
        face.n = n * (1 / length3(n));
        faces.push_back(face);
    }
    return faces;
}

// The distance from x in the face's plane to the face's outline, negative outside.
double InsideBy(const Face& f, const D3& x)
{
    double least = 1e300;
    for (int k = 0; k < 4; ++k) {
        const D3 e = f.p[(k + 1) % 4] - f.p[k];
        const D3 inward = cross3(f.n, e) * (1 / length3(e));
        least = std::min(least, dot3(inward, x - f.p[k]));
    }
    return least;
}

double PointSegmentDistance(const D3& p, const D3& a, const D3& b)
{
    const D3 e = b - a;
    const double t = std::clamp(dot3(p - a, e) / dot3(e, e), 0.0, 1.0);
    return length3(p - (a + e * t));
}

// The distance from c to the face: to its plane when the foot lies inside, else to its outline.
double FaceDistance(const Face& f, const D3& c)
{
    const double plane = dot3(c - f.p[0], f.n);
    const D3 foot = c - f.n * plane;
    if (InsideBy(f, foot) >= 0)
        return std::fabs(plane);
    double least = 1e300;
    for (int k = 0; k < 4; ++k)
        least = std::min(least, PointSegmentDistance(c, f.p[k], f.p[(k + 1) % 4]));
    return least;
}

struct Case
{
    const char* name;
    double l[3][3];
    D3 t;
};

// Turned and scaled evenly, stretched unevenly, and squashed to a sheet.
const Case kCases[] = {
    {"turned and scaled",
     {{1.299, 0.75, 0.0}, {-0.6495, 1.125, 0.75}, {0.375, -0.6495, 1.299}},
     {3, -2, 5}},
    {"stretched", {{2, 0, 0}, {0, 0.5, 0}, {0, 0, 1}}, {-4, 1, 0}},
    {"squashed", {{10, 0, 0}, {0, 0.1, 0}, {0.3, 0, 1}}, {0, 0, -1}},
};

// A point near the posed cube: on one face at (u, v) from -0.15 to 1.15 of its sides (so that
// many lie just beyond its edges), lifted along its normal by h.
D3 NearFace(const Face& f, double u, double v, double h)
{
    const D3 across = f.p[1] - f.p[0], along = f.p[3] - f.p[0];
    return f.p[0] + across * u + along * v + f.n * h;
}

CollisionPose MovedBy(const D3& offset)
{
    CollisionPose pose;
    pose.position = Triple(offset.x, offset.y, offset.z);
    pose.orientation.setIdentity();
    return pose;
}

TEST(CollisionPosedMesh, SegmentHitsNearThePosedBoxMatchTheFacesInDouble)
{
    Cube cube;
    const D3 offset{100, 0, -50};
    const CollisionPose pose = MovedBy(offset);
    std::mt19937 rng(203);
    std::uniform_real_distribution<double> side(-0.15, 1.15), unit(-1.0, 1.0), lift(0.05, 2.0);
    for (const Case& c : kCases) {
        const Mat4Float m = Matrix(c.l, c.t);
        const std::vector<Face> faces = PosedFaces(m, offset);
        int compared = 0, hits = 0, missesNearTheBox = 0;
        for (int trial = 0; trial < 600; ++trial) {
            const Face& f = faces[trial % 6];
            const D3 aim = NearFace(f, side(rng), side(rng), 0.0);
            // From outside the face towards it, tilted up to 45 degrees, ending inside or beyond.
            const D3 tilt = D3{unit(rng), unit(rng), unit(rng)} * 0.7;
            D3 dir = f.n + tilt - f.n * dot3(tilt, f.n);
            dir = dir * (1 / length3(dir));
            const D3 s = aim + dir * lift(rng), e = aim - dir * lift(rng);
            const D3 d = e - s;
            double best = 2, margin = 1;
            D3 bestNormal{0, 0, 0};
            for (const Face& g : faces) {
                const double fs = dot3(g.n, s - g.p[1]), fe = dot3(g.n, e - g.p[1]);
                if (!(fs >= 0 && fe < 0))
                    continue;
                const double q = fs / (fs - fe);
                const double in = InsideBy(g, s + d * q);
                margin = std::min({margin, std::fabs(in), fs, -fe});
                if (in > 0 && q < best) {
                    best = q;
                    bestNormal = g.n;
                }
            }
            if (margin < 1e-4)
                continue;  // grazing an edge or a plane, where float and double answers may differ
            ++compared;
            CollisionHitRecord hit;
            const bool ours = cube.asset->collisionMesh()->segmentHit(Triple(s.x, s.y, s.z), Triple(e.x, e.y, e.z), 0,
                                                                      &hit, pose, &m, nullptr);
            ASSERT_EQ(best <= 1, ours) << c.name << " " << trial;
            if (!ours) {
                missesNearTheBox += InsideBy(f, aim) > -0.2 * length3(f.p[1] - f.p[0]);
                continue;
            }
            ++hits;
            const D3 point = s + d * best;
            EXPECT_NEAR(point.x, hit.point.x(), 1e-3) << c.name << " " << trial;
            EXPECT_NEAR(point.y, hit.point.y(), 1e-3) << c.name << " " << trial;
            EXPECT_NEAR(point.z, hit.point.z(), 1e-3) << c.name << " " << trial;
            EXPECT_NEAR(best * length3(d), hit.distance, 1e-3) << c.name << " " << trial;
            EXPECT_NEAR(dot3(bestNormal, D3{hit.normal.x(), hit.normal.y(), hit.normal.z()}), 1.0, 1e-4)
                << c.name << " " << trial;
        }
        EXPECT_GT(compared, 550) << c.name;
        EXPECT_GT(hits, 250) << c.name;
        EXPECT_GT(missesNearTheBox, 50) << c.name;
    }
}

TEST(CollisionPosedMesh, BallContactsNearThePosedBoxMatchTheFacesInDouble)
{
    Cube cube;
    const D3 offset{-20, 7, 3};
    const CollisionPose pose = MovedBy(offset);
    std::mt19937 rng(204);
    std::uniform_real_distribution<double> side(-0.3, 1.3), lift(-0.2, 0.8), radius(0.05, 0.6);
    for (const Case& c : kCases) {
        const Mat4Float m = Matrix(c.l, c.t);
        const std::vector<Face> faces = PosedFaces(m, offset);
        int compared = 0, touching = 0, clear = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const Face& f = faces[trial % 6];
            Ball ball;
            const D3 centre = NearFace(f, side(rng), side(rng), lift(rng));
            ball.centre = Triple(centre.x, centre.y, centre.z);
            ball.radius = radius(rng);
            std::vector<double> expected;
            bool boundary = false;
            for (const Face& g : faces) {
                const double plane = dot3(centre - g.p[1], g.n);
                const double distance = FaceDistance(g, centre);
                if (std::fabs(distance - ball.radius) < 1e-3 || (distance < ball.radius && std::fabs(plane) < 1e-3))
                    boundary = true;
                else if (distance < ball.radius && plane > 0)
                    expected.push_back(distance);
            }
            if (boundary)
                continue;  // where float and double answers may differ
            ++compared;
            const bool ours = cube.asset->collisionMesh()->collideBall(&ball, pose, &m, nullptr);
            ASSERT_EQ(!expected.empty(), ours) << c.name << " " << trial;
            std::sort(expected.begin(), expected.end());
            std::vector<double> got = ball.distances;
            std::sort(got.begin(), got.end());
            ASSERT_EQ(expected.size(), got.size()) << c.name << " " << trial;
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(expected[i], got[i], 1e-3) << c.name << " " << trial;
            (ours ? touching : clear) += 1;
        }
        EXPECT_GT(compared, 300) << c.name;
        EXPECT_GT(touching, 100) << c.name;
        EXPECT_GT(clear, 50) << c.name;
    }
}

// A quad whose fourth vertex lies off the plane of the first three is tested in that plane, with
// the fourth vertex taken along its normal: the parallelogram (0,0,0), (1,1,0), (1,1,1),
// (-1,-1,1) in the plane x = y, facing (1,-1,0). A segment through (-0.8,-0.8,0.9), all of it
// outside the box of the vertices (x from 0 to 1), hits it there, both unposed and posed by a
// translation.
TEST(CollisionPosedMesh, AQuadOffItsPlaneHitsOutsideItsVerticesBox)
{
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    const double k = 2.0;  // (-1,-1,1) moved by 2 sqrt 2 along the unit normal (1,-1,0) / sqrt 2
    const Triple v[4] = {{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {-1 + k, -1 - k, 1}};
    asset->beginMesh(4, 1, 4, Triple(0.5, 0, 0.5), false);
    asset->setVertices(v, nullptr, 4);
    const u32 idx[4] = {0, 1, 2, 3};
    ASSERT_TRUE(asset->addPolygon(4, idx));
    CollisionPose pose;
    pose.orientation.setIdentity();
    CollisionHitRecord hit;
    ASSERT_TRUE(asset->collisionMesh()->segmentHit(Triple(-0.3, -1.3, 0.9), Triple(-1.3, -0.3, 0.9), 0, &hit, pose,
                                                   nullptr, nullptr));
    EXPECT_NEAR(hit.point.x(), -0.8, 1e-5);
    EXPECT_NEAR(hit.point.y(), -0.8, 1e-5);
    EXPECT_NEAR(hit.point.z(), 0.9, 1e-5);
    EXPECT_NEAR(hit.distance, std::sqrt(0.5), 1e-5);

    Mat4Float shift;
    shift.setIdentity();
    shift.setElement(3, 0, 10.0f);
    ASSERT_TRUE(asset->collisionMesh()->segmentHit(Triple(9.7, -1.3, 0.9), Triple(8.7, -0.3, 0.9), 0, &hit, pose,
                                                   &shift, nullptr));
    EXPECT_NEAR(hit.point.x(), 9.2, 1e-5);
    EXPECT_NEAR(hit.point.y(), -0.8, 1e-5);
    // Beside the parallelogram: nothing.
    EXPECT_FALSE(asset->collisionMesh()->segmentHit(Triple(-1.0, -2.0, 0.9), Triple(-2.0, -1.0, 0.9), 0, &hit, pose,
                                                    nullptr, nullptr));
    asset->release();
}

} // namespace
