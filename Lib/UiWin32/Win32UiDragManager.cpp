#include "UiWin32/Win32UiDragManager.h"

#include "Fid/Fid.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PixUiWin32Control.h"
#include "ZamtaCore/Heap.h"

namespace {
// The manager whose drag runs (the pointer carries one drag at a time).
Win32UiDragManager* sRunning = nullptr;
}  // namespace

void Win32UiDragManager::SinkGone(PixUiDragSink* sink)
{
    if (sRunning != nullptr && sRunning->sink_ == sink && sink != nullptr)
        sRunning->sink_ = nullptr;
}

Win32UiDragManager* Win32UiDragManager::make(PiUiNativeDesktop* desktop)
{
    Win32UiDragManager* manager = nullptr;
    {
        FidSystemScope system;
        manager = ZAMTA_NEW_TAG("Win32UiDragManager", SystemNew, false) Win32UiDragManager;
    }
    manager->clearConfiguredState();
    manager->desktop_ = desktop;
    return manager;
}

Win32UiDragManager::~Win32UiDragManager()
{
    if (sRunning == this)
        sRunning = nullptr;
    dropImage();
    if (source_ != nullptr && desktop_ != nullptr)
        desktop_->setDragCursor(UiNativeDragCursor::Restore);
}

void Win32UiDragManager::clearConfiguredState()
{
    dropImage();
    sink_ = nullptr;
    sourceControl_ = nullptr;
    source_ = nullptr;
    hideCount_ = 0;
}

void Win32UiDragManager::dropImage()
{
    if (image_ != nullptr)
        image_->deleteMe();
    image_ = nullptr;
}

bool Win32UiDragManager::toScreen(int* x, int* y)
{
    PiUiNativeControl* window = sourceControl_ != nullptr ? sourceControl_->controlHandle() : nullptr;
    return window != nullptr && window->mapToScreen(x, y);
}

void Win32UiDragManager::beginDrag(PixUiWin32Control* sourceControl, PixUiDragSource* source,
                                   UiNativeDragPicture picture, int hotX, int hotY, int startX, int startY)
{
    if (sourceControl == nullptr || source == nullptr)
        return;
    dropImage();
    sourceControl_ = sourceControl;
    source_ = source;
    sink_ = nullptr;
    sRunning = this;
    hideCount_ = 0;
    if (desktop_ != nullptr)
        image_ = desktop_->newNativeDragImage(picture, hotX, hotY);
    int x = startX, y = startY;
    if (image_ != nullptr && toScreen(&x, &y)) {
        image_->moveTo(x, y);
        image_->setVisible(true);
    }
}

void Win32UiDragManager::dragMove(int x, int y)
{
    if (sourceControl_ == nullptr)
        return;
    int sx = x, sy = y;
    if (!toScreen(&sx, &sy))
        return;
    if (image_ != nullptr)
        image_->moveTo(sx, sy);
    auto* sink = desktop_ != nullptr ? static_cast<PixUiDragSink*>(desktop_->dragSinkAt(sx, sy)) : nullptr;
    int cx = sx, cy = sy;
    if (sink != nullptr) {
        PixUiWin32Control* control = sink->dropControl();
        PiUiNativeControl* window = control != nullptr ? control->controlHandle() : nullptr;
        if (window == nullptr || !window->mapFromScreen(&cx, &cy))
            sink = nullptr;
    }
    int accepted = 0;
    if (sink == sink_) {
        accepted = sink != nullptr ? sink->dragOver(cx, cy, UiDropActionMove) : 0;
    } else {
        if (sink_ != nullptr)
            sink_->dragLeave();
        sink_ = sink;
        accepted = sink != nullptr ? sink->dragEnter(source_, cx, cy, UiDropActionMove) : 0;
    }
    if (desktop_ != nullptr)
        desktop_->setDragCursor((accepted & 1) != 0 ? UiNativeDragCursor::Arrow : UiNativeDragCursor::Forbidden);
}

void Win32UiDragManager::endDrag(bool drop, int x, int y)
{
    if (sourceControl_ == nullptr)
        return;
    dropImage();
    hideCount_ = 0;
    if (desktop_ != nullptr)
        desktop_->setDragCursor(UiNativeDragCursor::Restore);
    PixUiDragSink* sink = sink_;
    PixUiDragSource* source = source_;
    if (sink != nullptr) {
        if (drop) {
            int sx = x, sy = y;
            PixUiWin32Control* control = sink->dropControl();
            PiUiNativeControl* window = control != nullptr ? control->controlHandle() : nullptr;
            if (toScreen(&sx, &sy) && window != nullptr && window->mapFromScreen(&sx, &sy) &&
                (sink->dragOver(sx, sy, UiDropActionMove) & 1) != 0) {
                const int result = sink->drop(source, UiDropActionMove, sx, sy);
                if (result != 0)
                    source->dragFinished(result);
            }
        }
        sink->dragLeave();
    }
    sink_ = nullptr;
    sourceControl_ = nullptr;
    source_ = nullptr;
    if (sRunning == this)
        sRunning = nullptr;
}

void Win32UiDragManager::registerDropTarget(PiUiNativeControl* window, PixUiDragSink* sink)
{
    if (window != nullptr)
        window->setDragSink(sink);
}

void Win32UiDragManager::showDragImage(bool show)
{
    if (show) {
        if (hideCount_ == 1 && image_ != nullptr)
            image_->setVisible(true);
        --hideCount_;
    } else {
        if (hideCount_ == 0 && image_ != nullptr)
            image_->setVisible(false);
        ++hideCount_;
    }
}
