/*
 * Routes each UI event to the receiver that ends it and remembers which stage that was.
 * onUiEvent() first filters out what never enters the stages, then distribute() walks them: spies
 * and focus holders, chat input, the pick under the mouse, the default sink. Sinks are called
 * through FidGuardedCall(), and a stage counts as having delivered even if the sink faulted. The
 * focus setters and spy calls keep routed_ up to date, so they must end in noteRoutes(). stage_
 * and picked_ describe the running event and are saved around nested ones.
 */
#include "ClientScreen/ClientScreenEventDistributor.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Twodui/TwoduiManager.h"

#include <algorithm>

static LogFacilityHandle sLog(u"Client");

namespace {

constexpr float DefaultPickPriority = 2.0f;

float PriorityOf(PixClientScreenPickable* candidate)
{
    // Higher wins in pick(). Two candidates without a priority face both get 2.0, and a tie stays
    // with the one asked first.
    PixRenTwodPrioritizedElement* element = candidate->prioritizedElement();
    return element != nullptr ? element->twodPriority() : DefaultPickPriority;
}

bool IsKeyType(s32 type)
{
    switch (type) {
    case UiEventTypeKeyDown:
    case UiEventTypeKeyUp:
    case UiEventTypeCharacter:
    case UiEventTypeKeypadX:
    case UiEventTypeKeypadY:
    case UiEventTypeArrowUp:
    case UiEventTypeArrowRight:
    case UiEventTypeKeypadButtonA:
    case UiEventTypeKeypadButtonB:
    case UiEventTypeModifierChange:
        return true;
    default:
        return false;
    }
}

bool IsMouseFocusType(s32 type)
{
    switch (type) {
    case UiEventTypeMousePositionChange:
    case UiEventTypeLeftMouseButton:
    case UiEventTypeRightMouseButton:
    case UiEventTypeMouseDelta:
    case UiEventTypeMouseAppearance:
        return true;
    default:
        return false;
    }
}

bool IsLocalAccessKey(const UiEvent& event)
{
    // Both flags must be set, and further modifiers do not prevent a match. Press and release both
    // match, so onUiEvent() swallows the pair.
    constexpr u32 both = UiModifierFlagsShift | UiModifierFlagsControl;
    return (event.type == UiEventTypeKeyDown || event.type == UiEventTypeKeyUp) &&
           event.value0 == ClientScreenLocalAccessKey && (event.modifierFlags & both) == both;
}

// The picked object travels in the event's target field.
PiUiEventTarget* AsTarget(PixClientScreenPickable* pickable)
{
    return reinterpret_cast<PiUiEventTarget*>(pickable);
}

}  // namespace

bool ClientScreenDeliverUiEvent(PiUiEventSink* sink, UiEvent& event)
{
    return FidGuardedCall(sink, [sink, &event] { sink->onUiEvent(event); });
}

void ClientScreenEventDistributor::setMouseFocus(PiUiFocusHolder* holder)
{
    // The old holder is told while mouseFocus() still returns it. Setting the same holder again
    // tells nobody. The modal and keyboard setters work alike, while setPriorityFocus() replaces
    // its holder without a call.
    if (mouseHolder_ != nullptr && mouseHolder_ != holder)
        mouseHolder_->onUiFocusLost();
    mouseHolder_ = holder;
    noteRoutes();
}

void ClientScreenEventDistributor::setModalFocus(PiUiFocusHolder* holder)
{
    if (exclusiveHolder_ != nullptr && exclusiveHolder_ != holder)
        exclusiveHolder_->onUiFocusLost();
    exclusiveHolder_ = holder;
    noteRoutes();
}

void ClientScreenEventDistributor::setKeyboardFocus(PiUiFocusHolder* holder)
{
    if (keyHolder_ != nullptr && keyHolder_ != holder)
        keyHolder_->onUiFocusLost();
    keyHolder_ = holder;
    noteRoutes();
}

void ClientScreenEventDistributor::addUiEventSpy(PiUiEventSink* spy)
{
    // Null is ignored, but a duplicate is kept: a spy added twice sees each event twice and needs
    // two removals.
    if (spy != nullptr)
        spies_.push_back(spy);
    noteRoutes();
}

void ClientScreenEventDistributor::removeUiEventSpy(PiUiEventSink* spy)
{
    auto it = std::find(spies_.begin(), spies_.end(), spy);
    if (it != spies_.end())
        spies_.erase(it);
    noteRoutes();
}

PixClientScreenPickable* ClientScreenEventDistributor::pickUiEventTarget(int x, int y)
{
    return pick(x, y);
}

