// An obstacle whose glob file places two blocks of the squares model, drawn by the obstacle's
// viewable on Mesa's llvmpipe at the obstacle's place: the picture covers what plain OpenGL draws
// of the same triangles there, and not what it draws of them one unit aside.
#include "Obstacle/Obstacle.h"

#include "Asset/PoxBinaryAssetLoader.h"
#include "Env/EnvAccessors.h"
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"
#include "Material/PixMaterialFactory.h"
#include "Som/SomAssetManager.h"

#include "GlobImmediateFrame.h"
#include "MemFileSystem.h"
#include "ObstacleGlPicture.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The squares model's families 0 and 1 within the glob, and the obstacle in front of the camera.
const Triple kBlockOrigins[2] = {Triple(-2.0, -0.5, 0.0), Triple(0.5, -0.5, 0.0)};
// The obstacle stands on the world; the camera looks at it from 6 m in front (down -z).
const Triple kObstacle(0.0, 6000000.0, 0.0);
const Triple kEye(0.0, 6000000.0, 6.0);

std::string TwoBlockGlobFile()
{
    u8 buffer[4096];
    u32 size = 0;
    PixGlobWriter* w = GlobMakeInstances();
    w->begin(buffer, sizeof buffer, &size);
    w->setNumBubls(1);
    w->setBublName(0, GetStringId(u"blocks.model"));
    for (u32 family : {0u, 1u}) {
        PixGlobBlockWriter* b = w->beginBlock();
        b->setBublIndex(0);
        b->setBlockFamilyIndex(family);
        Mat4Float at;
        at.setIdentity();
        at.setElement(3, 0, static_cast<float>(kBlockOrigins[family].x()));
        at.setElement(3, 1, static_cast<float>(kBlockOrigins[family].y()));
        b->setJoint(0, at);
        EXPECT_EQ(w->endBlock(), 0u);
    }
    EXPECT_EQ(w->finishGlob(), 0u);
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

class ObstacleGlobImage : public ObstacleGlPicture
{
protected:
    // The two blocks' triangles through fixed-function OpenGL, the camera as the reference frame's.
    std::vector<u8> plainGl(const Triple& at)
    {
        beginPlainGl();
        RenGl.glBegin(GL_TRIANGLES);
        for (u32 family : {0u, 1u}) {
            // Family f of the squares model: the quad (0,0,0) (s,1,0) (s,0,s) (0,1,s), s = f + 1.
            const double s = family + 1.0;
            const Triple c[4] = {{0, 0, 0}, {s, 1, 0}, {s, 0, s}, {0, 1, s}};
            const Triple& o = kBlockOrigins[family];
            for (int k : {0, 1, 2, 0, 2, 3})
                RenGl.glVertex3d(c[k].x() + o.x() + at.x(), c[k].y() + o.y() + at.y(), c[k].z() + o.z() + at.z());
        }
        RenGl.glEnd();
        return plainGlPicture();
    }
};

TEST_F(ObstacleGlobImage, TheGlobInstanceIsDrawnAtTheObstaclesPlace)
{
    SomLoadRig models;
    models.manager->setVbufFactory(system->vbufFactory());
    models.manager->setGraphicsEnabled(true);
    SceneViewer viewer;
    viewer.scene = scene;
    std::vector<u8> ours;
    std::vector<u8> beyondRanges;
    std::vector<u8> restored;
    {
        VirtualQueue vq;
        MemFileSystem fs;
        fs.putFile(u"/Resources/globs/two.glob", TwoBlockGlobFile());
        PoxBinaryAssetLoader* loader = NewBinaryAssetLoader();
        loader->setEventQueue(vq.queue());
        loader->setFileSystem(&fs);
        loader->setRoot(u"Resources/");
        loader->setRunMode(RunModeOperating);
        {
            TwoCopyHost host;
            ObstacleRig rig(&host, 77, ObstacleSob);
            PixEnvironment* env = rig.env->environment();
            PutBinaryAssetLoader(loader->assetLoader(), env);
            SetViewer(env, &viewer);
            env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&models.materials));
            SetSomAssetManager(models.manager->somFactory(), env);
            rig.connect();
            host.setSob([&rig](s64) { rig.obstacle->step(); });
            rig.obstacle->setRunMode(RunModeOperating);
            ObstacleDasp config = ConfigEmpty();
            config.config.groupStatus = 1;
            config.config.singleCustom.scale = 1.0;
            EXPECT_TRUE(rig.receive(config));
            ObstacleDasp glob = Arm(47);
            glob.glob.filename = Leaky(u"globs/two.glob");
            EXPECT_TRUE(rig.receive(glob));
            rig.obstacle->setPositionAndCarrier(kObstacle, 0);
            host.step();
            Glob* g = rig.obstacle->glob();
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(viewer.viewable, rig.obstacle->viewable());
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(drawFromEye(viewer, kEye));  // the draws ask for the models' detail
                models.settle();
                host.step();
            }
            ASSERT_EQ(g->numBlocks(), 2u);
            EXPECT_TRUE(g->isLoaded());
            EXPECT_TRUE(rig.obstacle->globReady());
            // The glob grows to full size over its first frames.
            for (int i = 0; i < 24; ++i)
                EXPECT_TRUE(drawFromEye(viewer, kEye));
            ours = gl.readWindow();
            // The lod record's ranges reach the drawing: a last range of 5 m leaves the glob,
            // 6 m away, undrawn; cleared, the stock ranges draw it again.
            for (const bool specified : {true, false}) {
                ObstacleDasp lod = Arm(41);
                lod.lod = ObstacleDaspLod{specified ? 1u : 0u, 1, 2, 3, 5};
                EXPECT_TRUE(rig.receive(lod));
                host.step();
                EXPECT_TRUE(drawFromEye(viewer, kEye));
                (specified ? beyondRanges : restored) = gl.readWindow();
            }
        }
        loader->deleteMe();
    }
    scene->deleteMe();
    scene = nullptr;
    // Relative to the eye.
    const Triple there3(kObstacle.x() - kEye.x(), kObstacle.y() - kEye.y(), kObstacle.z() - kEye.z());
    const std::vector<u8> there = plainGl(there3);
    const std::vector<u8> aside = plainGl(Triple(there3.x() + 1.0, there3.y(), there3.z()));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(ours, W, H, "/tmp/obstacle-glob.png");
        SavePng(there, W, H, "/tmp/obstacle-glob-gl.png");
        SavePng(aside, W, H, "/tmp/obstacle-glob-aside.png");
    }
    expectPicture(ours, there, aside, "obstacle-glob");
    EXPECT_EQ(ObstaclePictureCoveredCount(beyondRanges), 0);
    EXPECT_GT(ObstaclePictureCoveredCount(restored), 0);
    EXPECT_LE(ObstaclePictureDiffering(restored, ours), ObstaclePictureCoveredCount(ours) / 100);
}

}  // namespace
