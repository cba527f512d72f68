// The window manager: which window a widget goes into, placement on the screen, removing and the
// deferred end of emptied windows, alerts on the manager's clock, docking distances, tearing tabs
// off and dropping them, the listener's window ids, and quitting with the saved start position.
// The message dialog: its parts, the pushed button as a request's end, and its window's end.
#include "ImQt/CustomTabBar.h"
#include "ImQt/ImDialog.h"
#include "ImQt/ImFunctions.h"
#include "ImQt/ImWindowManager.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"
#include "VirtualQueue.h"

#include <QBoxLayout>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises ImWindowManager and the dialogs of ImDialogManager with real widgets, while time and
// quitting are simulated. Both fixtures hand the application a VirtualQueue, so deferred work,
// such as the end of an emptied window, waits until pump() advances that queue. Manager tests add
// pages, find their window with windowOf() and call the manager's entry points directly, except
// for one that sends mouse events through the tab bar. Dialog tests reach the same dialog through
// its PoImDialog face and its widget side. The queue is detached from the application before it is
// destroyed.
class RecordingListener final : public PiImWindowListener
{
public:
    void widgetActivated(u32 id) override { lines.push_back("activated " + std::to_string(id)); }
    void widgetDeactivated(u32 id) override { lines.push_back("deactivated " + std::to_string(id)); }
    void widgetHovered(u32 id) override { lines.push_back("hovered " + std::to_string(id)); }
    std::vector<std::string> lines;
};

// Fixture for the manager. A test gets its own manager, queue and list of exits, while the
// application object, its style sheet and the cursor are shared and have to be put back by
// TearDown.
class ImWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The queue goes in before the manager is made and is taken out after the manager is gone,
        // so the manager lives entirely on virtual time.
        ImTestApp()->setEventQueue(vq.queue());
        cursorBefore = QCursor::pos();
        manager = std::make_unique<ImWindowManager>();
        // Stands in for the real exit, which would end the test process. It captures this, so the
        // manager must not outlive the fixture.
        manager->setExitFunction([this](double delay) { exits.push_back(delay); });
    }
    void TearDown() override
    {
        manager.reset();
        ImTestApp()->setEventQueue(nullptr);
        // The style sheet belongs to the application and would otherwise carry over into the next
        // test.
        qApp->setStyleSheet(QString());
        ImForgetStyleSheet();
        // A drag moves the cursor: left over a later test's window it would hover that window.
        QCursor::setPos(cursorBefore);
    }
    // Returns a page without a parent. It belongs to the caller until the manager puts it into a
    // window, and again once the manager has let it go.
    static QWidget* page(const char* name)
    {
        QWidget* p = new QWidget();
        p->setObjectName(QString::fromLatin1(name));
        p->setWindowTitle(QString::fromLatin1(name));
        p->setMinimumSize(120, 100);
        return p;
    }
    // One pass of the Qt pump on the virtual queue.
    void pump() { vq.advance(ZamtaQtAppInterval); }

    // Declared before the manager so that it outlasts it.
    ImScratchPlace place;
    VirtualQueue vq;
    QPoint cursorBefore;
    std::unique_ptr<ImWindowManager> manager;
    std::vector<double> exits;
};

TEST_F(ImWindowManagerTest, TabbedModeGroupsWidgetsIntoOneWindow)
{
    EXPECT_TRUE(manager->tabbedMode());
    EXPECT_EQ(manager->tabPosition(), QTabWidget::East);
    QWidget* a = page("a");
    QWidget* b = page("b");
    QWidget* side = page("side");
    manager->add(a);
    manager->add(b);
    manager->addSidePanel(side);
    CustomDecorWindow* first = manager->windowOf(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->windowOf(b), first);
    EXPECT_EQ(manager->windowOf(side), first);
    // The side panel is not counted as a tab.
    EXPECT_EQ(first->tabCount(), 2);
    EXPECT_EQ(first->sideWidget(), side);
    EXPECT_EQ(first->tabPosition(), QTabWidget::East);
    EXPECT_EQ(first->owner(), manager.get());
    EXPECT_TRUE(first->isVisible());
    // The tab added last becomes the current one.
    EXPECT_EQ(first->currentTabWidget(), b);
    // Adding a widget twice changes nothing.
    manager->add(a);
    // Three entries: a, b and the side panel, which is tracked like a tab page.
    EXPECT_EQ(manager->entryCount(), 3);

    // Switching the mode affects widgets added from now on; a and b stay where they are.
    manager->setTabbedMode(false);
    QWidget* c = page("c");
    manager->add(c);
    EXPECT_NE(manager->windowOf(c), first);
    EXPECT_EQ(manager->windowOf(c)->tabCount(), 1);
    // Back on: new widgets join the first window again.
    manager->setTabbedMode(true);
    QWidget* d = page("d");
    manager->add(d);
    EXPECT_EQ(manager->windowOf(d), first);
}

