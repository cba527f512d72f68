// The client's screen, full screen or not: its listeners are told each change, and a new
// listener the current state at once.
#pragma once

#include "AppApi/PixClientFullscreenManager.h"

#include <vector>

struct RecordingFullscreen final : PixClientFullscreenManager
{
    bool isFullscreen() override { return fullscreen; }
    void setFullscreen(bool on) override
    {
        fullscreen = on;
        const std::vector<PixClientFullscreenNotify*> told = listeners;
        for (PixClientFullscreenNotify* listener : told)
            listener->onFullscreenChanged(on);
    }
    void addFullscreenNotify(PixClientFullscreenNotify* listener) override
    {
        listeners.push_back(listener);
        listener->onFullscreenChanged(fullscreen);
    }
    void removeFullscreenNotify(PixClientFullscreenNotify* listener) override { std::erase(listeners, listener); }
    bool fullscreen = false;
    std::vector<PixClientFullscreenNotify*> listeners;
};
