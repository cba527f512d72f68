/*
 * Shows a 16-bit raster in a window's widget. Callers draw between lockRaster and unlockRaster and
 * then invalidate, which asks Qt for a repaint; the repaint event that follows reaches onUiEvent,
 * which converts the pixels and draws them. The pixel buffer is made when the painter starts
 * operating; sizes set before that are just stored, and sizes set later make it anew. The end of
 * the watched owner deletes the painter.
 */
#include "UiQt/UiQtGraUiWindowPainter.h"

#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32UiDragImage.h"
#include "UiWin32/Win32UiWindow.h"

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
    // Without a native window there is no widget, and nothing is drawn.
    widget_ = platform && platform->nativeWindow() ? UiQtNativeWidget(platform->nativeWindow()) : nullptr;
}

void UiQtGraUiWindowPainter::makeBuffer()
{
    if (raster_.format == GraFormatNone)
        raster_.setFormat(GraFormat1555);
    // Without a buffer the raster's data is null, and onUiEvent then draws nothing.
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
    // With no size set by the caller, the raster takes the widget's.
    if (raster_.width == 0 && raster_.height == 0 && widget_) {
        raster_.width = widget_->width();
        raster_.height = widget_->height();
    }
    makeBuffer();
}

void UiQtGraUiWindowPainter::stopOperating()
{
    pixels_.clear();
    frame_ = QImage();
    raster_ = GrasterDesc{};
    window_ = nullptr;
    widget_ = nullptr;
    owner_.watch(nullptr);
    drawing_ = false;
}

GrasterDesc* UiQtGraUiWindowPainter::lockRaster()
{
    // Repaints are skipped until unlockRaster, so a half-drawn raster is not shown; unlocking asks
    // for no repaint itself.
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
    // Widening each channel as Qt does for RGB555 ((v << 3) | (v >> 2)), through one table.
    static const u32* const wide = [] {
        auto* table = new u32[32768];
        for (u32 v = 0; v < 32768; ++v) {
            const u32 r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // Copying the top bits into the low ones makes 31 become 255 and 16 become 132, so
            // 0x7C00 gives 0xFFFF0000.
            table[v] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
        }
        return table;
    }();
    if (frame_.width() != raster_.width || frame_.height() != raster_.height)
        frame_ = QImage(raster_.width, raster_.height, QImage::Format_RGB32);
    if (frame_.isNull())
        return;
    for (int y = 0; y < raster_.height; ++y) {
        const u8* in = raster_.row(y);
        auto* out = reinterpret_cast<u32*>(frame_.scanLine(y));
        // Low byte first; the mask drops the top bit, so the index stays below 32768.
        for (int x = 0; x < raster_.width; ++x)
            out[x] = wide[(in[2 * x] | (in[2 * x + 1] << 8)) & 0x7FFF];
    }
    QPainter painter(widget_);
    painter.drawImage(0, 0, frame_);
}

UiQtGraUiWindowPainter* NewGraUiWindowPainter() { return new UiQtGraUiWindowPainter; }
