/*
 * Runs browser windows, each made of a platform window, a browser element, an optional navigation
 * bar and a status bar. BrowserWindows holds the shared settings and the list of windows. It makes
 * a window either for a caller, shown and navigated at once, or for a page, hidden until its first
 * navigation gives it a name and a place. Closing takes two steps: closeBrowserWindow hides and
 * unregisters the window, then a queued event runs destroy, which frees the parts and takes it off
 * the list. Elements can pass between windows through giveUpBrowserElement and
 * adoptBrowserElement.
 */
#include "OutZamta/OutZamtaBrowserWindow.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "LogApi/Log.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "UiWin32/PiUiWindowUser.h"
#include "UiWin32/Win32FrameMetrics.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiEditBox.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiProgressBar.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "UiWin32/Win32UiWindow.h"
#include "Gra/GraImageFile.h"
#include "Gra/GraPixels.h"
#include "Os/OsFile.h"
#include "Prof/Prof.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"OutZamta");

constexpr int kStatusBarHeight = 20;
constexpr int kProgressWidth = 100;

int Half(int value) { return static_cast<int>(static_cast<u32>(value) >> 1); }

// Folds only the ASCII letters; other characters are compared as they are.
WChar Lower(WChar c) { return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c - u'A' + u'a') : c; }

} // namespace

// Widens a client-size advice by the scroll bar and shifts it left by half of that, so the page
// area keeps its middle. With a scroll bar of 17, an advice 400 wide at x 100 becomes 417 wide at
// x 92. The navigation bar's height is added for either kind of advice.
OutZamtaPositionAdvice OutZamtaAdjustedAdvice(OutZamtaPositionAdvice advice, bool navigationBar)
{
    if (advice.clientDimensions) {
        const int scrollBar = Win32FrameMetrics::scrollBar;
        advice.width += scrollBar;
        advice.x += -(scrollBar / 2);
    }
    if (navigationBar)
        advice.height += OutZamtaNavigationBarHeight;
    return advice;
}

// Starts from the default placement, lets each value the page gave replace its part, then makes
// room for scroll bar and navigation bar.
OutZamtaPositionAdvice OutZamtaPageWindowAdvice(const OutZamtaPositionAdvice& placement,
                                                const OutZamtaRequestedFeatures& features, int viewportWidth,
                                                int viewportHeight, bool navigationBar)
{
    OutZamtaPositionAdvice advice = placement;
    if (features.hasLeft)
        advice.x = features.left;
    if (features.hasTop)
        advice.y = features.top;
    if (features.hasWidth)
        advice.width = features.width;
    if (features.hasHeight)
        advice.height = features.height;
    // Kept from before the adjustment, so that the added scroll bar and navigation bar do not
    // shift the centring below.
    const OutZamtaPositionAdvice requested = advice;
    advice = OutZamtaAdjustedAdvice(advice, navigationBar);
    // Centred by the size the page asked for.
    if (features.hasWidth || features.hasHeight) {
        // Replaces the adjusted x as well. In a view of 800 x 600 a page that asks for 400 x 300
        // and no position gets x = 200 and y = 150 + 20 = 170. One given dimension is enough to
        // centre both axes; the other comes from the placement.
        if (!features.hasLeft)
            advice.x = Half(viewportWidth - requested.width);
        if (!features.hasTop)
            advice.y = Half(viewportHeight - requested.height) + 20;
    }
    return advice;
}

// False when the title is just the address, ignoring ASCII case, or when there is no title. The
// loop ends where one text ends: if both end together they are equal, and if one is only the start
// of the other the characters differ and the title is shown.
bool OutZamtaTitleShown(const WChar* title, const WChar* location)
{
    if (title == nullptr)
        return false;
    if (location == nullptr)
        return true;
    const WChar* a = title;
    const WChar* b = location;
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return true;
    return *a != *b;
}

namespace {

class BrowserWindows;

// One browser window.
class BrowserWindow final : public PixOutZamtaBrowserWindow,
                            public PixOutZamtaWindow,
                            public PixUiBrowserUser,
                            public PixUiEditBoxUser,
                            public PiUiWindowUser,
                            public PiEventHandler,
                            public PixOutZamtaBrowserWindowView,
                            private FidTerminationWatch::Context
{
public:
    BrowserWindow(BrowserWindows* owner, std::u16string id, std::u16string name, u32 flags)
        : owner_(owner), id_(std::move(id)), name_(std::move(name)), flags_(flags)
    {
        // Set once here, before setOutZamtaWindowUser can start a watch, so that
        // onWatchedFidTerminated reaches this window.
        userWatch_.setContext(this);
    }

    // Makes the window in parent (null: the desktop) at the advice, with browser (null: a new one).
    void open(PiUiWindow* parent, const OutZamtaPositionAdvice& advice, PixUiBrowser* browser, bool visible);
    // Moves the window, with its page, to another parent.
    void moveTo(PiUiWindow* parent);
    // The view it lives in went from oldWidth x oldHeight to width x height.
    void followViewport(int oldWidth, int oldHeight, int width, int height);

    // PixOutZamtaBrowserWindow
    void navigateTo(const WChar* url) override
    {
        // browser_ is null once the element has been given up; requests that still arrive before
        // the deletion are dropped.
        if (url == nullptr || browser_ == nullptr)
            return;
        url_ = url;
        browser_->navigate(url_);
    }
    void bringToFront() override
    {
        if (window_ == nullptr)
            return;
        window_->setMinimized(false);
        window_->bringToTop();
    }
    void closeBrowserWindow() override;
    PixOutZamtaWindow* outZamtaWindow() override { return this; }
    // The user is watched: when its fault-isolation domain ends, the window closes.
    void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) override
    {
        user_ = user;
        userWatch_.watch(user);
    }
    bool shownNotMinimized() override { return window_ != nullptr && window_->visible() && !window_->minimized(); }
    void makeTopMost() override
    {
        if (window_ != nullptr && !closing_)
            window_->bringToTop();
    }
    void setWindowVisible(bool visible) override
    {
        // A closing window has been hidden and only waits for its deletion, so it must not be
        // shown again.
        if (window_ != nullptr && !closing_)
            window_->setVisible(visible);
    }
    int parentType() override
    {
        return parent_ != nullptr ? OutZamtaWindowParentTypeViewport : OutZamtaWindowParentTypeDesktop;
    }
    PixUiBrowser* browserElement() override { return browser_; }
    bool adoptBrowserElement(PixUiBrowser* browser) override;
    PixUiBrowser* giveUpBrowserElement() override;
    // The element this window gave up, when it is another's now.
    void elementAdopted(PixUiBrowser* browser)
    {
        // Without this, destroy would release an element that another window is using.
        if (given_ == browser)
            given_ = nullptr;
    }

