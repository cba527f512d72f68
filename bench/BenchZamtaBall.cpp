// The ball as a world object beside the physics it stands on. The scene: 100 balls of radius 0.3 on
// a floor (y = 0), each in its own 8 m cell between two fixed spheres of radius 1, started at
// 0.5 m/s towards one of them, so that every ball rolls and collides; 1,000 steps of 1/30 s.
// - ZamtaBall: the world objects (the part store, the physics body and the sounds' update every
//   frame, with a recording sound manager).
// - BallBodyOnly: the ball's physics body alone (the simple object: a root with its state log).
// - RovivSingleBall: the landed single ball stepping the same bodies, without the object layer.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivSingleBall.h"
#include "Store/ZamtaBall.h"
#include "Store/ZamtaBallEdprops.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Steps the same 100 balls through three scenes, one for each layer of the ball's code, and lets
// Run time them. A scene offers a constructor, step(), x() and a destructor, which is all that Run
// asks of it. Clock settings, start positions and the CellDirectory that answers the collision
// queries are common to the three, so a change to one of these shifts all the figures together.
constexpr int kBalls = 100;
constexpr int kSteps = 1000;
constexpr double kCell = 8.0;
constexpr double kOrigin = 500.0;
constexpr double kBallRadius = 0.3;
constexpr double kSphereRadius = 1.0;
// Gives the ball a short way to roll. Its centre is at height 0.3 and the sphere's at 1.0, so they
// touch at a horizontal distance of sqrt(1.3² - 0.7²), about 1.095. From the cell's centre that
// leaves about 0.2 m, or 0.4 s at the start speed.
constexpr double kSphereOffset = 1.3;
constexpr double kStartSpeed = 0.5;
constexpr int kSide = 10;

// Lays the cells out row by row, kSide to a row. Ball 37 is in column 7 of row 3, so its centre is
// x = 556, z = 524.
void CellCentre(int i, double* x, double* z)
{
    *x = kOrigin + kCell * (i % kSide);
    *z = kOrigin + kCell * (i / kSide);
}

// The floor and each cell's two spheres: a query answers the floor and the spheres of the cell
// holding the centre.
class CellDirectory final : public RovivTestDirectory
{
public:
    CellDirectory()
    {
        floor_.doid = 1;
        // Sized once, before queries hand out pointers to the elements; growing it later would
        // leave those pointers dangling.
        spheres_.resize(2 * kBalls);
        for (int i = 0; i < kBalls; ++i) {
            double x, z;
            CellCentre(i, &x, &z);
            for (int k = 0; k < 2; ++k) {
                RovivTestSphere& s = spheres_[2 * i + k];
                s.at.set(x + (k ? kSphereOffset : -kSphereOffset), kSphereRadius, z);
                s.radius = kSphereRadius;
                // The floor has id 1 and the spheres 2 to 201, two to a cell. The balls start at
                // 1000, so no id is used twice.
                s.doid = 2 + 2 * i + k;
            }
        }
    }
    // Rounds the centre to the nearest cell instead of searching all spheres: x = 557.1 gives 57.1
    // / 8 = 7.14, so column 7. Spheres of neighbouring cells are not reported, whatever the
    // radius, which suits balls that stay between their own two. The one iterator is reused, so a
    // result must be read to its end before the next query.
    PixWobPresenceIterator* presencesInSphere(const Triple& centre, double radius) override
    {
        it_.count = 0;
        it_.next = 0;
        it_.list[it_.count++] = &floor_;
        const long cx = std::lround((centre.x() - kOrigin) / kCell);
        const long cz = std::lround((centre.z() - kOrigin) / kCell);
        // Guards the index into spheres_. A centre outside the grid gets the floor alone.
        if (cx >= 0 && cx < kSide && cz >= 0 && cz * kSide + cx < kBalls)
            for (int k = 0; k < 2; ++k) {
                RovivTestSphere& s = spheres_[2 * (cz * kSide + cx) + k];
                // Compares bounding spheres, and touching counts as a hit; the exact contact is
                // left to the caller.
                if (Triple::distance(s.centre(), centre) <= s.boundingRadius() + radius)
                    it_.list[it_.count++] = &s;
            }
        return &it_;
    }

private:
    struct Iterator final : PixWobPresenceIterator
    {
        // Room for the floor and the two spheres of a cell, the most a query can add. More bodies
        // in a cell need a longer list.
        PiWobPresence* list[3] = {};
        int count = 0;
        int next = 0;
        PiWobPresence* nextPresence() override { return next < count ? list[next++] : nullptr; }
        PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
        // Nothing to free, as the iterator is a member of the directory and lives as long as it
        // does.
        void releaseIterator() override {}
    };
    RovivTestPlane floor_;
    std::vector<RovivTestSphere> spheres_;
    Iterator it_;
};