TEST_F(ImWindowManagerTest, StandaloneWidgetsKeepTheirOwnWindow)
{
    QWidget* login = page("login");
    manager->addStandalone(login);
    CustomDecorWindow* own = manager->windowOf(login);
    ASSERT_NE(own, nullptr);
    // A standalone widget sits in the side slot, and the empty tab area is hidden.
    EXPECT_EQ(own->sideWidget(), login);
    EXPECT_TRUE(own->tabWidget()->isHidden());
    // Tabs never join a standalone window.
    QWidget* chat = page("chat");
    manager->add(chat);
    EXPECT_NE(manager->windowOf(chat), own);
    // The extra box goes to a window with a side panel that is not standalone: none yet.
    QWidget* extra = page("extra");
    manager->addExtraWidget(extra);
    // With no suitable window the call leaves the widget without a parent, so the test still owns
    // it and can offer it again.
    EXPECT_EQ(extra->parent(), nullptr);
    QWidget* buddies = page("buddies");
    manager->addSidePanel(buddies);
    manager->addExtraWidget(extra);
    EXPECT_EQ(extra->parentWidget(), manager->windowOf(buddies));
    manager->removeExtraWidget(extra);
    EXPECT_EQ(manager->windowOf(buddies)->contentArea()->indexOf(extra), -1);
    // Removing takes the widget out of the layout without deleting it, so the test has to.
    delete extra;

    // A QPointer turns null when its object is destroyed, which makes the deferred end observable
    // without touching a dead window.
    QPointer<CustomDecorWindow> gone(own);
    manager->hideLogin(login);
    // The login page is detached before its window ends. Otherwise it would be deleted as a child
    // and could not be shown again.
    EXPECT_EQ(login->parent(), nullptr);
    pump();
    EXPECT_TRUE(gone.isNull());
    manager->showLogin(login);
    EXPECT_NE(manager->windowOf(login), nullptr);
    manager->showLogin(login);
    // The entries are chat, buddies and login. The second showLogin() adds nothing, and the extra
    // widget was never counted.
    EXPECT_EQ(manager->entryCount(), 3);
}

TEST_F(ImWindowManagerTest, NewWindowsArePlacedInsideTheScreenOfTheStartPosition)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // One start inside the screen, one too near the right edge, one too near the bottom, and one
    // beyond either corner.
    const QPoint starts[] = {QPoint(100, 120), QPoint(area.right() - 10, 50), QPoint(30, area.bottom() - 5),
                             QPoint(-300, -200), QPoint(area.right() + 500, area.bottom() + 500)};
    // Untabbed, so that a page gets a new window and with it a new placement.
    manager->setTabbedMode(false);
    int n = 0;
    for (const QPoint start : starts) {
        manager->setStartWindowPos(start);
        QWidget* w = page(("w" + std::to_string(n++)).c_str());
        manager->add(w);
        const QRect r = manager->windowOf(w)->geometry();
        // The rule: at the start position, then pushed inside, left edge first, then right, top, bottom.
        const int x = std::min(std::max(start.x(), area.left()), area.right() - r.width() + 1);
        // QRect::bottom() is the last row inside, hence the + 1. On a screen of rows 0 to 599, a
        // window 150 high that wants y = 594 is moved to 599 - 150 + 1 = 450 and ends exactly on
        // row 599.
        const int y = std::min(std::max(start.y(), area.top()), area.bottom() - r.height() + 1);
        EXPECT_EQ(r.topLeft(), QPoint(x, y)) << start.x() << "," << start.y();
        EXPECT_TRUE(area.contains(r)) << start.x() << "," << start.y();
    }
    // A standalone window too; its own move reports leave the start position as it was.
    manager->setStartWindowPos(QPoint(140, 90));
    QWidget* login = page("login");
    manager->addStandalone(login);
    EXPECT_EQ(manager->windowOf(login)->pos(), QPoint(140, 90));
    EXPECT_EQ(manager->startWindowPos(), QPoint(140, 90));
}

