// A menu platform for tests: windows keep a format-8 raster of their size and record what is done
// to them; sounds and focus requests are recorded too.
#pragma once

#include "Gra/Graster.h"
#include "GuiMenu/PixGuiMenuPlatform.h"
#include "Ui/PiUiWindow.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Stands in for the real windowing layer so that menu code runs without a display. The platform
// hands out windows that add themselves to its list and leave it when deleted, so the list holds
// just the live ones. Calls from the menus only change public fields, counters and strings, which
// a test reads back afterwards. The platform must outlive its windows, as each keeps a pointer to
// that list.
class RecordingMenuWindow final : public PixGuiMenuWindow
{
public:
    explicit RecordingMenuWindow(PiUiEventSink* sink, std::vector<RecordingMenuWindow*>* live)
        : sink(sink), live_(live)
    {
        live_->push_back(this);
    }
    void setPosition(int px, int py) override
    {
        x = px;
        y = py;
    }
    void setSize(int w, int h) override
    {
        // A real size change frees the raster, so a pointer from an earlier lockRaster() dies
        // here; setting the same size again keeps raster and pixels.
        if (raster != nullptr && (w != width || h != height)) {
            raster->deleteMe();
            raster = nullptr;
        }
        width = w;
        height = h;
    }
    void setDepthRank(int r) override { rank = r; }
    void show() override { shown = true; }
    bool isShown() override { return shown; }
    GrasterDesc* lockRaster() override
    {
        // An empty window has no raster; otherwise it is made on the first lock and reused until
        // the size changes.
        if (width <= 0 || height <= 0)
            return nullptr;
        if (raster == nullptr)
            raster = NewGraster(width, height, GraFormat1555, StringId(u"menu window"));
        return &raster->desc();
    }
    void presentRaster() override { ++presents; }
    PiUiWindow* uiWindow() override { return reinterpret_cast<PiUiWindow*>(this); }
    void deleteMe() override
    {
        // Must come before the delete, or the platform's list would keep a dangling pointer.
        live_->erase(std::remove(live_->begin(), live_->end(), this), live_->end());
        if (raster != nullptr)
            raster->deleteMe();
        delete this;
    }

    PiUiEventSink* sink;
    int x = 0, y = 0, width = 0, height = 0, rank = 0, presents = 0;
    bool shown = false;
    PoGraster* raster = nullptr;

private:
    std::vector<RecordingMenuWindow*>* live_;
};

class RecordingMenuPlatform final : public PixGuiMenuPlatform
{
public:
    // The window the menus lie over, of the viewport's size.
    struct ParentWindow final : PiUiWindow
    {
        // Keeps the pointer and reads the size at each call, so a test may change width or height
        // later.
        explicit ParentWindow(RecordingMenuPlatform* p) : platform(p) {}
        PiUiWindow* parentUiWindow() override { return nullptr; }
        int windowX() override { return 0; }
        int windowY() override { return 0; }
        int clientWidth() override { return platform->width; }
        int clientHeight() override { return platform->height; }
        RecordingMenuPlatform* platform;
    };

    ~RecordingMenuPlatform()
    {
        // deleteMe() takes the window out of this list, which ends the loop; iterating over the
        // list instead would invalidate the iterator.
        while (!windows.empty())
            windows.back()->deleteMe();
    }
    PixGuiMenuWindow* newMenuWindow(PiUiEventSink* sink) override { return new RecordingMenuWindow(sink, &windows); }
    int viewportWidth() override { return width; }
    int viewportHeight() override { return height; }
    bool frameUsable() override { return true; }
    PiUiWindow* menuParentWindow() override { return &parent; }
    void playMenuSound(int kind, int value) override
    {
        // Kind 2 with value 5 is recorded as "2:5".
        sounds.push_back(std::to_string(kind) + ":" + std::to_string(value));
    }
    void* requestMenuFocus() override
    {
        ++focusRequests;
        // The counter's address serves as a non-null handle unique to this platform.
        return &focusRequests;
    }
    void withdrawMenuFocus(void* handle) override
    {
        // Null or a foreign handle is not counted.
        if (handle == &focusRequests)
            ++focusWithdrawals;
    }
    // The window showing at that frame position, or null.
    RecordingMenuWindow* windowAt(int x, int y)
    {
        // Compares the top-left corner exactly: a window at 30,40 is not found at 31,40. Of
        // several at one position the oldest wins.
        for (RecordingMenuWindow* w : windows)
            if (w->x == x && w->y == y)
                return w;
        return nullptr;
    }

    int width = 800;
    int height = 600;
    std::vector<RecordingMenuWindow*> windows;
    std::vector<std::string> sounds;
    int focusRequests = 0;
    int focusWithdrawals = 0;
    ParentWindow parent{this};
};
