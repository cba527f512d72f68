// A small owner of a seat helper: two avatars that ride (doids 7 and 8) with settable places,
// sizes and privileges, a seat at the origin, and a record of what the helper tells it. Its get
// on and get off pass straight to the seat's action unless told otherwise.
#pragma once

#include "Dswob/DswobSeatHelper.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"

#include <cstdio>
#include <vector>

// Test double that answers the helper's questions from plain public fields and logs its notices in
// vectors, so a test sets fields, drives the helper and then compares the logs. The object is both
// the helper's user and its presence lookup, and findPresence hands out the two avatars held
// inside it. A clock must be set before presentationStep is asked, and before actionStep unless an
// override is in force. The seat may stay null, in which case getting on and off is only logged.
class DswobSeatOwner final : public PixDswobSeatHelperUser, public PixDswobPresenceLookup
{
public:
    struct Avatar final : PiWobPresence, PiWobRider, PiWobAvatar
    {
        explicit Avatar(u64 d) : id(d) {}
        // PiWobPresence
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            // Only index -1 is answered; any other index gets null even for an interface the
            // avatar has.
            if (index != -1)
                return nullptr;
            // Each base has its own address inside the avatar, and the result travels as a void
            // pointer. The cast picks the base that was asked for; returning this unchanged would
            // hand over the wrong address for an interface that is not at the start.
            if (name == InterfaceStringId<PiWobRider>())
                return static_cast<PiWobRider*>(this);
            if (name == InterfaceStringId<PiWobAvatar>())
                return static_cast<PiWobAvatar*>(this);
            return nullptr;
        }
        u64 presenceDoid() override { return id; }
        u64 presenceStep() override { return 4000; }
        // Position and size are written even when the position is unknown; only the result tells
        // the two apart, 0 for known and 1 for unknown.
        int presencePositionAt(u64, Triple* p, double* radius) override
        {
            *p = position;
            *radius = size;
            return positionKnown ? 0 : 1;
        }
        Triple presencePosition() override { return position; }
        // PiWobRider
        u64 riderDoid() override { return id; }
        PiWobPresence* riderPresence() override { return this; }
        void* riderVsnPeer() override { return &peer; }
        // PiWobAvatar
        u64 doid() override { return id; }
        PiWobPresence* avatarMainPresence() override { return this; }
        // Gives the two avatars different addresses: 0x1007 for doid 7 and 0x1008 for doid 8.
        u64 pilotHostAddr() override { return 0x1000 + id; }
        void privileges(u32 (&words)[2]) override
        {
            words[0] = privilegeWord;
            words[1] = 0;
        }
        // A suspension exists only while its end is not zero. With suspendedPrivilege 2 and
        // suspendedUntil 9.5, asking for 2 gives 9.5 and true, while asking for 3 gives 0.0 and
        // false. Setting the privilege but leaving the end at 0.0 suspends nothing.
        bool privilegeSuspended(int privilege, double* end) override
        {
            *end = privilege == suspendedPrivilege ? suspendedUntil : 0.0;
            return *end != 0.0;
        }

