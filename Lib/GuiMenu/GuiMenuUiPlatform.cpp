#include "GuiMenu/GuiMenuUiPlatform.h"

#include "Gra/Graster.h"
#include "GuiMenu/PixUiFocusSource.h"
#include "SoundDriver/PixSoundManager3.h"
#include "UiWin32/PiGraUiWindowPainter.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaCore/Heap.h"

namespace {

// A child window of the frame and its painter; repaints go to the painter, the rest to the menu.
class MenuWindow final : public PixGuiMenuWindow, public PiUiEventSink
{
public:
    MenuWindow(Win32UiWindow* window, PiGraUiWindowPainter* painter, PiUiEventSink* sink)
        : window_(window), painter_(painter), sink_(sink)
    {
    }

    void setPosition(int x, int y) override { window_->setWindowPosition(x, y, false); }
    void setSize(int width, int height) override
    {
        window_->setClientSize(width, height);
        if (painter_ != nullptr) {
            painter_->setWidth(width);
            painter_->setHeight(height);
        }
    }
    void setDepthRank(int rank) override { window_->setDepthRank(rank); }
    void show() override
    {
        window_->setVisible(true);
        window_->bringToTop();
    }
    bool isShown() override { return window_->visible(); }
    GrasterDesc* lockRaster() override { return painter_ != nullptr ? painter_->lockRaster() : nullptr; }
    void presentRaster() override
    {
        if (painter_ == nullptr)
            return;
        painter_->unlockRaster();
        painter_->invalidateAll();
    }
    PiUiWindow* uiWindow() override { return window_; }
    void deleteMe() override
    {
        window_->setUiEventSink(nullptr);
        window_->releaseUiWindow();
        if (painter_ != nullptr)
            painter_->deleteMe();
        delete this;
    }

    void onUiEvent(UiEvent& event) override
    {
        if (event.type == UiEventTypeRepaint) {
            if (painter_ != nullptr && painter_->runMode() == RunModeOperating)
                painter_->uiEventSink()->onUiEvent(event);
            return;
        }
        sink_->onUiEvent(event);
    }

private:
    Win32UiWindow* window_;
    PiGraUiWindowPainter* painter_;
    PiUiEventSink* sink_;
};

}  // namespace

GuiMenuUiPlatform::GuiMenuUiPlatform(MyWin32UiManager* ui, Win32UiWindow* frame, PainterMaker newPainter)
    : ui_(ui), frame_(frame), newPainter_(newPainter)
{
}

PixGuiMenuWindow* GuiMenuUiPlatform::newMenuWindow(PiUiEventSink* sink)
{
    if (ui_ == nullptr || frame_ == nullptr || sink == nullptr)
        return nullptr;
    Win32UiWindow* window = ui_->newUiWindow();
    if (window == nullptr)
        return nullptr;
    window->setUiWindowType(UiWindowTypeSubWindow);
    window->setParentUiWindow(frame_);
    window->setTitleBar(false);
    window->setUiWindowBorder(false);
    window->setVisible(false);
    window->setRunMode(RunModeOperating);
    PiGraUiWindowPainter* painter = newPainter_ != nullptr ? newPainter_() : nullptr;
    auto* menuWindow = ZAMTA_NEW(MenuWindow)(window, painter, sink);
    if (painter != nullptr) {
        painter->setUiWindow(window);
        painter->setFormat(GraFormat1555);
        painter->setRunMode(RunModeOperating);
    }
    window->setUiEventSink(menuWindow);
    return menuWindow;
}

int GuiMenuUiPlatform::viewportWidth()
{
    Win32UiWindow* w = viewport_ != nullptr ? viewport_ : frame_;
    return w != nullptr ? w->clientWidth() : 0;
}

int GuiMenuUiPlatform::viewportHeight()
{
    Win32UiWindow* w = viewport_ != nullptr ? viewport_ : frame_;
    return w != nullptr ? w->clientHeight() : 0;
}

PiUiWindow* GuiMenuUiPlatform::menuParentWindow()
{
    return viewport_ != nullptr ? viewport_ : frame_;
}

bool GuiMenuUiPlatform::frameUsable()
{
    return frame_ != nullptr && !frame_->minimized() && frame_->clientWidth() > 0 && frame_->clientHeight() > 0;
}

void GuiMenuUiPlatform::playMenuSound(int kind, int value)
{
    if (sounds_ == nullptr)
        return;
    if (PixUISoundPlayer* player = sounds_->uiSoundPlayer())
        player->playMenuSound(kind, value);
}

void* GuiMenuUiPlatform::requestMenuFocus()
{
    return focusSource_ != nullptr ? focusSource_->requestUiFocus() : nullptr;
}

void GuiMenuUiPlatform::withdrawMenuFocus(void* handle)
{
    if (focusSource_ != nullptr && handle != nullptr)
        focusSource_->withdrawUiFocus(handle);
}
