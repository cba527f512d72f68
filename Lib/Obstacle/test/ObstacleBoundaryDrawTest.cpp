// The activity boundary in the obstacle's own frame, on Mesa's llvmpipe: while it is shown the
// rope runs round the posts (drawn once, on the first post's turn, in the obstacle's frame
// unturned), the posts stand at the corners and the model in the middle; hidden, or while the
// posts' model is missing, no rope is drawn.
#include "Obstacle/Obstacle.h"

#include "Obstacle/ObstacleBoundaryRope.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/RenVbufFactory.h"
#include "Zone/ZoneMan.h"

#include "NarrowText.h"
#include "ObstacleGlPicture.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingMaterialFactory.h"
#include "RecordingRenderer.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kSide = 10.0;
constexpr double kRopeHeight = 0.2;  // 1 m above the posts' feet
constexpr double kThickness = 0.3;
constexpr double kPostSide = 0.5;

class ObstacleBoundaryDraw : public ObstacleQuadPicture
{
protected:
    struct Shown
    {
        std::vector<u8> picture;
        FastOri orientation = FastOri::identity();
        std::vector<Triple> posts;
        std::vector<std::string> reasons;
        // One frame through a recording renderer: the bundles drawn and the placements set.
        int ropeDraws = 0;
        std::vector<std::string> placements;
        // The names of the materials the rope was drawn with ("" without one).
        std::vector<std::string> ropeMaterials;
        bool ropeBuilt = false;
    };
    // A single quad with a square boundary of side 10 (shown or not) whose posts are the small
    // quad "post.model" (or a model that is not there), seen from the quad camera; the last frame
    // is drawn once more through a recording renderer when one is given (materials made by the
    // recording factory).
    Shown show(bool boundary, const char16_t* postModel = u"post.model", RecordingRenderer* recording = nullptr,
               RecordingMaterialFactory* materials = nullptr)
    {
        Shown out;
        SomLoadRig models;
        putQuadModel(models, 1.0);
        models.files.putFile(u"/Resources/post.model", PlainGlQuadModel(kPostSide));
        SceneViewer viewer;
        // The viewable takes its renderer when it is registered.
        viewer.renderer = recording;
        {
            TwoCopyHost host;
            ZoneMan1 zones;
            ObstacleRig rig(&host, 77, ObstacleSob);
            SetZoneMan(zones.zoneMan(), rig.env->environment());
            if (materials != nullptr)
                rig.env->environment()->setVariable(MaterialFactoryEnvName,
                                                    static_cast<PixMaterialFactory*>(materials));
            start(host, rig, models, viewer);
            ObstacleDasp extras = Arm(37);
            extras.activobExtras.showActivobBoundary = boundary ? 1 : 0;
            EXPECT_TRUE(rig.receive(extras));
            ObstacleDasp config = ObstacleQuadGroup(1);
            config.config.useActivob = 1;
            config.config.activobExtras.zoneBoundaryType = 2;
            ObstacleDaspSquare& q = config.config.activobExtras.square;
            q.sideLength = kSide;
            q.cornerModel.filename = Leaky(postModel);
            q.ropeHeight = kRopeHeight;
            q.ropeThickness = kThickness;
            q.ropeUvScale = 0.05;
            placeQuad(host, rig, models, viewer, config);
            out.orientation = rig.obstacle->layout().poses[0].orientation;
            for (int i = 0; i < 4; ++i)
                if (ObstacleTrampoline* post = rig.obstacle->cornerMarker(i)) {
                    Triple at;
                    post->pose(&at, nullptr);
                    out.posts.push_back(at);
                }
            ObstacleBoundaryRope* rope = rig.obstacle->boundaryRope();
            out.ropeBuilt = rope != nullptr && rope->renderItem() != nullptr;
            // The reasons are logged at the step whose low 8 bits with the doid's are 0.
            host.clock().currentStepNumber = 1024 - 77;
            out.reasons = drawLoggingReasons(viewer, &out.picture);
            if (recording != nullptr) {
                recording->draws.clear();
                recording->shapes.clear();
                u8 visible = 1;
                viewer.viewable->render(&visible);
                for (const RecordingRenderer::Draw& d : recording->draws)
                    if (out.ropeBuilt && d.bundle == rope->renderItem()->asBbuf()) {
                        ++out.ropeDraws;
                        out.ropeMaterials.push_back(d.material != nullptr ? NarrowText(d.material->name()) : "");
                    }
                out.placements = recording->shapes;
            }
        }
        RenFlushReleasedBuffers();
        scene->deleteMe();
        scene = system->newImmediateRenderer();
        return out;
    }

