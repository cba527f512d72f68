// The boundary rope as the renderer draws it on Mesa's llvmpipe: its render item over the window's
// buffers covers what fixed-function OpenGL draws for the same strip, and matches the golden.
#include "Obstacle/ObstacleBoundaryRope.h"

#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"

#include "ObstacleGlPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Triple kEye(0.0, 0.0, 0.0);
// The obstacle 25 m ahead and 5 m below the eye; posts at the corners of a square of side 10.
const Triple kObstacle(0.0, -5.0, -25.0);

ObstacleRopeSettings Settings()
{
    ObstacleRopeSettings s;
    s.sideLength = 10.0;
    s.ropeHeight = 0.2;
    s.ropeThickness = 0.6;
    s.ropeUvScale = 0.05;
    return s;
}

void Posts(Triple out[4])
{
    const double corner[4][2] = {{5, 5}, {5, -5}, {-5, -5}, {-5, 5}};
    for (int i = 0; i < 4; ++i)
        out[i] = Triple(kObstacle.x() + corner[i][0], kObstacle.y(), kObstacle.z() + corner[i][1]);
}

class ObstacleRopeImage : public ObstacleGlPicture
{
protected:
    // The rope's render item drawn in the obstacle's frame, unlit and untextured.
    std::vector<u8> drawRope(ObstacleBoundaryRope& rope)
    {
        EXPECT_TRUE(system->beginFrame());
        PixRenView* view = system->view();
        view->setCamera(&kEye, &FastOri::identity());
        view->setNearFar(0.5, 200);
        view->setFieldOfView(60);
        view->clearColorAndDepth(0x404040);
        scene->beginScene();
        scene->setTint(0xFFFFFF);
        PixRenderer* r = scene->renderer();
        r->setLightingMode(0);
        r->setCullBackFaces(false);
        RenStateSlot* saved = r->pushState(0);
        r->setTransform(kObstacle, FastOri::identity(), 1.0);
        r->drawBbuf(rope.renderItem()->asBbuf());
        r->popState(saved);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }
    // The same strip through fixed-function OpenGL, moved by shift.
    std::vector<u8> plainRope(const Triple& shift)
    {
        Triple posts[4];
        Posts(posts);
        ObstacleRopeVertex v[ObstacleRopeVertexCount];
        ObstacleRopeVertices(posts, kObstacle, Triple(0, 1, 0), Settings(), v);
        beginPlainGl();
        RenGl.glBegin(GL_TRIANGLE_STRIP);
        for (const ObstacleRopeVertex& x : v)
            RenGl.glVertex3d(x.x + kObstacle.x() + shift.x(), x.y + kObstacle.y() + shift.y(),
                             x.z + kObstacle.z() + shift.z());
        RenGl.glEnd();
        return plainGlPicture();
    }
};

TEST_F(ObstacleRopeImage, TheRopeIsABandRoundThePosts)
{
    std::vector<u8> ours;
    {
        ObstacleBoundaryRope rope;
        Triple posts[4];
        Posts(posts);
        ASSERT_TRUE(rope.build(system->vbufFactory(), nullptr, posts, kObstacle, Triple(0, 1, 0), Settings(), u""));
        ASSERT_NE(rope.renderItem(), nullptr);
        ours = drawRope(rope);
    }
    RenFlushReleasedBuffers();
    const std::vector<u8> there = plainRope(Triple(0, 0, 0));
    const std::vector<u8> aside = plainRope(Triple(2, 0, 0));
    expectPicture(ours, there, aside, "obstacle-rope");
}

}  // namespace
