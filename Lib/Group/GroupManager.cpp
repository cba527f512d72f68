// The group manager: its cache of groups, loading a group from the group service or over the
// channel from its home host, the requests on the manager and the script function's group lookup.
#include "Group/GroupManager.h"

namespace group_manager {

// Caches groups and takes an entry from its first request to a usable group. A miss in find starts
// a request, and loadEntry picks the route: the home host is looked up, the group service is
// asked, or a message goes out over the channel. Service answers come back as callbacks on the
// entry, which fill the group and tell the waiting requests through completeRequests or
// failRequests. Those requests can cause drops in turn, so both walks hold the entry with busy,
// and dropEntry puts a drop off while it is held. Code that has told requests must check the
// returned bool, or return, before it touches the entry again.
LogFacilityHandle sLog(u"Group");

const WChar* Addr(u64 hostAddr)
{
    return HostAddrString(hostAddr, true);
}

// Takes a plain int, so a value outside the enumeration still gives a log line a text, "unknown".
const WChar* InfoStateName(int state)
{
    switch (state) {
    case GroupManagerGroupInfoStateNull: return u"GroupManagerGroupInfoStateNull";
    case GroupManagerGroupInfoStateLoadingFromGroupService: return u"GroupManagerGroupInfoStateLoadingFromGroupService";
    case GroupManagerGroupInfoStateLoadingFromEtp: return u"GroupManagerGroupInfoStateLoadingFromEtp";
    case GroupManagerGroupInfoStateGettingDobHome: return u"GroupManagerGroupInfoStateGettingDobHome";
    case GroupManagerGroupInfoStateGroupLoaded: return u"GroupManagerGroupInfoStateGroupLoaded";
    case GroupManagerGroupInfoStateGroupLoadingError: return u"GroupManagerGroupInfoStateGroupLoadingError";
    default: return u"unknown";
    }
}
const WChar* RequestStateName(int state)
{
    switch (state) {
    case GroupManagerRequestStateNull: return u"GroupManagerRequestStateNull";
    case GroupManagerRequestStateCreateGroupStep1: return u"GroupManagerRequestStateCreateGroupStep1";
    case GroupManagerRequestStateCreateGroupStep2: return u"GroupManagerRequestStateCreateGroupStep2";
    case GroupManagerRequestStateGetGroupStep1: return u"GroupManagerRequestStateGetGroupStep1";
    case GroupManagerRequestStateRemoveGroupStep1: return u"GroupManagerRequestStateRemoveGroupStep1";
    default: return u"unknown";
    }
}
const WChar* MessageTypeName(int type)
{
    switch (type) {
    case GroupMessageTypeGetGroupFromGroupName: return u"GroupMessageTypeGetGroupFromGroupName";
    case GroupMessageTypeGetGroupFromGroupId: return u"GroupMessageTypeGetGroupFromGroupId";
    case GroupMessageTypeAddMember: return u"GroupMessageTypeAddMember";
    case GroupMessageTypeRemoveMember: return u"GroupMessageTypeRemoveMember";
    case GroupMessageTypeGroupRemoved: return u"GroupMessageTypeGroupRemoved";
    case GroupMessageTypeGroupSyncComplete: return u"GroupMessageTypeGroupSyncComplete";
    case GroupMessageTypeGroupSettings: return u"GroupMessageTypeGroupSettings";
    case GroupMessageTypeUninterestedInGroup: return u"GroupMessageTypeUninterestedInGroup";
    case GroupMessageTypeGroupPurged: return u"GroupMessageTypeGroupPurged";
    case GroupMessageTypeNull: return u"GroupMessageTypeNull";
    default: return u"unknown";
    }
}

// The caller owns the message until it hands it to a sender or to a group.
GroupMessage* NewMessage(GroupMessageType type, u64 groupId, const std::u16string& name)
{
    GroupMessage* m = ZAMTA_NEW(GroupMessage)();
    m->type = type;
    m->groupId = groupId;
    // One unit is kept back for the terminator, so a name of GroupNameUnits or more units loses
    // its tail and an empty name leaves just the terminator.
    const size_t n = std::min(name.size(), static_cast<size_t>(GroupNameUnits - 1));
    std::copy(name.begin(), name.begin() + static_cast<long>(n), m->groupName);
    m->groupName[n] = 0;
    return m;
}

// Ends the load that requestGetGroupViaGroupService started. The entry may be deleted by the time
// this returns.
void GroupInfo::onGetGroupInformationSuccess(PoTbufChain* answer)
{
    // Cleared first: this request has answered, and dropEntry cancels whatever request is still
    // recorded here.
    serviceRequest = nullptr;
    ZLOG(sLog, 4,
         u"GroupManagerGroupInfo::onGetGroupInformationSuccess(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerDoid: "
         u"%llu.\n",
         Ptr(this), Ull(groupId), name.c_str(), Ull(ownerDoid));
    // The entry may already have a group, since groupForMessage makes one too. That object is then
    // filled rather than replaced, so pointers to it stay good.
    if (group == nullptr) {
        ZLOG(sLog, 4, u"GroupManagerGroupInfo::onGetGroupInformationSuccess(0x%x) creating new group.\n", Ptr(this));
        group = manager->newConfiguredGroup(groupId);
    }
    group->loadFromXml(answer);
    if (group->runMode() != RunModeOperating)
        group->setRunMode(RunModeOperating);
    if (!group->isValidGroup()) {
        ZLOG(sLog, 3, u"GroupManagerGroupInfo::onGetGroupInformationSuccess - group invalid.\n");
        // True means the entry outlived the callbacks and still has to be dropped here. False
        // means a noted drop was carried out inside the call, and a second dropEntry would work on
        // freed memory.
        if (manager->failRequests(this, u"GroupService provided incomplete TbufChain"))
            manager->dropEntry(this);
        return;
    }
    // An entry loaded by name gets its id here. The lookup is made for its side effect: it misses
    // by id, finds the entry by name, stores the id and moves the entry. With the name Crew and id
    // 4711, the entry goes from DoidHash(0) to DoidHash(4711).
    if (groupId == 0)
        manager->lookup(group->pixGroup()->groupId(), name.c_str(), true);
    state = GroupManagerGroupInfoStateGroupLoaded;
    // Must stay last: a requester may cause a drop, which deletes this object.
    manager->completeRequests(this);
}

void GroupInfo::onGetGroupInformationFailure(const WChar* text)
{
    serviceRequest = nullptr;
    ZLOG(sLog, 3, u"GroupManagerGroupInfo::onGetGroupInformationFailure for GroupId: %llu.\n", Ull(groupId));
    if (manager->failRequests(this, text != nullptr ? text : u""))
        manager->dropEntry(this);
}

// Finds an entry by id, or by name when the id is 0; a miss gives null and creates nothing. With
// nameSearch, a miss in the hashed step is followed by a walk over the whole table.
GroupInfo* GroupManager::lookup(u64 id, const WChar* text, bool nameSearch)
{
    const std::u16string name = Cut(text, GroupTextUnits);
    // Entries without an id all sit under DoidHash(0), so the name tells them apart. This step
    // passes over entries that already have an id when the search is by name.
    GroupInfo** slot = id != 0 ? table_.findMember(DoidHash(id), [id](GroupInfo* e) { return e->groupId == id; })
                               : table_.findMember(DoidHash(0), [&name](GroupInfo* e) {
                                     return e->groupId == 0 && e->name == name;
                                 });
    if (slot == nullptr && nameSearch && !name.empty()) {
        for (unsigned i = 0; i < table_.members() && slot == nullptr; ++i) {
            GroupInfo** s = table_.nthMember(i);
            // With id 0 the name is enough, whether or not the entry has an id. With an id given,
            // only an entry that still lacks one may match: an entry with another id is another
            // group of the same name.
            if ((*s)->name == name && (id == 0 || (*s)->groupId == 0))
                slot = s;
        }
    }
    if (slot == nullptr)
        return nullptr;
    // Copied out before the move below, so the result does not depend on where the slot ends up.
    GroupInfo* info = *slot;
    if (info->groupId == 0 && id != 0) {
        // The id is the hash key, so storing it and moving the entry belong together. Otherwise
        // slotOf would search under the wrong hash and dropEntry would not find the entry.
        info->groupId = id;
        table_.redistributeMember(DoidHash(id), slot);
    }
    return info;
}

// Adds without looking for a duplicate, so callers look up first. The entry starts without a group
// and in the null state; loadEntry does the rest.
GroupInfo* GroupManager::addEntry(u64 id, const std::u16string& name, u64 owner)
{
    if (id == 0)
        ZLOG(sLog, 5, u"GroupManager::addGroupManagerGroupInfo - adding GroupIdNull with GroupOwnerOid: %llu, GroupName: %s.\n",
             Ull(owner), name.c_str());
    GroupInfo* info = ZAMTA_NEW(GroupInfo)();
    info->manager = this;
    info->groupId = id;
    info->name = name;
    info->ownerDoid = owner;
    info->created = now();
    table_.addMember(DoidHash(id), info);
    return info;
}

// Unlinks the entry, fails its waiting requests, cancels its load, releases its group and deletes
// it. While its requests are being told, the drop is only noted and the walk carries it out at its
// end.
void GroupManager::dropEntry(GroupInfo* info)
{
    if (info->busy > 0) {
        info->dropPending = true;
        return;
    }
    // The entry leaves the table before any request is told, so a requester that asks for the
    // group again from its failure callback cannot find the dying entry.
    if (GroupInfo** slot = slotOf(info))
        table_.removeMember(slot);
    else
        return;
    // Not taken back: failRequests raises busy from 1 to 2 and lowers it to 1, so it does not
    // reach 0 and delete the entry under this function. A nested dropEntry stops at the busy test.
    ++info->busy;
    failRequests(info, u"GroupManagerGroupInfo is going away");
    // Cancelled before the delete, because the service request holds this entry as the receiver of
    // its answer.
    if (info->serviceRequest != nullptr)
        info->serviceRequest->cancelRequest();
    info->serviceRequest = nullptr;
    if (info->obHome != nullptr)
        info->obHome->cancel();
    info->obHome = nullptr;
    PoxGroup* group = info->group;
    info->group = nullptr;
    if (group != nullptr)
        group->deleteMe();
    delete info;
}

// Hands the group to the waiting requests from the front of the list. Returns false when a drop
// noted meanwhile was carried out here and the entry is gone.
bool GroupManager::completeRequests(GroupInfo* info)
{
    ++info->busy;
    // Both conditions are read afresh each round: a callback can add a request or, through
    // groupRemovedByService, take the group away.
    while (!info->requests.empty() && info->group != nullptr) {
        ManagerRequest* request = info->requests.front();
        // Off the list before the call, so a request that ends in its own callback leaves no stale
        // pointer behind.
        info->requests.pop_front();
        request->onGetOrCreateGroupComplete(info->group);
    }
    // Only the outermost walk brings busy to 0. With two nested walks the inner one ends at 1 and
    // leaves the noted drop to the outer one.
    if (--info->busy == 0 && info->dropPending) {
        info->dropPending = false;
        dropEntry(info);
        return false;
    }
    return true;
}

// Counterpart of completeRequests with the same return value, but it needs no group. It does not
// drop the entry by itself; callers do that when it returns true.
bool GroupManager::failRequests(GroupInfo* info, const WChar* text)
{
    // A copy, because the text may belong to something a callback frees while later requests still
    // have to be told.
    const std::u16string copy(text);
    if (!info->requests.empty())
        ZLOG(sLog, 3,
             u"GroupManagerGroupInfo::notifyAllGroupManagerRequestsFailure(0x%x) for GroupId: %llu, GroupName: %s, "
             u"GroupOwnerDoid: %llu, Error: %s.\n",
             Ptr(info), Ull(info->groupId), info->name.c_str(), Ull(info->ownerDoid), copy.c_str());
    ++info->busy;
    while (!info->requests.empty()) {
        ManagerRequest* request = info->requests.front();
        info->requests.pop_front();
        request->onGetOrCreateGroupFailure(copy.c_str());
    }
    if (--info->busy == 0 && info->dropPending) {
        info->dropPending = false;
        dropEntry(info);
        return false;
    }
    return true;
}

// Chooses where to load from. With a home service and an id or owner, the home is looked up first.
// Without that service, a host loads by name from the group service, and other modes ask over the
// channel without naming a host. The entry may be gone on return, since a failure drops it.
void GroupManager::loadEntry(GroupInfo* info)
{
    if (home_ != nullptr && (info->groupId != 0 || info->ownerDoid != 0)) {
        ZLOG(sLog, 5, u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - requesting group's dobhome\n");
        info->state = GroupManagerGroupInfoStateGettingDobHome;
        ObHomeRequest* request = ZAMTA_NEW(ObHomeRequest)(this, info);
        // Recorded before go(), so dropEntry can cancel the request even if something inside that
        // call drops the entry.
        info->obHome = request;
        request->go();
        return;
    }
    if (mode_ == GroupManagerModeHost) {
        if (info->groupId != 0 || info->ownerDoid != 0) {
            // A host without an object-home service serves groups by name only; a peer's request
            // for an id must not stop the process.
            ZLOG(sLog, 2,
                 u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - no object-home service for GroupId: %llu, "
                 u"GroupOwnerDoid: %llu\n",
                 Ull(info->groupId), Ull(info->ownerDoid));
            if (failRequests(info, u"GroupManager: no object-home service to find the group's home"))
                dropEntry(info);
            return;
        }
        ZLOG(sLog, 5, u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - requesting group via GroupService\n");
        requestGetGroupViaGroupService(info);
        return;
    }
    ZLOG(sLog, 5, u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - requesting group via Etp\n");
    ZLOG(sLog, 5, u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - going directly to Etp.\n");
    requestGetGroupViaEtp(info, 0);
}

void GroupManager::requestGetGroupViaGroupService(GroupInfo* info)
{
    ZLOG(sLog, 5, u"GroupManager::requestGetGroupViaGroupService for GroupId: %llu, GroupName: %s.\n", Ull(info->groupId),
         info->name.c_str());
    info->state = GroupManagerGroupInfoStateLoadingFromGroupService;
    // Without a getter no answer would ever come, so the waiting requests fail at once.
    if (getter_ == nullptr) {
        if (failRequests(info, u"GroupManager: no group service"))
            dropEntry(info);
        return;
    }
    PixRequest* request = getter_->newGetGroupInformationRequest(info->groupId, info->name.c_str(), info);
    // Stored before the start: an answer given inside startRequest clears the field and may delete
    // the entry, so nothing may be written to the entry afterwards.
    info->serviceRequest = request;
    request->startRequest();
}

// Asks for the group with a message and returns without an answer. Address 0 names no host, so no
// connection is requested for it.
void GroupManager::requestGetGroupViaEtp(GroupInfo* info, u64 hostAddr)
{
    // Kept beyond the load: onGroupUnused uses it to tell that host the group is no longer wanted
    // here.
    info->dependentHostAddr = hostAddr;
    ZLOG(sLog, 5, u"GroupManager::requestGetGroupViaEtp for GroupId: %llu, going to %s.\n", Ull(info->groupId),
         Addr(hostAddr));
    info->state = GroupManagerGroupInfoStateLoadingFromEtp;
    if (hostAddr != 0 && connectionManager_ != nullptr)
        connectionManager_->requestMakeEtpConnection(hostAddr);
    GroupMessage* m;
    // An id goes out alone, with an empty name; a request by name carries the owner as well.
    if (info->groupId != 0) {
        m = NewMessage(GroupMessageTypeGetGroupFromGroupId, info->groupId, std::u16string());
    } else {
        m = NewMessage(GroupMessageTypeGetGroupFromGroupName, 0, info->name);
        m->getGroup.groupOwnerDoid = info->ownerDoid;
    }
    m->getGroup.requesterDoid = 0;
    sendGroupMessage(m, hostAddr, 0);
}

// Returns the group before it is started; the caller fills it and sets its run mode. The group
// keeps this manager as sender and usage recipient, so it must be released before the manager
// goes.
PoxGroup* GroupManager::newConfiguredGroup(u64 id)
{
    PoxGroup* group = NewGroup();
    group->setEventQueue(queue_);
    group->setAvManClientFactory(factory_);
    group->setGroupUsageRecipient(this);
    group->setGroupMessageSender(this);
    group->setRouteToGroupHome(home_ != nullptr);
    group->setGroupId(id);
    return group;
}

// Answers from the cache without waiting. Null means not yet: either the entry has no group so far
// or a request has just been started, and the caller asks again later.
PixGroup* GroupManager::find(u64 id, const WChar* name, u64 owner)
{
    // The name search matters for id 0. Once a group loaded by name has its id, the hashed step no
    // longer matches it, and without the walk every further call would start another request.
    GroupInfo* info = lookup(id, name, true);
    if (info != nullptr) {
        if (info->group == nullptr)
            return nullptr;
        info->group->noteUsed();
        return info->group->pixGroup();
    }
    // There is no requester to tell; the request is there to fill the cache for a later call.
    PixRequest* request =
        ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateGetGroupStep1, id, name, nullptr, GroupSettings{}, owner, nullptr);
    request->startRequest();
    return nullptr;
}

// Only builds the request, as the get and remove functions below do; the caller starts it.
PixRequest* GroupManager::createGroup(const WChar* name, const WChar* type, const GroupSettings& settings,
                                      PixGroupManagerRequester* requester)
{
    return ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateCreateGroupStep1, 0, name, type, settings,
                                     settings.ownerDoid, requester);
}

// Id 0 marks a search by name. The group is delivered through out instead of through a requester.
PixTaskRequest* GroupManager::getGroupTaskByName(const WChar* name, u64 ownerDoid, PixGroup** out)
{
    return ZAMTA_NEW(ManagerTaskRequest)(this, 0, name, ownerDoid, out);
}

PixRequest* GroupManager::getGroupByName(const WChar* name, u64 ownerDoid, PixGroupManagerRequester* requester)
{
    return ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateGetGroupStep1, 0, name, nullptr, GroupSettings{},
                                     ownerDoid, requester);
}

PixTaskRequest* GroupManager::getGroupTaskById(u64 groupId, PixGroup** out)
{
    return ZAMTA_NEW(ManagerTaskRequest)(this, groupId, nullptr, 0, out);
}

PixRequest* GroupManager::getGroupById(u64 groupId, PixGroupManagerRequester* requester)
{
    return ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateGetGroupStep1, groupId, nullptr, nullptr,
                                     GroupSettings{}, 0, requester);
}

PixRequest* GroupManager::removeGroup(u64 groupId, PixGroupManagerRequester* requester)
{
    return ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateRemoveGroupStep1, groupId, nullptr, nullptr,
                                     GroupSettings{}, 0, requester);
}

