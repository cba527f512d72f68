// Where the messenger's content widgets are shown: each goes into a CustomDecorWindow as a tab,
// a side panel, or a side panel alone in its own window. The manager groups tabs, lets tabs be
// torn off and dropped onto other windows, docks windows to each other, flashes tabs for alerts,
// remembers where windows were and quits the messenger when its last window closes.
#pragma once

#include "ImQt/CustomDecorWindow.h"
#include "ZamtaBase/ZamtaBase.h"

#include <QPoint>
#include <QPointer>
#include <QTabWidget>

#include <functional>
#include <list>
#include <vector>

class QWidget;

// Told of tab changes and hovers; each value is the widget's window id (ImWindowId).
class PiImWindowListener
{
public:
    virtual void widgetActivated(u32 windowId) = 0;
    virtual void widgetDeactivated(u32 windowId) = 0;
    virtual void widgetHovered(u32 windowId) = 0;

protected:
    ~PiImWindowListener() = default;
};

// A process-unique id from 1, kept in the widget's property "imWindowId" and given on first ask;
// 0 for no widget.
u32 ImWindowId(QWidget* widget);

// How a managed widget is shown.
enum ImWindowWidgetKind : int
{
    ImWindowWidgetTab = 0,
    ImWindowWidgetSidePanel = 1,
    ImWindowWidgetStandalone = 2,
};

struct WindowWidget
{
    QPointer<QWidget> widget;
    QPointer<CustomDecorWindow> decorWindow;
    ImWindowWidgetKind kind;
};

// The settings key of the place new windows start at.
constexpr const char* ImStartWindowPosKey = "ImWindowManager/startWindowPos";

class ImWindowManager final : public PiImWindowManager
{
public:
    ImWindowManager();
    ~ImWindowManager();

    void setListener(PiImWindowListener* listener) { listener_ = listener; }
    // Advances the alert clock of every managed window by one.
    void tick();
    u32 tickCount() const { return tick_; }

    void add(QWidget* widget);
    void remove(QWidget* widget);
    void updateTitle(QWidget* widget);
    // The widget's window is sized so that its content area gets width x height.
    void setContentSize(QWidget* widget, int width, int height);
    void addSidePanel(QWidget* widget);
    void removeSidePanel(QWidget* widget);
    void addStandalone(QWidget* widget);
    void removeStandalone(QWidget* widget);
    // The extra box of the first window (not a standalone one) with a side panel.
    void addExtraWidget(QWidget* widget);
    void removeExtraWidget(QWidget* widget);
    void setHighlighted(QWidget* widget);
    void setCurrent(QWidget* widget);
    void alert(QWidget* widget);
    bool quitWhenLastClosed() const { return quitWhenLastClosed_; }
    void setQuitWhenLastClosed(bool quit) { quitWhenLastClosed_ = quit; }
    void setTabPosition(QTabWidget::TabPosition position);
    QTabWidget::TabPosition tabPosition() const { return tabPosition_; }
    void setTabbedMode(bool tabbed) { tabbedMode_ = tabbed; }
    bool tabbedMode() const { return tabbedMode_; }
    // Saves the start position, then quits the program after 0.01 s.
    void quit();

    // The widget's window to the front and active.
    void raise(QWidget* widget);
    // The chat widget with that window id becomes current and its window comes to the front;
    // false when no managed widget has the id.
    bool bringChatForward(u32 windowId);
    // Alerts the managed widget with that window id; false when none has it.
    bool alertChat(u32 windowId);
    // The login frame: shown alone in its own window, or taken out of it.
    void showLogin(QWidget* login);
    void hideLogin(QWidget* login);

    QPoint startWindowPos() const { return startWindowPos_; }
    void setStartWindowPos(QPoint pos) { startWindowPos_ = pos; }
    CustomDecorWindow* windowOf(QWidget* widget) const;
    int entryCount() const { return static_cast<int>(entries_.size()); }
    // What quit calls to end the program (ZamtaExitWithDelay unless replaced).
    void setExitFunction(std::function<void(double)> exit) { exit_ = std::move(exit); }

    // PiImWindowManager: the decorated windows' reports.
    void tabTornOff(QWidget* widget, int grabX, int grabY) override;
    void tabDragMoved(CustomDecorWindow* window, QWidget* widget, int globalX, int globalY) override;
    void tabDropped(QWidget* widget, int globalX, int globalY) override;
    void windowMoved(CustomDecorWindow* window, int x, int y) override;
    void snappedWindowMoved(CustomDecorWindow* window, CustomDecorWindow* anchor, int x, int y) override;
    void windowDestroyed(CustomDecorWindow* window) override;
    void widgetActivated(QWidget* widget) override;
    void widgetDeactivated(QWidget* widget) override;
    void widgetHovered(QWidget* widget) override;
    void rememberWindowPosition(int x, int y) override;

    // Docking distances (Manhattan): closer than this snaps, farther than that undocks.
    static constexpr int SnapDistance = 20;
    static constexpr int UndockDistance = 40;

private:
    QWidget* widgetWithId(u32 windowId) const;
    WindowWidget* find(QWidget* widget);
    // Every window holding an entry, once each, in entry order.
    std::vector<CustomDecorWindow*> windows() const;
    // The first window (not a standalone one) with a side panel: the extra box's window.
    CustomDecorWindow* extraHost() const;
    void addWidget(QWidget* widget, ImWindowWidgetKind kind, CustomDecorWindow* window);
    CustomDecorWindow* newWindow();
    // At the start position, pushed inside the available area of the screen holding it; nothing
    // for (0, 0).
    void place(CustomDecorWindow* window, QPoint start);
    void removeEntry(QWidget* widget, ImWindowWidgetKind kind);
    void deleteIfEmpty(CustomDecorWindow* window);
    // The window (other than the excluded one) whose tab area holds the point.
    CustomDecorWindow* dropTarget(QPoint global, CustomDecorWindow* excluded) const;

    std::list<WindowWidget> entries_;
    PiImWindowListener* listener_ = nullptr;
    bool quitWhenLastClosed_ = false;
    QPoint startWindowPos_;
    QTabWidget::TabPosition tabPosition_ = QTabWidget::East;
    u32 tick_ = 0;
    bool tabbedMode_ = true;
    QWidget* dragKey_ = nullptr;
    std::function<void(double)> exit_;
};
