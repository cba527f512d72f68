// The `lod` record overrides the level-of-detail distances of the obstacle's models: the four
// distances in order, the fourth for every later level; the first eight levels only; switched off
// again, the models get back the distances they had before.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One square component shown at every level; level i reaches 10 (i + 1) m.
std::string LevelsModel(u32 levels)
{
    return SomWrittenModel([levels](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (const Triple& p : {Triple(0, 0, 0), Triple(1, 0, 0), Triple(1, 1, 0), Triple(0, 1, 0)})
            c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
        // The two triangles share the diagonal from corner 0 to corner 2.
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
        for (u32 i = 0; i < levels; ++i) {
            w->beginLod(10.0 * (i + 1));
            // Each level shows the same component 0, so the levels differ in nothing but their
            // distance.
            w->addGeometry(0);
            w->endLod();
        }
    });
}

// The distances are kept in single precision by the model file.
testing::AssertionResult Levels(const std::vector<double>& got, const std::vector<double>& expected)
{
    // The size is compared first, which keeps the loop from reading past the end of the expected
    // list.
    bool same = got.size() == expected.size();
    for (size_t i = 0; same && i < got.size(); ++i)
        same = std::fabs(got[i] - expected[i]) < 1e-4;
    if (same)
        return testing::AssertionSuccess();
    testing::AssertionResult r = testing::AssertionFailure();
    // Prints the distances found, as the bare comparison would not show which level is off.
    for (double d : got)
        r << d << " ";
    return r;
}

// An obstacle whose single custom model has the given number of levels, loaded by the time the
// constructor ends. The host and the model files are declared before the rig, so they are built
// first and outlive it.
struct LodRig
{
    explicit LodRig(u32 levels) : rig(&host, 91, ObstacleSob)
    {
        models.files.putFile(u"/Resources/levels.model", LevelsModel(levels));
        PixEnvironment* env = rig.env->environment();
        // The factory is in the environment before the rig connects and before the art record
        // names a model.
        SetSomAssetManager(models.manager->somFactory(), env);
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        ObstacleDasp art{};
        art.code = ObstacleArtHelperCode;
        art.artHelper.code = 32;
        art.artHelper.header.model.filename = Leaky(u"levels.model");
        EXPECT_TRUE(rig.receive(config));
        EXPECT_TRUE(rig.receive(art));
        host.step();
        // Loading and obstacle steps alternate, so that each side can take up what the other has
        // finished.
        for (int i = 0; i < 3; ++i) {
            models.settle();
            host.step();
        }
    }
    void lod(bool specified, u32 a, u32 b, u32 c, u32 d)
    {
        ObstacleDasp r = Arm(41);
        // The switch comes first, then the four distances; the host step afterwards lets the
        // obstacle act on the record.
        r.lod = ObstacleDaspLod{specified ? 1u : 0u, a, b, c, d};
        EXPECT_TRUE(rig.receive(r));
        host.step();
    }
    std::vector<double> distances()
    {
        std::vector<double> out;
        PixSom* som = rig.obstacle->modelType(0);
        // A missing or unloaded model gives an empty list, which fails the comparison with the
        // expected distances instead of reading a null geometry.
        PixSomGeometry* g = som != nullptr && som->isLoaded() ? som->loadedGeometry() : nullptr;
        for (u32 i = 0; g != nullptr && i < g->lodCount(); ++i)
            out.push_back(g->lodSet()[i].lodDistance);
        return out;
    }

    SomLoadRig models;
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleLodOverride, SixLevelsTakeTheFourDistancesAndGetTheirOwnBack)
{
    LodRig r(6);
    ASSERT_TRUE(Levels(r.distances(), {10, 20, 30, 40, 50, 60}));
    r.lod(true, 15, 25, 35, 45);
    // Levels 0 to 3 take 15, 25, 35 and 45; levels 4 and 5 repeat the fourth distance, 45.
    EXPECT_TRUE(Levels(r.distances(), {15, 25, 35, 45, 45, 45}));
    // A second override keeps the distances found before the first.
    r.lod(true, 5, 6, 7, 8);
    EXPECT_TRUE(Levels(r.distances(), {5, 6, 7, 8, 8, 8}));
    // With the switch off the zeros are not applied. Had the second override saved what it found,
    // this would bring back 15, 25, 35, 45, 45, 45.
    r.lod(false, 0, 0, 0, 0);
    EXPECT_TRUE(Levels(r.distances(), {10, 20, 30, 40, 50, 60}));
}

TEST(ObstacleLodOverride, BeyondEightLevelsTheFirstEightAreOverriddenAndRestored)
{
    LodRig r(10);
    ASSERT_EQ(r.distances().size(), 10u);
    r.lod(true, 15, 25, 35, 45);
    // Indices 4 to 7 repeat 45; indices 8 and 9 lie past the limit and keep their own 90 and 100.
    EXPECT_TRUE(Levels(r.distances(), {15, 25, 35, 45, 45, 45, 45, 45, 90, 100}));
    r.lod(false, 0, 0, 0, 0);
    EXPECT_TRUE(Levels(r.distances(), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST(ObstacleLodOverride, WithoutTheSwitchNothingChanges)
{
    LodRig r(4);
    // The distances are nonzero on purpose: they must be ignored when the switch is off, even with
    // no earlier override to undo.
    r.lod(false, 15, 25, 35, 45);
    EXPECT_TRUE(Levels(r.distances(), {10, 20, 30, 40}));
}

}  // namespace
