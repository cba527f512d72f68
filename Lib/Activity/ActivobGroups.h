// The groups an activity zone holds from the group manager: the owner's buddies and ignores (by
// name and owner), the entry, manipulate and club members groups and the conversation's (by id).
// Each is held with the id or owner it was asked for and with the zone as its membership
// listener; a request that is due and neither held nor pending is started at the next fetch, and a
// group whose id or owner changed is let go first.
//
//     ActivobGroups groups(&events, root);      // root: the object whose domain the answers enter
//     groups.setManager(GetGroupManager(env));
//     groups.releaseChanged(wants);             // ids or owner changed
//     groups.retrieve(wants);                   // ask for what is due
//     groups.contains(ActivobGroupRole::Buddies, doid);
#pragma once

#include "Activity/ActivobEntryDecisions.h"
#include "Group/PoxGroupManager.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>

class PixGroup;
class PixRequest;

// What the zone hears of its groups.
class PixActivobGroupEvents
{
public:
    // The group arrived; the zone is its membership listener from now on.
    virtual void groupRetrieved(ActivobGroupRole role) = 0;
    // The request failed; the group is absent until the next fetch.
    virtual void groupFailed(ActivobGroupRole role) = 0;
    // The group was let go by the manager (deleted: removed by the group service); it is forgotten.
    virtual void groupLost(ActivobGroupRole role, bool deleted) = 0;
    virtual void groupMemberAdded(ActivobGroupRole role, u64 doid) = 0;
    virtual void groupMemberRemoved(ActivobGroupRole role, u64 doid) = 0;
    // A create or remove request of the manager completed.
    virtual void groupRequestCompleted() = 0;

protected:
    ~PixActivobGroupEvents() = default;
};

// What the zone wants held now.
struct ActivobGroupWants
{
    bool hostConnected = false;
    u64 owner = 0;
    u32 permissionType = ActivobAnyoneButIgnores;
    u64 entryGroupId = 0;
    u64 manipulateGroupId = 0;
    u64 clubMembersGroupId = 0;
};

class ActivobGroups final : public PixActivobGroupMembership
{
public:
    // fidObject: the object whose fault-isolation domain the manager's answers enter.
    ActivobGroups(PixActivobGroupEvents* events, const void* fidObject);
    ~ActivobGroups();
    ActivobGroups(const ActivobGroups&) = delete;
    ActivobGroups& operator=(const ActivobGroups&) = delete;

    void setManager(PixGroupManager* manager) { manager_ = manager; }
    PixGroupManager* manager() const { return manager_; }

    // Lets go of the groups asked for another id or owner than wanted: the manipulate group, the
    // owner's groups (with the club members group) when the owner changed, and the entry group
    // unless the type is "Group" with the same id. True when the owner's groups were let go for a
    // new owner (the club members group id is then stale).
    bool releaseChanged(const ActivobGroupWants& wants);
    // Asks for every group that is due and neither held nor pending (not the conversation's).
    void retrieve(const ActivobGroupWants& wants);
    // Asks for the group by id unless it is held or pending for that id.
    void requestById(ActivobGroupRole role, u64 id);
    // Cancels the request or lets the group go, and forgets the id it was for.
    void release(ActivobGroupRole role);
    void releaseAll();

    bool held(ActivobGroupRole role) override { return slot(role).group != nullptr; }
    bool contains(ActivobGroupRole role, u64 doid) override;
    bool pending(ActivobGroupRole role) const { return slot(role).request != nullptr; }
    // The id (or, for the owner's groups, the owner) the group was asked for; 0 when none.
    u64 requestedFor(ActivobGroupRole role) const { return slot(role).id; }
    PixGroup* group(ActivobGroupRole role) const { return slot(role).group; }
    // The owner the buddies and ignores were asked for (0: none).
    u64 rememberedOwner() const { return owner_; }

private:
    class Slot final : public PixGroupManagerRequester, public PixGroupUser
    {
    public:
        ActivobGroups* owner = nullptr;
        ActivobGroupRole role = ActivobGroupRole::Buddies;
        u64 id = 0;
        PixRequest* request = nullptr;
        PixGroup* group = nullptr;

        void onCreateGroupComplete(PixRequest*, PixGroup*) override;
        void onGetGroupComplete(PixRequest* request, PixGroup* group) override;
        void onRemoveGroupComplete(PixRequest*) override;
        StringId requesterName() override;
        void onGroupManagerRequestError(PixRequest* request, const WChar* text) override;
        void onMemberAdded(PixGroup* group, u64 doid) override;
        void onMemberRemoved(PixGroup* group, u64 doid) override;
        void onGroupRemoved(PixGroup* group, u64 groupId) override;
        void onGroupStopped(PixGroup* group, u64 groupId) override;
    };

    Slot& slot(ActivobGroupRole role) { return slots_[static_cast<unsigned>(role)]; }
    const Slot& slot(ActivobGroupRole role) const { return slots_[static_cast<unsigned>(role)]; }
    void start(Slot& s, PixRequest* request, u64 id);
    void forgetOwnerWhenUnused();
    void lost(Slot& s, bool deleted);

    PixActivobGroupEvents* events_;
    const void* fidObject_;
    PixGroupManager* manager_ = nullptr;
    std::array<Slot, ActivobGroupRoleCount> slots_{};
    u64 owner_ = 0;
};
