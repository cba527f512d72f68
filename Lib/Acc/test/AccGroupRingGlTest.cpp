// The chat groups' rings drawn on Mesa's llvmpipe through the render system's vertex buffers and
// the shared line index buffer, against a golden picture cropped to the rings.
#include "Acc/AccAvatarTracker1.h"
#include "Acc/AccChatMateManager1.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Viewer/PixViewer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingAvatarDirectory.h"
#include "RenReferenceRig.h"
#include "TrackedTestAvatar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0x101820;
// The rings lie in this band of rows (found from the ticks' heights below the camera).
constexpr int CropTop = 72;
constexpr int CropHeight = 32;

struct Scene
{
    // Avatars standing still (x, y, z) by doid.
    std::map<u64, Triple> avatars;
    u64 groupVis = 1;
};

// Two groups in front of and below the camera, 7.5 apart: doids 1 and 2 on the left, 3 and 4 right and further back.
Scene TwoGroups()
{
    Scene s;
    s.avatars = {{1, Triple(-3.0, -1.5, -10.0)}, {2, Triple(-1.0, -1.5, -10.0)},
                 {3, Triple(3.5, -1.5, -16.0)}, {4, Triple(5.5, -1.5, -16.5)}};
    return s;
}

std::vector<u8> Crop(const std::vector<u8>& rgba)
{
    return std::vector<u8>(rgba.begin() + static_cast<long>(CropTop) * W * 4,
                           rgba.begin() + static_cast<long>(CropTop + CropHeight) * W * 4);
}

class AccGroupRingGl : public ::testing::Test
{
protected:
    // Groups the scene's avatars and draws their rings; the whole window, rows top first.
    std::vector<u8> draw(const Scene& scene)
    {
        RenReferenceRig gl;
        why = gl.open(W, H);
        if (!why.empty())
            return {};
        RenderSystem* system = gl.system();
        PixRenSceneContext* context = system->newImmediateRenderer();
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        EnvSetInteger(env, StringId(u"AccGroupVis"), scene.groupVis);
        RecordingAvatarDirectory directory;
        PoxAccAvatarTracker1* trackerOwner = NewAccAvatarTracker1();
        trackerOwner->setEnvironment(env);
        trackerOwner->setAvatarDirectory(&directory);
        trackerOwner->setRunMode(RunModeOperating);
        PoxAccChatMateManager1* mates = NewAccChatMateManager1();
        mates->setMaxAvatars(200);
        mates->setEnvironment(env);
        mates->setRunMode(RunModeOperating);
        std::vector<std::unique_ptr<TrackedTestAvatar>> objects;
        for (auto& [doid, at] : scene.avatars) {
            objects.push_back(std::make_unique<TrackedTestAvatar>(doid));
            trackerOwner->accAvatarTracker()->addAvatar(objects.back().get());
            for (int i = 0; i < 2; ++i)
                trackerOwner->accAvatarTracker()->setAvatarBodyInfo(doid, at, FastOri::identity());
        }
        mates->step();
        std::vector<u8> picture;
        if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
            RenderSettingsBlock settings;
            settings.rendererHandle = r;
            settings.vertexBufferFactory = system->vbufFactory();
            mates->setRenderSettings(settings);
            mates->draw();
            context->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
        mates->deleteMe();
        trackerOwner->deleteMe();
        henv->deleteMe();
        context->deleteMe();
        RenFlushReleasedBuffers();
        return picture;
    }

    std::string why;
};

TEST_F(AccGroupRingGl, TwoGroupsShowTheirRingsInTheirSlotColours)
{
    const std::vector<u8> window = draw(TwoGroups());
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/acc-group-rings.png");
    // Nothing is drawn outside the crop.
    int outside = 0;
    for (int y = 0; y < H; ++y) {
        if (y >= CropTop && y < CropTop + CropHeight)
            continue;
        for (int x = 0; x < W; ++x) {
            const u8* p = &window[(static_cast<size_t>(y) * W + x) * 4];
            if (p[0] != 0x10 || p[1] != 0x18 || p[2] != 0x20)
                ++outside;
        }
    }
    EXPECT_EQ(outside, 0);
    // Both slot colours are there, a pixel or two for each of the 25 ticks: group 0 (255, 155, 155)
    // and group 1 (155, 255, 155).
    int pink = 0, green = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        pink += window[i] == 255 && window[i + 1] == 155 && window[i + 2] == 155;
        green += window[i] == 155 && window[i + 1] == 255 && window[i + 2] == 155;
    }
    EXPECT_GE(pink, 20);
    EXPECT_GE(green, 20);
    const std::string golden = CompareWithGolden(Crop(window), W, CropHeight, "acc-group-rings");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(AccGroupRingGl, WrongPicturesFailTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    // The second group one unit further right: its ticks move.
    Scene moved = TwoGroups();
    moved.avatars[3] = Triple(4.5, -1.5, -16.0);
    moved.avatars[4] = Triple(6.5, -1.5, -16.5);
    const std::vector<u8> shifted = draw(moved);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(shifted.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(Crop(shifted), W, CropHeight, "acc-group-rings").empty());

    // With "AccGroupVis" 0 nothing is drawn.
    Scene hidden = TwoGroups();
    hidden.groupVis = 0;
    const std::vector<u8> blank = draw(hidden);
    ASSERT_EQ(blank.size(), static_cast<size_t>(W * H * 4));
    int drawn = 0;
    for (size_t i = 0; i < blank.size(); i += 4)
        drawn += blank[i] != 0x10 || blank[i + 1] != 0x18 || blank[i + 2] != 0x20;
    EXPECT_EQ(drawn, 0);
    EXPECT_FALSE(CompareWithGolden(Crop(blank), W, CropHeight, "acc-group-rings").empty());
}

} // namespace
