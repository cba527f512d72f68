// An event handler for tests: counts its runs and calls an optional action on each.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaText/Name.h"

#include <functional>

class TestEventHandler final : public PiEventHandler
{
public:
    void onEvent(unsigned) override
    {
        ++runs;
        if (action)
            action();
    }
    Name name() override { return Name(u"test"); }
    int runs = 0;
    std::function<void()> action;
};
