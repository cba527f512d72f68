// A torch on Mesa's llvmpipe: a single obstacle in torch mode whose model names two fire points
// burns a flame on each, drawn with the obstacle; the flames' light rises over the fire points and
// nowhere between them, and the golden keeps their shape.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Fx/test/FxTestPictures.h"
#include "Rnd/LxRandom.h"
#include "Tex/TexAssetManager.h"

#include "FixedCameraView.h"
#include "MemFs/MemFileSystem.h"
#include "ObstacleGlPicture.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

class ObstacleTorchImage : public ObstacleQuadPicture
{
};

// Brighter than the grey background by a clear margin.
bool Lit(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * ObstaclePictureWidth + x) * 4];
    return p[0] + p[1] + p[2] > 3 * 0x40 + 60;
}

TEST_F(ObstacleTorchImage, AFlameBurnsOnEachFirePoint)
{
    LxRandom::resetRandom12();
    SomLoadRig models;
    models.manager->setVbufFactory(system->vbufFactory());
    models.manager->setGraphicsEnabled(true);
    // Fire points 1.2 m left and right of the model's origin, 1 m up; the model itself lies flat.
    models.files.putFile(u"/Resources/torch.model",
                         SomWrittenJointModel({u"firenode00", u"firenode01"}, {Triple(-1.2, 1.0, 0), Triple(1.2, 1.0, 0)}));
    MemFileSystem pictures;
    pictures.putFile(u"/Resources/fx/flames7.png",
                     TexturePng(16, 16, [](double u, double v) { return Blob(u, v, 0xFFFFFF); }));
    SceneViewer viewer;
    FixedCameraView camera;
    std::vector<u8> ours;
    {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        PoxTexAssetManager* textures =
            startEffects(viewer, camera, ObstacleQuadEye, rig.env->environment(), &pictures, models.vq.queue());
        start(host, rig, models, viewer);
        ObstacleDasp config = ObstacleQuadGroup(1);
        config.config.singleCustom.inTorchMode = 1;
        ObstacleDasp torch = Arm(43);
        torch.torch.width = 0.3;
        torch.torch.height = 1.5;
        torch.torch.speed = 1.0;
        ObstacleDasp art = ObstacleQuadArt();
        art.artHelper.header.model.filename = Leaky(u"torch.model");
        for (const ObstacleDasp& r : {config, torch, art})
            EXPECT_TRUE(rig.receive(r));
        rig.obstacle->setPositionAndCarrier(ObstacleQuadPlace, 0);
        host.step();
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
            models.settle();
            host.step();
        }
        ASSERT_NE(rig.obstacle->flame(0), nullptr);
        ASSERT_NE(rig.obstacle->flame(1), nullptr);
        EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));
        ours = gl.readWindow();
        endEffects(rig, viewer, textures);
    }
    scene->deleteMe();
    scene = nullptr;
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(ours, W, H, "/tmp/obstacle-torch.png");
    // Columns of the fire points and of the point between them, rows above the model's level.
    const double tanX = std::tan(30.0 * 3.14159265358979 / 180.0);
    auto column = [&](double x) { return static_cast<int>(std::lround(W / 2.0 + x / 9.0 / tanX * W / 2.0)); };
    const int modelRow = static_cast<int>(std::lround(H / 2.0 + 0.5 / 9.0 / (tanX * H / W) * H / 2.0));
    int left = 0, right = 0, middle = 0;
    for (int y = 0; y < modelRow - 2; ++y)
        for (int dx = -3; dx <= 3; ++dx) {
            left += Lit(ours, column(-1.2) + dx, y);
            right += Lit(ours, column(1.2) + dx, y);
            middle += Lit(ours, column(0.0) + dx, y);
        }
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_EQ(middle, 0);
    // The flames change many more pixels than the golden lets differ (0.1 %, 19 here).
    int flamePixels = 0;
    for (int y = 0; y < modelRow - 2; ++y)
        for (int x = 0; x < W; ++x)
            flamePixels += ObstaclePictureCovered(ours, x, y);
    EXPECT_GT(flamePixels, 4 * 19);
    EXPECT_EQ(CompareWithGolden(ours, W, H, "obstacle-torch"), "");
}

}  // namespace
