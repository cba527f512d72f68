// An avatar that carries animated objects, found on both copies of a product pair by its doid:
// its presence, avatar (with the carry privilege) and carrier faces, a hand a metre above it, its
// skeleton face with humanoid points at fixed world places, (as a humanoid) attach points and a UI event manager when given one. Helpers pick an object up, put
// it down and read who carries it.
#pragma once

#include "Animob/AnimobRootFaces.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobUiSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"

#include "AnimobProductRig.h"

#include <ostream>
#include <set>
#include <string>
#include <vector>

// A humanoid's skeleton with no channels of its own: its attach point i lies at (0.5 + i, 6000001.5, 0).
struct AnimobAttachPointSkeleton final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    int getAttachPoint(int which, Triple* position, FastOri* orientation, bool) override
    {
        if (which < 0 || which >= 14) return 1;
        *position = Triple(0.5 + which, 6000001.5, 0.0);
        *orientation = FastOri::identity();
        return 0;
    }
};

struct AnimobCarryingAvatar final : DirectDoidDiraMap,
                                    PixAv3AnimatableSkeleton,
                                    PiWobPresence,
                                    PiWobAvatar,
                                    PiWobCarrier,
                                    PixRovivPosOriContextSource
{
    explicit AnimobCarryingAvatar(u64 doid) : id(doid) {}
    AnimobCarryingAvatar(const AnimobCarryingAvatar&) = delete;
    AnimobCarryingAvatar& operator=(const AnimobCarryingAvatar&) = delete;

    // Installs the avatar as an environment's doid map. The objects' content view providers keep
    // the map they first found, and an object that stops looks up who carries it: declare the
    // avatar before the objects and their environments, so that it outlives them.
    void offerIn(PixEnvironment* environment)
    {
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(this), true);
    }

    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid != id) return nullptr;
        if (name == InterfaceStringId<PiWobPresence>()) return static_cast<PiWobPresence*>(this);
        if (name == InterfaceStringId<PixAv3AnimatableSkeleton>()) return static_cast<PixAv3AnimatableSkeleton*>(this);
        return nullptr;
    }

    // PixAv3AnimatableSkeleton
    u64 ownerDoid() override { return id; }
    int humanoidPointIndex(const WChar* name) override
    {
        for (size_t i = 0; i < pointNames.size(); ++i)
            if (name != nullptr && pointNames[i] == name) return static_cast<int>(i);
        return -1;
    }
    bool humanoidPointWorld(int point, Triple* position, FastOri* orientation) override
    {
        if (point < 0 || static_cast<size_t>(point) >= pointNames.size()) return false;
        *position = points[static_cast<size_t>(point)];
        *orientation = FastOri::identity();
        return true;
    }
    bool stateAtStep(s64, Triple*, FastOri*) override { return false; }

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index != -1) return nullptr;
        if (name == InterfaceStringId<PiWobCarrier>()) return static_cast<PiWobCarrier*>(this);
        return queryInterface(name, index);
    }
    u64 presenceDoid() override { return id; }
    u64 presenceStep() override { return 0; }
    int presencePositionAt(u64, Triple* p, double* radius) override
    {
        *p = position;
        *radius = 0.5;
        return 0;
    }
    Triple presencePosition() override { return position; }

    // PiWobAvatar and PiWobCarrier: it may carry (0x40), reaches everything, holds in its hand.
    u64 doid() override { return id; }
    PiWobPresence* avatarMainPresence() override { return this; }
    int pilotMode() override { return 2; }
    u64 pilotHostAddr() override { return 0x1000 + id; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = privilegeWord;
        words[1] = 0;
    }
    void* queryInterface(const StringId& name, s32 index) override
    {
        if (index != -1) return nullptr;
        if (name == InterfaceStringId<PiWobAvatar>()) return static_cast<PiWobAvatar*>(this);
        if (name == InterfaceStringId<PixWobUiEventManager>()) return uiEvents;
        // Only whether the face is there counts.
        if (humanoid && name == StringId(u"PixHumanoid")) return this;
        if (humanoid && name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(&attachPoints);
        return nullptr;
    }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return this; }
    bool carries(PiWobCarriable* carriable) override { return carrying.count(carriable) != 0; }
    void stepNotice(PiWobCarriable*, s64) override {}
    void beginCarrying(PiWobCarriable* carriable) override { carrying.insert(carriable); }
    void endCarrying(PiWobCarriable* carriable) override { carrying.erase(carriable); }
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool carryingForDrop(PiWobCarriable*) override { return true; }
    bool reserved10() override { return false; }
    bool proposeDropPose(PiWobCarriable*, s64, Triple* p, FastOri* o, u32) override
    {
        *p = dropAt;
        *o = FastOri::identity();
        return true;
    }
    void* holdingObject(PiWobCarriable*) override { return static_cast<PixRovivPosOriContextSource*>(this); }
    bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return true; }
    bool agreesToTake(PiWobCarriable*, s64) override { return true; }
    bool agreesToRelease(PiWobCarriable*, s64) override { return true; }

    // PixRovivPosOriContextSource: the hand, a metre above the avatar.
    void positionAt(Triple* out, s64) override { *out = Triple(position.x(), position.y() + 1.0, position.z()); }
    void orientationAt(FastOri* out, s64) override { *out = FastOri::identity(); }
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }

    u64 id;
    // Beside the objects the product rigs place at (0, 6000000, 0).
    Triple position{0.5, 6000000.0, 0.0};
    Triple dropAt{0.5, 6000000.0, 0.5};
    u32 privilegeWord = 0x40;
    // A humanoid offers its skeleton's attach points.
    bool humanoid = false;
    AnimobAttachPointSkeleton attachPoints;
    // The avatar's UI event manager, which a tool in its hand engages (none unless set).
    PixWobUiEventManager* uiEvents = nullptr;
    std::set<PiWobCarriable*> carrying;
    std::vector<std::u16string> pointNames{u"Head", u"LeftHand", u"RightHand"};
    std::vector<Triple> points{Triple(0.5, 6000001.8, 0), Triple(0.2, 6000001.0, 0.2), Triple(0.8, 6000001.0, 0.2)};
};

