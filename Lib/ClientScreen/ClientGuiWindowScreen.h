// Where the in-world windows show: the viewport. It keeps the size each window is shown at (0 x 0
// hides it) and keeps a window placed at a point inside the viewport's client area.
#pragma once

#include "GuiWindow/GuiWindowFaces.h"

#include <map>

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

    // False when the window is not known (never shown, or forgotten).
    bool shownSize(PiGuiWindow* window, Shown* out) const;
    size_t windowCount() const { return shown_.size(); }

private:
    PiUiWindow* viewport_ = nullptr;
    std::map<PiGuiWindow*, Shown> shown_;
};
