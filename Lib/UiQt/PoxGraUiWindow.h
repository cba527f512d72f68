// The raster window: a top-level window painted from a memory raster through the raster painter,
// 128 x 128 at (40, 40) unless set, filled 0x408020 when it starts.
#pragma once

#include "UiQt/UiQtGraUiWindowPainter.h"
#include "ZamtaCore/RunMode.h"

class MyWin32UiManager;
class Win32UiWindow;

class PoxGraUiWindow final : public RunModeMixIn, private PiUiEventSink
{
public:
    PoxGraUiWindow();

    // The manager windows are made through (the process's by default).
    void setUiManager(MyWin32UiManager* manager) { manager_ = manager; }
    void setWidth(int width);
    int width() const { return width_; }
    void setHeight(int height);
    int height() const { return height_; }
    void setX(int x) { x_ = x; }
    int x() const { return x_; }
    void setY(int y) { y_ = y; }
    int y() const { return y_; }
    // Receives every event of the window but Repaint.
    void setUiEventSink(PiUiEventSink* sink) { user_ = sink; }
    GrasterDesc* lockRaster() { return painter_ ? painter_->lockRaster() : nullptr; }
    void unlockRaster()
    {
        if (painter_)
            painter_->unlockRaster();
    }
    void invalidateRect(int x, int y, int width, int height)
    {
        if (painter_)
            painter_->invalidateRect(x, y, width, height);
    }
    void invalidateAll()
    {
        if (painter_)
            painter_->invalidateAll();
    }
    Win32UiWindow* uiWindow() const { return window_; }

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    ~PoxGraUiWindow() override { stopOperating(); }
    void onUiEvent(UiEvent& event) override;

    MyWin32UiManager* manager_ = nullptr;
    int width_ = 128, height_ = 128, x_ = 40, y_ = 40;
    PiUiEventSink* user_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    UiQtGraUiWindowPainter* painter_ = nullptr;
};

PoxGraUiWindow* NewGraUiWindow();
