#include "UiWin32/Win32UiBrowserControl.h"

#include "EventApi/PiEventQueue.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFunctions.h"
#include "ZamtaCore/Heap.h"

Win32UiControl* Win32UiBrowserControl::make()
{
    auto* control = ZAMTA_NEW_TAG("Win32UiBrowser", SystemNew, false) Win32UiBrowserControl;
    control->clearConfiguredState();
    return control;
}

void Win32UiBrowserControl::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    // The browser's default size.
    Win32UiControl::setWidth(100);
    Win32UiControl::setHeight(100);
    user_ = nullptr;
    browserRunMode_ = RunModeFrozen;
}

void Win32UiBrowserControl::startOperating()
{
    browser_ = ZAMTA_NEW_TAG("Win32UiBrowserLogic", SystemNew, false) Win32UiBrowser(parentHandle(), DefaultEventQueue());
    browser_->setUiBrowserUser(user_);
    moveControl();
}

void Win32UiBrowserControl::stopOperating()
{
    leaveControlList();
    delete browser_;
    browser_ = nullptr;
}

void Win32UiBrowserControl::setUiBrowserUser(PixUiBrowserUser* user)
{
    user_ = user;
    if (browser_ != nullptr)
        browser_->setUiBrowserUser(user);
}

void Win32UiBrowserControl::moveControl()
{
    if (browser_ == nullptr)
        return;
    int x = 0, y = 0;
    position(&x, &y);
    browser_->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), height());
}

void Win32UiBrowserControl::setPosition(int x, int y)
{
    Win32UiControl::setPosition(x, y);
    moveControl();
}

void Win32UiBrowserControl::setHeight(int height)
{
    Win32UiControl::setHeight(height);
    moveControl();
}

void Win32UiBrowserControl::setWidth(int width)
{
    Win32UiControl::setWidth(width);
    moveControl();
}

void Win32UiBrowserControl::setShown(bool shown)
{
    Win32UiControl::setShown(shown);
    setVisible(shown);
}

void Win32UiBrowserControl::setVisible(bool visible)
{
    if (browser_ != nullptr)
        browser_->setVisible(visible);
}

bool Win32UiBrowserControl::visible() { return browser_ != nullptr && browser_->visible(); }

void Win32UiBrowserControl::navigate(const std::u16string& url)
{
    if (browser_ != nullptr)
        browser_->navigate(url);
}

void Win32UiBrowserControl::goHome()
{
    if (browser_ != nullptr)
        browser_->goHome();
}

std::u16string Win32UiBrowserControl::locationUrl()
{
    return browser_ != nullptr ? browser_->locationUrl() : std::u16string();
}

void Win32UiBrowserControl::goBack()
{
    if (browser_ != nullptr)
        browser_->goBack();
}

void Win32UiBrowserControl::goForward()
{
    if (browser_ != nullptr)
        browser_->goForward();
}

void Win32UiBrowserControl::stop()
{
    if (browser_ != nullptr)
        browser_->stop();
}

void Win32UiBrowserControl::refresh()
{
    if (browser_ != nullptr)
        browser_->refresh();
}

void Win32UiBrowserControl::setWindowName(const std::u16string& name)
{
    if (browser_ != nullptr)
        browser_->setWindowName(name);
}

bool Win32UiBrowserControl::canGoBack() { return browser_ != nullptr && browser_->canGoBack(); }

bool Win32UiBrowserControl::canGoForward() { return browser_ != nullptr && browser_->canGoForward(); }

void Win32UiBrowserControl::setBrowserRunMode(RunMode mode)
{
    browserRunMode_ = mode;
    if (browser_ != nullptr)
        browser_->setOperating(mode == RunModeOperating);
}

void* Win32UiBrowserControl::queryInterface(const std::u16string& name)
{
    return browser_ != nullptr ? browser_->queryInterface(name) : nullptr;
}

void Win32UiBrowserControl::setParentUiWindow(PiUiWindow* parent)
{
    Win32UiWindow* window = Win32WindowObjectForHandle(Win32NativeWindowOf(parent));
    leaveControlList();
    setUiWindow(window);
    if (controlList() != nullptr)
        controlList()->addControl(this);
    if (browser_ != nullptr) {
        browser_->setParent(parentHandle());
        moveControl();
    }
}
