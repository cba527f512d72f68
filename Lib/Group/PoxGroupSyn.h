// A handle through which code that runs step by step (a fiber, a chain of task requests) works
// with one group: every operation is a task request that the caller starts and waits for; once it
// has completed, the accessors show the group's state.
//
//     PoxGroupSyn syn(manager, groupId);
//     WaitFor(syn.initGroup());                  // status() is GroupStatusHaveGroup or NoGroup
//     bool member = false;
//     WaitFor(syn.isMember(doid, &member));
#pragma once

#include "Group/Group.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGroupManager;
class PixTaskRequest;
class ToidHashTable;

// Code units a handle keeps of a group's name and type.
constexpr int GroupSynTextUnits = GroupNameMaxLength - 1;

class ZAMTA_NETCLIENT_API PoxGroupSyn
{
public:
    enum GroupStatus
    {
        GroupStatusUnknown = 0,
        GroupStatusNoGroup = 1,
        GroupStatusHaveGroup = 2,
    };

    explicit PoxGroupSyn(PixGroupManager* manager);
    PoxGroupSyn(PixGroupManager* manager, u64 groupId);
    PoxGroupSyn(PixGroupManager* manager, u64 ownerDoid, const WChar* groupName);
    ~PoxGroupSyn();
    PoxGroupSyn(const PoxGroupSyn&) = delete;
    PoxGroupSyn& operator=(const PoxGroupSyn&) = delete;

    // The doid that member changes are made for.
    void setAuthDoid(u64 doid);
    u64 authDoid() const;

    GroupStatus status() const;
    u64 groupId() const;
    const WChar* groupName() const;
    const WChar* groupType() const;
    const GroupSettings& groupSettings() const;
    u64 groupOwner() const;

    // The whole-group task request (one per handle), set to load, create or delete the group. A
    // group that does not exist is an answer (status GroupStatusNoGroup), not an error; a failed
    // create or delete reports error code 1.
    PixTaskRequest* initGroup();
    PixTaskRequest* createGroup(const WChar* name, const WChar* type, const GroupSettings& settings);
    PixTaskRequest* deleteGroup();

    // Member operations: at most one per handle at a time. A group not loaded yet is loaded first.
    // Errors: 2 the service refused the addition, 3 the removal, 4 no group to add to.
    PixTaskRequest* addMember(u64 doid);
    PixTaskRequest* removeMember(u64 doid);
    PixTaskRequest* isMember(u64 doid, bool* result);
    // Adds every member to the table, in the group's order.
    PixTaskRequest* getAllMembers(ToidHashTable* table);

    class Shared;

private:
    Shared* shared_;
};
