// Physics: one step of 1, 32 and 512 objects of one ball each (contacts gathered against a plane
// and two spheres, 4 Runge-Kutta substeps) beside ODE (dWorldQuickStep, spheres on a plane) and
// Bullet (btDiscreteDynamicsWorld) stepping the same scene with 4 substeps; and a rollback of 20
// steps for 32 objects after a late input beside Bullet stepping the same scene 20 steps.
#include "Fid/Fid.h"
#include "Roviv/RovivBallHelper.h"
#include "Roviv/test/RovivBallTestRig.h"
#include "RovivTestTesters.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <memory>
#include <vector>

namespace {

constexpr int Substeps = 4;
constexpr double StepSeconds = 1.0 / 30.0;

// The scene: the ground plane y = 0 and two spheres of radius 1 resting on it.
struct Scene
{
    Scene()
    {
        left.at.set(-3, 1, 0);
        right.at.set(3, 1, 0);
        directory.shapes = {&ground, &left, &right};
    }
    RovivTestPlane ground;
    RovivTestSphere left;
    RovivTestSphere right;
    RovivTestDirectory directory;
};

Triple StartOf(int i)
{
    return Triple(-3.0 + 0.25 * (i % 25), 2.0 + 0.5 * (i / 25 % 10), 0.1 * (i % 7));
}

// One object: its ball, the ball's log and the root's side of a step.
struct Object
{
    Object(Scene& scene, int i)
    {
        ball = NewRovivBallHelper();
        ball->setStateSink(&store);
        ball->setRoot(&root);
        ball->setMass(1.0);
        ball->setRadius(0.1);
        ball->setBounceFactor(0.5);
        ball->setRunMode(RunModeOperating);
        RovivBallState s;
        s.active = 1;
        s.position = StartOf(i);
        s.velocity = Triple(0.5, 0, 0);
        store.states[0] = s;
        stepper = std::make_unique<Stepper>(ball, &scene.directory, Substeps);
    }
    ~Object() { ball->release(); }
    void step(s64 p)
    {
        root.now = p + 1;
        stepper->computeStep(p);
        // The log keeps 40 steps.
        store.states.erase(p - 40);
    }

