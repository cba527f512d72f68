/*
 * Keeps two copies of a window's geometry, one to apply and one to save, and carries them between
 * the platform window and the position record. The owner passes its window to setPlatformWindow
 * and then calls showPlatformWindow; before that, setters such as setPosition and setMinimized
 * only store their values. restorePosition picks a rectangle and feeds it through the ordinary
 * setters, then saves the result. releaseNativeCommon puts the object back into the unshown state.
 */
#include "GuiWindow/GuiWindowNativeCommon.h"

#include "UiWin32/Win32UiWindow.h"
#include "Wig/GraContainerWidgit.h"

GuiWindowNativeCommon::GuiWindowNativeCommon(int viewportWidth, int viewportHeight)
    : maxWidth_(viewportWidth), maxHeight_(viewportHeight)
{
}

// The release calls none of the virtual hooks, so it does not depend on the derived part, which is
// already gone here. After an earlier explicit release it finds null pointers and does nothing
// more.
GuiWindowNativeCommon::~GuiWindowNativeCommon() { releaseNativeCommon(); }

void GuiWindowNativeCommon::setPlatformWindow(Win32UiWindow* window)
{
    window_ = window;
    if (window_ == nullptr)
        return;
    window_->setAllowUserResize(allowUserResize_);
    // Limits go to the window only if setUserResizableLimits was called; the viewport size from
    // the constructor alone is not applied.
    if (limitsSet_)
        applyLimits();
}

void GuiWindowNativeCommon::showPlatformWindow()
{
    if (window_ == nullptr || shown())
        return;
    // Set before the steps below, because setPosition, savePosition and makeTopMost test shown()
    // and would otherwise only store or skip their work.
    shownMode_ = RunModeOperating;
    applyGeometry();
    restorePosition();
    applyVisible();
    // Has to follow restorePosition: the geometry setters bring a minimized window back, which
    // would undo this.
    if (minimizedWhileHidden_)
        window_->setMinimized(true);
    if (makeTopMostPending_) {
        makeTopMostPending_ = false;
        makeTopMost();
    }
}

void GuiWindowNativeCommon::releaseNativeCommon()
{
    tooltip_.clear();
    if (record_ != nullptr) {
        record_->release();
        record_ = nullptr;
    }
    if (window_ != nullptr) {
        window_->releaseUiWindow();
        window_ = nullptr;
    }
    shownMode_ = RunModeReboot;
}

void GuiWindowNativeCommon::setPositionRecordName(const WChar* name)
{
    // The flag keeps a null name apart from an empty one, since the string alone would hold the
    // same value for both.
    hasRecordName_ = name != nullptr;
    recordName_ = name != nullptr ? name : u"";
    if (shown())
        restorePosition();
}

void GuiWindowNativeCommon::setDefaultPositionAdvice(const OutZamtaPositionAdvice& advice)
{
    defaultAdvice_ = advice;
    if (shown())
        restorePosition();
}

// Tries the sources in order and stops at the first that yields a rectangle. With force set but an
// advice of width 0, the force has no effect and the record is read as usual. When the result is
// false, out is not to be relied on.
bool GuiWindowChooseRestoredRect(PixGuiWindowPositionAdvice* advice, PixGuiWindowPositionRecord* record,
                                 const WChar* name, bool forceDefault, const OutZamtaPositionAdvice& defaultAdvice,
                                 OutZamtaPositionAdvice* out, bool* usedDefault)
{
    *usedDefault = false;
    // An advice of width 0 is none.
    const bool hasAdvice = defaultAdvice.width != 0;
    if (forceDefault && hasAdvice) {
        *out = defaultAdvice;
        return *usedDefault = true;
    }
    if (record != nullptr && record->readPosition(*out))
        return true;
    if (hasAdvice) {
        *out = defaultAdvice;
        return *usedDefault = true;
    }
    return advice != nullptr && advice->defaultPlacement(name, *out);
}

