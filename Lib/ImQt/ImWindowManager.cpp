/*
 * Keeps a list of managed widgets with the decorated window each one sits in, and moves widgets
 * between those windows. Adding and removing change the list and the window together, and a window
 * left without tabs and side widget is deleted later. The decorated windows report drags, moves
 * and their own destruction back to the manager, which then moves tabs, snaps windows together or
 * quits. Outside callers name a widget by a numeric id that is stored on the widget as a property.
 */
#include "ImQt/ImWindowManager.h"

#include "ImQt/CustomTabBar.h"
#include "ImQt/ImFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/ZamtaExit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kWindowIdProperty = "imWindowId";

int Manhattan(QPoint a, QPoint b)
{
    return (a - b).manhattanLength();
}

}  // namespace

// Ids start at 1 and are given out on first request, so 0 can stand for no widget. The id is kept
// on the widget itself and therefore survives a move to another window.
u32 ImWindowId(QWidget* widget)
{
    static u32 next = 1;
    if (widget == nullptr)
        return 0;
    const QVariant id = widget->property(kWindowIdProperty);
    if (id.isValid())
        return id.toUInt();
    const u32 fresh = next++;
    widget->setProperty(kWindowIdProperty, fresh);
    return fresh;
}

ImWindowManager::ImWindowManager() : exit_(ZamtaExitWithDelay)
{
    std::unique_ptr<QSettings> settings(ImNewSettings());
    startWindowPos_ = settings->value(QString::fromLatin1(ImStartWindowPosKey), QPoint(0, 0)).toPoint();
}

ImWindowManager::~ImWindowManager()
{
    // Windows outliving the manager report to no one.
    quitWhenLastClosed_ = false;
    // Taken before the clear, because windows() builds its result from entries_.
    const std::vector<CustomDecorWindow*> all = windows();
    entries_.clear();
    for (CustomDecorWindow* window : all) {
        window->forgetOwner();
        delete window;
    }
}

// Tabs can share a window, so duplicates are left out: entries in windows A, A and B give A, B.
// The destructor relies on this to delete each window once.
std::vector<CustomDecorWindow*> ImWindowManager::windows() const
{
    std::vector<CustomDecorWindow*> out;
    for (const WindowWidget& entry : entries_)
        if (entry.decorWindow != nullptr && std::find(out.begin(), out.end(), entry.decorWindow) == out.end())
            out.push_back(entry.decorWindow);
    return out;
}

// Extra content goes to the first window found that is not standalone and has a side widget.
// Without such a window, addExtraWidget and removeExtraWidget do nothing.
CustomDecorWindow* ImWindowManager::extraHost() const
{
    for (const WindowWidget& entry : entries_)
        if (entry.kind != ImWindowWidgetStandalone && entry.decorWindow != nullptr &&
            entry.decorWindow->sideWidget() != nullptr)
            return entry.decorWindow;
    return nullptr;
}

WindowWidget* ImWindowManager::find(QWidget* widget)
{
    for (WindowWidget& entry : entries_)
        if (widget != nullptr && entry.widget == widget)
            return &entry;
    return nullptr;
}

CustomDecorWindow* ImWindowManager::windowOf(QWidget* widget) const
{
    for (const WindowWidget& entry : entries_)
        if (widget != nullptr && entry.widget == widget)
            return entry.decorWindow;
    return nullptr;
}

CustomDecorWindow* ImWindowManager::newWindow()
{
    CustomDecorWindow* window = ZAMTA_NEW(CustomDecorWindow)(this);
    window->setTabPosition(tabPosition_);
    return window;
}

// Without a given window, tabbed mode reuses the window of the first entry that is not standalone;
// otherwise a new window is made. A widget that is already managed is ignored, so adding it again
// does not change its kind.
void ImWindowManager::addWidget(QWidget* widget, ImWindowWidgetKind kind, CustomDecorWindow* window)
{
    if (widget == nullptr || find(widget) != nullptr)
        return;
    // A new window reports its first moves before it is placed: place it where the manager meant.
    const QPoint start = startWindowPos_;
    bool made = false;
    if (window == nullptr) {
        if (tabbedMode_)
            for (const WindowWidget& entry : entries_)
                if (entry.kind != ImWindowWidgetStandalone && entry.decorWindow != nullptr) {
                    window = entry.decorWindow;
                    break;
                }
        if (window == nullptr) {
            window = newWindow();
            made = true;
        }
    }
    // Listed before the window receives the widget, so a report arriving during the insertion
    // already finds the entry.
    entries_.push_back(WindowWidget{widget, window, kind});
    if (kind == ImWindowWidgetTab) {
        window->addTabbedWidget(widget);
    } else {
        if (kind == ImWindowWidgetStandalone)
            window->tabWidget()->hide();
        window->setSideWidget(widget);
    }
    if (made) {
        startWindowPos_ = start;
        place(window, start);
    }
    window->show();
}

