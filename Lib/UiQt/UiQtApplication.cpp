/*
 * Gives the platform's event loop its Qt side through a table of hooks installed at load time.
 * Drain handles pending events and reports whether input, paint or window-system work was seen;
 * Wait blocks in Qt's dispatcher until something happens or the time is up.
 * PlatformEnsureQtApplication must have run before Wait, because Attach makes the timer that Wait
 * uses unchecked. The hooks, the event filter and the timers share plain globals without locking,
 * so they belong on the application's thread.
 */
#include "UiQt/UiQtApplication.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"
#include "LogApi/Log.h"
#include "Os/OsGlProbe.h"
#include "Os/OsProcess.h"
#include "Platform/PlatformQuit.h"
#include "UiQt/UiQtIcon.h"
#include "UiQt/UiQtNativeWindow.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32QtHooks.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <cmath>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr const char* kClassProperty = "zamtaWindowClass";

PlatformQtApplicationFactory gFactory = nullptr;
bool gAttached = false;
// A depth, not a flag, because scopes nest: Drain makes it 1, a step timer firing inside makes it
// 2, and leaving the tick must return it to 1, not to 0.
int gDispatchDepth = 0;
// Set by the event filter, read and cleared by Drain. Events delivered inside Wait leave it set,
// so the next Drain reports them.
bool gSeen = false;
QTimer* gStepTimer = nullptr;
QTimer* gWaitTimer = nullptr;
QSocketNotifier* gNotifier = nullptr;
UiQtWaitCounts gWaitCounts;
void (*gWaitObserver)() = nullptr;

// Marks the span in which Qt delivers events on our behalf.
class DispatchScope
{
public:
    DispatchScope() { ++gDispatchDepth; }
    ~DispatchScope() { --gDispatchDepth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// Timer and socket events fall to the default, so a drain that ran nothing else reports false and
// the loop's own ticks do not look like activity.
bool CountsAsSeen(QEvent::Type type)
{
    switch (type) {
    // Input.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::Leave:
    // Paint.
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    // Window system.
    case QEvent::Expose:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ApplicationStateChange:
        return true;
    default: return false;
    }
}

class LoopFilter final : public QObject
{
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && object == QCoreApplication::instance()) {
            // Quitting goes through the loop's quit path, never through Qt.
            ZLOG(sLog, 4, u"Qt asked to quit: posting the quit message\n");
            PlatformPostQuitMessage(0);
            return true;
        }
        // Noted before the key translation below, so a key that the translation consumes still
        // counts as seen.
        if (CountsAsSeen(event->type()))
            gSeen = true;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            return UiQtPreTranslateKey(object, *static_cast<QKeyEvent*>(event));
        return false;
    }
};

bool ApplicationExists()
{
    return QCoreApplication::instance() != nullptr;
}

