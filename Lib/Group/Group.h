// Groups: named, owned sets of avatar doids kept by the group service (buddies, ignored and
// watched avatars, member lists of other features). A PoxGroup holds one group's settings and
// members, tells its local users and its remote connection points of every change and asks the
// group service to add or remove members.
//
//     PoxGroup* g = NewGroup();            // Frozen; the group manager configures and starts it
//     g->setGroupId(id); g->setEventQueue(queue); ...
//     g->setRunMode(RunModeOperating);
//     g->pixGroup()->addGroupUser(user);   // user hears of member changes inside its own domain
#pragma once

#include "GroupMessage/GroupMessage.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAvManClient;
class PixAvManClientXmlUser;
class PixRequest;
class PixRequester;
class PoPrintableTbufChain;
class PoTbufChain;
class PoxAvManClientFactory;

constexpr u64 GroupIdNull = 0;
constexpr u64 GroupIdWithGroupContainingEveryone = 6;
constexpr u64 GroupIdWithGroupContainingNoone = 7;
// Code units of a group name buffer, terminator included.
constexpr int GroupNameMaxLength = 192;
// Code units a group keeps of its name and type.
constexpr int GroupTextUnits = 31;
// Doids per AddMember message when a connection point is synchronised.
constexpr int GroupSyncBatchDoids = 200;
// Seconds between a group's checks whether anybody still uses it.
constexpr double GroupPurgeCheckSeconds = 180.0;

class PixGroup;

// A local user of a group; every call runs inside the user's fault-isolation domain.
class PixGroupUser
{
public:
    virtual void onMemberAdded(PixGroup* group, u64 doid) = 0;
    virtual void onMemberRemoved(PixGroup* group, u64 doid) = 0;
    virtual void onGroupRemoved(PixGroup* group, u64 groupId) = 0;
    virtual void onGroupStopped(PixGroup* group, u64 groupId) = 0;

protected:
    ~PixGroupUser() = default;
};

// The face of a group that scripts see (type "PixZsGroup").
class PixZsGroup
{
public:
    // Null for a group without a name.
    virtual const WChar* name() = 0;
    virtual int memberCount() = 0;
    virtual bool member(u64 doid) = 0;

protected:
    ~PixZsGroup() = default;
};

class PixGroup
{
public:
    virtual const GroupSettings& groupSettings() = 0;
    virtual u64 groupId() = 0;
    virtual const WChar* groupName() = 0;
    virtual u64 groupOwner() = 0;
    virtual const WChar* groupType() = 0;
    virtual void addGroupUser(PixGroupUser* user) = 0;
    // When the last entry leaves, the group schedules its purge check.
    virtual void removeGroupUser(PixGroupUser* user) = 0;
    virtual u32 memberCount() = 0;
    // 0 when the index is out of range.
    virtual u64 nthMember(u32 index) = 0;
    virtual bool isMember(u64 doid) = 0;
    // Requests to the group service; the caller starts them. The members change only through the
    // group messages that follow.
    virtual PixRequest* addMember(u64 authDoid, u64 doid, PixRequester* requester) = 0;
    virtual PixRequest* removeMember(u64 authDoid, u64 doid, PixRequester* requester) = 0;
    virtual PixZsGroup* scriptInterface(const char* typeName) = 0;

protected:
    ~PixGroup() = default;
};

// Who else holds a copy of the group: other hosts or clients, by doid and host address.
class PixGroupInterestList
{
public:
    virtual void addMemberLocally(u64 doid) = 0;
    virtual void removeMemberLocally(u64 doid) = 0;
    // Synchronises the connection point at once when the group is valid, else when it becomes so.
    virtual void addConnectionPointInterest(u64 hostAddr, u64 connectionPointDoid) = 0;
    virtual void removeConnectionPointInterest(u64 hostAddr, u64 connectionPointDoid) = 0;
    virtual bool hasConnectionPointInterest(u64 hostAddr, u64 connectionPointDoid) = 0;

protected:
    ~PixGroupInterestList() = default;
};

