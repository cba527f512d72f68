// A small owner of a grab helper: two avatars (doids 7 and 8) that carry through a scripted carrier
// of their own or through an avatar inventory, with settable places, privileges and answers, and a
// record of what the helper tells the owner, the carriers, the arc and the sounds.
#pragma once

#include "Dswob/DswobGrabHelper.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobUiSource.h"
#include "Swob/SwobInventory.h"
#include "TimeApi/WobClock.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/RunMode.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Plays the carried object for a grab helper and supplies the avatars that carry it, so a test can
// script both sides by setting fields and then read the logs. A look-up by doid yields an avatar's
// presence, and asking that presence for a carrier yields the avatar itself or its inventory's
// carrier, depending on a flag. Steps come from a lent clock, which must be set before the
// presentation step is asked. The helper pointer is optional and is used to query the drop pose
// while an event is being reported.
class DswobGrabOwner final : public PixDswobGrabHelperUser, public PixDswobPresenceLookup
{
public:
    // A skeleton with no channels of its own: nothing is borrowed from it. Its attach points below
    // attachPoints: point i at (i, 10, 0), turned a quarter about z.
    struct NoChannels final : PixAnimatableSkeleton
    {
        PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
        void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
        void setPosOriFlag(DinSlaveRequest*, u8) override {}
        PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
        int getAttachPoint(int which, Triple* position, FastOri* orientation, bool) override
        {
            // With attachPoints at its default 0 each index fails, and a failure leaves both
            // outputs untouched. With 2 points, index 1 answers (1, 10, 0) and returns 0, while
            // index 2 returns 1.
            if (which < 0 || which >= attachPoints)
                return 1;
            *position = Triple(which, 10, 0);
            *orientation = FastOri(0.0f, 0.0f, 0.70710678f, 0.70710678f);
            return 0;
        }
        int attachPoints = 0;
    };

    // Where an avatar's hand holds a carried object.
    struct Holder final : PixRovivPosOriContextSource
    {
        void* queryInterface(const StringId&, s32) override { return nullptr; }
        void positionAt(Triple* out, s64) override { *out = Triple(1, 2, 3); }
        // A unit rotation, as 0.36 + 0.64 = 1, and not the identity, so a pose taken from the hand
        // can be told from a default one.
        void orientationAt(FastOri* out, s64) override { *out = FastOri(0.0f, 0.0f, 0.6f, 0.8f); }
        s32 motionKindAt(s64) override { return 0; }
        bool flagAt(s64) override { return false; }
    };

    // One object wears several interfaces, each a separate base at its own address. Wherever a
    // face leaves as void*, it must first be converted to the base the caller will cast back to.
    struct Avatar final : PiWobPresence, PiWobAvatar, PiWobCarrier, PixSwobInventoryUser
    {
        explicit Avatar(u64 d) : id(d)
        {
            // The inventory is made even when useInventory is off, so a test can turn the flag on
            // later without any set-up.
            inventory = NewSwobInventory();
            inventory->setUser(this);
            inventory->setRunMode(RunModeOperating);
        }
        // The destructor body runs before the members are destroyed, so a call back to this user
        // during the deletion still finds them alive.
        ~Avatar() { inventory->deleteMe(); }
        // The inventory is owned here and keeps a pointer to this avatar; a copy would delete it
        // twice and leave it tied to the wrong user.
        Avatar(const Avatar&) = delete;
        Avatar& operator=(const Avatar&) = delete;

        // The flag is read on each call, so a change affects the next request, while a carrier
        // pointer handed out earlier stays what it was.
        PiWobCarrier* carrierFace() { return useInventory ? inventory->carrier() : static_cast<PiWobCarrier*>(this); }

        // PiWobPresence
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            if (index != -1)
                return nullptr;
            // The carrier has to be answered here, because queryInterface has no case of its own
            // for it. Other names are passed on.
            if (name == InterfaceStringId<PiWobCarrier>())
                return carrierFace();
            return queryInterface(name, index);
        }
        u64 presenceDoid() override { return id; }
        u64 presenceStep() override { return 4000; }
        int presencePositionAt(u64, Triple* p, double* radius) override
        {
            *p = position;
            *radius = 0.5;
            return 0;
        }
        Triple presencePosition() override { return position; }

