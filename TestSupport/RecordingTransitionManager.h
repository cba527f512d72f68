// A transition manager that records the client states asked of it and the window given the focus.
#pragma once

#include "Organizer/PixOutZamtaTransitionManager.h"

#include <vector>

struct RecordingTransitionManager final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 s) override { states.push_back(s); }
    bool clientIdle() override { return false; }
    void setOutZamtaFocus(PiGuiWindow* w) override { focused = w; }
    std::vector<u32> states;
    PiGuiWindow* focused = nullptr;
};
