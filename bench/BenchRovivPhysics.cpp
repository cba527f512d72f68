// Object physics beside ODE and Bullet. The scene: balls of radius 0.3 and mass 1 on a floor
// (y = 0), each in its own 8 m cell between two fixed spheres of radius 1 that it touches, started
// at 0.5 m/s towards one of them. One step is 1/30 s in 4 substeps.
// - Step: one step of every object (1, 32, 512 objects), counted per ball-step. Ours is a physics
//   root with one ball per object (gathering through a presence directory, contacts, Runge-Kutta
//   substeps, the state log); ODE collides and takes dWorldQuickStep per substep; Bullet's
//   btDiscreteDynamicsWorld steps 1/30 s in 4 fixed substeps.
// - Rollback: a late record invalidates the 32 objects' logs from 19 steps back, and they compute
//   those 20 steps again; beside Bullet stepping the same scene 20 steps.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivRoot.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <ode/ode.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kCell = 8.0;
constexpr double kOrigin = 500.0; // away from the world origin
constexpr double kBallRadius = 0.3;
constexpr double kSphereRadius = 1.0;
constexpr double kSphereOffset = 1.3;
constexpr double kStartSpeed = 0.5;
constexpr int kSubsteps = 4;

int Side(int n)
{
    int side = 1;
    while (side * side < n)
        ++side;
    return side;
}

// Centre of object i's cell on the floor.
void CellCentre(int i, int n, double* x, double* z)
{
    const int side = Side(n);
    *x = kOrigin + kCell * (i % side);
    *z = kOrigin + kCell * (i / side);
}

// A presence directory over the floor and each cell's two spheres: a query answers the floor and
// the spheres of the cell holding the centre, through one reused iterator.
class CellDirectory final : public RovivTestDirectory
{
public:
    explicit CellDirectory(int n) : n_(n), side_(Side(n))
    {
        floor_.doid = 1;
        spheres_.resize(2 * n);
        for (int i = 0; i < n; ++i) {
            double x, z;
            CellCentre(i, n, &x, &z);
            for (int k = 0; k < 2; ++k) {
                RovivTestSphere& s = spheres_[2 * i + k];
                s.at.set(x + (k ? kSphereOffset : -kSphereOffset), kSphereRadius, z);
                s.radius = kSphereRadius;
                s.doid = 2 + 2 * i + k;
            }
        }
    }

    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        it_.count = 0;
        it_.next = 0;
        it_.list[it_.count++] = &floor_;
        const long cx = std::lround((centre.x() - kOrigin) / kCell);
        const long cz = std::lround((centre.z() - kOrigin) / kCell);
        if (cx >= 0 && cx < side_ && cz >= 0) {
            const long i = cz * side_ + cx;
            if (i < n_)
                for (int k = 0; k < 2; ++k) {
                    RovivTestSphere& s = spheres_[2 * i + k];
                    if (Triple::distance(s.centre(), centre) <= s.boundingRadius() + radius)
                        it_.list[it_.count++] = &s;
                }
        }
        return &it_;
    }

