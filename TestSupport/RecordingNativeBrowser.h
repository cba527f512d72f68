// A web engine for tests: records what the browser asks of it; the test plays the engine's
// notifications through events.
#pragma once

#include "UiWin32/PiUiNativeBrowser.h"

#include <string>
#include <vector>

class RecordingNativeBrowser final : public PiUiNativeBrowser
{
public:
    explicit RecordingNativeBrowser(PiUiNativeBrowserEvents* events) : events(events) {}

    PiUiNativeBrowserEvents* events;
    // The native window the engine was made in, or last moved to.
    PiUiNativeWindow* parent = nullptr;
    std::vector<std::string> calls;
    bool navigates = true;
    bool shown = false;
    bool enabled = true;
    std::u16string url;
    std::u16string windowName;
    bool released = false;

    void setGeometry(int x, int y, int w, int h) override
    {
        calls.push_back("geometry " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
    }
    void setVisible(bool v) override { shown = v; }
    bool visible() override { return shown; }
    bool navigate(const std::u16string& to) override
    {
        std::string narrow;
        for (char16_t c : to)
            narrow.push_back(static_cast<char>(c));
        calls.push_back("navigate " + narrow);
        url = to;
        return navigates;
    }
    void goBack() override { calls.push_back("back"); }
    void goForward() override { calls.push_back("forward"); }
    void stop() override { calls.push_back("stop"); }
    void reload() override { calls.push_back("reload"); }
    void setEnabled(bool on) override { enabled = on; }
    std::u16string locationUrl() override { return url; }
    void setWindowName(const std::u16string& name) override { windowName = name; }
    void* page() override { return this; }
    void setParent(PiUiNativeWindow* to) override { parent = to; }
    void releaseNativeBrowser() override { released = true; }
};

// The maker the browser finds: each engine it makes, in order (owned by the list).
struct RecordingBrowserMaker
{
    static std::vector<RecordingNativeBrowser*>& made()
    {
        static std::vector<RecordingNativeBrowser*> list;
        return list;
    }
    static PiUiNativeBrowser* make(PiUiNativeWindow* parent, PiUiNativeBrowserEvents* events)
    {
        made().push_back(new RecordingNativeBrowser(events));
        made().back()->parent = parent;
        return made().back();
    }
    static void clear()
    {
        for (RecordingNativeBrowser* b : made())
            delete b;
        made().clear();
    }
};
