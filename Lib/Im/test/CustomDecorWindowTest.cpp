// The decorated window: its parts and frame, the style sheet read from the installation root,
// grip resizing, maximising, title drags, docking, tab reports and drags, the drop preview, the
// menu strip, and how it looks with tabs and a side widget.
#include "ImQt/CustomButton.h"
#include "ImQt/CustomDecorWindow.h"
#include "ImQt/CustomTabBar.h"
#include "ImQt/ImFunctions.h"

#include "ImGolden.h"
#include "ImWindowTestSupport.h"
#include "TestLogCapture.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A content widget that fills the menu strip when handed the window's menu face.
class MenuContent : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Lets a test tell that the menu was asked for once, and not again when another tab took over.
    int calls = 0;

public slots:
    // The window knows nothing of this class and the method overrides nothing, so it can only be
    // reached as a slot through the meta-object. Its name and argument type are therefore part of
    // the contract: change either and the menu strip stays empty.
    void menuManager(PiImMenuManager* manager)
    {
        ++calls;
        // The menu is titled with the content's object name, which lets a test see whose menu is
        // in the strip. It is a child of the content and dies with it.
        manager->addMenu(new QMenu(objectName(), this));
        manager->setBalanceText(QStringLiteral("<b>12</b> bucks"));
    }
};

// Windows are built against a recording owner, and tests compare the lines it writes down: the
// callback's name, the object name of the widget or "null", then two numbers. Asking for "widget"
// returns both the activated and the deactivated lines, in order.
class CustomDecorWindowTest : public ::testing::Test
{
protected:
    // Windows report to the owner while they are being destroyed, so they are deleted here, before
    // the fixture's members go. A window that a test has already closed or deleted is a null
    // QPointer by now, and deleting null does nothing. The application's style sheet and the
    // remembered text outlive a window and would otherwise leak into the next test.
    void TearDown() override
    {
        for (QPointer<CustomDecorWindow>& w : windows)
            delete w.data();
        qApp->setStyleSheet(QString());
        ImForgetStyleSheet();
    }
    // The window is returned hidden, with its size and position set; a test shows it when it needs
    // a real layout. It is tracked by QPointer because it may delete itself on close.
    CustomDecorWindow* newWindow(QPoint at = QPoint(100, 100), QSize size = QSize(360, 260))
    {
        CustomDecorWindow* w = new CustomDecorWindow(&owner);
        windows.emplace_back(w);
        w->resize(size);
        w->move(at);
        return w;
    }
    // The name is used twice: as object name it appears in the owner's lines, and as window title
    // it becomes the text of the tab.
    static QWidget* page(const char* name, QWidget* parent = nullptr)
    {
        QWidget* p = new QWidget(parent);
        p->setObjectName(QString::fromLatin1(name));
        p->setWindowTitle(QString::fromLatin1(name));
        return p;
    }
    // Takes a point local to the target and works out the global one at the moment of sending. The
    // event is delivered directly and does not move the cursor, which is why the title drags also
    // call QCursor::setPos().
    static void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    // For drags in which the target itself moves or changes size: the global point is the fixed
    // one, and the local point is worked out afresh from where the target is now.
    static void mouseGlobal(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button,
                            Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    static void Snapshot(QWidget& widget, const char* name)
    {
        // Writes a picture for a person to look at, and only when the variable names a directory;
        // otherwise the call does nothing. It does not affect whether a test passes.
        const char* dir = std::getenv("ZAMTA_SNAPSHOT_DIR");
        if (dir != nullptr)
            widget.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) + ".png");
    }

    ImScratchPlace place;
    RecordingWindowOwner owner;
    std::vector<QPointer<CustomDecorWindow>> windows;
};

