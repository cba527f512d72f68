/*
 * Turns one request into a press delivered at once and a release stored under its queue event id,
 * with a pulse repeating while releases wait. onEvent tells the two apart by comparing the id with
 * pulse_, where a negative value means that no pulse is running. Without an event queue a request
 * does nothing; without a sink the events are dropped while the timing still runs.
 */
#include "Ui/UiEventGenerator.h"

void UiEventGenerator::deliver(UiEvent event)
{
    if (sink_)
        sink_->onUiEvent(event);
}

void UiEventGenerator::generate(const UiEvent& press, const UiEvent& release, double delay)
{
    if (!queue_)
        return;
    pending_[queue_->addEventWithDelay(this, delay)] = release;
    deliver(press);
    // Overlapping requests share one pulse.
    if (pulse_ < 0)
        pulse_ = queue_->addEventWithDelay(this, PulseInterval);
}

void UiEventGenerator::generateKeyPress(s32 keyCode, u32 modifierFlags, double holdSeconds)
{
    UiEvent down;
    down.type = UiEventTypeKeyDown;
    down.value0 = keyCode;
    down.modifierFlags = modifierFlags;
    UiEvent up = down;
    up.type = UiEventTypeKeyUp;
    generate(down, up, holdSeconds);
}

void UiEventGenerator::generateMouseClick(MouseButton button, u32 modifierFlags)
{
    UiEvent down;
    down.type = button == MouseButtonRight ? UiEventTypeRightMouseButton : UiEventTypeLeftMouseButton;
    down.value0 = UiButtonStateDown;
    down.modifierFlags = modifierFlags | UiModifierFlagsClickedIn;
    UiEvent up = down;
    up.value0 = UiButtonStateUp;
    generate(down, up, ClickRelease);
}

void UiEventGenerator::onEvent(unsigned id)
{
    if (pulse_ >= 0 && id == static_cast<unsigned>(pulse_)) {
        UiEvent pulse;
        pulse.type = UiEventTypeAllUiProcessed;
        deliver(pulse);
        // Still pending unless the delivery stopped the pulse.
        if (pulse_ >= 0 && id == static_cast<unsigned>(pulse_) && queue_)
            pulse_ = queue_->addRescheduledCurrentEventAtInterval(PulseInterval);
        return;
    }
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    // Copied and erased before delivery, so the sink no longer sees this release as pending.
    // Emptiness is tested afterwards, so a new press made by the sink keeps the pulse running.
    const UiEvent release = it->second;
    pending_.erase(it);
    deliver(release);
    if (pending_.empty() && pulse_ >= 0) {
        if (queue_)
            queue_->removeEvent(static_cast<unsigned>(pulse_));
        pulse_ = -1;
    }
}

void UiEventGenerator::stopOperating()
{
    if (queue_) {
        for (const auto& entry : pending_)
            queue_->removeEvent(entry.first);
        if (pulse_ >= 0)
            queue_->removeEvent(static_cast<unsigned>(pulse_));
    }
    pending_.clear();
    pulse_ = -1;
}

UiEventGenerator* NewUiEventGenerator() { return new UiEventGenerator; }
