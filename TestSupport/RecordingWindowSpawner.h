// A browser window spawner that records what it was asked to open, one line a call:
// "window <name> <url> raise|stay", "browser <url>", "reuse <target> <url> bar|nobar".
#pragma once

#include "NarrowText.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"

#include <string>
#include <vector>

class RecordingWindowSpawner final : public PixOutZamtaWindowSpawner
{
public:
    std::vector<std::string> calls;

    void spawnWindow(const WChar* url, const WChar* windowName, bool raise) override
    {
        calls.push_back("window " + NarrowText(windowName) + " " + NarrowText(url) + (raise ? " raise" : " stay"));
    }
    void spawnBrowser(const WChar* url) override { calls.push_back("browser " + NarrowText(url)); }
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) override
    {
        calls.push_back("reuse " + NarrowText(target) + " " + NarrowText(url) + (navigationBar ? " bar" : " nobar"));
    }
};
