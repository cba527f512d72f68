/*
 * Turns key and mouse events into held-direction flags that the owner polls, and runs the cruise
 * control timer. Events arrive in onUiEvent, which tells the user, updates the flags and feeds
 * cruiseUpdate; the held queries then combine those flags with the enabled state and the grants in
 * the registered table. Polling is part of the mechanism: forwardHeld also advances the cruise
 * timer. startOperating comes before changes of option or enabled can rebuild and re-register the
 * table.
 */
#include "Swob/SwobVehicleUiHelper.h"

#include "AppApi/PixGuiManCursorPreferences.h"
#include "Env/EnvAccessors.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TimeApi/PiTimeClock.h"
#include "Ui/PiUiInputState.h"

namespace {

constexpr s32 DefaultLevel = 4;
constexpr s32 SteeringBindings = 18;
constexpr u32 LevelPlaces = 21;
// A forward press while cruising is forgotten after this long.
constexpr double ForwardPressSeconds = 0.1;

// The order matters, because granted() is asked by position: 0, 2, 4 and 6 are the presses of the
// alternate forward, back, left and right keys and answer for the whole direction, 16 is the right
// button and 17 the left.
const WobUiBinding Template[SteeringBindings] = {
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyAltForward, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyAltForward, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyAltBack, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyAltBack, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyAltLeft, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyAltLeft, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyAltRight, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyAltRight, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyForward, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyForward, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyBack, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyBack, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyLeft, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyLeft, 0},
    {UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyRight, 0},
    {UiEventTypeKeyUp, 32, 32, DefaultLevel, SwobKeyRight, 0},
    {UiEventTypeRightMouseButton, 0, 0, DefaultLevel, 0, 0},
    {UiEventTypeLeftMouseButton, 32, 32, DefaultLevel, 0, 0},
};

}  // namespace

SwobVehicleUiHelper::SwobVehicleUiHelper()
{
    buildKeyTable();
}

void SwobVehicleUiHelper::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    // Forgotten so that inWorld() looks it up again in the new environment.
    transitions_ = nullptr;
    cruise_ = environment != nullptr ? GetGuiManCruiseControlMan(environment) : nullptr;
    clock_ = environment != nullptr ? GetEventTimeClock(environment) : nullptr;
}

// With the defaults this gives 18 steering bindings and the action at places 18 and 19, 20 in all.
// When disabled, the count starts at 0 and the action bindings overwrite the first steering
// places, so the held queries must test enabled_ before they ask granted().
void SwobVehicleUiHelper::buildKeyTable()
{
    table_ = WobUiKeyTable{};
    for (s32 i = 0; i < SteeringBindings; ++i)
        table_.bindings[i] = Template[i];
    table_.source = this;
    table_.count = enabled_ ? SteeringBindings : 0;
    const WobUiBinding action{UiEventTypeKeyDown, 32, 32, DefaultLevel, SwobKeyAction, 0};
    if (cruiseMode_ != 0) {
        firstAction_ = static_cast<u32>(table_.count);
        table_.bindings[table_.count++] = action;
    }
    if (alternateAction_) {
        secondAction_ = static_cast<u32>(table_.count);
        table_.bindings[table_.count++] = action;
    }
    // The template already carries the default level. Otherwise the places after count are written
    // too, which needs room for 21 bindings in the table.
    if (level_ != DefaultLevel)
        for (u32 i = 0; i < LevelPlaces; ++i)
            table_.bindings[i].level = level_;
}

void SwobVehicleUiHelper::startOperating()
{
    operating_ = true;
    buildKeyTable();
}

void SwobVehicleUiHelper::clearHeld()
{
    forward_ = back_ = left_ = right_ = false;
}

void SwobVehicleUiHelper::engage(PixWobUiEventManager* manager)
{
    // Unregisters from the old manager while registration_ still belongs to it.
    if (manager_ != nullptr)
        disengage();
    clearHeld();
    setCruise(false);
    manager_ = manager;
    if (manager_ != nullptr)
        registration_ = manager_->registerUiSource(&table_);
}

void SwobVehicleUiHelper::disengage()
{
    if (manager_ != nullptr)
        manager_->unregisterUiSource(registration_);
    registration_ = 0;
    manager_ = nullptr;
    setCruise(false);
}

