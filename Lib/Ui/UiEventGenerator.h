// Injects key presses and mouse clicks into a sink: the press is delivered at once, the release
// later through the event queue, and an AllUiProcessed pulse runs every 1/30 s while releases are
// outstanding.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

#include <unordered_map>

class PixEnvironment;

class PixUiEventGenerator
{
public:
    virtual void generateKeyPress(s32 keyCode, u32 modifierFlags, double holdSeconds) = 0;
    virtual void generateMouseClick(MouseButton button, u32 modifierFlags) = 0;

protected:
    ~PixUiEventGenerator() = default;
};

class UiEventGenerator final : public RunModeMixIn, public PixUiEventGenerator, private PiEventHandler
{
public:
    static constexpr double PulseInterval = 1.0 / 30.0;
    static constexpr double ClickRelease = 0.1;

    PixUiEventGenerator* uiEventGenerator() { return this; }
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    void setUiEventSink(PiUiEventSink* sink) { sink_ = sink; }

    void generateKeyPress(s32 keyCode, u32 modifierFlags, double holdSeconds) override;
    void generateMouseClick(MouseButton button, u32 modifierFlags) override;

    // Removes every pending release and the pulse.
    void stopOperating() override;
    int pendingReleases() const { return static_cast<int>(pending_.size()); }

private:
    ~UiEventGenerator() override { stopOperating(); }
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"UiEventGenerator"); }
    void generate(const UiEvent& press, const UiEvent& release, double delay);
    void deliver(UiEvent event);

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiUiEventSink* sink_ = nullptr;
    std::unordered_map<unsigned, UiEvent> pending_;
    long long pulse_ = -1;
};

UiEventGenerator* NewUiEventGenerator();