TEST_F(ImWindowManagerTest, NoStartPositionLeavesPlacementToQt)
{
    // The point (0, 0) stands for having no start position, not for the screen's corner.
    manager->setStartWindowPos(QPoint(0, 0));
    // A window without a manager shows where Qt itself would put one; the managed window must land
    // on the same spot.
    CustomDecorWindow plain(nullptr);
    plain.show();
    QWidget* w = page("w");
    manager->add(w);
    EXPECT_EQ(manager->windowOf(w)->pos(), plain.pos());
}

TEST_F(ImWindowManagerTest, StartPositionIsReadFromTheSettings)
{
    {
        // The inner block ends the settings object before the second manager is made, after the
        // value has been synced.
        std::unique_ptr<QSettings> settings(ImNewSettings());
        settings->setValue(QString::fromLatin1(ImStartWindowPosKey), QPoint(210, 140));
        ImSyncSettings(*settings);
    }
    // The position is read at construction. This manager sees the stored value, while the
    // fixture's, made in SetUp before the write, keeps (0, 0).
    ImWindowManager other;
    EXPECT_EQ(other.startWindowPos(), QPoint(210, 140));
    EXPECT_EQ(manager->startWindowPos(), QPoint(0, 0));
}

TEST_F(ImWindowManagerTest, EmptiedWindowGoesAfterOnePump)
{
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    QPointer<CustomDecorWindow> window(manager->windowOf(a));
    manager->remove(a);
    pump();
    // One tab is left, so the pass after the first removal must not end the window.
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->tabCount(), 1);
    // The manager has let go of the page, and deleting it leaves the window and its other tab
    // alone.
    delete a;
    manager->remove(b);
    // The window outlives the call that empties it. The entry goes at once, the window itself with
    // the next pass.
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(manager->entryCount(), 0);
    pump();
    EXPECT_TRUE(window.isNull());
    // Unknown widgets: nothing happens.
    QWidget stranger;
    manager->remove(&stranger);
    manager->removeSidePanel(&stranger);
    manager->alert(&stranger);
    manager->setCurrent(&stranger);
    EXPECT_EQ(manager->entryCount(), 0);
}

TEST_F(ImWindowManagerTest, AlertsLastOneHundredFiftyTicks)
{
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    CustomDecorWindow* window = manager->windowOf(a);
    CustomTabBar* bar = window->tabBar();
    // b is current: its alert records nothing.
    manager->alert(b);
    EXPECT_FALSE(bar->hasAlert(b));
    manager->alert(a);
    EXPECT_TRUE(bar->hasAlert(a));
    // The alert was raised at tick 0. At an age of 150 it is still on; the next tick makes it 151
    // and turns it into an expired one.
    for (int i = 0; i < 150; ++i)
        manager->tick();
    EXPECT_EQ(manager->tickCount(), 150u);
    // The bar has no clock of its own here: its time follows the manager's tick count.
    EXPECT_EQ(bar->alertTime(), 150u);
    EXPECT_TRUE(bar->hasAlert(a));
    manager->tick();
    EXPECT_FALSE(bar->hasAlert(a));
    // Expired is a state of its own: the alert is over, but the tab has not been looked at yet.
    EXPECT_TRUE(bar->isExpired(a));
    // Seeing the tab ends the amber state.
    manager->setCurrent(a);
    EXPECT_FALSE(bar->isExpired(a));
}

