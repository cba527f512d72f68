// The embedded web browser: a page view whose every navigation and new-window request is put to
// its user, with a download guard that disables the view while a page loads (at most 15 s) and
// defers back and forward clicks until the load ends.
//
// Top-level navigations to schemes other than http, https and about are refused unless the owner
// allows the scheme (setAllowedSchemes), before the user is asked.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "UiWin32/PiUiNativeBrowser.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixUiBrowser;

class PixUiBrowserUser
{
public:
    virtual bool onNavigateRequested(const std::u16string& url, const std::u16string& frame) = 0;
    virtual void onNavigateCompleted(const std::u16string& url) = 0;
    virtual void onDownloadBegin() = 0;
    virtual void onDownloadCompleted() = 0;
    virtual void onDocumentCompleted(const std::u16string& url) = 0;
    virtual void onWindowClosing() = 0;
    virtual void onTitleChanged(const std::u16string& title) = 0;
    // cancel starts true; a browser given back takes the new page (its run mode becomes Operating).
    virtual void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) = 0;
    virtual void onForwardEnabled(bool enabled) = 0;
    virtual void onBackEnabled(bool enabled) = 0;
    virtual void onProgressChanged(int progress, int maximum) = 0;
    virtual void onHeightRequested(int height) = 0;
    virtual void onWidthRequested(int width) = 0;
    virtual void onLeftRequested(int left) = 0;
    virtual void onTopRequested(int top) = 0;
    // Never sent by this engine: tool bar, status bar and resizable requests.
    virtual void onToolBarRequested(bool) {}
    virtual void onResizableRequested(bool) {}
    virtual void onStatusBarRequested(bool) {}

protected:
    ~PixUiBrowserUser() = default;
};

class Win32UiBrowser final : public PiUiNativeBrowserEvents, public PiEventHandler
{
public:
    static constexpr double DownloadTimeout = 15.0;
    static constexpr double HistoryDelay = 0.5;
    // The engine has no home page setting of its own: home is the empty page.
    static constexpr const char16_t* HomePage = u"about:blank";

    // parent: the native window the view goes in (null: a top-level window of its own).
    Win32UiBrowser(PiUiNativeWindow* parent, PiEventQueue* queue);
    ~Win32UiBrowser();
    Win32UiBrowser(const Win32UiBrowser&) = delete;
    Win32UiBrowser& operator=(const Win32UiBrowser&) = delete;

    void setUiBrowserUser(PixUiBrowserUser* user) { user_ = user; }
    // Schemes (lower case, without ":") a top-level navigation may use besides http, https and about.
    void setAllowedSchemes(std::vector<std::u16string> schemes) { allowedSchemes_ = std::move(schemes); }

    void setPosition(int x, int y);
    void setWidth(int width);
    void setHeight(int height);
    // All four at once: the view moves once.
    void setGeometry(int x, int y, int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    void setVisible(bool visible);
    bool visible();
    void navigate(const std::u16string& url);
    // Navigates to HomePage, like any other navigation.
    void goHome() { navigate(HomePage); }
    std::u16string locationUrl();
    void goBack();
    void goForward();
    void stop();
    void refresh();
    void setWindowName(const std::u16string& name);
    bool canGoBack() const { return backEnabled_; }
    bool canGoForward() const { return forwardEnabled_; }
    // Operating: the view exists; anything else destroys it.
    void setOperating(bool operating);
    bool operating() const { return native_ != nullptr; }
    // The native window the view goes in from now on; the view moves there at once.
    void setParent(PiUiNativeWindow* parent);
    // "IDispatch": the page object; null otherwise or without a view.
    void* queryInterface(const std::u16string& name);
    PiUiNativeBrowser* nativeBrowser() { return native_; }

    bool downloading() const { return downloading_; }
    int pendingStep() const { return pendingStep_; }

    // PiUiNativeBrowserEvents.
    bool onNativeNavigationRequested(const std::u16string& url, const std::u16string& frame, bool mainFrame) override;
    void onNativeUrlChanged(const std::u16string& url) override;
    void onNativeLoadStarted() override;
    void onNativeLoadFinished(const std::u16string& url) override;
    void onNativeProgress(int progress) override;
    void onNativeTitleChanged(const std::u16string& title) override;
    void onNativeHistoryChanged(bool canGoBack, bool canGoForward) override;
    void onNativeCloseRequested() override;
    void onNativeGeometryRequested(int left, int top, int width, int height) override;
    PiUiNativeBrowser* onNativeNewWindowRequested(bool* cancel) override;

    // PiEventHandler: the download guard's timer.
    void onEvent(unsigned id) override;
    Name name() override;

    // True for a URL whose scheme a top-level navigation may use.
    bool schemeAllowed(const std::u16string& url) const;

private:
    void move();
    void cancelTimer();
    void schedule(double delay);
    void carryOutPendingStep();

    PiUiNativeWindow* parent_;
    PiEventQueue* queue_;
    PiUiNativeBrowser* native_ = nullptr;
    PixUiBrowserUser* user_ = nullptr;
    std::vector<std::u16string> allowedSchemes_;
    int x_ = 0;
    int y_ = 0;
    int width_ = 100;
    int height_ = 100;
    bool backEnabled_ = false;
    bool forwardEnabled_ = false;
    bool downloading_ = false;
    int pendingStep_ = 0;
    unsigned timer_ = EventIdNull;
};
