/*
 * Paints a bar of rotated tabs, turns mouse input on it into signals, and pairs it with a tab
 * widget that closes pages on request. Alerts are keyed by page widget rather than index: addAlert
 * records one, setAlertTime moves the clock behind both blinking and expiry, and cancelAlert
 * clears the mark when currentChanged fires. The bar must be given its tab widget through
 * setTabWidget, since without it no index resolves to a page and alerts are refused.
 */
#include "ImQt/CustomTabBar.h"

#include "ImQt/ImFunctions.h"
#include "ZamtaCore/Heap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr const char* kCloseIcon = ":/im-ui/close_circle_normal.png";

// An icon that offers no sizes counts as 12 by 12, so layout and hit testing still have a
// rectangle to work with.
QSize IconSize(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return sizes.isEmpty() ? QSize(12, 12) : sizes.first();
}

}  // namespace

CustomTabBar::CustomTabBar(QWidget* parent) : QTabBar(parent), closeIcon_(QString::fromLatin1(kCloseIcon))
{
    setMouseTracking(true);
}

CustomTabBar::~CustomTabBar()
{
    // The bar owns these records but not the widgets they point to; those pointers are only
    // compared, never followed.
    for (AlertInfo* alert : alerts_)
        delete alert;
}

QWidget* CustomTabBar::widgetAt(int index) const
{
    return tabWidget_ != nullptr ? tabWidget_->widget(index) : nullptr;
}

bool CustomTabBar::westSide() const
{
    return shape() == QTabBar::RoundedWest || shape() == QTabBar::TriangularWest;
}

bool CustomTabBar::hasAlert(QWidget* widget) const
{
    return std::any_of(alerts_.begin(), alerts_.end(), [&](const AlertInfo* a) { return a->widget == widget; });
}

void CustomTabBar::addAlert(QWidget* widget, unsigned time)
{
    if (tabWidget_ == nullptr || widget == nullptr)
        return;
    const int index = tabWidget_->indexOf(widget);
    if (index < 0 || index == tabWidget_->currentIndex())
        return;
    // A renewed alert must leave the expired set, or tabColour would keep it solid amber instead
    // of blinking.
    expired_.remove(widget);
    for (AlertInfo* alert : alerts_)
        if (alert->widget == widget) {
            alert->time = time;
            return;
        }
    alerts_.push_back(ZAMTA_NEW_TAG("AlertInfo", SystemNew, false) AlertInfo{widget, time});
}

void CustomTabBar::setAlertTime(unsigned time)
{
    if (time == alertTime_)
        return;
    alertTime_ = time;
    // An alert raised at 100 survives tick 250 (100 + 150 is not below 250) and expires at 251.
    // Its widget moves to expired_, which keeps the tab amber. The erase invalidates the iterator,
    // so the loop has to stop there; further overdue alerts wait for the next change of time.
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it)
        if ((*it)->time + CustomTabAlertLife < time) {
            expired_.insert((*it)->widget);
            delete *it;
            alerts_.erase(it);
            break;
        }
    update();
}

void CustomTabBar::cancelAlert(int index)
{
    QWidget* widget = widgetAt(index);
    expired_.remove(widget);
    for (auto it = alerts_.begin(); it != alerts_.end(); ++it)
        if ((*it)->widget == widget) {
            delete *it;
            alerts_.erase(it);
            break;
        }
    update();
}

void CustomTabBar::setHighlightIndex(int index)
{
    highlight_ = index;
    update();
}

QColor CustomTabBar::alertColour() const
{
    // One blink takes 60 ticks: grey to amber in the first 30, then back. At tick 45 the mix
    // starts from amber with fraction 15 / 30, halfway to grey.
    const unsigned c = alertTime_;
    const QColor grey = ImColor(2);
    const QColor amber = ImColor(3);
    const QColor& from = c % 60 < 30 ? grey : amber;
    const QColor& to = c % 60 < 30 ? amber : grey;
    const double fraction = static_cast<double>(c % 30) / 30.0;
    auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * fraction); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()), 255);
}

QColor CustomTabBar::tabColour(int index) const
{
    // The order of the tests is the priority: an expired or live alert outranks highlight and
    // hover, and those outrank the current tab.
    QWidget* widget = widgetAt(index);
    if (widget != nullptr && expired_.contains(widget))
        return ImColor(3);
    if (widget != nullptr && hasAlert(widget))
        return alertColour();
    if (index == highlight_ || index == hover_)
        return ImColor(4);
    if (index == currentIndex())
        return ImColor(1);
    return ImColor(2);
}

QRect CustomTabBar::closeIconRect(int index) const
{
    const QSize s = IconSize(closeIcon_);
    const QRect r = tabRect(index);
    // Along the tab the icon sits 7 pixels from the end where the title starts: for a west tab
    // with top 0, height 100 and a 12-pixel icon, y is 100 - 12 - 7 = 81.
    const int x = r.left() + (r.width() / 2 - s.width() / 2 + 1);
    const int y = westSide() ? r.top() + r.height() - s.height() - 7 : r.top() + 7;
    return QRect(QPoint(x, y), s);
}

QSize CustomTabBar::tabSizeHint(int index) const
{
    const QFontMetrics metrics = fontMetrics();
    const QSize text = metrics.size(Qt::TextShowMnemonic, tabText(index));
    // Titles run along the tab's height, so font height sets the width and text width the height:
    // 60 pixels of text with a 12-pixel icon give 60 + 16 + 12 + 6 = 94.
    return QSize(metrics.height() + 5, text.width() + 16 + IconSize(closeIcon_).height() + 6);
}

void CustomTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ImColor(0));
    const QSize iconSize = IconSize(closeIcon_);
    for (int i = 0; i < count(); ++i) {
        painter.fillRect(tabRect(i), tabColour(i));
        const QRect icon = closeIconRect(i);
        painter.drawPixmap(icon.topLeft(), closeIcon_.pixmap(iconSize));

        QTextLayout layout(tabText(i), font());
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(400);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        const int th = static_cast<int>(layout.boundingRect().height()) / 2;
        const int cx = (icon.left() + icon.right()) / 2;
        painter.save();
        painter.setPen(ImColor(6));
        if (westSide()) {
            painter.translate(cx + th - 2, icon.top() - 4);
            painter.rotate(-90);
        } else {
            painter.translate(cx - th + 4, icon.bottom() + 5);
            painter.rotate(90);
        }
        // The origin is the text's baseline: the rotated text straddles the icon's centre line.
        painter.drawText(QPointF(0, 0), tabText(i));
        painter.restore();
    }
}

void CustomTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    pressPoint_ = at;
    // Only the current tab's icon arms a close; pressing the icon on another tab counts as a click
    // on that tab.
    if (closeIconRect(currentIndex()).contains(at)) {
        pressed_ = currentIndex();
        closePressed_ = true;
    } else {
        const int index = tabAt(at);
        if (index >= 0) {
            if (dragAllowed())
                setCursor(Qt::ClosedHandCursor);
            pressed_ = index;
            emit tabClicked(index, event->globalPosition().toPoint());
        }
    }
    QTabBar::mousePressEvent(event);
}

void CustomTabBar::mouseMoveEvent(QMouseEvent* event)
{
    emit tabHovered(hover_);
    const QPoint at = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    if (pressPoint_.isNull() || count() > 1) {
        hover_ = tabAt(at);
        update();
    }
    setCursor(Qt::ArrowCursor);
    const int current = currentIndex();
    if (tabRect(current).contains(at) && !closeIconRect(current).contains(at) && pressPoint_.isNull() && dragAllowed())
        setCursor(Qt::OpenHandCursor);
    // Takes over a drag without a press of its own: this move stands in for the press on tab 0,
    // and setting pressPoint_ lets the same event go on to emit tabDragged.
    if (adoptDrag_) {
        pressPoint_ = at;
        adoptDrag_ = false;
        pressed_ = 0;
        emit tabClicked(0, global);
    }
    if (!pressPoint_.isNull() && !closePressed_) {
        if (dragAllowed())
            setCursor(Qt::ClosedHandCursor);
        emit tabDragged(pressed_, global);
    }
    QTabBar::mouseMoveEvent(event);
}

void CustomTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool onClose = closeIconRect(currentIndex()).contains(at);
    if (onClose)
        setCursor(Qt::ArrowCursor);
    else if (dragAllowed())
        setCursor(Qt::OpenHandCursor);
    adoptDrag_ = false;
    pressPoint_ = QPoint();
    // Copied first, so that tabReleased and closeTab carry the same index whatever the slots do.
    // The bar is still used after these signals, so a slot must not delete it on the spot.
    const int pressed = pressed_;
    emit tabReleased(pressed, event->globalPosition().toPoint());
    if (closePressed_ && onClose)
        emit closeTab(pressed);
    closePressed_ = false;
    pressed_ = -1;
    QTabBar::mouseReleaseEvent(event);
}

void CustomTabBar::leaveEvent(QEvent* event)
{
    hover_ = -1;
    emit tabHovered(-1);
    QTabBar::leaveEvent(event);
}

void CustomTabBar::tabInserted(int index)
{
    // A tab can appear under a resting pointer, with no mouse move to set the hover.
    if (tabRect(index).contains(mapFromGlobal(QCursor::pos())))
        hover_ = index;
    QTabBar::tabInserted(index);
}

// Runs the moves and releases of another bar through this bar's handlers. Moves are swallowed,
// while a release is also passed on to the watched bar.
bool CustomTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<CustomTabBar*>(watched) == nullptr)
        return false;
    if (hover_ != 0) {
        hover_ = 0;
        update();
    }
    if (event->type() == QEvent::MouseMove) {
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease)
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
    return false;
}

CustomTabWidget::CustomTabWidget(CustomTabBar* tabBar, QWidget* window) : QTabWidget(window), bar_(tabBar)
{
    setTabBar(tabBar);
    tabBar->setTabWidget(this);
    connect(tabBar, &CustomTabBar::closeTab, this, &CustomTabWidget::closeTab);
    connect(this, &QTabWidget::currentChanged, tabBar, &CustomTabBar::cancelAlert);
    if (window != nullptr)
        window->installEventFilter(this);
}

CustomTabWidget::~CustomTabWidget()
{
    for (int i = 0; i < count(); ++i)
        if (QWidget* w = widget(i))
            w->close();
}

QSize CustomTabWidget::minimumSizeHint() const
{
    QWidget* current = currentWidget();
    if (current == nullptr)
        return QSize(-1, -1);
    return QSize(bar_->width() + current->minimumWidth(), current->minimumHeight());
}

bool CustomTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The window's keys are handled here too; returning false lets the window process them as
    // well.
    if (watched == parent() && event->type() == QEvent::KeyPress)
        keyPressEvent(static_cast<QKeyEvent*>(event));
    return false;
}

void CustomTabWidget::closeTab(int index)
{
    if (QWidget* w = widget(index))
        w->close();
    if (count() == 0)
        hide();
}

void CustomTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    // Sent for each inserted tab, even when another stays current. Through cancelAlert it also
    // clears a mark left under the same widget pointer by an earlier page.
    emit currentChanged(index);
}
