// A scene of eight objects (single balls, a pair of balls joined by a spring, a simple physical
// object) as a source of truth and a clone joined by a loopback with latencies 0 to 6, one lost
// record and one late record: inside the window the clone's states equal the source's, bit for bit.
#include "Roviv/RovivSimpleObject.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "RovivRecordLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 8;

// One copy of one object: a root and its balls (the first is the placement body).
struct Object final : RovivRecordLink
{
    std::vector<PoxRovivBall*> balls;
    PoxRovivSimpleObject* simple = nullptr;
    PoxRovivSpring* spring = nullptr;

    ~Object()
    {
        if (simple) {
            simple->releaseSubthob();
        } else {
            root->deleteMe();
            for (PoxRovivBall* b : balls)
                b->releaseStore();
        }
        if (spring)
            spring->deleteMe();
    }
};

PoxRovivBall* MakeBall(PixEnvironment* env, double mass, double radius)
{
    PoxRovivBall* b = NewRovivBall();
    b->setEnvironment(env);
    b->helper()->setMass(mass);
    b->helper()->setRadius(radius);
    b->helper()->setBounceFactor(0.5);
    return b;
}

// Objects 0-5: single balls; 6: two balls joined by a spring; 7: a simple physical object.
std::unique_ptr<Object> MakeObject(int i, TwoCopyHost* host, PixEnvironment* env, PixWobPresenceDirectory* dir,
                                   u32 diraType)
{
    auto o = std::make_unique<Object>();
    o->host = host;
    o->index = static_cast<u8>(i);
    if (i == 7) {
        o->simple = NewRovivSimpleObject();
        o->root = o->simple->root();
        o->balls.push_back(o->simple->ball());
        o->simple->setPresenceDirectory(dir);
        o->simple->setCollisionClass(1);
        o->simple->subthob()->setEnvironment(env);
        o->simple->subthob()->setDoid(100 + i);
        o->simple->subthob()->setDiraType(diraType);
    } else {
        o->root = NewRovivRoot();
        o->root->setEnvironment(env);
        o->root->setDoid(100 + i);
        o->root->setDiraType(diraType);
        o->root->setSubsteps(4);
        o->root->setPresenceDirectory(dir);
        o->root->setCollisionClass(1);
        o->root->setGatherMargin(1.0);
        o->balls.push_back(MakeBall(env, 1.0 + 0.25 * i, 0.3));
        o->root->addComponent(o->balls[0]->component());
        o->root->setPlacement(o->balls[0]->helper());
        if (i == 6) {
            o->balls.push_back(MakeBall(env, 2.0, 0.4));
            o->balls[1]->helper()->setMainBodySource(o->balls[0]->helper()->posVelQuery());
            o->root->addComponent(o->balls[1]->component());
            o->spring = NewRovivSpring();
            o->spring->setRestLength(1.0);
            o->spring->setStretchStiffness(40.0);
            o->spring->setCompressStiffness(40.0);
            o->spring->setDamping(2.0);
            o->spring->setRunMode(RunModeOperating);
            RovivAttachSpringToBalls(o->balls[0]->helper(), o->balls[1]->helper(), o->spring);
        }
    }
    if (diraType == 1)
        o->root->setRecordSink(o.get());
    if (o->simple)
        o->simple->subthob()->setRunMode(RunModeOperating);
    else
        o->root->setRunMode(RunModeOperating);
    return o;
}

} // namespace

TEST(RovivSceneConvergenceTest, CloneStatesEqualTheSourceInsideTheWindow)
{
    FidEnableFidsInThread();
    for (s64 latency = 0; latency <= 6; ++latency) {
        TwoCopyHost host(latency);
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        PoxHashingEnvironment* sobEnv = NewHashingEnvironment();
        PoxHashingEnvironment* cloneEnv = NewHashingEnvironment();
        for (PoxHashingEnvironment* e : {sobEnv, cloneEnv})
            e->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        RovivTestPlane floor;
        floor.doid = 9;
        floor.fillsMedia = true;
        floor.offset = 2990.0;
        RovivTestDirectory dir;
        dir.shapes = {&floor};
        {
            std::vector<std::unique_ptr<Object>> sob, clone;
            for (int i = 0; i < kObjects; ++i) {
                sob.push_back(MakeObject(i, &host, sobEnv->environment(), &dir, 1));
                clone.push_back(MakeObject(i, &host, cloneEnv->environment(), &dir, 2));
            }
            for (int i = 0; i < kObjects; ++i) {
                const Triple at(500 + 3 * i, 2992 + 0.5 * i, 200);
                // The main body first: rounding the second ball reads it at the step, which
                // computes the step; its push stays for the step's next computation.
                sob[i]->balls[0]->helper()->setPosVel(100, at, Triple(0.5 * i - 2, 1, 0.25), -1);
                if (sob[i]->balls.size() > 1)
                    sob[i]->balls[1]->helper()->setPosVel(100, Triple(at.x() + 1.5, at.y(), at.z()), Triple(0, 0, 0), -1);
            }
            host.setSob([&](s64) {
                for (auto& o : sob)
                    o->root->step();
            });
            host.setClone(
                [&](s64 now) {
                    for (auto& o : clone) {
                        o->root->step();
                        o->balls[0]->stateAt(now); // as the clone's presentation asks
                    }
                },
                [&](const TwoCopyRecord& r) { clone[r.bytes[0]]->receive(r); });
            int compared = 0;
            for (int i = 0; i < 90; ++i) {
                if (i == 30)
                    host.dropNext();
                // A late input: the records sent on one step arrive three steps after their time,
                // behind newer ones.
                host.setLatency(i == 45 ? latency + 3 : latency);
                host.step();
                if (i < 40)
                    continue;
                const s64 oldest = host.clock().currentStepNumber + host.clock().stateWindowLow;
                for (int k = 0; k < kObjects; ++k)
                    for (size_t b = 0; b < sob[k]->balls.size(); ++b)
                        for (s64 t = oldest; t <= oldest + 2; ++t) {
                            const RovivBallState* x = sob[k]->balls[b]->stateAt(t);
                            const RovivBallState* y = clone[k]->balls[b]->stateAt(t);
                            ASSERT_NE(x, nullptr);
                            ASSERT_NE(y, nullptr);
                            ASSERT_EQ(std::memcmp(&x->position, &y->position, sizeof(Triple)), 0)
                                << "latency " << latency << " object " << k << " ball " << b << " step " << t;
                            ASSERT_EQ(std::memcmp(&x->velocity, &y->velocity, sizeof(Triple)), 0)
                                << "latency " << latency << " object " << k << " ball " << b << " step " << t;
                            ASSERT_EQ(x->active, y->active);
                            ++compared;
                        }
            }
            EXPECT_EQ(host.dropped(), 1);
            EXPECT_EQ(compared, 50 * 9 * 3);
        }
        sobEnv->deleteMe();
        cloneEnv->deleteMe();
    }
}
