// One physics step of a driving buggy (five balls, ten springs, four tyre responses, the engine)
// beside the same kind of vehicle in ODE (a box chassis and four spheres on hinge-2 joints over a
// ground plane, dWorldQuickStep) and in Bullet (btRaycastVehicle on a box over a ground plane), all
// at 30 steps per second with the vehicle under way.
#include "Buggy/BuggyPhysics.h"

#include "VehicleRig.h"

#include "BenchBulletCar.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <memory>

namespace {

// Times one step of a driven vehicle in three engines, each after 120 untimed steps, which at 30
// steps per second is four seconds of driving. The buggy runs inside a rig's host, which reaches
// its step through the handler given to setSob, while Driving supplies the same gas and heading
// whatever the time asked for. The ODE car is built by its constructor and stepped directly, and
// the Bullet car comes whole from its header.
struct Driving final : PixBuggyControls
{
    BuggyUiDasp controlsAt(s64) override
    {
        BuggyUiDasp u{};
        u.gasPedal = 0.8;
        u.heading = 0.3;
        return u;
    }
    u32 driverSeatStateAt(s64) override { return 3; }
};

void BM_BuggyStep(benchmark::State& state)
{
    VehicleRig rig;
    Driving controls;
    BuggyPhysics buggy;
    buggy.setEnvironment(rig.sobEnvironment());
    buggy.setDoid(0xb0);
    buggy.setDiraType(1);
    buggy.setPresenceDirectory(rig.directory());
    buggy.setControls(&controls);
    buggy.setRunMode(RunModeOperating);
    buggy.resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 200), BuggyFrame());
    // The handler holds buggy by reference and buggy is destroyed before rig, so the host must not
    // step once this function returns.
    rig.host().setSob([&](s64) { buggy.step(); });
    for (int i = 0; i < 120; ++i)  // started and under way
        rig.host().step();
    for (auto _ : state)
        rig.host().step();
    benchmark::DoNotOptimize(buggy.poseAt(rig.now()).presence);
}
BENCHMARK(BM_BuggyStep);

struct OdeCar
{
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
    dBodyID chassis;
    dBodyID wheels[4];
    dJointID hinges[4];

    OdeCar()
    {
        dInitODE2(0);
        world = dWorldCreate();
        space = dHashSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dWorldSetGravity(world, 0, -9.8, 0);
        dCreatePlane(space, 0, 1, 0, 0);
        dMass m;
        chassis = dBodyCreate(world);
        // The chassis takes 100 of the mass and the wheels 2 x 200 and 2 x 220, 940 in all, the
        // mass of the Bullet box.
        dMassSetBoxTotal(&m, 100, 1.6, 0.8, 2.2);
        dBodySetMass(chassis, &m);
        dBodySetPosition(chassis, 0, 1.4, 0);
        dGeomSetBody(dCreateBox(space, 1.6, 0.8, 2.2), chassis);
        // The wheel centres lie at the wheel radius, 0.6, so the spheres start just touching the
        // plane y = 0.
        const double at[4][3] = {{-0.8, 0.6, -1.1}, {0.8, 0.6, -1.1}, {-0.8, 0.6, 1.1}, {0.8, 0.6, 1.1}};
        for (int i = 0; i < 4; ++i) {
            wheels[i] = dBodyCreate(world);
            dMassSetSphereTotal(&m, i < 2 ? 200 : 220, 0.6);
            dBodySetMass(wheels[i], &m);
            dBodySetPosition(wheels[i], at[i][0], at[i][1], at[i][2]);
            dGeomSetBody(dCreateSphere(space, 0.6), wheels[i]);
            hinges[i] = dJointCreateHinge2(world, nullptr);
            // Attach before setting the anchor and axes, because ODE stores those relative to the
            // attached bodies.
            dJointAttach(hinges[i], chassis, wheels[i]);
            dJointSetHinge2Anchor(hinges[i], at[i][0], at[i][1], at[i][2]);
            const dReal axis1[3] = {0, 1, 0};
            const dReal axis2[3] = {1, 0, 0};
            dJointSetHinge2Axes(hinges[i], axis1, axis2);
            dJointSetHinge2Param(hinges[i], dParamSuspensionERP, 0.4);
            dJointSetHinge2Param(hinges[i], dParamSuspensionCFM, 0.8);
            // Both stops at 0 keep the rear wheels straight; the front pair may turn up to 0.5 rad
            // either way.
            dJointSetHinge2Param(hinges[i], dParamLoStop, i < 2 ? -0.5 : 0);
            dJointSetHinge2Param(hinges[i], dParamHiStop, i < 2 ? 0.5 : 0);
            // A target of 10 rad/s on a radius of 0.6 is 6 units per second at the rim; FMax2 caps
            // the torque spent on reaching it.
            dJointSetHinge2Param(hinges[i], dParamVel2, -10.0);
            dJointSetHinge2Param(hinges[i], dParamFMax2, 400.0);
        }
    }
    ~OdeCar()
    {
        // The contacts go before the world they were made in, the space takes its geoms with it,
        // and dCloseODE must be the last ODE call.
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
        dCloseODE();
    }
    static void NearCallback(void* data, dGeomID a, dGeomID b)
    {
        OdeCar* car = static_cast<OdeCar*>(data);
        dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
        // A wheel overlaps the chassis box, whose lower corner is 0.4 from the wheel centre.
        // Without this test, contacts would push the pair apart against their hinge. The plane has
        // no body, so pairs with it pass on.
        if (ba && bb && dAreConnected(ba, bb))
            return;
        dContact contact[4];
        // The stride of sizeof(dContact) makes dCollide write each geom into its own contact of
        // the array.
        const int n = dCollide(a, b, 4, &contact[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            contact[i].surface.mode = dContactSlip1 | dContactSlip2 | dContactSoftERP | dContactSoftCFM | dContactApprox1;
            contact[i].surface.mu = dInfinity;
            contact[i].surface.slip1 = 0.1;
            contact[i].surface.slip2 = 0.1;
            contact[i].surface.soft_erp = 0.5;
            contact[i].surface.soft_cfm = 0.3;
            dJointAttach(dJointCreateContact(car->world, car->contacts, &contact[i]), ba, bb);
        }
    }
    void step()
    {
        for (int i = 0; i < 2; ++i)
            dJointSetHinge2Param(hinges[i], dParamVel, 0.3);
        dSpaceCollide(space, this, &NearCallback);
        dWorldQuickStep(world, 1.0 / 30.0);
        // Contacts hold for one step only; left in the group, they would pile up and tie the
        // wheels to old points.
        dJointGroupEmpty(contacts);
    }
};

void BM_OdeVehicleStep(benchmark::State& state)
{
    OdeCar car;
    for (int i = 0; i < 120; ++i)
        car.step();
    for (auto _ : state)
        car.step();
    benchmark::DoNotOptimize(dBodyGetPosition(car.chassis));
}
BENCHMARK(BM_OdeVehicleStep);

BENCHMARK(BM_BulletRaycastVehicleStep);

}  // namespace

BENCHMARK_MAIN();