void SwobVehicleUiHelper::reRegister()
{
    if (!operating_)
        return;
    // The manager was given the address of table_, so the table is unregistered before it is
    // rebuilt in place. Without a manager only the rebuild happens, and the next engage registers
    // the result.
    if (manager_ != nullptr)
        manager_->unregisterUiSource(registration_);
    buildKeyTable();
    if (manager_ != nullptr)
        registration_ = manager_->registerUiSource(&table_);
}

void SwobVehicleUiHelper::setOption(bool on)
{
    if (on == option_)
        return;
    option_ = on;
    reRegister();
}

void SwobVehicleUiHelper::setEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    // A direction held at the switch reads as released until its next key-down event.
    clearHeld();
    reRegister();
}

void SwobVehicleUiHelper::refreshUi()
{
    if (manager_ != nullptr)
        manager_->refreshUiSources();
}

void SwobVehicleUiHelper::uiBindingsChanged()
{
    if (enabled_) {
        // Covers the sixteen arrow bindings and the right button; the left button and the action
        // key may be missing without the user being told of a refusal. One refused binding is
        // enough to drop all held directions.
        for (u32 i = 0; i <= 16; ++i) {
            if (!granted(i)) {
                if (user_ != nullptr)
                    user_->onBindingsGranted(false);
                clearHeld();
                return;
            }
        }
    }
    if (user_ != nullptr) {
        user_->onBindingsGranted(true);
        // active_ is not reset anywhere, so onActivated() comes once in the helper's life, after
        // the first full grant.
        if (!active_) {
            active_ = true;
            user_->onActivated();
        }
    }
}

void SwobVehicleUiHelper::uiCategoryChanged(s32 category, bool grantedNow)
{
    if (category != WobUiSteeringCategory)
        return;
    if (user_ != nullptr) {
        if (grantedNow)
            user_->onControlGained();
        else
            user_->onControlLost();
    }
    // Cleared on gain as well as on loss, so no direction carries over a change of control.
    clearHeld();
}

bool SwobVehicleUiHelper::keyDown(s32 code)
{
    return input_ != nullptr && input_->isKeyDown(static_cast<u32>(code));
}

bool SwobVehicleUiHelper::shiftDown()
{
    return input_ != nullptr && input_->shiftDown();
}

double SwobVehicleUiHelper::now()
{
    return clock_ != nullptr ? clock_->time() : 0.0;
}

bool SwobVehicleUiHelper::inWorld()
{
    // Looked up on first need and then kept; while the lookup gives null it is tried again at each
    // call.
    if (transitions_ == nullptr && environment_ != nullptr)
        transitions_ =
            static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    return transitions_ != nullptr && transitions_->outZamtaClientState() == OutZamtaClientStateInZamta;
}

bool SwobVehicleUiHelper::cruiseOn()
{
    return cruise_ != nullptr && cruise_->cruiseControl();
}

void SwobVehicleUiHelper::setCruise(bool on)
{
    if (cruise_ != nullptr)
        cruise_->setCruiseControl(on);
}

// armed_ is the time at which the forward hold began, 0 meaning that no hold is being timed.
// Forward pressed at 100.0 sets it to 100.0, and the first call after 104.5 with forward still
// down switches cruise on. Without a clock now() is 0, so armed_ stays 0 and cruise is not
// switched on here.
void SwobVehicleUiHelper::cruiseUpdate(bool pressing)
{
    if (cruise_ == nullptr || !cruise_->cruiseControlAllowed() || !cruiseAllowed_) {
        armed_ = 0.0;
        lastForwardInCruise_ = 0.0;
        return;
    }
    const double t = now();
    if (forward_) {
        if (!back_ && armed_ == 0.0)
            armed_ = t;
    } else if (armed_ + CruiseHoldSeconds >= t) {
        // Released within the hold time, so the next press starts timing anew.
        armed_ = 0.0;
    }
    // Handled before the switch-on below, so cruise cannot start while back is held.
    if (back_) {
        armed_ = 0.0;
        setCruise(false);
        lastForwardInCruise_ = 0.0;
        return;
    }
    // Only a forward press during cruise leaves a time here; any other call sets 0, which lets
    // forwardHeld() report true at once.
    lastForwardInCruise_ = pressing && cruiseOn() ? t : 0.0;
    if (forward_ && armed_ != 0.0 && armed_ + CruiseHoldSeconds < t && cruiseMode_ != 1 && cruiseAllowed_)
        setCruise(true);
}

