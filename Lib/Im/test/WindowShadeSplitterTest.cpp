// The window-shade splitter: a one-pixel boundary, the carried offset at a pane's limit, and the
// grip centred at the top of the lower pane whose drags move the boundary.
#include "ImQt/WindowShadeSplitter.h"
#include "ImQt/ZamtaQtApp.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives each test a fresh splitter 201 pixels high: 100 for each pane and 1 for the handle. With
// minimum heights of 50 and 40, the upper pane can range from 50 to 160.
class WindowShadeSplitterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // DISPLAY has to go before the application object is made, because Qt chooses its platform
        // during construction.
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
    }
    void SetUp() override
    {
        upper = new QWidget();
        upper->setMinimumHeight(50);
        lower = new QWidget();
        lower->setMinimumHeight(40);
        splitter.setOpaqueResize(false);
        // Adding the panes makes the splitter their parent, so they are freed with it and the
        // fixture needs no teardown. It also has to come before setCollapsible(), which needs an
        // existing index.
        splitter.addWidget(upper);
        splitter.addWidget(lower);
        // A collapsible pane could snap to size zero when pushed past its minimum; these two must
        // stop at 50 and 40 instead.
        splitter.setCollapsible(1, false);
        splitter.setCollapsible(0, false);
        splitter.resize(200, 201);
        splitter.show();
        // The sizes and the one-pixel handle add up to the height of 201, so Qt has nothing left
        // over to redistribute.
        splitter.setSizes({100, 100});
    }
    WindowShadeSplitter splitter;
    QWidget* upper = nullptr;
    QWidget* lower = nullptr;
};

TEST_F(WindowShadeSplitterTest, OnePixelHandleOfItsOwnKind)
{
    EXPECT_EQ(splitter.orientation(), Qt::Vertical);
    EXPECT_EQ(splitter.handleWidth(), 1);
    EXPECT_STREQ(splitter.metaObject()->className(), "WindowShadeSplitter");
    // QSplitter keeps handle 0 hidden; the boundary between the two panes is handle 1.
    ASSERT_NE(splitter.handle(1), nullptr);
    EXPECT_STREQ(splitter.handle(1)->metaObject()->className(), "WindowShadeSplitterHandle");
    EXPECT_EQ(splitter.sizes(), (QList<int>{100, 100}));
}

TEST_F(WindowShadeSplitterTest, OffsetCarriedPastALimit)
{
    struct Step
    {
        int delta;
        int first;
        int carried;
    };
    // The rows run on one splitter, so each starts from the size and carried offset the row before
    // left. From 120, a delta of 60 asks for 180: the pane stops at 160 and 20 is carried. Later,
    // 155 - 200 = -45 stops at 50 with -95 carried, and 90 brings that to -5 without moving the
    // pane.
    const Step steps[] = {
        {0, 100, 0},     // nothing
        {20, 120, 0},    // followed
        {60, 160, 20},   // the lower pane's minimum stops it at 200 - 40
        {-10, 160, 10},  // still carried: the pointer has not come back yet
        {-15, 155, 0},   // past the stopping point: moves again
        {-200, 50, -95}, // the upper pane's minimum
        {90, 50, -5},
        {10, 55, 0},
    };
    for (const Step& s : steps) {
        splitter.moveSplitterByDelta(s.delta);
        EXPECT_EQ(splitter.sizes().at(0), s.first) << s.delta;
        EXPECT_EQ(splitter.carriedOffset(), s.carried) << s.delta;
    }
}

TEST_F(WindowShadeSplitterTest, HandleCentredAtTheTopOfTheLowerPane)
{
    WindowShadeHandle* handle = new WindowShadeHandle(lower);
    handle->setPixmap(QPixmap(QStringLiteral(":/im-ui/shade_handle_short.png")));
    // A pixmap that failed to load would be 0 by 0, and the positions below count on 34 by 13.
    ASSERT_EQ(handle->pixmap().size(), QSize(34, 13));
    EXPECT_EQ(handle->sizeHint(), QSize(34, 13));
    EXPECT_EQ(handle->cursor().shape(), Qt::SplitVCursor);
    // The left edge is half the pane's width less half the grip's, in whole pixels: 301 / 2 - 17 =
    // 133, and 35 / 2 - 17 = 0, where the grip just fits.
    for (const QSize& size : {QSize(200, 100), QSize(301, 80), QSize(35, 60)}) {
        handle->parentResized(size);
        EXPECT_EQ(handle->geometry(), QRect(size.width() / 2 - 17, 0, 34, 13)) << size.width();
    }
    // The loop left the grip placed for a pane 35 pixels wide, so it is placed again for the real
    // one before the picture is taken.
    handle->parentResized(lower->size());
    // A child added to a parent that is already visible stays hidden until shown, and grab()
    // leaves hidden children out.
    handle->show();
    // The grip's image is drawn at the top centre of the pane.
    const QImage image = lower->grab().toImage();
    const QImage pixmap = handle->pixmap().toImage();
    const int x0 = lower->width() / 2 - 17;
    EXPECT_EQ(image.pixel(x0 + 17, 6), pixmap.pixel(17, 6));
    EXPECT_EQ(image.pixel(x0 + 2, 2), pixmap.pixel(2, 2));
}

TEST_F(WindowShadeSplitterTest, DraggingTheHandleMovesTheBoundary)
{
    WindowShadeHandle* handle = new WindowShadeHandle(lower);
    handle->setPixmap(QPixmap(QStringLiteral(":/im-ui/shade_handle_short.png")));
    handle->parentResized(lower->size());
    // The handle reports a drag as deltas in its signal; this connection passes them to the
    // splitter, which moves the boundary.
    QObject::connect(handle, &WindowShadeHandle::splitterMoved, &splitter, &WindowShadeSplitter::moveSplitterByDelta);
    QSignalSpy moved(handle, &WindowShadeHandle::splitterMoved);
    // The local position stays at (5, 5) in every event, so the deltas expected below can come
    // only from the global one. A grip that travels with its pane could not measure a drag by
    // local coordinates.
    auto send = [&](QEvent::Type type, int globalY, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(500, globalY), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    // A move before any press emits nothing.
    send(QEvent::MouseMove, 400, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(moved.count(), 0);
    send(QEvent::MouseButtonPress, 400, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(handle->dragging());
    send(QEvent::MouseMove, 390, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, 370, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(moved.count(), 2);
    // Each delta is measured from the previous move, not from the press: 400 to 390 is -10, then
    // 390 to 370 is -20. Together they take the upper pane from 100 to 70.
    EXPECT_EQ(moved.at(0).at(0).toInt(), -10);
    EXPECT_EQ(moved.at(1).at(0).toInt(), -20);
    EXPECT_EQ(splitter.sizes().at(0), 70);
    send(QEvent::MouseButtonRelease, 370, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(handle->dragging());
    // The release ended the drag, so this jump of 70 pixels must not add a third signal.
    send(QEvent::MouseMove, 300, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(moved.count(), 2);
    // A right-button press starts no drag.
    send(QEvent::MouseButtonPress, 300, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, 320, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(moved.count(), 2);
}

}  // namespace