TEST_F(ImWindowManagerTest, HighlightCurrentTitleContentSizeAndTabSide)
{
    manager->setTabbedMode(false);
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    manager->setHighlighted(a);
    EXPECT_TRUE(manager->windowOf(a)->hasHighlightedTab());
    // There is one highlight for the whole manager, so marking b clears a although they are in
    // different windows.
    manager->setHighlighted(b);
    EXPECT_FALSE(manager->windowOf(a)->hasHighlightedTab());
    EXPECT_TRUE(manager->windowOf(b)->hasHighlightedTab());

    a->setWindowTitle(QStringLiteral("Alice"));
    // Here the tab text is refreshed by an explicit call, which takes it from the widget's window
    // title.
    manager->updateTitle(a);
    EXPECT_EQ(manager->windowOf(a)->tabWidget()->tabText(0), QStringLiteral("Alice"));

    CustomDecorWindow* w = manager->windowOf(b);
    const QPoint corner = w->pos();
    manager->setContentSize(b, 400, 300);
    // The size asked for is that of the content. The window adds 4 pixels both ways, and its title
    // bar and menu to the height: 400 becomes 404, and 300 becomes 304 plus those two.
    EXPECT_EQ(w->width(), 404);
    EXPECT_EQ(w->height(), 304 + w->titleBar()->height() + w->menuFrame()->height());
    EXPECT_EQ(w->pos(), corner);

    manager->setTabPosition(QTabWidget::West);
    // The new side reaches windows that are already open, not just later ones.
    EXPECT_EQ(manager->windowOf(a)->tabPosition(), QTabWidget::West);
    EXPECT_EQ(manager->windowOf(b)->tabPosition(), QTabWidget::West);
}

TEST_F(ImWindowManagerTest, DockingBelowTwentyUndockingAboveForty)
{
    manager->setTabbedMode(false);
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    CustomDecorWindow* host = manager->windowOf(a);
    CustomDecorWindow* w = manager->windowOf(b);
    host->move(50, 50);
    // A follower docks with its top-left corner at the host's top-right corner.
    const QPoint corner = host->followerPoint();
    EXPECT_EQ(corner, QPoint(50 + host->width(), 50));
    struct Case
    {
        QPoint offset;
        bool snaps;
    };
    // Manhattan distances: 19 snaps, 20 does not.
    const Case snapCases[] = {{QPoint(0, 0), true},    {QPoint(10, 9), true},  {QPoint(-19, 0), true},
                              {QPoint(10, 10), false}, {QPoint(0, -20), false}, {QPoint(30, 0), false}};
    for (const Case& c : snapCases) {
        // The distance is the sum of both absolute offsets: (10, 9) makes 19 and snaps, (10, 10)
        // makes 20 and does not, and (-19, 0) counts as 19.
        manager->windowMoved(w, corner.x() + c.offset.x(), corner.y() + c.offset.y());
        EXPECT_EQ(w->snapped(), c.snaps) << c.offset.x() << "," << c.offset.y();
        if (w->snapped()) {
            EXPECT_EQ(w->pos(), corner);
            EXPECT_EQ(w->anchor(), host);
            // Undocks again so that the next row starts from a free window; the host must drop its
            // side of the link too.
            w->unsnapToCursor();
            EXPECT_EQ(host->follower(), nullptr);
        }
    }
    // Docked: 40 away stays, 41 undocks.
    manager->windowMoved(w, corner.x(), corner.y());
    ASSERT_TRUE(w->snapped());
    // 20 + 20 = 40 still holds, 21 + 20 = 41 below lets go. Between 20 and 40 a window keeps the
    // state it has, so small movements near a limit do not make it flicker between docked and
    // free.
    manager->snappedWindowMoved(w, host, corner.x() + 20, corner.y() + 20);
    EXPECT_TRUE(w->snapped());
    manager->snappedWindowMoved(w, host, corner.x() - 40, corner.y());
    EXPECT_TRUE(w->snapped());
    manager->snappedWindowMoved(w, host, corner.x() + 21, corner.y() + 20);
    EXPECT_FALSE(w->snapped());
    EXPECT_EQ(host->follower(), nullptr);
}

