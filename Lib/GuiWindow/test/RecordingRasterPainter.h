// A raster painter for window tests without a display: it keeps a raster of its size and format
// and records what it is asked. The maker keeps the painter it made last.
#pragma once

#include "Gra/Graster.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "Wig/Widgit.h"

#include <vector>

// Keeps a format-8 raster of its size and records what it is asked.
class RecordingPainter final : public PiGraUiWindowPainter, public PiUiEventSink
{
public:
    void setOwner(const void*) override {}
    PiUiEventSink* uiEventSink() override { return this; }
    void deleteMe() override { delete this; }
    void setRunMode(RunMode mode) override { mode_ = mode; }
    RunMode runMode() const override { return mode_; }
    void setUiWindow(PiUiWindow* window) override { window_ = window; }
    PiUiWindow* uiWindow() override { return window_; }
    void setWidth(int width) override { width_ = width; }
    void setHeight(int height) override { height_ = height; }
    int width() override { return width_; }
    int height() override { return height_; }
    void setFormat(int format) override { format_ = format; }
    int format() override { return format_; }
    int bytesPerPixel() override { return 2; }
    GrasterDesc* lockRaster() override
    {
        ++locks;
        pixels.assign(static_cast<size_t>(width_) * height_ * 2, 0);
        raster = GrasterDesc{};
        raster.width = width_;
        raster.height = height_;
        raster.setFormat(format_);
        raster.stride = width_ * 2;
        raster.data = pixels.data();
        raster.dataSize = static_cast<int>(pixels.size());
        return &raster;
    }
    void unlockRaster() override { ++unlocks; }
    void invalidateRect(int x, int y, int w, int h) override { invalidated.push_back({x, y, w, h}); }
    void invalidateAll() override {}
    void onUiEvent(UiEvent&) override { ++repaints; }

    GrasterDesc raster;
    std::vector<u8> pixels;
    int locks = 0, unlocks = 0, repaints = 0;
    std::vector<WidgitRect> invalidated;

private:
    RunMode mode_ = RunModeFrozen;
    PiUiWindow* window_ = nullptr;
    int width_ = 0, height_ = 0, format_ = 0;
};

inline RecordingPainter* gRecordingPainter = nullptr;
inline PiGraUiWindowPainter* NewRecordingPainter()
{
    gRecordingPainter = new RecordingPainter;
    return gRecordingPainter;
}
