/*
 * Puts a window interface in front of a QWidget held in widget_. Position and size setters act on
 * the widget when operatingWithWidget() says so and otherwise store pending values, which the
 * getters report while there is no widget. Client sizes come from Qt's geometry() and outer sizes
 * from frameGeometry(), the difference being the frame. Operations that pass through
 * notImplemented leave the widget untouched and write a log line.
 */
#include "ImQt/QtUiWindow.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <QPoint>
#include <QSizePolicy>
#include <QString>
#include <QWidget>

namespace {

LogFacilityHandle sLog(u"Im");

}  // namespace

QtUiWindow* NewQtUiWindow()
{
    return ZAMTA_NEW(QtUiWindow)();
}

// The operation is the bare method name; the class prefix is added in the log format.
void QtUiWindow::notImplemented(const char16_t* operation)
{
    ZLOG(sLog, 2, u"QtUiWindow::%s not implemented\n", operation);
}

bool QtUiWindow::hasFocus()
{
    // Asks about the widget itself: when a child holds the keyboard focus this is false, while
    // isActive can still be true.
    return widget_ != nullptr && widget_->hasFocus();
}

void QtUiWindow::setFocus(bool focus)
{
    // Without a widget the request is dropped, not kept for later.
    if (widget_ == nullptr)
        return;
    if (focus)
        widget_->setFocus(Qt::OtherFocusReason);
    else
        widget_->clearFocus();
}

bool QtUiWindow::mouseCaptured(int*)
{
    return false;
}

bool QtUiWindow::isActive()
{
    return widget_ != nullptr && widget_->isActiveWindow();
}

void QtUiWindow::setResizable(bool resizable)
{
    if (widget_ == nullptr)
        return;
    const QSizePolicy::Policy p = resizable ? QSizePolicy::Preferred : QSizePolicy::Fixed;
    widget_->setSizePolicy(p, p);
}

void QtUiWindow::setUiWindowType(int type)
{
    // An unknown type is only logged; it is stored all the same, so readers of uiWindowType_ can
    // meet values outside the range.
    if (type < UiWindowTypeNull || type >= NumUiWindowTypes)
        ZLOG(sLog, 2, u"QtUiWindow::setUiWindowType called with unknown UiWindowType %d\n", type);
    uiWindowType_ = type;
}

void QtUiWindow::setPosition(int x, int y, bool)
{
    if (operatingWithWidget()) {
        // For a top-level widget, move places the corner of the frame, not of the client area, and
        // x() and y() report the same corner.
        widget_->move(x, y);
        return;
    }
    pendingX_ = x;
    pendingY_ = y;
    // The flag tells a position set to (0, 0) from one that was never set.
    pendingPositionSet_ = true;
}

void QtUiWindow::activate()
{
    if (widget_ != nullptr)
        widget_->activateWindow();
}

void QtUiWindow::lockMdiClientRect()
{
    notImplemented(u"lockMdiClientRect");
}

void QtUiWindow::unlockMdiClientRect()
{
    notImplemented(u"unlockMdiClientRect");
}

void QtUiWindow::setClientSize(int width, int height)
{
    if (operatingWithWidget()) {
        // Qt's resize leaves out the frame, so the numbers can be passed on unchanged.
        widget_->resize(width, height);
        return;
    }
    pendingClientWidth_ = width;
    pendingClientHeight_ = height;
    pendingClientSizeSet_ = true;
}

int QtUiWindow::clientWidth()
{
    // geometry() excludes the frame, which is what makes this the client width.
    return widget_ != nullptr ? widget_->geometry().width() : pendingClientWidth_;
}

int QtUiWindow::clientHeight()
{
    return widget_ != nullptr ? widget_->geometry().height() : pendingClientHeight_;
}

bool QtUiWindow::clientToScreen(int* x, int* y)
{
    // x and y are both input and output; on false they keep their values.
    if (widget_ == nullptr)
        return false;
    const QPoint p = widget_->mapToGlobal(QPoint(*x, *y));
    *x = p.x();
    *y = p.y();
    return true;
}

