// The dust arc of a picked-up obstacle on Mesa's llvmpipe, halfway along its way: sparks and puffs
// lie along the straight line from the old place to the travelling point and nowhere near the new
// place; the golden keeps a crop of the arc, and the arc at another step or place does not match it.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Fx/PiFxDustArc.h"
#include "Fx/test/FxTestPictures.h"
#include "Rnd/LxRandom.h"

#include "GoldenCrop.h"
#include "ObstacleGlPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The obstacle, its old and new places, and the camera 4 m in front of them, looking down -z.
const Triple kPlace(0.0, 6000000.0, 0.0);
const Triple kFrom(-1.5, 5999999.5, 0.0);
const Triple kTo(1.5, 6000000.5, 0.0);
const Triple kEye(0.0, 6000000.0, 4.0);

// Waiting 2 steps and travelling 25: after 12 steps the arc is 10/25 of its way.
constexpr int kMidTravel = 12;

// The window's pixel of a point (60 degrees across, the camera unturned).
struct Pixel
{
    double x, y;
};
Pixel PixelOf(const Triple& p)
{
    const double tanX = std::tan(30.0 * 3.14159265358979 / 180.0);
    const double depth = kEye.z() - p.z();
    const double perMetre = ObstaclePictureWidth / 2.0 / (depth * tanX);
    return {ObstaclePictureWidth / 2.0 + (p.x() - kEye.x()) * perMetre,
            ObstaclePictureHeight / 2.0 - (p.y() - kEye.y()) * perMetre};
}

// The arc from its start to its mid-travel point, with room for the spray and the sparks' flight.
constexpr GoldenCrop kCrop{"obstacle-dust-arc", 4, 30, 100, 76};

// The dust texture's two cells: warm sparks on the left half, cool puffs on the right.
std::string DustTexture()
{
    return TexturePng(32, 16, [](double u, double v) {
        return u < 0.5 ? Blob(u * 2.0, v, 0x40E0FF) : Blob(u * 2.0 - 1.0, v, 0xFFC080);
    });
}

class ObstacleDustArcImage : public ObstacleQuadPicture
{
protected:
    // The window after a carried obstacle's arc from `from` to `to` has run `steps` steps, a frame
    // drawn at each as the viewer does.
    std::vector<u8> arcAfter(int steps, const Triple& from, const Triple& to)
    {
        LxRandom::resetRandom12();
        SomLoadRig models;
        MemFileSystem pictures;
        pictures.putFile(u"/Resources/fx/magicdust.png", DustTexture());
        SceneViewer viewer;
        FixedCameraView camera;
        std::vector<u8> window;
        {
            TwoCopyHost host;
            ObstacleRig rig(&host, 77, ObstacleSob);
            PoxTexAssetManager* textures =
                startEffects(viewer, camera, kEye, rig.env->environment(), &pictures, models.vq.queue());
            start(host, rig, models, viewer);
            ObstacleDasp config = ConfigEmpty();
            config.config.groupStatus = 1;
            config.config.singleCustom.scale = 1.0;
            config.config.carriable = 1;
            EXPECT_TRUE(rig.receive(config));
            rig.obstacle->setPositionAndCarrier(kPlace, 0);
            host.step();
            // Picked up: the obstacle goes with its carrier and only its arc is drawn.
            ObstacleDasp carried = Arm(32);
            carried.carriableData.carriedByAfterTransitionStep = 5000001;
            EXPECT_TRUE(rig.receive(carried));
            EXPECT_NE(rig.obstacle->dustArc(), nullptr);
            EXPECT_TRUE(rig.receiveDanim(CarriableSuccessDanim(from, to)));
            for (int i = 0; i < steps; ++i) {
                models.settle();
                host.step();
                EXPECT_TRUE(drawFromEye(viewer, kEye));
            }
            EXPECT_TRUE(rig.obstacle->dustArc()->isOn());
            window = gl.readWindow();
            endEffects(rig, viewer, textures);
        }
        scene->deleteMe();
        scene = system->newImmediateRenderer();
        return window;
    }
};

