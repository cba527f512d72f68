// A cursor preference manager that keeps who asked for which mode (and with what text), answers a
// settable effective mode, and lets a test answer a listener's confirmation.
#pragma once

#include "AppApi/PixGuiManCursorPreferences.h"

#include <string>
#include <vector>

class RecordingCursorPreferences final : public PixGuiManCursorPreferenceManager
{
public:
    struct Request
    {
        PixGuiManCursorPreferenceListener* listener;
        int mode;
        int priority;
        std::u16string text;
    };

    void setDefaultCursorMode(int mode) override { defaultMode = mode; }
    int defaultCursorMode() override { return defaultMode; }
    void addCursorPreferenceUser(PixGuiManCursorPreferenceListener* user, int mode, int priority,
                                 const WChar* dialogText) override
    {
        requests.push_back({user, mode, priority, dialogText != nullptr ? dialogText : u""});
    }
    void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener* user) override
    {
        removed.push_back(user);
        std::erase_if(requests, [user](const Request& r) { return r.listener == user; });
    }
    int cursorMode() override { return mode; }

    // The user answered every open request's confirmation: OK gives Action Mode (1), Cancel keeps
    // the effective mode.
    void answer(bool ok)
    {
        if (ok)
            mode = GuiManCursorModeAction;
        const std::vector<Request> open = requests;
        for (const Request& r : open)
            r.listener->onCursorModeAnswered(mode);
    }

    int mode = GuiManCursorModeFree;
    int defaultMode = GuiManCursorModeFree;
    std::vector<Request> requests;
    std::vector<PixGuiManCursorPreferenceListener*> removed;
};