__attribute__((always_inline)) inline PixClientScreenPickable* ClientScreenEventDistributor::pick(int x, int y)
{
    PixClientScreenPickable* best = nullptr;
    float bestPriority = 0.0f;
    // Both flags start as missed and are cleared only by the winner, so when a GUI window wins,
    // both stay true.
    twoduiNotHit_ = true;
    guiNotHit_ = true;

    PixClientScreenPickable* gui =
        services_.guiManager != nullptr ? services_.guiManager->pickableAt(x, y) : nullptr;
    if (__builtin_expect(gui != nullptr, 0)) {
        best = gui;
        bestPriority = PriorityOf(gui);
    }
    PixClientScreenPickable* window =
        services_.guiWindowManager != nullptr ? services_.guiWindowManager->pickableAt(x, y) : nullptr;
    if (__builtin_expect(window != nullptr, 0)) {
        const float priority = PriorityOf(window);
        // Strictly greater, so at equal priority, say 2.0 against 2.0, the GUI keeps the pick over
        // a window.
        if (best == nullptr || priority > bestPriority) {
            best = window;
            bestPriority = priority;
        }
    }
    float distance = 0.0f;
    PixClientScreenPickable* hotSpot =
        services_.twoduiManager != nullptr ? services_.twoduiManager->hotSpotAt(x, y, &distance) : nullptr;
    PixClientScreenPickable* result = best;
    // A hot spot competes only when the point lies on it, at distance 0, and it must beat the best
    // priority so far.
    if (__builtin_expect(hotSpot != nullptr, 0) && distance == 0.0f &&
        (best == nullptr || PriorityOf(hotSpot) > bestPriority))
        result = hotSpot;

    if (__builtin_expect(result == nullptr, 1)) {
        // Nothing was hit directly, so a hot spot that is merely near is taken after all; for
        // example one at distance 3 wins over empty space but loses to any GUI window under the
        // point.
        if (hotSpot != nullptr)
            twoduiNotHit_ = false;
        return hotSpot;
    }
    if (result == hotSpot)
        twoduiNotHit_ = false;
    else if (result == gui)
        guiNotHit_ = false;
    return result;
}

bool ClientScreenEventDistributor::deliverThrough(PiUiFocusHolder* holder, UiEvent& event)
{
    // A holder without a sink still ends the event: the callers return their stage number whatever
    // happens here.
    PiUiEventSink* sink = holder->uiEventSink();
    if (sink != nullptr)
        ClientScreenDeliverUiEvent(sink, event);
    return true;
}

// Stages 1 to 5: the spies, then the focus holders; the stage that delivered, or 0 for the next.
int ClientScreenEventDistributor::distributeToSpiesAndHolders(UiEvent& event, bool clickedIn)
{
    // Index and size are read anew each round, so a spy that adds another during its call leaves
    // the loop valid, and the new one sees this event too.
    for (size_t i = 0; i < spies_.size(); ++i)
        ClientScreenDeliverUiEvent(spies_[i], event);
    const s32 type = event.type;
    if (!clickedIn && mouseHolder_ != nullptr && IsMouseFocusType(type)) {
        stage_ = 2;
        deliverThrough(mouseHolder_, event);
        return 2;
    }
    // The exclusive holder takes every type that gets here, keys included, so the key holders are
    // not reached while it is set. A mouse holder still comes before it.
    if (exclusiveHolder_ != nullptr) {
        stage_ = 3;
        deliverThrough(exclusiveHolder_, event);
        return 3;
    }
    if (keyHolder_ != nullptr && IsKeyType(type)) {
        stage_ = 4;
        deliverThrough(keyHolder_, event);
        return 4;
    }
    if (defaultKeyHolder_ != nullptr && IsKeyType(type)) {
        stage_ = 5;
        deliverThrough(defaultKeyHolder_, event);
        return 5;
    }
    return 0;
}

