// Starts Qt WebEngine for movies played by the installed pages: local URLs on port go to the
// requester, the queue times their release, the engine's data is in the scratch folder named after
// scratch and the player comes from the build tree's resources.
#pragma once

#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/PiFlashRuntime.h"

#include "UiQtWeb/test/QtWebTestSupport.h"
#include "ZamtaTestDataDir.h"

inline void StartFlashPages(int port, const char* scratch, PiFancyRequester* requester, PiEventQueue* queue)
{
    UiQtWebFlashSettings settings;
    settings.localPort = port;
    settings.renderer = "canvas";
    settings.pagesFolder = ZamtaTestDataDir("resources/flash");
    settings.requester = requester;
    settings.queue = queue;
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(QtWebScratchFolder(scratch));
    Win32SetFlashPlayerFolder(ZamtaBuildTreeDir("../resources/ruffle"));
}