bool Drain()
{
    {
        FidSystemScope system;
        DispatchScope dispatch;
        // Without WaitForMoreEvents this call handles what is pending and returns without
        // blocking.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    const bool seen = gSeen;
    gSeen = false;
    return seen;
}

void Wait(double seconds, int descriptor)
{
    FidSystemScope system;
    DispatchScope dispatch;
    // The notifier is kept while the descriptor stays the same; going from 5 to 7 replaces it. A
    // negative descriptor means no socket is watched, and an existing notifier then stays
    // disabled.
    if (descriptor >= 0 && (gNotifier == nullptr || gNotifier->socket() != descriptor)) {
        delete gNotifier;
        gNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
        // Enabled only during a wait. Otherwise a readable socket would keep firing in every drain
        // until someone read it.
        gNotifier->setEnabled(false);
        // Activation alone ends the wait; the socket stack's round reads what is ready.
        QObject::connect(gNotifier, &QSocketNotifier::activated, gNotifier, [] {});
    }
    const bool watch = descriptor >= 0 && gNotifier != nullptr;
    if (watch)
        gNotifier->setEnabled(true);
    // Rounded up so that a short wait does not become 0 ms and spin: 0.0004 s gives 1 ms and
    // 0.0101 s gives 11 ms. Zero and negative times also give 1 ms, and 2000 s is held to 1000000
    // ms, which keeps the cast to int in range.
    const double ms = std::ceil(seconds * 1000.0);
    gWaitTimer->start(ms < 1.0 ? 1 : ms > 1.0e6 ? 1000000 : static_cast<int>(ms));
    ++gWaitCounts.waits;
    if (gWaitObserver != nullptr)
        gWaitObserver();
    // Blocks until at least one event arrives; the timer started above makes sure that one does.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // A wait ended by another event leaves the timer running. Unstopped, it would fire later and
    // be counted as a timeout that never ended a wait.
    gWaitTimer->stop();
    if (watch)
        gNotifier->setEnabled(false);
}

void StartStepTimer()
{
    // Starting a running QTimer restarts its interval, so repeated calls would keep pushing the
    // next tick away.
    if (gStepTimer != nullptr && !gStepTimer->isActive()) {
        FidSystemScope system;
        gStepTimer->start();
    }
}

void StopStepTimer()
{
    if (gStepTimer != nullptr) {
        FidSystemScope system;
        gStepTimer->stop();
    }
}

bool Dispatching()
{
    return gDispatchDepth > 0;
}

// Filled by position: the order must match the fields of Win32QtHooks.
const Win32QtHooks kHooks = {ApplicationExists, Drain,        Wait,        StartStepTimer,
                             StopStepTimer,     Dispatching, UiQtLoadIcon, UiQtNativeDesktop};

// Installs the hooks when the program loads.
struct Install
{
    Install() { SetWin32QtHooks(&kHooks); }
} gInstall;

// QApplication keeps references to the argument count and array, so they must live as long as it
// does and cannot be locals.
int gArgc = 1;
char gArg0[] = "ZamtaStation";
char* gArgv[] = {gArg0, nullptr};

void Attach(QApplication* app)
{
    // Runs once per process; a second filter would handle each key twice, and new timers would
    // replace those in use.
    if (gAttached)
        return;
    gAttached = true;
    app->setQuitOnLastWindowClosed(false);
    // Goes with the application.
    auto* filter = new LoopFilter;
    filter->setParent(app);
    app->installEventFilter(filter);
    gWaitTimer = new QTimer();
    gWaitTimer->setSingleShot(true);
    // Qt's default coarse timers may be off by some five percent; the wait bound is kept to the
    // millisecond.
    gWaitTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(gWaitTimer, &QTimer::timeout, gWaitTimer, [] { ++gWaitCounts.timedOut; });
    gStepTimer = new QTimer();
    gStepTimer->setInterval(static_cast<int>(Win32StepTimerMilliseconds));
    QObject::connect(gStepTimer, &QTimer::timeout, gStepTimer, [] { UiQtStepTimerTick(); });
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        s64 result = 0;
        // Only the active state sends 1; inactive, hidden and suspended all send 0.
        Win32HandleLoopMessage(Win32MessageActivateApp, state == Qt::ApplicationActive ? 1 : 0, 0, &result);
    });
}

}  // namespace

void SetPlatformQtApplicationFactory(PlatformQtApplicationFactory factory)
{
    gFactory = factory;
}

QApplication* PlatformEnsureQtApplication()
{
    FidSystemScope system;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        // An application object made elsewhere may be a plain QCoreApplication. The cast then
        // gives null, nothing is attached, and the caller gets null.
        QApplication* app = qobject_cast<QApplication*>(existing);
        if (app != nullptr)
            Attach(app);
        return app;
    }
    // Every pixel rule holds 1:1; one surface format for every GL window of the process.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Everything from here to setDefaultFormat must come before the application object is made,
    // since Qt reads the platform choice while constructing it and context sharing cannot be
    // turned on afterwards. An empty DISPLAY counts as none, and a platform already set in the
    // environment is overwritten.
    const char* display = OsGetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", display != nullptr && display[0] != 0 ? "xcb" : "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(0);
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);

    QApplication* app = nullptr;
    if (gFactory != nullptr) {
        // Set ahead of the factory, so widgets made inside it already have the style.
        QApplication::setStyle(QStringLiteral("Fusion"));
        app = gFactory();
    } else {
        app = new QApplication(gArgc, gArgv);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    // The application's start may have opened a GL display (the web engine's shared context).
    OsKeepGlDriversLoaded();
    ZLOG(sLog, 4, u"Qt application object made on the %a platform\n",
         QGuiApplication::platformName().toUtf8().constData());
    Attach(app);
    return app;
}

void UiQtStepTimerTick()
{
    // Opens its own scope, so Dispatching is true during the slice even when the tick is called
    // directly and not from Qt's timer.
    DispatchScope dispatch;
    s64 result = 0;
    Win32HandleLoopMessage(Win32MessageTimer, Win32StepTimerId, 0, &result);
}

QTimer* UiQtStepTimer()
{
    return gStepTimer;
}

UiQtWaitCounts UiQtWaitCounters()
{
    return gWaitCounts;
}

void UiQtSetWaitObserver(void (*observer)())
{
    gWaitObserver = observer;
}

void UiQtSetWindowClassName(QWidget* window, const char* className)
{
    FidSystemScope system;
    // The byte array copies the name, so the caller's buffer need not outlive the call.
    window->setProperty(kClassProperty, QByteArray(className));
}

std::string UiQtWindowClassName(QWidget* window)
{
    FidSystemScope system;
    return window->property(kClassProperty).toByteArray().toStdString();
}

QWidget* UiQtFindTopLevelWindow(const char* className)
{
    if (QCoreApplication::instance() == nullptr || className == nullptr)
        return nullptr;
    FidSystemScope system;
    const QByteArray wanted(className);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property(kClassProperty).toByteArray() == wanted)
            return w;
    return nullptr;
}
