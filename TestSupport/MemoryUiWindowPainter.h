// A raster painter whose raster is plain memory of the size set: what a window would show can be
// read back from it; unlocks (presents) are counted, and the painter made last is kept.
#pragma once

#include "Gra/Graster.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "ZamtaCore/StringId.h"

class MemoryUiWindowPainter final : public PiGraUiWindowPainter
{
public:
    MemoryUiWindowPainter() { lastMade() = this; }
    void setOwner(const void*) override {}
    PiUiEventSink* uiEventSink() override { return nullptr; }
    void deleteMe() override
    {
        if (raster_ != nullptr)
            raster_->deleteMe();
        if (lastMade() == this)
            lastMade() = nullptr;
        delete this;
    }
    void setRunMode(RunMode mode) override { mode_ = mode; }
    RunMode runMode() const override { return mode_; }
    void setUiWindow(PiUiWindow* window) override { window_ = window; }
    PiUiWindow* uiWindow() override { return window_; }
    void setWidth(int width) override { resize(width, height_); }
    void setHeight(int height) override { resize(width_, height); }
    int width() override { return width_; }
    int height() override { return height_; }
    void setFormat(int format) override { format_ = format; }
    int format() override { return format_; }
    int bytesPerPixel() override { return 2; }
    GrasterDesc* lockRaster() override { return raster_ != nullptr ? &raster_->desc() : nullptr; }
    void unlockRaster() override { ++unlocks; }
    void invalidateRect(int, int, int, int) override {}
    void invalidateAll() override {}

    int unlocks = 0;
    // The painter made last, until it is deleted.
    static MemoryUiWindowPainter*& lastMade()
    {
        static MemoryUiWindowPainter* last = nullptr;
        return last;
    }
    static PiGraUiWindowPainter* make() { return new MemoryUiWindowPainter(); }

private:
    void resize(int w, int h)
    {
        width_ = w;
        height_ = h;
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = w > 0 && h > 0 ? NewGraster(w, h, format_, StringId(u"painter")) : nullptr;
    }
    RunMode mode_ = RunModeReboot;
    PiUiWindow* window_ = nullptr;
    int width_ = 0, height_ = 0, format_ = GraFormat1555;
    PoGraster* raster_ = nullptr;
};
