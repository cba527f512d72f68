/*
 * Keeps one slot per group role and moves it from idle to requested to held, passing arrivals,
 * losses and member changes on to the events object. Each slot is itself the listener given to the
 * group manager and to the group, so answers land where the state is. As retrieve fills only idle
 * slots, releaseChanged has to run first for a changed id or owner to take effect. The owner is
 * remembered separately, because the buddy and ignore groups are looked up by name for that owner.
 */
#include "Activity/ActivobGroups.h"

#include "Fid/Fid.h"
#include "Group/Group.h"
#include "LogApi/Log.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Activity");

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

bool OwnersGroup(ActivobGroupRole role)
{
    return role == ActivobGroupRole::Buddies || role == ActivobGroupRole::Ignores;
}

}  // namespace

// The slots point back to this object and are registered with the manager and the groups, so it
// must stay at its address while any slot is in use.
ActivobGroups::ActivobGroups(PixActivobGroupEvents* events, const void* fidObject)
    : events_(events), fidObject_(fidObject)
{
    for (unsigned i = 0; i < ActivobGroupRoleCount; ++i) {
        slots_[i].owner = this;
        slots_[i].role = static_cast<ActivobGroupRole>(i);
    }
}

ActivobGroups::~ActivobGroups()
{
    // Cancels open requests and unregisters the slots, so that no group is left with a pointer to
    // a destroyed listener.
    releaseAll();
}

bool ActivobGroups::contains(ActivobGroupRole role, u64 doid)
{
    // A group still being fetched also answers false, so a caller who must tell "not a member"
    // from "not known yet" has to ask whether the group is held.
    PixGroup* g = slot(role).group;
    return g != nullptr && g->isMember(doid);
}

void ActivobGroups::start(Slot& s, PixRequest* request, u64 id)
{
    // The slot stays idle when no request was made, so a later retrieve tries again.
    if (request == nullptr)
        return;
    // Recorded before the start, since an answer arriving during startRequest is accepted only if
    // it matches the slot's request.
    s.request = request;
    s.id = id;
    request->startRequest();
}

void ActivobGroups::release(ActivobGroupRole role)
{
    Slot& s = slot(role);
    if (s.request != nullptr) {
        PixRequest* r = s.request;
        // Cleared before the cancel, so that an answer given from within cancelRequest no longer
        // matches and raises no event.
        s.request = nullptr;
        r->cancelRequest();
    }
    if (s.group != nullptr) {
        s.group->removeGroupUser(&s);
        s.group = nullptr;
    }
    s.id = 0;
}

void ActivobGroups::releaseAll()
{
    for (unsigned i = 0; i < ActivobGroupRoleCount; ++i)
        release(static_cast<ActivobGroupRole>(i));
    // release leaves the owner alone, so it is reset here.
    owner_ = 0;
}

bool ActivobGroups::releaseChanged(const ActivobGroupWants& wants)
{
    // A wanted id of 0 differs from the id of any busy slot, so it lets the group go too.
    Slot& manipulate = slot(ActivobGroupRole::Manipulate);
    if ((manipulate.request != nullptr || manipulate.group != nullptr) && manipulate.id != wants.manipulateGroupId)
        release(ActivobGroupRole::Manipulate);
    bool ownerChanged = false;
    // While the host is not connected the owner's groups are kept, even if the wanted owner
    // differs. The result is true only for a change of owner, not for the other releases.
    if (wants.hostConnected && owner_ != 0 && owner_ != wants.owner) {
        release(ActivobGroupRole::Buddies);
        release(ActivobGroupRole::ClubMembers);
        release(ActivobGroupRole::Ignores);
        owner_ = 0;
        ownerChanged = true;
    }
    const Slot& entry = slot(ActivobGroupRole::Entry);
    // The entry group matters only for the group permission type, so another type drops it even
    // when the id is unchanged.
    if ((entry.request != nullptr || entry.group != nullptr) &&
        (entry.id != wants.entryGroupId || wants.permissionType != ActivobGroup))
        release(ActivobGroupRole::Entry);
    // A club members group asked for another id than the club now names is let go as well.
    const Slot& club = slot(ActivobGroupRole::ClubMembers);
    if ((club.request != nullptr || club.group != nullptr) && club.id != wants.clubMembersGroupId)
        release(ActivobGroupRole::ClubMembers);
    return ownerChanged;
}