        u64 id;
        Triple position{3, 0, 4};
        double size = 0.0;
        bool positionKnown = true;
        u32 privilegeWord = 0x4;
        // The one suspended privilege and its end (none by default).
        int suspendedPrivilege = -1;
        double suspendedUntil = 0.0;
        int peer = 0;  // stands for the rider's physics peer
    };

    // One localStateChanged notice. A null rider is logged as doid 0, and the defaulted comparison
    // lets a test match whole entries.
    struct Local
    {
        u8 state;
        u64 rider;
        bool skipped;
        bool operator==(const Local&) const = default;
    };
    struct Call
    {
        s64 step;
        u64 doid;
        bool operator==(const Call&) const = default;
    };

    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "chair");
        return buffer;
    }
    u64 doid() override { return 0x700; }
    // The object's own presence, when given.
    void* queryInterface(const StringId& name, s32 index) override
    {
        return index == -1 && name == InterfaceStringId<PiWobPresence>() ? ownPresence : nullptr;
    }
    // Zero is a usable override, since only a negative value falls back to the clock.
    s64 actionStep() override { return actionStepOverride >= 0 ? actionStepOverride : clock->currentStepNumber; }
    s64 presentationStep() override { return clock->currentStepNumber; }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override { ++updates; }
    bool mayGetOn(s64, PiWobRider*) override { return allowOn; }
    bool mayGetOff(s64, PiWobRider*) override { return allowOff; }
    void forcedOffNotice(s64 step, u64 riderDoid) override { forcedOff.push_back({step, riderDoid}); }
    void localStateChanged(PiWobRider* rider, u8 state, bool skipped) override
    {
        locals.push_back({state, rider ? rider->riderDoid() : 0, skipped});
    }
    // Packs both states into the doid field: going from 2 to 3 is logged as 23. The cast makes the
    // arithmetic u64, because the braces would reject a narrowing from int.
    void transitionNotice(s64 step, u8 from, u8 to, u64) override { transitions.push_back({step, u64(from) * 10 + to}); }
    void teleblurTarget(u8, s64, PiWobRider*, bool, const Triple&, Triple* position, FastOri*) override
    {
        *position = Triple(0, 0, 0);
    }
    void stateParameters(PiWobRider*, u8 state, DswobStateConfig* config) override
    {
        config->priority = 2;
        config->presenceSkeleton = lendsSkeleton ? &skeleton : nullptr;
        // The bound matches the five entries of durations, so state 2 gets 5 steps, state 4 gets
        // 3, and state 5 or above gets 0 instead of reading past the array.
        config->duration = state < 5 ? durations[state] : 0;
    }
    bool canGetOnNow(PiWobRider*) override { return canGetOn; }
    bool menuGetOnTest(s64, PiWobRider*) override { return menuOffersGetOn; }
    int seatPositionAndSize(s64, Triple* position, double* size) override
    {
        *position = Triple(0, 0, 0);
        *size = seatSize;
        return seatKnown ? 0 : 1;
    }
    // The request is logged before it is passed on, so its entry comes ahead of whatever the
    // action reports back while handling it. A null presence is logged as doid 0 and still passed
    // on as null.
    void getOn(s64 step, PiWobPresence* presence) override
    {
        getOns.push_back({step, presence ? presence->presenceDoid() : 0});
        if (seat && passOn)
            seat->action().requestStart(step, presence);
    }
    void getOff(s64 step, PiWobPresence* presence) override
    {
        getOffs.push_back({step, presence ? presence->presenceDoid() : 0});
        if (seat && passOn)
            seat->action().requestStop(step, presence);
    }
    PiWobPresence* findPresence(u64 doid) override
    {
        // Compares the current ids, so a test that changes an avatar's id changes what is found
        // here. Any other doid, such as 9, gives null.
        for (Avatar* a : {&first, &second})
            if (a->id == doid)
                return a;
        return nullptr;
    }

    // A skeleton with no channels of its own: nothing is borrowed from it.
    struct NoChannels final : PixAnimatableSkeleton
    {
        PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
        void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
        void setPosOriFlag(DinSlaveRequest*, u8) override {}
        PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    };

    WobClock* clock = nullptr;
    DswobSeatHelper* seat = nullptr;
    PiWobPresence* ownPresence = nullptr;
    s64 actionStepOverride = -1;
    NoChannels skeleton;
    bool lendsSkeleton = true;
    // Getting on 5 steps, riding as the helper decides, getting off 3 steps.
    s64 durations[5] = {0, 0, 5, 1, 3};
    bool allowOn = true;
    bool allowOff = true;
    bool canGetOn = true;
    // What the floating menu offers: getting on, else getting off.
    bool menuOffersGetOn = true;
    bool passOn = true;
    bool seatKnown = true;
    double seatSize = 0.0;
    Avatar first{7};
    Avatar second{8};
    int updates = 0;
    std::vector<Local> locals;
    std::vector<Call> transitions;  // doid: from * 10 + to
    std::vector<Call> forcedOff;
    std::vector<Call> getOns;
    std::vector<Call> getOffs;
};
