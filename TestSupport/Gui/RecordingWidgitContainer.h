// A root container for widgit tests: the root's coordinates are its child's, offset by a chosen
// origin, and every call is appended as one "call(args)" line.
#pragma once

#include "Wig/Widgit.h"

#include <string>
#include <vector>

class RecordingWidgitContainer final : public PiWidgitContainer
{
public:
    void invalidateRect(PiWidgit*, WidgitRect* r) override
    {
        calls.push_back("invalidateRect(" + std::to_string(r->x) + "," + std::to_string(r->y) + "," +
                        std::to_string(r->width) + "," + std::to_string(r->height) + ")");
    }
    void invalidateWidgit(PiWidgit* child) override
    {
        calls.push_back("invalidateWidgit()");
        WidgitRect r{0, 0, child->width(), child->height()};
        invalidateRect(child, &r);
    }
    int widthOf(PiWidgit* child) override { return child->width(); }
    int heightOf(PiWidgit* child) override { return child->height(); }
    void widgitToRoot(PiWidgit*, int x, int y, int* rootX, int* rootY) override
    {
        *rootX = x + originX;
        *rootY = y + originY;
    }
    void rootToWidgit(PiWidgit*, int rootX, int rootY, int* x, int* y) override
    {
        *x = rootX - originX;
        *y = rootY - originY;
    }
    void onWidgitChanged(PiWidgit*) override { calls.push_back("onWidgitChanged()"); }

    int originX = 0;
    int originY = 0;
    std::vector<std::string> calls;
};

// A sink that appends "onUiEvent(name,type)" to a shared log.
class RecordingUiEventSink final : public PiUiEventSink
{
public:
    RecordingUiEventSink(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void onUiEvent(UiEvent& event) override
    {
        log_->push_back("onUiEvent(" + name_ + "," + std::to_string(event.type) + ")");
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};
