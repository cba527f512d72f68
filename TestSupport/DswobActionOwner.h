// A small owner of an action helper: two actors (doids 7 and 8) it can find, per-state durations
// and a skeleton it lends for every state, and a record of what the helper tells it.
#pragma once

#include "Dswob/DswobActionHelper.h"
#include "HostApi/PiWobPresence.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"

#include <cstdio>
#include <vector>

// Stands in for the object behind an action helper: it answers the helper from public fields a
// test sets and appends what it is asked or told to public vectors the test reads back. The
// permission, start and end questions are logged before the flag is returned, so a refused request
// leaves a trace too. Presences are looked up among the two actors held by value, so pointers
// handed out last only as long as this owner. The step comes from a clock the test lends.
class DswobActionOwner final : public PixDswobActionHelperUser, public PixDswobPresenceLookup
{
public:
    struct Actor final : PiWobPresence
    {
        explicit Actor(u64 d) : doid(d) {}
        Triple presencePosition() override { return Triple(0, 0, 0); }
        u64 presenceDoid() override { return doid; }
        u64 doid;
    };
    PiWobPresence* ownPresence = nullptr;
    struct Transition
    {
        s64 step;
        u8 from;
        u8 to;
        u64 actor;
        // Memberwise equality lets a test compare the whole transitions vector with an expected
        // list at once.
        bool operator==(const Transition&) const = default;
    };
    struct Local
    {
        u8 state;
        u64 actor;
        bool skipped;
        bool operator==(const Local&) const = default;
    };

    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "lever");
        return buffer;
    }
    u64 doid() override { return 0x600; }
    // Its own presence, when given, by the presence interface's name.
    void* queryInterface(const StringId& name, s32 index) override
    {
        // The conditional has type PiWobPresence* before it turns into void*, so the caller can
        // cast the result straight back to that interface. Another name or index gives null, as
        // does an unset ownPresence.
        return index == -1 && name == InterfaceStringId<PiWobPresence>() ? ownPresence : nullptr;
    }
    s64 actionStep() override { return 0; }
    // Without a clock the step stays 0, so the owner also works in tests that never advance time.
    s64 presentationStep() override { return clock ? clock->currentStepNumber : 0; }
    s64 danimHoldStep() override { return 0; }
    bool permission(PiWobPresence* requester, const WChar** message) override
    {
        // The message is written only on refusal; when allowed, the caller's pointer keeps
        // whatever it held.
        permissionAsked.push_back(requester);
        if (!allow)
            *message = u"Not now.";
        return allow;
    }
    bool mayStart(s64, PiWobPresence* presence) override
    {
        startAsked.push_back(presence);
        return allowStart;
    }
    bool mayEnd(s64, PiWobPresence* presence) override
    {
        endAsked.push_back(presence);
        return allowEnd;
    }
    void onPermissionViolation(s64, u8, u64) override {}
    void channelNotice(s64 step, u64 presenceDoid) override { channelNotices.push_back({step, presenceDoid}); }
    void onTransition(s64 step, u8 from, u8 to, u64 actor) override { transitions.push_back({step, from, to, actor}); }
    void onLocalStateChanged(u8 state, PiWobPresence* actor, bool skipped) override
    {
        // The actor may be null and is then logged as doid 0. Storing the number keeps the entry
        // readable after the presence is gone.
        locals.push_back({state, actor ? actor->presenceDoid() : 0, skipped});
    }
    void stateParameters(PiWobPresence*, u8 state, DswobStateConfig* config) override
    {
        config->priority = 2;
        config->presenceSkeleton = lendsSkeleton ? &skeleton : nullptr;
        // The table covers states 0 to 4, and the bound keeps a higher state from reading past it:
        // state 2 gets 5 steps, state 4 gets 3, state 7 gets 0.
        config->duration = state < 5 ? durations[state] : 0;
    }
    void teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple* position, FastOri*) override
    {
        *position = Triple(10, 0, 0);
    }
    PiWobPresence* findPresence(u64 doid) override
    {
        // The list holds addresses of the members, not copies, so the same doid gives the same
        // pointer each time. Doid 9 gives null, and ownPresence is not searched.
        for (Actor* a : {&first, &second})
            if (a->doid == doid)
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
    NoChannels skeleton;
    bool allow = true;
    bool allowStart = true;
    bool allowEnd = true;
    bool lendsSkeleton = true;
    // Starting 5 steps, performing until stopped, ending 3 steps.
    s64 durations[5] = {0, 0, 5, DswobUnlimitedDuration, 3};
    Actor first{7};
    Actor second{8};
    std::vector<PiWobPresence*> permissionAsked;
    std::vector<PiWobPresence*> startAsked;
    std::vector<PiWobPresence*> endAsked;
    std::vector<Transition> transitions;
    std::vector<Local> locals;
    struct Notice
    {
        s64 step;
        u64 presenceDoid;
    };
    std::vector<Notice> channelNotices;
};
