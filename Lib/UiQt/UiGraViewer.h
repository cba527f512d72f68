// The raster viewer: a copy of a raster shown in a non-resizable window with a close box at
// (300, 40); closing the window deletes the viewer.
#pragma once

#include "UiQt/UiQtGraUiWindowPainter.h"
#include "UiWin32/PiUiWindowUser.h"
#include "ZamtaCore/RunMode.h"

class MyWin32UiManager;
class Win32UiWindow;

class PixUiGraViewer
{
public:
    // The viewer's raster, for writing until unlockRaster shows it.
    virtual GrasterDesc* lockRaster() = 0;
    virtual void unlockRaster() = 0;
    virtual void deleteMe() = 0;
    virtual void setTitle(const WChar* title) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setResizable(bool resizable) = 0;

protected:
    ~PixUiGraViewer() = default;
};

class UiGraViewer final : public RunModeMixIn, public PixUiGraViewer, private PiUiWindowUser, private PiUiEventSink
{
public:
    explicit UiGraViewer(const GrasterDesc& raster, MyWin32UiManager* manager);

    GrasterDesc* lockRaster() override;
    void unlockRaster() override;
    void deleteMe() override { RunModeMixIn::deleteMe(); }
    void setTitle(const WChar* title) override;
    void setPosition(int x, int y) override;
    void setResizable(bool resizable) override;
    Win32UiWindow* uiWindow() const { return window_; }

    void startOperating() override;
    void stopOperating() override;

private:
    ~UiGraViewer() override { stopOperating(); }
    void onUiEvent(UiEvent& event) override;

    void onCloseRequested(PiUiWindow*) override { deleteMe(); }
    bool onMaximizeRequested(PiUiWindow*) override { return true; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return true; }
    void onResized(PiUiWindow*, int, int) override {}
    void onMoved(PiUiWindow*, int, int) override {}
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return true; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return true; }
    void onKeyboardFocus(PiUiWindow*, bool) override {}
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

    GrasterDesc shown_;
    MyWin32UiManager* manager_;
    PoGraster* copy_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    UiQtGraUiWindowPainter* painter_ = nullptr;
    bool locked_ = false;
};

// A viewer showing a copy of the raster (titled when a title is given); null when no window can
// be made. The manager is the process's unless given.
PixUiGraViewer* MakeUiGraViewer(const GrasterDesc& raster, const WChar* title = nullptr,
                                MyWin32UiManager* manager = nullptr);
