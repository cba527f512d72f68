// The test process's one application object on Qt's offscreen platform, made on first use.
#pragma once

#include "Fid/Fid.h"
#include "Os/OsEnvironment.h"

#include <QApplication>

inline QApplication* EnsureOffscreenApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    OsSetenv("QT_QPA_PLATFORM", "offscreen");
    OsSetenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "TestUiQt";
    static char* argv[] = {name, nullptr};
    FidSystemScope system;
    return new QApplication(argc, argv);
}