// The frame's full width and height: what the frame adds around the client area.
int QtUiWindow::frameWidth()
{
    // With a frame geometry 816 wide and a geometry 800 wide this gives 16, left and right borders
    // together. There is no null check here, so callers must make sure of the widget first.
    return widget_->frameGeometry().width() - widget_->geometry().width();
}

int QtUiWindow::frameHeight()
{
    return widget_->frameGeometry().height() - widget_->geometry().height();
}

void QtUiWindow::setOuterSize(int width, int height)
{
    if (operatingWithWidget()) {
        // Resize takes the client size, so the frame is subtracted: an outer size of 816 x 639
        // with a frame of 16 x 39 resizes to 800 x 600.
        widget_->resize(width - frameWidth(), height - frameHeight());
        return;
    }
    // Kept apart from the pending client size, since the frame that separates the two can't be
    // measured without a widget.
    pendingOuterWidth_ = width;
    pendingOuterHeight_ = height;
    pendingOuterSizeSet_ = true;
}

int QtUiWindow::outerWidth()
{
    // Client plus frame adds up to the full frame geometry; without a widget the pending outer
    // width stands in.
    return widget_ != nullptr ? clientWidth() + frameWidth() : pendingOuterWidth_;
}

int QtUiWindow::outerHeight()
{
    return widget_ != nullptr ? clientHeight() + frameHeight() : pendingOuterHeight_;
}

int QtUiWindow::clientOffsetX()
{
    // The left border alone, unlike frameWidth, which covers both sides: a client area starting at
    // 108 in a frame at 100 gives 8.
    return widget_ != nullptr ? widget_->geometry().left() - widget_->frameGeometry().x() : 0;
}

int QtUiWindow::clientOffsetY()
{
    // The top part of the frame, including the title bar where there is one.
    return widget_ != nullptr ? widget_->geometry().top() - widget_->frameGeometry().y() : 0;
}

void QtUiWindow::raise()
{
    // Changes the stacking order only; keyboard activation is asked for separately through
    // activate.
    if (widget_ != nullptr)
        widget_->raise();
}

void QtUiWindow::lower()
{
    if (widget_ != nullptr)
        widget_->lower();
}

void QtUiWindow::redrawMenu()
{
    notImplemented(u"redrawMenu");
}

int QtUiWindow::x()
{
    if (operatingWithWidget())
        return widget_->x();
    // Before a position is set the answer is 0.
    return pendingPositionSet_ ? pendingX_ : 0;
}

int QtUiWindow::y()
{
    if (operatingWithWidget())
        return widget_->y();
    return pendingPositionSet_ ? pendingY_ : 0;
}

void QtUiWindow::getWindowRectFromClientRect(int x, int y, int width, int height, int* outX, int* outY, int* outWidth,
                                             int* outHeight)
{
    notImplemented(u"getWindowRectFromClientRect");
    *outX = x;
    *outY = y;
    *outWidth = width;
    *outHeight = height;
}

void QtUiWindow::convertCoordinatesFromWindowToAbsolute(int x, int y, int* outX, int* outY)
{
    notImplemented(u"convertCoordinatesFromWindowToAbsolute");
    *outX = x;
    *outY = y;
}

void QtUiWindow::convertCoordinatesFromAbsoluteToWindow(int x, int y, int* outX, int* outY)
{
    notImplemented(u"convertCoordinatesFromAbsoluteToWindow");
    *outX = x;
    *outY = y;
}

void QtUiWindow::setHasCaption(bool caption)
{
    // Recorded even without a widget.
    hasCaption_ = caption;
    if (widget_ == nullptr)
        return;
    Qt::WindowFlags flags = widget_->windowFlags();
    if (caption)
        flags |= Qt::WindowTitleHint;
    else
        // The toolkit puts the title hint back unless the hints are customised and no caption
        // button is asked for.
        flags = (flags | Qt::CustomizeWindowHint) &
                ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                  Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::WindowFullscreenButtonHint);
    // Qt hides a window when its flags change, so it has to be shown again afterwards, for
    // instance through setVisible(true).
    widget_->setWindowFlags(flags);
}