// A script can get three answers: a group, nil while the group is not there yet, or the null group
// when the text is no id and no owner is given.
void GroupManager::scriptGroup(ScriptValue* result, const WChar* text, u64 ownerDoid, PixScriptEngine*)
{
    const std::u16string name = Cut(text, GroupTextUnits);
    WChar* end = nullptr;
    const u64 id = StrtoullU(name.c_str(), &end, 10);
    PixGroup* group = nullptr;
    // A leading digit and a value other than 0 make the text an id: "6" is looked up as id 6,
    // while "0" and "-5" count as names. The first-character test is needed because a strtoull
    // parse also accepts leading blanks and signs.
    const bool numeric = id != 0 && end != name.c_str() && !name.empty() && name[0] >= u'0' && name[0] <= u'9';
    if (numeric) {
        group = findGroupById(id);
    } else if (ownerDoid != 0) {
        group = findGroupByName(name.c_str(), ownerDoid);
    } else {
        *result = ScriptValue(static_cast<void*>(static_cast<PixZsGroup*>(&nullGroup_)));
        // This answer is final. Nil would make the script function try again and again for a group
        // that is not being loaded.
        return;
    }
    if (group == nullptr) {
        *result = ScriptValue();
        return;
    }
    *result = ScriptValue(static_cast<void*>(group->scriptInterface("PixZsGroup")));
}

