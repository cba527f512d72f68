// Ball contacts and segment hits of random triangles against FCL's sphere-triangle distance and
// a double-precision segment crossing, away from the boundary cases where float and double answers may differ.
#include "Collision/LoadedCollisionAsset1.h"

#include <fcl/fcl.h>
#include <gtest/gtest.h>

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

} // namespace
