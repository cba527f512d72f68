// The test shapes' contact distances against FCL on 1,000 random fixtures each: the sphere-box and
// sphere-sphere distance (surface to surface) and the contact verdict agree.
#include "RovivTestTesters.h"

#include <fcl/fcl.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Distance between the ball's surface and the shape (negative inside), as the shape's contact
// gives it: the centre's distance from the surface minus the ball's radius.
double ShapeDistance(const RovivTestShape& shape, const Triple& centre, double radius)
{
    Triple point, normal;
    double d = 0.0;
    shape.closest(centre, &point, &normal, &d);
    return d - radius;
}

void Compare(fcl::CollisionObjectd& other, const RovivTestShape& shape, const Triple& centre, double radius, int i)
{
    auto ball = std::make_shared<fcl::Sphered>(radius);
    fcl::CollisionObjectd b(ball);
    b.setTranslation(fcl::Vector3d(centre.x(), centre.y(), centre.z()));
    const double ours = ShapeDistance(shape, centre, radius);
    fcl::CollisionRequestd creq;
    fcl::CollisionResultd cres;
    fcl::collide(&other, &b, creq, cres);
    EXPECT_EQ(cres.isCollision(), ours <= 0.0) << "fixture " << i << " distance " << ours;
    if (ours > 0.0) {
        fcl::DistanceRequestd dreq;
        fcl::DistanceResultd dres;
        fcl::distance(&other, &b, dreq, dres);
        EXPECT_NEAR(dres.min_distance, ours, 1e-9) << "fixture " << i;
    }
}

} // namespace

TEST(RovivFclCrossCheckTest, SphereBoxDistancesAgree)
{
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> at(-3, 3), size(0.1, 2);
    for (int i = 0; i < 1000; ++i) {
        RovivTestBox box;
        const Triple half(size(g), size(g), size(g)), c(at(g), at(g), at(g));
        box.lo.set(c.x() - half.x(), c.y() - half.y(), c.z() - half.z());
        box.hi.set(c.x() + half.x(), c.y() + half.y(), c.z() + half.z());
        fcl::CollisionObjectd other(std::make_shared<fcl::Boxd>(2 * half.x(), 2 * half.y(), 2 * half.z()));
        other.setTranslation(fcl::Vector3d(c.x(), c.y(), c.z()));
        Compare(other, box, Triple(at(g), at(g), at(g)), size(g) * 0.5, i);
    }
}

TEST(RovivFclCrossCheckTest, SphereSphereDistancesAgree)
{
    std::mt19937_64 g(6);
    std::uniform_real_distribution<double> at(-3, 3), size(0.1, 2);
    for (int i = 0; i < 1000; ++i) {
        RovivTestSphere sphere;
        sphere.at.set(at(g), at(g), at(g));
        sphere.radius = size(g);
        fcl::CollisionObjectd other(std::make_shared<fcl::Sphered>(sphere.radius));
        other.setTranslation(fcl::Vector3d(sphere.at.x(), sphere.at.y(), sphere.at.z()));
        Compare(other, sphere, Triple(at(g), at(g), at(g)), size(g) * 0.5, i);
    }
}