void GroupManager::groupRemovedByService(PixGroup* group)
{
    if (mode_ != GroupManagerModeHost)
        ZAMTA_FATAL("GroupManager::groupRemovedByService - host mode only");
    GroupInfo* info = lookup(group->groupId(), group->groupName(), false);
    if (info == nullptr || info->group == nullptr)
        return;
    PoxGroup* cached = info->group;
    // Taken off the entry first, because the message releases the group; dropEntry would otherwise
    // release it a second time.
    info->group = nullptr;
    cached->receiveGroupMessage(NewMessage(GroupMessageTypeGroupRemoved, info->groupId, info->name));
    // If this runs inside a walk over the same entry, busy stays above 0 and true comes back;
    // dropEntry then only notes the drop, and the outer walk completes it.
    if (failRequests(info, u"Group was removed"))
        dropEntry(info);
}

void GroupManager::onGroupUnused(PixGroup* group)
{
    GroupInfo* info = nullptr;
    // Matched by the object itself rather than by id or name, so an entry that holds a different
    // group object is left alone.
    for (GroupInfo* e : allEntries())
        if (e->group != nullptr && e->group->pixGroup() == group)
            info = e;
    if (info == nullptr) {
        ZLOG(sLog, 3, u"GroupManager::onGroupUnused - no cache entry for GroupId: %llu\n", Ull(group->groupId()));
        return;
    }
    // Waiting requests count as use, so the entry stays.
    if (!info->requests.empty())
        return;
    if (info->dependentHostAddr != 0) {
        if (EtpRecord* record = findConnection(info->dependentHostAddr, 0))
            sendDirect(record, NewMessage(GroupMessageTypeUninterestedInGroup, info->groupId, std::u16string()));
    }
    dropEntry(info);
}

GroupManager::~GroupManager()
{
    // Comes first, so that no new connection is offered to a manager that is going away.
    if (services_ != nullptr)
        services_->removeEtpService(this);
    // Walks a copy, since dropEntry takes entries out of the table. The groups go while the
    // connection records still exist, because they send through this manager.
    for (GroupInfo* info : allEntries())
        dropEntry(info);
    // Relies on a cancelled request leaving live_ through forget; one that stayed would keep the
    // loop from ending.
    while (!live_.empty())
        live_.back()->cancelRequest();
    for (EtpRecord* r : records_) {
        if (r->endpoint != nullptr)
            r->endpoint->releaseEtpEndpoint();
        delete r;
    }
    // Messages still queued belong to the manager. They are freed last, after the steps above that
    // run other code.
    for (PendingMessage& p : pending_)
        delete p.message;
}

}  // namespace group_manager

// The new manager has no mode; setMode must come before it starts operating, or startOperating
// stops the process.
PoxGroupManager* NewGroupManager()
{
    return ZAMTA_NEW(group_manager::GroupManager)();
}