void GuiWindowNativeCommon::restorePosition()
{
    usedDefault_ = false;
    // The held record belongs to the previous name, so it is released before the manager is asked
    // for the current one.
    if (record_ != nullptr) {
        record_->release();
        record_ = nullptr;
    }
    const WChar* name = hasRecordName_ ? recordName_.c_str() : nullptr;
    if (advice_ != nullptr)
        record_ = advice_->positionRecord(name);
    OutZamtaPositionAdvice rect;
    if (GuiWindowChooseRestoredRect(advice_, record_, name, forceDefault_, defaultAdvice_, &rect, &usedDefault_)) {
        // A rectangle given as a client area is grown to the outer window rectangle first, so
        // constrainPosition and the setters work in window coordinates.
        if (rect.clientDimensions && window_ != nullptr) {
            int x = 0, y = 0, w = 0, h = 0;
            window_->getWindowRectFromClientRect(rect.x, rect.y, rect.width, rect.height, &x, &y, &w, &h);
            rect = {x, y, w, h, false};
        }
        constrainPosition(rect);
        setPosition(rect.x, rect.y);
        setWidth(rect.width);
        setHeight(rect.height);
    }
    // setWidth and setHeight do not save by themselves. Restoring 100, 80, 300, 200 over the
    // initial size, setPosition through the default applyGeometry writes 100, 80, 260, 410, and
    // this call then writes the full rectangle. If no rectangle was found, the current geometry
    // goes into the record.
    savePosition();
}

void GuiWindowNativeCommon::savePosition()
{
    if (record_ != nullptr && shown())
        record_->writePosition({savedX_, savedY_, savedWidth_, savedHeight_, false});
}

void GuiWindowNativeCommon::restoreIfMinimized()
{
    if (window_ != nullptr && window_->minimized())
        window_->setMinimized(false);
}

void GuiWindowNativeCommon::setPosition(int x, int y)
{
    restoreIfMinimized();
    // Both copies change together here, while setSavedPosition changes only the one written to the
    // record.
    x_ = savedX_ = x;
    y_ = savedY_ = y;
    if (shown())
        applyGeometry();
}

PiUiPresence* GuiWindowNativeCommon::uiPresenceAt(int x, int y)
{
    if (window_ == nullptr || !window_->visible())
        return nullptr;
    if (PiUiPresence* presence = pagePresenceAt(x, y))
        return presence;
    return ownUiPresence();
}

void GuiWindowNativeCommon::setTooltipText(const WChar* text)
{
    // Null or empty text keeps the previous tooltip; releaseNativeCommon is what clears it.
    if (text == nullptr || text[0] == 0)
        return;
    tooltip_ = text;
}

void GuiWindowNativeCommon::setMinimized(bool minimized)
{
    if (shown())
        window_->setMinimized(minimized);
    else
        minimizedWhileHidden_ = minimized;
}

bool GuiWindowNativeCommon::minimized() { return shown() ? window_->minimized() : minimizedWhileHidden_; }

void GuiWindowNativeCommon::setWidth(int width)
{
    restoreIfMinimized();
    width_ = savedWidth_ = width;
    // This depends on the owner's run mode, not on shown(), so a layout can happen before the
    // window is shown.
    if (operatingMode_ == RunModeOperating)
        recalculateLayout();
}

void GuiWindowNativeCommon::setHeight(int height)
{
    restoreIfMinimized();
    height_ = savedHeight_ = height;
    if (operatingMode_ == RunModeOperating)
        recalculateLayout();
}

int GuiWindowNativeCommon::insetWidth() { return window_ != nullptr ? window_->clientWidth() : 0; }

int GuiWindowNativeCommon::insetHeight() { return window_ != nullptr ? window_->clientHeight() : 0; }

int GuiWindowNativeCommon::windowWidthForInsetWidth(int width)
{
    if (window_ == nullptr)
        return width;
    int x = 0, y = 0, w = 0, h = 0;
    // The height of 100 is only a filler, as just the resulting width is used. Without a window
    // the inset width is returned unchanged, as if there were no frame.
    window_->getWindowRectFromClientRect(0, 0, width, 100, &x, &y, &w, &h);
    return w;
}

int GuiWindowNativeCommon::windowHeightForInsetHeight(int height)
{
    if (window_ == nullptr)
        return height;
    int x = 0, y = 0, w = 0, h = 0;
    window_->getWindowRectFromClientRect(0, 0, 100, height, &x, &y, &w, &h);
    return h;
}

