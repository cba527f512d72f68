// A car of Bullet's raycast vehicle, the peer of the vehicle benchmarks, and the benchmark of its
// step: a 940 kg box on four raycast wheels over a static ground plane, driven by its rear wheels
// with the front wheels turned.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <benchmark/benchmark.h>

#include <memory>

// Builds a complete Bullet world around one raycast car and times its fixed step. Members are
// declared so that what is pointed at comes before what points at it: the world after its solver
// and broadphase, the bodies after their shapes, the vehicle after its raycaster. The benchmark
// function is inline and not registered here, so a program that includes the header registers it
// itself.
struct BulletCar
{
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btStaticPlaneShape groundShape{btVector3(0, 1, 0), 0};
    btBoxShape chassisShape{btVector3(0.8, 0.4, 1.1)};
    std::unique_ptr<btRigidBody> ground;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> chassis;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRaycastVehicle::btVehicleTuning tuning;

    BulletCar()
    {
        world.setGravity(btVector3(0, -9.8, 0));
        // Mass 0 makes the ground a static body.
        ground = std::make_unique<btRigidBody>(0, nullptr, &groundShape);
        world.addRigidBody(ground.get());
        btVector3 inertia(0, 0, 0);
        // A body given zero inertia would not rotate in Bullet, so the box's own is worked out
        // first.
        chassisShape.calculateLocalInertia(940, inertia);
        btTransform start;
        start.setIdentity();
        // Each wheel ray reaches rest length plus radius, 1.2, below the chassis centre, so the
        // car drops 0.4 before its wheels find the ground.
        start.setOrigin(btVector3(0, 1.6, 0));
        motion = std::make_unique<btDefaultMotionState>(start);
        chassis = std::make_unique<btRigidBody>(940, motion.get(), &chassisShape, inertia);
        // A sleeping chassis would make the steps cheaper than those of a moving car.
        chassis->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(chassis.get());
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
        vehicle->setCoordinateSystem(0, 1, 2);
        world.addVehicle(vehicle.get());
        const btVector3 down(0, -1, 0), axle(-1, 0, 0);
        for (int i = 0; i < 4; ++i) {
            const btVector3 at(i % 2 ? 0.8 : -0.8, 0.0, i < 2 ? -1.1 : 1.1);
            // The reference points into the vehicle's wheel array, which the next addWheel may
            // move.
            btWheelInfo& w = vehicle->addWheel(at, down, axle, 0.6, 0.6, tuning, i < 2);
            w.m_suspensionStiffness = 20;
            w.m_wheelsDampingRelaxation = 2.3;
            w.m_wheelsDampingCompression = 4.4;
            w.m_frictionSlip = 1000;
        }
    }
    // The world keeps raw pointers and outlives these objects, so they are taken out before the
    // members are destroyed.
    ~BulletCar()
    {
        world.removeVehicle(vehicle.get());
        world.removeRigidBody(chassis.get());
        world.removeRigidBody(ground.get());
    }
    void step()
    {
        for (int i = 0; i < 4; ++i)
            vehicle->applyEngineForce(i >= 2 ? 800 : 0, i);
        vehicle->setSteeringValue(0.3, 0);
        vehicle->setSteeringValue(0.3, 1);
        // The default substep is 1/60; passing 1/30 makes each call exactly one substep.
        world.stepSimulation(1.0 / 30.0, 1, 1.0 / 30.0);
    }
};

// One step of the car under way (after four seconds of driving).
inline void BM_BulletRaycastVehicleStep(benchmark::State& state)
{
    BulletCar car;
    for (int i = 0; i < 120; ++i)
        car.step();
    for (auto _ : state)
        car.step();
    benchmark::DoNotOptimize(car.chassis->getCenterOfMassPosition());
}
