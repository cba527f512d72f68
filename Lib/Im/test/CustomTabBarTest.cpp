// The messenger's vertical tabs: the colour rule, the alerts' life on the alert clock, the close
// icon's place, the size hint, the press/drag/release reports and closing the last tab.
#include "ImQt/CustomTabBar.h"
#include "ImQt/ImFunctions.h"
#include "ImQt/ZamtaQtApp.h"

#include "ImGolden.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CustomTabBarTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
    }
    void SetUp() override
    {
        bar = new CustomTabBar();
        tabs = new CustomTabWidget(bar, &window);
        tabs->setTabPosition(QTabWidget::West);
        for (const char* title : {"Alice", "Bob", "Carol"}) {
            QWidget* page = new QWidget();
            pages.push_back(page);
            tabs->addTab(page, QString::fromLatin1(title));
        }
        tabs->setCurrentIndex(0);
        tabs->resize(200, 300);
        window.resize(200, 300);
        window.show();
        // The offscreen cursor rests at the screen's corner, over the first tab: move it away.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(bar, &leave);
    }
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    }
    QWidget window;
    CustomTabBar* bar = nullptr;
    CustomTabWidget* tabs = nullptr;
    std::vector<QWidget*> pages;
};

QColor Mix(int c)
{
    // The fade between palette colours 2 and 3, worked out by hand for the clock values used.
    const QColor grey(170, 170, 170);
    const QColor amber(255, 190, 0);
    const bool up = c % 60 < 30;
    const QColor& a = up ? grey : amber;
    const QColor& b = up ? amber : grey;
    const double f = (c % 30) / 30.0;
    return QColor(int(a.red() + (b.red() - a.red()) * f), int(a.green() + (b.green() - a.green()) * f),
                  int(a.blue() + (b.blue() - a.blue()) * f));
}

TEST_F(CustomTabBarTest, AlertFade)
{
    struct Case
    {
        unsigned clock;
        QColor colour;
    };
    const Case cases[] = {
        {0, QColor(170, 170, 170)},  {15, QColor(212, 180, 85)}, {45, QColor(212, 180, 85)},
        {30, QColor(255, 190, 0)},   {59, Mix(59)},              {60, QColor(170, 170, 170)},
    };
    for (const Case& c : cases) {
        bar->setAlertTime(c.clock == 0 ? 1000 : 0);  // a change, so that the next call counts
        bar->setAlertTime(c.clock);
        EXPECT_EQ(bar->alertColour(), c.colour) << c.clock;
    }
}

TEST_F(CustomTabBarTest, ColourRule)
{
    // Tab 0 current; alert on 1; tab 2 other.
    EXPECT_EQ(bar->tabColour(0), ImColor(1));
    EXPECT_EQ(bar->tabColour(1), ImColor(2));
    bar->setHighlightIndex(2);
    EXPECT_EQ(bar->tabColour(2), ImColor(4));
    bar->setHighlightIndex(0);
    EXPECT_EQ(bar->tabColour(0), ImColor(4));  // highlight before current
    bar->setHighlightIndex(-1);
    bar->setAlertTime(15);
    bar->addAlert(pages[1], 15);
    EXPECT_EQ(bar->tabColour(1), QColor(212, 180, 85));
    bar->setHighlightIndex(1);
    EXPECT_EQ(bar->tabColour(1), QColor(212, 180, 85));  // the alert wins over the highlight
    bar->setAlertTime(15 + 151);
    EXPECT_TRUE(bar->isExpired(pages[1]));
    EXPECT_EQ(bar->tabColour(1), ImColor(3));
    // Becoming current clears both.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(bar->isExpired(pages[1]));
    EXPECT_EQ(bar->tabColour(1), ImColor(4));
    bar->setHighlightIndex(-1);
    EXPECT_EQ(bar->tabColour(1), ImColor(1));
}

TEST_F(CustomTabBarTest, AlertLife)
{
    // The current tab's alert is ignored.
    bar->addAlert(pages[0], 10);
    EXPECT_EQ(bar->alertCount(), 0);
    bar->addAlert(pages[1], 10);
    bar->addAlert(pages[2], 10);
    EXPECT_EQ(bar->alertCount(), 2);
    bar->setAlertTime(160);  // 10 + 150 is not yet past
    EXPECT_EQ(bar->alertCount(), 2);
    // Both are past at 161: one expires per tick, in the order raised.
    bar->setAlertTime(161);
    EXPECT_TRUE(bar->isExpired(pages[1]));
    EXPECT_FALSE(bar->isExpired(pages[2]));
    bar->setAlertTime(161);  // the same value is no tick
    EXPECT_FALSE(bar->isExpired(pages[2]));
    bar->setAlertTime(162);
    EXPECT_TRUE(bar->isExpired(pages[2]));
    EXPECT_EQ(bar->alertCount(), 0);
    // A second alert clears the steady amber and renews the life.
    bar->addAlert(pages[1], 162);
    EXPECT_FALSE(bar->isExpired(pages[1]));
    bar->addAlert(pages[1], 300);
    EXPECT_EQ(bar->alertCount(), 1);
    bar->setAlertTime(313);
    EXPECT_TRUE(bar->hasAlert(pages[1]));
    bar->setAlertTime(451);
    EXPECT_TRUE(bar->isExpired(pages[1]));
}

