// The program's pilot input service: the local user's keys and mouse buttons from the platform's
// controls, and the pilot input tunnel each object attaches while it has one.
#pragma once

#include "Animob/AnimobPilotInput.h"

#include <map>

// The local user's controls as the platform answers them.
class PixAnimobLocalControls
{
public:
    // By key code: 37-40 the arrow keys, 65-90 the letters.
    virtual bool keyDown(u32 keyCode) = 0;
    virtual bool mouseButtonDown(bool right) = 0;
    // The pointer's position in screen pixels (the virtual one while the cursor is hidden); false
    // when it is not known.
    virtual bool pointerPosition(s32* x, s32* y)
    {
        (void)x;
        (void)y;
        return false;
    }
    // Whether the platform hides the cursor (pointer motion then arrives as relative motion).
    virtual bool cursorHidden() { return false; }
    // Whether either Ctrl key is held.
    virtual bool controlDown() { return false; }

protected:
    ~PixAnimobLocalControls() = default;
};

class AnimobTunnelPilotInput final : public PixAnimobPilotInput
{
public:
    // Without controls no key is down.
    explicit AnimobTunnelPilotInput(PixAnimobLocalControls* controls = nullptr) : controls_(controls) {}

    // Forward, backward, left and right (1, 2, 4, 8): the arrow keys or W, S, A, D; 16 the space
    // bar, 32 the E key; 64 and 128 the left and right mouse buttons; 256 either Ctrl key. True
    // when a key of any bit of the mask is down.
    bool isInputDown(u32 mask) override;
    // The pointer's movement since the previous read (x right, y down); 0, 0 on the first read and
    // while the position is not known.
    void mouseDelta(s32* dx, s32* dy) override;
    // The platform's; false without controls.
    bool cursorHidden() override { return controls_ != nullptr && controls_->cursorHidden(); }
    // The driver of an attached tunnel's seat; 0 for any other seat or object.
    u64 seatPilot(u64 object, u32 seat, s64 step) override;
    bool tunnelEntry(u64 object, s64 step, const u8** bits, u32* bitCount) override;
    // Into the object's attached tunnel; nowhere without one.
    void submitControlRecord(u64 object, s64 step, const u8* bits, u32 bitCount) override;
    bool attachTunnel(u64 object, u32 seat, AnimobPilotTunnel* tunnel) override;
    void detachTunnel(u64 object, AnimobPilotTunnel* tunnel) override;

private:
    struct Attached
    {
        u32 seat;
        AnimobPilotTunnel* tunnel;
    };
    AnimobPilotTunnel* tunnelOf(u64 object);

    PixAnimobLocalControls* controls_;
    bool pointerKnown_ = false;
    s32 pointerX_ = 0;
    s32 pointerY_ = 0;
    std::map<u64, Attached> tunnels_;
};
