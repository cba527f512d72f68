/*
 * Shows a private copy of a raster in a window of its own. Writers change the copy through
 * lockRaster; unlockRaster carries it into the painter's raster, and a repaint event brings that
 * to the screen. MakeUiGraViewer builds and starts a viewer, and a static object passes the maker
 * table to the platform layer at load time.
 */
#include "UiQt/UiGraViewer.h"

#include "Gra/GraPixels.h"
#include "UiQt/PoxGraUiWindow.h"
#include "UiQt/UiQtRenUiWindowPainter.h"
#include "UiWin32/UiBindingAdapters.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

UiGraViewer::UiGraViewer(const GrasterDesc& raster, MyWin32UiManager* manager)
    : shown_(raster), manager_(manager ? manager : Win32DefaultUiManager())
{
    setRunMode(RunModeReboot);
}

void UiGraViewer::startOperating()
{
    // A window needs at least one pixel each way: a 0 x 50 raster gives a 1 x 50 window.
    const int w = shown_.width > 0 ? shown_.width : 1, h = shown_.height > 0 ? shown_.height : 1;
    window_ = manager_->newUiWindow();
    if (!window_)
        return;
    window_->setUiWindowType(UiWindowTypeTopLevelWindow);
    window_->setParentUiWindow(nullptr);
    window_->setClientSize(w, h);
    window_->setWindowPosition(300, 40, false);
    // As window user the viewer gets the close request, which deletes it; repaints arrive through
    // the event sink set further down.
    window_->setUiWindowUser(this);
    window_->setAllowUserResize(false);
    window_->setCloseButton(true);
    window_->setRunMode(RunModeOperating);
    copy_ = NewGrasterCopy(shown_, StringIdNull);
    painter_ = NewGraUiWindowPainter();
    painter_->setOwner(this);
    painter_->setUiWindow(window_);
    painter_->setFormat(GraFormat1555);
    painter_->setWidth(w);
    painter_->setHeight(h);
    painter_->setRunMode(RunModeOperating);
    if (GrasterDesc* raster = painter_->lockRaster())
        GraFill(*raster, 0x408040);
    painter_->unlockRaster();
    window_->setUiEventSink(this);
    // Pixels that describe themselves fully are shown at once.
    if (copy_ && shown_.data && shown_.format != 0 && shown_.dataSize == shown_.stride * shown_.height)
        unlockRaster();
    else
        painter_->invalidateAll();
}

void UiGraViewer::stopOperating()
{
    if (window_) {
        // Both back pointers are cleared before the release, so the window holds no way back into
        // a viewer that may be in its destructor.
        window_->setUiEventSink(nullptr);
        window_->setUiWindowUser(nullptr);
        window_->releaseUiWindow();
        window_ = nullptr;
    }
    if (painter_) {
        painter_->deleteMe();
        painter_ = nullptr;
    }
    if (copy_) {
        copy_->deleteMe();
        copy_ = nullptr;
    }
}

GrasterDesc* UiGraViewer::lockRaster()
{
    locked_ = true;
    return copy_ ? &copy_->desc() : nullptr;
}

void UiGraViewer::unlockRaster()
{
    // Also called from startOperating with no lock before it, just to push the copy to the
    // painter.
    locked_ = false;
    if (!copy_ || !painter_)
        return;
    GrasterDesc* target = painter_->lockRaster();
    if (target) {
        // A blit moves pixels unchanged, so it fits only when both formats agree; otherwise each
        // pixel is converted.
        if (copy_->desc().format == target->format)
            GraBlit(copy_->desc(), *target, 0, 0);
        else
            GraConvert(copy_->desc(), *target, 0, 0, -1);
        target->setFormat(GraFormat1555);
    }
    painter_->unlockRaster();
    painter_->invalidateAll();
}

void UiGraViewer::setTitle(const WChar* title)
{
    // Nothing is stored without a window: a title set before the start is lost, and so are a
    // position and the resizable setting.
    if (window_)
        window_->setWindowTitle(title);
}

void UiGraViewer::setPosition(int x, int y)
{
    if (window_)
        window_->setWindowPosition(x, y, false);
}

void UiGraViewer::setResizable(bool resizable)
{
    if (window_)
        window_->setAllowUserResize(resizable);
}

void UiGraViewer::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeRepaint && painter_)
        painter_->uiEventSink()->onUiEvent(event);
}

PixUiGraViewer* MakeUiGraViewer(const GrasterDesc& raster, const WChar* title, MyWin32UiManager* manager)
{
    auto* viewer = new UiGraViewer(raster, manager);
    viewer->setRunMode(RunModeOperating);
    // A failed start shows only as a missing window, so that is what is tested here.
    if (!viewer->uiWindow()) {
        viewer->deleteMe();
        return nullptr;
    }
    if (title)
        viewer->setTitle(title);
    // The pointer is good until deleteMe is called or the user closes the window, whichever comes
    // first.
    return viewer;
}

namespace {

// A function pointer carries no default arguments, so this wrapper leaves the manager to its
// default.
PixUiGraViewer* MakeViewerForScript(const GrasterDesc& raster, const WChar* title) { return MakeUiGraViewer(raster, title); }
PiGraUiWindowPainter* NewGraPainterForScript() { return NewGraUiWindowPainter(); }
PiRenUiWindowPainter* NewRenPainterForScript() { return NewRenUiWindowPainter(); }

const UiScriptMakers kScriptMakers = {MakeViewerForScript, NewGraPainterForScript, NewRenPainterForScript, NewGraUiWindow};

// The platform package's makers reach the Qt layer from the start.
struct InstallScriptMakers
{
    InstallScriptMakers() { SetUiScriptMakers(&kScriptMakers); }
} sInstallScriptMakers;

}  // namespace
