// The menus' platform over the window layer: each menu window is a borderless child window of the
// frame, stacked by its depth rank, with a format-8 raster painter; the viewport's size comes from
// the viewport window.
#pragma once

#include "GuiMenu/PixGuiMenuPlatform.h"

class MyWin32UiManager;
class PiGraUiWindowPainter;
class Win32UiWindow;

class GuiMenuUiPlatform final : public PixGuiMenuPlatform
{
public:
    using PainterMaker = PiGraUiWindowPainter* (*)();

    GuiMenuUiPlatform(MyWin32UiManager* ui, Win32UiWindow* frame, PainterMaker newPainter);
    // The window the menus lie over (the frame when none is set).
    void setViewportWindow(Win32UiWindow* viewport) { viewport_ = viewport; }

    PixGuiMenuWindow* newMenuWindow(PiUiEventSink* sink) override;
    int viewportWidth() override;
    int viewportHeight() override;
    bool frameUsable() override;
    // No sound player or focus source is wired to the menus yet: both are accepted and dropped.
    void playMenuSound(int kind, int value) override;
    void* requestMenuFocus() override { return nullptr; }
    void withdrawMenuFocus(void*) override {}

private:
    MyWin32UiManager* ui_;
    Win32UiWindow* frame_;
    Win32UiWindow* viewport_ = nullptr;
    PainterMaker newPainter_;
};
