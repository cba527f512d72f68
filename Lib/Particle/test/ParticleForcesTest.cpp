// Force fields, plane collision, the collision cage's probe directions and the cage built from
// real presences.
#include "ParticleFixture.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"
#include "ZamtaCore/HashFunctions.h"

#include <cmath>

namespace {

void ExpectNear(const Triple& a, const Triple& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

TEST(ParticleForceField, SpherePullsInsideItsShell)
{
    ParticleForceFieldAccumulator fields;
    ParticleForceFieldSettings s;
    s.type = ParticleFieldSphere;
    s.minRadius = 0.0;
    s.maxRadius = 2.0;
    s.scale = 3.0;
    s.worldPosition.set(1, 1, 1);
    InternalParticleForceField* f = fields.addField(s);
    EXPECT_EQ(f->minRadiusSquared, 1e-24);
    EXPECT_EQ(f->maxRadiusSquared, 4.0);
    // At the centre: nothing.
    ExpectNear(fields.forceAt(Triple(1, 1, 1)), Triple(0, 0, 0));
    // At distance 1: toward the centre, scale / (4 - 1).
    ExpectNear(fields.forceAt(Triple(2, 1, 1)), Triple(-1.0, 0, 0));
    // Outside the outer radius: nothing.
    ExpectNear(fields.forceAt(Triple(4, 1, 1)), Triple(0, 0, 0));
    // An inner radius keeps the core empty.
    s.minRadius = 1.5;
    fields.updateField(f, s);
    ExpectNear(fields.forceAt(Triple(2, 1, 1)), Triple(0, 0, 0));
    ExpectNear(fields.forceAt(Triple(1, 1, 2.75)), Triple(0, 0, -3.0 / (4.0 - 1.75 * 1.75)));
}

TEST(ParticleForceField, SinAndDirectionalFieldsAdd)
{
    ParticleForceFieldAccumulator fields;
    ParticleForceFieldSettings spring;
    spring.type = ParticleFieldSin;
    spring.scale = 2.0;
    spring.worldPosition.set(0, 5, 0);
    InternalParticleForceField* f = fields.addField(spring);
    fields.setFieldDirection(f, Triple(0, 1, 0));
    fields.updateField(f, spring);
    EXPECT_DOUBLE_EQ(f->planeOffset, 5.0);
    // (5 - 2) x 2 along y toward the plane y = 5.
    ExpectNear(fields.forceAt(Triple(7, 2, 0)), Triple(0, 6, 0));
    ParticleForceFieldSettings wind;
    wind.type = ParticleFieldDirectional;
    wind.scale = 0.5;
    InternalParticleForceField* w = fields.addField(wind);
    fields.setFieldDirection(w, Triple(1, 0, 0));
    ExpectNear(fields.forceAt(Triple(7, 8, 0)), Triple(0.5, -6, 0));
    ParticleForceFieldSettings unknown;
    unknown.type = 7;
    unknown.scale = 100;
    fields.addField(unknown);
    ExpectNear(fields.forceAt(Triple(7, 8, 0)), Triple(0.5, -6, 0));
    EXPECT_EQ(fields.fieldCount(), 3);
    fields.clear();
    EXPECT_EQ(fields.fieldCount(), 0);
}

TEST(ParticleCollision, InsideOnlyBehindAPlane)
{
    ParticleCollisionTester t;
    t.addPlane(Triple(0, 2, 0), Triple(0, 1, 0));
    EXPECT_FALSE(t.isInside(Triple(5, 2, 5)));  // on the plane
    EXPECT_FALSE(t.isInside(Triple(0, 2.5, 0)));
    EXPECT_TRUE(t.isInside(Triple(0, 1.999, 0)));
    Triple p(0, 1.5, 0), v(1, -2, 0);
    EXPECT_TRUE(t.reflect(&p, &v));
    ExpectNear(p, Triple(0, 2, 0));
    ExpectNear(v, Triple(1, 2, 0));
    // Moving out already: unchanged, still a hit.
    Triple q(0, 1.5, 0), out(0, 3, 0);
    EXPECT_TRUE(t.reflect(&q, &out));
    ExpectNear(q, Triple(0, 1.5, 0));
    ExpectNear(out, Triple(0, 3, 0));
    Triple above(0, 3, 0), any(0, -1, 0);
    EXPECT_FALSE(t.reflect(&above, &any));
    t.addPlane(Triple(0, 0, 0), Triple(1, 0, 0));
    EXPECT_EQ(t.planeCount(), 2);
    t.clear();
    EXPECT_EQ(t.planeCount(), 0);
    EXPECT_FALSE(t.isInside(Triple(-1, -1, -1)));
}

TEST(ParticleCage, ProbeDirections)
{
    const Triple up(0, 1, 0);
    Triple two[2];
    ParticleManager::cageDirections(up, 2, two);
    ExpectNear(two[0], Triple(0, -1, 0));
    ExpectNear(two[1], Triple(0, 1, 0));

    // The x axis turned about up by 0, 90, 180 and 270 degrees (right-handed).
    Triple six[6];
    ParticleManager::cageDirections(up, 6, six);
    const Triple expected[6] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 6; ++i)
        ExpectNear(six[i], expected[i], 1e-12);

    Triple twelve[12];
    ParticleManager::cageDirections(up, 12, twelve);
    for (int i = 2; i < 8; ++i) {
        const double a = (i - 2) * 60.0 * M_PI / 180.0;
        ExpectNear(twelve[i], Triple(std::cos(a), 0, -std::sin(a)), 1e-12);
    }
    // up (0,1,0): reference x, t1 = up x x = (0,0,-1), t2 = t1 x up = (1,0,0).
    for (u32 i = 8; i < 12; ++i) {
        const u32 a = i ^ 0xB7E5u, b = i ^ 0x16FCAu;
        const double z = (PhongHash(4, &a) & 0x7FFF) / 32768.0;
        const double phi = (PhongHash(4, &b) & 0x7FFF) * 2.0 * M_PI / 32768.0;
        const double side = std::sqrt(1.0 - z * z);
        ExpectNear(twelve[i], Triple(side * std::cos(phi), z, -side * std::sin(phi)), 1e-12);
        EXPECT_GE(twelve[i].y(), 0.0);
        EXPECT_NEAR(twelve[i].length(), 1.0, 1e-12);
    }
}

using ParticleCageTest = ParticleFixture;

TEST_F(ParticleCageTest, CageBuildsPlanesFromNearSurfaces)
{
    TestLogCapture log(u"Particle");
    RovivTestDirectory world;
    RovivTestPlane ground;  // y = 98, 2 units below the centre
    ground.offset = 98.0;
    RovivTestBox wall;  // its face x = 3 is 3 units from the centre
    wall.lo.set(3, 90, -50);
    wall.hi.set(20, 150, 50);
    RovivTestBox far;  // its face z = -30 is beyond the radius
    far.lo.set(-50, 90, -60);
    far.hi.set(50, 150, -30);
    world.shapes = {&ground, &wall, &far};

    operate(10);
    manager->setCollisionCage(6, 5.0, &world);
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(OneStage(1)));
    // Up is the centre's direction from the origin: +y here.
    const Triple centre(0, 100, 0);
    manager->startEmitter(e, &centre);
    ParticleCollisionTester* t = manager->collisionTester();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(manager->ownsCollisionTester());
    EXPECT_EQ(t->planeCount(), 2);
    EXPECT_TRUE(t->isInside(Triple(0, 97.5, 0)));
    EXPECT_TRUE(t->isInside(Triple(3.5, 100, 0)));
    EXPECT_FALSE(t->isInside(Triple(1, 99, -20)));
    EXPECT_TRUE(
        log.has(u"ParticleScript generates autoCollTester with 2 planes (out of 6 possible) with radius 5.0\n", 4));

