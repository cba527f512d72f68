// A whole frame through the 3-D painter under Xvfb on Mesa's llvmpipe: a deferred renderer's opaque
// and blended quads with depth, and plain, blended and filter overlay rectangles, read back from
// the back buffer after the overlay pass and from what the X server shows of the frame window.
#include "UiQt/test/XvfbGlFrame.h"

#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenGamma.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenderSystem.h"
#include "Ren/TwodRenderer.h"

#include "GoldenImage.h"
#include "RunInChild.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Background = 0x203040;

// The view is orthographic, 2 wide and 1.5 high around the camera at the origin looking down -z,
// so pixel column c starts at x = c / 80 - 1 and row r (from the top) at y = 0.75 - r / 80.
double X(int column) { return column / 80.0 - 1.0; }
double Y(int row) { return 0.75 - row / 80.0; }

// Copies the back buffer once the overlay is drawn, row 0 at the top.
class AfterOverlay final : public PixRenFrameListener
{
public:
    void onRenderPhase(u32 phase) override
    {
        if (phase != RenPhaseAfterOverlay)
            return;
        std::vector<u8> bottomUp(static_cast<size_t>(W) * H * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        pixels.assign(bottomUp.size(), 0);
        for (int y = 0; y < H; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * W * 4], &bottomUp[static_cast<size_t>(H - 1 - y) * W * 4],
                        static_cast<size_t>(W) * 4);
    }
    std::vector<u8> pixels;
};

class Scene final : public PixRenScenePainter
{
public:
    explicit Scene(PixRenSceneContext* deferred) : deferred_(deferred) {}

    bool paintScene(PixRenderSystem* system, double) override
    {
        const Triple eye(0, 0, 0);
        system->view()->setCamera(&eye, &FastOri::identity());
        system->view()->setOrthographic(2.0, 1.5);
        system->view()->setNearFar(1.0, 100.0);
        system->view()->clearColorAndDepth(Background);

        deferred_->beginScene();
        deferred_->setTint(0xFFFFFF);
        PixRenderer* r = deferred_->renderer();
        r->setLightingMode(0);
        r->setCullBackFaces(false);
        // Blue, farther, queued first: columns 40 to 119, rows 40 to 79.
        r->setDrawMode(RenDrawModeOpaque);
        r->setColor(0x0000FF);
        quad(r, 40, 40, 120, 80, -6);
        // Red, nearer: the left half, covering the blue quad's left half.
        r->setColor(0xFF0000);
        quad(r, 0, 0, 80, H, -5);
        // White at alpha 128 over the background: columns 100 to 139, rows 10 to 29.
        r->setDrawMode(RenDrawModeBlended);
        r->setColor(0xFFFFFF);
        r->setAlpha(128);
        quad(r, 100, 10, 140, 30, -4);
        r->setAlpha(255);
        r->setDrawMode(RenDrawModeOpaque);
        deferred_->endScene();

        // Overlays in width units (1 / 160 a pixel), y 0 at the top.
        TwodRenderer* twod = static_cast<RenderSystem*>(system)->twodRenderer();
        if (twod == nullptr)
            return false;
        twod->setColor(0x00FF00);
        twod->drawRect(4.0f / W, 4.0f / W, 24.0f / W, 14.0f / W, 1.0f, TwodPlain);
        twod->setColor(0xFFFFFF);
        twod->setAlpha(128);
        twod->drawRect(4.0f / W, 90.0f / W, 24.0f / W, 110.0f / W, 1.0f, TwodBlended);
        twod->setAlpha(255);
        twod->setColor(0x808080);
        twod->drawRect(120.0f / W, 90.0f / W, 150.0f / W, 110.0f / W, 1.0f, TwodFilter);
        return true;
    }

private:
    static void quad(PixRenderer* r, int c0, int r0, int c1, int r1, double z)
    {
        r->drawQuad(Triple(X(c0), Y(r1), z), Triple(X(c1), Y(r1), z), Triple(X(c1), Y(r0), z),
                    Triple(X(c0), Y(r0), z));
    }
    PixRenSceneContext* deferred_;
};

std::string Rgb(const u8* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u,%u,%u", p[0], p[1], p[2]);
    return text;
}

// Source over destination at alpha a, and the destination multiplied by the source.
int Blend(int source, int destination, int alpha)
{
    return static_cast<int>(std::lround((source * alpha + destination * (255 - alpha)) / 255.0));
}
int Multiply(int source, int destination) { return static_cast<int>(std::lround(source * destination / 255.0)); }