void GuiWindowNativeCommon::windowPositionWrtParent(int& x, int& y)
{
    x = x_;
    y = y_;
}

void GuiWindowNativeCommon::setGuiWindowVisible(bool visible)
{
    visible_ = visible;
    if (!shown())
        return;
    applyVisible();
    // Asks the window rather than the flag, because an overridden applyVisible may decide
    // otherwise.
    if (window_->visible())
        invalidatePage(nullptr);
    onVisibilityChanged();
}

bool GuiWindowNativeCommon::guiWindowVisible()
{
    if (window_ == nullptr)
        return false;
    // Before showing, this reports the stored wish; afterwards, the window's real state.
    return shown() ? window_->visible() : visible_;
}

void GuiWindowNativeCommon::setGuiWindowBackgroundColor(u32 rgb)
{
    // Swaps the lowest and third bytes and drops the top one: 0x00123456 becomes 0x00563412.
    // backgroundColor() returns this swapped form.
    backgroundColor_ = (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu) | ((rgb & 0xFFu) << 16);
    if (PoGraContainerWidgit* body = pageBodyWidgit())
        body->setBackgroundPixel(static_cast<int>(backgroundColor_), 0);
}

void GuiWindowNativeCommon::setAllowUserResize(bool allow)
{
    allowUserResize_ = allow;
    if (window_ != nullptr)
        window_->setAllowUserResize(allow);
}

void GuiWindowNativeCommon::setUserResizableLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    minWidth_ = minWidth;
    minHeight_ = minHeight;
    maxWidth_ = maxWidth;
    maxHeight_ = maxHeight;
    limitsSet_ = true;
    if (window_ != nullptr)
        applyLimits();
}

void GuiWindowNativeCommon::applyLimits()
{
    // Uses window_ unchecked, so callers test it first.
    window_->setMinMaxRestrictions(maxWidth_, maxHeight_, 0, 0, maxWidth_, maxHeight_, minWidth_, minHeight_);
}

void GuiWindowNativeCommon::makeTopMost()
{
    if (!shown()) {
        // Remembered as a single request, however often it is made, and carried out at the end of
        // showPlatformWindow.
        makeTopMostPending_ = true;
        return;
    }
    window_->bringToTop();
    window_->setKeyboardFocus(true);
}

void GuiWindowNativeCommon::setTitleBar(bool on)
{
    // Title bar, button and border settings are not stored: without a platform window the call is
    // dropped, so set them after setPlatformWindow.
    if (window_ != nullptr)
        window_->setTitleBar(on);
}

bool GuiWindowNativeCommon::titleBar() { return window_ != nullptr && window_->titleBar(); }

void GuiWindowNativeCommon::setTitleBarText(const WChar* text)
{
    if (window_ != nullptr)
        window_->setWindowTitle(text);
}

const WChar* GuiWindowNativeCommon::titleBarText() { return window_ != nullptr ? window_->windowTitle() : u""; }

void GuiWindowNativeCommon::setMinimizeButton(bool on)
{
    if (window_ != nullptr)
        window_->setMinimizeButton(on);
}

bool GuiWindowNativeCommon::minimizeButton() { return window_ != nullptr && window_->minimizeButton(); }

void GuiWindowNativeCommon::setMaximizeButton(bool on)
{
    if (window_ != nullptr)
        window_->setMaximizeButton(on);
}

bool GuiWindowNativeCommon::maximizeButton() { return window_ != nullptr && window_->maximizeButton(); }

void GuiWindowNativeCommon::setCloseButton(bool on)
{
    if (window_ != nullptr)
        window_->setCloseButton(on);
}

bool GuiWindowNativeCommon::closeButton() { return window_ != nullptr && window_->closeButton(); }

void GuiWindowNativeCommon::setBorder(bool on)
{
    if (window_ != nullptr)
        window_->setUiWindowBorder(on);
}

void GuiWindowNativeCommon::applyVisible()
{
    if (window_ != nullptr)
        window_->setVisible(visible_);
}

void GuiWindowNativeCommon::applyGeometry()
{
    if (window_ != nullptr) {
        // Applies the working copy, whereas savePosition writes the saved one.
        window_->setWindowPosition(x_, y_, false);
        window_->setWindowSize(width_, height_);
    }
    savePosition();
}