    // PixOutZamtaWindow
    void setUrl(const WChar* url) override { navigateTo(url); }
    void setTitle(const StringId& title) override
    {
        // A title set here wins over the page's: onTitleChanged leaves the text alone while
        // fixedTitle_ is not null. A null id empties the title and lets page titles through again.
        fixedTitle_ = title;
        title_ = title.isNull() ? u"" : title.chars();
        if (window_ != nullptr)
            window_->setWindowTitle(title_.c_str());
    }
    void setMinimized(bool minimized) override
    {
        if (window_ != nullptr)
            window_->setMinimized(minimized);
    }
    void releaseOutZamtaWindow() override { closeBrowserWindow(); }

    const std::u16string& windowName() const { return name_; }
    PixUiBrowser* browser() const { return browser_; }
    bool closing() const { return closing_; }

    // PixOutZamtaBrowserWindowView
    PixOutZamtaBrowserWindow* browserWindow() override { return this; }
    std::u16string titleText() override { return title_; }
    std::u16string location() override { return browser_ != nullptr ? browser_->locationUrl() : u""; }
    std::u16string statusText() override { return status_; }
    bool progressShown() override { return progressShown_; }
    int statusBarParts() override { return statusBar_ != nullptr ? statusBar_->numParts() : 0; }
    bool backEnabled() override { return bar_ != nullptr && bar_->backUsable(); }
    bool forwardEnabled() override { return bar_ != nullptr && bar_->forwardUsable(); }
    bool insideViewport() override { return parent_ != nullptr; }
    bool windowShown() override { return window_ != nullptr && window_->visible(); }
    OutZamtaRect placement() override
    {
        if (window_ == nullptr)
            return {};
        // Outer position but client size, unlike the record that savePosition writes, which holds
        // the outer size.
        return {window_->windowX(), window_->windowY(), window_->clientWidth(), window_->clientHeight()};
    }
    std::u16string addressText() override
    {
        return bar_ != nullptr && bar_->addressText() != nullptr ? bar_->addressText() : u"";
    }
    int addressBoxWidth() override { return bar_ != nullptr ? bar_->addressBoxWidth() : -1; }
    void* platformWindow() override { return window_; }
    void* pageObject() override { return browser_ != nullptr ? browser_->queryInterface(u"IDispatch") : nullptr; }

