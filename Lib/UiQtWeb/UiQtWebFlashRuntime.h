// Flash movies played by Ruffle's web build inside Qt WebEngine. Each movie gets an unshown page
// view of a private profile holding the host page (host.html, host.js); the page, its scripts and
// the player's files come from the "zamta-flash" scheme; every request the movie makes goes over
// the page's channel to the runtime, which answers the client's own URLs through the request
// monikers and refuses the rest; the profile blocks any other request. The view is grabbed at the
// movie's frame rate (30 a second at most) and drawn from the last grab. The maker is installed
// into UiWin32 during static initialisation, and the scheme registered there too (before the
// application object).
#pragma once

#include "UiWin32/PiFlashRuntime.h"

#include <string>
#include <vector>

class PiEventQueue;
class PiFancyRequester;

// What a setting leaves unset (a negative port, no requester, no queue) comes from the client's
// Flash environment (Win32FlashEnvironment) when there is one: its integer "clientAppPort", a
// requester over its AvMan client factory, its event queue.
struct UiQtWebFlashSettings
{
    // host.html, host.js and pages/; empty: "flash" beside the player's folder.
    std::string pagesFolder;
    // The client's port for its own URLs (negative: none, every URL is remote).
    int localPort = -1;
    // Origins of movies that may bind local services and script their host, besides the
    // installation's resources and local files.
    std::vector<std::u16string> trustedOrigins;
    // Answers requests for local URLs (services and resources); the queue times their release.
    PiFancyRequester* requester = nullptr;
    PiEventQueue* queue = nullptr;
    // The player's renderer ("canvas" in tests; empty: the player's choice).
    std::string renderer;
};

void UiQtWebSetFlashSettings(const UiQtWebFlashSettings& settings);
// The settings in force now: those set, completed from the client's Flash environment.
UiQtWebFlashSettings UiQtWebFlashSettingsNow();

// The runtime of one movie (exposed for tests; hosts find it through NewFlashRuntime).
PiFlashRuntime* UiQtWebNewFlashRuntime(const std::string& playerFolder);
// Grabs the movie's view now, as its frame timer does; false for a runtime not of this module.
bool UiQtWebGrabFlashFrame(PiFlashRuntime* runtime);
