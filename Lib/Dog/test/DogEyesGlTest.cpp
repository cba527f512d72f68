// The dog's eyes drawn on Mesa's llvmpipe through the immediate renderer, against a golden picture.
#include "Dog/DogEyes.h"
#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 120;
constexpr int H = 80;
constexpr u32 Clear = 0xC0C0C0;

// Two eyes 0.5 apart, 2 in front of the camera, big enough to show their cut corners.
std::vector<u8> drawEyes(int attitude, std::string* why)
{
    // Declared first so that it outlives the renderer context, which is deleted by hand before
    // this function returns.
    RenReferenceRig gl;
    *why = gl.open(W, H);
    // An empty picture with a reason in why tells the caller to skip. An empty picture without one
    // fails the caller's size check instead.
    if (!why->empty())
        return {};
    RenderSystem* system = gl.system();
    PixRenSceneContext* context = system->newImmediateRenderer();
    std::vector<u8> picture;
    if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
        DogRendererCanvas canvas(r);
        // The eyes are drawn 0.05 above the given points, so a height of -0.05 puts their centres
        // level with the camera.
        const DogEyesToDraw eyes{{0, 0, -2}, FastOri::identity(), {0, 1, 0}, {-0.25, -0.05, 0}, {0.25, -0.05, 0},
                                 true, true, attitude, 0.15, {0, 0, 0}};
        DogDrawEyes(&canvas, eyes);
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    context->deleteMe();
    // Runs while the rig is still open, after the context has let go of its buffers.
    RenFlushReleasedBuffers();
    return picture;
}

// Counts pixels in columns x0 up to but not including x1 whose red is below 0x40. The grey
// background has red 0xC0 and is never counted.
int darkPixels(const std::vector<u8>& rgba, int x0, int x1)
{
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = x0; x < x1; ++x)
            n += rgba[(static_cast<size_t>(y) * W + x) * 4] < 0x40;
    return n;
}

TEST(DogEyesGl, AttitudeOneCutsTheUpperOuterCornerOfEachEye)
{
    std::string why;
    const std::vector<u8> window = drawEyes(1, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    // Saved ahead of the checks, so the picture is there to look at when they fail.
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/dog-eyes-attitude1.png");
    // Two black eyes, one in each half.
    EXPECT_GT(darkPixels(window, 0, W / 2), 50);
    EXPECT_GT(darkPixels(window, W / 2, W), 50);
    const std::string golden = CompareWithGolden(window, W, H, "dog-eyes-attitude1");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST(DogEyesGl, OtherAttitudesFailTheGolden)
{
    // The pictures below are compared under the name of attitude 1's golden, so this test stands
    // aside in a run that rewrites goldens.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    // Attitude 3 cuts the opposite corners and 2 cuts none. Both must be told apart from the
    // golden, which shows that the comparison notices a single corner.
    for (int attitude : {3, 2}) {
        std::string why;
        const std::vector<u8> window = drawEyes(attitude, &why);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(window, W, H, "/tmp/dog-eyes-attitude" + std::to_string(attitude) + ".png");
        EXPECT_FALSE(CompareWithGolden(window, W, H, "dog-eyes-attitude1").empty()) << attitude;
    }
}

}  // namespace