void ActivobGroups::retrieve(const ActivobGroupWants& wants)
{
    if (manager_ == nullptr)
        return;
    // A busy slot is skipped, which makes repeated calls harmless: they ask only for what is
    // absent. The Conversation role is not fetched here.
    const auto idle = [this](ActivobGroupRole role) {
        const Slot& s = slot(role);
        return s.request == nullptr && s.group == nullptr;
    };
    if (wants.hostConnected && wants.owner != 0 && wants.owner != 1) {
        WChar name[GroupNameMaxLength];
        if (idle(ActivobGroupRole::Buddies)) {
            // Set before the request starts, so that a failure reported during the start can still
            // clear it.
            owner_ = wants.owner;
            start(slot(ActivobGroupRole::Buddies),
                  manager_->getGroupByName(GenerateBuddyGroupName(wants.owner, name), wants.owner,
                                           &slot(ActivobGroupRole::Buddies)),
                  wants.owner);
        }
        if (idle(ActivobGroupRole::Ignores)) {
            owner_ = wants.owner;
            start(slot(ActivobGroupRole::Ignores),
                  manager_->getGroupByName(GenerateIgnoreGroupName(wants.owner, name), wants.owner,
                                           &slot(ActivobGroupRole::Ignores)),
                  wants.owner);
        }
    }
    if (wants.hostConnected && wants.clubMembersGroupId != 0)
        requestById(ActivobGroupRole::ClubMembers, wants.clubMembersGroupId);
    if (wants.permissionType == ActivobGroup && wants.entryGroupId != 0)
        requestById(ActivobGroupRole::Entry, wants.entryGroupId);
    if (wants.manipulateGroupId != 0)
        requestById(ActivobGroupRole::Manipulate, wants.manipulateGroupId);
}

void ActivobGroups::requestById(ActivobGroupRole role, u64 id)
{
    Slot& s = slot(role);
    // A busy slot is left as it is even if it was asked for another id; release it first to
    // switch.
    if (manager_ == nullptr || id == 0 || s.request != nullptr || s.group != nullptr)
        return;
    start(s, manager_->getGroupById(id, &s), id);
}

// The owner is remembered while one of the owner's groups is held or asked for.
void ActivobGroups::forgetOwnerWhenUnused()
{
    // The club members group does not count here, although a change of owner releases it as well.
    for (ActivobGroupRole role : {ActivobGroupRole::Buddies, ActivobGroupRole::Ignores}) {
        const Slot& s = slot(role);
        if (s.request != nullptr || s.group != nullptr)
            return;
    }
    owner_ = 0;
}

void ActivobGroups::lost(Slot& s, bool deleted)
{
    // The slot is idle before the event goes out, so a handler may ask for the group again at
    // once. Unregistering from the group is left to the caller.
    s.group = nullptr;
    s.id = 0;
    if (OwnersGroup(s.role))
        forgetOwnerWhenUnused();
    events_->groupLost(s.role, deleted);
}

// --- the manager's answers and the groups' notices ---------------------------------------------

void ActivobGroups::Slot::onCreateGroupComplete(PixRequest*, PixGroup*)
{
    FidInnerScope inside(owner->fidObject_);
    owner->events_->groupRequestCompleted();
}

void ActivobGroups::Slot::onGetGroupComplete(PixRequest* answered, PixGroup* arrived)
{
    FidInnerScope inside(owner->fidObject_);
    // Drops a late answer to a request that was cancelled or replaced in the meantime.
    if (answered != request)
        return;
    if (arrived == nullptr) {
        // Must come before request is cleared, because the error handler ignores anything but the
        // current request.
        onGroupManagerRequestError(answered, u"no group");
        return;
    }
    request = nullptr;
    // Set before registering, so that member notices sent during addGroupUser already match this
    // slot.
    group = arrived;
    group->addGroupUser(this);
    owner->events_->groupRetrieved(role);
}

void ActivobGroups::Slot::onRemoveGroupComplete(PixRequest*)
{
    FidInnerScope inside(owner->fidObject_);
    owner->events_->groupRequestCompleted();
}

StringId ActivobGroups::Slot::requesterName()
{
    return StringId(u"ActivobRoot");
}

void ActivobGroups::Slot::onGroupManagerRequestError(PixRequest* failed, const WChar* text)
{
    FidInnerScope inside(owner->fidObject_);
    if (failed != request)
        return;
    // Logged before id is cleared. For buddies and ignores the number is the owner's doid, not a
    // group id.
    ZLOG(sLog, 3, u"ActivobRoot: group request for %llu failed: %s\n", Ull(id), text != nullptr ? text : u"");
    request = nullptr;
    id = 0;
    if (OwnersGroup(role))
        owner->forgetOwnerWhenUnused();
    owner->events_->groupFailed(role);
}

void ActivobGroups::Slot::onMemberAdded(PixGroup* changed, u64 doid)
{
    FidInnerScope inside(owner->fidObject_);
    if (changed == group)
        owner->events_->groupMemberAdded(role, doid);
}

void ActivobGroups::Slot::onMemberRemoved(PixGroup* changed, u64 doid)
{
    FidInnerScope inside(owner->fidObject_);
    if (changed == group)
        owner->events_->groupMemberRemoved(role, doid);
}

// Removed by the group service: the group is going away and keeps no users.
void ActivobGroups::Slot::onGroupRemoved(PixGroup* removed, u64)
{
    FidInnerScope inside(owner->fidObject_);
    if (removed != group)
        return;
    // Only the conversation's group is reported as deleted; the other roles report a plain loss.
    owner->lost(*this, role == ActivobGroupRole::Conversation);
}

// Purged by the manager: let go, asked for again at the next fetch.
void ActivobGroups::Slot::onGroupStopped(PixGroup* stopped, u64)
{
    FidInnerScope inside(owner->fidObject_);
    if (stopped != group)
        return;
    // Unregistered first, since lost clears the group pointer.
    group->removeGroupUser(this);
    owner->lost(*this, false);
}
