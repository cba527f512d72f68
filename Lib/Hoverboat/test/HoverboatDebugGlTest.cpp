// The hoverboat's debug picture drawn by the render system's immediate renderer on Mesa's llvmpipe
// (surfaceless EGL) under a white ambient light, compared with its golden: the three balls, the
// hull with its inside and rim, and the engine box, half transparent, of a boat tilted toward the
// camera.
#include "Hoverboat/HoverboatViewable.h"


#include "DebugPictureFrame.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingHoverVehicleLinks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 240;
constexpr int H = 180;

// The boat 7.5 in front of the camera and 0.3 above it, its up turned 55 degrees toward the camera.
const Triple kPosition(0.0, 0.3, -7.5);
const double kTilt = 55.0 * M_PI / 180.0;
const Triple kRight(1, 0, 0), kUp(0, std::cos(kTilt), std::sin(kTilt)), kBack(0, -std::sin(kTilt), std::cos(kTilt));

Triple OnBoat(double x, double y, double z)
{
    Triple p = kPosition;
    p.addScaled(kRight, x);
    p.addScaled(kUp, y);
    p.addScaled(kBack, z);
    return p;
}

const u8* PixelOf(const std::vector<u8>& rgba, const Triple& p) { return DebugPicturePixel(rgba, W, H, p); }

// The boat's part of the view: x 70 to 170, y 40 to 150.
constexpr int X0 = 70, Y0 = 40, CW = 100, CH = 110;

std::vector<u8> Crop(const std::vector<u8>& frame) { return DebugPictureCrop(frame, W, X0, Y0, CW, CH); }

struct Boat
{
    explicit Boat(double engineBack)
    {
        params.frontBallRadius = 0.3;
        params.rearBallRadius = 0.45;
        params.debugBoatWidth = 2.0;
        params.debugBoatHeight = 1.0;
        params.debugBoatLength = 4.0;
        params.debugBoatThickness = 0.2;
        params.debugBoatXOffset = 0.0;
        params.debugBoatYOffset = 0.0;
        params.debugBoatZOffset = 0.0;
        params.debugBoatEngineWidth = 0.8;
        params.debugBoatEngineHeight = 0.6;
        params.debugBoatEngineLength = 0.5;
        params.debugBoatEngineXOffset = 0.0;
        params.debugBoatEngineYOffset = 0.0;
        params.debugBoatEngineZOffset = engineBack;
        params.debugRenderHud = 0;
        for (u32 k = 0; k < 3; ++k)
            block.balls[k] = k;
        link.setShared(block);
        link.setParams(params);
        link.ballPositions[HoverboatFrontLeftBall] = OnBoat(-1.0, -0.3, -1.5);
        link.ballPositions[HoverboatFrontRightBall] = OnBoat(1.0, -0.3, -1.5);
        link.ballPositions[HoverboatRearBall] = OnBoat(0.0, -0.45, 1.5);
        link.position = kPosition;
        link.orientation.setRightUpBackward(kRight, kUp, kBack);
        view.initialize();
    }

    HoverboatParams params;
    HoverboatSharedBlock block;
    RecordingHoverVehicleViewLink link;
    HoverboatViewable view{&link};
};

std::vector<u8> Draw(RenReferenceRig& gl, PixRenSceneContext* scene, Boat& boat)
{
    return DrawDebugPictureFrame(gl, scene, [&](PixRenderer* r) {
        boat.link.renderer = r;
        boat.view.step();
    });
}

TEST(HoverboatDebugGl, BallsHullAndEngineOnLlvmpipe)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    PixRenSceneContext* scene = gl.system()->newImmediateRenderer();
    Boat boat(1.6);
    const std::vector<u8> picture = Draw(gl, scene, boat);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W) * H * 4);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/hoverboat-debug.png");

    // The front balls, in front of nothing: their colour (208, 176, 96) half over black. The hull's
    // faces turned away from the camera (its floor seen from above) are not drawn.
    for (u32 k : {HoverboatFrontLeftBall, HoverboatFrontRightBall}) {
        const u8* ball = PixelOf(picture, boat.link.ballPositions[k]);
        EXPECT_NEAR(ball[0], 104, 2) << k;
        EXPECT_NEAR(ball[1], 88, 2) << k;
        EXPECT_NEAR(ball[2], 48, 2) << k;
    }
    // Beside the hull: black.
    const u8* beside = PixelOf(picture, OnBoat(2.0, 0.0, 0.0));
    EXPECT_EQ(beside[0] + beside[1] + beside[2], 0);
    EXPECT_EQ(CompareWithGolden(Crop(picture), CW, CH, "hoverboat_debug"), "");

    // The engine box moved forward by a third of the hull is seen (not while the goldens are
    // being rewritten).
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1") {
        Boat moved(0.3);
        EXPECT_NE(CompareWithGolden(Crop(Draw(gl, scene, moved)), CW, CH, "hoverboat_debug"), "");
    }
    scene->deleteMe();
}

}  // namespace
