// Rays and other bodies' spheres against the ball at rest (radius 0.3): where a ray meets its
// sphere, and the contact another body's sphere gets from it, by plain sphere geometry; nothing
// meets a ball put away; a click picks where the ray enters; animated objects sense it.
#include "Store/ZamtaBall.h"

#include "HostApi/PiWobInteractable.h"
#include "HostApi/PixAnimal.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSimpleObject.h"
#include "Som/SomViewable.h"
#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPhysics.h"

#include "ZamtaBallCopies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zamta_ball_test;

constexpr double kRadius = 0.3;

class ZamtaBallTesters : public ::testing::Test
{
protected:
    ZamtaBallTesters()
    {
        EdpropPosOrDel placement{};
        placement.position = kPlace;
        p.sob->ball->setEdpropDefaults(placement);
        p.run(60);
        p.sob->ball->body()->posVelSource()->positionAt(&centre, p.now());
    }
    template <class Face>
    Face* face()
    {
        return static_cast<Face*>(p.sob->ball->dira()->getInterface(InterfaceStringId<Face>(), -1));
    }
    Triple at(double x, double y, double z) const { return Triple(centre.x() + x, centre.y() + y, centre.z() + z); }

    Pair p;
    Triple centre;
};

TEST_F(ZamtaBallTesters, ARayMeetsTheBallsSphere)
{
    PixRovivTargetTester* t = face<PixRovivTargetTester>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->collisionClass(), 2u);
    // Along -z from 5 m in front of the centre: enters 0.3 m before the centre, 4.7 m along.
    RovivHitRecord hit;
    ASSERT_TRUE(t->hitAtStep(at(0, 0, 5), at(0, 0, -5), 0.0, p.now(), &hit));
    EXPECT_NEAR(hit.point.x(), centre.x(), 1e-9);
    EXPECT_NEAR(hit.point.y(), centre.y(), 1e-9);
    EXPECT_NEAR(hit.point.z(), centre.z() + kRadius, 1e-9);
    EXPECT_NEAR(hit.distance, 5.0 - kRadius, 1e-9);
    EXPECT_NEAR(hit.normal.z(), 1.0, 1e-9);
    EXPECT_EQ(hit.restitution, 1.0);
    // The surfaces' default frictions.
    EdpropValue friction;
    ASSERT_TRUE(p.sob->ball->getEdprop(ZamtaBallEdpropStaticFriction, &friction));
    EXPECT_NEAR(hit.staticFriction, friction.floatRange, 1e-6);
    ASSERT_TRUE(p.sob->ball->getEdprop(ZamtaBallEdpropDynamicFriction, &friction));
    EXPECT_NEAR(hit.kineticFriction, friction.floatRange, 1e-6);
    EXPECT_EQ(hit.flag1, 0);
    EXPECT_EQ(hit.flag2, 0);
    // The body hit is the ball's own.
    PiWobPresence* body = p.sob->ball->body()->presence();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(hit.other, body);

    struct Ray
    {
        const char* what;
        Triple from, to;
        bool hits;
    };
    const Ray rays[] = {
        {"passing 1 m aside", at(1, 0, 5), at(1, 0, -5), false},
        {"grazing inside the radius", at(0.29, 0, 5), at(0.29, 0, -5), true},
        {"ending before the sphere", at(0, 0, 5), at(0, 0, 1), false},
        {"wholly inside", at(0, 0, 0.1), at(0, 0, -0.1), true},
    };
    for (const Ray& r : rays) {
        SCOPED_TRACE(r.what);
        RovivHitRecord h;
        EXPECT_EQ(t->hitAtStep(r.from, r.to, 0.0, p.now(), &h), r.hits);
        EXPECT_EQ(t->segmentHit(r.from, r.to, 0.0, 0.0, 0.0, &h, 1), r.hits);
        EXPECT_EQ(t->sphereHit(r.from, r.to, 0.0, &h, 1), r.hits ? 1 : 0);
        // A miss names no body.
        EXPECT_EQ(h.other, r.hits ? body : nullptr);
    }
}

