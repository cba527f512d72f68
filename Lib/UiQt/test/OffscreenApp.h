// The test process's one application object, made on first use the way the client makes it
// (PlatformEnsureQtApplication: Fusion style, its palette, no high-DPI scaling), on Qt's offscreen
// platform whatever DISPLAY holds, with the project's fonts. Every in-process test of this program
// gets its application here, so what it draws does not depend on which test ran first.
#pragma once

#include "Fid/Fid.h"
#include "ProjectFonts.h"
#include "ScopedVariable.h"
#include "UiQt/UiQtApplication.h"

#include <QApplication>

inline QApplication* EnsureOffscreenApp()
{
    FidSystemScope system;
    if (QCoreApplication::instance() == nullptr) {
        UseProjectFonts();
        const ScopedVariable noDisplay("DISPLAY", "");
        return PlatformEnsureQtApplication();
    }
    return PlatformEnsureQtApplication();
}
