// The ball as the viewer draws it, on Mesa's llvmpipe: its model (a one-quad stand-in) at the
// body's position scaled by the radius, compared with what plain OpenGL draws of the quad there;
// a ball put away stays drawn five seconds; rolling turns the drawn ball about the axis across its
// path by the distance over the radius.
#include "Store/ZamtaBall.h"

#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fx/PiFxDustArc.h"
#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "HostApi/PiWobInteractable.h"
#include "Roviv/RovivSimpleObject.h"
#include "Som/SomAssetManager.h"
#include "SwobArt/SwobArtHelper.h"
#include "Viewer/ViewableHelper1.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "RegisteringViewer.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"
#include "ZamtaBallCopies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using namespace zamta_ball_test;

constexpr int W = 160;
constexpr int H = 120;
constexpr double kRadius = 0.3;
// Straight above the world's centre, so that up is +y and a ball settling on the ground does not
// turn.
const Triple kRest(0, kGround + kRadius, 0);
// The camera looks down -z at the middle of the drawn quad from 1 m.
const Triple kEyeFromBall(0.5 * kRadius, 0.5 * kRadius, 1.0);
// The ball and what lies around it.
const GoldenCrop kCrop{"zamta_ball_at_rest", 40, 20, 80, 80};

class ZamtaBallDrawGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        viewer.renderer = scene->renderer();
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel(1.0));
        FidEnableFidsInThread();
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        copy = std::make_unique<Copy>(&host, 1, [this](PixEnvironment* env) {
            SetSomAssetManager(models.manager->somFactory(), env);
            SetViewer(env, &viewer);
            env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
            env->setVariable(EventQueueEnvName, models.vq.queue(), true);
        });
        host.setSob([this](s64) { copy->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) { copy->receive(r); });
        EdpropPosOrDel placement{};
        placement.position = kRest;
        copy->ball->setEdpropDefaults(placement);
        // The stand-in for the ball's model.
        copy->ball->artHelper()->setModelName(GetStringId(u"quad.model"));
        for (int i = 0; i < 4; ++i) {
            run(1);
            draw();  // the draws ask for the model's detail
            models.settle();
        }
        run(10);
    }
    void TearDown() override
    {
        copy.reset();
        if (scene)
            scene->deleteMe();
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            host.step();
    }
    Triple bodyPosition()
    {
        Triple p;
        copy->ball->body()->posVelSource()->positionAt(&p, host.clock().currentStepNumber);
        return p;
    }
    // One frame of the ball as the viewer draws it, seen from eye, unturned.
    std::vector<u8> draw(const Triple& eye = Triple(0, 0, 0))
    {
        if (!system->beginFrame())
            return {};
        PixRenView* view = system->view();
        view->setCamera(&eye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x404040);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        scene->renderer()->setLightingMode(0);
        if (viewer.viewable != nullptr) {
            viewer.viewable->prerender(eye);
            u8 visible = 1;
            viewer.viewable->render(&visible);
        }
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }
    // The quad at the position with sides of the radius, unturned, through plain OpenGL, relative
    // to the eye.
    std::vector<u8> plainGl(const Triple& at, const Triple& eye)
    {
        BeginPlainGlPicture(gl, W, H);
        RenGl.glBegin(GL_TRIANGLES);
        for (int k : {0, 1, 2, 0, 2, 3}) {
            Triple p(PlainGlQuad[k].x() * kRadius, PlainGlQuad[k].y() * kRadius, 0);
            p.add(at);
            p.subtract(eye);
            RenGl.glVertex3d(p.x(), p.y(), p.z());
        }
        RenGl.glEnd();
        return PlainGlPictureRead(gl);
    }
    PiWobInteractable* interactable()
    {
        return static_cast<PiWobInteractable*>(
            copy->ball->dira()->getInterface(InterfaceStringId<PiWobInteractable>(), -1));
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    RegisteringViewer viewer;
    SomLoadRig models;
    TwoCopyHost host;
    std::unique_ptr<Copy> copy;
};