    // Plain OpenGL of what the boundary shows: the quad at the obstacle, the posts' quads at the
    // corners and, when rope is set, the strip once round the corners 0, 1, 2, 3 and back, from
    // 1 m (0.2 x 5) above each corner to 0.3 m higher; all moved by shift.
    std::vector<u8> expected(const FastOri& ori, bool posts, bool rope, const Triple& shift)
    {
        // Half side h along the obstacle's right R and backward B axes: P + (R + B) h,
        // P + (R - B) h, P - (R + B) h, P - (R - B) h.
        const double h = kSide / 2;
        Triple right;
        Triple back;
        FastOri::apply(Triple(1, 0, 0), ori, &right);
        FastOri::apply(Triple(0, 0, 1), ori, &back);
        Triple corners[4];
        const double signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            corners[i] = ObstacleQuadPlace;
            corners[i].addScaled(right, signs[i][0] * h);
            corners[i].addScaled(back, signs[i][1] * h);
        }
        auto vertex = [&](const Triple& world) {
            Triple p = world;
            p.subtract(ObstacleQuadEye);
            p.add(shift);
            RenGl.glVertex3d(p.x(), p.y(), p.z());
        };
        beginPlainGl();
        RenGl.glBegin(GL_TRIANGLES);
        std::vector<std::pair<Triple, double>> quads{{ObstacleQuadPlace, 1.0}};
        if (posts)
            for (const Triple& c : corners)
                quads.emplace_back(c, kPostSide);
        for (const auto& [at, side] : quads)
            for (int k : {0, 1, 2, 0, 2, 3}) {
                Triple p;
                FastOri::apply(Triple(PlainGlQuad[k].x() * side, PlainGlQuad[k].y() * side, 0), ori, &p);
                p.add(at);
                vertex(p);
            }
        RenGl.glEnd();
        if (rope) {
            // Up is +y at the obstacle's place on the y axis.
            const int order[9] = {0, 1, 2, 3, 0, 3, 2, 1, 0};
            RenGl.glBegin(GL_TRIANGLE_STRIP);
            for (int i : order) {
                Triple lower = corners[i];
                lower.addScaled(Triple(0, 1, 0), kRopeHeight * 5.0);
                Triple upper = lower;
                upper.addScaled(Triple(0, 1, 0), kThickness);
                vertex(lower);
                vertex(upper);
            }
            RenGl.glEnd();
        }
        return plainGlPicture();
    }
};

TEST_F(ObstacleBoundaryDraw, AShownBoundaryDrawsItsRopeRoundThePosts)
{
    const Shown s = show(true);
    ASSERT_TRUE(s.ropeBuilt);
    ASSERT_EQ(s.posts.size(), 4u);
    EXPECT_TRUE(s.reasons.empty());
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(s.picture, W, H, "/tmp/obstacle-boundary.png");
    const std::vector<u8> there = expected(s.orientation, true, true, Triple(0, 0, 0));
    const std::vector<u8> aside = expected(s.orientation, true, true, Triple(0, 0.5, 0));
    expectPicture(s.picture, there, aside, "obstacle-boundary");
    // Without its rope the picture is plainly another.
    const std::vector<u8> bare = expected(s.orientation, true, false, Triple(0, 0, 0));
    EXPECT_GT(ObstaclePictureDiffering(s.picture, bare), ObstaclePictureCoveredCount(there) / 4);
    if (!std::getenv("ZAMTA_UPDATE_GOLDENS")) {
        EXPECT_NE(CompareWithGolden(bare, W, H, "obstacle-boundary"), "");
    }
}

TEST_F(ObstacleBoundaryDraw, TheRopeIsDrawnOnceAFrameInTheObstaclesFrame)
{
    // Shown: one draw of the rope a frame with its material, at the obstacle's place, unturned and
    // unscaled (the quad and the posts are placed by their own transforms); hidden or with posts
    // not ready: none.
    struct Case
    {
        bool boundary;
        const char16_t* postModel;
        int draws;
    };
    for (const Case& c :
         {Case{true, u"post.model", 1}, Case{false, u"post.model", 0}, Case{true, u"missing.model", 0}}) {
        RecordingMaterialFactory materials;
        RecordingRenderer recording;
        const Shown s = show(c.boundary, c.postModel, &recording, &materials);
        EXPECT_EQ(s.ropeDraws, c.draws) << c.boundary << NarrowText(c.postModel);
        // Without a texture of its own, the posts' rope texture.
        EXPECT_EQ(s.ropeMaterials, std::vector<std::string>(c.draws, "tv/t060tv_minorpostwithropes.jpg"));
        EXPECT_EQ(std::count(s.placements.begin(), s.placements.end(), "transform 0,6e+06,0 identity s1"), c.draws)
            << ::testing::PrintToString(s.placements);
    }
}

TEST_F(ObstacleBoundaryDraw, AHiddenBoundaryShowsTheModelAlone)
{
    const Shown s = show(false);
    EXPECT_TRUE(s.posts.empty());
    const std::vector<u8> alone = expected(s.orientation, false, false, Triple(0, 0, 0));
    const std::vector<u8> roped = expected(s.orientation, true, true, Triple(0, 0, 0));
    const int covered = ObstaclePictureCoveredCount(alone);
    ASSERT_GT(covered, 100);
    EXPECT_LE(ObstaclePictureDiffering(s.picture, alone), covered / 25);
    EXPECT_GT(ObstaclePictureDiffering(s.picture, roped), covered);
}

TEST_F(ObstacleBoundaryDraw, PostsWithoutTheirModelDrawNoRope)
{
    // The rope stands built, but its post is not ready: it is reported, and no rope is drawn.
    const Shown s = show(true, u"missing.model");
    ASSERT_TRUE(s.ropeBuilt);
    ASSERT_EQ(s.posts.size(), 4u);
    std::vector<std::string> reasons;
    for (int i = 1; i <= 4; ++i)
        reasons.push_back("Obstacle: doid 77, didn't render obstaclette " + std::to_string(i) +
                          " because: colliding model unavailable.\n");
    EXPECT_EQ(s.reasons, reasons);
    const std::vector<u8> alone = expected(s.orientation, false, false, Triple(0, 0, 0));
    EXPECT_LE(ObstaclePictureDiffering(s.picture, alone), ObstaclePictureCoveredCount(alone) / 25);
}

}  // namespace