// Sends a group message to a connection point; takes the message.
class PixGroupMessageSender
{
public:
    virtual void sendGroupMessage(GroupMessage* message, u64 hostAddr, u64 doid) = 0;

protected:
    ~PixGroupMessageSender() = default;
};

// Told when a group's purge check finds that nobody uses it.
class PixGroupUsageRecipient
{
public:
    virtual void onGroupUnused(PixGroup* group) = 0;

protected:
    ~PixGroupUsageRecipient() = default;
};

class PoxGroup : public RunModeMixIn
{
public:
    virtual void setGroupId(u64 id) = 0;
    // Cut to GroupTextUnits code units.
    virtual void setGroupName(const WChar* name) = 0;
    virtual void setGroupType(const WChar* type) = 0;
    // Member requests then go to the host of the group.
    virtual void setRouteToGroupHome(bool on) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setGroupMessageSender(PixGroupMessageSender* sender) = 0;
    virtual void setGroupUsageRecipient(PixGroupUsageRecipient* recipient) = 0;
    // Takes the group service's answer (UTF-16 XML text in the chain, which it takes).
    virtual void loadFromXml(PoTbufChain* chain) = 0;
    // Applies a group message and releases it; GroupRemoved and GroupPurged release the group.
    virtual void receiveGroupMessage(GroupMessage* message) = 0;
    // Id, settings and members are known.
    virtual bool isValidGroup() = 0;
    virtual void noteUsed() = 0;
    virtual void writeStatusXml(PoPrintableTbufChain* out) = 0;
    virtual void logGroupInfo() = 0;
    virtual PixGroup* pixGroup() = 0;
    virtual PixGroupInterestList* interestList() = 0;
};

ZAMTA_NETCLIENT_API PoxGroup* NewGroup();

// --- Requests to the group service ("Group"); the caller starts the returned client ---

ZAMTA_NETCLIENT_API PixAvManClient* NewCreateGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user,
                                                         u64 authDoid, u64 ownerDoid, const WChar* name,
                                                         const WChar* type, const GroupSettings& settings);
ZAMTA_NETCLIENT_API PixAvManClient* NewRemoveGroupClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user,
                                                         u64 authDoid, u64 groupId);
ZAMTA_NETCLIENT_API PixAvManClient* NewGetGroupByIdClient(PoxAvManClientFactory* factory, PixAvManClientXmlUser* user,
                                                          u64 authDoid, u64 groupId);
ZAMTA_NETCLIENT_API PixAvManClient* NewAddMemberToGroupClient(PoxAvManClientFactory* factory,
                                                              PixAvManClientXmlUser* user, u64 authDoid, u64 groupId,
                                                              u64 doid);
ZAMTA_NETCLIENT_API PixAvManClient* NewRemoveMemberFromGroupClient(PoxAvManClientFactory* factory,
                                                                   PixAvManClientXmlUser* user, u64 authDoid,
                                                                   u64 groupId, u64 doid);

// --- Names of per-avatar groups: into a buffer of GroupNameMaxLength units (returned), or into a
// new buffer of that size that the caller releases with zamta_free ---

ZAMTA_NETCLIENT_API WChar* GenerateBuddyGroupName(u64 doid, WChar* buffer);
ZAMTA_NETCLIENT_API WChar* GenerateIgnoreGroupName(u64 doid, WChar* buffer);
ZAMTA_NETCLIENT_API WChar* GenerateWatchedGroupName(u64 doid, WChar* buffer);
ZAMTA_NETCLIENT_API WChar* GenerateBuddyGroupName(u64 doid);
ZAMTA_NETCLIENT_API WChar* GenerateIgnoreGroupName(u64 doid);
ZAMTA_NETCLIENT_API WChar* GenerateWatchedGroupName(u64 doid);

// Doids 1 to 999,999.
ZAMTA_NETCLIENT_API bool DoidIsAdministrator(u64 doid);
