// A ball and its clone joined by a two-copy loopback: the source of truth sends its parts and its
// body's records as its own state records, and the clone, fed only those, holds the same body states
// bit for bit inside the step window, with and without latency and a lost record.
#include "Store/ZamtaBall.h"

#include "Store/ZamtaBallEdprops.h"
#include "Store/ZamtaBallPartStore.h"
#include "Store/ZamtaBallPhysics.h"

#include "ZamtaBallCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace zamta_ball_test;

void Place(PoxZamtaBall* ball)
{
    EdpropPosOrDel placement{};
    placement.position = kPlace;
    ball->setEdpropDefaults(placement);
}

TEST(ZamtaBallClone, FollowsItsSourceOfTruthBitForBit)
{
    for (s64 latency : {0, 3}) {
        Pair p(latency);
        Place(p.sob->ball);
        p.run(1);
        EdpropValue radius;
        radius.type = EdpropTypeFloatRange;
        radius.floatRange = 0.45f;
        ASSERT_EQ(p.sob->ball->setEdprop(ZamtaBallEdpropRadius, radius), EdpropSetResultOk);
        int compared = 0;
        for (int i = 0; i < 120; ++i) {
            if (i == 10)
                p.sob->ball->body()->setPosVel(p.now(), Triple(500, kGround + 1, 200), Triple(2.5, 3, -1));
            if (i == 50)
                p.host.dropNext();
            p.run(1);
            if (i < 40)
                continue;
            const s64 oldest = p.now() + p.host.clock().stateWindowLow;
            for (s64 t = oldest; t <= oldest + 2; ++t) {
                const RovivBallState* x = p.sob->stateAt(t);
                const RovivBallState* y = p.clone->stateAt(t);
                ASSERT_NE(x, nullptr);
                ASSERT_NE(y, nullptr);
                ASSERT_EQ(x->active, y->active) << "latency " << latency << " step " << t;
                ASSERT_EQ(std::memcmp(&x->position, &y->position, sizeof(Triple)), 0)
                    << "latency " << latency << " step " << t;
                ASSERT_EQ(std::memcmp(&x->velocity, &y->velocity, sizeof(Triple)), 0)
                    << "latency " << latency << " step " << t;
                ++compared;
            }
        }
        EXPECT_EQ(compared, 80 * 3);
        EXPECT_EQ(p.host.dropped(), 1);
        // The ball travelled, and the clone took the source's parts: its size and colour.
        EXPECT_GT(p.sob->stateAt(p.now() - 20)->position.x(), 501.0);
        EXPECT_NEAR(p.clone->ball->radius(), 0.45, 1e-12);
        EXPECT_EQ(p.clone->ball->color(), 0xFFFFFFu);
        // The body's records went out as the ball's local parts; the clone sends no state.
        const auto& sent = p.sob->entry.dasps;
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& b) { return b.at(0) == ZamtaBallPartLocal; }));
        EXPECT_TRUE(p.clone->entry.dasps.empty());
    }
}

// A clone fed nothing has no ball in the world and is not ready to operate: only the records
// place it.
TEST(ZamtaBallClone, WithoutRecordsTheCloneHasNoBall)
{
    Pair p;
    p.host.setClone([&](s64) { p.clone->step(); }, [](const TwoCopyRecord&) {});
    Place(p.sob->ball);
    p.run(40);
    const s64 t = p.now() + p.host.clock().stateWindowLow;
    ASSERT_NE(p.sob->stateAt(t), nullptr);
    EXPECT_TRUE(p.sob->stateAt(t)->active);
    const RovivBallState* y = p.clone->stateAt(t);
    EXPECT_TRUE(y == nullptr || !y->active);
    EXPECT_FALSE(p.clone->ball->dira()->readyToGoOperating());
}

}  // namespace
