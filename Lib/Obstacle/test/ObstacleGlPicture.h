// Pictures of obstacles on Mesa's llvmpipe: a 160 x 120 window with an immediate renderer over its
// render system, the reference frame's camera for plain OpenGL, and the pixels a picture covers
// (anything but the grey background).
#pragma once

#include "GoldenImage.h"
#include "NarrowText.h"
#include "PeerSkip.h"
#include "PlainGlPicture.h"
#include "RecordingViewer.h"
#include "RenReferenceRig.h"
#include "ObstacleQuadScene.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"

#include "Env/EnvAccessors.h"
#include "Som/SomAssetManager.h"
#include "Tex/TexAssetManager.h"

#include "FixedCameraView.h"
#include "MemFs/MemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int ObstaclePictureWidth = 160;
constexpr int ObstaclePictureHeight = 120;

inline bool ObstaclePictureCovered(const std::vector<u8>& rgba, int x, int y)
{
    return PlainGlCovered(rgba, ObstaclePictureWidth, x, y);
}

// Pixels covered in one picture and not the other.
inline int ObstaclePictureDiffering(const std::vector<u8>& a, const std::vector<u8>& b)
{
    return PlainGlDiffering(a, b, ObstaclePictureWidth, ObstaclePictureHeight);
}

inline int ObstaclePictureCoveredCount(const std::vector<u8>& a)
{
    return PlainGlCoveredCount(a, ObstaclePictureWidth, ObstaclePictureHeight);
}

class ObstacleGlPicture : public ::testing::Test
{
protected:
    static constexpr int W = ObstaclePictureWidth;
    static constexpr int H = ObstaclePictureHeight;

    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
    }
    void TearDown() override
    {
        if (scene)
            scene->deleteMe();
    }

    // One frame of the viewable seen from eye, unturned, as the viewer draws it.
    bool drawFromEye(SceneViewer& viewer, const Triple& eye, u8 drawModels = 1)
    {
        return ObstacleSceneFrame(system, scene, viewer, eye, drawModels);
    }

    // Fixed-function OpenGL with the reference frame's camera at the origin looking down -z (60
    // degrees across, 0.5 to 200 m), white, unlit, untextured, cleared to the grey background;
    // the caller draws eye-relative triangles, then reads the window with plainGlPicture.
    void beginPlainGl() { BeginPlainGlPicture(gl, W, H); }
    // Ours covers what plain OpenGL drew there (within 2 % of its pixels, at most 4 % differing)
    // and matches the golden; the picture one unit aside is plainly another and fails the golden
    // (not while goldens are rewritten).
    void expectPicture(const std::vector<u8>& ours, const std::vector<u8>& there, const std::vector<u8>& aside,
                       const char* golden)
    {
        const int covered = ObstaclePictureCoveredCount(there);
        EXPECT_GT(covered, 300);
        EXPECT_NEAR(ObstaclePictureCoveredCount(ours), covered, covered / 50);
        EXPECT_LE(ObstaclePictureDiffering(ours, there), covered / 25);
        EXPECT_GT(ObstaclePictureDiffering(ours, aside), covered / 4);
        EXPECT_EQ(CompareWithGolden(ours, W, H, golden), "");
        if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
            EXPECT_NE(CompareWithGolden(aside, W, H, golden), "");
        }
    }
    std::vector<u8> plainGlPicture() { return PlainGlPictureRead(gl); }

    // Effects drawn through the viewer: their quads face the camera at eye, their buffers are
    // this window's, and their pictures come from `pictures` through a texture manager on this
    // window's textures (let go with endEffects).
    PoxTexAssetManager* startEffects(SceneViewer& viewer, FixedCameraView& camera, const Triple& eye, PixEnvironment* env,
                                     MemFileSystem* pictures, PiEventQueue* queue)
    {
        camera.position = eye;
        viewer.viewProvider = &camera;
        viewer.vertexBuffers = system->vbufFactory();
        SetLocalFileSystem(env, pictures);
        PoxTexAssetManager* textures = NewTexAssetManager();
        textures->setEventQueue(queue);
        textures->setTextureFactory(system->textureFactory());
        textures->setEnvironment(env);
        textures->setRunMode(RunModeOperating);
        viewer.textureService = textures->manager();
        return textures;
    }
    // The obstacle ended, then the textures its effects drew with.
    void endEffects(ObstacleRig& rig, SceneViewer& viewer, PoxTexAssetManager* textures)
    {
        rig.obstacle->setRunMode(RunModeReboot);
        rig.obstacle->deleteMe();
        rig.obstacle = nullptr;
        viewer.textureService = nullptr;
        textures->checkPurge();
        textures->deleteMe();
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
};