void QtUiWindow::setTitle(const std::u16string& title)
{
    // The stored title is cut to TitleUnits - 1 UTF-16 units, while the widget gets the whole
    // text. A shorter title is stored whole, because substr stops at the end.
    title_ = title.substr(0, TitleUnits - 1);
    if (widget_ != nullptr)
        widget_->setWindowTitle(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())));
}

void QtUiWindow::setMinimizeButton(bool on)
{
    notImplemented(u"setMinimizeButton");
    minimizeButton_ = on;
}

void QtUiWindow::setMaximizeButton(bool on)
{
    notImplemented(u"setMaximizeButton");
    maximizeButton_ = on;
}

void QtUiWindow::setCloseButton(bool on)
{
    notImplemented(u"setCloseButton");
    closeButton_ = on;
}

void QtUiWindow::setUiWindowBorder(bool on)
{
    notImplemented(u"setUiWindowBorder");
    uiWindowBorder_ = on;
}

void QtUiWindow::setPreserveWindowPos(bool on)
{
    notImplemented(u"setPreserveWindowPos");
    preserveWindowPos_ = on;
}

void QtUiWindow::setPreserveWindowSize(bool on)
{
    notImplemented(u"setPreserveWindowSize");
    preserveWindowSize_ = on;
}

void QtUiWindow::setVisible(bool visible)
{
    // The wish is noted first, so it is kept even when there is no widget to show or hide.
    visible_ = visible;
    if (widget_ != nullptr)
        widget_->setVisible(visible);
}

void QtUiWindow::setInputEnabled(bool enabled)
{
    notImplemented(u"setInputEnabled");
    inputEnabled_ = enabled;
}

void QtUiWindow::setMinimized(bool minimized)
{
    minimized_ = minimized;
    if (widget_ == nullptr)
        return;
    // Both calls also show a hidden widget, and showNormal ends a maximized state as well;
    // visible_ is not updated here.
    if (minimized)
        widget_->showMinimized();
    else
        widget_->showNormal();
}

void QtUiWindow::setUpdateEnabled(bool)
{
    notImplemented(u"setUpdateEnabled");
}

void QtUiWindow::setMinMaxRestrictions()
{
    notImplemented(u"setMinMaxRestrictions");
}

void QtUiWindow::setWindowRegion()
{
    notImplemented(u"setWindowRegion");
}

void QtUiWindow::addWindowRegion()
{
    notImplemented(u"addWindowRegion");
}

void QtUiWindow::releaseUiWindow()
{
    notImplemented(u"releaseUiWindow");
}

void QtUiWindow::useVerticalScrollBarIfNecessary()
{
    notImplemented(u"useVerticalScrollBarIfNecessary");
}

void QtUiWindow::useHorizontalScrollBarIfNecessary()
{
    notImplemented(u"useHorizontalScrollBarIfNecessary");
}

void QtUiWindow::updateVerticalExtent()
{
    notImplemented(u"updateVerticalExtent");
}

void QtUiWindow::updateHorizontalExtent()
{
    notImplemented(u"updateHorizontalExtent");
}

void QtUiWindow::setVerticalScrollPos(int)
{
    notImplemented(u"setVerticalScrollPos");
}

void QtUiWindow::setHorizontalScrollPos(int)
{
    notImplemented(u"setHorizontalScrollPos");
}

void QtUiWindow::setIconBottomOffset(int)
{
    notImplemented(u"setIconBottomOffset");
}

u64 QtUiWindow::nativeWindow()
{
    // winId makes Qt create the native window if the widget has none yet, so this query can have a
    // side effect. 0 stands for no widget.
    return widget_ != nullptr ? static_cast<u64>(widget_->winId()) : 0;
}

void QtUiWindow::refreshStandardIcon()
{
    notImplemented(u"refreshStandardIcon");
}
