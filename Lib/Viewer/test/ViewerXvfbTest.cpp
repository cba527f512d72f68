// The viewer drawn by the Qt window painter under Xvfb on Mesa's llvmpipe: the painter's own frame
// (begin, the viewer's scene painter, end, present) shows the headless tests' scene in the frame
// window, the same picture as their golden, and the veil hides it.
#include "ViewerGlScene.h"

#include "UiQt/test/XvfbGlFrame.h"

#include "GoldenImage.h"
#include "RecordingEventQueue.h"
#include "RunInChild.h"
#include "VirtualClock.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = ViewerGlSceneWidth, H = ViewerGlSceneHeight;

std::string Rgb(u32 rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

std::string TheViewerThroughTheQtPainter()
{
    XvfbGlFrame rig;
    if (std::string failed = rig.start(W, H, 40, 30); !failed.empty()) return failed;
    UiQtRenUiWindowPainter* painter = rig.painter;
    PixRenderSystem* system = painter->renderer();
    if (system == nullptr) return "the painter has no render system";

    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    ViewerGlScene scene;
    scene.start(rig.environment->environment(), system, system->textureFactory(), &clock, &queue);
    painter->setScenePainter(scene.setup->scenePainter());
    PixViewerStats* stats = scene.setup->viewer()->stats();
    const u32 before = stats->renderCount();

    std::string failed;
    painter->repaintAll();
    std::vector<u8> shown = rig.shownClientArea(W, H);
    if (stats->renderCount() != before + 1) failed = "the painter's frame did not reach the viewer once";
    if (failed.empty() && shown.empty()) failed = "grabbed another size";
    if (failed.empty()) {
        if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
            SavePng(shown, W, H, std::string(dir) + "/viewer-scene-xvfb.png");
        failed = CompareWithGolden(shown, W, H, "viewer_scene");
    }

    // Without the blended viewable the window's picture no longer matches.
    if (failed.empty()) {
        scene.blended.helper->setShown(false, 0.0);
        painter->repaintAll();
        shown = rig.shownClientArea(W, H);
        if (shown.empty() || CompareWithGolden(shown, W, H, "viewer_scene").empty())
            failed = "the scene without the blended quad matched the golden";
        scene.blended.helper->setShown(true, 0.0);
    }

    // The veil hides the whole window; lifted, the sky shows again.
    if (failed.empty()) {
        scene.setup->viewer()->setIgnoringWorld(true);
        painter->repaintAll();
        shown = rig.shownClientArea(W, H);
        for (int y = 0; failed.empty() && !shown.empty() && y < H; y += 7)
            for (int x = 0; failed.empty() && x < W; x += 7)
                if (u32 rgb = ViewerGlSceneRgbAt(shown, x, y); rgb != 0)
                    failed = "veiled at " + std::to_string(x) + "," + std::to_string(y) + ": " + Rgb(rgb);
        scene.setup->viewer()->setIgnoringWorld(false);
        painter->repaintAll();
        shown = rig.shownClientArea(W, H);
        if (failed.empty() && (shown.empty() || ViewerGlSceneRgbAt(shown, W - 4, 4) != ViewerGlSceneSky))
            failed = "the lifted veil shows no sky";
    }

    painter->setScenePainter(nullptr);
    scene.stop();
    rig.release();
    return failed;
}

TEST(ViewerXvfb, TheQtPainterDrawsTheViewersSceneInTheFrameWindow)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(TheViewerThroughTheQtPainter);
}

}  // namespace
