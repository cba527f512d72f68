// The raster painter: paints a window from a 16-bit memory raster (format 8) the program draws
// into between lockRaster and unlockRaster. Works only while Operating.
#pragma once

#include "Gra/Graster.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

class PiUiWindow;

class PiGraUiWindowPainter
{
public:
    // When the owner's fault-isolation domain ends, the painter deletes itself.
    virtual void setOwner(const void* owner) = 0;
    // Paints on Repaint events while the raster is not locked; ignores the rest.
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void deleteMe() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() const = 0;
    virtual void setUiWindow(PiUiWindow* window) = 0;
    virtual PiUiWindow* uiWindow() = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    virtual void setFormat(int format) = 0;
    virtual int format() = 0;
    virtual int bytesPerPixel() = 0;
    virtual GrasterDesc* lockRaster() = 0;
    virtual void unlockRaster() = 0;
    virtual void invalidateRect(int x, int y, int width, int height) = 0;
    virtual void invalidateAll() = 0;

protected:
    ~PiGraUiWindowPainter() = default;
};
