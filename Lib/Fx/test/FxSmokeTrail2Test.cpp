// The smoke trail: its vertex budget fixed at start, the ring of puffs and when it is finished,
// puffs and streaks with their fades, joins and texture cells, joining runs, thinning by distance
// and view, the draw, and the bounds.
#include "Fx/FxSmokeTrail2.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"

#include "FakeTextures.h"
#include "FxFixture.h"
#include "TestWobClock.h"

#include <algorithm>
#include <cmath>

namespace {

class SmokeTrailTest : public FxFixture
{
protected:
    SmokeTrailTest()
    {
        env = NewHashingEnvironment();
        env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        settings.textureService = &textures;
        renderer.viewSphere = [](const Triple&, double) { return true; };
    }
    ~SmokeTrailTest() override { env->deleteMe(); }

    FxSmokeTrail2* make()
    {
        auto* t = static_cast<FxSmokeTrail2*>(NewFxSmokeTrail2());
        t->setRenderSettings(settings);
        t->setSubviewableDesc(&record);
        t->setEnvironment(env->environment());
        return t;
    }
    FxSmokeTrail2* start()
    {
        FxSmokeTrail2* t = make();
        t->setRunMode(RunModeOperating);
        return t;
    }
    // One world step each: the ring moves on, then a puff at the position.
    void puffs(FxSmokeTrail2* t, const std::vector<Triple>& at)
    {
        for (const Triple& p : at) {
            clock.advance();
            t->step();
            t->addPuff(p);
        }
    }
    void idle(FxSmokeTrail2* t, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            t->step();
        }
    }

    PoxHashingEnvironment* env = nullptr;
    TestWobClock clock;
    FakeTextures textures;
    ViewerSubviewableDescNode record;
};

// Radius of the puff of age index i with the defaults (30 steps, 0.1 growing 0.2 a second).
double RadiusAt(int i)
{
    return (30 - i) * 0.2 / 30 + 0.1;
}

u32 White(u32 alpha)
{
    return alpha << 24 | 0xFFFFFF;
}

void ExpectCorner(const FxSmokeTrail2::Vertex& v, double x, double y, double z, float u, float vv)
{
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
    EXPECT_FLOAT_EQ(v.u, u);
    EXPECT_FLOAT_EQ(v.v, vv);
}

TEST_F(SmokeTrailTest, DefaultsAndTheBudgetAtStart)
{
    FxSmokeTrail2* t = make();
    EXPECT_EQ(t->maximumNodes(), 400u);
    EXPECT_EQ(t->maximumRuns(), 5u);
    EXPECT_DOUBLE_EQ(t->puffLifespan(), 1.0);
    EXPECT_EQ(t->puffLifespanFixed(), 960u);
    EXPECT_DOUBLE_EQ(t->maximumRadius(), 0.3);
    EXPECT_EQ(t->color(), 0x00ffffffu);
    EXPECT_DOUBLE_EQ(t->density(), 0.5);
    ASSERT_EQ(t->streakCells().size(), 4u);
    const FxStreakCell cells[4] = {{0, 1, 0.25f, 0.5f}, {0.125f, 1, 0.25f, 0.5f}, {0, 0.875f, 0.25f, 0.5f},
                                   {0.125f, 0.875f, 0.25f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t->streakCells()[i].uFrom, cells[i].uFrom) << i;
        EXPECT_EQ(t->streakCells()[i].uTo, cells[i].uTo) << i;
        EXPECT_EQ(t->streakCells()[i].vFrom, cells[i].vFrom) << i;
        EXPECT_EQ(t->streakCells()[i].vTo, cells[i].vTo) << i;
    }
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->stride(), 1u);
    EXPECT_EQ(t->maximumNodes(), 80u);  // 2 x (30 + 10)
    EXPECT_EQ(t->ring().size(), 30u);
    ASSERT_EQ(textures.loads.size(), 2u);
    EXPECT_EQ(textures.loads[0], u"Fx/smokeTrailPuff1.png");
    EXPECT_EQ(textures.loads[1], u"Fx/smokeTrailStreak1.png");
    t->deleteMe();
    // Both textures released at the end.
    EXPECT_EQ(textures.made[0]->released, 1);
    EXPECT_EQ(textures.made[1]->released, 1);
}