// A start of (0, 0), the default when no position is stored, means no preference and leaves the
// window where it is.
void ImWindowManager::place(CustomDecorWindow* window, QPoint start)
{
    if (start == QPoint(0, 0))
        return;
    window->show();
    QScreen* screen = QGuiApplication::screenAt(start);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    QRect r = window->geometry();
    r.moveTopLeft(start);
    // Pushes the window back inside the screen edge by edge. With an area from x 0 to 1919 and a
    // window 800 wide at x 1500, right() is 2299, so moveRight(1919) brings the left edge to 1120.
    if (!area.contains(r)) {
        if (r.left() < area.left())
            r.moveLeft(area.left());
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.top() < area.top())
            r.moveTop(area.top());
        if (r.bottom() > area.bottom())
            r.moveBottom(area.bottom());
    }
    window->setGeometry(r);
}

void ImWindowManager::add(QWidget* widget)
{
    addWidget(widget, ImWindowWidgetTab, nullptr);
}

void ImWindowManager::addSidePanel(QWidget* widget)
{
    addWidget(widget, ImWindowWidgetSidePanel, nullptr);
}

void ImWindowManager::addStandalone(QWidget* widget)
{
    if (widget == nullptr || find(widget) != nullptr)
        return;
    // addWidget places only windows it makes itself. This one is passed in, so the start position
    // is saved, restored and applied here.
    const QPoint kept = startWindowPos_;
    CustomDecorWindow* window = newWindow();
    addWidget(widget, ImWindowWidgetStandalone, window);
    startWindowPos_ = kept;
    place(window, kept);
}

// The deletion is deferred because this can run while the window is still on the call stack, as
// when it reports a torn-off tab.
void ImWindowManager::deleteIfEmpty(CustomDecorWindow* window)
{
    if (window != nullptr && window->tabCount() == 0 && window->sideWidget() == nullptr)
        window->deleteLater();
}

// The entry is found by widget alone; kind only decides how the widget is detached from its
// window. An unmanaged widget changes nothing.
void ImWindowManager::removeEntry(QWidget* widget, ImWindowWidgetKind kind)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (widget == nullptr || it->widget != widget)
            continue;
        // Saved because the entry is gone after the erase, while deleteIfEmpty still needs the
        // window.
        CustomDecorWindow* window = it->decorWindow;
        if (window != nullptr) {
            if (kind == ImWindowWidgetTab)
                window->removeTabbedWidget(widget);
            else if (window->sideWidget() == widget)
                window->takeSideWidget();
        }
        entries_.erase(it);
        deleteIfEmpty(window);
        return;
    }
}

void ImWindowManager::remove(QWidget* widget)
{
    removeEntry(widget, ImWindowWidgetTab);
}

void ImWindowManager::removeSidePanel(QWidget* widget)
{
    removeEntry(widget, ImWindowWidgetSidePanel);
}

void ImWindowManager::removeStandalone(QWidget* widget)
{
    removeEntry(widget, ImWindowWidgetStandalone);
}

void ImWindowManager::updateTitle(QWidget* widget)
{
    if (CustomDecorWindow* window = windowOf(widget))
        window->updateTabTitle(widget);
}

void ImWindowManager::setContentSize(QWidget* widget, int width, int height)
{
    if (CustomDecorWindow* window = windowOf(widget))
        window->resizeForContent(widget, width, height);
}

void ImWindowManager::addExtraWidget(QWidget* widget)
{
    if (CustomDecorWindow* host = extraHost())
        host->addContentWidget(widget);
}

void ImWindowManager::removeExtraWidget(QWidget* widget)
{
    if (CustomDecorWindow* host = extraHost())
        host->removeContentWidget(widget);
}