inline PiWobCarriable* AnimobCarriable(AnimalRootObject* object)
{
    return static_cast<PiWobCarriable*>(object->dira()->getInterface(InterfaceStringId<PiWobCarriable>(), 0));
}

// The carrier (the possessor) and the carry state (1 free, 3 in the hand, 2 put away) a copy
// reports at its physics step.
struct AnimobCarry
{
    u64 carrier;
    u32 state;
    bool operator==(const AnimobCarry&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const AnimobCarry& c)
{
    return out << "carrier " << c.carrier << " state " << c.state;
}
inline AnimobCarry AnimobCarryOf(AnimalRootObject* object)
{
    return {object->faces()->possessorDoid(), object->root()->carryState()};
}

// The avatar asks the clone (its copy) to pick the object up or put it down; what the clone sends
// reaches the source of truth from the avatar (or from the sender the host names), and the steps run.
template <class Animob>
void AnimobCarryRequest(AnimobProductPair<Animob>& pair, u64 avatar, bool pickUp, int steps = 40, u64 sender = 0)
{
    const size_t before = pair.clone.entry.deves.size();
    PiWobCarriable* carriable = AnimobCarriable(pair.clone.copy.object);
    ASSERT_NE(carriable, nullptr);
    if (pickUp)
        carriable->requestPickUp(avatar);
    else
        carriable->requestDrop(avatar);
    pair.host.step();
    for (size_t i = before; i < pair.clone.entry.deves.size(); ++i)
        pair.relay.requests.push_back({sender != 0 ? sender : avatar, pair.clone.entry.deves[i]});
    for (int i = 0; i < steps; ++i) pair.host.step();
}
