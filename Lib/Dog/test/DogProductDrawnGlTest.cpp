// The dog made by type name and posed through the framework, drawn on Mesa's llvmpipe: its model's
// posed skeleton as bones seen from the dog's right side, and its eyes drawn by the dog's own eye
// drawing at the model's eye joints, against a golden picture; the clone draws the same dog, while
// the sitting dog or a bone out of place does not match it.
#include "Dog/DogEyes.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"

#include "DogDrawnPair.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "RenReferenceScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0xC8C8C8;

// The copy's pose at the current step, seen from 2.2 to the dog's right of its chest (the dog
// faces +x, its right is +z), a little above it; shift moves one bone's end (the left forearm's).
std::vector<u8> drawDog(DrawnDogs& d, AnimobProductCopy<DogAnimob>& c, std::string* why,
                        const Triple& shift = Triple(0, 0, 0))
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    const SkeletonPoseResult* world = d.pose(c, true);
    DogViewableT* part = DrawnDogs::part(c);
    if (world == nullptr || part == nullptr || part->viewable() == nullptr) {
        *why = "no posed dog";
        return {};
    }
    std::vector<Triple> at(world->positions, world->positions + world->count);
    at[d.joint(c, u"LeftForearm")].add(shift);
    const Triple chest = at[0];
    RenderSystem* system = gl.system();
    PixRenSceneContext* context = system->newImmediateRenderer();
    std::vector<u8> picture;
    if (system->beginFrame()) {
        PixRenView* view = system->view();
        const Triple eye(chest.x(), chest.y() + 0.1, chest.z() + 2.2);
        view->setCamera(&eye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(Clear);
        context->beginScene();
        context->setTint(0xFFFFFF);
        PixRenderer* r = context->renderer();
        RenStateSlot* slot = r->pushState(255);
        r->setTexture(nullptr);
        r->setLightingMode(0);
        r->setTransform(chest, FastOri::identity(), 1.0);
        r->setLineWidth(4.0f);
        r->setColorRgb(0x60, 0x38, 0x18);
        for (u32 j = 0; j < world->count; ++j) {
            const s32 parent = world->templates[j].parent;
            if (parent < 0)
                continue;
            Triple a, b;
            a.setToDifference(at[parent], chest);
            b.setToDifference(at[j], chest);
            r->drawLine(a, b);
        }
        r->popState(slot);

        // The eyes where the model's eye joints are, in the body's frame.
        DogPetAnimator* animator = part->viewable()->animator();
        Triple body;
        FastOri bodyOrientation;
        c.copy.object->viewable()->productHelper()->position(&body);
        c.copy.object->viewable()->productHelper()->orientation(&bodyOrientation);
        const DogPoseInput& input = part->viewable()->poseInput();
        DogEyesToDraw eyes{body,
                           bodyOrientation,
                           input.up,
                           {0, 0, 0},
                           {0, 0, 0},
                           true,
                           animator->bound(),
                           input.attitude,
                           animator->body().eyeRadius * 2,
                           {0, 0, 0}};
        const std::pair<const WChar*, Triple*> sides[2] = {{u"LeftEye", &eyes.leftEye}, {u"RightEye", &eyes.rightEye}};
        for (const auto& [name, out] : sides) {
            Triple offset;
            offset.setToDifference(at[d.joint(c, name)], body);
            FastOri::applyInverse(offset, bodyOrientation, out);
        }
        DogRendererCanvas canvas(r);
        DogDrawEyes(&canvas, eyes);
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    context->deleteMe();
    RenFlushReleasedBuffers();
    return picture;
}

int darkPixels(const std::vector<u8>& rgba)
{
    int n = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        n += rgba[i] < 0x80;
    return n;
}

TEST(DogProductDrawnGl, TheStandingDogOnBothCopies)
{
    DrawnDogs d;
    d.steps(20);
    std::string why;
    const std::vector<u8> sob = drawDog(d, d.dogs.sob, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(sob.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(sob, W, H, "/tmp/dog-posed-standing.png");
    EXPECT_GT(darkPixels(sob), 300);
    const std::string golden = CompareWithGolden(sob, W, H, "dog-posed-standing");
    EXPECT_TRUE(golden.empty()) << golden;
    const std::vector<u8> clone = drawDog(d, d.dogs.clone, &why);
    ASSERT_EQ(clone.size(), sob.size());
    EXPECT_TRUE(CompareWithGolden(clone, W, H, "dog-posed-standing").empty());
}

TEST(DogProductDrawnGl, ABoneOutOfPlaceOrTheSittingDogFailsTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    DrawnDogs d;
    d.steps(20);
    std::string why;
    const std::vector<u8> shifted = drawDog(d, d.dogs.sob, &why, Triple(0.05, 0, 0));
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(shifted, W, H, "/tmp/dog-posed-shifted.png");
    EXPECT_FALSE(CompareWithGolden(shifted, W, H, "dog-posed-standing").empty());

    DogChatCommandRecord sit;
    sit.command = ChatSit;
    sit.chatterDoid = 0x1000700;
    sit.decided = true;
    sit.intensity = 1.0;
    ASSERT_NE(d.dogs.request(DogMessageChatCommand, &sit, sit.chatterDoid), 0);
    d.steps(40);
    const std::vector<u8> sitting = drawDog(d, d.dogs.clone, &why);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(sitting, W, H, "/tmp/dog-posed-sitting.png");
    EXPECT_FALSE(CompareWithGolden(sitting, W, H, "dog-posed-standing").empty());
}

}  // namespace
