// A small owner of a replicated state machine: a toggle with three states. 0 is idle, 1 "on"
// (open-ended), 2 "turning" (timed, leading to 1). Idle with a goal passes through "turning";
// "on" with goal 0 goes back to idle at once. Records what the machine tells it.
#pragma once

#include "Dswob/DswobStateMachine.h"
#include "HostApi/PiWobPresence.h"
#include "Math/Triple.h"
#include "Perm/PixPermAvatarHelper.h"
#include "SteppedPresence.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/StringId.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

class DswobToggleOwner final : public PixDswobStateMachineUser, public PixDswobPresenceLookup
{
public:
    struct Change
    {
        u8 from;
        u8 to;
        s64 step;
        u64 presence;
    };

    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "toggle");
        return buffer;
    }
    u64 doid() override { return objectDoid; }
    void* queryInterface(const StringId& name, s32 index) override
    {
        return index == -1 && name == InterfaceStringId<PiWobPresence>() ? ownPresence : nullptr;
    }
    s64 actionStep() override { return action; }
    s64 danimHoldStep() override { return holdStep; }
    bool approvePermission(u8, PiWobPresence*) override { return approve; }
    bool canTransition(u8, u8, PiWobPresence*, const WChar** message) override
    {
        ++canTransitionCalls;
        if (fault == Fault::Access)
            RaiseAccessFault();
        if (fault == Fault::Exception)
            throw std::runtime_error("toggle owner broke");
        if (veto)
            *message = vetoMessage;
        return !veto;
    }
    bool acceptTransition(u8, u8, s64, u64, u8* state) override
    {
        if (refuse)
            *state = refuseWith;
        return !refuse;
    }
    void onPermissionViolation(s64 step, u8 state, u64 who) override { violations.push_back({state, 0, step, who}); }
    void onChannelNotice(s64 step, u64 presence) override { channelNotices.push_back({0, 0, step, presence}); }
    void onDistTransition(u8 from, u8 to, s64 step, u64 presence) override
    {
        changes.push_back({from, to, step, presence});
    }
    int stateConfig(const DswobStateQuery& q, u8 goal, DswobStateConfig* c) override
    {
        ++configCalls;
        if (faultOnConfigCall != 0 && configCalls == faultOnConfigCall)
            RaiseAccessFault();
        if (failConfig)
            return 1;
        switch (q.currentState) {
        case 0:
            c->kind = DswobStateKindInstant;
            c->nextState = goal == 1 ? 2 : goal;
            break;
        case 2:
            c->kind = DswobStateKindBorrowing;
            c->duration = turningSteps;
            c->nextState = 1;
            break;
        default:
            if (goal == 0) {
                c->kind = DswobStateKindInstant;
                c->nextState = 0;
            } else {
                c->kind = DswobStateKindBorrowing;
                c->duration = DswobUnlimitedDuration;
            }
        }
        return 0;
    }
    int teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override { return 1; }
    bool stateOmitsPresence(u8) override { return false; }
    u64 implicitPresence() override { return 0; }
    PiWobPresence* findPresence(u64 doid) override { return doid == missingDoid ? nullptr : presence; }

    // How canTransition breaks: a bad memory access or an escaping C++ exception.
    enum class Fault { None, Access, Exception };
    Fault fault = Fault::None;
    int canTransitionCalls = 0;
    u64 objectDoid = 0x500;
    s64 holdStep = 0;
    s64 turningSteps = 3;
    bool refuse = false;
    bool veto = false;
    bool approve = true;
    u8 refuseWith = 0;
    const WChar* vetoMessage = nullptr;
    bool failConfig = false;
    int configCalls = 0;
    int faultOnConfigCall = 0;  // this call of stateConfig (counted from 1) makes a bad access
    u64 missingDoid = 0;
    PiWobPresence* presence = &standIn;
    std::vector<Change> changes;
    std::vector<Change> violations;
    std::vector<Change> channelNotices;
    void setPermHelper(PixPermAvatarHelper* helper) { standIn.permHelper = helper; }
    // The requester's presence: where it stands at which step (see SteppedPresence::place).
    SteppedPresence& requester() { return standIn; }
    // The owner's action step (0: none) and its own presence.
    s64 action = 0;
    PiWobPresence* ownPresence = nullptr;

private:
    // Doid 7, standing at (1, 2, 3) at every step until placed otherwise.
    struct StandIn final : SteppedPresence
    {
        StandIn()
        {
            current = Triple(1, 2, 3);
            doid = 7;
        }
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            const bool helper = index <= 0 && name.chars() && std::u16string_view(name.chars()) == PermAvatarHelperInterfaceName;
            return helper ? permHelper : nullptr;
        }
        PixPermAvatarHelper* permHelper = nullptr;
    };
    StandIn standIn;
};
