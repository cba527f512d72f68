// The scroll wheel: a ridged wheel dragged up and down that keeps turning after a fling, slows by
// friction, clicks through evenly spaced detents and settles on the nearest one with a springy
// wobble, all stepped on the event queue. Hosted as a widgit inside a GUI window, or drawn over
// the view by the 2-D renderer as a quad that slides in and out at one side.
#pragma once

#include "GuiElement/GuiElementScrollBar.h"

#include <string>

class PixTexAsset;
class PixTexAssetManager;
class TwodRenderer;

// What the overlay draws with: the 2-D renderer's colour and opacity, and textured quads in its
// units.
class PixGuiScrollWheelOverlay
{
public:
    // 0xRRGGBB.
    virtual void setColor(u32 rgb) = 0;
    virtual u8 alpha() = 0;
    virtual void setAlpha(u8 alpha) = 0;
    // Corners (x, y): top left, bottom left, bottom right, top right. The quad shows the top-left
    // uExtent x vExtent of the texture (fractions of its width and height).
    virtual void drawTexturedQuad(PixTexAsset* texture, const float* corners, float uExtent, float vExtent,
                                  float depth) = 0;

protected:
    ~PixGuiScrollWheelOverlay() = default;
};

class PoGuiScrollWheelTwodOverlay : public PixGuiScrollWheelOverlay
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoGuiScrollWheelTwodOverlay() = default;
};

// The overlay over the render system's 2-D renderer (plain quads).
PoGuiScrollWheelTwodOverlay* NewGuiScrollWheelTwodOverlay(TwodRenderer* renderer);

// The overlay's states.
enum GuiScrollWheelOverlayState
{
    GuiScrollWheelSlidingIn = 0,
    GuiScrollWheelShown = 1,
    GuiScrollWheelPartlyRevealed = 2,
    GuiScrollWheelSlidingOut = 3,
    GuiScrollWheelHidden = 4,
};
// The overlay's depth.
constexpr float GuiScrollWheelOverlayDepth = 0.96f;

class PixGuiElementScrollWheel
{
public:
    virtual PiGuiElementScrollPosition* scrollPositionControl() = 0;
    virtual void setRevealReversed(bool reversed) = 0;
    virtual void setCircular(bool circular) = 0;
    virtual bool circular() = 0;
    virtual void setDetentSpacing(int spacing) = 0;

protected:
    ~PixGuiElementScrollWheel() = default;
};

// The wheel's settings: the first four frames' picture names ("G1" to "G4"), "Friction",
// "SpinSpeed" (the step period) and "SpinThreshold". Reads answer false for a missing key.
class PixGuiScrollWheelSettings
{
public:
    virtual bool readString(const char* key, std::u16string& value) = 0;
    virtual bool readNumber(const char* key, double& value) = 0;
    virtual void writeString(const char* key, const std::u16string& value) = 0;
    virtual void writeNumber(const char* key, double value) = 0;

protected:
    ~PixGuiScrollWheelSettings() = default;
};

// The hosting modes: over the view through the 2-D renderer, or as a widgit in a GUI window.
constexpr int GuiScrollWheelHostOverlay = 1;
constexpr int GuiScrollWheelHostWidgit = 2;
constexpr int GuiScrollWheelFrames = 10;

class PoGuiElementScrollWheel : public RunModeMixIn
{
public:
    virtual void setScrollTarget(PiWidgitScrollable* target) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setGuiElementScrollerUser(PiGuiElementScrollerUser* user) = 0;
    // Reads the settings and writes the values in use back.
    virtual void setSettings(PixGuiScrollWheelSettings* settings) = 0;
    virtual void setGrasterFormat(int format) = 0;
    virtual void setHostingMode(int mode) = 0;
    // Over the view: the texture manager of the overlay's texture, the 2-D renderer, the divisor
    // from pixels to the renderer's units, the pixel place where the wheel shows, and the width of
    // the view's client area (a wheel not at x 0 hides past it).
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    virtual void setTwodRenderer(PixGuiScrollWheelOverlay* overlay) = 0;
    virtual void setOverlayScale(double scale) = 0;
    virtual void setOverlayPosition(int x, int y) = 0;
    virtual void setViewClientWidth(int width) = 0;
    // Slides out (hide) from shown or in from hidden, after delay seconds (0: at once).
    virtual void hideOrShow(bool hide, double delay) = 0;
    virtual bool hiddenOrHiding() = 0;
    virtual void drawOverlay() = 0;
    // Where the pointer reveals the wheel: past the shown x it is shown, past the hidden x hidden,
    // in between shown up to there.
    virtual void setRevealCoordinate(int x) = 0;
    virtual int overlayState() = 0;
    virtual void setParentGraContainerWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    // Places the wheel at the parent's right edge as tall as the parent again; over the view, makes
    // the overlay's texture again and places the hidden quad.
    virtual void relayout() = 0;
    virtual int width() = 0;
    // Its presence while shown and the point (parent coordinates) lies on it, else null.
    virtual PiUiPresence* nearestUiPresence(int x, int y) = 0;
    virtual PiUiPresence* uiPresence() = 0;
    virtual PixGuiElementScrollWheel* guiElementScrollWheel() = 0;
    // For inspection: 1 idle, 2 dragging, 3 spinning, 4 settling; the exact position and speed.
    virtual int wheelState() = 0;
    virtual double exactPosition() = 0;
    virtual double velocity() = 0;
};

PoGuiElementScrollWheel* NewGuiElementScrollWheel();

// The frame shown at a position: every 2 scroll units the next of ten, never negative.
int GuiScrollWheelFrame(double position);
// The detent nearest to position / spacing, halves away from zero.
double GuiScrollWheelNearestDetent(double position, int spacing);