    // PixUiBrowserUser
    bool onNavigateRequested(const std::u16string& url, const std::u16string& frame) override;
    void onNavigateCompleted(const std::u16string& url) override;
    void onDownloadBegin() override
    {
        // A running load holds back the deletion, so one already queued is taken out. If the
        // window is closing, onDownloadCompleted queues it again.
        downloading_ = true;
        cancelDeletion();
    }
    void onDownloadCompleted() override
    {
        downloading_ = false;
        if (closing_)
            scheduleDeletion();
    }
    void onDocumentCompleted(const std::u16string& url) override;
    void onWindowClosing() override { closeBrowserWindow(); }
    void onTitleChanged(const std::u16string& title) override
    {
        if (window_ == nullptr || browser_ == nullptr || !fixedTitle_.isNull())
            return;
        const std::u16string location = browser_->locationUrl();
        // While a page has no title of its own the engine reports its address without the scheme.
        const size_t scheme = location.find(u"://");
        // With "://" at index 4 the comparison starts at index 7. Such a title would only repeat
        // the address, so the previous one stays.
        if (scheme != std::u16string::npos && title == location.substr(scheme + 3))
            return;
        if (OutZamtaTitleShown(title.c_str(), location.c_str())) {
            title_ = title;
            window_->setWindowTitle(title_.c_str());
        }
    }
    void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) override;
    void onForwardEnabled(bool enabled) override
    {
        // Remembered even without a bar, because makeControls gives the state to a bar made later,
        // for instance after a page's first navigation or a move to another parent.
        forward_ = enabled;
        if (bar_ != nullptr)
            bar_->setForwardState(enabled);
    }
    void onBackEnabled(bool enabled) override
    {
        back_ = enabled;
        if (bar_ != nullptr)
            bar_->setBackState(enabled);
    }
    void onProgressChanged(int progress, int maximum) override;
    void placeProgress();
    void onHeightRequested(int height) override { request(&features_.height, &features_.hasHeight, height); }
    void onWidthRequested(int width) override { request(&features_.width, &features_.hasWidth, width); }
    void onLeftRequested(int left) override { request(&features_.left, &features_.hasLeft, left); }
    void onTopRequested(int top) override { request(&features_.top, &features_.hasTop, top); }
    void onToolBarRequested(bool shown) override
    {
        // Changes only the flag. makeControls reads it, so for a page's new window the wish must
        // arrive before the first navigation, which builds the controls.
        if (shown)
            flags_ &= ~OutZamtaWindowFlagNoNavigationBar;
        else
            flags_ |= OutZamtaWindowFlagNoNavigationBar;
    }
    void onResizableRequested(bool resizable) override
    {
        // Kept for open, which applies it again to the new platform window when the window changes
        // parent.
        resizable_ = resizable;
        if (window_ != nullptr)
            window_->setAllowUserResize(resizable);
        if (statusBar_ != nullptr)
            statusBar_->setResizable(resizable);
    }
    void onStatusBarRequested(bool shown) override
    {
        if (shown == statusShown_)
            return;
        statusShown_ = shown;
        if (statusBar_ != nullptr)
            statusBar_->setShown(shown);
        layOut();
    }

    // PixUiEditBoxUser: the typed address.
    void onEditBoxFocusLost() override {}
    void onStringEntered() override
    {
        if (bar_ != nullptr && bar_->addressBoxElementId() != nullptr && bar_->addressText() != nullptr)
            navigateTo(bar_->addressText());
    }
    void onTabPressed() override {}
    void onTextChanged() override {}

    // PiUiWindowUser
    void onCloseRequested(PiUiWindow*) override { closeBrowserWindow(); }
    bool onMaximizeRequested(PiUiWindow*) override { return false; }
    bool onMinimizeRequested(PiUiWindow*, bool) override { return false; }
    void onResized(PiUiWindow*, int, int) override
    {
        layOut();
        savePosition();
    }
    void onMoved(PiUiWindow*, int, int) override { savePosition(); }
    bool adjustPosition(PiUiWindow*, int, int, int*, int*) override { return false; }
    bool adjustPlacement(PiUiWindow*, int, int, int, int, int*, int*, int*, int*) override { return false; }
    void onKeyboardFocus(PiUiWindow*, bool) override {}
    void onMouseCaptureChanged(PiUiWindow*, bool) override {}
    void onVerticalScroll(int) override {}
    void onHorizontalScroll(int) override {}
    void onChildClicked(PiUiWindow*, bool) override {}
    void onActivate(PiUiWindow*, bool, PiUiWindow*) override {}
    void onActivateApp(PiUiWindow*, bool) override {}

    // PiEventHandler: the deferred deletion.
    void onEvent(unsigned) override;
    Name name() override { return Name(u"OutZamtaWindow"); }

    // Must be set before open: a page's window has neither id nor controls at that point, and open
    // then leaves out the position record and the bars.
    void setOpenedByPage(bool byPage) { openedByPage_ = byPage; }
    // The address the bar shows from the start.
    void setStartUrl(const std::u16string& url) { url_ = url; }
    // Needs the element that open creates. An empty address leads to the home page.
    void startAt(const std::u16string& url)
    {
        if (!url.empty())
            navigateTo(url.c_str());
        else if (browser_ != nullptr)
            browser_->goHome();
    }
    void destroy();

private:
    void onWatchedFidTerminated() override
    {
        ZLOG(sLog, 3, u"OutZamtaWindow: my PixOutZamtaWindowUser sink just died on me, deleting self!\n");
        // Cleared first, so that neither the closing nor destroy calls into a user whose domain
        // has ended.
        user_ = nullptr;
        userWatch_.watch(nullptr);
        closeBrowserWindow();
    }

    // Collects what a page asks for its new window. Values count only until the first navigation
    // clears openedByPage_; later requests to move or size the window are ignored.
    void request(int* value, bool* given, int v)
    {
        if (!openedByPage_)
            return;
        *value = v;
        *given = true;
    }
    bool hasNavigationBar() const { return (flags_ & OutZamtaWindowFlagNoNavigationBar) == 0; }
    void makeControls();
    void releaseControls();
    void layOut();
    void scheduleDeletion();
    void cancelDeletion();
    // The window's place is kept in the manager's position record of its id ("Zamta_..." names).
    void takePositionRecord();
    void releasePositionRecord();
    void savePosition();
    void startNavigationClock();
    bool statusBarShown() const { return statusBar_ != nullptr && statusShown_; }

    BrowserWindows* owner_;
    // id_ is the key of the position record and name_ the name given to the registry. Both are
    // empty for a page's window until its first navigation.
    std::u16string id_;
    std::u16string name_;
    std::u16string url_;
    std::u16string title_;
    std::u16string status_;
    u32 flags_;
    // Null for a window on the desktop.
    PiUiWindow* parent_ = nullptr;
    Win32UiWindow* window_ = nullptr;
    PixUiBrowser* browser_ = nullptr;
    // The element given up but not yet adopted by another window; destroy releases it if nobody
    // took it.
    PixUiBrowser* given_ = nullptr;
    PoxOutZamtaNavigationBar* bar_ = nullptr;
    PixUiStatusBar* statusBar_ = nullptr;
    PixUiProgressBar* progress_ = nullptr;
    bool progressShown_ = false;
    // The range last given to the progress bar (-1: none yet).
    int progressMaximum_ = -1;
    bool forward_ = false;
    bool back_ = false;
    bool openedByPage_ = false;
    bool downloading_ = false;
    bool closing_ = false;
    bool resizable_ = true;
    bool statusShown_ = true;
    StringId fixedTitle_;
    PixOutZamtaWindowUser* user_ = nullptr;
    FidTerminationWatch userWatch_;
    PixGuiWindowPositionRecord* record_ = nullptr;
    // Time in seconds at which the running navigation began; 0.0 when none is being timed.
    double navigationStart_ = 0.0;
    // The queued deletion, or EventIdNull. scheduleDeletion cancels the old event before adding
    // one, so at most one is pending.
    unsigned deletion_ = EventIdNull;
    OutZamtaRequestedFeatures features_;
};

