/*
 * Runs Qt as a guest of another event queue: instead of exec, a handler on that queue processes
 * Qt's pending events and then reschedules itself. The application object is made by a factory
 * registered during static initialisation and reached through instance(). Each delivery passes
 * through notify, whose depth count tells the handler whether Qt is already busy. Quit events
 * become a flag that the handler passes on to the platform.
 */
#include "ImQt/ZamtaQtApp.h"

#include "ImQt/ImUrlLauncher.h"
#include "LogApi/Log.h"
#include "Platform/PlatformQuit.h"
#include "UiQt/UiQtApplication.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32QtHooks.h"
#include "ZamtaCore/Heap.h"

#include <QEvent>
#include <QPalette>

static LogFacilityHandle sLog(u"ZamtaQtApp");

namespace {

// Qt keeps references to both for the application's life.
int gArgc = 1;
char gArg0[] = "FakeBinName";
char* gArgv[] = {gArg0, nullptr};

ZamtaQtApp* gApp = nullptr;

}  // namespace

QApplication* MakeZamtaQtApp()
{
    // Lives until the process ends.
    gApp = ZAMTA_NEW_TAG("ZamtaQtApp", SystemNew, true) ZamtaQtApp();
    return gApp;
}

namespace {

// Whoever needs Qt first gets the messenger's application object.
struct RegisterFactory
{
    RegisterFactory() { SetPlatformQtApplicationFactory(MakeZamtaQtApp); }
} gRegisterFactory;

}  // namespace

ZamtaQtApp::ZamtaQtApp() : QApplication(gArgc, gArgv)
{
    name_.sprintf(u"%s", u"ZamtaQtApp");
    setStyle(QStringLiteral("Fusion"));
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Light, QBrush(Qt::transparent));
    QApplication::setPalette(palette);
    connect(this, &QCoreApplication::aboutToQuit, this, &ZamtaQtApp::handleAboutToQuit);
    ImUrlLauncher::install();
    // Only the active state counts as foreground; inactive, hidden and suspended are all reported
    // as background.
    connect(this, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
        PlatformEventLoopSetForeground(state == Qt::ApplicationActive);
    });
}

ZamtaQtApp::~ZamtaQtApp()
{
    // The queue holds a pointer to this object, so a pending pass must not outlive it.
    if (queue_ != nullptr && eventId_ != EventIdNull)
        queue_->removeEvent(eventId_);
    if (gApp == this)
        gApp = nullptr;
}

ZamtaQtApp* ZamtaQtApp::instance()
{
    if (gApp != nullptr)
        return gApp;
    // A static initialiser in another file can get here before gRegisterFactory has run, so the
    // factory is set again.
    if (QCoreApplication::instance() == nullptr)
        SetPlatformQtApplicationFactory(MakeZamtaQtApp);
    PlatformEnsureQtApplication();
    return gApp;
}

void ZamtaQtApp::setEventQueue(PiEventQueue* queue)
{
    if (queue_ != nullptr && eventId_ != EventIdNull)
        queue_->removeEvent(eventId_);
    eventId_ = EventIdNull;
    queue_ = queue;
    if (queue_ != nullptr)
        eventId_ = queue_->addEventWithDelay(this, 0.0);
}

bool ZamtaQtApp::dispatching() const
{
    return depth_ > 0 || PlatformQtDispatching();
}

void ZamtaQtApp::onEvent(unsigned)
{
    // The running pass is no longer pending, so its id is dropped before Qt's handlers can ask for
    // it.
    eventId_ = EventIdNull;
    if (dispatching()) {
        // Qt is inside its own loop below us: processing again here would re-enter it.
        ++counts_.skipped;
    } else {
        ++counts_.processed;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Outside exec, objects given deleteLater are released only on request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Checked after skipped passes too, so a quit asked for inside a nested loop does not wait for
    // that loop to end.
    if (quitRequested_) {
        // The loop's quit path ends the process after the current slice.
        quitRequested_ = false;
        PlatformPostQuitMessage(0);
    }
    if (queue_ != nullptr)
        eventId_ = queue_->addRescheduledCurrentEventAtInterval(interval_);
}

bool ZamtaQtApp::notify(QObject* receiver, QEvent* event)
{
    // Counting in a destructor keeps the depth right on every way out. If a click handler opens a
    // dialog with exec, depth_ stays at 1 or more until the dialog closes, and the passes that run
    // meanwhile are skipped.
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } scope(depth_);
    return QApplication::notify(receiver, event);
}

bool ZamtaQtApp::event(QEvent* event)
{
    // Taken here and not given to QApplication, whose own handling would tell Qt's loops to exit.
    if (event->type() == QEvent::Quit) {
        quitRequested_ = true;
        return true;
    }
    return QApplication::event(event);
}

void ZamtaQtApp::handleAboutToQuit()
{
    ZLOG(sLog, 4, u"ZamtaQtApp::handleAboutToQuit\n");
}
