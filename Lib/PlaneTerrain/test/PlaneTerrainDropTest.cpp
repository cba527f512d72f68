// Real physics over the flat terrain: a small item let go above the ground falls, lands and comes
// to rest on the ground straight below where it was let go.
#include "PlaneTerrain/PlaneTerrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivSimpleObject.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "TestWobClock.h"

#include <gtest/gtest.h>

namespace {

struct GroundWorld
{
    GroundWorld()
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        SetWobPresenceDirectory(env->environment(), db->wobPresenceDirectory());
        ground->setEnvironment(env->environment());
        ground->setRunMode(RunModeOperating);
    }
    ~GroundWorld()
    {
        ground->deleteMe();
        db->deleteMe();
        env->deleteMe();
    }
    GroundWorld(const GroundWorld&) = delete;
    GroundWorld& operator=(const GroundWorld&) = delete;

    // An item of radius 0.1 let go at rest at the point; its position after the steps and the
    // radius its contacts are corrected by.
    Triple drop(const Triple& at, int steps, double* contactRadius)
    {
        PoxRovivSimpleObject* o = NewRovivSimpleObject();
        o->setPresenceDirectory(db->wobPresenceDirectory());
        o->setCollisionClass(1);
        o->subthob()->setEnvironment(env->environment());
        o->subthob()->setDoid(0x77);
        o->subthob()->setDiraType(1);
        o->subthob()->setRunMode(RunModeOperating);
        o->setPosVel(clock.currentStepNumber, at, Triple(0, 0, 0));
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            o->subthob()->step();
        }
        Triple p;
        o->posVelSource()->positionAt(&p, clock.currentStepNumber);
        *contactRadius = o->ball()->helper()->contactState()->hitRadius;
        o->subthob()->releaseSubthob();
        return p;
    }

    TestWobClock clock;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxWorldPresenceDatabase* db = NewWorldPresenceDatabase();
    PoxPlaneTerrain* ground = NewPlaneTerrain();
};

TEST(PlaneTerrainDrop, AnItemDroppedOnTheGroundRestsWhereItWasLetGo)
{
    GroundWorld w;
    const struct
    {
        double x, z;
    } cases[] = {{100, 50}, {0, 0}, {-2500, 3000}, {0.5, -0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.z);
        // Two metres up; after four seconds it lies on the ground, its centre its contact radius
        // (the radius 0.1 and the physics' margin) above.
        double r = 0;
        const Triple p = w.drop(Triple(c.x, PlaneTerrainGroundY + 2.0, c.z), 120, &r);
        EXPECT_NEAR(p.x(), c.x, 0.01);
        EXPECT_NEAR(p.z(), c.z, 0.01);
        EXPECT_GE(r, 0.1);
        EXPECT_NEAR(p.y() - PlaneTerrainGroundY, r, 0.01);
    }
}

} // namespace
