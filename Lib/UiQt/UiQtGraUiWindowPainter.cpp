#include "UiQt/UiQtGraUiWindowPainter.h"

#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiDragImage.h"
#include "UiWin32/Win32UiWindow.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

UiQtGraUiWindowPainter::UiQtGraUiWindowPainter()
{
    raster_.setFormat(GraFormat1555);
    owner_.setContext(this);
    setRunMode(RunModeReboot);
}

UiQtGraUiWindowPainter::~UiQtGraUiWindowPainter() { owner_.watch(nullptr); }

void UiQtGraUiWindowPainter::onWatchedFidTerminated()
{
    owner_.watch(nullptr);
    deleteMe();
}

void UiQtGraUiWindowPainter::setUiWindow(PiUiWindow* window)
{
    window_ = window;
    auto* platform = static_cast<Win32UiWindow*>(window);
    widget_ = platform && platform->nativeWindow() ? UiQtNativeWidget(platform->nativeWindow()) : nullptr;
}

void UiQtGraUiWindowPainter::makeBuffer()
{
    if (raster_.format == GraFormatNone)
        raster_.setFormat(GraFormat1555);
    if (!CreateDibSectionForRaster(raster_, pixels_)) {
        pixels_.clear();
        raster_.data = nullptr;
        raster_.dataSize = 0;
    }
}

void UiQtGraUiWindowPainter::setWidth(int width)
{
    raster_.width = width;
    if (runMode() == RunModeOperating)
        makeBuffer();
}

void UiQtGraUiWindowPainter::setHeight(int height)
{
    raster_.height = height;
    if (runMode() == RunModeOperating)
        makeBuffer();
}

void UiQtGraUiWindowPainter::startOperating()
{
    if (raster_.width == 0 && raster_.height == 0 && widget_) {
        raster_.width = widget_->width();
        raster_.height = widget_->height();
    }
    makeBuffer();
}

void UiQtGraUiWindowPainter::stopOperating()
{
    pixels_.clear();
    raster_ = GrasterDesc{};
    window_ = nullptr;
    widget_ = nullptr;
    owner_.watch(nullptr);
    drawing_ = false;
}

GrasterDesc* UiQtGraUiWindowPainter::lockRaster()
{
    drawing_ = true;
    return &raster_;
}

void UiQtGraUiWindowPainter::invalidateRect(int x, int y, int width, int height)
{
    if (widget_)
        widget_->update(x, y, width, height);
}

void UiQtGraUiWindowPainter::onUiEvent(UiEvent& event)
{
    // Called from the widget's paint event, where a painter on the widget is allowed.
    if (event.type != UiEventTypeRepaint || drawing_ || !widget_ || !raster_.data)
        return;
    const QImage image(raster_.data, raster_.width, raster_.height, raster_.stride, QImage::Format_RGB555);
    QPainter painter(widget_);
    painter.drawImage(0, 0, image);
}

UiQtGraUiWindowPainter* NewGraUiWindowPainter() { return new UiQtGraUiWindowPainter; }