private:
    struct Iterator final : PixWobPresenceIterator
    {
        PiWobPresence* list[3] = {};
        int count = 0;
        int next = 0;
        PiWobPresence* nextPresence() override { return next < count ? list[next++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        void releaseIterator() override {}
    };

    int n_;
    int side_;
    RovivTestPlane floor_;
    std::vector<RovivTestSphere> spheres_;
    Iterator it_;
};

// Our scene: one physics root with one ball per object, stepped by a world clock.
class OurScene
{
public:
    explicit OurScene(int n) : directory_(n)
    {
        FidEnableFidsInThread();
        env_ = NewHashingEnvironment();
        env_->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock_));
        clock_.currentStepNumber = 100;
        clock_.stateWindowLow = -20;
        clock_.stateWindowHigh = 19;
        for (int i = 0; i < n; ++i) {
            PoxRovivRoot* root = NewRovivRoot();
            root->setEnvironment(env_->environment());
            root->setDoid(1000 + i);
            root->setDiraType(1);
            root->setSubsteps(kSubsteps);
            root->setPresenceDirectory(&directory_);
            root->setCollisionClass(1);
            root->setGatherMargin(1.0);
            PoxRovivBall* ball = NewRovivBall();
            ball->setEnvironment(env_->environment());
            ball->helper()->setMass(1.0);
            ball->helper()->setRadius(kBallRadius);
            ball->helper()->setBounceFactor(0.5);
            root->addComponent(ball->component());
            root->setPlacement(ball->helper());
            root->setRunMode(RunModeOperating);
            double x, z;
            CellCentre(i, n, &x, &z);
            ball->helper()->setPosVel(100, Triple(x, kBallRadius, z), Triple(kStartSpeed, 0, 0), -1);
            roots_.push_back(root);
            balls_.push_back(ball);
        }
        for (PoxRovivRoot* root : roots_)
            root->step();
    }
    ~OurScene()
    {
        for (PoxRovivRoot* root : roots_)
            root->deleteMe();
        for (PoxRovivBall* ball : balls_)
            ball->releaseStore();
        env_->deleteMe();
    }

    // Height of the first ball at the current step.
    double height()
    {
        Triple p, v;
        balls_[0]->helper()->posVelQuery()->posVelAt(clock_.currentStepNumber, &p, &v);
        return p.y();
    }

    void step()
    {
        clock_.advance();
        for (PoxRovivRoot* root : roots_)
            root->step();
    }

    // What a late record does to every object: the log drops the steps from the oldest changeable
    // one (19 back) on, and the next step computes those 20 steps again.
    void rollBack()
    {
        const s64 back = clock_.currentStepNumber - 19;
        for (PoxRovivRoot* root : roots_)
            root->stateMan()->invalidate(back);
        for (PoxRovivRoot* root : roots_)
            root->step();
    }

private:
    TestWobClock clock_;
    PoxHashingEnvironment* env_ = nullptr;
    CellDirectory directory_;
    std::vector<PoxRovivRoot*> roots_;
    std::vector<PoxRovivBall*> balls_;
};

// ODE: the same floor, spheres and balls; contacts with friction 1 and bounce 0.5.
class OdeScene
{
public:
    explicit OdeScene(int n)
    {
        dInitODE2(0);
        world_ = dWorldCreate();
        space_ = dHashSpaceCreate(nullptr);
        contacts_ = dJointGroupCreate(0);
        dWorldSetGravity(world_, 0, -9.8, 0);
        dCreatePlane(space_, 0, 1, 0, 0);
        for (int i = 0; i < n; ++i) {
            double x, z;
            CellCentre(i, n, &x, &z);
            for (int k = 0; k < 2; ++k) {
                dGeomID s = dCreateSphere(space_, kSphereRadius);
                dGeomSetPosition(s, x + (k ? kSphereOffset : -kSphereOffset), kSphereRadius, z);
            }
            dBodyID b = dBodyCreate(world_);
            dMass m;
            dMassSetSphereTotal(&m, 1.0, kBallRadius);
            dBodySetMass(b, &m);
            dBodySetPosition(b, x, kBallRadius, z);
            dBodySetLinearVel(b, kStartSpeed, 0, 0);
            dGeomSetBody(dCreateSphere(space_, kBallRadius), b);
            if (i == 0)
                first_ = b;
        }
    }
    ~OdeScene()
    {
        dJointGroupDestroy(contacts_);
        dSpaceDestroy(space_);
        dWorldDestroy(world_);
        dCloseODE();
    }

    double height() { return dBodyGetPosition(first_)[1]; }

