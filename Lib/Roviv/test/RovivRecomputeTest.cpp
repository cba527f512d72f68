// Determinism under recomputation: a scene of eight balls (bouncing on a floor over water, against
// two fixed spheres, floating and sinking) computed straight through for 600 steps, and the same
// scene whose logs are rolled back to the oldest changeable step every few steps (as a late record
// does), give the same bits for every step that leaves the window.
#include "Roviv/RovivBall.h"
#include "Roviv/RovivRoot.h"

#include "Fid/Fid.h"
#include "RovivClockEnvironment.h"
#include "RovivTestTesters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kObjects = 8;
constexpr int kSteps = 600;
// Bytes recorded per ball and step: the active flag, the position and the velocity.
constexpr size_t kRecord = 1 + 2 * sizeof(Triple);

struct Scene : RovivClockEnvironment
{
    Scene()
    {
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.offset = 2990.0;
        floor.bounce = 0.8;
        left.at.set(497, 2991, 200);
        left.radius = 1.0;
        left.doid = 2;
        right.at.set(515, 2991, 200);
        right.radius = 1.0;
        right.doid = 3;
        directory.shapes = {&floor, &left, &right};
        for (int i = 0; i < kObjects; ++i) {
            PoxRovivRoot* root = NewRovivRoot();
            root->setEnvironment(env->environment());
            root->setDoid(100 + i);
            root->setDiraType(1);
            root->setSubsteps(4);
            root->setPresenceDirectory(&directory);
            root->setCollisionClass(1);
            root->setGatherMargin(1.0);
            PoxRovivBall* ball = NewRovivBall();
            ball->setEnvironment(env->environment());
            // Relative densities from 0.3 to 1.7: some float, some sink.
            const double radius = 0.3;
            ball->helper()->setMass(RovivWaterBallVolumeFactor * radius * radius * radius * (0.3 + 0.2 * i));
            ball->helper()->setRadius(radius);
            ball->helper()->setBounceFactor(0.5);
            root->addComponent(ball->component());
            root->setPlacement(ball->helper());
            root->setRunMode(RunModeOperating);
            ball->helper()->setPosVel(100, Triple(498 + 2 * i, 2993 + 0.5 * i, 200),
                                      Triple(3.0 - i, 0.5 * i, 0.1 * i), -1);
            roots.push_back(root);
            balls.push_back(ball);
        }
    }
    ~Scene()
    {
        for (PoxRovivRoot* r : roots)
            r->deleteMe();
        for (PoxRovivBall* b : balls)
            b->releaseStore();
    }

    // Runs the scene; every `rollBackEvery` steps (0: never) each log is rolled back to the oldest
    // changeable step first. Gives the bits of every ball's state at each step as it leaves the
    // window.
    std::vector<unsigned char> run(int rollBackEvery)
    {
        std::vector<unsigned char> bits;
        for (int i = 0; i < kSteps; ++i) {
            clock.advance();
            const s64 now = clock.currentStepNumber;
            if (rollBackEvery && i % rollBackEvery == 0)
                for (PoxRovivRoot* r : roots)
                    r->stateMan()->invalidate(now + clock.stateWindowLow + 1);
            for (PoxRovivRoot* r : roots)
                r->step();
            const s64 oldest = now + clock.stateWindowLow;
            if (oldest <= 100)
                continue;
            for (PoxRovivBall* b : balls) {
                const RovivBallState* s = b->stateAt(oldest);
                EXPECT_NE(s, nullptr);
                if (!s)
                    return bits;
                const auto* p = reinterpret_cast<const unsigned char*>(s);
                bits.push_back(s->active);
                bits.insert(bits.end(), p + offsetof(RovivBallState, position),
                            p + offsetof(RovivBallState, position) + sizeof(Triple));
                bits.insert(bits.end(), p + offsetof(RovivBallState, velocity),
                            p + offsetof(RovivBallState, velocity) + sizeof(Triple));
            }
        }
        return bits;
    }

    RovivTestPlane floor;
    RovivTestSphere left, right;
    RovivTestDirectory directory;
    std::vector<PoxRovivRoot*> roots;
    std::vector<PoxRovivBall*> balls;
};

} // namespace

TEST(RovivRecomputeTest, RolledBackLogsComputeTheSameBits)
{
    FidEnableFidsInThread();
    std::vector<unsigned char> straight;
    {
        Scene scene;
        straight = scene.run(0);
        // The scene moves: the last ball's final state differs from its first.
        ASSERT_EQ(straight.size(), (kSteps - 20) * kObjects * kRecord);
        EXPECT_NE(std::memcmp(straight.data() + straight.size() - kRecord, straight.data() + 7 * kRecord, kRecord), 0);
    }
    for (int every : {1, 7}) {
        Scene scene;
        const std::vector<unsigned char> rolled = scene.run(every);
        ASSERT_EQ(rolled.size(), straight.size()) << every;
        EXPECT_TRUE(rolled == straight) << "rolled back every " << every << " steps";
    }
}

// The same scene gives the same bits in every build: the value below is the FNV-1a hash of the
// straight run's bits as a Release (-O3) build computed them; the Debug (-O0) and sanitizer (-O1)
// builds must compute the same.
TEST(RovivRecomputeTest, SceneBitsAreTheSameInEveryBuild)
{
    FidEnableFidsInThread();
    Scene scene;
    const std::vector<unsigned char> bits = scene.run(0);
    ASSERT_EQ(bits.size(), (kSteps - 20) * kObjects * kRecord);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : bits) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    EXPECT_EQ(hash, 0x99138f353074b22dull) << std::hex << "0x" << hash;
}
