// The group manager: the one place in a process through which groups are created, loaded, found
// and removed. It caches groups, loads them from the group service (host mode) or over the
// persistent channel from the host that owns them (control id Group), keeps the copies that
// other connection points hold up to date, and drops groups nobody uses.
//
//     PoxGroupManager* m = NewGroupManager();       // Frozen
//     m->setAvManClientFactory(factory); m->setEventQueue(queue);
//     m->setEtpServiceManager(services); m->setMode(GroupManagerModeClient);
//     SetGroupManager(env, m->groupManager());
//     m->setRunMode(RunModeOperating);              // offers itself to every channel connection
#pragma once

#include "Group/Group.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDobHomeService;
class PixEtpConnectionManager;
class PixEtpServiceManager;
class PixScriptEngine;
class PixTaskRequest;
class ScriptValue;

enum GroupManagerMode
{
    GroupManagerModeNull = 0,
    GroupManagerModeHost = 2,
    GroupManagerModeClient = 4,
};

enum GroupManagerGroupInfoState
{
    GroupManagerGroupInfoStateNull = 0,
    GroupManagerGroupInfoStateLoadingFromGroupService = 1,
    GroupManagerGroupInfoStateLoadingFromEtp = 2,
    GroupManagerGroupInfoStateGettingDobHome = 3,
    GroupManagerGroupInfoStateGroupLoaded = 4,
    GroupManagerGroupInfoStateGroupLoadingError = 5,
};

enum GroupManagerRequestState
{
    GroupManagerRequestStateNull = 0,
    GroupManagerRequestStateCreateGroupStep1 = 1,
    GroupManagerRequestStateCreateGroupStep2 = 2,
    GroupManagerRequestStateGetGroupStep1 = 3,
    GroupManagerRequestStateRemoveGroupStep1 = 4,
};

// Receives the outcome of a group manager request, inside its own fault-isolation domain.
class PixGroupManagerRequester
{
public:
    virtual void onCreateGroupComplete(PixRequest* request, PixGroup* group) = 0;
    virtual void onGetGroupComplete(PixRequest* request, PixGroup* group) = 0;
    virtual void onRemoveGroupComplete(PixRequest* request) = 0;
    virtual StringId requesterName() = 0;
    virtual void onGroupManagerRequestError(PixRequest* request, const WChar* text) = 0;

protected:
    ~PixGroupManagerRequester() = default;
};

// Each request form returns a new request that the caller starts; it reports once and then frees
// itself (cancelRequest frees it without a report).
class PixGroupManager
{
public:
    virtual PixRequest* createGroup(const WChar* name, const WChar* type, const GroupSettings& settings,
                                    PixGroupManagerRequester* requester) = 0;
    // Task forms: store the group in *out and complete; an error reports code 0 with its text.
    virtual PixTaskRequest* getGroupTaskByName(const WChar* name, u64 ownerDoid, PixGroup** out) = 0;
    virtual PixRequest* getGroupByName(const WChar* name, u64 ownerDoid, PixGroupManagerRequester* requester) = 0;
    virtual PixTaskRequest* getGroupTaskById(u64 groupId, PixGroup** out) = 0;
    virtual PixRequest* getGroupById(u64 groupId, PixGroupManagerRequester* requester) = 0;
    // A cached group, valid or not; without a cache entry, starts loading it and gives null.
    virtual PixGroup* findGroupByName(const WChar* name, u64 ownerDoid) = 0;
    virtual PixGroup* findGroupById(u64 groupId) = 0;
    virtual PixRequest* removeGroup(u64 groupId, PixGroupManagerRequester* requester) = 0;
    // The lookup behind the script function Group: result becomes the group's PixZsGroup (user
    // data), or nil while the group is not cached.
    virtual void scriptGroup(ScriptValue* result, const WChar* text, u64 ownerDoid, PixScriptEngine* engine) = 0;

protected:
    ~PixGroupManager() = default;
};

// Host mode: receives the group service's answer for one cache entry.
class PixGroupInformationUser
{
public:
    // The answer's UTF-16 XML text; the user takes the chain.
    virtual void onGetGroupInformationSuccess(PoTbufChain* answer) = 0;
    virtual void onGetGroupInformationFailure(const WChar* text) = 0;

protected:
    ~PixGroupInformationUser() = default;
};

// Host mode: asks the group service beside the host for a group (by id, or by name).
class PixGroupServiceGetter
{
public:
    // A request that the manager starts; it reports to user exactly once unless cancelled.
    virtual PixRequest* newGetGroupInformationRequest(u64 groupId, const WChar* name, PixGroupInformationUser* user) = 0;

protected:
    ~PixGroupServiceGetter() = default;
};

// Host mode: whether a host address is this host.
class PixGroupLocalHostTest
{
public:
    virtual bool isLocalHostAddr(u64 hostAddr) = 0;

protected:
    ~PixGroupLocalHostTest() = default;
};

// One cache entry as cachedGroupInfo shows it.
struct GroupManagerCachedGroup
{
    u64 groupId = 0;
    WChar groupName[GroupTextUnits + 1] = {};
    u64 groupOwnerDoid = 0;
    GroupManagerGroupInfoState state = GroupManagerGroupInfoStateNull;
    double age = 0;
};

class PoxGroupManager : public RunModeMixIn
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setEtpServiceManager(PixEtpServiceManager* services) = 0;
    virtual void setEtpConnectionManager(PixEtpConnectionManager* connections) = 0;
    virtual void setDobHomeService(PixDobHomeService* home) = 0;
    virtual void setMode(GroupManagerMode mode) = 0;
    virtual void setGroupServiceGetter(PixGroupServiceGetter* getter) = 0;
    virtual void setLocalHostTest(PixGroupLocalHostTest* test) = 0;
    // At most 128 code units; "GM" by default.
    virtual void setName(const WChar* name) = 0;
    virtual void writeStatusXml(PoPrintableTbufChain* out) = 0;
    virtual void dropAllGroups() = 0;
    virtual int cachedGroupCount() = 0;
    // False past the end.
    virtual bool cachedGroupInfo(int index, GroupManagerCachedGroup* info) = 0;
    virtual void logCachedGroupInfo(int index) = 0;

    virtual PixGroupManager* groupManager() = 0;
    // The interest list of the cached group with that group's id and name (null without one).
    virtual PixGroupInterestList* groupInterestList(PixGroup* group) = 0;
    // Host mode: the group service removed the group; its users and connection points hear of it.
    virtual void groupRemovedByService(PixGroup* group) = 0;
    virtual PiEventQueue* eventQueue() = 0;
    virtual PixGroupMessageSender* groupMessageSender() = 0;
    // A message from a local source, dispatched as if it came on the first connection (accepted
    // whatever the group's home connection); the manager takes it.
    virtual void receiveGroupMessage(GroupMessage* message) = 0;
    // Sends what waits for a connection that is now there.
    virtual void checkPendingGroupMessages() = 0;
};

ZAMTA_NETCLIENT_API PoxGroupManager* NewGroupManager();