void ImWindowManager::setHighlighted(QWidget* widget)
{
    // Clearing all windows first keeps an earlier highlight in another window from remaining.
    for (CustomDecorWindow* window : windows())
        window->highlightTab(nullptr);
    if (CustomDecorWindow* window = windowOf(widget))
        window->highlightTab(widget);
}

void ImWindowManager::setCurrent(QWidget* widget)
{
    if (CustomDecorWindow* window = windowOf(widget))
        window->setCurrentTab(widget);
}

void ImWindowManager::alert(QWidget* widget)
{
    if (CustomDecorWindow* window = windowOf(widget))
        window->alertWidget(widget, tick_);
}

// tick_ serves as the clock for alerts: alert() hands the current count to the window, and each
// tick hands every window the new one. An alert raised at count 7 is followed by time 8 on the
// next tick.
void ImWindowManager::tick()
{
    ++tick_;
    for (CustomDecorWindow* window : windows())
        window->setAlertTime(tick_);
}

void ImWindowManager::setTabPosition(QTabWidget::TabPosition position)
{
    // Stored as well as applied, so that newWindow() gives it to windows made later.
    tabPosition_ = position;
    for (CustomDecorWindow* window : windows())
        window->setTabPosition(position);
}

void ImWindowManager::quit()
{
    std::unique_ptr<QSettings> settings(ImNewSettings());
    settings->setValue(QString::fromLatin1(ImStartWindowPosKey), startWindowPos_);
    // Synced before the exit is requested, so the position is written out while the process still
    // runs.
    ImSyncSettings(*settings);
    if (exit_)
        exit_(0.01);
}