// The stages in order; the number of the stage that ended the event. The stage number is stored
// before each call out, where a sink may read it.
__attribute__((always_inline)) inline int ClientScreenEventDistributor::distribute(UiEvent& event, bool clickedIn)
{
    stage_ = 1;
    if (__builtin_expect(routed_, 0))
        if (const int delivered = distributeToSpiesAndHolders(event, clickedIn))
            return delivered;
    // Read after the spies have run, since they receive the event by reference and may change it.
    const s32 type = event.type;
    // The chat input takes all but the left button before the pick, and the left button after it.
    const bool left = type == UiEventTypeLeftMouseButton;
    PixClientScreenChatInput* const chat = services_.chatManager;
    if (!left && chat != nullptr) {
        stage_ = 6;
        PiUiEventSink* sink = chat->chatInputSink();
        if (sink != nullptr && chat->chatInputActive() && chat->chatInputTakes(type)) {
            ClientScreenDeliverUiEvent(sink, event);
            return 6;
        }
    }
    if (!clickedIn) {
        int x = 0;
        int y = 0;
        bool pointer = true;
        // A move carries its point in value0 and value1, a button in value1 and value2: a left
        // click at (40, 30) has value1 = 40 and value2 = 30. Other types have no point and skip
        // the pick.
        if (type == UiEventTypeMousePositionChange) {
            x = event.value0;
            y = event.value1;
        } else if (left || type == UiEventTypeRightMouseButton) {
            x = event.value1;
            y = event.value2;
        } else {
            pointer = false;
        }
        if (pointer) {
            stage_ = 7;
            pickStage(event, x, y);
        }
        // Non-null only after a pick for this event, because onUiEvent() cleared it beforehand.
        if (picked_ != nullptr) {
            stage_ = 8;
            deliverToPicked(event);
            return 8;
        }
    }
    if (left && services_.chatManager != nullptr) {
        stage_ = 9;
        // services_ is read again, so a chat input exchanged during the pick is the one asked. A
        // left click gets here only if it hit no target or was clicked in.
        PixClientScreenChatInput* const input = services_.chatManager;
        PiUiEventSink* sink = input->chatInputSink();
        if (sink != nullptr && input->chatInputActive() && input->chatInputTakes(type)) {
            ClientScreenDeliverUiEvent(sink, event);
            return 9;
        }
    }
    stage_ = 10;
    if (defaultSink_ != nullptr)
        ClientScreenDeliverUiEvent(defaultSink_, event);
    return 10;
}

// Stage 7: the target under the mouse becomes the event's target.
__attribute__((always_inline)) inline void ClientScreenEventDistributor::pickStage(UiEvent& event, int x, int y)
{
    picked_ = pick(x, y);
    event.target = AsTarget(picked_);
    if ((picked_ == nullptr || twoduiNotHit_) && services_.twoduiManager != nullptr)
        services_.twoduiManager->clearHotSpotUnderMouse();
    // Told for left button events unless the GUI itself was picked, so also when a window or hot
    // spot takes the click.
    if (guiNotHit_ && event.type == UiEventTypeLeftMouseButton) {
        guiNotHit_ = false;
        if (services_.guiManager != nullptr)
            services_.guiManager->onLeftClickMissed();
    }
    if (picked_ != nullptr) {
        ZLOG(sLog, 5, u"ClientScreen::onUiEvent -- calling mouseOver -- type = %d\n", event.type);
        if (services_.tooltipManager != nullptr)
            services_.tooltipManager->mouseOver(event, x, y);
    }
}

// Stage 8: the picked target's sink, inside the target's domain.
void ClientScreenEventDistributor::deliverToPicked(UiEvent& event)
{
    PixClientScreenPickable* target = picked_;
    PiUiEventSink* sink = nullptr;
    // Asking for the sink happens inside the guard as well, so a fault in pickedUiEventSink() is
    // caught like one in the sink.
    const bool completed = FidGuardedCall(target, [&] {
        sink = target->pickedUiEventSink();
        if (sink != nullptr)
            sink->onUiEvent(event);
    });
    if (!completed)
        ZLOG(sLog, 2, u"ClientScreen::onUiEvent: UiEventHandlerStateWinner: the uiPresence\n  was terminated.\n");
}

void ClientScreenEventDistributor::onUiEvent(UiEvent& event)
{
    if (!operating_)
        return;
    // Tested before the spies, so neither they nor a modal holder see this key, and lastStage_
    // stays as it was.
    if (IsLocalAccessKey(event)) {
        if (event.type == UiEventTypeKeyDown && services_.application != nullptr)
            services_.application->enableLocalAccess();
        return;
    }
    if (event.type == UiEventTypeRepaint) {
        if (repaintSink_ != nullptr)
            ClientScreenDeliverUiEvent(repaintSink_, event);
        return;
    }
    const bool clickedIn = (event.modifierFlags & UiModifierFlagsClickedIn) != 0;
    if (__builtin_expect(clickedIn, 0) && event.type != UiEventTypeAllUiProcessed && mouseHolder_ != nullptr) {
        // The holder loses the mouse before the event is distributed, and the routes are noted
        // anew, as routed_ may have rested on this holder alone.
        PiUiFocusHolder* holder = mouseHolder_;
        holder->onUiFocusLost();
        mouseHolder_ = nullptr;
        noteRoutes();
    }
    // A sink may distribute another event while this one runs: each keeps its own stage.
    const int outerStage = stage_;
    PixClientScreenPickable* const outerPicked = picked_;
    picked_ = nullptr;
    // A clicked-in event skips the mouse holder (1 -> 3) and the pick (6 -> 9).
    lastStage_ = distribute(event, clickedIn);
    stage_ = outerStage;
    picked_ = outerPicked;
}