class UpCompass final : public PixRovivCompass
{
public:
    // Up is the y axis at any place and time, which fits the flat floor at y = 0.
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(0, 1, 0);
        return out;
    }
};

void StartClock(TestWobClock* clock)
{
    clock->currentStepNumber = 100;
    clock->stateWindowLow = -20;
    clock->stateWindowHigh = 19;
}

class BallScene
{
public:
    BallScene()
    {
        FidEnableFidsInThread();
        StartClock(&clock_);
        // The clock and the sound manager go into the environment before a ball is given that
        // environment, so a ball can find them from the start.
        PixEnvironment* e = env_->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock_));
        SetSoundManager3(e, &sounds_);
        for (int i = 0; i < kBalls; ++i) {
            PoxZamtaBall* ball = NewZamtaBall();
            ball->body()->setPresenceDirectory(&directory_);
            ball->body()->setCollisionClass(1);
            ball->dira()->setEnvironment(e);
            ball->dira()->setDoid(1000 + i);
            ball->dira()->setDiraType(1);
            ball->dira()->setRunMode(RunModeOperating);
            double x, z;
            CellCentre(i, &x, &z);
            EdpropPosOrDel at{};
            // The centre is one radius above the floor, so the ball starts resting on it.
            at.position = Triple(x, kBallRadius, z);
            ball->setEdpropDefaults(at);
            balls_.push_back(ball);
        }
        // One step runs before the start speed is given. The step number is read again afterwards,
        // so position and speed are set for the step the clock has then reached.
        step();
        for (int i = 0; i < kBalls; ++i) {
            double x, z;
            CellCentre(i, &x, &z);
            balls_[i]->body()->setPosVel(clock_.currentStepNumber, Triple(x, kBallRadius, z),
                                         Triple(kStartSpeed, 0, 0));
        }
    }
    ~BallScene()
    {
        // The balls go first, while the environment, clock, sounds and directory they were given
        // still exist. The members are destroyed after this body has run.
        for (PoxZamtaBall* b : balls_)
            b->release();
        env_->deleteMe();
    }
    void step()
    {
        // The clock moves once for the whole scene, before the balls, so that all of them step to
        // the same step number.
        clock_.advance();
        for (PoxZamtaBall* b : balls_) {
            b->dira()->step();
            b->frameUpdate();
        }
    }
    // Reads where the first ball ended. Run passes it to DoNotOptimize, so the result of the
    // stepping counts as used.
    double x()
    {
        Triple p;
        balls_[0]->body()->posVelSource()->positionAt(&p, clock_.currentStepNumber);
        return p.x();
    }

private:
    TestWobClock clock_;
    PoxHashingEnvironment* env_ = NewHashingEnvironment();
    RecordingSoundManager3 sounds_;
    CellDirectory directory_;
    std::vector<PoxZamtaBall*> balls_;
};

