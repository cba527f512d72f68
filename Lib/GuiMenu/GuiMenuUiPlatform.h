// The menus' platform over the window layer: each menu window is a borderless child window of the
// frame, stacked by its depth rank, with a format-8 raster painter; the viewport's size comes from
// the viewport window; sounds go to the sound manager and the focus request to the UI focus source.
#pragma once

#include "GuiMenu/PixGuiMenuPlatform.h"

class MyWin32UiManager;
class PiGraUiWindowPainter;
class PixSoundManager3;
class PixUiFocusSource;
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
    PiUiWindow* menuParentWindow() override;
    // The sounds go to the sound manager's UI sound player; none without either.
    void setSoundManager(PixSoundManager3* sounds) { sounds_ = sounds; }
    // The focus request goes to the source; none without one.
    void setUiFocusSource(PixUiFocusSource* source) { focusSource_ = source; }

    void playMenuSound(int kind, int value) override;
    void* requestMenuFocus() override;
    void withdrawMenuFocus(void* handle) override;

private:
    MyWin32UiManager* ui_;
    Win32UiWindow* frame_;
    Win32UiWindow* viewport_ = nullptr;
    PainterMaker newPainter_;
    PixSoundManager3* sounds_ = nullptr;
    PixUiFocusSource* focusSource_ = nullptr;
};