TEST_F(ZamtaBallDrawGl, TheBallIsDrawnAtTheBodysPositionScaledByItsRadius)
{
    ASSERT_NE(copy->ball->viewableHelper(), nullptr);
    ASSERT_EQ(viewer.viewable, copy->ball->dira()->getInterface(InterfaceStringId<PixViewable>(), -1));
    ASSERT_NE(copy->ball->artHelper()->somModel(), nullptr);
    ASSERT_TRUE(copy->ball->artHelper()->somModel()->isLoaded());
    const Triple at = bodyPosition();
    // Resting on the ground: the radius above it, unturned.
    EXPECT_NEAR(at.y(), kRest.y(), 0.01);
    Triple eye = at;
    eye.add(kEyeFromBall);
    const std::vector<u8> ours = draw(eye);
    const std::vector<u8> there = plainGl(at, eye);
    // A tenth of a metre aside (a third of the ball) is plainly another picture.
    Triple aside = at;
    aside.add(Triple(0.1, 0, 0));
    const std::vector<u8> wrong = plainGl(aside, eye);
    ASSERT_EQ(ours.size(), size_t(W * H * 4));

    const int covered = PlainGlCoveredCount(there, W, H);
    EXPECT_GT(covered, 1000);
    EXPECT_LE(PlainGlDiffering(ours, there, W, H), covered / 25);
    EXPECT_GT(PlainGlDiffering(ours, wrong, W, H), covered / 4);
    // The whole ball lies inside the crop.
    const GoldenCrop all{"", 0, 0, W, H};
    EXPECT_EQ(PlainGlCoveredCount(CropRgba(ours, W, kCrop), kCrop.width, kCrop.height),
              PlainGlCoveredCount(CropRgba(ours, W, all), W, H));
    EXPECT_EQ(CompareWithGolden(CropRgba(ours, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
        EXPECT_NE(CompareWithGolden(CropRgba(wrong, W, kCrop), kCrop.width, kCrop.height, kCrop.name), "");
}

TEST_F(ZamtaBallDrawGl, PutAwayItIsHiddenAfterFiveSeconds)
{
    DswobGrabOwner::Avatar& avatar = copy->avatars.owner.first;
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &avatar));
    run(30);
    PoxViewableHelper1* view = copy->ball->viewableHelper();
    ASSERT_TRUE(view->shown());
    ASSERT_TRUE(interactable()->executeNthInteraction(2, &avatar));
    run(30);
    EXPECT_TRUE(view->shown());
    models.vq.advance(4.9);
    EXPECT_TRUE(view->shown());
    models.vq.advance(0.2);
    EXPECT_FALSE(view->shown());
    // Nothing of it is drawn any more, wherever the camera looks from.
    Triple eye = copy->ball->drawnPosition();
    eye.add(kEyeFromBall);
    EXPECT_EQ(PlainGlCoveredCount(draw(eye), W, H), 0);
}

// The grab helper's display is the ball's second subviewable: its dust arc runs from the ball to
// the avatar that picks it up and then goes out; the floating menu is the grab helper's.
TEST_F(ZamtaBallDrawGl, PickingUpPlaysTheGrabHelpersDustArc)
{
    PoxViewableHelper1* view = copy->ball->viewableHelper();
    EXPECT_EQ(view->numSubviewables(), 2u);
    EXPECT_NE(view->renderDesc(1)->enabled, 0);
    PiFxDustArc* arc = copy->ball->grabHelper()->dustArcEffect();
    ASSERT_NE(arc, nullptr);
    EXPECT_FALSE(arc->isOn());
    DswobGrabOwner::Avatar& avatar = copy->avatars.owner.first;
    auto* menu = static_cast<PixGuiManNotifierSource*>(
        copy->ball->dira()->getInterface(InterfaceStringId<PixGuiManNotifierSource>(), -1));
    ASSERT_EQ(menu, copy->ball->grabHelper()->notifierSource());
    GuiManNotifierRecord entry;
    ASSERT_TRUE(menu->notifier(&avatar, &entry));
    EXPECT_EQ(entry.kind, 2);
    ASSERT_TRUE(interactable()->executeNthInteraction(0, &avatar));
    int onSteps = 0;
    for (int i = 0; i < 60; ++i) {
        run(1);
        draw();
        if (arc->isOn())
            ++onSteps;
    }
    EXPECT_GT(onSteps, 0);
    EXPECT_FALSE(arc->isOn());
    EXPECT_EQ(copy->ball->grabHelper()->localState(), 2);
}

// Rolling without slipping: the point on top moves along the path, so a ball rolling towards +x
// on ground whose up is +y turns about -z by the distance over the radius.
TEST_F(ZamtaBallDrawGl, RollingTurnsTheDrawnBallByDistanceOverRadius)
{
    const Triple start = bodyPosition();
    FastOri before = copy->ball->drawnOrientation();
    EXPECT_TRUE(FastOri::equal(before, FastOri::identity()));
    copy->ball->body()->setPosVel(host.clock().currentStepNumber, start, Triple(1.0, 0, 0));
    double travelled = 0.0;
    Triple last = start;
    for (int i = 0; i < 6; ++i) {
        run(1);
        const Triple now = bodyPosition();
        EXPECT_NEAR(now.y(), start.y(), 1e-6);
        EXPECT_NEAR(now.z(), start.z(), 1e-6);
        EXPECT_GE(now.x(), last.x());
        travelled += now.x() - last.x();
        last = now;
    }
    ASSERT_GT(travelled, 0.05);
    const double angle = travelled / kRadius;
    ASSERT_LT(angle, 3.0);
    Triple top;
    FastOri::apply(Triple(0, 1, 0), copy->ball->drawnOrientation(), &top);
    EXPECT_NEAR(top.x(), std::sin(angle), 2e-3);
    EXPECT_NEAR(top.y(), std::cos(angle), 2e-3);
    EXPECT_NEAR(top.z(), 0.0, 2e-3);
}

}  // namespace