TEST_F(SmokeTrailTest, StrideAndBudgetFromTheLifespanAndRuns)
{
    struct Case
    {
        double seconds;
        u32 nodes, runs;
        u32 stride, nodesAfter, runsAfter;
    };
    const Case cases[] = {
        {1.0, 400, 5, 1, 80, 5},  // room (400 - 20) / 2 = 190 >= 30
        {2.0, 100, 5, 2, 80, 5},  // room 40 < 60 <= 80: stride 2, 2 x (60 / 2 + 10)
        {1.0, 40, 5, 4, 34, 5},   // room 10: 20 < 30 <= 40: stride 4, 2 x (30 / 4 + 10)
        {1.0, 6, 5, 32, 12, 3},   // runs lowered to 3; no room left: the stride covers the ring
    };
    for (const Case& c : cases) {
        FxSmokeTrail2* t = make();
        t->setPuffLifespan(c.seconds);
        t->setMaximumNodes(c.nodes);
        t->setMaximumRuns(c.runs);
        t->setRunMode(RunModeOperating);
        EXPECT_EQ(t->stride(), c.stride) << c.seconds << " " << c.nodes;
        EXPECT_EQ(t->maximumNodes(), c.nodesAfter) << c.seconds << " " << c.nodes;
        EXPECT_EQ(t->maximumRuns(), c.runsAfter) << c.seconds << " " << c.nodes;
        t->deleteMe();
    }
}

TEST_F(SmokeTrailTest, LifespanSettersAndReboot)
{
    FxSmokeTrail2* t = make();
    t->setPuffLifespan(0.8);
    EXPECT_EQ(t->lifespan(), 24u);
    EXPECT_EQ(t->puffLifespanFixed(), 768u);
    EXPECT_DOUBLE_EQ(t->puffLifespan(), 0.8);
    EXPECT_DOUBLE_EQ(t->maximumRadius(), 0.1 + 24 * 0.2 / 30);
    t->setPuffLifespanFixed(100);
    EXPECT_EQ(t->lifespan(), 3u);
    EXPECT_EQ(t->puffLifespanFixed(), 100u);
    t->setPuffRadiusGrowthRate(0.6);
    t->setPuffInitialRadius(0.2);
    EXPECT_DOUBLE_EQ(t->maximumRadius(), 0.2 + 3 * 0.6 / 30);
    t->setColor(0x969696);
    t->setDensity(0.2);
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->ring().size(), 3u);
    t->setRunMode(RunModeReboot);
    EXPECT_EQ(t->lifespan(), 30u);
    EXPECT_DOUBLE_EQ(t->puffInitialRadius(), 0.1);
    EXPECT_DOUBLE_EQ(t->puffRadiusGrowthRate(), 0.2);
    EXPECT_EQ(t->color(), 0x00ffffffu);
    EXPECT_DOUBLE_EQ(t->density(), 0.5);
    EXPECT_TRUE(t->ring().empty());
    t->deleteMe();
}

TEST_F(SmokeTrailTest, TheSeedChoosesTheStartingSlot)
{
    FxSmokeTrail2* t = make();
    t->setTrailRandomSeed(47);
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->ringIndex(), 17u);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, FinishedALifespanAfterTheLastPuffOrWithNoLivePuff)
{
    FxSmokeTrail2* t = start();
    EXPECT_TRUE(t->isFinished());  // no puff yet
    puffs(t, {Triple(0, 0, -10)});
    const s64 last = clock.currentStepNumber;
    EXPECT_FALSE(t->isFinished());
    // The clock alone: finished once past the last puff plus 30 steps.
    clock.currentStepNumber = last + 30;
    EXPECT_FALSE(t->isFinished());
    clock.currentStepNumber = last + 31;
    EXPECT_TRUE(t->isFinished());
    // The ring alone: the puff's slot comes round again after 30 steps.
    clock.currentStepNumber = last;
    for (int i = 0; i < 29; ++i)
        t->step();
    EXPECT_FALSE(t->isFinished());
    t->step();
    EXPECT_TRUE(t->isFinished());
    t->deleteMe();
}

