/*
 * Picks a sink for each UI event and delivers it under a FidObjectScope for that sink. Events
 * enter through onUiEvent, which guards route; route offers mouse events to the capture holder
 * first, then chooses by event type among bindings, keyboard sink, focus sink and observer. The
 * binding, keyboard and focus sinks sit in termination watches, so an ended domain empties the
 * slot and routing falls through to the next candidate. The observer and the capture holder are
 * plain pointers, cleared only through their setters and stopOperating.
 */
#include "Ui/UiDistributor.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Ui");

// The mouse's events, which a capture holder takes.
bool IsCapturedUiEventType(s32 type)
{
    return type == UiEventTypeMousePositionChange || type == UiEventTypeLeftMouseButton ||
           type == UiEventTypeRightMouseButton || type == UiEventTypeMouseDelta || type == UiEventTypeMouseWheel;
}

} // namespace

PoUiDistributor::PoUiDistributor()
{
    focusCleared_.watch = &focus_;
    keyboardCleared_.watch = &keyboard_;
    focus_.setContext(&focusCleared_);
    keyboard_.setContext(&keyboardCleared_);
    for (Binding& b : bindings_) {
        b.owner = this;
        b.watch.setContext(&b);
    }
    setRunMode(RunModeReboot);
}

PoUiDistributor::~PoUiDistributor()
{
    // Ends the watches while their contexts still exist: members are destroyed in reverse order,
    // so focusCleared_ and keyboardCleared_ go before the watches that point to them.
    focus_.watch(nullptr);
    keyboard_.watch(nullptr);
    for (Binding& b : bindings_)
        b.watch.watch(nullptr);
}

bool PoUiDistributor::setFocusSink(PiUiEventSink* sink)
{
    focus_.watch(sink);
    return true;
}

void PoUiDistributor::setKeyboardSink(PiUiEventSink* sink) { keyboard_.watch(sink); }

void PoUiDistributor::setCaptureHolder(PiUiCaptureHolder* holder)
{
    PiUiCaptureHolder* previous = capture_;
    // Stored before the callback, so a holder that asks captureHolder() from onCaptureLost sees
    // its successor. Null or the same holder again notifies nobody.
    capture_ = holder;
    if (previous != nullptr && holder != nullptr && previous != holder)
        previous->onCaptureLost();
}

void PoUiDistributor::addKeyBinding(s32 keyCode, u32 modifierMask, u32 modifierValue, PiUiEventSink* sink)
{
    if (!sink)
        return;
    for (Binding& b : bindings_)
        if (!b.sink()) {
            b.keyCode = keyCode;
            b.mask = modifierMask;
            b.value = modifierValue;
            b.watch.watch(sink);
            return;
        }
}

void PoUiDistributor::Binding::onWatchedFidTerminated() { owner->freeBindingsOf(watch.watched()); }

// One sink may fill several entries; the first callback frees them all. The pointer is passed by
// value, so it still matches after the calling entry is cleared.
void PoUiDistributor::freeBindingsOf(const void* sink)
{
    for (Binding& b : bindings_)
        if (b.watch.watched() == sink)
            b.watch.watch(nullptr);
}

void PoUiDistributor::stopOperating()
{
    user_ = nullptr;
    focus_.watch(nullptr);
    keyboard_.watch(nullptr);
    capture_ = nullptr;
    observer_ = nullptr;
}

void PoUiDistributor::Deliver(PiUiEventSink* sink, UiEvent& event)
{
    FidObjectScope entry(sink);
    sink->onUiEvent(event);
}

void PoUiDistributor::onUiEvent(UiEvent& event)
{
    if (!FidGuardedCall(this, [this, &event] { route(event); }))
        ZLOG(sLog, 4, u"UiDistributor::onUiEvent: caught fault\n");
}

void PoUiDistributor::route(UiEvent& event)
{
    PiUiEventSink* target = nullptr;
    if (capture_ != nullptr && IsCapturedUiEventType(event.type)) {
        // A holder that returns no sink leaves the event to the normal routing below.
        if (PiUiEventSink* sink = capture_->uiEventSink()) {
            Deliver(sink, event);
            return;
        }
    }
    switch (event.type) {
    case UiEventTypeKeyDown:
    case UiEventTypeKeyUp:
        // The first match wins, and only masked modifiers count: with mask 3 and value 2, Control
        // without Shift matches and Caps Lock is ignored.
        for (const Binding& b : bindings_)
            if (b.sink() && b.keyCode == event.value0 && (b.value & b.mask) == (event.modifierFlags & b.mask)) {
                target = b.sink();
                break;
            }
        if (!target)
            target = keyboardSink();
        if (!target)
            target = focusSink();
        if (!target)
            target = observer_;
        break;
    case UiEventTypeCharacter:
    case UiEventTypeRightMouseButton:
    case UiEventTypeMouseWheel:
    case UiEventTypeKeypadX:
    case UiEventTypeKeypadY:
    case UiEventTypeArrowUp:
    case UiEventTypeArrowRight:
    case UiEventTypeKeypadButtonA:
    case UiEventTypeKeypadButtonB:
        target = focusSink() ? focusSink() : observer_;
        break;
    case UiEventTypeLeftMouseButton:
    case UiEventTypeMouseDelta:
        target = focusSink() && (event.modifierFlags & UiModifierFlagsClickedIn) ? focusSink() : observer_;
        break;
    case UiEventTypeAllUiProcessed:
        if (PiUiEventSink* focus = focusSink())
            Deliver(focus, event);
        target = observer_;
        break;
    // Types not listed, an uncaptured mouse position change among them, reach no sink.
    default:
        break;
    }
    if (target)
        Deliver(target, event);
}

PoUiDistributor* NewUiDistributor() { return new PoUiDistributor; }
