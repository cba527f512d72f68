// The embedded browser as a native control of a window: the public face the element constructor
// hands out, over the browser's logic (Win32UiBrowser), which is made in the window's native
// window when the control starts operating. The page view itself exists while the browser's own
// run mode is Operating.
#pragma once

#include "UiWin32/PixUiWin32Control.h"
#include "UiWin32/Win32UiBrowser.h"

#include <string>

class PiUiWindow;

class PixUiBrowser : public virtual PixUiControlGeometry
{
public:
    virtual void setUiBrowserUser(PixUiBrowserUser* user) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() = 0;
    virtual void releaseUiBrowser() = 0;
    virtual void navigate(const std::u16string& url) = 0;
    virtual void goHome() = 0;
    virtual std::u16string locationUrl() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void stop() = 0;
    virtual void refresh() = 0;
    virtual void setWindowName(const std::u16string& name) = 0;
    virtual bool canGoBack() = 0;
    virtual bool canGoForward() = 0;
    // Operating makes the page view; any other mode destroys it.
    virtual void setBrowserRunMode(RunMode mode) = 0;
    virtual RunMode browserRunMode() = 0;
    // Moves the browser into another window: out of the old window's control list, into the new
    // one's, the page view (while there is one) into the new window's native window.
    virtual void setParentUiWindow(PiUiWindow* parent) = 0;
    // "IDispatch": the page object; null for any other name.
    virtual void* queryInterface(const std::u16string& name) = 0;
    // The browser behind the face: what a user hands back to take a new window's page.
    virtual Win32UiBrowser* uiBrowser() = 0;

protected:
    ~PixUiBrowser() = default;
};

class Win32UiBrowserControl final : public Win32UiControl, public PixUiBrowser
{
public:
    static Win32UiControl* make();

    void* publicFace() override { return static_cast<PixUiBrowser*>(this); }

    void setUiBrowserUser(PixUiBrowserUser* user) override;
    void setPosition(int x, int y) override;
    void setHeight(int height) override;
    void setWidth(int width) override;
    void setShown(bool shown) override;
    void setVisible(bool visible) override;
    bool visible() override;
    void releaseUiBrowser() override { deleteMe(); }
    void navigate(const std::u16string& url) override;
    void goHome() override;
    std::u16string locationUrl() override;
    void goBack() override;
    void goForward() override;
    void stop() override;
    void refresh() override;
    void setWindowName(const std::u16string& name) override;
    bool canGoBack() override;
    bool canGoForward() override;
    void setBrowserRunMode(RunMode mode) override;
    RunMode browserRunMode() override { return browserRunMode_; }
    void setParentUiWindow(PiUiWindow* parent) override;
    void* queryInterface(const std::u16string& name) override;
    Win32UiBrowser* uiBrowser() override { return browser_; }

    // The control base: the page view follows the window's scrolling.
    void moveControl() override;

protected:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

private:
    Win32UiBrowserControl() = default;
    ~Win32UiBrowserControl() override = default;

    Win32UiBrowser* browser_ = nullptr;
    PixUiBrowserUser* user_ = nullptr;
    RunMode browserRunMode_ = RunModeFrozen;
};
