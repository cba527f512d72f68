#include "ClientScreen/ClientGuiWindowScreen.h"

#include "Ui/PiUiWindow.h"

#include <algorithm>

void ClientGuiWindowScreen::showGuiWindow(PiGuiWindow* window, int width, int height)
{
    if (window == nullptr)
        return;
    shown_[window] = Shown{std::max(width, 0), std::max(height, 0)};
}

void ClientGuiWindowScreen::resizeGuiWindow(PiGuiWindow* window, int width, int height)
{
    showGuiWindow(window, width, height);
}

void ClientGuiWindowScreen::placeGuiWindowByAnchor(PiGuiWindow* window, int width, int height, int, int)
{
    showGuiWindow(window, width, height);
}

void ClientGuiWindowScreen::placeGuiWindow(PiGuiWindow* window, int& x, int& y)
{
    if (viewport_ == nullptr)
        return;
    Shown size;
    if (window != nullptr) {
        auto it = shown_.find(window);
        if (it != shown_.end())
            size = it->second;
    }
    // The right and bottom edges first, then the left and top: a window larger than the viewport
    // keeps its top-left corner visible.
    x = std::min(x, viewport_->clientWidth() - size.width);
    y = std::min(y, viewport_->clientHeight() - size.height);
    x = std::max(x, 0);
    y = std::max(y, 0);
}

void ClientGuiWindowScreen::forgetGuiWindow(PiGuiWindow* window)
{
    shown_.erase(window);
}

bool ClientGuiWindowScreen::shownSize(PiGuiWindow* window, Shown* out) const
{
    auto it = shown_.find(window);
    if (it == shown_.end())
        return false;
    *out = it->second;
    return true;
}

void ClientGuiWindowScreen::addViewportSizeListener(PixGuiWindowViewportSizeListener* listener)
{
    if (listener == nullptr ||
        std::find(sizeListeners_.begin(), sizeListeners_.end(), listener) != sizeListeners_.end())
        return;
    sizeListeners_.push_back(listener);
    if (viewportWidth_ > 0 && viewportHeight_ > 0)
        listener->onViewportSizeChanged(viewportWidth_, viewportHeight_);
}

void ClientGuiWindowScreen::removeViewportSizeListener(PixGuiWindowViewportSizeListener* listener)
{
    sizeListeners_.erase(std::remove(sizeListeners_.begin(), sizeListeners_.end(), listener), sizeListeners_.end());
}

void ClientGuiWindowScreen::setViewportSize(int width, int height)
{
    if (width <= 0 || height <= 0 || (width == viewportWidth_ && height == viewportHeight_))
        return;
    viewportWidth_ = width;
    viewportHeight_ = height;
    // A listener may leave, or another join, while the size is told: each one listed before the
    // change and still listed is told once.
    const std::vector<PixGuiWindowViewportSizeListener*> listeners = sizeListeners_;
    for (PixGuiWindowViewportSizeListener* listener : listeners)
        if (std::find(sizeListeners_.begin(), sizeListeners_.end(), listener) != sizeListeners_.end())
            listener->onViewportSizeChanged(width, height);
}