// Keeps the windows in a list of plain pointers. A window removes itself through forget when it is
// destroyed, and deleteMe destroys those that are left before the owner goes, so owner_ stays
// valid for a window's whole life.
class BrowserWindows final : public PoxOutZamtaBrowserWindows
{
public:
    void setOutZamtaWindowRegistry(PixOutZamtaWindowRegistry* registry) override { registry_ = registry; }
    void setPositionAdvice(PixGuiWindowPositionAdvice* advice) override { positionAdvice_ = advice; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixOutZamtaBrowserWindow* newOutZamtaBrowserWindow(const WChar* id, const WChar* name, const WChar* url,
                                                       const OutZamtaPositionAdvice& advice, u32 flags) override
    {
        FidSystemScope system;
        // A UI manager must have been set, and a name is required; a missing id falls back on the
        // name.
        if (ui_ == nullptr || name == nullptr)
            return nullptr;
        auto* window = new BrowserWindow(this, id != nullptr ? id : name, name, flags);
        window->setStartUrl(url != nullptr ? url : u"");
        windows_.push_back(window);
        // The advice is widened here for scroll bar and navigation bar; open adds the status bar's
        // height itself.
        window->open(parentWindow(), OutZamtaAdjustedAdvice(advice, (flags & OutZamtaWindowFlagNoNavigationBar) == 0),
                     nullptr, true);
        window->startAt(url != nullptr ? url : u"");
        return window;
    }

    void setUiManager(MyWin32UiManager* manager) override { ui_ = manager; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setViewportSize(int width, int height) override
    {
        // An empty size, as a view may report while it is hidden, is ignored. The last good size
        // stays, and followViewport never has to divide by zero.
        if (width <= 0 || height <= 0)
            return;
        const int oldWidth = viewportWidth_;
        const int oldHeight = viewportHeight_;
        const bool known = sizeKnown_;
        viewportWidth_ = width;
        viewportHeight_ = height;
        sizeKnown_ = true;
        // The first real size only replaces the assumed 800 x 600: no window was placed by a known
        // view before it, so there is nothing to scale.
        if (!known || (oldWidth == width && oldHeight == height))
            return;
        const std::vector<BrowserWindow*> open = windows_;
        for (BrowserWindow* window : open)
            window->followViewport(oldWidth, oldHeight, width, height);
    }
    // Only stored. Open windows stay where they are until setInsideViewport changes the side.
    void setViewportWindow(PiUiWindow* window) override { viewport_ = window; }
    void setInsideViewport(bool inside) override
    {
        if (inside == inside_)
            return;
        inside_ = inside;
        const std::vector<BrowserWindow*> open = windows_;
        for (BrowserWindow* window : open) {
            // A closing window has already left the registry; adding it back would list a window
            // about to be deleted.
            if (window->closing())
                continue;
            // The window leaves the registry while it is rebuilt and returns under the same name
            // once parentType answers for the new parent.
            if (registry_ != nullptr)
                registry_->removeOutZamtaWindow(window);
            window->moveTo(parentWindow());
            if (registry_ != nullptr)
                registry_->addOutZamtaWindow(window->windowName().c_str(), window);
        }
    }
    int numWindows() override { return static_cast<int>(windows_.size()); }
    PixOutZamtaBrowserWindowView* window(int index) override
    {
        return index >= 0 && index < numWindows() ? windows_[static_cast<size_t>(index)] : nullptr;
    }
    void deleteMe() override
    {
        // A copy is needed: destroy calls forget, which erases from windows_ during the loop.
        const std::vector<BrowserWindow*> open = windows_;
        for (BrowserWindow* window : open)
            window->destroy();
        delete this;
    }

    // For the windows.
    MyWin32UiManager* ui() const { return ui_; }
    PiEventQueue* queue() const { return queue_; }
    PixOutZamtaWindowRegistry* registry() const { return registry_; }
    PixGuiWindowPositionAdvice* positionAdvice() const { return positionAdvice_; }
    PixEnvironment* environment() const { return environment_; }
    int viewportWidth() const { return viewportWidth_; }
    int viewportHeight() const { return viewportHeight_; }
    // Null means the desktop, also when the inside mode is on but no viewport window has been
    // given.
    PiUiWindow* parentWindow() const { return inside_ ? viewport_ : nullptr; }
    // A hidden window for a page's new-window request; null when ten are open.
    BrowserWindow* newPageWindow(u32 flags)
    {
        // Asked before anything is built, so a refusal leaves nothing to undo.
        if (registry_ != nullptr && !registry_->canAddOutZamtaWindow())
            return nullptr;
        auto* window = new BrowserWindow(this, u"", u"", flags);
        window->setOpenedByPage(true);
        windows_.push_back(window);
        window->open(parentWindow(), {}, nullptr, false);
        // Registered at once so that it counts towards the limit. Its name is still empty;
        // onNavigateRequested registers it again under the frame's name.
        if (registry_ != nullptr)
            registry_->addOutZamtaWindow(u"", window);
        return window;
    }
    // Only strikes the window off the list; destroy does the deleting.
    void forget(BrowserWindow* window) { std::erase(windows_, window); }
    // A window took over another's element: the one that gave it up no longer frees it.
    void adopted(PixUiBrowser* browser)
    {
        // A window that gave up its element stays in the list until it is destroyed, so the loop
        // still finds it.
        for (BrowserWindow* window : windows_)
            window->elementAdopted(browser);
    }

private:
    MyWin32UiManager* ui_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixOutZamtaWindowRegistry* registry_ = nullptr;
    PixGuiWindowPositionAdvice* positionAdvice_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiUiWindow* viewport_ = nullptr;
    bool inside_ = false;
    // 800 x 600 until the view's size is given.
    bool sizeKnown_ = false;
    int viewportWidth_ = 800;
    int viewportHeight_ = 600;
    std::vector<BrowserWindow*> windows_;
};

// Builds the platform window, places it, then attaches the element and the controls. Besides new
// windows it serves moveTo, which passes the element it already has so that the page survives the
// change of parent.
void BrowserWindow::open(PiUiWindow* parent, const OutZamtaPositionAdvice& advice, PixUiBrowser* browser,
                         bool visible)
{
    parent_ = parent;
    window_ = owner_->ui()->newUiWindow();
    window_->setUiWindowType(parent != nullptr ? UiWindowTypeSubWindow : UiWindowTypeTopLevelWindow);
    if (parent != nullptr)
        window_->setParentUiWindow(parent);
    window_->setTitleBar(true);
    window_->setUiWindowBorder(true);
    window_->setMinimizeButton((flags_ & OutZamtaWindowFlagNoMinimizeButton) == 0);
    window_->setCloseButton((flags_ & OutZamtaWindowFlagNoCloseButton) == 0);
    window_->setWindowTitle(title_.c_str());
    window_->setAllowUserResize(resizable_);
    // The user may size it from 100 x 100 up to the view, less the status bar's room.
    const int maxWidth = owner_->viewportWidth();
    const int maxHeight = owner_->viewportHeight() - 24;
    window_->setMinMaxRestrictions(maxWidth, maxHeight, 0, 0, maxWidth, maxHeight, 100, 100);
    // An advice without a positive width counts as none: the window then gets a client area of 300
    // x 320, status bar included, at (10, 10).
    const int width = advice.width > 0 ? advice.width : 300;
    const int height = (advice.height > 0 ? advice.height : 300) + kStatusBarHeight;
    // A page's window has no id yet; its record is taken at the first navigation.
    if (!openedByPage_)
        takePositionRecord();
    OutZamtaPositionAdvice kept;
    // A record without a positive width counts as empty. A filled one wins over the advice, also
    // when the window moves to another parent.
    if (record_ != nullptr && record_->readPosition(kept) && kept.width > 0) {
        // The place the window had last time (its outer rectangle).
        window_->setWindowPosition(kept.x, kept.y, false);
        window_->setWindowSize(kept.width, kept.height);
    } else {
        window_->setWindowPosition(advice.width > 0 ? advice.x : 10, advice.width > 0 ? advice.y : 10, false);
        // A client-size advice describes the page area, so the frame comes on top; otherwise the
        // size is that of the whole window.
        if (advice.clientDimensions || advice.width <= 0)
            window_->setClientSize(width, height);
        else
            window_->setWindowSize(width, height);
    }
    // Connected only after the placing, so that those first moves and sizes do not come back
    // through onMoved and onResized.
    window_->setUiWindowUser(this);
    window_->setRunMode(RunModeOperating);
    window_->setVisible(visible);
    PixUiElementConstructor* maker = window_->uiElementConstructor();
    if (browser != nullptr) {
        browser_ = browser;
        // moveTo passes this window's own element, which already reports here, so only its parent
        // changes.
        browser_->setParentUiWindow(window_);
    } else {
        browser_ = maker->newUiBrowser();
        browser_->setUiBrowserUser(this);
        browser_->setBrowserRunMode(RunModeOperating);
    }
    browser_->setShown(true);
    // A page's window waits, because the page may still ask for no navigation bar before its first
    // navigation.
    if (!openedByPage_)
        makeControls();
    layOut();
}

// Builds the bars from the remembered state: url_, back_, forward_ and flags_ outlive
// releaseControls, so new bars show what the old ones did. Callers run layOut afterwards, since
// nothing is given a place here.
void BrowserWindow::makeControls()
{
    PixUiElementConstructor* maker = window_->uiElementConstructor();
    if (hasNavigationBar()) {
        bar_ = NewOutZamtaNavigationBar();
        bar_->setBrowserElement(browser_);
        bar_->setGuiWindow(window_);
        bar_->setAddressBox((flags_ & OutZamtaWindowFlagHasEditBox) != 0, url_.c_str());
        // An address typed in the box comes back through onStringEntered.
        bar_->setAddressBoxUser(this);
        bar_->setBackState(back_);
        bar_->setForwardState(forward_);
        bar_->setRunMode(RunModeOperating);
    }
    statusBar_ = maker->newUiStatusBar();
    const int widths[1] = {-1};
    statusBar_->setParts(1, widths);
    statusBar_->setStatusBarRunMode(RunModeOperating);
    statusBar_->setShown(true);
    status_ = u"Done";
    statusBar_->setPartText(0, status_.c_str());
    progress_ = statusBar_->guiElementConstructor()->newUiProgressBar();
    progress_->setProgressBarRunMode(RunModeOperating);
    progress_->setShown(false);
    progressShown_ = false;
    // The new progress bar has no range yet. Resetting the value makes the next progress report
    // set one, even if the maximum is the same as before.
    progressMaximum_ = -1;
}

void BrowserWindow::releaseControls()
{
    if (bar_ != nullptr)
        bar_->deleteMe();
    bar_ = nullptr;
    // The progress bar was made by the status bar's constructor, so it is released before the
    // status bar.
    if (progress_ != nullptr)
        progress_->releaseProgressBar();
    progress_ = nullptr;
    if (statusBar_ != nullptr)
        statusBar_->releaseStatusBar();
    statusBar_ = nullptr;
}

// Stacks navigation bar, page and status bar from top to bottom. Without a navigation bar, a
// client area of 400 x 320 gives the page 400 x 300 at the top and puts the status bar at y = 300.
// Does nothing until open has made both window and element.
void BrowserWindow::layOut()
{
    if (window_ == nullptr || browser_ == nullptr)
        return;
    const int width = window_->clientWidth();
    const int top = bar_ != nullptr ? OutZamtaNavigationBarHeight : 0;
    const int bottom = statusBar_ != nullptr ? kStatusBarHeight : 0;
    browser_->setPosition(0, top);
    browser_->setWidth(width);
    // A client area lower than the bars would give a negative height; the page gets 0 instead.
    browser_->setHeight(std::max(window_->clientHeight() - top - bottom, 0));
    if (bar_ != nullptr)
        bar_->layout(width);
    if (statusBar_ != nullptr) {
        statusBar_->setPosition(0, window_->clientHeight() - kStatusBarHeight);
        statusBar_->setWidth(width);
        statusBar_->setHeight(kStatusBarHeight);
    }
    placeProgress();
}

void BrowserWindow::takePositionRecord()
{
    // The old record goes back first, so a window never holds two.
    releasePositionRecord();
    // An id without the prefix gets no record; savePosition then does nothing for this window.
    if (owner_->positionAdvice() != nullptr && OutZamtaNameHasPrefix(id_.c_str()))
        record_ = owner_->positionAdvice()->positionRecord(id_.c_str());
}

void BrowserWindow::releasePositionRecord()
{
    if (record_ != nullptr)
        record_->release();
    record_ = nullptr;
}

void BrowserWindow::savePosition()
{
    // A hidden or minimized window has no place worth remembering, and saving it would overwrite
    // the good one.
    if (record_ == nullptr || window_ == nullptr || !window_->visible() || window_->minimized())
        return;
    // The outer rectangle, as open expects it when it reads the record back.
    record_->writePosition({window_->windowX(), window_->windowY(), window_->windowWidth(), window_->windowHeight(), false});
}

void BrowserWindow::onNavigateCompleted(const std::u16string& url)
{
    // The address actually reached may differ from the one asked for, so url_ and the bar both
    // take it.
    url_ = url;
    if (bar_ != nullptr)
        bar_->setAddressText(url.c_str());
    // A load that ends during closing must not bring the window back, and a window hidden on
    // purpose stays hidden.
    if (deletion_ != EventIdNull || closing_ || window_ == nullptr || !window_->visible())
        return;
    if (window_->minimized())
        window_->setMinimized(false);
    window_->bringToTop();
    // Inside the view the page takes the keys at once.
    if (parent_ != nullptr)
        window_->setKeyboardFocus(true);
}

void BrowserWindow::onDocumentCompleted(const std::u16string& url)
{
    // Only the first completion after a navigation began is timed; further documents find the
    // clock at 0.0 and are passed over.
    if (navigationStart_ == 0.0)
        return;
    const double now = PlatformDefaultTimeClock()->time();
    const int milliseconds = static_cast<int>((now - navigationStart_) * 1000.0);
    ZLOG(sLog, 4, u"Navigate to %s took %d ms\n", url.c_str(), milliseconds);
    navigationStart_ = 0.0;
    if (PixEnvironment* environment = owner_->environment()) {
        // Replaces the estimated end that startNavigationClock wrote with the real one.
        environment->setDoubleVariable(StringId(u"navigateEndTime"), now, true);
        if (PixProfEventListener* listener = GetProfEventListener(environment))
            listener->onProfEvent();
    }
}

// Reports with a position from 1 to below the maximum mean loading, others mean idle. With a
// maximum of 100, a report of 0 or 100 ends the display and 40 shows it.
void BrowserWindow::onProgressChanged(int progress, int maximum)
{
    if (statusBar_ == nullptr)
        return;
    // The bar and the text change only when the state does; each report moves the position.
    // While loading the status bar has a second part of 100 pixels that holds the progress bar.
    if (progress < 1 || progress >= maximum) {
        // Repeated idle reports end here without touching the status bar.
        if (!progressShown_)
            return;
        progressShown_ = false;
        const int one[1] = {-1};
        statusBar_->setParts(1, one);
        progress_->setShown(false);
        status_ = u"Done";
        statusBar_->setPartText(0, status_.c_str());
        return;
    }
    if (!progressShown_) {
        progressShown_ = true;
        if (statusBar_->numParts() != 2) {
            const int two[2] = {-1, kProgressWidth};
            statusBar_->setParts(2, two);
        }
        // The second part must exist by now, since placeProgress asks the status bar for its
        // rectangle.
        placeProgress();
        progress_->setShown(true);
        status_ = u"Loading page...";
        statusBar_->setPartText(0, status_.c_str());
    }
    if (maximum != progressMaximum_) {
        progressMaximum_ = maximum;
        progress_->setRange(0, maximum);
    }
    progress_->setProgressPos(progress);
}

// Into the status bar's second part while it has one, else at its right end.
void BrowserWindow::placeProgress()
{
    if (progress_ == nullptr || statusBar_ == nullptr || window_ == nullptr)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    if (statusBar_->numParts() == 2 && statusBar_->getPartRect(1, &x, &y, &width, &height) && width > 0 &&
        height > 0) {
        progress_->setPosition(x, y);
        progress_->setWidth(width);
        progress_->setHeight(height);
        return;
    }
    // With a client width of 640 the bar goes to x = 540, 2 pixels below the top of the status bar
    // and 16 high.
    progress_->setPosition(std::max(window_->clientWidth() - kProgressWidth, 0), 2);
    progress_->setWidth(kProgressWidth);
    progress_->setHeight(kStatusBarHeight - 4);
}

// The user may refuse, and is asked before the clock starts so that a refused navigation leaves no
// timing behind. For a page's window the first accepted navigation also finishes what open left
// out: name, controls, place, record and registration.
bool BrowserWindow::onNavigateRequested(const std::u16string& url, const std::u16string& frame)
{
    if (user_ != nullptr && !user_->onOutZamtaWindowNavigate(url.c_str()))
        return false;
    startNavigationClock();
    if (!openedByPage_)
        return true;
    // A page's new window learns its name and place from its first navigation.
    openedByPage_ = false;
    name_ = frame;
    // Only a name with the prefix becomes an id; for other names no place is remembered.
    id_ = OutZamtaNameHasPrefix(frame.c_str()) ? frame : u"";
    // The engine reports a position the page left out as (0, 0).
    if (features_.hasLeft && features_.hasTop && features_.left == 0 && features_.top == 0)
        features_.hasLeft = features_.hasTop = false;
    OutZamtaPositionAdvice placement;
    OutZamtaDefaultWindowPlacement(id_.c_str(), owner_->viewportWidth(), owner_->viewportHeight(), &placement);
    const OutZamtaPositionAdvice advice = OutZamtaPageWindowAdvice(
        placement, features_, owner_->viewportWidth(), owner_->viewportHeight(), hasNavigationBar());
    url_ = url;
    makeControls();
    window_->setWindowPosition(advice.x, advice.y, false);
    // The advice already covers page and navigation bar, so only the status bar is added.
    window_->setClientSize(advice.width, advice.height + kStatusBarHeight);
    layOut();
    window_->setVisible(true);
    // The record is taken after the placing and only written here: the place worked out above
    // stands. The window must be visible by now, or savePosition would skip it.
    takePositionRecord();
    savePosition();
    if (owner_->registry() != nullptr) {
        // Swaps the entry with the empty name, made by newPageWindow, for one with the real name.
        owner_->registry()->removeOutZamtaWindow(this);
        owner_->registry()->addOutZamtaWindow(name_.c_str(), this);
    }
    return true;
}

void BrowserWindow::startNavigationClock()
{
    navigationStart_ = PlatformDefaultTimeClock()->time();
    PixEnvironment* environment = owner_->environment();
    if (environment == nullptr)
        return;
    const StringId estimateName(u"navigateDurationEstimate");
    // Without a stored estimate 10 seconds are assumed: a start at 100.0 announces an end at 110.0
    // until onDocumentCompleted writes the real time.
    const double estimate = environment->doubleVariable(estimateName, 10.0);
    environment->setDoubleVariable(StringId(u"navigateEndTime"), navigationStart_ + estimate, true);
}

void BrowserWindow::onNewWindowRequested(bool* cancel, PixUiBrowser** browser)
{
    // Of this window's flags only the address box passes to the new one.
    BrowserWindow* window = owner_->newPageWindow(flags_ & OutZamtaWindowFlagHasEditBox);
    if (window == nullptr) {
        OutZamtaSendMaxBrowsersMessage(nullptr);
        ZLOG(sLog, 3, u"OutZamtaWindow: a page's new window was refused: ten are open\n");
        *cancel = true;
        return;
    }
    *cancel = false;
    *browser = window->browser();
}

// Changes parent by opening a second platform window around the same element and then dropping the
// first. The bars are built anew; the page itself is not loaded again.
void BrowserWindow::moveTo(PiUiWindow* parent)
{
    Win32UiWindow* old = window_;
    PixUiBrowser* browser = browser_;
    OutZamtaPositionAdvice advice;
    advice.x = old->windowX();
    advice.y = old->windowY();
    advice.width = old->clientWidth();
    // open adds the status bar's height again: a client height of 320 is passed as 300 and becomes
    // 320.
    advice.height = old->clientHeight() - kStatusBarHeight;
    advice.clientDimensions = true;
    const bool visible = old->visible();
    const bool minimized = old->minimized();
    // The bars belong to the old platform window, so they go before open makes new ones.
    releaseControls();
    window_ = nullptr;
    open(parent, advice, browser, visible);
    if (minimized)
        window_->setMinimized(true);
    // Last, because the element is a child of the old window until open gives it a new parent;
    // released sooner, the old window could take the page with it.
    old->releaseUiWindow();
}

// The client area of the view, as the placement rules see it.
struct ViewArea final : PiGuiWindowPlacementArea
{
    ViewArea(int width, int height) : width_(width), height_(height) {}
    int top() override { return 0; }
    int bottom() override { return height_; }
    int left() override { return 0; }
    int right() override { return width_; }
    int width_;
    int height_;
};

// value * to / from, truncated towards zero.
int Scaled(int value, int to, int from)
{
    // The product is formed in 64 bits so that it cannot overflow. From a width of 800 to 1024, x
    // = 100 becomes 128 and x = -15 becomes -19. The divisor must not be zero, which
    // followViewport checks.
    return static_cast<int>(static_cast<s64>(value) * to / from);
}

void BrowserWindow::followViewport(int oldWidth, int oldHeight, int width, int height)
{
    // Desktop windows do not live in the view.
    if (window_ == nullptr || parent_ == nullptr || closing_ || oldWidth <= 0 || oldHeight <= 0)
        return;
    // The place scales with the view, as the view's other windows do, and stays reachable in it.
    int x = Scaled(window_->windowX(), width, oldWidth);
    int y = Scaled(window_->windowY(), height, oldHeight);
    ViewArea area(width, height);
    // Only the position follows the view; the window keeps its size, which is passed in so that
    // the limits can allow for it.
    ConstrainGuiWindowPosition(&area, x, y, window_->windowWidth(), window_->windowHeight(), &x, &y, false);
    if (x == window_->windowX() && y == window_->windowY())
        return;
    window_->setWindowPosition(x, y, false);
    savePosition();
}

bool BrowserWindow::adoptBrowserElement(PixUiBrowser* browser)
{
    // On false nothing has changed, and the element stays with whoever had it. A null element or
    // the window's own is refused too.
    if (browser == nullptr || browser == browser_ || closing_ || window_ == nullptr)
        return false;
    // Comes first: the window that gave the element up may be destroyed at any later time and must
    // no longer release it.
    owner_->adopted(browser);
    PixUiBrowser* own = browser_;
    browser_ = browser;
    browser_->setParentUiWindow(window_);
    browser_->setUiBrowserUser(this);
    browser_->setShown(true);
    // These changes were reported to the former user, so the current state is read from the
    // element instead.
    back_ = browser_->canGoBack();
    forward_ = browser_->canGoForward();
    url_ = browser_->locationUrl();
    if (bar_ != nullptr) {
        bar_->setBrowserElement(browser_);
        bar_->setBackState(back_);
        bar_->setForwardState(forward_);
        bar_->setAddressText(url_.c_str());
    }
    layOut();
    if (own != nullptr) {
        // Disconnected before the release, so that its last events do not reach this window as if
        // they came from the new element.
        own->setUiBrowserUser(nullptr);
        own->releaseUiBrowser();
    }
    return true;
}

// Parts with the element and closes the window. With browser_ null, closeBrowserWindow does not
// stop the load, which goes on for the next owner.
PixUiBrowser* BrowserWindow::giveUpBrowserElement()
{
    if (closing_ || browser_ == nullptr)
        return nullptr;
    given_ = browser_;
    browser_ = nullptr;
    given_->setUiBrowserUser(nullptr);
    // Its loads are the element's: this window no longer waits for them.
    downloading_ = false;
    if (bar_ != nullptr)
        bar_->setBrowserElement(nullptr);
    closeBrowserWindow();
    return given_;
}

void BrowserWindow::closeBrowserWindow()
{
    // The close button, the page, the user and the watch can all end up here; only the first call
    // counts.
    if (closing_)
        return;
    // Set before the steps below, so that a call coming back from one of them finds the closing
    // under way.
    closing_ = true;
    // The record stays the manager's; it is free for the next window of this id.
    releasePositionRecord();
    if (window_ != nullptr)
        window_->setVisible(false);
    if (owner_->registry() != nullptr)
        owner_->registry()->removeOutZamtaWindow(this);
    if (browser_ != nullptr)
        browser_->stop();
    // With a load still running, onDownloadCompleted queues the deletion instead.
    if (!downloading_)
        scheduleDeletion();
}

// Closing often starts inside a callback from the element or the platform window, and deleting at
// once would free the objects still on the call stack. The event with no delay runs after they
// have returned. Without a queue destroy runs directly.
void BrowserWindow::scheduleDeletion()
{
    cancelDeletion();
    if (owner_->queue() != nullptr)
        deletion_ = owner_->queue()->addEventWithDelay(this, 0.0);
    else
        destroy();
}

void BrowserWindow::cancelDeletion()
{
    if (deletion_ != EventIdNull && owner_->queue() != nullptr)
        owner_->queue()->removeEvent(deletion_);
    deletion_ = EventIdNull;
}

void BrowserWindow::onEvent(unsigned)
{
    // The event has fired, so its id is dropped before destroy, which would otherwise try to
    // remove it from the queue.
    deletion_ = EventIdNull;
    destroy();
}

// Ends in delete this, so nothing may use the window afterwards. It runs after closeBrowserWindow
// or, from deleteMe, on a window that was never closed.
void BrowserWindow::destroy()
{
    cancelDeletion();
    userWatch_.watch(nullptr);
    if (PixOutZamtaWindowUser* user = user_) {
        // Cleared before the call, so that the user hears of the closing once even if it calls
        // back into the window.
        user_ = nullptr;
        user->onOutZamtaWindowClosing(this);
    }
    releasePositionRecord();
    // closeBrowserWindow has already unregistered a closing window.
    if (!closing_ && owner_->registry() != nullptr)
        owner_->registry()->removeOutZamtaWindow(this);
    // Bars and element are released before the platform window that contains them.
    releaseControls();
    if (browser_ != nullptr)
        browser_->releaseUiBrowser();
    browser_ = nullptr;
    // Given up and not taken: it goes with this window.
    if (given_ != nullptr)
        given_->releaseUiBrowser();
    given_ = nullptr;
    if (window_ != nullptr)
        window_->releaseUiWindow();
    window_ = nullptr;
    owner_->forget(this);
    delete this;
}

} // namespace

// The caller ends its use with deleteMe, which also destroys the windows still open.
// newOutZamtaBrowserWindow returns null until setUiManager has been called.
PoxOutZamtaBrowserWindows* NewOutZamtaBrowserWindows() { return new BrowserWindows(); }