TEST_F(ImWindowManagerTest, TearOffDragOverAndDrop)
{
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    CustomDecorWindow* first = manager->windowOf(a);
    first->move(20, 20);
    // The numbers are the offset of the grab within the tab, measured from the tab's top-left
    // corner.
    manager->tabTornOff(b, 5, 6);
    CustomDecorWindow* torn = manager->windowOf(b);
    ASSERT_NE(torn, nullptr);
    EXPECT_NE(torn, first);
    EXPECT_EQ(first->tabCount(), 1);
    EXPECT_EQ(torn->tabCount(), 1);
    EXPECT_TRUE(torn->isVisible());
    // The torn-off window sits with its tab under the cursor, less the grab offset.
    EXPECT_EQ(torn->tabBar()->mapToGlobal(torn->tabBar()->tabRect(0).topLeft()), QCursor::pos() - QPoint(5, 6));

    // Drop areas are in screen coordinates, so the point is taken after the window has been moved.
    const QPoint inside = first->tabDropArea().center();
    manager->tabDragMoved(torn, b, inside.x(), inside.y());
    EXPECT_TRUE(torn->dropPreviewShown());
    EXPECT_EQ(torn->dropPreview()->pos(), first->tabDropPoint());
    // 100 pixels beyond the corner both ways, and so clear of the first window's tabs.
    const QPoint outside = first->geometry().bottomRight() + QPoint(100, 100);
    manager->tabDragMoved(torn, b, outside.x(), outside.y());
    EXPECT_FALSE(torn->dropPreviewShown());

    // A drop outside every tab area leaves the window where it is.
    manager->tabDropped(b, outside.x(), outside.y());
    EXPECT_EQ(manager->windowOf(b), torn);

    QPointer<CustomDecorWindow> gone(torn);
    // Dropping moves b back and leaves the torn-off window empty; it then ends with the next pass
    // like other emptied windows.
    manager->tabDropped(b, inside.x(), inside.y());
    EXPECT_EQ(manager->windowOf(b), first);
    EXPECT_EQ(first->tabCount(), 2);
    pump();
    EXPECT_TRUE(gone.isNull());
    // Moving a tab between windows changes its entry's window, not the number of entries.
    EXPECT_EQ(manager->entryCount(), 2);
}