TEST_F(SmokeTrailTest, ALonePuffIsAQuadFacingTheCamera)
{
    FxSmokeTrail2* t = start();
    puffs(t, {Triple(1, 2, -10)});
    t->render();
    ASSERT_EQ(t->puffVertices().size(), 4u);
    EXPECT_TRUE(t->streakVertices().empty());
    const double r = RadiusAt(29);  // the newest slot
    const auto& v = t->puffVertices();
    ExpectCorner(v[0], 1 - r, 2 - r, -10, 0, 0);
    ExpectCorner(v[1], 1 + r, 2 - r, -10, 1, 0);
    ExpectCorner(v[2], 1 - r, 2 + r, -10, 0, 1);
    ExpectCorner(v[3], 1 + r, 2 + r, -10, 1, 1);
    // Alpha 29 x 1 x 0.5 x 255 / 30 = 123.25.
    for (const auto& c : v)
        EXPECT_EQ(c.color, White(123));
    // Bounds: on the one node, twice nothing plus the maximum radius.
    EXPECT_EQ(record.centre.z(), -10.0);
    EXPECT_DOUBLE_EQ(record.radius, 0.3);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, ColoursAreInTheRenderersOrder)
{
    FxSmokeTrail2* t = make();
    t->setColor(0x00123456);
    t->setDensity(1.0);
    t->setRunMode(RunModeOperating);
    puffs(t, {Triple(0, 0, -10)});
    t->render();
    ASSERT_EQ(t->puffVertices().size(), 4u);
    // Alpha 29 x 255 / 30 = 246.5; red and blue exchanged.
    EXPECT_EQ(t->puffVertices()[0].color, 246u << 24 | 0x563412u);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, TwoPuffsFarApartAreJoinedByAStreak)
{
    FxSmokeTrail2* t = start();
    puffs(t, {Triple(0, 0, -10), Triple(1, 0, -10)});
    t->render();
    // Both run ends get a full puff; the streak runs from the older to the newer.
    EXPECT_EQ(t->puffVertices().size(), 8u);
    ASSERT_EQ(t->streakVertices().size(), 4u);
    const double rn = RadiusAt(28);
    const double rm = RadiusAt(29);
    // Projected segment (-0.1, 0): side (0, -1, 0); ratio 0.1 / (rn / 10) > 2: no fade.
    const auto& s = t->streakVertices();
    ExpectCorner(s[0], 0, rn, -10, 0, 0.25f);
    ExpectCorner(s[1], 1, rm, -10, 1, 0.25f);
    ExpectCorner(s[2], 0, -rn, -10, 0, 0.5f);
    ExpectCorner(s[3], 1, -rm, -10, 1, 0.5f);
    for (const auto& c : s)
        EXPECT_EQ(c.color, White(119));  // 28 x 0.5 x 255 / 30
    // Bounds: centred on the nearer node, twice the distance to the other plus 0.3.
    EXPECT_EQ(record.centre.x(), 0.0);
    EXPECT_DOUBLE_EQ(record.radius, 2.3);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, StreakFadesJoinsAndCells)
{
    struct Case
    {
        const char* name;
        Triple third;
        bool joined;
    };
    // Three puffs 0.17 apart: the middle node (age 28, radius 0.11333) sees a ratio of 1.5, so
    // its streak fades to 0.5 and it gets a puff of fade 0.5.
    const Case cases[] = {
        {"straight", Triple(0.34, 0, -10), true},
        {"a right angle", Triple(0.17, 0.17, -10), false},
    };
    for (const Case& c : cases) {
        FxSmokeTrail2* t = start();
        puffs(t, {Triple(0, 0, -10), Triple(0.17, 0, -10), c.third});
        t->render();
        const auto& s = t->streakVertices();
        ASSERT_EQ(s.size(), 8u) << c.name;
        // Newest first: the middle node's streak, then the oldest's.
        EXPECT_EQ(s[0].color, White(59)) << c.name;  // 28 x 0.5 x 0.5 x 255 / 30 = 59.5
        // The oldest (age 27, radius 0.12): ratio 0.17 / 0.12, fade 0.41667.
        EXPECT_EQ(s[4].color, White(static_cast<u32>(27 * (0.17 / 0.12 - 1) * 0.5 * 255 / 30))) << c.name;
        if (c.joined) {
            // The oldest streak's newer end and the middle one's older end are joined.
            EXPECT_FLOAT_EQ(s[4].u, 0.0f);
            EXPECT_FLOAT_EQ(s[5].u, 0.875f);
            EXPECT_FLOAT_EQ(s[0].u, 0.125f);
            EXPECT_FLOAT_EQ(s[1].u, 1.0f);
            // Puffs: the two run ends only, plus the middle's faded one.
            ASSERT_EQ(t->puffVertices().size(), 12u) << c.name;
            EXPECT_EQ(t->puffVertices()[4].color, White(59)) << c.name;
        } else {
            EXPECT_FLOAT_EQ(s[4].u, 0.0f);
            EXPECT_FLOAT_EQ(s[5].u, 1.0f);
            EXPECT_FLOAT_EQ(s[0].u, 0.0f);
            EXPECT_FLOAT_EQ(s[1].u, 1.0f);
            // The turn is too sharp: the middle node gets a full puff.
            ASSERT_EQ(t->puffVertices().size(), 12u) << c.name;
            EXPECT_EQ(t->puffVertices()[4].color, White(119)) << c.name;
        }
        t->deleteMe();
    }
}

