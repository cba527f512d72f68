// The skeleton asset's debug drawing on Mesa's llvmpipe: a sphere of radius 0.2 at each joint's
// model-space position in the given colour, the renderer's state unchanged afterwards.
#include "Som/LoadedSkeletonAsset.h"

#include "Math/FastOri.h"
#include "Ren/PixRenderer.h"
#include "Som/SomDasp.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

struct Pixel
{
    int r, g, b;
};

Pixel At(const std::vector<u8>& rgba, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
}

TEST(SkeletonJointsDraw, SpheresAtTheModelPositionsOnLlvmpipe)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();

    // Three joints under the master root: (-1, 0, -5), then (1, 0, -5) and (1, 1, -5) in the model.
    // Saving the state resets the model transform, so the model's space is the camera's.
    PixLoadedSkeletonAsset* asset = NewLoadedSkeletonAsset1();
    const SomSkeletonJointParentIndex parents[4] = {{0}, {0}, {0}, {2}};
    const SomTriple positions[3] = {{-1, 0, -5}, {1, 0, -5}, {1, 1, -5}};
    SomSkeletonJointName names[4];
    const WChar* texts[4] = {u"master", u"a", u"b", u"c"};
    for (int i = 0; i < 4; ++i)
        names[i].name = StringIdToStringIdLeaky(GetStringId(texts[i]));
    asset->setParents(3, false, parents);
    asset->setPositions(positions);
    asset->setNames(names);
    ASSERT_TRUE(asset->isComplete());

    ASSERT_TRUE(system->beginFrame());
    PixRenView* view = system->view();
    SetRenReferenceCamera(view);
    view->setNearFar(0.5, 200);
    view->setFieldOfView(60);
    view->clearColorAndDepth(0x000000);
    scene->beginScene();
    scene->setTint(0xFFFFFF);
    PixRenderer* r = scene->renderer();
    r->setTransform(Triple(3, 0, 0), FastOri::identity(), 1.0);
    r->setColor(0x0000FF);
    r->setLightingMode(1);
    asset->queryFace()->drawJoints(r, 0xFF2000, 0, 1);
    const u32 colourAfter = r->color();
    const int lightingAfter = r->lightingMode();
    scene->endScene();
    system->endFrame();
    const std::vector<u8> picture = gl.readWindow();
    scene->deleteMe();
    asset->destroy();
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/skeleton-joints.png");

    EXPECT_EQ(0x0000FFu, colourAfter);
    EXPECT_EQ(1, lightingAfter);
    // 60 degrees across 160 pixels: a unit at distance 5 is 80 / tan(30 degrees) / 5 = 27.7 pixels,
    // a sphere's radius 5.5 pixels.
    const double unit = 80.0 / std::tan(M_PI / 6) / 5.0;
    auto pixelOf = [&](double x, double y, int* column, int* row) {
        *column = static_cast<int>(std::floor(W / 2.0 + x * unit));
        *row = static_cast<int>(std::floor(H / 2.0 - y * unit));
    };
    const double joints[3][2] = {{-1, 0}, {1, 0}, {1, 1}};
    for (const auto& j : joints) {
        int column = 0, row = 0;
        pixelOf(j[0], j[1], &column, &row);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel p = At(picture, column + dx, row + dy);
                EXPECT_EQ(0xFF, p.r) << j[0] << "," << j[1] << " at " << dx << "," << dy;
                EXPECT_EQ(0x20, p.g) << j[0] << "," << j[1];
                EXPECT_EQ(0x00, p.b) << j[0] << "," << j[1];
            }
    }
    // Between the joints and far from them: the clear colour.
    const double empty[4][2] = {{0, 0}, {0, 0.5}, {1.5, 1}, {-1, 1}};
    for (const auto& e : empty) {
        int column = 0, row = 0;
        pixelOf(e[0], e[1], &column, &row);
        const Pixel p = At(picture, column, row);
        EXPECT_EQ(0, p.r + p.g + p.b) << e[0] << "," << e[1];
    }
    const std::string golden = CompareWithGolden(picture, W, H, "skeleton-joints");
    EXPECT_TRUE(golden.empty()) << golden;
}

}  // namespace