class SingleBallScene
{
public:
    SingleBallScene()
    {
        FidEnableFidsInThread();
        StartClock(&clock_);
        for (int i = 0; i < kBalls; ++i) {
            PoxRovivSingleBall* ball = NewRovivSingleBall();
            // This ball is handed its directory, clock and compass directly, where the other two
            // scenes put the clock into an environment.
            ball->setServices(&directory_, &clock_, &compass_);
            ball->setCollisionClass(1);
            // Radius, mass, bounce and the two friction gains are repeated in BodyScene. Change
            // them in both places, or the scenes roll different balls.
            ball->setRadius(kBallRadius);
            ball->setMass(100.0);
            ball->setBounceFactor(0.2);
            ball->setStaticFrictionGain(0.3);
            ball->setKineticFrictionGain(0.2);
            ball->setDoid(1000 + i);
            double x, z;
            CellCentre(i, &x, &z);
            ball->setPosVel(clock_.currentStepNumber, Triple(x, kBallRadius, z), Triple(kStartSpeed, 0, 0));
            balls_.push_back(ball);
        }
    }
    ~SingleBallScene()
    {
        for (PoxRovivSingleBall* b : balls_)
            b->releaseSubthob();
    }
    void step()
    {
        clock_.advance();
        // The ball is told which step to reach, not how many to take, so the clock has to be
        // advanced first.
        for (PoxRovivSingleBall* b : balls_)
            b->advanceTo(clock_.currentStepNumber);
    }
    double x()
    {
        Triple p;
        balls_[0]->positionAt(&p, clock_.currentStepNumber);
        return p.x();
    }

private:
    TestWobClock clock_;
    UpCompass compass_;
    CellDirectory directory_;
    std::vector<PoxRovivSingleBall*> balls_;
};

// The ball's physics body alone (the simple object with its root and state log), with the ball's
// settings, to tell the object layer's cost from the body's.
class BodyScene
{
public:
    BodyScene()
    {
        FidEnableFidsInThread();
        StartClock(&clock_);
        PixEnvironment* e = env_->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock_));
        for (int i = 0; i < kBalls; ++i) {
            PoxRovivSimpleObject* body = NewRovivSimpleObject();
            body->setPresenceDirectory(&directory_);
            body->setCollisionClass(1);
            body->setRadius(kBallRadius);
            body->setMass(100.0);
            body->setBounceFactor(0.2);
            body->setStaticFrictionGain(0.3);
            body->setKineticFrictionGain(0.2);
            body->subthob()->setEnvironment(e);
            body->subthob()->setDoid(1000 + i);
            body->subthob()->setDiraType(1);
            body->subthob()->setRunMode(RunModeOperating);
            double x, z;
            CellCentre(i, &x, &z);
            // Position and speed are set straight away here, without the first step that BallScene
            // takes.
            body->setPosVel(clock_.currentStepNumber, Triple(x, kBallRadius, z), Triple(kStartSpeed, 0, 0));
            bodies_.push_back(body);
        }
    }
    ~BodyScene()
    {
        // The bodies are released before the environment they were given is deleted.
        for (PoxRovivSimpleObject* b : bodies_)
            b->subthob()->releaseSubthob();
        env_->deleteMe();
    }
    void step()
    {
        clock_.advance();
        for (PoxRovivSimpleObject* b : bodies_)
            b->subthob()->step();
    }
    double x()
    {
        Triple p;
        bodies_[0]->posVelSource()->positionAt(&p, clock_.currentStepNumber);
        return p.x();
    }

private:
    TestWobClock clock_;
    PoxHashingEnvironment* env_ = NewHashingEnvironment();
    CellDirectory directory_;
    std::vector<PoxRovivSimpleObject*> bodies_;
};

template <class Scene>
void Run(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new scene for each iteration, so that each one times the same motion from the start.
        // It is on the heap so that its destruction can fall into the paused part; a local object
        // would be destroyed after timing had resumed.
        auto* scene = new Scene;
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            scene->step();
        benchmark::DoNotOptimize(scene->x());
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    // An item is one ball moved by one step, 100,000 to an iteration.
    state.SetItemsProcessed(state.iterations() * kBalls * kSteps);
}

void BM_ZamtaBall(benchmark::State& state)
{
    Run<BallScene>(state);
}
BENCHMARK(BM_ZamtaBall)->Unit(benchmark::kMillisecond);

void BM_BallBodyOnly(benchmark::State& state)
{
    Run<BodyScene>(state);
}
BENCHMARK(BM_BallBodyOnly)->Unit(benchmark::kMillisecond);

void BM_RovivSingleBall(benchmark::State& state)
{
    Run<SingleBallScene>(state);
}
BENCHMARK(BM_RovivSingleBall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
