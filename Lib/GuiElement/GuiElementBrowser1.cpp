/*
 * Wraps the platform's browser control as a GUI element that relays in both directions: navigation
 * commands go down to the control, and the control's notifications come back up to one registered
 * user. The control exists only between makeControl and releaseControl; outside that span
 * navigation commands do nothing and the queries answer empty or false. The address and the user
 * live in the element itself, so they can be set before there is a control. A static initializer
 * registers MakeBrowser, which builds an element and hands it its event queue and constructor
 * before it is given out.
 */
#include "GuiElement/GuiElementBrowser1.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"Gui");

const GuiElementNativeTraits BrowserTraits{u"<Gui Browser element>", u"GuiElementBrowser1", 100, 100,
                                           0xFFFFFF, true, false, false, false};

// getInterface compares names made here, and moveToWindow and onNewWindowRequested ask with names
// made here, so both sides of a query must keep deriving the name from the same type.
StringId FaceName(const std::type_info& type)
{
    return InterfaceStringIdFromTypeInfo(type);
}

// The pointer belongs to the string passed in and is valid only as long as that string lives
// unchanged.
const WChar* OrEmpty(const std::u16string& text)
{
    return text.c_str();
}

class GuiElementBrowser1 final : public GuiElementNativeElement,
                                 public PixGuiElementBrowser,
                                 public PoxGuiElementBrowser1,
                                 public PixUiBrowserUser
{
public:
    GuiElementBrowser1() : GuiElementNativeElement(BrowserTraits) {}

    // --- PoxGuiElementBrowser1
    PixGuiElementBrowser* guiElementBrowser() override { return this; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    void setGuiElementConstructor(PiGuiElementConstructor* constructor) override { guiConstructor_ = constructor; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }

    // --- PixGuiElementBrowser
    void setGuiElementBrowserUser(PixGuiElementBrowserUser* user) override { browserUser_ = user; }
    // Only stores the address; nothing is loaded until navigateToUrl. An empty string is stored
    // too, and later sends navigateToUrl to the home page.
    void setUrl(const WChar* url) override
    {
        FidInnerScope entry(this);
        if (url == nullptr)
            return;
        std::u16string kept(url);
        // With a capacity of 1024, an address of 1500 units is cut to its first 1023, which leaves
        // room for a terminator.
        if (kept.size() > GuiElementBrowserUrlCapacity - 1)
            kept.resize(GuiElementBrowserUrlCapacity - 1);
        url_ = kept;
    }
    void setBrowserRunMode(int mode) override
    {
        FidInnerScope entry(this);
        // The mode is stored even when there is no control yet, and is passed on only to a control
        // that exists.
        storeRunMode(mode);
        if (browser_ != nullptr)
            browser_->setBrowserRunMode(static_cast<RunMode>(mode));
    }
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    // Goes straight to the given address and leaves the stored one alone, so a later navigateToUrl
    // still uses what setUrl kept.
    void navigateTo(const WChar* url) override
    {
        FidInnerScope entry(this);
        if (url != nullptr && browser_ != nullptr)
            browser_->navigate(url);
    }
    void locationUrl(WChar* buffer, int size) override
    {
        FidInnerScope entry(this);
        if (buffer == nullptr || size <= 0)
            return;
        const std::u16string at = browser_ != nullptr ? browser_->locationUrl() : std::u16string();
        // One unit is held back for the terminator: a 20-unit address in a buffer of 8 gives 7
        // units and a zero at index 7, and a size of 1 gives just the zero.
        const int n = std::min(static_cast<int>(at.size()), size - 1);
        for (int i = 0; i < n; ++i)
            buffer[i] = at[static_cast<size_t>(i)];
        buffer[n] = 0;
    }
    void navigateToUrl() override
    {
        FidInnerScope entry(this);
        if (browser_ == nullptr)
            return;
        if (url_.empty())
            browser_->goHome();
        else
            browser_->navigate(url_);
    }
    void goBack() override { withBrowser([](PixUiBrowser* b) { b->goBack(); }); }
    void goForward() override { withBrowser([](PixUiBrowser* b) { b->goForward(); }); }
    void stopBrowser() override { withBrowser([](PixUiBrowser* b) { b->stop(); }); }
    void refreshBrowser() override { withBrowser([](PixUiBrowser* b) { b->refresh(); }); }
    bool canGoBack() override { return browser_ != nullptr && browser_->canGoBack(); }
    bool canGoForward() override { return browser_ != nullptr && browser_->canGoForward(); }
    void setBrowserWindowName(const WChar* name) override
    {
        // A null name reaches the control as an empty one.
        withBrowser([name](PixUiBrowser* b) { b->setWindowName(name != nullptr ? name : u""); });
    }
    // Moves the element by leaving the old page, taking on the new window's constructor, page and
    // parent, and then shifting the live control. The target is checked before anything is
    // changed, which is what lets a false result mean that nothing moved.
    bool moveToWindow(PiGuiElementHostWindow* target) override
    {
        FidInnerScope entry(this);
        void* ui = target != nullptr ? target->getInterface(FaceName(typeid(PiUiWindow)), -1) : nullptr;
        if (ui == nullptr)
            return false;
        reparenting_ = true;
        // Out of the old page: its slot for the element is emptied.
        if (guiConstructor_ != nullptr)
            guiConstructor_->removeGuiElement(elementId());
        // The window kinds answer their platform window, a window of the window layer.
        auto* window = static_cast<Win32UiWindow*>(static_cast<PiUiWindow*>(ui));
        setNativeWindow(window);
        // The old constructor must have dropped the element before this line, because the pointer
        // to it is overwritten here.
        guiConstructor_ = target->guiElementConstructor();
        // Each link from constructor to page to parent widgit may be null, and a missing link is
        // passed on as null instead of stopping the move.
        PiGuiElementContainer* page = guiConstructor_ != nullptr ? guiConstructor_->guiElementContainer() : nullptr;
        PoGraContainerWidgit* parent = page != nullptr ? page->graContainerWidgit() : nullptr;
        setParentWidgit(parent);
        setContainer(page);
        if (guiConstructor_ != nullptr)
            guiConstructor_->addGuiElement(this, GuiElementKindBrowser);
        // Only an operating element has its placeholder and control moved at once; otherwise just
        // the stored window, parent and page change.
        if (runMode() == RunModeOperating) {
            if (placeholder_ != nullptr && parent != nullptr)
                placeholder_->setContainer(parent->widgitContainer());
            if (browser_ != nullptr)
                browser_->setParentUiWindow(window);
        }
        reparenting_ = false;
        return true;
    }
    // The result is a bare void pointer, so the caller must cast it back to exactly the type it
    // named. The class has several bases, and the cast below picks the address of the right one.
    void* getInterface(StringId name, int version) override
    {
        if (name.isNull())
            return nullptr;
        if (name == FaceName(typeid(PixUiBrowser)))
            return browser_;
        if (name == FaceName(typeid(PoxGuiElementBrowser1)))
            return version <= 0 ? static_cast<PoxGuiElementBrowser1*>(this) : nullptr;
        return nullptr;
    }
    void deleteMe() override { RunModeMixIn::deleteMe(); }

    // --- PixUiBrowserUser: to the element's user, inside the element's entry
    bool onNavigateRequested(const std::u16string& url, const std::u16string& frame) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementBrowser1(%p)::onNavigateRequested( \"%s\", \"%s\" )\n", static_cast<const void*>(this), OrEmpty(url),
             OrEmpty(frame));
        // The user's answer goes back to the control, and without a user the short circuit answers
        // true. The text pointers handed over are valid only during the call.
        return browserUser_ == nullptr || browserUser_->onNavigateRequested(url.c_str(), frame.c_str());
    }
    void onNavigateCompleted(const std::u16string& url) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementBrowser1(%p)::onNavigateCompleted( \"%s\" )\n", static_cast<const void*>(this), OrEmpty(url));
        if (browserUser_ != nullptr)
            browserUser_->onNavigateCompleted(url.c_str());
    }
    void onDownloadBegin() override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementBrowser1(%p)::onDownloadBegin()\n", static_cast<const void*>(this));
        if (browserUser_ != nullptr)
            browserUser_->onDownloadBegin();
    }
    void onDownloadCompleted() override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementBrowser1(%p)::onDownloadCompleted()\n", static_cast<const void*>(this));
        if (browserUser_ != nullptr)
            browserUser_->onDownloadCompleted();
    }
    void onDocumentCompleted(const std::u16string& url) override
    {
        FidInnerScope entry(this);
        ZLOG(sLog, 4, u"GuiElementBrowser1(%p)::onDocumentCompleted( \"%s\" )\n", static_cast<const void*>(this), OrEmpty(url));
        if (browserUser_ != nullptr)
            browserUser_->onDocumentCompleted(url.c_str());
    }
    void onWindowClosing() override { toUser([](PixGuiElementBrowserUser* u) { u->onWindowClosing(); }); }
    void onTitleChanged(const std::u16string& title) override
    {
        toUser([&](PixGuiElementBrowserUser* u) { u->onTitleChange(title.c_str()); });
    }
    // Lets the user supply another browser element for the new page. That element is asked for its
    // platform browser, which is what the control needs to receive.
    void onNewWindowRequested(bool* cancel, PixUiBrowser** browser) override
    {
        FidInnerScope entry(this);
        *browser = nullptr;
        // With nobody to supply an element, the new window is cancelled and the browser result
        // stays null.
        if (browserUser_ == nullptr) {
            *cancel = true;
            return;
        }
        PixGuiElementBrowser* other = nullptr;
        browserUser_->onNewWindowRequested(cancel, &other);
        // An element whose control has not been made answers null here, so the result can be null
        // although the window was not cancelled.
        if (!*cancel && other != nullptr)
            *browser = static_cast<PixUiBrowser*>(other->getInterface(FaceName(typeid(PixUiBrowser)), 0));
    }
    void onForwardEnabled(bool enabled) override
    {
        toUser([=](PixGuiElementBrowserUser* u) { u->onForwardStateChange(enabled); });
    }
    void onBackEnabled(bool enabled) override
    {
        toUser([=](PixGuiElementBrowserUser* u) { u->onBackStateChange(enabled); });
    }
    void onProgressChanged(int progress, int maximum) override
    {
        toUser([=](PixGuiElementBrowserUser* u) { u->onProgressChange(progress, maximum); });
    }
    void onHeightRequested(int v) override { toUser([=](PixGuiElementBrowserUser* u) { u->onWindowSetHeight(v); }); }
    void onWidthRequested(int v) override { toUser([=](PixGuiElementBrowserUser* u) { u->onWindowSetWidth(v); }); }
    void onLeftRequested(int v) override { toUser([=](PixGuiElementBrowserUser* u) { u->onWindowSetLeft(v); }); }
    void onTopRequested(int v) override { toUser([=](PixGuiElementBrowserUser* u) { u->onWindowSetTop(v); }); }
    void onToolBarRequested(bool on) override { toUser([=](PixGuiElementBrowserUser* u) { u->onToolBar(on); }); }
    void onResizableRequested(bool on) override
    {
        toUser([=](PixGuiElementBrowserUser* u) { u->onWindowSetResizable(on); });
    }
    void onStatusBarRequested(bool on) override { toUser([=](PixGuiElementBrowserUser* u) { u->onStatusBar(on); }); }

