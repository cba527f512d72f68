// Plays an installed page in the movie host inside Qt WebEngine, as the program does for a movie
// that is not shipped: the page of the plug-in's name stands in for it. Its local requests go to
// the requester (a versioned XML service bridge), its commands to the host's user.
#pragma once

#include "UiQtWeb/UiQtWebFlashRuntime.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "FlashPagesStart.h"
#include "NarrowText.h"
#include "RecordingNativeDesktop.h"
#include "UiQtWeb/test/QtWebTestSupport.h"
#include "UiQtWeb/test/RecordingFlashMovieUser.h"

#include <memory>
#include <string>

class InstalledPagePlayer
{
    // Made before the host and gone after it.
    RecordingDesktop desktop_;

public:
    // Starts Qt WebEngine with its data in a scratch folder named after scratch.
    InstalledPagePlayer(int port, const char* scratch, PiFancyRequester* requester, PiEventQueue* queue)
        : port_(port), folder_(QtWebScratchFolder(scratch))
    {
        StartFlashPages(port, folder_, requester, queue);
        host = std::make_unique<Win32UiFlashMovie>(NewFlashRuntime(ZamtaBuildTreeDir("../resources/ruffle")),
                                                   &desktop_, queue, nullptr);
    }
    // Loads the page standing in for the plug-in's movie at (0, 0) in that size; true once it plays.
    bool play(const std::u16string& pluginName, PixUiFlashMovieUser* user, int width, int height)
    {
        host->setUiFlashMovieUser(user);
        host->setPosition(0, 0);
        host->setWidth(width);
        host->setHeight(height);
        FlashInitialSource source;
        const std::string home = "http://127.0.0.1:" + std::to_string(port_) + "/";
        source.homeAvMan = std::u16string(home.begin(), home.end());
        host->setInitialSource(source);
        host->loadMovie(Wide(folder_ + "/" + Narrow(pluginName) + ".swf"));
        return host->activated() && PumpQtUntil([&] { return host->readyState() == 4; }, 60);
    }

    std::unique_ptr<Win32UiFlashMovie> host;

private:
    int port_;
    std::string folder_;
};
