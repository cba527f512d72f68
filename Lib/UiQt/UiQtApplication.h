// The process's one Qt application object, made on first need, and the loop's Qt side: the drain
// with its event filter, the wait inside Qt's dispatcher, the 10 ms step timer and activation.
// Installs itself into the platform layer (Win32QtHooks) during static initialisation.
#pragma once

#include <string>

class QApplication;
class QTimer;
class QWidget;

// Makes the application object. A program registers one during static initialisation; the
// default makes a plain QApplication with the arguments {"ZamtaStation"}.
using PlatformQtApplicationFactory = QApplication* (*)();
void SetPlatformQtApplicationFactory(PlatformQtApplicationFactory factory);

// QApplication::instance(), or the application object made through the factory: before it, the
// high-DPI scaling is turned off, contexts are shared, the process's default surface format is
// set and the platform is chosen (xcb with a display server, else offscreen); after it, the
// Fusion style, and the loop's filter, timer and activation signal are attached. Qt never ends
// the process: last-window-closed quits nothing and a quit request becomes the quit message.
QApplication* PlatformEnsureQtApplication();

// The step timer's tick: one slice through WM_TIMER 3472 (nothing when a slice is running).
void UiQtStepTimerTick();
// The step timer (null before the application object exists).
QTimer* UiQtStepTimer();

// Waits inside Qt's dispatcher so far, and those that ended by their time bound.
struct UiQtWaitCounts
{
    int waits = 0;
    int timedOut = 0;
};
UiQtWaitCounts UiQtWaitCounters();
// Called on the main thread right before each wait blocks (tests); null removes it.
void UiQtSetWaitObserver(void (*observer)());

// Native windows carry their window class's name as a property.
void UiQtSetWindowClassName(QWidget* window, const char* className);
// The class name of a window ("" when it has none).
std::string UiQtWindowClassName(QWidget* window);
// The first top-level window of the class, or null (null too without the application object).
QWidget* UiQtFindTopLevelWindow(const char* className);
