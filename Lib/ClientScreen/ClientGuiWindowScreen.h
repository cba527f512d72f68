// Where the in-world windows show: the viewport. It keeps the size each window is shown at (0 x 0
// hides it) and keeps a window placed at a point inside the viewport's client area. It tells its
// viewport-size listeners each new size of the viewport, and a new listener the size at once.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"

#include <map>
#include <vector>

class PiUiWindow;

class ClientGuiWindowScreen final : public PixGuiWindowScreen
{
public:
    struct Shown
    {
        int width = 0;
        int height = 0;
    };

    void setViewportWindow(PiUiWindow* viewport) { viewport_ = viewport; }

    void showGuiWindow(PiGuiWindow* window, int width, int height) override;
    void resizeGuiWindow(PiGuiWindow* window, int width, int height) override;
    // The anchors are kept; the window keeps its own point.
    void placeGuiWindowByAnchor(PiGuiWindow* window, int width, int height, int a, int b) override;
    void placeGuiWindow(PiGuiWindow* window, int& x, int& y) override;
    void forgetGuiWindow(PiGuiWindow* window) override;
    // A listener is told the viewport's size at once when it is known; one already listed is kept
    // once.
    void addViewportSizeListener(PixGuiWindowViewportSizeListener* listener) override;
    void removeViewportSizeListener(PixGuiWindowViewportSizeListener* listener) override;

    // The viewport's client area has this size: the listeners are told when it changed. A side of 0
    // or less (a viewport without an area) is not a size and is not told.
    void setViewportSize(int width, int height);
    int viewportWidth() const { return viewportWidth_; }
    int viewportHeight() const { return viewportHeight_; }

    // False when the window is not known (never shown, or forgotten).
    bool shownSize(PiGuiWindow* window, Shown* out) const;
    size_t windowCount() const { return shown_.size(); }

private:
    PiUiWindow* viewport_ = nullptr;
    std::map<PiGuiWindow*, Shown> shown_;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    std::vector<PixGuiWindowViewportSizeListener*> sizeListeners_;
};
