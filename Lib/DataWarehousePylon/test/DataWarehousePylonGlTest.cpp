// The pylons' volumes drawn on Mesa's llvmpipe: a sphere, a box and a cone as rings of lines in
// their level colours, against a golden picture; and the lines a draw hands the renderer.
#include "DataWarehousePylon/DataWarehousePylon.h"

#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingRenderer.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0x101820;

// A pylon of one shape with its sizes, its volume rebuilt.
struct Pylon
{
    explicit Pylon(u32 shape)
    {
        pylon.setSphere(5.0);
        pylon.setBox(6.0, 8.0, 4.0);
        pylon.setCone(9.0, 4.0);
        pylon.setShape(shape);
        pylon.step();
    }
    ~Pylon() { pylon.setRunMode(RunModeReboot); }
    DataWarehousePylon pylon;
};

TEST(DataWarehousePylonDraw, TheRingsGoToTheRendererInTheirLevelColours)
{
    Pylon sphere(PylonShapeSphere);
    RecordingRenderer r;
    sphere.pylon.drawVolume(&r, Triple(1, 2, 3));
    // 16 rings of 12 segments.
    ASSERT_EQ(r.primitives.size(), 192u);
    EXPECT_EQ(r.shapes.front(), "transform 1,2,3 identity s1");
    for (const RecordingRenderer::Primitive& p : r.primitives) {
        EXPECT_EQ(p.kind, 'l');
        EXPECT_FLOAT_EQ(p.lineWidth, 3.0f);
        EXPECT_EQ(p.blue, 255);
    }
    // Level 0 (the south pole's ring) at full brightness, level 8 at 128.
    EXPECT_EQ(r.primitives[0].red, 255);
    EXPECT_EQ(r.primitives[8 * 12].red, 128);
    EXPECT_EQ(r.primitives[8 * 12].green, 128);

    Pylon box(PylonShapeBox);
    RecordingRenderer rb;
    box.pylon.drawVolume(&rb, Triple(0, 0, 0));
    EXPECT_EQ(rb.primitives.size(), 64u);  // 16 rectangles of 4 edges
}

std::vector<u8> DrawThree(std::string* why, double dx = 0.0)
{
    Pylon sphere(PylonShapeSphere), box(PylonShapeBox), cone(PylonShapeCone);
    std::vector<u8> picture;
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return picture;
    RenderSystem* system = gl.system();
    PixRenSceneContext* context = system->newImmediateRenderer();
    if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
        sphere.pylon.drawVolume(r, Triple(-14.0 + dx, 0.0, -45.0));
        box.pylon.drawVolume(r, Triple(0.0, 0.0, -45.0));
        cone.pylon.drawVolume(r, Triple(13.0, -4.0, -45.0));
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    context->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

TEST(DataWarehousePylonGl, SphereBoxAndConeRings)
{
    std::string why;
    const std::vector<u8> window = DrawThree(&why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/pylon-volumes.png");
    // The outer levels in white-blue (255, 255, 255), the middle ones darker (128, 128, 255).
    int outer = 0, middle = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        outer += window[i] == 255 && window[i + 1] == 255 && window[i + 2] == 255;
        middle += window[i] == 128 && window[i + 1] == 128 && window[i + 2] == 255;
    }
    EXPECT_GT(outer, 10);
    EXPECT_GT(middle, 10);
    const std::string golden = CompareWithGolden(window, W, H, "pylon-volumes");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST(DataWarehousePylonGl, WrongPicturesFailTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    std::string why;
    // The sphere half a metre to the right.
    const std::vector<u8> moved = DrawThree(&why, 0.5);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(moved.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(moved, W, H, "pylon-volumes").empty());
}

}  // namespace
