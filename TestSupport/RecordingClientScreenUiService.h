// A UI service of the client screen that records the windows it is handed.
#pragma once

#include "ClientScreen/ClientScreen.h"

struct RecordingClientScreenUiService final : PixClientScreenUiService
{
    void setClientWindows(PiUiFocusDistributor* d, PiUiManager* m, PiUiWindow* v) override
    {
        ++calls;
        distributor = d;
        uiManager = m;
        viewport = v;
    }
    int calls = 0;
    PiUiFocusDistributor* distributor = nullptr;
    PiUiManager* uiManager = nullptr;
    PiUiWindow* viewport = nullptr;
};
