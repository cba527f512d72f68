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
    bool drawFromEye(PixViewable* viewable, const Triple& eye) { return ObstacleSceneFrame(system, scene, viewable, eye); }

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
        if (!std::getenv("ZAMTA_UPDATE_GOLDENS"))
            EXPECT_NE(CompareWithGolden(aside, W, H, golden), "");
    }
    std::vector<u8> plainGlPicture() { return PlainGlPictureRead(gl); }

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
            EXPECT_TRUE(drawFromEye(viewer.viewable, ObstacleQuadEye));  // the draws ask for the detail
            models.settle();
            host.step();
        }
        EXPECT_TRUE(rig.obstacle->modelTypeShown(0));
    }
    // One frame from the quad camera, read into picture when given; the reasons for not drawing
    // it logged meanwhile.
    std::vector<std::string> drawLoggingReasons(PixViewable* viewable, std::vector<u8>* picture = nullptr)
    {
        TestLogCapture log(u"Obstacle");
        EXPECT_TRUE(drawFromEye(viewable, ObstacleQuadEye));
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