// Sends one mouse event directly to a widget, deriving the local position from the global one so
// that the two agree. A move carries no button of its own but still lists the held ones; a release
// no longer lists the button let go. The real cursor is not moved, so callers set it themselves
// where the code under test reads it.
void SendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST_F(ImWindowManagerTest, AMouseDragTearsATabOffAndDropsItBack)
{
    QWidget* a = page("a");
    QWidget* b = page("b");
    manager->add(a);
    manager->add(b);
    CustomDecorWindow* first = manager->windowOf(a);
    first->move(30, 30);
    CustomTabBar* bar = first->tabBar();
    const QPoint press = bar->mapToGlobal(bar->tabRect(1).center());
    // Where in the tab the press landed. The torn-off tab must keep this distance to the cursor
    // for the rest of the drag.
    const QPoint grab = press - bar->mapToGlobal(bar->tabRect(1).topLeft());
    // The source bar keeps the mouse for the whole drag: every event goes to it.
    SendMouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // Four pixels are too short a way to start a drag, so the tab stays.
    SendMouse(bar, QEvent::MouseMove, press + QPoint(0, 4), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(manager->windowOf(b), first);
    // Sixty pixels more than the window's width to the right puts the cursor outside it wherever
    // in the tab bar the press was.
    const QPoint away = press + QPoint(first->width() + 60, 10);
    // Set before the event, because the new window is placed by the cursor.
    QCursor::setPos(away);
    SendMouse(bar, QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
    CustomDecorWindow* torn = manager->windowOf(b);
    ASSERT_NE(torn, first);
    EXPECT_EQ(first->tabCount(), 1);

    // Further moves reach the new window through its bar's filter: it follows the cursor.
    const QPoint further = away + QPoint(25, 15);
    QCursor::setPos(further);
    const QPoint before = torn->pos();
    SendMouse(bar, QEvent::MouseMove, further, Qt::NoButton, Qt::LeftButton);
    EXPECT_NE(torn->pos(), before);
    // The tab's corner equals the cursor less the grab offset, so the tab does not jump under the
    // pointer.
    EXPECT_EQ(torn->tabBar()->mapToGlobal(torn->tabBar()->tabRect(0).topLeft()),
              further - grab);

    // Back over the first window's tabs: the preview stands in, and the release drops the tab there.
    const QPoint over = first->tabDropArea().center();
    QCursor::setPos(over);
    SendMouse(bar, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(torn->dropPreviewShown());
    QPointer<CustomDecorWindow> gone(torn);
    // The release still goes to the bar where the drag began, although the tab has long since left
    // it.
    SendMouse(bar, QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(manager->windowOf(b), first);
    EXPECT_EQ(first->tabCount(), 2);
    pump();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ImWindowManagerTest, DroppingTakesTheSidePanelAlong)
{
    QWidget* side = page("side");
    QWidget* b = page("b");
    manager->addSidePanel(side);
    manager->add(b);
    CustomDecorWindow* source = manager->windowOf(b);
    // Switched off after the source window has been filled, so that a gets a second window to
    // serve as the target.
    manager->setTabbedMode(false);
    QWidget* a = page("a");
    manager->add(a);
    CustomDecorWindow* target = manager->windowOf(a);
    target->move(300, 300);
    const QPoint inside = target->tabDropArea().center();
    // b is the source's last tab and the target has no side panel yet, so the panel moves along
    // with it.
    manager->tabDropped(b, inside.x(), inside.y());
    EXPECT_EQ(manager->windowOf(b), target);
    EXPECT_EQ(manager->windowOf(side), target);
    EXPECT_EQ(target->sideWidget(), side);
    QPointer<CustomDecorWindow> gone(source);
    pump();
    // With its tab and its panel gone nothing holds the source window, and the pass ends it.
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ImWindowManagerTest, ListenerHearsWindowIds)
{
    RecordingListener listener;
    manager->setListener(&listener);
    QWidget* a = page("a");
    QWidget* b = page("b");
    const u32 idA = ImWindowId(a);
    const u32 idB = ImWindowId(b);
    EXPECT_GE(idA, 1u);
    EXPECT_NE(idA, idB);
    // An id is given out at the first request and kept as a property of the widget, so asking
    // again returns the same number.
    EXPECT_EQ(ImWindowId(a), idA);
    EXPECT_EQ(a->property("imWindowId").toUInt(), idA);
    // Zero means no widget, which is why the first line heard below is the deactivation of 0.
    EXPECT_EQ(ImWindowId(nullptr), 0u);
    manager->add(a);
    manager->add(b);
    // Adding makes a tab current, so adding b reports a as left before b as entered.
    EXPECT_EQ(listener.lines, (std::vector<std::string>{"deactivated 0", "activated " + std::to_string(idA),
                                                        "deactivated " + std::to_string(idA),
                                                        "activated " + std::to_string(idB)}));
    listener.lines.clear();
    manager->widgetHovered(a);
    EXPECT_EQ(listener.lines, std::vector<std::string>{"hovered " + std::to_string(idA)});

    // Bringing a chat forward by its id makes it current.
    EXPECT_TRUE(manager->bringChatForward(idA));
    EXPECT_EQ(manager->windowOf(a)->currentTabWidget(), a);
    // Neither an unknown id nor zero leads to a window.
    EXPECT_FALSE(manager->bringChatForward(idB + 1000));
    EXPECT_FALSE(manager->bringChatForward(0));
}

TEST_F(ImWindowManagerTest, QuitSavesTheStartPositionAndExitsAfterTenMilliseconds)
{
    manager->rememberWindowPosition(230, 170);
    manager->quit();
    // The delay is in seconds: 0.01 is ten milliseconds. The recorder notes it and the process
    // goes on.
    EXPECT_EQ(exits, std::vector<double>{0.01});
    std::unique_ptr<QSettings> settings(ImNewSettings());
    // Read through a fresh settings object, so the value must have left the manager.
    EXPECT_EQ(settings->value(QString::fromLatin1(ImStartWindowPosKey)).toPoint(), QPoint(230, 170));
}

TEST_F(ImWindowManagerTest, ClosingTheLastWindowQuitsOnlyWhenAsked)
{
    QWidget* a = page("a");
    manager->add(a);
    manager->windowOf(a)->close();
    pump();
    EXPECT_EQ(manager->entryCount(), 0);
    // Quitting is off by default, so closing the last window removes the entry and nothing more.
    EXPECT_TRUE(exits.empty());

    manager->setQuitWhenLastClosed(true);
    QWidget* b = page("b");
    QWidget* c = page("c");
    // Two separate windows are needed here; as tabs of one window, b and c would close together.
    manager->setTabbedMode(false);
    manager->add(b);
    manager->add(c);
    manager->windowOf(b)->move(120, 80);
    manager->windowOf(b)->close();
    pump();
    // c is still open, so the first close must not quit.
    EXPECT_TRUE(exits.empty());
    manager->windowOf(c)->close();
    pump();
    EXPECT_EQ(exits, std::vector<double>{0.01});
    std::unique_ptr<QSettings> settings(ImNewSettings());
    // The check is for the presence of the key, not for a particular position.
    EXPECT_TRUE(settings->contains(QString::fromLatin1(ImStartWindowPosKey)));
}

// ---------------------------------------------------------------------------------------------

class CountingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int, const WChar*) override { ++errors; }
    int completed = 0;
    int errors = 0;
};

class ImDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ImTestApp()->setEventQueue(vq.queue()); }
    void TearDown() override
    {
        ImTestApp()->setEventQueue(nullptr);
        qApp->setStyleSheet(QString());
        ImForgetStyleSheet();
    }
    void pump() { vq.advance(ZamtaQtAppInterval); }
    ImScratchPlace place;
    VirtualQueue vq;
    // Declared last and so destroyed first, while the queue and the scratch place still exist.
    ImDialogManager dialogs;
};

