// A collision mesh's debug drawing on Mesa's llvmpipe: its polygons filled in the given colour with
// their outlines in 0x8000C0, posed by a matrix, and the renderer's state unchanged afterwards.
#include "Collision/LoadedCollisionAsset1.h"

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

struct Rgb
{
    int r, g, b;
};

Rgb At(const std::vector<u8>& rgba, double x, double y)
{
    // 60 degrees across 160 pixels; the mesh 5 in front of the camera.
    const double unit = 80.0 / std::tan(M_PI / 6) / 5.0;
    const int column = static_cast<int>(std::floor(W / 2.0 + x * unit));
    const int row = static_cast<int>(std::floor(H / 2.0 - y * unit));
    const u8* p = &rgba[(static_cast<size_t>(row) * W + static_cast<size_t>(column)) * 4];
    return {p[0], p[1], p[2]};
}

TEST(CollisionDebugDraw, PolygonsAndOutlinesOnLlvmpipe)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();

    // A square of side 2 around the origin in the plane z = 0 (one polygon of four corners) and a
    // triangle to its right.
    PoxLoadedCollisionAsset* asset = NewLoadedCollisionAsset1();
    const Triple v[7] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {1.5, -1, 0}, {2.5, -1, 0}, {1.5, 0, 0}};
    ASSERT_TRUE(asset->beginMesh(7, 2, 7, Triple(0, 0, 0), false));
    asset->setVertices(v, nullptr, 7);
    const u32 square[4] = {0, 1, 2, 3}, triangle[3] = {4, 5, 6};
    ASSERT_TRUE(asset->addPolygon(4, square));
    ASSERT_TRUE(asset->addPolygon(3, triangle));
    // Posed: moved left by 1.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    Mat4Float a;
    a.set(shift);

    PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x000000);
    ASSERT_NE(r, nullptr);
    r->setTransform(Triple(0, 0, -5), FastOri::identity(), 1.0);
    r->setColor(0x123456);
    r->setLineWidth(1.0f);
    asset->collisionMesh()->debugDraw(r, 0x20E020, &a, nullptr);
    const u32 colourAfter = r->color();
    const float widthAfter = r->lineWidth();
    scene->endScene();
    system->endFrame();
    const std::vector<u8> picture = gl.readWindow();
    scene->deleteMe();
    asset->release();
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/collision-debug.png");

    EXPECT_EQ(0x123456u, colourAfter);
    EXPECT_EQ(1.0f, widthAfter);
    // Inside the square (now [-2, 0] x [-1, 1]) and the triangle: the fill colour.
    for (const auto& p : {std::pair{-1.0, 0.0}, std::pair{-1.5, 0.5}, std::pair{0.7, -0.7}}) {
        const Rgb c = At(picture, p.first, p.second);
        EXPECT_EQ(0x20, c.r) << p.first << "," << p.second;
        EXPECT_EQ(0xE0, c.g) << p.first << "," << p.second;
        EXPECT_EQ(0x20, c.b) << p.first << "," << p.second;
    }
    // On the outline: 0x8000C0, along the square's left and top edges.
    for (const auto& p : {std::pair{-2.0, 0.0}, std::pair{-1.0, 1.0}}) {
        const Rgb c = At(picture, p.first + 0.01, p.second - 0.01);
        EXPECT_EQ(0x80, c.r) << p.first << "," << p.second;
        EXPECT_EQ(0x00, c.g) << p.first << "," << p.second;
        EXPECT_EQ(0xC0, c.b) << p.first << "," << p.second;
    }
    // Outside: the clear colour (where the square was before posing, and beyond).
    for (const auto& p : {std::pair{0.5, 0.5}, std::pair{2.0, 0.5}}) {
        const Rgb c = At(picture, p.first, p.second);
        EXPECT_EQ(0, c.r + c.g + c.b) << p.first << "," << p.second;
    }
    const std::string golden = CompareWithGolden(picture, W, H, "collision-debug");
    EXPECT_TRUE(golden.empty()) << golden;
}

}  // namespace