TEST_F(CustomDecorWindowTest, PartsNamesAndFrame)
{
    CustomDecorWindow* w = newWindow();
    EXPECT_STREQ(w->metaObject()->className(), "CustomDecorWindow");
    EXPECT_EQ(w->objectName(), QStringLiteral("customDecorWindow"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZamtaIM"));
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->titleBar()->objectName(), QStringLiteral("titleMiddle"));
    EXPECT_STREQ(w->titleBar()->metaObject()->className(), "CustomDecorTitleBar");
    EXPECT_EQ(w->menuFrame()->objectName(), QStringLiteral("decorMenuBackground"));
    EXPECT_EQ(w->menuBar()->objectName(), QStringLiteral("decorMenuBar"));
    EXPECT_EQ(w->balanceLabel()->objectName(), QStringLiteral("decorZamtabucksLabel"));
    EXPECT_EQ(w->balanceLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->tabWidget()->isHidden());
    EXPECT_EQ(w->tabPosition(), QTabWidget::West);
    EXPECT_EQ(w->splitter()->handleWidth(), 4);
    EXPECT_FALSE(w->splitter()->childrenCollapsible());
    // The logo is centred in the title's height: (24 - 20) / 2 = 2 pixels from the top.
    EXPECT_EQ(w->titleBar()->logoPosition(), QPoint(0, (24 - 20) / 2));
    // The shipped 30 x 30 border: 4 pixels each way, 2 x 2 corners, edges 2 thick.
    EXPECT_EQ(w->frameThickness(), QSize(4, 4));
    for (int edge : {CustomEdgeTopLeft, CustomEdgeTopRight, CustomEdgeBottomRight, CustomEdgeBottomLeft})
        EXPECT_EQ(w->grip(edge)->size(), QSize(2, 2)) << edge;
    // The corner grips have a fixed size and can be checked while the window is hidden. The edge
    // grips are stretched by the layout, which is only applied once the window is shown.
    w->show();
    EXPECT_EQ(w->grip(CustomEdgeTop)->height(), 2);
    EXPECT_EQ(w->grip(CustomEdgeBottom)->height(), 2);
    EXPECT_EQ(w->grip(CustomEdgeLeft)->width(), 2);
    EXPECT_EQ(w->grip(CustomEdgeRight)->width(), 2);
    // The top grip runs between two corners of 2 pixels, so it is 4 short of the window's width;
    // the right grip likewise starts 2 pixels down, below its corner.
    EXPECT_EQ(w->grip(CustomEdgeTop)->width(), w->width() - 4);
    EXPECT_EQ(w->grip(CustomEdgeRight)->mapTo(w, QPoint(0, 0)), QPoint(w->width() - 2, 2));
    // The title buttons, left to right: minimise, maximise, close; images 18 x 18.
    EXPECT_LT(w->minimizeButton()->x(), w->maximizeButton()->x());
    EXPECT_LT(w->maximizeButton()->x(), w->closeButton()->x());
    EXPECT_EQ(w->closeButton()->iconSize(), QSize(18, 18));
    EXPECT_EQ(w->closeButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->grip(CustomEdgeLeft)->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(w->grip(CustomEdgeTopLeft)->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(w->grip(CustomEdgeBottomLeft)->cursor().shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(w->grip(CustomEdgeBottom)->cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(CustomDecorWindowTest, ResizeForContentAddsFrameTitleAndMenu)
{
    CustomDecorWindow* w = newWindow(QPoint(50, 60));
    w->show();
    const int title = w->titleBar()->height();
    const int menu = w->menuFrame()->height();
    EXPECT_EQ(title, 24);
    EXPECT_GE(menu, 30);
    w->resizeForContent(nullptr, 300, 200);
    // The width is 300 plus the frame's 4. The height adds the frame, the menu strip and the
    // title: with a strip of 30 it would be 200 + 4 + 30 + 24 = 258. The strip has only a lower
    // bound above, so its measured height goes into the sum.
    EXPECT_EQ(w->size(), QSize(304, 200 + 4 + menu + title));
    EXPECT_EQ(w->pos(), QPoint(50, 60));
    w->setMenuHidden(true);
    EXPECT_TRUE(w->menuFrame()->isHidden());
    w->setMenuHidden(false);
    EXPECT_FALSE(w->menuFrame()->isHidden());
}

TEST_F(CustomDecorWindowTest, StyleSheetFromTheRootSetOnWindowAndApplication)
{
    // The expected text is read straight from the resources in the source tree, while the window
    // finds its own by way of the installation root, so the two are compared from separate reads.
    QFile file(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/../../../../resources/im/imstylesheet.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString expected = QString::fromUtf8(file.readAll());
    CustomDecorWindow* w = newWindow();
    EXPECT_EQ(w->styleSheet(), expected);
    EXPECT_EQ(qApp->styleSheet(), expected);
}

TEST_F(CustomDecorWindowTest, MissingStyleSheetIsLoggedAndRetried)
{
    FillRoot(place.root(), false);
    // A sheet that was read once is remembered beyond the life of a window. Without forgetting it
    // here, a text left in memory would hide that the file is gone, and nothing would be logged.
    ImForgetStyleSheet();
    TestLogCapture log(u"CustomDecor");
    CustomDecorWindow* first = newWindow();
    EXPECT_TRUE(first->styleSheet().isEmpty());
    EXPECT_TRUE(log.has(u"Failed to load stylesheet.  UI will be unstyled\n", 3));
    // A failed read is not remembered as an answer: as soon as the file is there, the next window
    // loads it and styles the application too.
    FillRoot(place.root(), true);
    CustomDecorWindow* second = newWindow();
    EXPECT_FALSE(second->styleSheet().isEmpty());
    EXPECT_EQ(qApp->styleSheet(), second->styleSheet());
    // Once read, the text is kept: no further reads, no further failures.
    FillRoot(place.root(), false);
    CustomDecorWindow* third = newWindow();
    EXPECT_EQ(third->styleSheet(), second->styleSheet());
    // Three windows were made but only the first may have logged a failure: the second found the
    // file, and the third used the kept text without looking for it.
    int failures = 0;
    for (const auto& line : log.lines)
        failures += line.message == u"Failed to load stylesheet.  UI will be unstyled\n";
    EXPECT_EQ(failures, 1);
}

TEST_F(CustomDecorWindowTest, GripGeometryKeepsTheOppositeCorner)
{
    // This window only supplies the minimum and maximum sizes. The calculation takes the starting
    // rectangle as an argument, so nothing has to be shown or dragged.
    QWidget window;
    window.setMinimumSize(100, 80);
    window.setMaximumSize(500, 400);
    // Covers x 100 to 399 and y 100 to 299. A grip on the left or top moves that side and changes
    // the size by the opposite amount: 10 to the right on the left grip gives x 110 and width 290.
    const QRect start(100, 100, 300, 200);
    struct Case
    {
        int edge;
        int dx, dy;
        QRect expected;
    };
    // Left, top, width, height worked out by hand from the start rectangle.
    const Case cases[] = {
        {CustomEdgeTopLeft, 10, 20, QRect(110, 120, 290, 180)},
        {CustomEdgeTop, 10, 20, QRect(100, 120, 300, 180)},
        {CustomEdgeTopRight, 10, 20, QRect(100, 120, 310, 180)},
        {CustomEdgeRight, 10, 20, QRect(100, 100, 310, 200)},
        {CustomEdgeBottomRight, 10, 20, QRect(100, 100, 310, 220)},
        {CustomEdgeBottom, 10, 20, QRect(100, 100, 300, 220)},
        {CustomEdgeBottomLeft, 10, 20, QRect(110, 100, 290, 220)},
        {CustomEdgeLeft, 10, 20, QRect(110, 100, 290, 200)},
        // Past the minimum: the left grip stops at width 100 with the right edge (399) kept.
        {CustomEdgeLeft, 250, 0, QRect(300, 100, 100, 200)},
        {CustomEdgeTopLeft, 250, 150, QRect(300, 220, 100, 80)},
        // Past the maximum: at most 500 x 400, the top-left kept.
        {CustomEdgeBottomRight, 400, 400, QRect(100, 100, 500, 400)},
    };
    // At a limit the side opposite the grip stays put. For the top-left grip moved by (250, 150)
    // the size would be 50 x 50; it is raised to 100 x 80, so the corner goes to 400 - 100 = 300
    // and 300 - 80 = 220, not to 350 and 250.
    for (const Case& c : cases)
        EXPECT_EQ(CustomEdgeGrip::resizedGeometry(c.edge, start, c.dx, c.dy, window), c.expected)
            << c.edge << " " << c.dx << "," << c.dy;
}

TEST_F(CustomDecorWindowTest, DraggingGripsResizesTheWindow)
{
    CustomDecorWindow* w = newWindow(QPoint(100, 100), QSize(360, 260));
    w->show();
    const QRect start = w->geometry();
    CustomEdgeGrip* corner = w->grip(CustomEdgeBottomRight);
    // The corner grip is 2 x 2 pixels, so (1, 1) is its last pixel. The drag is then given in
    // global points, because the grip travels with the window's corner as the window grows.
    const QPoint press = corner->mapToGlobal(QPoint(1, 1));
    mouseGlobal(corner, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouseGlobal(corner, QEvent::MouseMove, press + QPoint(30, 40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->geometry(), QRect(start.topLeft(), start.size() + QSize(30, 40)));
    mouseGlobal(corner, QEvent::MouseButtonRelease, press + QPoint(30, 40), Qt::LeftButton, Qt::NoButton);
    // After the release, moves do nothing.
    mouseGlobal(corner, QEvent::MouseMove, press + QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->size(), start.size() + QSize(30, 40));

    // The left grip dragged far to the right stops at the window's minimum width, right edge kept.
    const QRect before = w->geometry();
    CustomEdgeGrip* left = w->grip(CustomEdgeLeft);
    const QPoint leftPress = left->mapToGlobal(QPoint(1, 5));
    mouseGlobal(left, QEvent::MouseButtonPress, leftPress, Qt::LeftButton, Qt::LeftButton);
    mouseGlobal(left, QEvent::MouseMove, leftPress + QPoint(1000, 0), Qt::NoButton, Qt::LeftButton);
    // An explicit minimum width and the layout's own minimum can both apply, and the larger one
    // wins. Taking it from the window keeps the test independent of the font and the style.
    const int minimum = std::max(w->minimumWidth(), w->minimumSizeHint().width());
    EXPECT_EQ(w->width(), minimum);
    EXPECT_EQ(w->geometry().right(), before.right());
    EXPECT_EQ(w->height(), before.height());
    mouseGlobal(left, QEvent::MouseButtonRelease, leftPress, Qt::LeftButton, Qt::NoButton);
}

// Both sides of a comparison are brought to the same pixel format, since QImage's equality looks
// at the format as well as at the pixels.
QImage IconImage(const CustomButton* button)
{
    return button->icon().pixmap(QSize(18, 18), QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The file's image as an icon hands it back: through premultiplied pixels, as a pixmap holds
// them (the anti-aliased edges round there).
QImage FileImage(const char* name)
{
    return QImage(QString::fromLatin1(name))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .convertToFormat(QImage::Format_ARGB32);
}

TEST_F(CustomDecorWindowTest, MaximisingHidesGripsAndSwapsTheButtonImages)
{
    CustomDecorWindow* w = newWindow();
    w->show();
    EXPECT_EQ(IconImage(w->maximizeButton()), FileImage(":/im-ui/title_maximize_normal.png"));
    w->maximizeButton()->click();
    ASSERT_TRUE(w->isMaximized());
    // The loop counts from one constant to the other, so it relies on the eight edges having
    // consecutive values, with top-left first and left last.
    for (int edge = CustomEdgeTopLeft; edge <= CustomEdgeLeft; ++edge)
        EXPECT_TRUE(w->grip(edge)->isHidden()) << edge;
    EXPECT_EQ(IconImage(w->maximizeButton()), FileImage(":/im-ui/title_unmaximize_normal.png"));
    EXPECT_EQ(w->maximizeButton()->icon().pixmap(QSize(18, 18), QIcon::Active, QIcon::Off).toImage().convertToFormat(
                  QImage::Format_ARGB32),
              FileImage(":/im-ui/title_unmaximize_over.png"));

    // Dragging the title of a maximised window does nothing.
    const QPoint before = w->pos();
    // Drops what was recorded while the window was shown and maximised, so that a windowMoved line
    // found below could only come from the drag.
    owner.lines.clear();
    mouse(w->titleBar(), QEvent::MouseButtonPress, QPoint(40, 5), Qt::LeftButton, Qt::LeftButton);
    QCursor::setPos(w->titleBar()->mapToGlobal(QPoint(90, 45)));
    mouse(w->titleBar(), QEvent::MouseMove, QPoint(90, 45), Qt::NoButton, Qt::LeftButton);
    mouse(w->titleBar(), QEvent::MouseButtonRelease, QPoint(90, 45), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w->pos(), before);
    EXPECT_TRUE(owner.named("windowMoved").empty());

    // A double click on the title restores: all grips back, the maximise images back.
    mouse(w->titleBar(), QEvent::MouseButtonDblClick, QPoint(40, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(w->isMaximized());
    for (int edge = CustomEdgeTopLeft; edge <= CustomEdgeLeft; ++edge)
        EXPECT_FALSE(w->grip(edge)->isHidden()) << edge;
    EXPECT_EQ(IconImage(w->maximizeButton()), FileImage(":/im-ui/title_maximize_normal.png"));
}

TEST_F(CustomDecorWindowTest, TitleDragMovesWithTheCursorAndReports)
{
    CustomDecorWindow* w = newWindow(QPoint(100, 100));
    w->show();
    owner.lines.clear();
    const QPoint press(40, 5);
    mouse(w->titleBar(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // The press point in the window's own coordinates. Keeping it under the cursor is the whole
    // rule of the drag: new position = cursor - offset, which here is the start (100, 100) plus
    // the cursor's travel (50, 30).
    const QPoint offset = w->titleBar()->mapTo(w, press);
    const QPoint cursor = w->titleBar()->mapToGlobal(press) + QPoint(50, 30);
    QCursor::setPos(cursor);
    mouseGlobal(w->titleBar(), QEvent::MouseMove, cursor, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->pos(), cursor - offset);
    EXPECT_EQ(w->pos(), QPoint(150, 130));
    // The widget is "null" because the window has no tabs. Comparing the whole list also proves
    // that one move gives one report.
    EXPECT_EQ(owner.named("windowMoved"), std::vector<std::string>{"windowMoved null 150 130"});
    EXPECT_EQ(owner.lastRemembered, QPoint(150, 130));
    mouseGlobal(w->titleBar(), QEvent::MouseButtonRelease, cursor, Qt::LeftButton, Qt::NoButton);
    // A move after the release is not a drag.
    mouseGlobal(w->titleBar(), QEvent::MouseMove, cursor + QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(owner.named("windowMoved").size(), 1u);
    // A right-button press starts no drag.
    mouse(w->titleBar(), QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    mouse(w->titleBar(), QEvent::MouseMove, press + QPoint(9, 9), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(owner.named("windowMoved").size(), 1u);
}

TEST_F(CustomDecorWindowTest, SnappedWindowFollowsItsAnchorAndUnsnaps)
{
    CustomDecorWindow* anchor = newWindow(QPoint(100, 100), QSize(300, 250));
    CustomDecorWindow* w = newWindow(QPoint(500, 100), QSize(250, 250));
    anchor->show();
    w->show();
    // The follower point is the anchor's top-right corner, 100 + 300 = 400 across at the same
    // height, so the two windows sit side by side without a gap.
    w->snapTo(anchor->followerPoint(), anchor);
    EXPECT_TRUE(w->snapped());
    EXPECT_EQ(w->anchor(), anchor);
    EXPECT_EQ(anchor->follower(), w);
    EXPECT_EQ(w->pos(), QPoint(400, 100));
    // While it is snapped, a window with a single tab may not be dragged by that tab, and the
    // three grips on the side that touches the anchor are hidden. Both are undone when it is
    // unsnapped.
    EXPECT_FALSE(w->tabBar()->singleTabDragging());
    for (int edge : {CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft})
        EXPECT_TRUE(w->grip(edge)->isHidden()) << edge;
    EXPECT_FALSE(w->grip(CustomEdgeRight)->isHidden());

    // The follower keeps to the anchor's top-right corner as it moves and resizes.
    anchor->move(120, 90);
    EXPECT_EQ(w->pos(), QPoint(420, 90));
    anchor->resize(320, 250);
    EXPECT_EQ(w->pos(), QPoint(440, 90));

    // Dragging a snapped window's title only reports where it would go.
    owner.lines.clear();
    const QPoint press(30, 5);
    mouse(w->titleBar(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    const QPoint cursor = w->titleBar()->mapToGlobal(press) + QPoint(10, 0);
    QCursor::setPos(cursor);
    mouseGlobal(w->titleBar(), QEvent::MouseMove, cursor, Qt::NoButton, Qt::LeftButton);
    // The window stays at 440 while the report says 450, the place the cursor asks for. Whether to
    // let go is the owner's decision, made by calling unsnapToCursor().
    EXPECT_EQ(w->pos(), QPoint(440, 90));
    EXPECT_EQ(owner.named("snappedWindowMoved"), std::vector<std::string>{"snappedWindowMoved null 450 90"});

    // Called while the button is still down, with no release sent. The window jumps to where the
    // drag had been pointing, (450, 90), the position in the last report.
    w->unsnapToCursor();
    EXPECT_FALSE(w->snapped());
    EXPECT_EQ(w->anchor(), nullptr);
    EXPECT_EQ(anchor->follower(), nullptr);
    EXPECT_EQ(w->pos(), QPoint(450, 90));
    EXPECT_TRUE(w->tabBar()->singleTabDragging());
    for (int edge : {CustomEdgeTopLeft, CustomEdgeLeft, CustomEdgeBottomLeft})
        EXPECT_FALSE(w->grip(edge)->isHidden()) << edge;

    // The anchor's end lets its follower go.
    w->snapTo(anchor->followerPoint(), anchor);
    // Deleting the anchor directly must leave no pointer to it in the follower. The fixture's
    // QPointer for the anchor turns null at the same time, so it is not deleted twice.
    delete anchor;
    EXPECT_FALSE(w->snapped());
    EXPECT_EQ(w->anchor(), nullptr);
    EXPECT_FALSE(w->grip(CustomEdgeLeft)->isHidden());
}

TEST_F(CustomDecorWindowTest, TabChangesReportAndRefillTheMenuStrip)
{
    CustomDecorWindow* w = newWindow();
    MenuContent* alice = new MenuContent();
    alice->setObjectName(QStringLiteral("alice"));
    alice->setWindowTitle(QStringLiteral("Alice"));
    QWidget* bob = page("bob");
    w->show();
    // Adding a tab makes it the current one, so the two additions give two pairs of reports: from
    // nothing to alice, then from alice to bob. The old widget is reported before the new one.
    w->addTabbedWidget(alice);
    w->addTabbedWidget(bob);
    EXPECT_EQ(w->tabCount(), 2);
    EXPECT_EQ(w->widgetCount(), 2);
    EXPECT_FALSE(w->tabWidget()->isHidden());
    EXPECT_EQ(w->tabWidget()->tabText(0), QStringLiteral("Alice"));
    EXPECT_EQ(w->currentTabWidget(), bob);
    EXPECT_EQ(owner.named("widget"),
              (std::vector<std::string>{"widgetDeactivated null 0 0", "widgetActivated alice 0 0",
                                        "widgetDeactivated alice 0 0", "widgetActivated bob 0 0"}));
    // Alice's menu went in while she was current, and out when Bob became current.
    EXPECT_EQ(alice->calls, 1);
    // Bob's page is a plain QWidget without a menuManager slot, so nothing fills the strip again
    // after alice's menu has been taken out.
    EXPECT_TRUE(w->menuBar()->actions().isEmpty());

    owner.lines.clear();
    w->setCurrentTab(alice);
    EXPECT_EQ(owner.named("widget"),
              (std::vector<std::string>{"widgetDeactivated bob 0 0", "widgetActivated alice 0 0"}));
    ASSERT_EQ(w->menuBar()->actions().size(), 1);
    EXPECT_EQ(w->menuBar()->actions().first()->text(), QStringLiteral("alice"));
    // Outside text is shown as it is.
    EXPECT_EQ(w->balanceLabel()->text(), QStringLiteral("<b>12</b> bucks"));
    EXPECT_EQ(w->balanceLabel()->textFormat(), Qt::PlainText);

    bob->setWindowTitle(QStringLiteral("Robert"));
    w->updateTabTitle(bob);
    EXPECT_EQ(w->tabWidget()->tabText(1), QStringLiteral("Robert"));
    w->highlightTab(bob);
    EXPECT_EQ(w->tabBar()->highlightIndex(), 1);
    EXPECT_TRUE(w->hasHighlightedTab());
    w->highlightTab(nullptr);
    EXPECT_FALSE(w->hasHighlightedTab());

    // Alerts go to the bar with the owner's clock.
    w->alertWidget(bob, 7);
    EXPECT_TRUE(w->tabBar()->hasAlert(bob));
    w->alertWidget(alice, 7);
    EXPECT_FALSE(w->tabBar()->hasAlert(alice));
    // The clock is moved to 151 after the alert began at 7, by which time bob's alert counts as
    // expired.
    w->setAlertTime(7 + 151);
    EXPECT_TRUE(w->tabBar()->isExpired(bob));

    // Removing tabs; the last one leaves the tab widget to be hidden by its owner.
    w->removeTabbedWidget(bob);
    EXPECT_EQ(w->tabCount(), 1);
    // A page that has been removed no longer belongs to the window's tabs, so the test deletes it;
    // alice stays and goes with the window.
    delete bob;
}

TEST_F(CustomDecorWindowTest, ACurrentTabDeletedByItsOwnerIsNotReportedAfterItsEnd)
{
    CustomDecorWindow* w = newWindow();
    QWidget* alice = page("alice");
    QWidget* bob = page("bob");
    w->addTabbedWidget(alice);
    w->addTabbedWidget(bob);
    w->show();
    owner.lines.clear();
    // Bob is the current tab when he is deleted, so the change of tab happens while he is being
    // destroyed. The report names "null" in his place: handing the owner a pointer to a
    // half-destroyed widget would invite its use.
    delete bob;
    EXPECT_EQ(w->tabCount(), 1);
    EXPECT_EQ(owner.named("widget"),
              (std::vector<std::string>{"widgetDeactivated null 0 0", "widgetActivated alice 0 0"}));
    QWidget* side = page("side");
    w->setSideWidget(side);
    // The side widget may be deleted from outside as well. The window must notice, or sideWidget()
    // would return a dangling pointer; the count drops back to the one remaining tab.
    delete side;
    EXPECT_EQ(w->sideWidget(), nullptr);
    EXPECT_EQ(w->widgetCount(), 1);
}

TEST_F(CustomDecorWindowTest, SideWidgetBesideTheTabs)
{
    CustomDecorWindow* west = newWindow();
    QWidget* side = page("side");
    west->setSideWidget(side);
    EXPECT_EQ(west->sideWidget(), side);
    EXPECT_EQ(west->splitter()->indexOf(side), 1);
    EXPECT_EQ(west->widgetCount(), 1);
    west->show();
    // Taken before there are tabs. When the first tab appears to the left of the side widget, the
    // window has to make room on that side, and the user should not see the side widget jump.
    const QPoint sideCorner = side->mapToGlobal(QPoint(0, 0));
    TestLogCapture log(u"CustomDecor");
    west->addTabbedWidget(page("chat"));
    EXPECT_EQ(west->widgetCount(), 2);
    EXPECT_LT(west->tabWidget()->x(), side->x());
    // Showing the tabs beside the side widget keeps the side widget where it was on the screen.
    EXPECT_EQ(side->mapToGlobal(QPoint(0, 0)), sideCorner);
    // The logged numbers are the side widget's corner on the screen as measured above, not the
    // position of the window.
    const std::u16string line = u"showTabWidget start - x: " + std::u16string(QString::number(sideCorner.x()).toStdU16String()) +
                                u" y: " + QString::number(sideCorner.y()).toStdU16String() + u"\n";
    EXPECT_TRUE(log.has(line, 4));

    CustomDecorWindow* east = newWindow();
    // With tabs on the east the side widget comes first in the splitter. Changing the position
    // later reorders the widgets already there, as the return to the west shows.
    east->setTabPosition(QTabWidget::East);
    QWidget* other = page("other");
    east->setSideWidget(other);
    EXPECT_EQ(east->splitter()->indexOf(other), 0);
    EXPECT_EQ(east->splitter()->indexOf(east->tabWidget()), 1);
    // Back to the west: the tabs go first.
    east->setTabPosition(QTabWidget::West);
    EXPECT_EQ(east->splitter()->indexOf(east->tabWidget()), 0);
    EXPECT_EQ(east->splitter()->indexOf(other), 1);
    // Taking the side widget hands it back without a parent, so the caller has to delete it.
    EXPECT_EQ(east->takeSideWidget(), other);
    EXPECT_EQ(other->parent(), nullptr);
    EXPECT_EQ(east->sideWidget(), nullptr);
    delete other;

    // Extra widgets below the body are not the window's: its end gives them back.
    QPointer<QWidget> extra = page("extra");
    // The widget becomes a child of the window, and Qt would delete it along with the window. The
    // window has to release it first, which is why the pointer must still be valid after the
    // deletion and the test frees the widget itself.
    west->addContentWidget(extra);
    EXPECT_EQ(extra->parentWidget(), west);
    delete west;
    ASSERT_FALSE(extra.isNull());
    EXPECT_EQ(extra->parent(), nullptr);
    delete extra.data();
}

TEST_F(CustomDecorWindowTest, DraggingATabTearsItOffOnlyOutsideTheBar)
{
    CustomDecorWindow* w = newWindow(QPoint(100, 100));
    w->addTabbedWidget(page("alice"));
    w->addTabbedWidget(page("bob"));
    w->show();
    CustomTabBar* bar = w->tabBar();
    owner.lines.clear();
    const QRect tab = bar->tabRect(1);
    const QPoint press = tab.center();
    mouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // Inside the bar: no tear-off.
    mouse(bar, QEvent::MouseMove, press + QPoint(0, 3), Qt::NoButton, Qt::LeftButton);
    // The point (1, 1) is away from the pressed tab but still inside the bar: leaving the tab is
    // not enough to tear it off, the cursor has to leave the whole bar.
    mouse(bar, QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(owner.named("tabTornOff").empty());
    // Outside it: torn off, with the press point inside the pressed tab.
    mouse(bar, QEvent::MouseMove, QPoint(bar->width() + 40, press.y()), Qt::NoButton, Qt::LeftButton);
    // The press point relative to the tab's top-left corner. The owner receives it with the page
    // and can use it to place the torn-off tab under the cursor.
    const QPoint grab = press - tab.topLeft();
    EXPECT_EQ(owner.named("tabTornOff"),
              std::vector<std::string>{"tabTornOff bob " + std::to_string(grab.x()) + " " + std::to_string(grab.y())});
    mouse(bar, QEvent::MouseButtonRelease, QPoint(bar->width() + 40, press.y()), Qt::LeftButton, Qt::NoButton);
    // Several tabs: releasing drops nothing.
    EXPECT_TRUE(owner.named("tabDropped").empty());
}

TEST_F(CustomDecorWindowTest, ASingleTabDragsItsWindowAndDrops)
{
    CustomDecorWindow* w = newWindow(QPoint(100, 100));
    w->addTabbedWidget(page("alice"));
    w->show();
    CustomTabBar* bar = w->tabBar();
    owner.lines.clear();
    const QPoint press = bar->tabRect(0).center();
    // Taken before the drag starts. The bar moves together with its window, so a local point would
    // mean another place on the screen after the first move.
    const QPoint global = bar->mapToGlobal(press);
    mouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouseGlobal(bar, QEvent::MouseMove, global + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    // The window has no second tab to leave behind, so the whole window follows the cursor: (100,
    // 100) + (30, 20). The owner hears tabDragMoved and later tabDropped, and no tabTornOff.
    EXPECT_EQ(w->pos(), QPoint(130, 120));
    const QPoint at = global + QPoint(30, 20);
    EXPECT_EQ(owner.named("tabDragMoved"), std::vector<std::string>{"tabDragMoved alice " + std::to_string(at.x()) +
                                                                     " " + std::to_string(at.y())});
    EXPECT_TRUE(owner.named("tabTornOff").empty());
    // The window moved under the cursor: the release lands where the cursor is.
    const QPoint end = global + QPoint(30, 20);
    mouseGlobal(bar, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(owner.named("tabDropped"), std::vector<std::string>{"tabDropped alice " + std::to_string(end.x()) +
                                                                   " " + std::to_string(end.y())});
}

TEST_F(CustomDecorWindowTest, DropPreviewStandsInForTheWindow)
{
    CustomDecorWindow* target = newWindow(QPoint(50, 50));
    target->addTabbedWidget(page("alice"));
    target->show();
    CustomDecorWindow* w = newWindow(QPoint(400, 100));
    w->addTabbedWidget(page("bob"));
    w->show();
    const QRect area = target->tabDropArea();
    EXPECT_EQ(area.topLeft(), target->tabBar()->mapToGlobal(QPoint(0, 0)));
    // The drop area is as wide as the bar but as tall as the whole tab widget, so a tab can also
    // be dropped in the empty space below the last tab. The drop point is just under the bar,
    // where a new tab would follow.
    EXPECT_EQ(area.size(), QSize(target->tabBar()->width(), target->tabWidget()->height()));
    EXPECT_EQ(target->tabDropPoint(), target->tabBar()->mapToGlobal(QPoint(0, target->tabBar()->height())));

    const QPoint point = target->tabDropPoint();
    // The window hides itself and a frameless tab bar with its single, highlighted tab takes its
    // place at the given point. Only one of the two is visible at a time.
    w->showDropPreview(point);
    ASSERT_TRUE(w->dropPreviewShown());
    CustomTabBar* preview = w->dropPreview();
    EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->isWindow());
    EXPECT_TRUE(preview->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(preview->pos(), point);
    ASSERT_EQ(preview->count(), 1);
    EXPECT_EQ(preview->tabText(0), QStringLiteral("bob"));
    EXPECT_EQ(preview->highlightIndex(), 0);
    // A second call only moves: the same preview.
    w->showDropPreview(point + QPoint(0, 5));
    EXPECT_EQ(w->dropPreview(), preview);

    QPointer<CustomTabBar> gone(preview);
    w->hideDropPreview();
    EXPECT_FALSE(w->dropPreviewShown());
    // The preview is gone as soon as the call returns, with no events processed in between, so a
    // pointer obtained from dropPreview() must not be kept beyond hideDropPreview().
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(CustomDecorWindowTest, EndOfTheWindowIsReported)
{
    QPointer<CustomDecorWindow> w = newWindow();
    QPointer<QWidget> side = page("side");
    w->setSideWidget(side);
    w->show();
    owner.lines.clear();
    // Closing only posts the deletion. No event loop is running in the test, and plain event
    // processing would leave a deferred delete in the queue, so it is sent by name below.
    w->close();
    // Delete-on-close: gone once deferred deletes run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(owner.named("windowDestroyed"), std::vector<std::string>{"windowDestroyed null 0 0"});
}

class CustomDecorWindowLook : public CustomDecorWindowTest
{
protected:
    // Three west tabs and a side widget, at a fixed size, in the golden font.
    CustomDecorWindow* tabbedWindow()
    {
        // Size, font, titles and colours are all fixed, because the golden images compare the
        // rendered window and anything taken from the machine would change them.
        CustomDecorWindow* w = newWindow(QPoint(40, 40), QSize(420, 300));
        w->setFont(GoldenFont());
        w->setTabPosition(QTabWidget::West);
        QLabel* side = new QLabel(QStringLiteral("Buddies"));
        side->setTextFormat(Qt::PlainText);
        side->setObjectName(QStringLiteral("side"));
        // A child widget does not paint its palette's window colour by itself; without this the
        // label would show what lies behind it and the colour set below would have no effect.
        side->setAutoFillBackground(true);
        QPalette palette = side->palette();
        palette.setColor(QPalette::Window, QColor(230, 236, 245));
        side->setPalette(palette);
        side->setMinimumWidth(120);
        w->setSideWidget(side);
        w->show();
        for (const char* name : {"Alice", "Bob", "Carol"}) {
            // A chat page: a text of its own on white.
            QLabel* chat = new QLabel(QStringLiteral("Chat with %1").arg(QString::fromLatin1(name)));
            chat->setTextFormat(Qt::PlainText);
            chat->setObjectName(QString::fromLatin1(name));
            chat->setWindowTitle(QString::fromLatin1(name));
            chat->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            chat->setMinimumSize(150, 120);
            chat->setAutoFillBackground(true);
            QPalette white = chat->palette();
            white.setColor(QPalette::Window, Qt::white);
            chat->setPalette(white);
            w->addTabbedWidget(chat);
        }
        // Showing the tabs beside the side widget can change the window's geometry, so the size is
        // set again once all pages are in. The first tab is then selected because the last one
        // added would otherwise be current.
        w->resize(420, 300);
        w->tabWidget()->setCurrentIndex(0);
        w->setBalanceText(QStringLiteral("1,250"));
        // Lets pending layout and paint events run, so that a test grabs the settled window.
        QCoreApplication::processEvents();
        return w;
    }
};

TEST_F(CustomDecorWindowLook, TabsAndSideWidgetActiveAndInactive)
{
    CustomDecorWindow* w = tabbedWindow();
    // The bar's clock and the start of the alert are both 15, which fixes the fade at one known
    // step. Carol, at index 2, is not the current tab, so her alert is kept.
    w->tabBar()->setAlertTime(15);
    w->alertWidget(w->tabWidget()->widget(2), 15);
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(w->isActiveWindow());
    Snapshot(*w, "decor_window_active");
    EXPECT_EQ(CompareWithGolden(w->grab().toImage(), "decor_window_active"), "");
    // Active: the title bar shows the active background (palette colour of the generator's frame).
    const QImage active = w->grab().toImage();
    // The probe lies on row 2 of the title bar, so it is compared with row 2 of the background
    // image. The same spot is read again after the window has lost activation.
    const QPoint titleProbe = w->titleBar()->mapTo(w, QPoint(w->titleBar()->width() / 2, 2));
    const QColor activeTitle = active.pixelColor(titleProbe);

    // Activating a second window is what makes the first inactive. It has to stay alive until the
    // last grab, so it lives to the end of the test.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(w->isActiveWindow());
    Snapshot(*w, "decor_window_inactive");
    EXPECT_EQ(CompareWithGolden(w->grab().toImage(), "decor_window_inactive"), "");
    const QImage inactive = w->grab().toImage();
    EXPECT_NE(inactive.pixelColor(titleProbe), activeTitle);
    EXPECT_EQ(activeTitle, QImage(QStringLiteral(":/im-ui/titlebar_background.png")).pixelColor(0, 2));
    EXPECT_EQ(inactive.pixelColor(titleProbe),
              QImage(QStringLiteral(":/im-ui/titlebar_background_disabled.png")).pixelColor(0, 2));
    // The alerting tab is in the fade's colour at clock 15; the current one in colour 1.
    const QImage bar = w->tabBar()->grab().toImage();
    // Two pixels in from the tab's corner, to read the background colour and not the text.
    EXPECT_EQ(bar.pixelColor(w->tabBar()->tabRect(2).topLeft() + QPoint(2, 2)), QColor(212, 180, 85));
    EXPECT_EQ(bar.pixelColor(w->tabBar()->tabRect(0).topLeft() + QPoint(2, 2)), ImColor(1));
}

TEST_F(CustomDecorWindowLook, Maximised)
{
    CustomDecorWindow* w = tabbedWindow();
    QApplication::setActiveWindow(w);
    // A maximised window takes its size from the screen, so this golden image depends on the
    // screen size of the offscreen platform and not on the 420 x 300 set earlier.
    w->maximizeButton()->click();
    ASSERT_TRUE(w->isMaximized());
    // The layout follows the hidden grips at the next pass of Qt's events.
    QCoreApplication::processEvents();
    Snapshot(*w, "decor_window_maximised");
    EXPECT_EQ(CompareWithGolden(w->grab().toImage(), "decor_window_maximised"), "");
    // No grips: the title bar starts at the window's top-left corner.
    EXPECT_EQ(w->titleBar()->mapTo(w, QPoint(0, 0)), QPoint(0, 0));
}

}  // namespace

#include "CustomDecorWindowTest.moc"
