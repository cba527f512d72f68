// The plug-in window as the control panel's movie windows use it: made with a mode, the movie's
// address, a user, a placement and a name; it takes query strings for the movie and reports the
// movie's calls and its own close.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixControlPanelPluginWindowUser
{
public:
    virtual void onWindowCall(const WChar* name, const WChar* argument) = 0;
    virtual void onWindowClosed() = 0;

protected:
    ~PixControlPanelPluginWindowUser() = default;
};

class PixControlPanelPluginWindow
{
public:
    // One query string of name and value pairs for the movie.
    virtual void sendToMovie(const WChar* query) = 0;
    // Closes and frees the window; its user is not told.
    virtual void deleteWindow() = 0;

protected:
    ~PixControlPanelPluginWindow() = default;
};

// The placement values of the control panel's movie windows.
struct ControlPanelPluginPlacement
{
    int x = 20;
    int y = 20;
    int width = 200;
    int height = 200;
};

class PixControlPanelPluginWindows
{
public:
    // Visible; null when it cannot be made.
    virtual PixControlPanelPluginWindow* createPluginWindow(int mode, const WChar* url,
                                                            PixControlPanelPluginWindowUser* user,
                                                            const ControlPanelPluginPlacement& placement,
                                                            const WChar* name) = 0;

protected:
    ~PixControlPanelPluginWindows() = default;
};

// The address of a named movie; empty when none is configured.
class PixControlPanelUrls
{
public:
    virtual std::u16string urlFor(const WChar* name) = 0;

protected:
    ~PixControlPanelUrls() = default;
};

// The environment's pointer variable under which the client window publishes its movie windows
// (a PixControlPanelPluginWindows); unset while there is no client window.
inline constexpr const WChar* ControlPanelPluginWindowsEnvName = u"controlPanelPluginWindows";

// The URL generator's address of a movie's name (empty while it has none).
class ControlPanelGenericUrls final : public PixControlPanelUrls
{
public:
    std::u16string urlFor(const WChar* name) override;
};
