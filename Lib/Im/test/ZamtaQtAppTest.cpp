// The messenger's Qt application object: one per process, made through the platform's factory,
// its look, and the processing pass on a virtual queue (every 0.02 s, deferred deletes, nested Qt
// loops, foreground changes).
#include "ImQt/ZamtaQtApp.h"
#include "EventApi/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "LogApi/SysLog.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "UiQt/UiQtApplication.h"
#include "UiWin32/Win32EventLoop.h"
#include "ZamtaText/Name.h"

#include "PumpUntil.h"
#include "TestEventHandler.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The tests of one process share this object and its counters, so they compare pass counts with a
// value read beforehand, not with zero.
ZamtaQtApp* App()
{
    // Widget tests draw on the offscreen platform.
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

// Gives the application a fresh virtual queue for one test and takes it back afterwards.
struct PumpedQueue
{
    PumpedQueue() { App()->setEventQueue(vq.queue()); }
    // This body runs before vq is destroyed, so the application lets go of the queue while it
    // still exists.
    ~PumpedQueue() { App()->setEventQueue(nullptr); }
    VirtualQueue vq;
};

TEST(ZamtaQtAppTest, OneObjectMadeThroughThePlatformFactory)
{
    ZamtaQtApp* app = App();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(ZamtaQtApp::instance(), app);
    // Qt allows one application object per process, so the platform's factory has to hand back the
    // existing one instead of making another.
    EXPECT_EQ(PlatformEnsureQtApplication(), app);
    EXPECT_EQ(QCoreApplication::instance(), app);
    EXPECT_STREQ(app->metaObject()->className(), "ZamtaQtApp");
    EXPECT_STREQ(app->metaObject()->superClass()->className(), "QApplication");
    EXPECT_EQ(std::u16string(app->name().text()), u"ZamtaQtApp");
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("FakeBinName")});
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}

TEST(ZamtaQtAppTest, FusionStyleAndTransparentLightInEveryGroup)
{
    App();
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    const QPalette palette = QApplication::palette();
    // A palette keeps separate brushes for each group; a colour set for the active one alone would
    // change as soon as a window lost focus or was disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(palette.brush(group, QPalette::Light).color(), QColor(Qt::transparent)) << group;
        // The style is checked apart from the colour, because a solid brush in a transparent
        // colour is not the same as no brush.
        EXPECT_EQ(palette.brush(group, QPalette::Light).style(), Qt::SolidPattern) << group;
    }
}

TEST(ZamtaQtAppTest, FirstPassAtOnceThenEveryInterval)
{
    PumpedQueue pumped;
    ZamtaQtApp* app = App();
    EXPECT_EQ(app->eventQueue(), pumped.vq.queue());
    EXPECT_NE(app->pendingEventId(), EventIdNull);
    const int before = app->passCounts().processed;
    // Advancing by nothing is enough, since the first pass is queued without a delay.
    pumped.vq.advance(0.0);
    EXPECT_EQ(app->passCounts().processed, before + 1);
    // The scheduler runs events due within 2 ms.
    pumped.vq.advance(0.015);
    // At 15 ms the next pass is still 5 ms away, more than the scheduler's leeway of 2 ms; the
    // further 5 ms make it due.
    EXPECT_EQ(app->passCounts().processed, before + 1);
    pumped.vq.advance(0.005);
    EXPECT_EQ(app->passCounts().processed, before + 2);
    // Ten whole intervals add exactly ten passes to the two already counted, so each pass queues
    // one successor and the period does not drift.
    for (int i = 0; i < 10; ++i)
        pumped.vq.advance(ZamtaQtAppInterval);
    EXPECT_EQ(app->passCounts().processed, before + 12);
    EXPECT_NE(app->pendingEventId(), EventIdNull);
}