        // PiWobAvatar, PiWobCarrier, PixSwobInventoryUser
        u64 doid() override { return id; }
        PiWobPresence* avatarMainPresence() override { return this; }
        int pilotMode() override { return mode; }
        // Gives each avatar a host of its own, 0x1007 for doid 7 and 0x1008 for doid 8, so a test
        // can tell whose host was used.
        u64 pilotHostAddr() override { return 0x1000 + id; }
        void privileges(u32 (&words)[2]) override
        {
            words[0] = privilegeWord;
            words[1] = 0;
        }
        // The end time doubles as the answer. With suspendedPrivilege 6 and suspendedUntil 50,
        // asking about 6 writes 50 and returns true; asking about 5 writes 0 and returns false. A
        // matching privilege whose end is 0 counts as not suspended.
        bool privilegeSuspended(int privilege, double* end) override
        {
            *end = privilege == suspendedPrivilege ? suspendedUntil : 0.0;
            return *end != 0.0;
        }
        char* name(char* buffer, u32 length) override
        {
            std::snprintf(buffer, length, "avatar %llu", static_cast<unsigned long long>(id));
            return buffer;
        }
        void* queryInterface(const StringId& name, s32 index) override
        {
            if (index != -1)
                return nullptr;
            if (name == InterfaceStringId<PiWobAvatar>())
                return static_cast<PiWobAvatar*>(this);
            if (name == InterfaceStringId<PixAnimatableSkeleton>() && hasSkeleton)
                return static_cast<PixAnimatableSkeleton*>(&skeleton);
            // Only whether the face is there counts.
            if (name == StringId(u"PixHumanoid") && humanoid)
                return this;
            if (name == InterfaceStringId<PixWobUiEventManager>())
                return uiEvents;
            // Compared last, so it cannot replace a face answered above, but it can supply one
            // that is switched off, such as the skeleton. moreFace is passed on as it is, so it
            // must already point to the interface the name stands for.
            if (moreName != nullptr && name == *moreName)
                return moreFace;
            return nullptr;
        }
        void* physicsPeer() override { return physicsPeerShown ? &peer : nullptr; }
        PiWobPresence* presence() override { return this; }
        bool carries(PiWobCarriable* carriable) override { return carrying.count(carriable) != 0; }
        void stepNotice(PiWobCarriable*, s64) override {}
        void beginCarrying(PiWobCarriable* carriable) override
        {
            // Beginning, ending, hiding and showing share this one list, which keeps their order
            // relative to each other. The set beside it holds an object once, however often it is
            // begun.
            told.push_back("begin");
            carrying.insert(carriable);
        }
        void endCarrying(PiWobCarriable* carriable) override
        {
            told.push_back("end");
            carrying.erase(carriable);
        }
        void hideCarriable(PiWobCarriable*, bool hidden) override { told.push_back(hidden ? "hide" : "show"); }
        bool carryingForDrop(PiWobCarriable*) override { return true; }
        bool reserved10() override { return false; }
        // Accepts whatever step is asked and offers dropTarget unturned; moving the drop means
        // changing that field.
        bool proposeDropPose(PiWobCarriable*, s64, Triple* p, FastOri* o, u32) override
        {
            *p = dropTarget;
            *o = FastOri::identity();
            return true;
        }
        // The cast fixes which base address goes into the void*, so that the receiver can use it
        // as a position and orientation source.
        void* holdingObject(PiWobCarriable*) override { return static_cast<PixRovivPosOriContextSource*>(&holder); }
        bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return inReach; }
        bool agreesToTake(PiWobCarriable*, s64) override { return true; }
        bool agreesToRelease(PiWobCarriable*, s64) override { return true; }

        u64 id;
        Triple position{0, 0, 0};
        Triple dropTarget{0, 0, 5};
        u32 privilegeWord = 0x40;
        // The one suspended privilege and its end (none by default).
        int suspendedPrivilege = -1;
        double suspendedUntil = 0.0;
        int mode = 0;
        bool inReach = true;
        bool hasSkeleton = false;
        bool humanoid = false;
        bool useInventory = false;
        // The carrier's input (null: it shows none).
        PixWobUiEventManager* uiEvents = nullptr;
        // One more face the avatar answers by name (none by default).
        const StringId* moreName = nullptr;
        void* moreFace = nullptr;
        NoChannels skeleton;
        Holder holder;
        int peer = 0;  // stands for the avatar's physics peer
        // Off for owners whose physics asks the peer: the stand-in is no peer.
        bool physicsPeerShown = true;
        std::set<PiWobCarriable*> carrying;
        std::vector<std::string> told;
        PoSwobInventory* inventory;
    };

    struct Local
    {
        u8 state;
        u64 carrier;
        bool skipped;
        bool operator==(const Local&) const = default;
    };
    struct Event
    {
        s64 step;
        int event;
        u64 carrier;
        bool operator==(const Event&) const = default;
    };

    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "ball");
        return buffer;
    }
    u64 doid() override { return 0x500; }
    // A negative override means follow the clock. With an override of 12 and the clock at 20, the
    // action step is 12 while the presentation step stays 20, which lets a test hold the two
    // apart.
    s64 actionStep() override { return actionStepOverride >= 0 ? actionStepOverride : clock->currentStepNumber; }
    s64 presentationStep() override { return clock->currentStepNumber; }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override { ++updates; }
    bool mayPickUp(s64, PiWobCarrier*) override { return allowPickUp; }
    bool mayDrop(s64, PiWobCarrier*) override { return allowDrop; }
    bool mayPutAway(s64, PiWobCarrier*) override { return allowPutAway; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return allowToHand; }
    bool dropPositionKnown(s64) override { return knowsDrop; }
    // Reuses the Event record, so the event number is a filler 0; only the step and the carrier
    // carry meaning in this list.
    void forcedIntoPossessions(s64 step, u64 carrier) override { forced.push_back({step, 0, carrier}); }
    void transitionEvent(s64 step, int event, u64 carrier) override
    {
        // The pose is asked from inside the notice, so the three drop fields show what the helper
        // knew at that moment and not after the call ended. A later event 1 overwrites them;
        // without a helper they keep their old values.
        events.push_back({step, event, carrier});
        if (event == 1 && helper)
            dropKnownAtEvent = helper->validDropPose(&dropAtEvent, &dropOriAtEvent);
    }
    void localStateChanged(u8 state, PiWobCarrier* carrier, bool skipped) override
    {
        // A null carrier is logged as 0.
        locals.push_back({state, carrier ? carrier->doid() : 0, skipped});
    }
    // Shifts the position by adjust and passes the orientation through. With adjust (0, 1, 0), a
    // hand pose at (1, 2, 3) becomes (1, 3, 3); the default changes nothing.
    void adjustCarriedPose(const Triple& p, const FastOri& o, Triple* outP, FastOri* outO) override
    {
        *outP = Triple(p.x() + adjust.x(), p.y() + adjust.y(), p.z() + adjust.z());
        *outO = o;
    }
    int positionAndSize(s64, Triple* position, double* size) override
    {
        *position = Triple(0, 0, 1);
        *size = 0.7;
        return 0;
    }
    // The position is written even when the answer is false, so the return value alone tells
    // whether it counts.
    bool menuTargetPosition(s64, Triple* position) override
    {
        *position = menuTarget;
        return menuTargetKnown;
    }
    PiWobPresence* findPresence(u64 doid) override
    {
        // An avatar listed in gone is only hidden from the look-up: the object stays alive,
        // earlier pointers to it still work, and erasing its doid brings it back.
        for (Avatar* a : {&first, &second})
            if (a->id == doid && gone.count(doid) == 0)
                return a;
        return nullptr;
    }

    // The local states seen from index on.
    std::vector<u8> statesFrom(size_t index) const
    {
        // A test can note locals.size() before an action and pass it here to see only what
        // followed. For logged states 1, 2, 3 and index 1 this gives 2, 3; an index at or past the
        // end gives an empty list.
        std::vector<u8> out;
        for (size_t i = index; i < locals.size(); ++i)
            out.push_back(locals[i].state);
        return out;
    }

    WobClock* clock = nullptr;
    // Borrowed like the clock and not deleted here; the test sets it after making the helper if it
    // wants the drop pose captured.
    DswobGrabHelper* helper = nullptr;
    s64 actionStepOverride = -1;
    bool allowPickUp = true;
    bool allowDrop = true;
    bool allowPutAway = true;
    bool allowToHand = true;
    bool knowsDrop = false;
    Triple adjust{0, 0, 0};
    // Where the floating menu's pick-up entry stands, when known.
    bool menuTargetKnown = false;
    Triple menuTarget{0, 0, 0};
    Avatar first{7};
    Avatar second{8};
    // Avatars no longer found by doid (they left).
    std::set<u64> gone;
    int updates = 0;
    std::vector<Local> locals;
    std::vector<Event> events;
    std::vector<Event> forced;
    bool dropKnownAtEvent = false;
    Triple dropAtEvent{0, 0, 0};
    FastOri dropOriAtEvent = FastOri::identity();
};