void ImWindowManager::raise(QWidget* widget)
{
    if (CustomDecorWindow* window = windowOf(widget)) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

QWidget* ImWindowManager::widgetWithId(u32 windowId) const
{
    // Reads the property directly, because ImWindowId would give an id to each widget that has
    // none yet. The test for 0 keeps the "no widget" id from matching.
    for (const WindowWidget& entry : entries_)
        if (entry.widget != nullptr && windowId != 0 && entry.widget->property(kWindowIdProperty).isValid() &&
            entry.widget->property(kWindowIdProperty).toUInt() == windowId)
            return entry.widget;
    return nullptr;
}

bool ImWindowManager::bringChatForward(u32 windowId)
{
    QWidget* widget = widgetWithId(windowId);
    if (widget == nullptr)
        return false;
    // The tab is selected before the window is raised, so the window comes forward with the right
    // chat in it.
    setCurrent(widget);
    raise(widget);
    return true;
}

bool ImWindowManager::alertChat(u32 windowId)
{
    QWidget* widget = widgetWithId(windowId);
    if (widget == nullptr)
        return false;
    alert(widget);
    return true;
}

void ImWindowManager::showLogin(QWidget* login)
{
    if (find(login) != nullptr)
        raise(login);
    else
        addStandalone(login);
}

void ImWindowManager::hideLogin(QWidget* login)
{
    removeStandalone(login);
}

// ---------------------------------------------------------------------------------------------
// Reports of the decorated windows

CustomDecorWindow* ImWindowManager::dropTarget(QPoint global, CustomDecorWindow* excluded) const
{
    // Only windows that hold a tab entry are candidates. Excluding the dragged tab's own window
    // keeps it from being its own target.
    for (const WindowWidget& entry : entries_)
        if (entry.kind == ImWindowWidgetTab && entry.decorWindow != nullptr && entry.decorWindow != excluded &&
            entry.decorWindow->tabDropArea().contains(global))
            return entry.decorWindow;
    return nullptr;
}

// Moves the widget into a new window and keeps its kind. The old entry has to be erased before
// addWidget, which ignores a widget that is still listed. The old window is tested for emptiness
// last, since continueTabDrag still takes it as an argument.
void ImWindowManager::tabTornOff(QWidget* widget, int grabX, int grabY)
{
    WindowWidget* entry = find(widget);
    if (entry == nullptr || entry->decorWindow == nullptr)
        return;
    CustomDecorWindow* old = entry->decorWindow;
    const ImWindowWidgetKind kind = entry->kind;
    if (kind == ImWindowWidgetTab)
        old->removeTabbedWidget(widget);
    else
        old->takeSideWidget();
    entries_.erase(std::find_if(entries_.begin(), entries_.end(),
                                [&](const WindowWidget& e) { return &e == entry; }));
    CustomDecorWindow* window = newWindow();
    addWidget(widget, kind, window);
    window->continueTabDrag(old, grabX, grabY);
    deleteIfEmpty(old);
}

void ImWindowManager::tabDragMoved(CustomDecorWindow* window, QWidget* widget, int globalX, int globalY)
{
    dragKey_ = widget;
    if (window == nullptr)
        return;
    if (CustomDecorWindow* target = dropTarget(QPoint(globalX, globalY), window))
        window->showDropPreview(target->tabDropPoint());
    else
        window->hideDropPreview();
}

void ImWindowManager::tabDropped(QWidget* widget, int globalX, int globalY)
{
    dragKey_ = nullptr;
    WindowWidget* entry = find(widget);
    if (entry == nullptr || entry->decorWindow == nullptr)
        return;
    CustomDecorWindow* old = entry->decorWindow;
    CustomDecorWindow* target = dropTarget(QPoint(globalX, globalY), old);
    // Dropped outside every other tab area: the widget stays in its present window.
    if (target == nullptr)
        return;
    old->removeTabbedWidget(widget);
    // The entry is redirected, not erased and added again, so it keeps its place in the list and
    // the pointer stays valid.
    entry->decorWindow = target;
    entry->kind = ImWindowWidgetTab;
    target->addTabbedWidget(widget);
    if (QWidget* side = old->sideWidget()) {
        // The side widget moves along with the tab. Its entry must name the new window too, or
        // windowDestroyed for the old one would remove it from the list.
        if (WindowWidget* sideEntry = find(side)) {
            old->takeSideWidget();
            sideEntry->decorWindow = target;
            target->setSideWidget(side);
        }
    }
    old->deleteLater();
}

// Hosts that are snapped themselves or already have a follower are passed over, so a host gains no
// second follower here.
void ImWindowManager::windowMoved(CustomDecorWindow* window, int x, int y)
{
    if (window == nullptr || window->snapped())
        return;
    const QPoint at(x, y);
    for (const WindowWidget& entry : entries_) {
        CustomDecorWindow* host = entry.decorWindow;
        if (host == nullptr || host == window || host->snapped() || host->follower() != nullptr)
            continue;
        // The distance is |dx| + |dy|: from (103, 204) to a follower point at (100, 200) it is 7,
        // which snaps only if SnapDistance is larger.
        if (Manhattan(at, host->followerPoint()) < SnapDistance) {
            window->snapTo(host->followerPoint(), host);
            return;
        }
    }
}

void ImWindowManager::snappedWindowMoved(CustomDecorWindow* window, CustomDecorWindow* anchor, int x, int y)
{
    if (window == nullptr)
        return;
    // A window whose anchor is gone comes loose at once; otherwise it must be moved farther than
    // UndockDistance from the follower point.
    if (anchor == nullptr || Manhattan(QPoint(x, y), anchor->followerPoint()) > UndockDistance)
        window->unsnapToCursor();
}

void ImWindowManager::windowDestroyed(CustomDecorWindow* window)
{
    // The window pointer is only compared, not used, since the window is being destroyed. Several
    // entries may go at once, because tabs and a side widget can share the window.
    entries_.remove_if([&](const WindowWidget& entry) { return entry.decorWindow == window || entry.decorWindow == nullptr; });
    if (quitWhenLastClosed_ && entries_.empty())
        quit();
}

void ImWindowManager::widgetActivated(QWidget* widget)
{
    if (listener_ != nullptr)
        listener_->widgetActivated(ImWindowId(widget));
}

void ImWindowManager::widgetDeactivated(QWidget* widget)
{
    if (listener_ != nullptr)
        listener_->widgetDeactivated(ImWindowId(widget));
}

void ImWindowManager::widgetHovered(QWidget* widget)
{
    if (listener_ != nullptr)
        listener_->widgetHovered(ImWindowId(widget));
}

void ImWindowManager::rememberWindowPosition(int x, int y)
{
    // Becomes the start position for the next new window, and quit() stores it for the next run.
    startWindowPos_ = QPoint(x, y);
}