TEST_F(SmokeTrailTest, PuffsCloserThanTheirRadiusHaveNoStreak)
{
    FxSmokeTrail2* t = start();
    puffs(t, {Triple(0, 0, -10), Triple(0.05, 0, -10), Triple(0.1, 0, -10)});
    t->render();
    EXPECT_TRUE(t->streakVertices().empty());
    ASSERT_EQ(t->puffVertices().size(), 12u);
    EXPECT_EQ(t->puffVertices()[4].color, White(119));  // the middle one, full
    t->deleteMe();
}

TEST_F(SmokeTrailTest, MoreRunsThanTheMaximumAreJoinedByCurvedPuffs)
{
    FxSmokeTrail2* t = make();
    t->setMaximumRuns(1);
    t->setRunMode(RunModeOperating);
    // Two runs of two puffs with a gap of two slots; the older run heads +x, the newer one too.
    puffs(t, {Triple(0, 0, -10), Triple(1, 0, -10)});
    idle(t, 2);
    puffs(t, {Triple(4, 1, -10), Triple(5, 1, -10)});
    t->render();
    EXPECT_EQ(t->lastRuns(), 1u);
    // The gap's two slots hold puffs on the curve with control points (4/3, 0) and (11/3, 1):
    // at t = 1/3, x = 50/27 and y = 7/27; at t = 2/3, x = 85/27 and y = 20/27.
    const auto& ring = t->ring();
    const u32 newest = t->ringIndex();
    const auto& first = ring[(newest + 30 - 3) % 30];
    const auto& second = ring[(newest + 30 - 2) % 30];
    ASSERT_TRUE(first.active);
    ASSERT_TRUE(second.active);
    EXPECT_NEAR(first.position.x(), 50.0 / 27, 1e-12);
    EXPECT_NEAR(first.position.y(), 7.0 / 27, 1e-12);
    EXPECT_NEAR(second.position.x(), 85.0 / 27, 1e-12);
    EXPECT_NEAR(second.position.y(), 20.0 / 27, 1e-12);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, MoreThanFiveRunsAreJoinedAtTheirSmallestApparentGap)
{
    FxSmokeTrail2* t = start();
    // Six lone puffs one slot apart; the gap from 8 to 9 looks smallest from the camera.
    const double xs[] = {0, 2, 4, 6, 8, 9};
    for (double x : xs) {
        puffs(t, {Triple(x, 0, -10)});
        idle(t, 1);
    }
    t->render();
    EXPECT_EQ(t->lastRuns(), 5u);
    // Lone puffs are their own control points: the filled slot lies half way.
    const auto& filled = t->ring()[(t->ringIndex() + 30 - 2) % 30];
    ASSERT_TRUE(filled.active);
    EXPECT_NEAR(filled.position.x(), 8.5, 1e-12);
    // Every other gap is still empty.
    EXPECT_FALSE(t->ring()[(t->ringIndex() + 30 - 4) % 30].active);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, FarNodesAreThinnedButRunEndsStay)
{
    struct Case
    {
        double z;
        std::vector<u32> slots;
    };
    // Nine puffs in slots 1 to 9 (seed 0). Beyond 50 units odd slots go; beyond 400 units also
    // the odd multiples of two (2, 6); multiples of four and the run's ends stay.
    const Case cases[] = {
        {-10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {-100, {1, 2, 4, 6, 8, 9}},
        {-1000, {1, 4, 8, 9}},
    };
    for (const Case& c : cases) {
        FxSmokeTrail2* t = start();
        for (int i = 0; i < 9; ++i)
            puffs(t, {Triple(0.05 * i, 0, c.z)});
        t->render();
        EXPECT_EQ(t->lastNodeSlots(), c.slots) << c.z;
        t->deleteMe();
    }
}

TEST_F(SmokeTrailTest, NodesOutOfViewGoWhenTheirNeighboursAreOutToo)
{
    FxSmokeTrail2* t = start();
    for (int i = 0; i < 6; ++i)
        puffs(t, {Triple(i, 0, -10)});
    // Slots 1 to 6; the first three out of view.
    renderer.viewSphere = [](const Triple& c, double) { return c.x() > 2.5; };
    t->render();
    EXPECT_EQ(t->lastNodeSlots(), (std::vector<u32>{3, 4, 5, 6}));
    // Slot 3 now starts the run: it gets a full puff.
    ASSERT_FALSE(t->puffVertices().empty());
    // A node out of view between two in view stays.
    renderer.viewSphere = [](const Triple& c, double) { return c.x() != 2.0; };
    t->render();
    EXPECT_EQ(t->lastNodeSlots(), (std::vector<u32>{1, 2, 3, 4, 5, 6}));
    t->deleteMe();
}

TEST_F(SmokeTrailTest, TheGeometryStaysWithinTheBudget)
{
    // Stride 4 and 9 quads: a full ring of close puffs has 8 multiples of four plus its two ends,
    // each with a puff.
    FxSmokeTrail2* t = make();
    t->setMaximumNodes(20);
    t->setMaximumRuns(1);
    t->setTrailRandomSeed(2);  // the run's ends, slots 3 and 2, are no multiples of four
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->stride(), 4u);
    EXPECT_EQ(t->maximumNodes(), 18u);
    for (int i = 0; i < 30; ++i)
        puffs(t, {Triple(0.001 * i, 0, -10)});
    t->render();
    EXPECT_EQ(t->lastNodeSlots().size(), 10u);
    EXPECT_EQ(t->puffVertices().size(), 36u);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, DrawsBothListsWithTheirTexturesAndRestoresCulling)
{
    FxSmokeTrail2* t = start();
    puffs(t, {Triple(0, 0, -10), Triple(1, 0, -10)});
    renderer.calls.clear();
    t->render();
    EXPECT_EQ(renderer.draws.size(), 2u);
    const std::vector<std::string> expected = {"setLightingMode 0", "setDrawMode 2", "setCullBackFaces 0",
                                               "setTexture null", "setTexture null", "setCullBackFaces 0"};
    EXPECT_EQ(renderer.calls, expected);
    t->deleteMe();
}

