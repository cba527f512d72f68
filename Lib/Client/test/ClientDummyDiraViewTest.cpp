// The viewer's dummy hook of the full client on Mesa's llvmpipe: each frame's view draws the
// dummies through the viewer's render system, and the doid labels list them.
#include "Client/ClientDummyDiraView.h"
#include "DummyDira/DummyDiraManager.h"

#include "DummyDiraGlScene.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr u32 Clear = 0x203040;

// The body-type-1 person in white of the dummies' own billboard pictures, at the same place.
struct OnePerson
{
    void feed(DummyDiraGlScene& scene)
    {
        scene.look(0, 1, {4});
        DummyDiraDanim batch{};
        batch.code = DummyDiraPositionsCode;
        batch.posUpdate.numChunks = 1;
        batch.posUpdate.chunkArray[0].numUpdates = 1;
        batch.posUpdate.chunkArray[0].updateArray[0] = {{1.5, 0.5, -6.0}, 0, 0};
        scene.positions(batch);
    }
};

std::vector<u8> Crop(const std::vector<u8>& window, int x0, int y0, int width, int height)
{
    std::vector<u8> out;
    for (int y = y0; y < y0 + height; ++y)
        out.insert(out.end(), window.begin() + (static_cast<long>(y) * W + x0) * 4,
                   window.begin() + (static_cast<long>(y) * W + x0 + width) * 4);
    return out;
}

TEST(ClientDummyDiraView, TheViewersFrameDrawsTheDummiesAndTheLabelsListThem)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    VirtualClock clock;
    std::vector<u8> window;
    {
        DummyDiraGlScene scene(gl.system(), &clock);
        PixRenderSystem* system = nullptr;
        int orientationAsked = 0;
        ClientDummyDiraView view(
            scene.manager, [&] { return system; },
            [&](FastOri* o) {
                ++orientationAsked;
                *o = FastOri::identity();
            });
        OnePerson().feed(scene);
        ASSERT_TRUE(gl.system()->beginFrame());
        SetRenReferenceCamera(gl.system()->view());
        gl.system()->view()->setNearFar(0.5, 200);
        gl.system()->view()->setFieldOfView(60);
        gl.system()->view()->clearColorAndDepth(Clear);
        RenViewVolume volume;
        gl.system()->view()->getViewVolume(&volume);
        // Before the viewer has a render system nothing is drawn or listed.
        view.setView(Triple(0, 0, 0), volume);
        ViewerDoidLabelEntry labels[4]{};
        EXPECT_EQ(view.fillDoidLabels(volume, 100.0 * 100.0, labels, 4), 0);
        EXPECT_EQ(orientationAsked, 0);
        system = gl.system();
        view.setView(Triple(0, 0, 0), volume);
        EXPECT_EQ(orientationAsked, 1);
        gl.system()->endFrame();
        window = gl.readWindow();
        ASSERT_EQ(view.fillDoidLabels(volume, 100.0 * 100.0, labels, 4), 1);
        // Slot 0 carries tvpDoid 10, whose doid is 2010.
        EXPECT_EQ(labels[0].doid, 2010u);
        EXPECT_NEAR(labels[0].x, 1.5, 0.2);
        EXPECT_NEAR(labels[0].z, -6.0, 0.2);
        // Nearer than the person: not listed.
        EXPECT_EQ(view.fillDoidLabels(volume, 5.0 * 5.0, labels, 4), 0);
        view.renderSystemStopping();
        EXPECT_FALSE(scene.manager->hasRenderData());
    }
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    const std::string golden = CompareWithGolden(Crop(window, 200, 40, 70, 120), 70, 120, "dummy-billboard-one-colour");
    EXPECT_TRUE(golden.empty()) << golden;
}

}  // namespace