void SwobVehicleUiHelper::onUiEvent(UiEvent& event)
{
    if (event.type == UiEventTypeKeyDown || event.type == UiEventTypeKeyUp) {
        const bool down = event.type == UiEventTypeKeyDown;
        const s32 code = event.value0;
        if (code == SwobKeyForward || code == SwobKeyAltForward) {
            // The user is told before the flag changes, so a query made inside the callback still
            // sees the earlier state.
            if (user_ != nullptr)
                user_->onForwardKey(down);
            forward_ = down;
            // If neither back key is really down, its release was missed and the flag is dropped.
            // This precedes cruiseUpdate, where a stale back_ would end cruise. With no input
            // state keyDown() is false, so the newest direction replaces its opposite.
            if (down && back_ && !keyDown(SwobKeyAltBack) && !keyDown(SwobKeyBack))
                back_ = false;
            cruiseUpdate(down);
        } else if (code == SwobKeyBack || code == SwobKeyAltBack) {
            if (user_ != nullptr)
                user_->onBackKey(down);
            back_ = down;
            if (down && forward_ && !keyDown(SwobKeyAltForward) && !keyDown(SwobKeyForward))
                forward_ = false;
            cruiseUpdate(false);
        } else if (code == SwobKeyLeft || code == SwobKeyAltLeft) {
            if (user_ != nullptr)
                user_->onLeftKey(down);
            left_ = down;
            if (down && right_ && !keyDown(SwobKeyAltRight) && !keyDown(SwobKeyRight))
                right_ = false;
        } else if (code == SwobKeyRight || code == SwobKeyAltRight) {
            if (user_ != nullptr)
                user_->onRightKey(down);
            right_ = down;
            if (down && left_ && !keyDown(SwobKeyAltLeft) && !keyDown(SwobKeyLeft))
                left_ = false;
        } else if (code == SwobKeyAction && user_ != nullptr) {
            if (alternateAction_)
                user_->onAlternateActionKey();
            else
                user_->onActionKey();
        }
        return;
    }
    if (event.type == UiEventTypeLeftMouseButton && user_ != nullptr)
        user_->onPointerEvent(event.value0 != 1, true);
    // Right-button events count only while the client is in the world.
    if (event.type == UiEventTypeRightMouseButton && user_ != nullptr && inWorld())
        user_->onPointerEvent(event.value0 != 1, false);
}

bool SwobVehicleUiHelper::pointerHeld(s32 which)
{
    if (!enabled_ || input_ == nullptr)
        return false;
    // 1 is the left button and 0 the right, each with its own extra condition: a hidden cursor for
    // the left, the client in the world for the right.
    if (which == 1)
        return granted(17) && input_->mouseButtonDown(MouseButtonLeft) && input_->cursorHidden();
    if (which == 0)
        return granted(16) && input_->mouseButtonDown(MouseButtonRight) && inWorld();
    return false;
}

bool SwobVehicleUiHelper::forwardHeld()
{
    if (!enabled_ || !granted(0))
        return false;
    // A forward press during cruise makes forward read as released for a moment. Pressed at
    // 200.00, a poll at 200.05 gives false, one at 200.12 clears the time but still gives false,
    // and the next gives true.
    if (cruise_ != nullptr && cruiseOn() && cruiseAllowed_) {
        if (lastForwardInCruise_ == 0.0)
            return true;
        if (now() - lastForwardInCruise_ > ForwardPressSeconds)
            lastForwardInCruise_ = 0.0;
        return false;
    }
    // A held key need not send further events, so this poll is what lets the hold time run out and
    // cruise begin.
    if (forward_)
        cruiseUpdate(false);
    return forward_;
}

bool SwobVehicleUiHelper::backHeld()
{
    return enabled_ && granted(2) && back_;
}

bool SwobVehicleUiHelper::leftHeld()
{
    // Shift is read at the time of the poll and divides the key between this query and
    // alternateLeftHeld(), so pressing Shift during a hold moves it from one to the other. The
    // right pair works alike.
    return enabled_ && granted(4) && !shiftDown() && left_;
}

bool SwobVehicleUiHelper::rightHeld()
{
    return enabled_ && granted(6) && !shiftDown() && right_;
}

bool SwobVehicleUiHelper::alternateLeftHeld()
{
    // With no input state shiftDown() is false, so the alternate queries give false.
    return enabled_ && granted(4) && shiftDown() && left_;
}

bool SwobVehicleUiHelper::alternateRightHeld()
{
    return enabled_ && granted(6) && shiftDown() && right_;
}
