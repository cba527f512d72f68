// The pilot input of animated objects as the root reads it: the local user's keys, buttons and
// mouse, and the replicated tunnel that carries each object's control records with the pilot of
// each seat. The input service publishes it in the environment under AnimobPilotInputEnvName;
// without it nobody pilots an object and no key is down.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class AnimobPilotTunnel;
class PixEnvironment;

constexpr u32 AnimobInputControlKey = 0x100;

class PixAnimobPilotInput
{
public:
    // The local user's input: masks 1, 2, 4 and 8 the forward, backward, left and right keys, 16
    // and 32 two further keys, 64 the primary and 128 the secondary mouse button, 256 the Ctrl key
    // (AnimobInputControlKey).
    virtual bool isInputDown(u32 mask) = 0;
    // The mouse movement since the last step.
    virtual void mouseDelta(s32* dx, s32* dy) = 0;
    // Whether the cursor is hidden (pointer motion arrives as relative motion).
    virtual bool cursorHidden() { return false; }
    // The avatar that pilots the object's seat at the step; 0 for nobody.
    virtual u64 seatPilot(u64 object, u32 seat, s64 step) = 0;
    // The object's tunnel entry at the step: false without one; *bits null when it holds no input.
    virtual bool tunnelEntry(u64 object, s64 step, const u8** bits, u32* bitCount) = 0;
    // The local user's control record for the object at the step, marshalled, into the tunnel.
    virtual void submitControlRecord(u64 object, s64 step, const u8* bits, u32 bitCount) = 0;
    // The object's own tunnel for its driver seat, offered once it has one: true when the service
    // takes the seat's pilot and the entries from it and sends the object's submitted records
    // into it; the object detaches it before it goes.
    virtual bool attachTunnel(u64, u32, AnimobPilotTunnel*) { return false; }
    virtual void detachTunnel(u64, AnimobPilotTunnel*) {}

protected:
    ~PixAnimobPilotInput() = default;
};

// "animobPilotInput".
PixAnimobPilotInput* GetAnimobPilotInput(PixEnvironment* environment);
void SetAnimobPilotInput(PixEnvironment* environment, PixAnimobPilotInput* input);