    void step()
    {
        for (int s = 0; s < kSubsteps; ++s) {
            dSpaceCollide(space_, this, &OdeScene::nearCallback);
            dWorldQuickStep(world_, 1.0 / (30.0 * kSubsteps));
            dJointGroupEmpty(contacts_);
        }
    }

private:
    static void nearCallback(void* data, dGeomID a, dGeomID b)
    {
        auto* self = static_cast<OdeScene*>(data);
        dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
        if (!ba && !bb)
            return;
        dContact c[4];
        const int count = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
        for (int i = 0; i < count; ++i) {
            c[i].surface.mode = dContactBounce;
            c[i].surface.mu = 1.0;
            c[i].surface.bounce = 0.5;
            c[i].surface.bounce_vel = 0.1;
            dJointAttach(dJointCreateContact(self->world_, self->contacts_, &c[i]), ba, bb);
        }
    }

    dWorldID world_;
    dSpaceID space_;
    dJointGroupID contacts_;
    dBodyID first_ = nullptr;
};

// Bullet: the same scene in a btDiscreteDynamicsWorld.
class BulletScene
{
public:
    explicit BulletScene(int n)
        : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_), floorShape_(btVector3(0, 1, 0), 0),
          sphereShape_(kSphereRadius), ballShape_(kBallRadius)
    {
        world_.setGravity(btVector3(0, -9.8, 0));
        add(&floorShape_, 0.0, btVector3(0, 0, 0), btVector3(0, 0, 0));
        for (int i = 0; i < n; ++i) {
            double x, z;
            CellCentre(i, n, &x, &z);
            for (int k = 0; k < 2; ++k)
                add(&sphereShape_, 0.0, btVector3(x + (k ? kSphereOffset : -kSphereOffset), kSphereRadius, z),
                    btVector3(0, 0, 0));
            add(&ballShape_, 1.0, btVector3(x, kBallRadius, z), btVector3(kStartSpeed, 0, 0));
        }
    }
    ~BulletScene()
    {
        for (auto& b : bodies_)
            world_.removeRigidBody(b.get());
    }

    double height() { return bodies_[3]->getCenterOfMassPosition().y(); }

    void step() { world_.stepSimulation(1.0 / 30.0, kSubsteps, 1.0 / (30.0 * kSubsteps)); }

private:
    void add(btCollisionShape* shape, double mass, const btVector3& at, const btVector3& velocity)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        motions_.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo info(mass, motions_.back().get(), shape, inertia);
        info.m_friction = 1.0;
        info.m_restitution = 0.5;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        bodies_.back()->setLinearVelocity(velocity);
        if (mass > 0)
            bodies_.back()->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(bodies_.back().get());
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btStaticPlaneShape floorShape_;
    btSphereShape sphereShape_;
    btSphereShape ballShape_;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

template <class Scene>
void Step(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Scene scene(n);
    for (auto _ : state)
        scene.step();
    state.SetItemsProcessed(state.iterations() * n);
    // The ball rests on the floor: the contacts held.
    if (scene.height() < 0.25 || scene.height() > 0.35)
        state.SkipWithError("the first ball left the floor");
    state.SetLabel("items = ball-steps");
}

void RollBackOurs(benchmark::State& state)
{
    OurScene scene(32);
    for (int i = 0; i < 20; ++i)
        scene.step();
    for (auto _ : state)
        scene.rollBack();
}

void BulletTwentySteps(benchmark::State& state)
{
    BulletScene scene(32);
    for (auto _ : state)
        for (int i = 0; i < 20; ++i)
            scene.step();
}

BENCHMARK(Step<OurScene>)->Name("StepOurs")->Arg(1)->Arg(32)->Arg(512);
BENCHMARK(Step<OdeScene>)->Name("StepOde")->Arg(1)->Arg(32)->Arg(512);
BENCHMARK(Step<BulletScene>)->Name("StepBullet")->Arg(1)->Arg(32)->Arg(512);
BENCHMARK(RollBackOurs)->Name("RollBack20Ours");
BENCHMARK(BulletTwentySteps)->Name("RollBack20Bullet");

} // namespace

BENCHMARK_MAIN();
