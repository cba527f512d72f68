// Starts Qt WebEngine, its data in folder, for movies played by the installed pages: local URLs on
// port go to the requester, the queue times their release.
#pragma once

#include "UiQtWeb/UiQtWebFlashRuntime.h"

#include "UiQtWeb/test/QtWebTestSupport.h"
#include "ZamtaTestDataDir.h"

#include <string>

inline void StartFlashPages(int port, const std::string& folder, PiFancyRequester* requester, PiEventQueue* queue)
{
    UiQtWebFlashSettings settings;
    settings.localPort = port;
    settings.renderer = "canvas";
    settings.pagesFolder = ZamtaTestDataDir("resources/flash");
    settings.requester = requester;
    settings.queue = queue;
    UiQtWebSetFlashSettings(settings);
    StartQtWeb(folder);
}
