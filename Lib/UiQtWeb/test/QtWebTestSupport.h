// What the web engine's tests share: pumping Qt's events until a condition holds (bounded, in
// wall-clock time, as the engine works in its own processes) and starting the application object
// with the engine's environment and private data folders.
#pragma once

#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Os/OsThread.h"
#include "UiQt/UiQtApplication.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <string>

inline bool PumpQtUntil(const std::function<bool()>& done, double seconds = 30)
{
    const double deadline = OsMonotonicSeconds() + seconds;
    while (!done()) {
        if (OsMonotonicSeconds() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        OsSleepMilliseconds(2);
    }
    return true;
}

// A folder of the process's own below the temporary folder, named prefix-<process id>.
inline std::string QtWebScratchFolder(const char* prefix)
{
    const std::string folder = QDir::tempPath().toStdString() + "/" + prefix + "-" + std::to_string(OsCurrentProcessId());
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// The application object, the engine's environment (no sandbox and no GPU in CI only) and the
// data folders in dataFolder.
inline void StartQtWeb(const std::string& dataFolder)
{
    if (OsGetenv("CI") != nullptr) {
        OsSetenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        OsSetenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    OsSetenv("XDG_DATA_HOME", dataFolder.c_str());
    OsSetenv("XDG_RUNTIME_DIR", dataFolder.c_str());
    // Without a session bus, D-Bus would fork a launcher from Qt's bus thread; under the address
    // sanitizer that child can hang on an allocator lock another thread held at the fork. Point it
    // at a bus that is not there instead.
    if (OsGetenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        OsSetenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dataFolder + "/no-session-bus").c_str());
    FidEnableFidsInThread();
    PlatformEnsureQtApplication();
}