// Pixels of a that differ from b by more than the goldens' per-channel tolerance.
int Differing(const std::vector<u8>& a, const std::vector<u8>& b)
{
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[i + c] - b[i + c]) > 2) {
                ++n;
                break;
            }
    return n;
}

TEST_F(ObstacleDustArcImage, HalfwayTheDustLiesBetweenTheOldPlaceAndTheTravellingPoint)
{
    const std::vector<u8> ours = arcAfter(kMidTravel, kFrom, kTo);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(ours, W, H, "/tmp/obstacle-dust-arc.png");
    Triple travelling = kFrom;
    Triple way;
    way.setToDifference(kTo, kFrom);
    travelling.addScaled(way, (kMidTravel - 2) / 25.0);
    const Pixel start = PixelOf(kFrom);
    const Pixel base = PixelOf(travelling);
    const Pixel end = PixelOf(kTo);
    const double perMetre = (base.x - start.x) / (travelling.x() - kFrom.x());
    // Covered pixels near the start, near the travelling point, near the new place, and more than
    // 1 m from the way between start and travelling point: the spray is 0.1 m across and sparks
    // leave at up to 15 m/s, keeping 30 % of it each step, so they fly at most about 0.7 m.
    int nearStart = 0, nearBase = 0, nearEnd = 0, off = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!ObstaclePictureCovered(ours, x, y))
                continue;
            const double px = x + 0.5, py = y + 0.5;
            const double sx = base.x - start.x, sy = base.y - start.y;
            const double t = std::clamp(((px - start.x) * sx + (py - start.y) * sy) / (sx * sx + sy * sy), 0.0, 1.0);
            const double fromLine = std::hypot(px - start.x - t * sx, py - start.y - t * sy) / perMetre;
            nearStart += std::hypot(px - start.x, py - start.y) < 0.3 * perMetre;
            nearBase += std::hypot(px - base.x, py - base.y) < 0.3 * perMetre;
            nearEnd += std::hypot(px - end.x, py - end.y) < 0.6 * perMetre;
            off += fromLine > 1.0;
            outside += x < kCrop.x || x >= kCrop.x + kCrop.width || y < kCrop.y || y >= kCrop.y + kCrop.height;
        }
    EXPECT_GT(nearStart, 20);
    EXPECT_GT(nearBase, 20);
    EXPECT_EQ(nearEnd, 0);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(outside, 0) << "the crop holds the whole arc";
    const std::vector<u8> crop = CropRgba(ours, W, kCrop);
    const std::string golden = CompareWithGolden(crop, kCrop.width, kCrop.height, kCrop.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(ObstacleDustArcImage, TheArcAtAnotherStepOrPlaceFailsTheGolden)
{
    if (std::getenv("ZAMTA_UPDATE_GOLDENS"))
        GTEST_SKIP() << "goldens are being rewritten";
    const std::vector<u8> ours = CropRgba(arcAfter(kMidTravel, kFrom, kTo), W, kCrop);
    // The goldens let 0.1 % of the crop's pixels differ.
    const int tolerance = kCrop.width * kCrop.height / 1000;
    struct Case
    {
        const char* what;
        int steps;
        Triple from, to;
    };
    const Triple lower(kFrom.x(), kFrom.y() - 0.3, kFrom.z());
    const Triple lowerTo(kTo.x(), kTo.y() - 0.3, kTo.z());
    for (const Case& c : {Case{"two steps later", kMidTravel + 2, kFrom, kTo},
                          Case{"two steps earlier", kMidTravel - 2, kFrom, kTo},
                          Case{"0.3 m lower", kMidTravel, lower, lowerTo}}) {
        const std::vector<u8> wrong = CropRgba(arcAfter(c.steps, c.from, c.to), W, kCrop);
        EXPECT_GT(Differing(wrong, ours), 4 * tolerance) << c.what;
        EXPECT_FALSE(CompareWithGolden(wrong, kCrop.width, kCrop.height, kCrop.name).empty()) << c.what;
    }
}

}  // namespace