TEST(ZamtaQtAppTest, ReplacingTheQueueRemovesThePendingPass)
{
    VirtualQueue first;
    VirtualQueue second;
    ZamtaQtApp* app = App();
    app->setEventQueue(first.queue());
    app->setEventQueue(second.queue());
    EXPECT_EQ(app->eventQueue(), second.queue());
    // The pass still waiting in the first queue has to be taken out, while the second queue gets
    // one of its own.
    EXPECT_TRUE(first.queue()->isEmpty());
    EXPECT_FALSE(second.queue()->isEmpty());
    // The application outlives both local queues, so it must be detached before they leave scope.
    app->setEventQueue(nullptr);
    EXPECT_EQ(app->eventQueue(), nullptr);
    EXPECT_EQ(app->pendingEventId(), EventIdNull);
    EXPECT_TRUE(second.queue()->isEmpty());
}

TEST(ZamtaQtAppTest, PostedEventsAndDeferredDeletesRunInOnePass)
{
    PumpedQueue pumped;
    // Uses up the immediate pass. The next one is then due 20 ms later, which leaves room for the
    // 5 ms event to run on its own first.
    pumped.vq.advance(0.0);
    QPointer<QWidget> widget = new QWidget();
    bool called = false;
    QTimer::singleShot(0, widget.data(), [&] { called = true; });
    // Released from a kernel event, outside any Qt loop.
    TestEventHandler handler;
    handler.action = [&] { widget->deleteLater(); };
    pumped.vq.queue()->addEventWithDelay(&handler, 0.005);
    pumped.vq.advance(0.005);
    // At 5 ms the handler has run, but deleteLater() merely posts the deletion and no pass has
    // delivered it yet.
    ASSERT_FALSE(widget.isNull());
    // 5 + 15 = 20 ms, so the second pass falls due here. It has to deliver the timer before the
    // deletion: the widget is the timer's context, and once it is gone the callback can no longer
    // run.
    pumped.vq.advance(0.015);
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(called);
}

TEST(ZamtaQtAppTest, PumpUntilRunsQtTimersOnTheVirtualQueue)
{
    PumpedQueue pumped;
    QWidget* widget = new QWidget();
    // The raw pointer would dangle after the deletion; this one turns null, which the predicate
    // below can test.
    QPointer<QWidget> watched = widget;
    bool fired = false;
    QTimer::singleShot(0, widget, [&] {
        fired = true;
        widget->deleteLater();
    });
    // The deletion is posted from inside the timer's callback and may need a later pass, so the
    // predicate waits for both. The limit of 1.0 is in virtual seconds.
    EXPECT_TRUE(PumpUntil(pumped.vq, [&] { return fired && watched.isNull(); }, 1.0));
    // A predicate that never holds gives up after the virtual time.
    const double start = pumped.vq.clock.time();
    EXPECT_FALSE(PumpUntil(pumped.vq, [] { return false; }, 0.1));
    EXPECT_NEAR(pumped.vq.clock.time() - start, 0.1, 1e-9);
}

TEST(ZamtaQtAppTest, PassInsideANestedMenuLoopOnlyReschedules)
{
    PumpedQueue pumped;
    ZamtaQtApp* app = App();
    // Takes the immediate pass out of the way, so the next one due is the one triggered inside the
    // menu.
    pumped.vq.advance(0.0);
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    ZamtaQtApp::PassCounts inside{};
    ZamtaQtApp::PassCounts before{};
    bool dispatching = false;
    // exec() blocks this function, so the check runs from a Qt timer that the menu's own loop
    // delivers. That timer counts real milliseconds, not virtual ones.
    QTimer::singleShot(5, &menu, [&] {
        before = app->passCounts();
        dispatching = app->dispatching();
        // Makes a pass fall due while Qt is already dispatching. It has to count as skipped, since
        // processing events here would re-enter Qt from within one of its own callbacks.
        pumped.vq.advance(ZamtaQtAppInterval);
        inside = app->passCounts();
        // Closing the menu ends exec(); the copied counts are compared after it returns.
        menu.close();
    });
    menu.exec(QPoint(10, 10));
    EXPECT_TRUE(dispatching);
    EXPECT_EQ(inside.processed, before.processed);
    EXPECT_EQ(inside.skipped, before.skipped + 1);
    // The skipped pass must have queued a successor, or Qt would get no more passes once the menu
    // was closed.
    EXPECT_NE(app->pendingEventId(), EventIdNull);
    // Back outside the menu the next pass processes again.
    EXPECT_FALSE(app->dispatching());
    pumped.vq.advance(ZamtaQtAppInterval);
    EXPECT_EQ(app->passCounts().processed, inside.processed + 1);
}