TEST_F(ImDialogTest, PartsTitleAndPlaceOnTheScreen)
{
    PoImDialog* face = dialogs.newDialog();
    ASSERT_NE(face, nullptr);
    // The tests hold the dialog by its interface; the cast reaches the widget behind it, whose
    // parts the interface does not show.
    ImDialog* dialog = static_cast<ImDialog*>(face);
    EXPECT_STREQ(dialog->metaObject()->className(), "ImDialog");
    EXPECT_EQ(dialog->objectName(), QStringLiteral("ImDialog"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ZamtaIM Dialog"));
    EXPECT_EQ(dialog->label()->width(), 200);
    EXPECT_TRUE(dialog->label()->wordWrap());
    // The three buttons stay hidden until they are given a text.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->button(i)->isHidden()) << i;
    // -1 means that no button has been pushed, since 0 is already the first button.
    EXPECT_EQ(face->pushedButton(), -1);
    EXPECT_EQ(face->state(), 0);
    EXPECT_EQ(face->tag(), -1);
    EXPECT_FALSE(face->flag());
    CustomDecorWindow* window = dialog->decorWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->sideWidget(), dialog);
    EXPECT_TRUE(window->tabWidget()->isHidden());
    // The dialog is a child inside its decorated window, so moving, closing and visibility have to
    // be checked on that window.
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_TRUE(window->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Centred with whole-number division: a frame 301 wide on an area 800 wide starts 249 pixels
    // in, the odd pixel falling on the right.
    EXPECT_EQ(frame.topLeft(), area.topLeft() + QPoint((area.width() - frame.width()) / 2,
                                                       (area.height() - frame.height()) / 2));
    Name name;
    EXPECT_EQ(std::u16string(face->taskRequest()->name(name)), u"ImDialog");

    face->setTag(7);
    face->setFlag(true);
    std::u16string text = u"kept";
    face->setUserText(text.c_str());
    // Changing the caller's buffer afterwards shows that the dialog holds a copy of the text, not
    // the pointer.
    text[0] = u'X';
    EXPECT_EQ(face->tag(), 7);
    EXPECT_TRUE(face->flag());
    EXPECT_EQ(std::u16string(face->userText()), u"kept");
    delete face;
}

TEST_F(ImDialogTest, SecondButtonReportsOneToTheRequester)
{
    PoImDialog* face = dialogs.newDialog();
    ImDialog* dialog = static_cast<ImDialog*>(face);
    face->setText(u"Delete <b>Bob</b> from your list?");
    EXPECT_EQ(dialog->label()->text(), QStringLiteral("Delete <b>Bob</b> from your list?"));
    EXPECT_EQ(dialog->label()->textFormat(), Qt::PlainText);
    face->setButtonText(u"Yes", 0, 0);
    face->setButtonText(u"No", 0, 1);
    // Valid positions are 0 to 2. 3 and -1 lie just outside and are ignored, so the third button
    // stays hidden.
    face->setButtonText(u"Never", 0, 3);
    face->setButtonText(u"Never", 0, -1);
    EXPECT_FALSE(dialog->button(0)->isHidden());
    EXPECT_FALSE(dialog->button(1)->isHidden());
    EXPECT_TRUE(dialog->button(2)->isHidden());
    EXPECT_EQ(dialog->button(1)->text(), QStringLiteral("No"));
    CountingRequester requester;
    // Set before the request starts and kept on the stack until the dialog is gone, since the
    // click reports to it.
    face->taskRequest()->setRequester(&requester);
    face->taskRequest()->startRequest();
    EXPECT_EQ(face->state(), ImDialogStateStarted);
    EXPECT_TRUE(dialog->isVisible());
    dialog->button(1)->click();
    // With a requester the dialog outlives the click, so the answer can be read before close() is
    // called.
    EXPECT_EQ(face->pushedButton(), 1);
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(requester.errors, 0);
    // The requester closes the dialog: its window goes, and the dialog with it.
    QPointer<ImDialog> alive(dialog);
    QPointer<CustomDecorWindow> window(dialog->decorWindow());
    // close() begins the end, and the following pass carries it out; both pointers are checked
    // after it.
    face->close();
    pump();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ImDialogTest, WithoutARequesterTheDialogClosesItself)
{
    PoImDialog* face = dialogs.newDialog();
    ImDialog* dialog = static_cast<ImDialog*>(face);
    // The one visible button is at position 2, and the result is that position, not its rank among
    // the visible buttons.
    face->setButtonText(u"OK", 0, 2);
    QPointer<ImDialog> alive(dialog);
    dialog->button(2)->click();
    // The answer is still readable after the click, because the dialog's own closing waits for the
    // next pass.
    EXPECT_EQ(face->pushedButton(), 2);
    pump();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ImDialogTest, DeletingTheDialogTakesItsWindow)
{
    PoImDialog* face = dialogs.newDialog();
    QPointer<CustomDecorWindow> window(static_cast<ImDialog*>(face)->decorWindow());
    // No pump is needed in this direction: deleting the dialog ends its window at once.
    delete face;
    EXPECT_TRUE(window.isNull());
}

TEST_F(ImDialogTest, Look)
{
    PoImDialog* face = dialogs.newDialog();
    ImDialog* dialog = static_cast<ImDialog*>(face);
    // The font is set on the window and inherited by its parts, so the picture does not depend on
    // the machine's default font.
    dialog->decorWindow()->setFont(GoldenFont());
    face->setText(u"Bob wants to add you to his list. <i>Allow?</i>");
    face->setButtonText(u"Allow", 0, 0);
    face->setButtonText(u"Deny", 0, 1);
    face->taskRequest()->startRequest();
    QApplication::setActiveWindow(dialog->decorWindow());
    // Lets waiting layout and activation events run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = dialog->decorWindow()->grab().toImage();
    const char* dir = std::getenv("ZAMTA_SNAPSHOT_DIR");
    // Saved before the comparison, so a picture is there to look at when the comparison fails.
    if (dir != nullptr)
        image.save(QString::fromUtf8(dir) + QStringLiteral("/im_dialog.png"));
    EXPECT_EQ(CompareWithGolden(image, "im_dialog"), "");
    delete face;
}

}  // namespace
