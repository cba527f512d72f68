// The pilot's movement keys as the avatar's controls read them: a vehicle UI helper that claims
// the arrow keys and their alternates from the avatar's own input router while attached, and
// answers which of them are held (forward, back, turn left, turn right; the alternates of left
// and right strafe).
#pragma once

#include "Av3/AvatarUi1.h"
#include "Swob/SwobVehicleUiHelper.h"

class PixWobUiEventManager;

class Avatar3PilotKeys final : public PixAv3MovementKeys, private PixSwobVehicleUiHelperUser
{
public:
    Avatar3PilotKeys();
    Avatar3PilotKeys(const Avatar3PilotKeys&) = delete;
    Avatar3PilotKeys& operator=(const Avatar3PilotKeys&) = delete;
    ~Avatar3PilotKeys() { detach(); }

    // Registers the helper's keys with the manager (none: detaches); held keys are forgotten.
    void attach(PixWobUiEventManager* manager);
    void detach() { attach(nullptr); }
    bool attached() const { return manager_ != nullptr; }

    // PixAv3MovementKeys
    bool keyDown(Av3MovementKey key) override;

private:
    // PixSwobVehicleUiHelperUser: the controls sample the held keys each step; presses are only
    // logged.
    void onPointerEvent(bool, bool) override {}
    void onForwardKey(bool down) override { logKey(u"forward", down); }
    void onBackKey(bool down) override { logKey(u"back", down); }
    void onLeftKey(bool down) override { logKey(u"left", down); }
    void onRightKey(bool down) override { logKey(u"right", down); }
    void onBindingsGranted(bool) override {}
    void onActionKey() override {}
    void onAlternateActionKey() override {}
    void onControlGained() override {}
    void onControlLost() override {}
    void onActivated() override {}

    static void logKey(const WChar* key, bool down);

    SwobVehicleUiHelper helper_;
    PixWobUiEventManager* manager_ = nullptr;
};