TEST_F(CustomTabBarTest, CloseIconsAndSizeHints)
{
    const QFontMetrics metrics = bar->fontMetrics();
    for (int i = 0; i < 3; ++i) {
        const QRect r = bar->tabRect(i);
        const QSize text = metrics.size(Qt::TextShowMnemonic, bar->tabText(i));
        EXPECT_EQ(r.width(), metrics.height() + 5) << i;
        EXPECT_EQ(r.height(), text.width() + 16 + 12 + 6) << i;
        // West: 7 pixels above the tab's bottom edge, horizontally centred plus one.
        EXPECT_EQ(bar->closeIconRect(i), QRect(r.left() + r.width() / 2 - 6 + 1, r.top() + r.height() - 12 - 7, 12, 12)) << i;
    }
    tabs->setTabPosition(QTabWidget::East);
    const QRect r = bar->tabRect(1);
    EXPECT_EQ(bar->closeIconRect(1), QRect(r.left() + r.width() / 2 - 6 + 1, r.top() + 7, 12, 12));
}

TEST_F(CustomTabBarTest, CloseIconOfAnotherTabOnlySelects)
{
    QSignalSpy closes(bar, &CustomTabBar::closeTab);
    QSignalSpy clicks(bar, &CustomTabBar::tabClicked);
    const QPoint icon1 = bar->closeIconRect(1).center();
    send(QEvent::MouseButtonPress, icon1, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, icon1, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // Pressing the current close icon and releasing elsewhere closes nothing.
    send(QEvent::MouseButtonPress, icon1, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, bar->tabRect(1).topLeft() + QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(closes.count(), 0);
    // Pressed and released on it: closed.
    send(QEvent::MouseButtonPress, icon1, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, icon1, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(closes.count(), 1);
    EXPECT_EQ(closes.at(0).at(0).toInt(), 1);
}

TEST_F(CustomTabBarTest, PressDragReleaseReports)
{
    QSignalSpy drags(bar, &CustomTabBar::tabDragged);
    QSignalSpy releases(bar, &CustomTabBar::tabReleased);
    const QPoint inTab2 = bar->tabRect(2).topLeft() + QPoint(3, 3);
    send(QEvent::MouseMove, inTab2, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(drags.count(), 0);
    EXPECT_EQ(bar->hoverIndex(), 2);
    send(QEvent::MouseButtonPress, inTab2, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, inTab2 + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(drags.count(), 1);
    EXPECT_EQ(drags.at(0).at(0).toInt(), 2);
    EXPECT_EQ(drags.at(0).at(1).toPoint(), bar->mapToGlobal(inTab2 + QPoint(40, 0)));
    send(QEvent::MouseButtonRelease, inTab2 + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(releases.count(), 1);
    EXPECT_EQ(releases.at(0).at(0).toInt(), 2);
    // After the release moves report no drag; the right button is ignored altogether.
    send(QEvent::MouseMove, inTab2, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, inTab2, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, inTab2 + QPoint(5, 0), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(drags.count(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_EQ(bar->hoverIndex(), -1);
}

// A page that leaves its tab widget when it is closed, as a messenger window's content does.
class LeavingPage final : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        setParent(nullptr);
        event->accept();
    }
};

TEST_F(CustomTabBarTest, ClosingTheLastTabHidesTheTabWidget)
{
    CustomTabBar* ownBar = new CustomTabBar();
    QWidget host;
    CustomTabWidget* own = new CustomTabWidget(ownBar, &host);
    LeavingPage page;
    own->addTab(&page, QStringLiteral("Only"));
    host.show();
    EXPECT_EQ(own->minimumSizeHint().height(), page.minimumHeight());
    own->closeTab(0);
    EXPECT_EQ(own->count(), 0);
    EXPECT_TRUE(own->isHidden());
    EXPECT_EQ(own->minimumSizeHint(), QSize(-1, -1));
}

TEST_F(CustomTabBarTest, Look)
{
    window.setFont(GoldenFont());
    bar->setHighlightIndex(1);
    bar->setAlertTime(20);
    bar->addAlert(pages[2], 20);
    const char* dir = std::getenv("ZAMTA_SNAPSHOT_DIR");
    if (dir != nullptr)
        window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/tabs_west.png"));
    EXPECT_EQ(CompareWithGolden(bar->grab().toImage(), "tabs_west"), "");
    // The bar's background is palette colour 0 below the tabs; the current tab is colour 1.
    const QImage image = bar->grab().toImage();
    const QRect last = bar->tabRect(2);
    if (last.bottom() + 3 < image.height()) {
        EXPECT_EQ(QColor(image.pixel(2, last.bottom() + 3)), ImColor(0));
    }
    EXPECT_EQ(QColor(image.pixel(bar->tabRect(0).left() + 1, bar->tabRect(0).top() + 1)), ImColor(1));
}

}  // namespace
