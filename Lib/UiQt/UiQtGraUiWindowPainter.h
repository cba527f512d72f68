// The raster painter on Qt: when the window asks for a repaint, the raster's 16-bit RGB555 pixels
// are widened into a kept 32-bit image, which is drawn onto the window's widget.
#pragma once

#include "Fid/Fid.h"
#include "UiWin32/PiGraUiWindowPainter.h"

#include <QImage>

#include <vector>

class QWidget;

class UiQtGraUiWindowPainter final : public RunModeMixIn,
                                     public PiGraUiWindowPainter,
                                     private PiUiEventSink,
                                     private FidTerminationWatch::Context
{
public:
    UiQtGraUiWindowPainter();

    void setOwner(const void* owner) override { owner_.watch(owner); }
    PiUiEventSink* uiEventSink() override { return this; }
    void deleteMe() override { RunModeMixIn::deleteMe(); }
    void setRunMode(RunMode mode) override { RunModeMixIn::setRunMode(mode); }
    RunMode runMode() const override { return RunModeMixIn::runMode(); }
    void setUiWindow(PiUiWindow* window) override;
    PiUiWindow* uiWindow() override { return window_; }
    // A widget painted directly (for windows that are not UI windows).
    void setWidget(QWidget* widget) { widget_ = widget; }
    void setWidth(int width) override;
    void setHeight(int height) override;
    int width() override { return raster_.width; }
    int height() override { return raster_.height; }
    void setFormat(int format) override { raster_.setFormat(format); }
    int format() override { return raster_.format; }
    int bytesPerPixel() override { return raster_.bytesPerPixel; }
    GrasterDesc* lockRaster() override;
    void unlockRaster() override { drawing_ = false; }
    void invalidateRect(int x, int y, int width, int height) override;
    void invalidateAll() override { invalidateRect(0, 0, raster_.width, raster_.height); }

    void startOperating() override;
    void stopOperating() override;

private:
    ~UiQtGraUiWindowPainter() override;
    void onUiEvent(UiEvent& event) override;
    void onWatchedFidTerminated() override;
    void makeBuffer();

    GrasterDesc raster_;
    std::vector<u8> pixels_;
    QImage frame_;
    PiUiWindow* window_ = nullptr;
    QWidget* widget_ = nullptr;
    bool drawing_ = false;
    FidTerminationWatch owner_;
};

UiQtGraUiWindowPainter* NewGraUiWindowPainter();