    MapStore store;
    TestRoot root;
    PoxRovivBallHelper* ball;
    std::unique_ptr<Stepper> stepper;
};

void BM_Ours_Step(benchmark::State& st)
{
    FidEnableFidsInThread();
    Scene scene;
    const int n = static_cast<int>(st.range(0));
    std::vector<std::unique_ptr<Object>> objects;
    for (int i = 0; i < n; ++i)
        objects.push_back(std::make_unique<Object>(scene, i));
    s64 p = 0;
    for (auto _ : st) {
        for (auto& o : objects)
            o->step(p);
        ++p;
        // Start over before the balls come to rest for good.
        if (p == 300) {
            st.PauseTiming();
            objects.clear();
            for (int i = 0; i < n; ++i)
                objects.push_back(std::make_unique<Object>(scene, i));
            p = 0;
            st.ResumeTiming();
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Ours_Step)->Arg(1)->Arg(32)->Arg(512);

// A late input for one object of 32: every object's last 20 steps are computed again.
void BM_Ours_Rollback20(benchmark::State& st)
{
    FidEnableFidsInThread();
    Scene scene;
    std::vector<std::unique_ptr<Object>> objects;
    for (int i = 0; i < 32; ++i)
        objects.push_back(std::make_unique<Object>(scene, i));
    for (s64 p = 0; p < 40; ++p)
        for (auto& o : objects)
            o->step(p);
    for (auto _ : st) {
        objects[5]->store.states[20].velocity = Triple(1, 0, 0);
        for (s64 p = 20; p < 40; ++p)
            for (auto& o : objects) {
                o->root.now = p + 1;
                o->stepper->computeStep(p);
            }
    }
    st.SetItemsProcessed(st.iterations() * 32 * 20);
}
BENCHMARK(BM_Ours_Rollback20);

// --- ODE ----------------------------------------------------------------------------------------

struct OdeScene
{
    explicit OdeScene(int n)
    {
        dInitODE();
        world = dWorldCreate();
        space = dSimpleSpaceCreate(nullptr);
        contacts = dJointGroupCreate(0);
        dWorldSetGravity(world, 0, -9.8, 0);
        dCreatePlane(space, 0, 1, 0, 0);
        dGeomSetPosition(dCreateSphere(space, 1.0), -3, 1, 0);
        dGeomSetPosition(dCreateSphere(space, 1.0), 3, 1, 0);
        for (int i = 0; i < n; ++i) {
            dBodyID b = dBodyCreate(world);
            dMass m;
            dMassSetSphereTotal(&m, 1.0, 0.1);
            dBodySetMass(b, &m);
            const Triple at = StartOf(i);
            dBodySetPosition(b, at.x(), at.y(), at.z());
            dBodySetLinearVel(b, 0.5, 0, 0);
            dGeomID g = dCreateSphere(space, 0.1);
            dGeomSetBody(g, b);
        }
    }
    ~OdeScene()
    {
        dJointGroupDestroy(contacts);
        dSpaceDestroy(space);
        dWorldDestroy(world);
        dCloseODE();
    }
    static void near(void* data, dGeomID a, dGeomID b)
    {
        auto* s = static_cast<OdeScene*>(data);
        dContact c[4];
        const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < n; ++i) {
            c[i].surface.mode = dContactBounce;
            c[i].surface.mu = 1.0;
            c[i].surface.bounce = 0.5;
            dJointAttach(dJointCreateContact(s->world, s->contacts, &c[i]), dGeomGetBody(a), dGeomGetBody(b));
        }
    }
    void step()
    {
        for (int k = 0; k < Substeps; ++k) {
            dSpaceCollide(space, this, &near);
            dWorldQuickStep(world, StepSeconds / Substeps);
            dJointGroupEmpty(contacts);
        }
    }
    dWorldID world;
    dSpaceID space;
    dJointGroupID contacts;
};

void BM_Ode_Step(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    OdeScene scene(n);
    for (auto _ : st)
        scene.step();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Ode_Step)->Arg(1)->Arg(32)->Arg(512);

// --- Bullet -------------------------------------------------------------------------------------

struct BulletScene
{
    explicit BulletScene(int n)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration), plane(btVector3(0, 1, 0), 0),
          big(1.0), small(0.1)
    {
        world.setGravity(btVector3(0, -9.8, 0));
        add(&plane, 0, btVector3(0, 0, 0), btVector3(0, 0, 0));
        add(&big, 0, btVector3(-3, 1, 0), btVector3(0, 0, 0));
        add(&big, 0, btVector3(3, 1, 0), btVector3(0, 0, 0));
        for (int i = 0; i < n; ++i) {
            const Triple at = StartOf(i);
            add(&small, 1.0, btVector3(at.x(), at.y(), at.z()), btVector3(0.5, 0, 0));
        }
    }
    ~BulletScene()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }
    void add(btCollisionShape* shape, double mass, const btVector3& at, const btVector3& velocity)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_restitution = 0.5;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        bodies.back()->setLinearVelocity(velocity);
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    }
    void step() { world.stepSimulation(StepSeconds, Substeps, StepSeconds / Substeps); }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btStaticPlaneShape plane;
    btSphereShape big;
    btSphereShape small;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

void BM_Bullet_Step(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    BulletScene scene(n);
    for (auto _ : st)
        scene.step();
    st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Bullet_Step)->Arg(1)->Arg(32)->Arg(512);

void BM_Bullet_Steps20(benchmark::State& st)
{
    BulletScene scene(32);
    for (auto _ : st)
        for (int i = 0; i < 20; ++i)
            scene.step();
    st.SetItemsProcessed(st.iterations() * 32 * 20);
}
BENCHMARK(BM_Bullet_Steps20);

} // namespace

BENCHMARK_MAIN();
