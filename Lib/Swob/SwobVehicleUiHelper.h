// The keyboard of an object the user steers with the arrow keys: the keys it wants (the arrows and
// their alternates, an action key, two pointer events) registered with the UI event manager, which
// direction keys are held, each press and release passed to the object, and a simple cruise
// control: forward held for more than 4.5 seconds switches it on, back switches it off, and while
// it is on forward reads as held.
#pragma once

#include "HostApi/PixWobUiSource.h"
#include "Ui/UiEvent.h"

class PiTimeClock;
class PiUiInputState;
class PixEnvironment;
class PixGuiManCruiseControlMan;
class PixOutZamtaTransitionManager;

class PixSwobVehicleUiHelperUser
{
public:
    virtual void onPointerEvent(bool pressed, bool extra) = 0;
    virtual void onForwardKey(bool down) = 0;
    virtual void onBackKey(bool down) = 0;
    virtual void onLeftKey(bool down) = 0;
    virtual void onRightKey(bool down) = 0;
    virtual void onBindingsGranted(bool granted) = 0;
    virtual void onActionKey() = 0;
    virtual void onAlternateActionKey() = 0;
    virtual void reserved8() {}
    virtual void reserved9() {}
    virtual void onControlGained() = 0;
    virtual void onControlLost() = 0;
    virtual void onActivated() = 0;
    virtual void onDeactivated() {}

protected:
    ~PixSwobVehicleUiHelperUser() = default;
};

// The UI event codes the helper binds.
constexpr s32 SwobKeyLeft = 37, SwobKeyForward = 38, SwobKeyRight = 39, SwobKeyBack = 40;
constexpr s32 SwobKeyAltLeft = 165, SwobKeyAltForward = 166, SwobKeyAltRight = 167, SwobKeyAltBack = 168;
constexpr s32 SwobKeyAction = 174;

class SwobVehicleUiHelper final : private PixWobUiSource, private PiUiEventSink
{
public:
    static constexpr double CruiseHoldSeconds = 4.5;

    SwobVehicleUiHelper();
    SwobVehicleUiHelper(const SwobVehicleUiHelper&) = delete;
    SwobVehicleUiHelper& operator=(const SwobVehicleUiHelper&) = delete;

    void setUser(PixSwobVehicleUiHelperUser* user) { user_ = user; }
    // The cruise control and the event time clock (seconds) come from the environment, and on first
    // use the transition manager (whether the client is in the world).
    void setEnvironment(PixEnvironment* environment);
    void setInputState(PiUiInputState* state) { input_ = state; }
    void setLevel(s32 level) { level_ = level; }
    // 0: no action binding; 1: cruise is never switched on; 2 (default).
    void setCruiseMode(s32 mode) { cruiseMode_ = mode; }
    void setAlternateAction(bool on) { alternateAction_ = on; }
    void setCruiseAllowed(bool on) { cruiseAllowed_ = on; }
    void setOption(bool on);
    void setEnabled(bool on);
    // Builds the key table; operating, a change of option or enabled registers it again.
    void startOperating();

    void engage(PixWobUiEventManager* manager);
    void disengage();
    // The manager went with its owner: forgets it without unregistering.
    void forgetManager()
    {
        manager_ = nullptr;
        registration_ = 0;
    }
    void refreshUi();

    bool pointerHeld(s32 which);
    bool forwardHeld();
    bool backHeld();
    bool leftHeld();
    bool rightHeld();
    bool alternateLeftHeld();
    bool alternateRightHeld();

    const WobUiKeyTable& keyTable() const { return table_; }
    PixWobUiSource* uiSource() { return this; }
    PiUiEventSink* eventSink() { return this; }
    void buildKeyTable();

private:
    // PixWobUiSource
    PiUiEventSink* uiEventSink() override { return this; }
    void uiBindingsChanged() override;
    void uiCategoryChanged(s32 category, bool granted) override;
    // PiUiEventSink
    void onUiEvent(UiEvent& event) override;

    void reRegister();
    void clearHeld();
    bool granted(u32 binding) const { return table_.bindings[binding].granted != 0; }
    bool keyDown(s32 code);
    bool shiftDown();
    double now();
    bool inWorld();
    bool cruiseOn();
    void setCruise(bool on);
    void cruiseUpdate(bool pressing);

    WobUiKeyTable table_;
    u32 registration_ = 0;
    PixSwobVehicleUiHelperUser* user_ = nullptr;
    PixWobUiEventManager* manager_ = nullptr;
    PixGuiManCruiseControlMan* cruise_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    PiUiInputState* input_ = nullptr;
    s32 cruiseMode_ = 2;
    bool alternateAction_ = true;
    bool active_ = false;
    bool enabled_ = true;
    bool operating_ = false;
    s32 level_ = 4;
    u32 firstAction_ = 0;
    u32 secondAction_ = 0;
    double armed_ = 0.0;
    double lastForwardInCruise_ = 0.0;
    bool cruiseAllowed_ = true;
    bool forward_ = false, back_ = false, left_ = false, right_ = false;
    bool option_ = true;
};
