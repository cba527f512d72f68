#include "Terrain/BwTerrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PixHostObject.h"
#include "Roviv/RovivSingleBall.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainDb/BwTerrainDb.h"
#include "Viewer/PixViewerNeighbours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BwTerrainTest, OperatingPublishesTheCompassAndAnswersHeights)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxTerrain* terrain = NewBwTerrain();
    terrain->setEnvironment(store->environment());
    terrain->setDetailFlag(1);
    // Each call makes a renderer of its own; the drawable's destructor ends it.
    PixTerrainRenderer* first = terrain->newRenderer();
    PixTerrainRenderer* second = terrain->newRenderer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->terrainRenderer(), first);
    delete first->drawable();
    delete second->drawable();
    EXPECT_EQ(store->environment()->variable(RovivCompassEnvName), nullptr);
    terrain->setRunMode(RunModeOperating);
    EXPECT_NE(store->environment()->variable(RovivCompassEnvName), nullptr);
    // The object host is handed the database's own face.
    ASSERT_NE(terrain->hostObject(), nullptr);
    EXPECT_EQ(terrain->hostObject(), terrain->database()->hostObject());
    EXPECT_EQ(std::u16string(terrain->hostObject()->hostObjectName()), u"BwTerrainDb");
    // A level-0 coordinate on the -200 m default reads as the minimum height, -0.75 m.
    EXPECT_EQ(terrain->terrainDb()->heightAt({3, 1 << 29, 1 << 29}), 9999250u);
    // The coordinate system is wired: a face centre lies at the radius.
    Triple p;
    terrain->terrainDb()->coordToPoint({0, 1 << 29, 1 << 29}, 0.0, &p);
    EXPECT_NEAR(p.length(), 6000000.0, 1e-6);
    terrain->setRunMode(RunModeFrozen);
    EXPECT_EQ(store->environment()->variable(RovivCompassEnvName), nullptr);
    terrain->deleteMe();
    store->deleteMe();
}

}  // namespace