    // Nothing within reach: the built tester goes and none replaces it.
    manager->setCollisionCage(6, 1.0, &world);
    const Triple high(0, 200, 0);
    world.shapes = {&far};
    manager->startEmitter(e, &high);
    EXPECT_EQ(manager->collisionTester(), nullptr);

    // A tester given by the owner is kept.
    ParticleCollisionTester own;
    manager->setCollisionTester(&own);
    world.shapes = {&ground};
    manager->startEmitter(e, &centre);
    EXPECT_EQ(manager->collisionTester(), &own);
    manager->setCollisionTester(nullptr);
}

TEST_F(ParticleCageTest, EmitterPlacesItsForceFields)
{
    operate(10);
    ParticleScriptParticle p = OneStage(10);
    p.mass = 0.5f;
    p.numForceFields = 1;
    p.forceFields[0].type = ParticleFieldDirectional;
    p.forceFields[0].direction.set(1, 0, 0);
    p.forceFields[0].scale = 3.0;
    ParticleEmitterHandle e = emitterFor(manager->addParticleSettings(p));
    FastOri turn;
    turn.setAxisAngle(Triple(0, 1, 0), 90.0);
    manager->setEmitterOrientation(e, turn);
    manager->setEmitterPosition(e, Triple(0, 0, 0));
    manager->emitParticles(e, 1);
    manager->step();
    // The field's direction turns with the emitter; force / mass / 30.
    Triple expected;
    FastOri::apply(Triple(1, 0, 0), turn, &expected);
    expected.scale(3.0 / 0.5 / 30.0);
    EXPECT_NEAR(only().velocity[0], expected.x(), 1e-5);
    EXPECT_NEAR(only().velocity[2], expected.z(), 1e-5);
    EXPECT_GT(std::fabs(expected.z()), 0.19);
}

}  // namespace
