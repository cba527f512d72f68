/*
 * Runs a top-level window whose content is a memory raster. Starting makes the window, sets up a
 * painter on it, fills the raster and only then attaches this object as event sink; stopping takes
 * all of it down. Repaint events go to the painter and the others to the user's sink.
 */
#include "UiQt/PoxGraUiWindow.h"

#include "Gra/GraPixels.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

PoxGraUiWindow::PoxGraUiWindow() { setRunMode(RunModeReboot); }

void PoxGraUiWindow::setWidth(int width)
{
    width_ = width;
    // Before the start the size is only stored, and startOperating applies it. While operating,
    // window and painter must change together so that the raster matches the client area.
    if (window_ && runMode() == RunModeOperating) {
        window_->setClientSize(width_, height_);
        painter_->setWidth(width_);
    }
}

void PoxGraUiWindow::setHeight(int height)
{
    height_ = height;
    if (window_ && runMode() == RunModeOperating) {
        window_->setClientSize(width_, height_);
        painter_->setHeight(height_);
    }
}

void PoxGraUiWindow::startOperating()
{
    MyWin32UiManager* manager = manager_ ? manager_ : Win32DefaultUiManager();
    window_ = manager->newUiWindow();
    if (!window_)
        return;
    window_->setUiWindowType(UiWindowTypeTopLevelWindow);
    window_->setParentUiWindow(nullptr);
    window_->setClientSize(width_, height_);
    window_->setWindowPosition(x_, y_, false);
    window_->setRunMode(RunModeOperating);
    painter_ = NewGraUiWindowPainter();
    painter_->setOwner(this);
    painter_->setUiWindow(window_);
    painter_->setFormat(GraFormat1555);
    painter_->setWidth(width_);
    painter_->setHeight(height_);
    painter_->setRunMode(RunModeOperating);
    if (GrasterDesc* raster = painter_->lockRaster())
        GraFill(*raster, 0x408020);
    painter_->unlockRaster();
    window_->setUiEventSink(this);
    painter_->invalidateAll();
}

void PoxGraUiWindow::stopOperating()
{
    if (window_) {
        // With the sink cleared first, events raised by the release no longer reach this object.
        window_->setUiEventSink(nullptr);
        window_->releaseUiWindow();
        window_ = nullptr;
    }
    if (painter_) {
        painter_->deleteMe();
        painter_ = nullptr;
    }
}

void PoxGraUiWindow::clearConfiguredState()
{
    x_ = y_ = 40;
    width_ = height_ = 128;
}

void PoxGraUiWindow::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeRepaint) {
        // A repaint without a painter is dropped, not handed to the user's sink.
        if (painter_)
            painter_->uiEventSink()->onUiEvent(event);
    } else if (user_) {
        user_->onUiEvent(event);
    }
}

PoxGraUiWindow* NewGraUiWindow() { return new PoxGraUiWindow; }
