// A source of truth and a clone of one physical object joined by a loopback with latency and a
// lost record: the clone's states inside the window equal the source's, bit for bit.
#include "Roviv/RovivRoot.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "RovivTestTesters.h"
#include "RovivRecordLink.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One side of the link, with its own environment, root and ball. Both sides share the host's clock
// and the directory, so their states can differ only through what the records carry.
struct Copy : RovivRecordLink
{
    Copy(TwoCopyHost* link, RovivTestDirectory* dir, u32 diraType)
    {
        host = link;
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host->clock()));
        root = NewRovivRoot();
        root->setName(diraType == 1 ? "Sob" : "Clone");
        root->setEnvironment(env->environment());
        root->setDoid(0x42);
        root->setDiraType(diraType);
        root->setSubsteps(4);
        root->setPresenceDirectory(dir);
        root->setCollisionClass(1);
        root->setGatherMargin(1.0);
        ball = NewRovivBall();
        ball->setEnvironment(env->environment());
        PoxRovivBallHelper* h = ball->helper();
        h->setMass(1.0);
        h->setRadius(0.5);
        h->setBounceFactor(0.5);
        root->addComponent(ball->component());
        root->setPlacement(h);
        // Only the source gets a record sink. The clone is fed through receive() and sends
        // nothing.
        if (diraType == 1)
            root->setRecordSink(this);
        root->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        // The root goes first because it holds the ball as component and placement. The
        // environment goes last because both were given it.
        root->deleteMe();
        ball->releaseStore();
        env->deleteMe();
    }

    PoxHashingEnvironment* env;
    PoxRovivBall* ball;
};

} // namespace

TEST(RovivTwoCopyTest, CloneStatesEqualTheSourceInsideTheWindow)
{
    FidEnableFidsInThread();
    for (s64 latency = 0; latency <= 6; ++latency) {
        TwoCopyHost host(latency);
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        RovivTestPlane floor;
        floor.doid = 7;
        floor.fillsMedia = true;
        // Far from the world's centre, where reference frames are defined.
        floor.offset = 2990.0;
        RovivTestDirectory dir;
        dir.shapes = {&floor};
        // Declared after the host, floor and directory, so both copies are destroyed before the
        // objects they point to.
        Copy sob(&host, &dir, 1), clone(&host, &dir, 2);
        host.setSob([&](s64) { sob.root->step(); });
        // The clone is also asked for the newest step, as its presentation asks for it.
        host.setClone(
            [&](s64 now) {
                clone.root->step();
                clone.ball->stateAt(now);
            },
            [&](const TwoCopyRecord& r) { clone.receive(r); });
        // Only the source is seeded, at the clock's starting step 100. The clone has to learn the
        // throw from the records.
        sob.ball->helper()->setPosVel(100, Triple(500, 2994, 200), Triple(1.5, 2, 0), -1);
        int compared = 0;
        for (int i = 0; i < 90; ++i) {
            // The loss comes ten rounds before the first comparison at round 40, which leaves the
            // clone time to recover.
            if (i == 30)
                host.dropNext();
            host.step();
            if (i < 40)
                continue;
            const s64 oldest = host.clock().currentStepNumber + host.clock().stateWindowLow;
            // Compares the three oldest steps of the window, where late records have had the
            // longest time to arrive and be replayed.
            for (s64 t = oldest; t <= oldest + 2; ++t) {
                const RovivBallState* a = sob.ball->stateAt(t);
                const RovivBallState* b = clone.ball->stateAt(t);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                ASSERT_EQ(a->active, b->active) << "latency " << latency << " step " << t;
                for (int k = 0; k < 3; ++k) {
                    // Exact equality is intended. A tolerance would hide a small divergence
                    // between the two simulations.
                    ASSERT_EQ(a->position.element(k), b->position.element(k)) << "latency " << latency << " step " << t;
                    ASSERT_EQ(a->velocity.element(k), b->velocity.element(k)) << "latency " << latency << " step " << t;
                }
                ++compared;
            }
        }
        EXPECT_EQ(host.dropped(), 1);
        // Rounds 40 to 89 are 50 rounds of three steps each, 150 in all. The count proves that the
        // comparisons really ran.
        EXPECT_EQ(compared, 150);
        // The ball has fallen onto the floor and rests there.
        const RovivBallState* end = sob.ball->stateAt(host.clock().currentStepNumber);
        // The floor at 2990 plus the radius 0.5 puts the resting centre at 2990.5.
        EXPECT_NEAR(end->position.y(), 2990.5, 0.05) << latency;
    }
}
