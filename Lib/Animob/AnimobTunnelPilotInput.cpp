/*
 * Turns the platform's key, button and pointer state into pilot input, and routes pilot queries
 * and control records to the tunnel attached for an object. tunnels_ holds one entry per object
 * and does not own the tunnel, so a tunnel has to be detached before it is deleted.
 */
#include "Animob/AnimobTunnelPilotInput.h"

#include "Animob/AnimobPilotTunnel.h"

#include <algorithm>
#include <cstdint>

namespace {

// The keys of each mask bit from 1 to 32; 0 ends a list.
const u32 Keys[6][3] = {{38, 'W', 0}, {40, 'S', 0}, {37, 'A', 0}, {39, 'D', 0}, {' ', 0, 0}, {'E', 0, 0}};

}  // namespace

bool AnimobTunnelPilotInput::isInputDown(u32 mask)
{
    if (controls_ == nullptr) return false;
    // Bit n of the mask picks row n of Keys: a mask of 5 tests rows 0 and 2, forward and left, and
    // one key down is enough.
    for (u32 bit = 0; bit < 6; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        for (u32 key : Keys[bit])
            if (key != 0 && controls_->keyDown(key)) return true;
    }
    return ((mask & 0x40) != 0 && controls_->mouseButtonDown(false)) ||
           ((mask & 0x80) != 0 && controls_->mouseButtonDown(true)) ||
           ((mask & AnimobInputControlKey) != 0 && controls_->controlDown());
}

void AnimobTunnelPilotInput::mouseDelta(s32* dx, s32* dy)
{
    *dx = 0;
    *dy = 0;
    s32 x = 0, y = 0;
    if (controls_ == nullptr || !controls_->pointerPosition(&x, &y)) {
        // Forgetting the last position makes the next known one a fresh start, so the gap is not
        // reported as movement.
        pointerKnown_ = false;
        return;
    }
    if (pointerKnown_) {
        // Taken in 64 bits and held to the 32-bit range, so a jump across the whole range saturates.
        *dx = static_cast<s32>(std::clamp<s64>(static_cast<s64>(x) - pointerX_, INT32_MIN, INT32_MAX));
        *dy = static_cast<s32>(std::clamp<s64>(static_cast<s64>(y) - pointerY_, INT32_MIN, INT32_MAX));
    }
    pointerKnown_ = true;
    pointerX_ = x;
    pointerY_ = y;
}

AnimobPilotTunnel* AnimobTunnelPilotInput::tunnelOf(u64 object)
{
    const auto it = tunnels_.find(object);
    return it != tunnels_.end() ? it->second.tunnel : nullptr;
}

u64 AnimobTunnelPilotInput::seatPilot(u64 object, u32 seat, s64 step)
{
    const auto it = tunnels_.find(object);
    return it != tunnels_.end() && it->second.seat == seat ? it->second.tunnel->pilot(step) : 0;
}

bool AnimobTunnelPilotInput::tunnelEntry(u64 object, s64 step, const u8** bits, u32* bitCount)
{
    AnimobPilotTunnel* tunnel = tunnelOf(object);
    return tunnel != nullptr && tunnel->entry(step, bits, bitCount);
}

void AnimobTunnelPilotInput::submitControlRecord(u64 object, s64 step, const u8* bits, u32 bitCount)
{
    if (AnimobPilotTunnel* tunnel = tunnelOf(object)) tunnel->submit(step, bits, bitCount);
}

bool AnimobTunnelPilotInput::attachTunnel(u64 object, u32 seat, AnimobPilotTunnel* tunnel)
{
    if (tunnel == nullptr || object == 0) return false;
    // Attaching again for an object replaces its earlier seat and tunnel.
    tunnels_[object] = Attached{seat, tunnel};
    return true;
}

void AnimobTunnelPilotInput::detachTunnel(u64 object, AnimobPilotTunnel* tunnel)
{
    const auto it = tunnels_.find(object);
    // The tunnel is compared too, so a late detach of a replaced tunnel leaves the newer one
    // attached.
    if (it != tunnels_.end() && it->second.tunnel == tunnel) tunnels_.erase(it);
}
