// The simple physical object: its ball's settings, and an item dropped into water floating at the
// height its density gives.
#include "Roviv/RovivSimpleObject.h"

#include "Fid/Fid.h"
#include "RovivClockEnvironment.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

TEST(RovivSimpleObjectTest, SettingsOfTheBall)
{
    FidEnableFidsInThread();
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    const RovivBallContactState* c = o->ball()->helper()->contactState();
    EXPECT_EQ(c->mass, 1.0);
    EXPECT_EQ(o->ball()->helper()->radius(), 0.1);
    EXPECT_EQ(c->density, 0.25);
    EXPECT_EQ(c->bounceFactor, 0.5);
    EXPECT_EQ(c->thinDragGain, 1.0);
    EXPECT_EQ(c->denseDragGain, 0.7);
    EXPECT_EQ(c->kineticFrictionGain, 0.1);
    EXPECT_EQ(c->staticFrictionGain, 0.2);
    EXPECT_EQ(o->root()->componentAt(0), o->ball()->component());
    EXPECT_EQ(o->ball()->helper()->activeMode(), RovivBallActiveModeLocal);
    o->subthob()->releaseSubthob();
}

TEST(RovivSimpleObjectTest, DroppedItemFloatsInWater)
{
    // Density 0.25 in water with air above: the water's share w of the ball balances
    // (0.0013 - 0.25)(1 - w) + (1 - 0.25) w = 0, w = 0.2487 / 0.9987, at height r (1 - 2w).
    FidEnableFidsInThread();
    RovivClockEnvironment world;
    struct Surface : RovivTestPlane
    {
        void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
    } surface;
    surface.doid = 4;
    surface.fillsMedia = true;
    surface.offset = 2990.0;
    RovivTestDirectory dir;
    dir.shapes = {&surface};
    PoxRovivSimpleObject* o = NewRovivSimpleObject();
    o->setPresenceDirectory(&dir);
    o->setCollisionClass(1);
    // Linear drag in the water only (a quadratic gain would cap the drag at 0.7).
    o->ball()->helper()->setQuadraticDragGain(0.0);
    o->setDenseMediumDragGain(10.0);
    o->subthob()->setEnvironment(world.env->environment());
    o->subthob()->setDoid(0x77);
    o->subthob()->setDiraType(1);
    o->subthob()->setRunMode(RunModeOperating);
    o->setPosVel(100, Triple(500, 2991, 200), Triple(0, 0, 0));
    for (int i = 0; i < 300; ++i) {
        world.clock.advance();
        o->subthob()->step();
    }
    Triple p;
    o->posVelSource()->positionAt(&p, world.clock.currentStepNumber);
    const double w = 0.2487 / 0.9987, r = 0.1;
    // The stored states are rounded to the record grid: positions to 2048 / 2097151 m (1e-3) and
    // velocities to 2048 / 262143 m/s (7.8e-3), so the ball stops once a step's velocity change
    // rounds to 0: within 3.9e-3 x 30 / k of the balance, k = (1 - 0.0013) x 4 x 9.8 / 0.2 = 196 N/m
    // (6e-4 m). The bound is the sum, 2e-3.
    EXPECT_NEAR(p.y() - 2990.0, r * (1 - 2 * w), 2e-3);
    o->subthob()->releaseSubthob();
}