// Obstacles showing the quad model of PlainGlPicture.h, and plain OpenGL of the quads.
class ObstacleQuadPicture : public ObstacleGlPicture
{
protected:
    // The quad model (sides scaled by side) loaded with graphics on this window's buffers.
    void putQuadModel(SomLoadRig& models, double side)
    {
        models.manager->setVbufFactory(system->vbufFactory());
        models.manager->setGraphicsEnabled(true);
        models.files.putFile(u"/Resources/quad.model", PlainGlQuadModel(side));
    }
    // The obstacle operating with the models, the viewer and this window's buffer factory.
    void start(TwoCopyHost& host, ObstacleRig& rig, SomLoadRig& models, SceneViewer& viewer)
    {
        viewer.scene = scene;
        PixEnvironment* env = rig.env->environment();
        SetSomAssetManager(models.manager->somFactory(), env);
        SetViewer(env, &viewer);
        env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
        rig.connect();
        host.setSob([&rig](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
    }
    // The quad's configuration received, the obstacle placed at ObstacleQuadPlace and drawn from
    // the quad camera until its model has loaded.
    void placeQuad(TwoCopyHost& host, ObstacleRig& rig, SomLoadRig& models, SceneViewer& viewer,
                   const ObstacleDasp& config)
    {
        EXPECT_TRUE(rig.receive(config));
        EXPECT_TRUE(rig.receive(ObstacleQuadArt()));
        rig.obstacle->setPositionAndCarrier(ObstacleQuadPlace, 0);
        host.step();
        host.step();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye));  // the draws ask for the detail
            models.settle();
            host.step();
        }
        EXPECT_TRUE(rig.obstacle->modelTypeShown(0));
    }
    // One frame from the quad camera (a pass that draws models unless told), read into picture
    // when given; the reasons for not drawing it logged meanwhile.
    std::vector<std::string> drawLoggingReasons(SceneViewer& viewer, std::vector<u8>* picture = nullptr,
                                                u8 drawModels = 1)
    {
        TestLogCapture log(u"Obstacle");
        EXPECT_TRUE(drawFromEye(viewer, ObstacleQuadEye, drawModels));
        if (picture != nullptr)
            *picture = gl.readWindow();
        std::vector<std::string> reasons;
        for (const TestLogCapture::Line& l : log.lines)
            if (l.message.find(u"didn't render") != std::u16string::npos)
                reasons.push_back(NarrowText(l.message.c_str()));
        return reasons;
    }
    // The quads (sides scaled by side) at the poses through fixed-function OpenGL, moved by shift,
    // relative to the eye.
    std::vector<u8> plainGl(const std::vector<std::pair<Triple, FastOri>>& poses, const Triple& shift,
                            const Triple& eye = ObstacleQuadEye, double side = 1.0)
    {
        beginPlainGl();
        RenGl.glBegin(GL_TRIANGLES);
        for (const auto& [at, ori] : poses)
            for (int k : {0, 1, 2, 0, 2, 3}) {
                Triple p;
                const Triple corner(PlainGlQuad[k].x() * side, PlainGlQuad[k].y() * side, PlainGlQuad[k].z());
                FastOri::apply(corner, ori, &p);
                p.add(at);
                p.subtract(eye);
                p.add(shift);
                RenGl.glVertex3d(p.x(), p.y(), p.z());
            }
        RenGl.glEnd();
        return plainGlPicture();
    }
};
