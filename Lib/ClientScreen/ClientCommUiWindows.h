// The conversation windows' Flash windows, published as "commUiFlashWindows": movie windows of the
// client window's plug-in windows, kept in the viewport. A window opens at the conversation
// window's default size, each new one 24 pixels down and to the right of the one before (back to
// the first place after eight); the movie's commands and its close reach the conversation window.
// When the plug-in windows go first, the windows still held close and their faces stay, showing
// nothing, until their holders release them.
#pragma once

#include "CommClient/CommUiFlashDisplay.h"

#include <vector>

class ClientPluginWindows;
class PixUiFlashMovie;

class ClientCommUiWindows final : public PixCommUiFlashWindows
{
public:
    explicit ClientCommUiWindows(ClientPluginWindows* windows);
    // Closes the windows still held; their faces stay valid until released.
    ~ClientCommUiWindows();
    ClientCommUiWindows(const ClientCommUiWindows&) = delete;
    ClientCommUiWindows& operator=(const ClientCommUiWindows&) = delete;

    PixCommUiFlashWindow* newFlashWindow(const WChar* windowName, const WChar* url,
                                         PixUiFlashMovieUser* user) override;

    // Windows made and not yet released.
    int windowCount() const { return static_cast<int>(windows_.size()); }
    // The movie of the n-th window held (in the order made), for its owner's tests; null when none.
    PixUiFlashMovie* movieOf(int n) const;

private:
    class Window;
    friend class Window;

    ClientPluginWindows* plugins_;
    std::vector<Window*> windows_;
    int made_ = 0;
};