protected:
    // Creates the control and registers the element for its notifications, so events can arrive
    // from this point on. Null reports that no control could be made.
    PixUiControlGeometry* makeControl(PixUiElementConstructor* constructor) override
    {
        browser_ = constructor->newUiBrowser();
        if (browser_ == nullptr)
            return nullptr;
        browser_->setUiBrowserUser(this);
        return browser_;
    }
    // May only run after makeControl has succeeded, since browser_ is used without a null test.
    // The element is unregistered first, so the control no longer points at it when it is
    // released.
    void releaseControl() override
    {
        browser_->setUiBrowserUser(nullptr);
        browser_->releaseUiBrowser();
        browser_ = nullptr;
    }
    // Stopping drops the element from the page that lists it.
    void releaseExtras() override
    {
        if (guiConstructor_ != nullptr)
            guiConstructor_->removeGuiElement(elementId());
        // Once cleared, a later moveToWindow has no old page to leave, and the element is not
        // removed a second time.
        guiConstructor_ = nullptr;
    }
    // Forgets what the holder configured; the control itself is handled by releaseControl.
    void clearExtras() override
    {
        browserUser_ = nullptr;
        url_.clear();
        queue_ = nullptr;
    }
private:
    ~GuiElementBrowser1() override = default;

    // Runs a command inside the element's entry and drops it when there is no control, so the
    // callers need no test of their own.
    template <class F>
    void withBrowser(F&& call)
    {
        FidInnerScope entry(this);
        if (browser_ != nullptr)
            call(browser_);
    }
    // The counterpart for notifications: they are dropped when no user is set. Arguments captured
    // by reference are fine because the call is made before this returns.
    template <class F>
    void toUser(F&& call)
    {
        FidInnerScope entry(this);
        if (browserUser_ != nullptr)
            call(browserUser_);
    }

    // Set by makeControl and cleared by releaseControl; null means there is no control.
    PixUiBrowser* browser_ = nullptr;
    // Not owned: the element never deletes its user, so the user must outlive its registration.
    PixGuiElementBrowserUser* browserUser_ = nullptr;
    PiGuiElementConstructor* guiConstructor_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    std::u16string url_;
    bool reparenting_ = false;
};

// The element is passed twice because the helper takes it under two of its types. The setters run
// first, so the element already knows its constructor when the helper receives it.
bool MakeBrowser(const GuiElementServices& services, GuiElementMade& made)
{
    auto* element = ZAMTA_NEW(GuiElementBrowser1)();
    element->setEventQueue(services.eventQueue);
    element->setGuiElementConstructor(services.constructor);
    return GuiElementNativeMade<PixGuiElementBrowser>(element, element, services, made);
}

// The comma expression calls the registration for its side effect and yields true, which gives the
// call a place to run during static initialization. No other code in this file refers to
// MakeBrowser.
const bool sBrowserMaker = (GuiElementSetMaker(GuiElementMakerSlot::Browser, MakeBrowser), true);

}  // namespace