TEST_F(SmokeTrailTest, NothingIsDrawnWithoutTexturesOrPuffs)
{
    settings.textureService = nullptr;
    FxSmokeTrail2* t = start();
    t->render();
    EXPECT_EQ(record.centre.z(), 6000000.0);
    EXPECT_EQ(record.radius, 1.0);
    puffs(t, {Triple(0, 0, -10), Triple(1, 0, -10)});
    t->render();
    EXPECT_EQ(t->puffVertices().size(), 8u);  // built, but no texture to draw with
    EXPECT_TRUE(renderer.draws.empty());
    idle(t, 31);
    t->render();
    EXPECT_TRUE(t->puffVertices().empty());
    EXPECT_EQ(record.centre.z(), 6000000.0);
    t->deleteMe();
    // Before start too.
    FxSmokeTrail2* frozen = make();
    frozen->addPuff(Triple(0, 0, -10));
    frozen->render();
    EXPECT_TRUE(frozen->puffVertices().empty());
    frozen->deleteMe();
}

TEST_F(SmokeTrailTest, TheTextureParameterGoesToBothTexturesEveryStep)
{
    FxSmokeTrail2* t = start();
    t->step();
    t->setTextureParameter(true, 0.25);
    t->step();
    t->step();
    t->setTextureParameter(false, 0.5);
    t->step();
    EXPECT_EQ(textures.made[0]->parameters, (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(textures.made[1]->parameters, (std::vector<double>{0.25, 0.25}));
    t->deleteMe();
}

TEST_F(SmokeTrailTest, ALifespanShorterThanAStepStillRuns)
{
    FxSmokeTrail2* t = make();
    t->setPuffLifespan(0.01);
    EXPECT_EQ(t->lifespan(), 0u);
    t->setRunMode(RunModeOperating);
    EXPECT_EQ(t->ring().size(), 1u);
    puffs(t, {Triple(0, 0, -10)});
    t->render();
    idle(t, 2);
    t->render();
    EXPECT_TRUE(t->isFinished());
    t->deleteMe();
}

}  // namespace
