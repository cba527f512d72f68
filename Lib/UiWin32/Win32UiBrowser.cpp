/*
 * Sits between a native browser view and a user object: the owner's calls go down to the view, and
 * the view's notifications come back up through the onNative methods. The view exists only while
 * operating, so native_ is tested before use, while position and size are remembered for the next
 * view. A load start sets downloading_ and starts a timer; the load's end or the timer, whichever
 * comes first, clears it and carries out a step kept in pendingStep_. One timer id serves both
 * delays, so it is cancelled before it is scheduled again.
 */
#include "UiWin32/Win32UiBrowser.h"
#include "UiWin32/Win32UiBrowserControl.h"

#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"UiWin32");

namespace {

NativeBrowserMaker sMaker = nullptr;

// The scheme of a URL in lower case ("" when it has none).
std::u16string SchemeOf(const std::u16string& url)
{
    std::u16string scheme;
    for (char16_t c : url) {
        if (c == u':')
            return scheme;
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = !scheme.empty() && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.');
        if (!letter && !other)
            return u"";
        scheme.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return u"";
}

}  // namespace

void Win32SetNativeBrowserMaker(NativeBrowserMaker maker)
{
    sMaker = maker;
}

NativeBrowserMaker Win32NativeBrowserMaker()
{
    return sMaker;
}

Win32UiBrowser::Win32UiBrowser(PiUiNativeWindow* parent, PiEventQueue* queue) : parent_(parent), queue_(queue) {}

Win32UiBrowser::~Win32UiBrowser()
{
    // The timer goes first, because the queue was given a pointer to this object and could
    // otherwise call onEvent after its end.
    cancelTimer();
    setOperating(false);
}

void Win32UiBrowser::setOperating(bool operating)
{
    if (operating && native_ == nullptr) {
        if (sMaker == nullptr)
            return;
        native_ = sMaker(parent_, this);
        if (native_ != nullptr) {
            move();
            native_->setVisible(true);
        }
    } else if (!operating && native_ != nullptr) {
        PiUiNativeBrowser* native = native_;
        // Cleared before the release, so that a notification arriving during it finds no view to
        // call.
        native_ = nullptr;
        native->releaseNativeBrowser();
    }
}

void Win32UiBrowser::move()
{
    if (native_ != nullptr)
        native_->setGeometry(x_, y_, width_, height_);
}

void Win32UiBrowser::setPosition(int x, int y)
{
    x_ = x;
    y_ = y;
    move();
}

void Win32UiBrowser::setWidth(int width)
{
    width_ = width;
    move();
}

void Win32UiBrowser::setGeometry(int x, int y, int width, int height)
{
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    move();
}

void Win32UiBrowser::setHeight(int height)
{
    height_ = height;
    move();
}

void Win32UiBrowser::setVisible(bool visible)
{
    if (native_ != nullptr)
        native_->setVisible(visible);
}

bool Win32UiBrowser::visible()
{
    return native_ != nullptr && native_->visible();
}

void Win32UiBrowser::navigate(const std::u16string& url)
{
    if (native_ == nullptr)
        return;
    if (!native_->navigate(url))
        ZLOG(sLog, 2, u"IWebBrowser::Navigate2 return %d, not S_OK.\n", static_cast<int>(0x80004005u));
}

void Win32UiBrowser::setParent(PiUiNativeWindow* parent)
{
    parent_ = parent;
    if (native_ != nullptr)
        native_->setParent(parent);
}

std::u16string Win32UiBrowser::locationUrl()
{
    return native_ != nullptr ? native_->locationUrl() : std::u16string();
}

void Win32UiBrowser::goBack()
{
    if (native_ == nullptr)
        return;
    if (!downloading_) {
        native_->goBack();
        return;
    }
    // While a page loads the step is only noted, held between -1 and 1: two back clicks from 0
    // stay at -1, and a forward click after one back returns to 0, so neither is carried out. The
    // timer is then restarted at 0.5 s, which ends the guard even if stopping the load brings no
    // finish notification.
    if (pendingStep_ != -1)
        --pendingStep_;
    cancelTimer();
    schedule(HistoryDelay);
    stop();
}

void Win32UiBrowser::goForward()
{
    if (native_ == nullptr)
        return;
    if (!downloading_) {
        native_->goForward();
        return;
    }
    if (pendingStep_ != 1)
        ++pendingStep_;
    cancelTimer();
    schedule(HistoryDelay);
    stop();
}

void Win32UiBrowser::stop()
{
    if (native_ != nullptr)
        native_->stop();
}

void Win32UiBrowser::refresh()
{
    if (native_ != nullptr && !downloading_)
        native_->reload();
}

void Win32UiBrowser::setWindowName(const std::u16string& name)
{
    if (native_ != nullptr)
        native_->setWindowName(name);
}

void* Win32UiBrowser::queryInterface(const std::u16string& name)
{
    return name == u"IDispatch" && native_ != nullptr ? native_->page() : nullptr;
}

bool Win32UiBrowser::schemeAllowed(const std::u16string& url) const
{
    const std::u16string scheme = SchemeOf(url);
    if (scheme == u"http" || scheme == u"https" || scheme == u"about")
        return true;
    for (const std::u16string& allowed : allowedSchemes_)
        if (!scheme.empty() && scheme == allowed)
            return true;
    return false;
}

bool Win32UiBrowser::onNativeNavigationRequested(const std::u16string& url, const std::u16string& frame,
                                                 bool mainFrame)
{
    if (mainFrame && !schemeAllowed(url)) {
        ZLOG(sLog, 3, u"Win32UiBrowser: navigation to %s refused (scheme not allowed)\n", url.c_str());
        return false;
    }
    return user_ == nullptr || user_->onNavigateRequested(url, frame);
}

void Win32UiBrowser::onNativeUrlChanged(const std::u16string& url)
{
    if (user_ != nullptr)
        user_->onNavigateCompleted(url);
}

void Win32UiBrowser::onNativeLoadStarted()
{
    if (user_ == nullptr)
        return;
    user_->onDownloadBegin();
    // A further start during a load still reaches the user but leaves the running timer alone, so
    // repeated starts cannot prolong the guard.
    if (downloading_)
        return;
    downloading_ = true;
    cancelTimer();
    schedule(DownloadTimeout);
    if (native_ != nullptr)
        native_->setEnabled(false);
}

void Win32UiBrowser::onNativeLoadFinished(const std::u16string& url)
{
    if (user_ == nullptr)
        return;
    user_->onDownloadCompleted();
    cancelTimer();
    if (native_ != nullptr)
        native_->setEnabled(true);
    // False when the timer has already ended the guard; a pending step was then carried out there
    // and must not run twice.
    if (downloading_) {
        downloading_ = false;
        carryOutPendingStep();
    }
    if (user_ != nullptr)
        user_->onDocumentCompleted(url);
}

void Win32UiBrowser::onEvent(unsigned)
{
    // This event has fired, so its id is forgotten before anything can try to remove it. The user
    // is not told of the timeout; onDownloadCompleted still follows if the load ends later.
    timer_ = EventIdNull;
    if (native_ != nullptr)
        native_->setEnabled(true);
    if (downloading_) {
        downloading_ = false;
        carryOutPendingStep();
    }
}

Name Win32UiBrowser::name()
{
    return Name(u"Win32UiBrowser");
}

void Win32UiBrowser::carryOutPendingStep()
{
    // The step is zeroed before it is taken, so it runs once even if the view starts a new load at
    // once. Both callers have cleared downloading_, which makes goBack and goForward act on the
    // view instead of noting the step again.
    if (pendingStep_ < 0) {
        pendingStep_ = 0;
        goBack();
    } else if (pendingStep_ > 0) {
        pendingStep_ = 0;
        goForward();
    }
}

void Win32UiBrowser::cancelTimer()
{
    if (timer_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(timer_);
    timer_ = EventIdNull;
}

void Win32UiBrowser::schedule(double delay)
{
    if (queue_ != nullptr)
        timer_ = queue_->addEventWithDelay(this, delay);
}

void Win32UiBrowser::onNativeProgress(int progress)
{
    if (user_ != nullptr)
        user_->onProgressChanged(progress, 100);
}

void Win32UiBrowser::onNativeTitleChanged(const std::u16string& title)
{
    if (user_ != nullptr)
        user_->onTitleChanged(title);
}

void Win32UiBrowser::onNativeHistoryChanged(bool canGoBack, bool canGoForward)
{
    // The user hears of changes only: both flags start false, so a first (true, false) sends just
    // onBackEnabled(true). The flags are stored without a user too, for canGoBack and
    // canGoForward.
    if (canGoForward != forwardEnabled_) {
        forwardEnabled_ = canGoForward;
        if (user_ != nullptr)
            user_->onForwardEnabled(canGoForward);
    }
    if (canGoBack != backEnabled_) {
        backEnabled_ = canGoBack;
        if (user_ != nullptr)
            user_->onBackEnabled(canGoBack);
    }
}

void Win32UiBrowser::onNativeCloseRequested()
{
    if (user_ != nullptr)
        user_->onWindowClosing();
}

void Win32UiBrowser::onNativeGeometryRequested(int left, int top, int width, int height)
{
    if (user_ == nullptr)
        return;
    user_->onLeftRequested(left);
    user_->onTopRequested(top);
    user_->onWidthRequested(width);
    user_->onHeightRequested(height);
}

PiUiNativeBrowser* Win32UiBrowser::onNativeNewWindowRequested(bool* cancel)
{
    *cancel = true;
    PixUiBrowser* browser = nullptr;
    if (user_ != nullptr)
        user_->onNewWindowRequested(cancel, &browser);
    // The user must both clear cancel and give a browser; one without the other yields null.
    if (*cancel || browser == nullptr)
        return nullptr;
    browser->setBrowserRunMode(RunModeOperating);
    // A browser with no view (its control not operating) cannot take the page.
    Win32UiBrowser* logic = browser->uiBrowser();
    return logic != nullptr ? logic->nativeBrowser() : nullptr;
}
