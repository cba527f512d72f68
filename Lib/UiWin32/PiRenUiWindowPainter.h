// The 3-D painter: owns a window's graphics platform and render system, chooses the platform from
// the user's setting and the compatibility check, and draws frames through a scene painter.
// Works only while Operating.
#pragma once

#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

class PiUiWindow;
class PixEnvironment;
class PixRenPlatform;
class PixRenderSystem;
class PixCompatibilitySysInfo;

// Draws one frame into the renderer; false when the frame was not drawn completely.
class PixRenScenePainter
{
public:
    virtual bool paintScene(PixRenderSystem* renderer, double timeOffset) = 0;

protected:
    ~PixRenScenePainter() = default;
};

// The graphics platform setting.
constexpr u32 RenUiGraphicsPlatformAuto = 0;
constexpr u32 RenUiGraphicsPlatformOpenGl = 1;
constexpr u32 RenUiGraphicsPlatformDirectX = 2;

// The platform flag asking for a 16-bit display before the platform starts.
constexpr u32 RenUiPlatformForce16Bit = 0x80;

class PiRenUiWindowPainter
{
public:
    // A sink that ignores every event.
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void deleteMe() = 0;
    virtual PixRenderSystem* renderer() = 0;
    virtual PixRenPlatform* renPlatform() = 0;
    // Cleared when the scene painter's fault-isolation domain ends.
    virtual void setScenePainter(PixRenScenePainter* painter) = 0;
    virtual PixRenScenePainter* scenePainter() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() const = 0;
    virtual void setUiWindow(PiUiWindow* window) = 0;
    virtual PiUiWindow* uiWindow() = 0;
    // A native window that is not a UI window (used when no UI window is set).
    virtual void setWindowHandle(void* handle) = 0;
    virtual void* windowHandle() = 0;
    // After a resize, while Operating: the viewport follows the client size.
    virtual void updateViewport() = 0;
    virtual void repaintRect(int x, int y, int width, int height) = 0;
    virtual void repaintAll() = 0;
    virtual PixCompatibilitySysInfo* compatibilityInfo() = 0;
    virtual void freezeRenderSystem() = 0;
    virtual void resumeRenderSystem() = 0;
    virtual void setGraphicsPlatform(u32 setting) = 0;
    virtual void setPlatformFlags(u32 flags) = 0;
    virtual u32 platformFlags() = 0;

protected:
    ~PiRenUiWindowPainter() = default;
};

// Makes a 3-D painter (Frozen); the Qt layer installs its own during static initialisation.
using RenUiWindowPainterMaker = PiRenUiWindowPainter* (*)();
// Null removes the maker.
void Win32SetRenUiWindowPainterMaker(RenUiWindowPainterMaker maker);
// Null while none is installed.
RenUiWindowPainterMaker Win32RenUiWindowPainterMaker();
