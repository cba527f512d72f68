// Several instances of a one-quad model drawn at once by the art helper on Mesa's llvmpipe, 6,000 km
// from the world's centre: the picture covers what plain OpenGL draws of the quads at the
// instances' placements (eye-relative, in double), the same as drawing them one at a time, and not
// what it draws of them half a metre aside.
#include "SwobArt/SwobArtHelper.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "SomLoadRig.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u64 kDoid = 91;
// The camera looks down -z from 9 m in front of the instances.
const Triple kEye(0.0, 6000000.5, 9.0);

int sViewerToken = 0;

StringIdLeaky Name(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text)); }

class SwobArtInstancesGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel());
        henv = NewHashingEnvironment();
        env = henv->environment();
        SetSomAssetManager(models.manager->somFactory(), env);
        SetWobClock(env, &clock);
        SetViewer(env, reinterpret_cast<PixViewer*>(&sViewerToken));
        content = NewContentVp1();
        content->setEnvironment(env);
        content->setDoid(kDoid);
    }
    void TearDown() override
    {
        if (helper != nullptr)
            helper->subthob()->releaseSubthob();
        if (content != nullptr)
            content->deleteMe();
        if (env != nullptr)
            SetViewer(env, nullptr);
        if (henv != nullptr)
            henv->deleteMe();
        if (scene != nullptr)
            scene->deleteMe();
    }

    // A local-only helper of "quad.model", stepped until its model is loaded (at most 20 steps).
    bool loadedHelper()
    {
        helper = NewSwobArtHelper();
        helper->setLocalOnly(true);
        helper->setContentVp1(content);
        PixSubthob* s = helper->subthob();
        s->setEnvironment(env);
        s->setDoid(kDoid);
        s->setDiraType(1);
        SwobArtHelperDasp header{};
        header.code = 32;
        header.header.model.filename = Name(u"quad.model");
        helper->receiveDasp(header);
        s->setRunMode(RunModeOperating);
        for (int i = 0; i < 20; ++i) {
            s->step();
            PixSom* model = helper->somModel();
            if (model != nullptr && model->isLoaded())
                return true;
            if (model != nullptr)
                model->requestDetail(1.0, 1);
            models.settle();
        }
        return false;
    }

    // One frame from the eye, unturned (60 degrees across, 0.5 to 200 m), white and unlit.
    template <typename Draw>
    std::vector<u8> frame(Draw draw)
    {
        if (!system->beginFrame())
            return {};
        PixRenView* view = system->view();
        view->setCamera(&kEye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x404040);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        scene->renderer()->setLightingMode(0);
        draw(scene->renderer());
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }

    // The quads at the instances through fixed-function OpenGL, eye-relative in double, moved by
    // shift; the same camera as frame.
    std::vector<u8> plainGl(const std::vector<SwobArtInstance>& instances, const Triple& shift)
    {
        BeginPlainGlPicture(gl, W, H);
        RenGl.glBegin(GL_TRIANGLES);
        for (const SwobArtInstance& in : instances)
            for (int k : {0, 1, 2, 0, 2, 3}) {
                const Triple& q = PlainGlQuad[k];
                const Triple scaled(q.x() * in.scale.x(), q.y() * in.scale.y(), q.z() * in.scale.z());
                Triple p;
                FastOri::apply(scaled, in.orientation, &p);
                p.add(in.position);
                p.subtract(kEye);
                p.add(shift);
                RenGl.glVertex3d(p.x(), p.y(), p.z());
            }
        RenGl.glEnd();
        return PlainGlPictureRead(gl);
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    SomLoadRig models;
    TestWobClock clock;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ContentVp1* content = nullptr;
    SwobArtHelper* helper = nullptr;
};

TEST_F(SwobArtInstancesGlTest, SeveralInstancesFarFromTheCentreAreDrawnAtTheirPlacements)
{
    ASSERT_TRUE(loadedHelper());
    // Four quads a few metres apart, off the float grid (0.5 m up here): one plain, one turned,
    // one scaled unevenly, one a little nearer.
    FastOri turned;
    turned.setHpr(30.0, 0.0, 0.0);
    std::vector<SwobArtInstance> instances(4);
    instances[0].position = Triple(-3.3, 6000000.2, 0.0);
    instances[1].position = Triple(-1.6, 5999999.45, -0.7);
    instances[1].orientation = turned;
    instances[2].position = Triple(0.35, 6000000.15, 0.0);
    instances[2].scale = Triple(1.5, 0.6, 1.0);
    instances[3].position = Triple(2.2, 5999999.8, 1.3);
    for (SwobArtInstance& in : instances)
        in.distance = Triple::distance(in.position, kEye);

    bool drew = false;
    const std::vector<u8> batch = frame([&](PixRenderer* r) {
        drew = helper->renderInstances(r, instances.data(), u32(instances.size()), nullptr, 0);
    });
    EXPECT_TRUE(drew);
    const std::vector<u8> single = frame([&](PixRenderer* r) {
        for (const SwobArtInstance& in : instances)
            helper->renderInstances(r, &in, 1, nullptr, 0);
    });
    const std::vector<u8> there = plainGl(instances, Triple(0, 0, 0));
    const std::vector<u8> aside = plainGl(instances, Triple(0.5, 0, 0));
    ASSERT_EQ(batch.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(batch, W, H, "/tmp/swob-art-instances.png");
        SavePng(there, W, H, "/tmp/swob-art-instances-gl.png");
    }
    // Ours covers what plain OpenGL drew (within 2 % of its pixels, at most 4 % differing); the
    // picture half a metre aside differs in far more.
    const int covered = PlainGlCoveredCount(there, W, H);
    EXPECT_GT(covered, 600);
    EXPECT_NEAR(PlainGlCoveredCount(batch, W, H), covered, covered / 50);
    EXPECT_LE(PlainGlDiffering(batch, there, W, H), covered / 25);
    EXPECT_GT(PlainGlDiffering(aside, there, W, H), covered / 4);
    // Drawn at once or one at a time: the same picture.
    EXPECT_LE(PlainGlDiffering(batch, single, W, H), covered / 100);
    EXPECT_LE(PlainGlDiffering(single, there, W, H), covered / 25);
}

}  // namespace