// Empty when every probe holds its colour (within tolerance per channel).
std::string CheckProbes(const std::vector<u8>& rgba, const char* what)
{
    const int bg[3] = {0x20, 0x30, 0x40};
    const struct
    {
        int x, y;
        int rgb[3];
        int tolerance;
    } probes[] = {
        {2, 60, {255, 0, 0}, 0},                     // red alone
        {60, 60, {255, 0, 0}, 0},                    // red in front of blue
        {79, 45, {255, 0, 0}, 0},                    // the red quad's last column
        {80, 45, {0, 0, 255}, 0},                    // blue beside it
        {119, 79, {0, 0, 255}, 0},                   // the blue quad's last pixel
        {120, 60, {bg[0], bg[1], bg[2]}, 0},         // background right of it
        {100, 80, {bg[0], bg[1], bg[2]}, 0},         // and below it
        {150, 5, {bg[0], bg[1], bg[2]}, 0},          // and in a corner
        {4, 4, {0, 255, 0}, 0},                      // the plain overlay from the top
        {23, 13, {0, 255, 0}, 0},
        {24, 13, {255, 0, 0}, 0},
        {23, 14, {255, 0, 0}, 0},
        {110, 20, {Blend(255, bg[0], 128), Blend(255, bg[1], 128), Blend(255, bg[2], 128)}, 1},
        {139, 29, {Blend(255, bg[0], 128), Blend(255, bg[1], 128), Blend(255, bg[2], 128)}, 1},
        {140, 20, {bg[0], bg[1], bg[2]}, 0},
        {99, 20, {bg[0], bg[1], bg[2]}, 0},
        {10, 100, {255, Blend(255, 0, 128), Blend(255, 0, 128)}, 1},    // blended overlay on red
        {10, 110, {255, 0, 0}, 0},
        {130, 100, {Multiply(128, bg[0]), Multiply(128, bg[1]), Multiply(128, bg[2])}, 1},  // filter
        {149, 109, {Multiply(128, bg[0]), Multiply(128, bg[1]), Multiply(128, bg[2])}, 1},
        {150, 100, {bg[0], bg[1], bg[2]}, 0},
    };
    for (const auto& probe : probes) {
        const u8* p = rgba.data() + (static_cast<size_t>(probe.y) * W + probe.x) * 4;
        for (int c = 0; c < 3; ++c)
            if (std::abs(p[c] - probe.rgb[c]) > probe.tolerance)
                return std::string(what) + " at " + std::to_string(probe.x) + "," + std::to_string(probe.y) + ": " +
                       Rgb(p) + ", expected " + std::to_string(probe.rgb[0]) + "," + std::to_string(probe.rgb[1]) +
                       "," + std::to_string(probe.rgb[2]);
    }
    return "";
}

PixEnvironment* gKnobEnvironment = nullptr;
bool RecordKnobSubscription(PixEnvironment* environment, PixRenGammaKnobListener*)
{
    gKnobEnvironment = environment;
    return false;
}

std::string ASceneThroughThePainter()
{
    RenSetGammaKnobSubscriber(&RecordKnobSubscription);
    XvfbGlFrame rig;
    if (std::string failed = rig.start(W, H, 40, 30); !failed.empty()) return failed;
    UiQtRenUiWindowPainter* painter = rig.painter;
    // The OpenGL platform got the painter's environment, for the gamma knobs.
    if (gKnobEnvironment != rig.environment->environment()) return "the platform has not the painter's environment";

    PixRenderSystem* system = painter->renderer();
    AfterOverlay readBack;
    system->view()->addFrameListener(&readBack, RenPhaseAfterOverlay);
    PixRenSceneContext* deferred = system->newDeferredRenderer();
    Scene scene(deferred);
    painter->setScenePainter(&scene);
    painter->repaintAll();
    RenGl.glFinish();
    if (readBack.pixels.empty()) return "the frame reached no overlay pass";
    if (std::string failed = CheckProbes(readBack.pixels, "back buffer"); !failed.empty()) return failed;

    // What the X server shows of the frame window's client area: the presented frame.
    const std::vector<u8> rgba = rig.shownClientArea(W, H);
    if (rgba.empty()) return "grabbed another size";
    if (std::string failed = CheckProbes(rgba, "shown"); !failed.empty()) return failed;
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(rgba, W, H, std::string(dir) + "/ren-painter-scene.png");
    if (std::string differs = CompareWithGolden(rgba, W, H, "ren-painter-scene"); !differs.empty()) return differs;

    painter->setScenePainter(nullptr);
    system->view()->removeFrameListener(&readBack);
    deferred->deleteMe();
    rig.release();
    return "";
}

TEST(UiQtRenPainterSceneXvfbTest, DeferredAndOverlayDrawingReachTheFrameWindow)
{
    XvfbDisplay xvfb("1024x768x24");
    ZAMTA_RUN_IN_CHILD(ASceneThroughThePainter);
}

}  // namespace
