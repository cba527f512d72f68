// The hoverpack's debug picture drawn by the render system's immediate renderer on Mesa's llvmpipe
// (surfaceless EGL) under a white ambient light, compared with its golden: the hanging ball, the
// board ball (red while not latched), the line between them, the lift field from the ground below
// and the board, tilted toward the camera.
#include "Hoverpack/HoverpackViewable.h"

#include "Hoverpack/HoverpackRecords.h"

#include "DebugPictureFrame.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingHoverVehicleLinks.h"
#include "ScriptConfigTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 240;
constexpr int H = 180;
// The pack's part of the view: x 60 to 180, y 20 to 170.
constexpr int X0 = 60, Y0 = 20, CW = 120, CH = 150;

const Triple kBoard(0.0, 0.6, -6.0);
const Triple kHang(0.3, -0.6, -6.0);

const u8* PixelOf(const std::vector<u8>& rgba, const Triple& p) { return DebugPicturePixel(rgba, W, H, p); }

std::vector<u8> Crop(const std::vector<u8>& frame) { return DebugPictureCrop(frame, W, X0, Y0, CW, CH); }

struct Pack
{
    explicit Pack(bool latched)
    {
        link.config = script.make("{ renderDebug = 1, boardBallRadius = 0.3, hangingBallRadius = 0.2,"
                                  " boardBallHeightAboveBoard = 0.2, boardPrototypeFrontWidth = 0.6,"
                                  " boardPrototypeBackWidth = 0.9, boardPrototypeHeight = 0.25,"
                                  " boardPrototypeTipBack = 0.3, boardPrototypeLength = 2.0,"
                                  " idleFieldDropOffHeight = 0.5, turboFieldHeightMax = 4 }");
        link.ballPositions[0] = kBoard;
        link.ballPositions[1] = kHang;
        link.ground = 1.8;
        HoverpackSimState state;
        state.latched = latched;
        state.cruise = 0.8;
        // The board's up turned 60 degrees toward the camera.
        const double tilt = 60.0 * M_PI / 180.0;
        state.orientation.setRightUpBackward(Triple(1, 0, 0), Triple(0, std::cos(tilt), std::sin(tilt)),
                                             Triple(0, -std::sin(tilt), std::cos(tilt)));
        link.state.assign(reinterpret_cast<const u8*>(&state), reinterpret_cast<const u8*>(&state) + sizeof state);
        view.initialize();
    }

    ScriptConfigTable script;
    RecordingHoverVehicleViewLink link;
    HoverpackViewable view{&link};
};

std::vector<u8> Draw(RenReferenceRig& gl, PixRenSceneContext* scene, Pack& pack)
{
    return DrawDebugPictureFrame(gl, scene, [&](PixRenderer* r) {
        pack.link.renderer = r;
        pack.view.drawDebug();
    });
}

TEST(HoverpackDebugGl, BallsFieldAndBoardOnLlvmpipe)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    PixRenSceneContext* scene = gl.system()->newImmediateRenderer();
    Pack pack(false);
    const std::vector<u8> picture = Draw(gl, scene, pack);
    ASSERT_EQ(picture.size(), static_cast<size_t>(W) * H * 4);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/hoverpack-debug.png");

    // Beside the centre dot, the board ball is red (not latched) and the hanging ball (208, 176,
    // 96), both opaque; far to the side, black.
    const u8* board = PixelOf(picture, Triple(kBoard.x() - 0.2, kBoard.y() + 0.1, kBoard.z() + 0.3));
    EXPECT_EQ(board[0], 255);
    EXPECT_EQ(board[1], 0);
    EXPECT_EQ(board[2], 0);
    const u8* hang = PixelOf(picture, Triple(kHang.x() + 0.12, kHang.y() - 0.05, kHang.z() + 0.2));
    EXPECT_NEAR(hang[0], 208, 1);
    EXPECT_NEAR(hang[1], 176, 1);
    EXPECT_NEAR(hang[2], 96, 1);
    const u8* beside = PixelOf(picture, Triple(-2.5, 0.0, -6.0));
    EXPECT_EQ(beside[0] + beside[1] + beside[2], 0);
    EXPECT_EQ(CompareWithGolden(Crop(picture), CW, CH, "hoverpack_debug"), "");

    // Latched, the board ball turns white, and the picture differs (not while the goldens are
    // being rewritten).
    if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); !update || std::string(update) != "1") {
        Pack latched(true);
        EXPECT_NE(CompareWithGolden(Crop(Draw(gl, scene, latched)), CW, CH, "hoverpack_debug"), "");
    }
    scene->deleteMe();
}

}  // namespace
