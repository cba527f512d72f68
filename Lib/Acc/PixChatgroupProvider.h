// Chat groups: a prop that seats conversing avatars (the provider) and the avatars in it (the
// participants), each found through its object's interface query.
//
//     auto* group = static_cast<PixChatgroupProvider*>(prop->getInterface(InterfaceStringId<PixChatgroupProvider>(), -1));
//     group->requestJoin(participant, 1);     // seated in the first free slot on the source of truth
//     group->participantCount();              // the places in use
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAnimatableSkeleton;
class PixChatgroupProvider;

// Judges where a chat prop would stand between conversing avatars.
class PixChatgroupPlacementChecker
{
public:
    // 0 when the area (the prop's no-prop area) is free; 3 when blocked, with the shift that frees
    // it in correction; anything else refuses the placement.
    virtual int checkArea(const Triple& centre, double radius, Triple* correction) = 0;

protected:
    ~PixChatgroupPlacementChecker() = default;
};

// An avatar as a member of a chat group.
class PixChatgroupParticipant
{
public:
    virtual u64 participantDoid() = 0;
    // The avatar's skeleton (its control channels), null without one.
    virtual PixAnimatableSkeleton* participantSkeleton() = 0;
    // Where the avatar stands now; false while that is not known.
    virtual bool participantPose(Triple* position, FastOri* orientation) = 0;
    // False while the avatar is about to be moved elsewhere (a teleport pending): it does not join.
    virtual bool participantMayJoin() = 0;
    // The group turned the avatar away as full: unless the group is the one it last tried and has
    // been full only since before that try, or the group already seats it, the user is told the
    // group is full (and a fact is sent).
    virtual void chatgroupFull(PixChatgroupProvider* group) = 0;
    // The height the avatar keeps above the floor while it stands in a group; false when it has
    // none of its own.
    virtual bool participantHeight(double* height) = 0;
    // The group that seated the avatar.
    virtual void setChatgroupProvider(PixChatgroupProvider* provider) = 0;
    // How fast the avatar is moving: the absolute value of its step rate at its last step, 0 when
    // it has none.
    virtual double participantMotion() = 0;

protected:
    ~PixChatgroupParticipant() = default;
};

// A chat group placed in the world (a chat prop), as its object's interface query answers it.
class PixChatgroupProvider
{
public:
    // The conversation state: 0 not running, 1 empty on a clone, 2 empty on the source of truth
    // (placeBetween first), 3 partly occupied, 4 full but joining, 5 full and seated, 6 partly
    // occupied and every taken slot still joining.
    virtual int chatgroupState() = 0;
    // Whether the avatar holds a place in the group.
    virtual bool isChatgroupMember(u64 doid) = 0;
    virtual u64 chatgroupDoid() = 0;
    virtual const WChar* chatgroupName() = 0;
    // Places the prop between two avatars starting a conversation (its pose into position and
    // orientation): 0 placed, else a refusal (the checker may be null).
    virtual int placeBetween(PixChatgroupParticipant* a, PixChatgroupParticipant* b, PixChatgroupPlacementChecker* checker,
                             Triple* position, FastOri* orientation) = 0;
    // Moves the prop's object to that pose: 0 done, 1 refused.
    virtual int placeOwner(const Triple& position, const FastOri& orientation) = 0;
    // The prop's centre and radius, and its no-prop area: 0 while a conversation goes on, else 1
    // with nothing written.
    virtual int conversationCentre(Triple* centre, double* radius) = 0;
    virtual int noPropArea(Triple* centre, double* radius) = 0;
    // Asks the source of truth to seat the participant's avatar in the first slot that takes it,
    // delay steps later.
    virtual void requestJoin(PixChatgroupParticipant* participant, u32 delay) = 0;
    // Asks the source of truth to free the participant's slot; nothing when it holds none.
    virtual void requestLeave(PixChatgroupParticipant* participant) = 0;
    // The platform time since when every slot is taken and seated, 0 while not.
    virtual double fullSince() = 0;
    // The places in use, and the participant at place j of them (null when its avatar has no
    // participant face).
    virtual u32 participantCount() = 0;
    virtual PixChatgroupParticipant* nthParticipant(u32 place) = 0;
    virtual bool isParticipant(PixChatgroupParticipant* participant) = 0;
    virtual u32 slotCount() = 0;

protected:
    ~PixChatgroupProvider() = default;
};