TEST_F(ZamtaBallTesters, AnotherSphereTouchingItGetsAContactOnItsSurface)
{
    PixRovivCollTester* c = face<PixRovivCollTester>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->collisionClass(), 2u);
    EXPECT_EQ(c->collTesterId(), kDoid);
    RovivBallContactState state;
    state.step = p.now();
    state.contactRadius = 0.25;
    RovivContactSlot slots[4];
    // 0.5 m along +x: 0.05 m into the ball.
    state.positionBefore = at(0.5, 0, 0);
    c->addContacts(&state, slots, 4);
    const RovivContactSlot& s = slots[0];
    ASSERT_NE(s.kind, u32(RovivContactFree));
    EXPECT_EQ(s.other, p.sob->ball->body()->presence());
    // The contact point is on the ball's surface towards the other centre, 0.2 m from it; the
    // other sphere rests touching at 0.3 + 0.25 m.
    EXPECT_NEAR(s.point.x(), centre.x() + kRadius, 1e-9);
    EXPECT_NEAR(s.distance, 0.2, 1e-9);
    EXPECT_NEAR(s.normal.x(), 1.0, 1e-9);
    EXPECT_NEAR(s.corrected.x(), centre.x() + kRadius + 0.25, 1e-9);
    EXPECT_NEAR(s.corrected.y(), centre.y(), 1e-9);
    EXPECT_NEAR(s.corrected.z(), centre.z(), 1e-9);
    // 0.6 m away it does not touch.
    RovivContactSlot apart[4];
    state.positionBefore = at(0.6, 0, 0);
    c->addContacts(&state, apart, 4);
    for (const RovivContactSlot& a : apart)
        EXPECT_EQ(a.kind, u32(RovivContactFree));
}

TEST_F(ZamtaBallTesters, NothingMeetsABallPutAway)
{
    auto* interactable = face<PiWobInteractable>();
    DswobGrabOwner::Avatar& avatar = p.sob->avatars.owner.first;
    ASSERT_TRUE(interactable->executeNthInteraction(0, &avatar));
    p.run(30);
    ASSERT_TRUE(interactable->executeNthInteraction(2, &avatar));
    p.run(30);
    ASSERT_EQ(p.sob->ball->grabHelper()->stateAt(p.now(), nullptr), 5);
    RovivHitRecord hit;
    EXPECT_FALSE(face<PixRovivTargetTester>()->hitAtStep(at(0, 0, 5), at(0, 0, -5), 0.0, p.now(), &hit));
    RovivBallContactState state;
    state.step = p.now();
    state.contactRadius = 0.25;
    state.positionBefore = at(0.5, 0, 0);
    RovivContactSlot slots[4];
    face<PixRovivCollTester>()->addContacts(&state, slots, 4);
    EXPECT_EQ(slots[0].kind, u32(RovivContactFree));
}

}  // namespace

namespace {

// A click picks the point where the ray enters the ball; animated objects sense it as a ball of its
// radius where its body is.
TEST_F(ZamtaBallTesters, AClickPicksWhereTheRayEntersAndAnimatedObjectsSenseIt)
{
    auto* click = face<PixWobClickable>();
    ASSERT_NE(click, nullptr);
    Triple point;
    ASSERT_TRUE(click->clickTest(at(0, 5, 0), at(0, -5, 0), &point));
    EXPECT_NEAR(point.y(), centre.y() + kRadius, 1e-9);
    EXPECT_FALSE(click->clickTest(at(1, 5, 0), at(1, -5, 0), &point));

    auto* sensible = face<PixAnimobSensible>();
    ASSERT_NE(sensible, nullptr);
    EXPECT_NE(sensible->sensibleKind(), 0u);
    EXPECT_EQ(sensible->sensibleValue(), kRadius);
    Triple sensed;
    ASSERT_TRUE(sensible->sensiblePositionAt(u64(p.now()), &sensed));
    EXPECT_EQ(sensed.x(), centre.x());
    EXPECT_EQ(sensed.y(), centre.y());
    EXPECT_EQ(sensed.z(), centre.z());
}

}  // namespace
