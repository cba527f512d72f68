// The client window's full-screen mode as other parts follow it (published with
// SetClientFullscreenManager by the client's screen).
#pragma once

// Told whenever the client enters or leaves full screen.
class PixClientFullscreenNotify
{
public:
    virtual void onFullscreenChanged(bool fullscreen) = 0;

protected:
    ~PixClientFullscreenNotify() = default;
};

class PixClientFullscreenManager
{
public:
    virtual bool isFullscreen() = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    // The listener is told the current state at once.
    virtual void addFullscreenNotify(PixClientFullscreenNotify* listener) = 0;
    virtual void removeFullscreenNotify(PixClientFullscreenNotify* listener) = 0;

protected:
    ~PixClientFullscreenManager() = default;
};