TEST(ZamtaQtAppTest, ApplicationStateSetsTheLoopsForeground)
{
    ZamtaQtApp* app = App();
    struct Case
    {
        Qt::ApplicationState state;
        bool foreground;
    };
    // Active comes a second time after two background states, which shows that the foreground
    // returns. As the last case it also leaves the loop in the foreground for later tests.
    for (const Case& c : {Case{Qt::ApplicationInactive, false}, Case{Qt::ApplicationActive, true},
                          Case{Qt::ApplicationHidden, false}, Case{Qt::ApplicationSuspended, false},
                          Case{Qt::ApplicationActive, true}}) {
        // Emitting the signal by hand needs no real window activation.
        emit app->applicationStateChanged(c.state);
        EXPECT_EQ(PlatformProcessEventLoop().foreground(), c.foreground) << c.state;
    }
}

TEST(ZamtaQtAppTest, AboutToQuitIsLogged)
{
    ZamtaQtApp* app = App();
    TestLogCapture log(u"ZamtaQtApp");
    // Calling the slot by name runs the handler without quitting the application. invokeMethod()
    // returns false when no such slot exists, which stops the test here.
    ASSERT_TRUE(QMetaObject::invokeMethod(app, "handleAboutToQuit"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 4);
    EXPECT_EQ(log.lines[0].message, u"ZamtaQtApp::handleAboutToQuit\n");
}

// The quit ends a whole process, so it runs in a child. The parent judges it by the exit code and
// by the log file the child wrote.
TEST(ZamtaQtAppDeathTest, QtQuitEndsTheProcessThroughTheLoopsQuitPath)
{
    OsUnsetenv("DISPLAY");
    // The child re-runs these lines: it takes the parent's path from the environment.
    if (!testing::internal::InDeathTestChild()) {
        // The clock value in the name keeps separate runs from sharing a file.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("zamta-imquit-" + std::to_string(OsMonotonicNanoseconds()) + ".txt"))
                                     .string();
        OsSetenv("ZAMTA_TEST_SYSLOG", path.c_str());
    }
    // Parent and child both read the path here, so the child writes the very file the parent opens
    // afterwards.
    const std::string log = OsGetenv("ZAMTA_TEST_SYSLOG");
    EXPECT_EXIT(
        {
            FidEnableFidsInThread();
            OsSetenv("ZAMTASLEEP", "1");
            SysLogSetPath(log.c_str());
            ZamtaQtApp* app = ZamtaQtApp::instance();
            PoEventScheduler* scheduler = NewEventScheduler();
            app->setEventQueue(scheduler->eventQueue());
            static TestEventHandler quit;
            // What quit() and exit() deliver to the application object inside exec (outside it
            // Qt 6 ignores them).
            quit.action = [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); };
            scheduler->eventQueue()->addEventWithDelay(&quit, 0.0);
            PlatformEventLoop(scheduler, nullptr);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(log, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the check, so a failing expectation leaves no file behind; the text is
    // already in memory.
    std::filesystem::remove(log);
    // Exit code 0 alone would also fit a plain exit; this line shows that the loop's own quit path
    // was taken.
    EXPECT_NE(text.str().find("QUIT=normal\n"), std::string::npos) << text.str();
}

}  // namespace
