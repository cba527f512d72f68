#include "Group/PoxGroupManager.h"

#include "Group/GroupText.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Event/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "Log/Log.h"
#include "Script/ScriptValue.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "Time/TimeClock.h"
#include "Txml/PoXmlElement.h"
#include "Txml/XmlFunctions.h"
#include "Unicode/StdlibU.h"
#include "Zamta/Fatal.h"
#include "Zamta/HashFunctions.h"
#include "Zamta/HashTableTemplate.h"
#include "Zamta/Heap.h"
#include "Zamta/Request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Group");

using group_text::Cut;
using group_text::Ptr;
using group_text::Text;
using group_text::Ull;

const WChar* Addr(u64 hostAddr)
{
    return HostAddrString(hostAddr, true);
}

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

GroupMessage* NewMessage(GroupMessageType type, u64 groupId, const std::u16string& name)
{
    GroupMessage* m = ZAMTA_NEW(GroupMessage)();
    m->type = type;
    m->groupId = groupId;
    const size_t n = std::min(name.size(), static_cast<size_t>(GroupNameUnits - 1));
    std::copy(name.begin(), name.begin() + static_cast<long>(n), m->groupName);
    m->groupName[n] = 0;
    return m;
}

class GroupManager;
class ManagerRequest;
class ObHomeRequest;

// One cache entry.
struct GroupInfo final : PixGroupInformationUser
{
    GroupManager* manager = nullptr;
    u64 groupId = 0;
    std::u16string name;
    u64 ownerDoid = 0;
    GroupManagerGroupInfoState state = GroupManagerGroupInfoStateNull;
    u64 dependentHostAddr = 0;
    double created = 0;
    PoxGroup* group = nullptr;
    PixRequest* serviceRequest = nullptr;
    ObHomeRequest* obHome = nullptr;
    // Newest first.
    std::list<ManagerRequest*> requests;
    // While requests are told, a drop waits for the end of the walk.
    int busy = 0;
    bool dropPending = false;

    void onGetGroupInformationSuccess(PoTbufChain* answer) override;
    void onGetGroupInformationFailure(const WChar* text) override;
};

// One channel connection the manager was offered.
struct EtpRecord final : PixEtpSession
{
    GroupManager* manager = nullptr;
    u64 doid = 0;
    u64 hostAddr = 0;
    PixEtpEndpoint* endpoint = nullptr;

    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;
};

struct PendingMessage
{
    GroupMessage* message;
    double created;
    u64 hostAddr;
    u64 doid;
};

// The group of doid 0 and a text that is no id: no members.
struct NullGroup final : PixZsGroup
{
    const WChar* name() override { return u"Null Group"; }
    int memberCount() override { return 0; }
    bool member(u64) override { return false; }
};

class GroupManager final : public PoxGroupManager,
                           public PixGroupManager,
                           public PixEtpService,
                           public PixGroupMessageSender,
                           public PixGroupUsageRecipient
{
public:
    GroupManager() { setUpResources(); }
    ~GroupManager() override;

    // --- PoxGroupManager ---
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setEtpServiceManager(PixEtpServiceManager* services) override { services_ = services; }
    void setEtpConnectionManager(PixEtpConnectionManager* connections) override { connectionManager_ = connections; }
    void setDobHomeService(PixDobHomeService* home) override { home_ = home; }
    void setMode(GroupManagerMode mode) override { mode_ = mode; }
    void setGroupServiceGetter(PixGroupServiceGetter* getter) override { getter_ = getter; }
    void setLocalHostTest(PixGroupLocalHostTest* test) override { localTest_ = test; }
    void setName(const WChar* name) override { name_ = Cut(name, 128); }
    void writeStatusXml(PoPrintableTbufChain* out) override;
    void dropAllGroups() override
    {
        for (GroupInfo* info : allEntries())
            dropEntry(info);
    }
    int cachedGroupCount() override { return static_cast<int>(table_.members()); }
    bool cachedGroupInfo(int index, GroupManagerCachedGroup* out) override;
    void logCachedGroupInfo(int index) override;
    PixGroupManager* groupManager() override { return this; }
    PixGroupInterestList* groupInterestList(PixGroup* group) override
    {
        GroupInfo* info = group != nullptr ? lookup(group->groupId(), group->groupName(), false) : nullptr;
        return info != nullptr && info->group != nullptr ? info->group->interestList() : nullptr;
    }
    void groupRemovedByService(PixGroup* group) override;
    PiEventQueue* eventQueue() override { return queue_; }
    PixGroupMessageSender* groupMessageSender() override { return this; }
    void receiveGroupMessage(GroupMessage* message) override
    {
        notifyNewGroupMessageReceived(message, records_.empty() ? nullptr : records_.front(), true);
    }
    void checkPendingGroupMessages() override;

    // --- RunModeMixIn ---
    void startOperating() override
    {
        if (mode_ == GroupManagerModeNull)
            ZAMTA_FATAL("GroupManager::startOperating - no mode set");
        if (services_ != nullptr)
            services_->addEtpService(this);
    }
    void clearConfiguredState() override
    {
        factory_ = nullptr;
        connectionManager_ = nullptr;
        home_ = nullptr;
        getter_ = nullptr;
        localTest_ = nullptr;
        for (PendingMessage& p : pending_)
            delete p.message;
        pending_.clear();
        name_ = u"GM";
    }
    void setUpResources() override { table_.setBuckets(64); }

    // --- PixGroupManager ---
    PixRequest* createGroup(const WChar* name, const WChar* type, const GroupSettings& settings,
                            PixGroupManagerRequester* requester) override;
    PixTaskRequest* getGroupTaskByName(const WChar* name, u64 ownerDoid, PixGroup** out) override;
    PixRequest* getGroupByName(const WChar* name, u64 ownerDoid, PixGroupManagerRequester* requester) override;
    PixTaskRequest* getGroupTaskById(u64 groupId, PixGroup** out) override;
    PixRequest* getGroupById(u64 groupId, PixGroupManagerRequester* requester) override;
    PixGroup* findGroupByName(const WChar* name, u64 ownerDoid) override { return find(0, name, ownerDoid); }
    PixGroup* findGroupById(u64 groupId) override { return find(groupId, nullptr, 0); }
    PixRequest* removeGroup(u64 groupId, PixGroupManagerRequester* requester) override;
    void scriptGroup(ScriptValue* result, const WChar* text, u64 ownerDoid, PixScriptEngine* engine) override;

    // --- PixEtpService ---
    void onEtpConnectionOpened(PixEtpConnection* connection) override;

    // --- PixGroupMessageSender ---
    void sendGroupMessage(GroupMessage* message, u64 hostAddr, u64 doid) override
    {
        pending_.push_front({message, now(), hostAddr, doid});
        checkPendingGroupMessages();
    }

    // --- PixGroupUsageRecipient ---
    void onGroupUnused(PixGroup* group) override;

    // --- Used by the entries, requests and connection records ---
    double now()
    {
        PiTimeClock* clock = queue_ != nullptr ? queue_->timeClock() : nullptr;
        return (clock != nullptr ? clock : PlatformDefaultTimeClock())->time();
    }
    GroupInfo* lookup(u64 id, const WChar* name, bool nameSearch);
    GroupInfo* addEntry(u64 id, const std::u16string& name, u64 owner);
    void dropEntry(GroupInfo* info);
    // Tell the entry's waiting requests; false when the entry was dropped meanwhile.
    bool completeRequests(GroupInfo* info);
    bool failRequests(GroupInfo* info, const WChar* text);
    void loadEntry(GroupInfo* info);
    void requestGetGroupViaGroupService(GroupInfo* info);
    void requestGetGroupViaEtp(GroupInfo* info, u64 hostAddr);
    PoxGroup* newConfiguredGroup(u64 id);
    void notifyNewGroupMessageReceived(GroupMessage* message, EtpRecord* record, bool local);
    // The entry's group, made (Frozen, configured) when it has none; it takes the message's id
    // when it has none.
    void groupForMessage(GroupInfo* info, const GroupMessage* message, const WChar* why);
    void notifyEtpConnectionClosed(EtpRecord* record);
    EtpRecord* findConnection(u64 hostAddr, u64 doid);
    void forget(ManagerRequest* request) { std::erase(live_, request); }
    void remember(ManagerRequest* request) { live_.push_back(request); }
    PoxAvManClientFactory* factory() const { return factory_; }
    PixDobHomeService* home() const { return home_; }
    PixGroupLocalHostTest* localTest() const { return localTest_; }
    GroupManagerMode mode() const { return mode_; }
    const std::u16string& name() const { return name_; }
    std::vector<GroupInfo*> allEntries()
    {
        std::vector<GroupInfo*> out;
        for (unsigned i = 0; i < table_.members(); ++i)
            out.push_back(*table_.nthMember(i));
        return out;
    }

private:
    GroupInfo** slotOf(GroupInfo* info)
    {
        return table_.findMember(DoidHash(info->groupId), [info](GroupInfo* e) { return e == info; });
    }
    PixGroup* find(u64 id, const WChar* name, u64 owner);
    void sendDirect(EtpRecord* record, GroupMessage* message);
    bool fromHomeConnection(GroupInfo* info, EtpRecord* record, bool local);

    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixEtpServiceManager* services_ = nullptr;
    PixEtpConnectionManager* connectionManager_ = nullptr;
    PixDobHomeService* home_ = nullptr;
    PixGroupServiceGetter* getter_ = nullptr;
    PixGroupLocalHostTest* localTest_ = nullptr;
    GroupManagerMode mode_ = GroupManagerModeNull;
    std::u16string name_ = u"GM";
    HashTableTemplate<GroupInfo*> table_;
    std::vector<EtpRecord*> records_;
    std::list<PendingMessage> pending_;
    bool checking_ = false;
    bool recheck_ = false;
    std::vector<ManagerRequest*> live_;
    NullGroup nullGroup_;
};

// --- Requests ------------------------------------------------------------------------------

class ManagerRequest final : public PixRequest, public PixAvManClientXmlUser, public FidTerminationWatch::Context
{
public:
    ManagerRequest(GroupManager* manager, GroupManagerRequestState state, u64 id, const WChar* name,
                   const WChar* type, const GroupSettings& settings, u64 owner, PixGroupManagerRequester* requester)
        : manager_(manager), state_(state), id_(id), name_(Cut(name, GroupTextUnits)),
          type_(Cut(type, GroupTextUnits)), settings_(settings), owner_(owner), requester_(requester)
    {
        watch_.setContext(this);
        watch_.watch(requester);
        manager_->remember(this);
    }
    ~ManagerRequest()
    {
        watch_.watch(nullptr);
        manager_->forget(this);
        if (causality_ != nullptr)
            causality_->release();
    }

    void startRequest() override
    {
        const WChar* kind = state_ == GroupManagerRequestStateCreateGroupStep1 ? u"CreateGroup"
                            : state_ == GroupManagerRequestStateRemoveGroupStep1 ? u"RemoveGroup"
                                                                                  : u"GetGroup";
        ZLOG(sLog, 4, u"GroupManagerRequest::startRequest(0x%x) for %s, GroupId: %llu, GroupName: '%s', GroupOwnerDoid: %llu\n",
             Ptr(this), kind, Ull(id_), name_.c_str(), Ull(owner_));
        switch (state_) {
        case GroupManagerRequestStateCreateGroupStep1: createGroup(); break;
        case GroupManagerRequestStateRemoveGroupStep1: removeGroup(); break;
        default: getGroup(); break;
        }
    }
    void cancelRequest() override
    {
        if (client_ != nullptr)
            client_->avManClientRequest()->cancelRequest();
        client_ = nullptr;
        leaveEntry();
        delete this;
    }

    // Service answers (create and remove).
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        client_ = nullptr;
        u64 code = 0;
        const WChar* details = u"unknown error";
        if (root != nullptr)
            XmlExtractErrorCodeAndDetailsFromXmlElement(&code, &details, root);
        Text text;
        if (state_ == GroupManagerRequestStateCreateGroupStep1) {
            const WChar* id = root != nullptr ? GetXmlStringValueAtPath(root, u"GroupId") : nullptr;
            const u64 groupId = id != nullptr ? StrtoullU(id, nullptr, 10) : 0;
            if (groupId != 0) {
                id_ = groupId;
                state_ = GroupManagerRequestStateCreateGroupStep2;
                getGroup();
                return;
            }
            text.sprintf(u"Could not create the group - errorCode: %llu, errorDetails: %s", Ull(code), details);
        } else {
            const WChar* result = root != nullptr ? GetXmlStringValueAtPath(root, u"Result") : nullptr;
            if (result != nullptr && StrtoullU(result, nullptr, 10) == 1 && *result != 0) {
                PixGroupManagerRequester* requester = requester_;
                watch_.watch(nullptr);
                if (requester != nullptr)
                    FidGuardedCall(requester, [&] { requester->onRemoveGroupComplete(this); });
                delete this;
                return;
            }
            text.sprintf(u"Could not remove the group - errorCode: %llu, errorDetails: %s", Ull(code), details);
        }
        notifyUserErrorResult(text.text());
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        ZLOG(sLog, 3, u"GroupManagerRequest::onAvManClientXmlUserError: %s.\n", text != nullptr ? text : u"");
        notifyUserErrorResult(text != nullptr ? text : u"");
    }
    void onWatchedFidTerminated() override { requester_ = nullptr; }

    // The entry's group arrived (or was there).
    void onGetOrCreateGroupComplete(PoxGroup* group)
    {
        ZLOG(sLog, 4, u"GroupManagerRequest::onGetOrCreateGroupComplete(0x%x) for GroupId: %llu, GroupName: %s.\n",
             Ptr(this), Ull(id_), name_.c_str());
        entry_ = nullptr;
        CompleteCausality scope(causality_);
        notifyUserGetOrAddGroupComplete(group);
    }
    void onGetOrCreateGroupFailure(const WChar* text)
    {
        ZLOG(sLog, 3, u"GroupManagerRequest::onGetOrCreateGroupFailure(0x%x) for GroupId: %llu, GroupName: %s, Error: %s.\n",
             Ptr(this), Ull(id_), name_.c_str(), text);
        entry_ = nullptr;
        CompleteCausality scope(causality_);
        notifyUserErrorResult(text);
    }

    const WChar* requesterText(Name& buffer)
    {
        if (requester_ == nullptr)
            return u"NULL";
        StringId name = requester_->requesterName();
        buffer.sprintf(u"%s", name.chars() != nullptr ? name.chars() : u"");
        return buffer.text();
    }
    u64 id() const { return id_; }
    const std::u16string& name() const { return name_; }
    u64 owner() const { return owner_; }
    GroupManagerRequestState state() const { return state_; }

private:
    void getGroup()
    {
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerOid: %llu\n",
             Ptr(this), Ull(id_), name_.c_str(), Ull(owner_));
        GroupInfo* info = manager_->lookup(id_, name_.c_str(), true);
        if (info == nullptr) {
            ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) no GroupInfo, must be first request.\n", Ptr(this));
            info = manager_->addEntry(id_, name_, owner_);
            join(info);
            manager_->loadEntry(info);
            return;
        }
        if (info->group == nullptr) {
            ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) GroupInfo exists, but no group yet.\n", Ptr(this));
            logInformation(info);
            join(info);
            return;
        }
        if (info->group->isValidGroup()) {
            ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) calling back user with group.\n", Ptr(this));
            info->group->noteUsed();
            notifyUserGetOrAddGroupComplete(info->group);
            return;
        }
        ZLOG(sLog, 4,
             u"GroupManagerRequest::getGroup(0x%x) found GroupInfo however group is not yet valid (GroupId: %llu, "
             u"GroupName: %s, GroupOwnerOid: %llu)\n",
             Ptr(this), Ull(info->groupId), info->name.c_str(), Ull(info->ownerDoid));
        logInformation(info);
        join(info);
    }
    void logInformation(GroupInfo* info)
    {
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x) Information about group:\n", Ptr(this));
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupId: %llu.\n", Ptr(this), Ull(info->groupId));
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupName: %s.\n", Ptr(this), info->name.c_str());
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    GroupOwnerDoid: %llu.\n", Ptr(this), Ull(info->ownerDoid));
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    Group: 0x%x.\n", Ptr(this), Ptr(info->group));
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    State: %d.\n", Ptr(this), static_cast<int>(info->state));
        ZLOG(sLog, 4, u"GroupManagerRequest::getGroup(0x%x)    obHomeRequest: 0x%x.\n", Ptr(this), Ptr(info->obHome));
    }
    void join(GroupInfo* info)
    {
        ZLOG(sLog, 5,
             u"GroupManagerGroupInfo::addGroupManagerRequestInterestedInGroupInfo for GroupId: %llu, GroupName: '%s'.\n",
             Ull(info->groupId), info->name.c_str());
        entry_ = info;
        info->requests.push_front(this);
        // Held while waiting; the user is called back in it.
        if (causality_ == nullptr)
            causality_ = GetGlobalCausalityRef(u"GroupManagerRequest::getGroup");
    }
    void leaveEntry()
    {
        if (entry_ != nullptr)
            entry_->requests.remove(this);
        entry_ = nullptr;
    }
    void createGroup()
    {
        owner_ = settings_.ownerDoid;
        ZLOG(sLog, 5, u"GroupManagerRequest::createGroup for OwnerDoid: %llu, GroupName: '%s'.\n", Ull(owner_),
             name_.c_str());
        PixAvManClient* client =
            NewCreateGroupClient(manager_->factory(), this, 1, owner_, name_.c_str(), type_.c_str(), settings_);
        if (manager_->home() != nullptr)
            client->setAvManDoid(owner_);
        client_ = client;
        client->avManClientRequest()->startRequest();
    }
    void removeGroup()
    {
        ZLOG(sLog, 4, u"GroupManagerRequest::removeGroup for GroupId: %llu\n", Ull(id_));
        PixAvManClient* client = NewRemoveGroupClient(manager_->factory(), this, 1, id_);
        client->setAvManDoid(id_);
        client_ = client;
        client->avManClientRequest()->startRequest();
    }
    void notifyUserGetOrAddGroupComplete(PoxGroup* group)
    {
        ZLOG(sLog, 4, u"GroupManagerRequest::notifyUserGetOrAddGroupComplete for GroupId: %llu, GroupName: %s.\n",
             Ull(group->pixGroup()->groupId()), group->pixGroup()->groupName());
        PixGroupManagerRequester* requester = requester_;
        watch_.watch(nullptr);
        PixGroup* face = group->pixGroup();
        if (requester != nullptr) {
            FidGuardedCall(requester, [&] {
                if (state_ == GroupManagerRequestStateCreateGroupStep2)
                    requester->onCreateGroupComplete(this, face);
                else
                    requester->onGetGroupComplete(this, face);
            });
        }
        delete this;
    }
    void notifyUserErrorResult(const WChar* text)
    {
        ZLOG(sLog, 3,
             u"GroupManagerRequest::notifyUserErrorResult(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerOid: %llu, "
             u"Error: %s\n",
             Ptr(this), Ull(id_), name_.c_str(), Ull(owner_), text);
        PixGroupManagerRequester* requester = requester_;
        watch_.watch(nullptr);
        if (requester != nullptr) {
            const std::u16string copy(text);
            FidGuardedCall(requester, [&] { requester->onGroupManagerRequestError(this, copy.c_str()); });
        }
        delete this;
    }

    GroupManager* manager_;
    GroupManagerRequestState state_;
    u64 id_;
    std::u16string name_, type_;
    GroupSettings settings_;
    u64 owner_;
    PixGroupManagerRequester* requester_;
    FidTerminationWatch watch_;
    PixAvManClient* client_ = nullptr;
    GroupInfo* entry_ = nullptr;
    PixCausalityRef* causality_ = nullptr;
};

// Finds the home host of a group (or of its owner) and loads the group from there.
class ObHomeRequest final : public PixDobHomeRequester
{
public:
    ObHomeRequest(GroupManager* manager, GroupInfo* info) : manager_(manager), info_(info) {}

    void go()
    {
        ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::go getting ObHome for GroupId: %llu, GroupOwnerDoid: %llu.\n",
             Ull(info_->groupId), Ull(info_->ownerDoid));
        byOwner_ = info_->groupId == 0;
        PixTaskRequest* task =
            manager_->home()->newHomeAvManRequest(byOwner_ ? info_->ownerDoid : info_->groupId, this);
        task_ = task;
        task->startRequest();
    }
    void cancel()
    {
        if (task_ != nullptr)
            task_->cancelRequest();
        delete this;
    }
    void onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr) override
    {
        task_ = nullptr;
        GroupInfo* info = info_;
        if (byOwner_)
            ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess.  GroupOwnerDoid: %llu, HostAddr: %s\n",
                 Ull(info->ownerDoid), Addr(homeHostAddr));
        else
            ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess.  GroupId: %llu, HostAddr: %s\n",
                 Ull(info->groupId), Addr(homeHostAddr));
        info->obHome = nullptr;
        const bool local = manager_->localTest() != nullptr && manager_->localTest()->isLocalHostAddr(homeHostAddr);
        GroupManager* manager = manager_;
        delete this;
        if (local) {
            ZLOG(sLog, 5, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess - hostaddr is local.\n");
            manager->requestGetGroupViaGroupService(info);
        } else {
            ZLOG(sLog, 5,
                 u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManSuccess - hostaddr is not local - forwarding via Etp.\n");
            manager->requestGetGroupViaEtp(info, homeHostAddr);
        }
    }
    void onDobHomeError(PixTaskRequest*, u64, const WChar* text) override
    {
        task_ = nullptr;
        GroupInfo* info = info_;
        info->obHome = nullptr;
        const WChar* error = text != nullptr ? text : u"";
        Text message;
        if (byOwner_) {
            ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure for GroupOwnerDoid: %llu.\n",
                 Ull(info->ownerDoid));
            message.sprintf(u"Group - unable to get ObHome for GroupOwnerDoid: %llu: %s", Ull(info->ownerDoid), error);
        } else {
            ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure for GroupId: %llu.\n",
                 Ull(info->groupId));
            message.sprintf(u"Group - unable to get ObHome for GroupId: %llu: %s", Ull(info->groupId), error);
        }
        ZLOG(sLog, 3, u"GroupManagerGetGroupObHomeRequest::onFindHomeAvManFailure Error: %s.\n", error);
        GroupManager* manager = manager_;
        delete this;
        if (manager->failRequests(info, message.text()))
            manager->dropEntry(info);
    }

private:
    GroupManager* manager_;
    GroupInfo* info_;
    PixTaskRequest* task_ = nullptr;
    bool byOwner_ = false;
};

// The task form of the get requests.
class ManagerTaskRequest final : public TaskRequestBase, public PixGroupManagerRequester
{
public:
    ManagerTaskRequest(GroupManager* manager, u64 id, const WChar* name, u64 owner, PixGroup** out)
        : manager_(manager), id_(id), name_(Cut(name, GroupTextUnits)), owner_(owner), out_(out)
    {
    }
    void startRequest() override
    {
        PixRequest* inner = id_ != 0 ? manager_->getGroupById(id_, this)
                                     : manager_->getGroupByName(name_.c_str(), owner_, this);
        inner_ = inner;
        inner->startRequest();
        endStart();
    }
    void cancelRequest() override
    {
        if (inner_ != nullptr)
            inner_->cancelRequest();
        delete this;
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"GroupManagerTaskRequest");
        return buffer.text();
    }
    void onCreateGroupComplete(PixRequest*, PixGroup* group) override { onGetGroupComplete(nullptr, group); }
    void onGetGroupComplete(PixRequest*, PixGroup* group) override
    {
        inner_ = nullptr;
        if (out_ != nullptr)
            *out_ = group;
        complete();
    }
    void onRemoveGroupComplete(PixRequest*) override
    {
        inner_ = nullptr;
        complete();
    }
    StringId requesterName() override { return StringId(u"GroupManagerTaskRequest"); }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        inner_ = nullptr;
        fail(0, text);
    }

private:
    GroupManager* manager_;
    u64 id_;
    std::u16string name_;
    u64 owner_;
    PixGroup** out_;
    PixRequest* inner_ = nullptr;
};

// A connection point asked for a group this manager has no entry for.
class ForwardedGetGroupRequest final : public PixGroupManagerRequester
{
public:
    ForwardedGetGroupRequest(GroupManager* manager, const GroupMessage* m, u64 pointDoid, u64 pointHostAddr)
        : manager_(manager), id_(m->groupId), name_(m->groupName),
          owner_(m->type == GroupMessageTypeGetGroupFromGroupName ? m->getGroup.groupOwnerDoid : 0),
          pointDoid_(pointDoid), pointHostAddr_(pointHostAddr)
    {
    }
    void go()
    {
        ZLOG(sLog, 4,
             u"GroupManagerForwardedGetGroupRequest::go - asked to get groupId: %llu, groupName: %s for "
             u"connectionPointDoid: %llu, connectionPointHostAddr: %s.\n",
             Ull(id_), name_.c_str(), Ull(pointDoid_), Addr(pointHostAddr_));
        PixRequest* request = id_ != 0 ? manager_->groupManager()->getGroupById(id_, this)
                                       : manager_->groupManager()->getGroupByName(name_.c_str(), owner_, this);
        request->startRequest();
    }
    void onCreateGroupComplete(PixRequest*, PixGroup*) override { delete this; }
    void onGetGroupComplete(PixRequest*, PixGroup* group) override
    {
        ZLOG(sLog, 5, u"GroupManagerForwardedGetGroupRequest::onGetGroupComplete - GroupId: %llu\n", Ull(group->groupId()));
        if (PixGroupInterestList* interest = manager_->groupInterestList(group))
            interest->addConnectionPointInterest(pointHostAddr_, pointDoid_);
        delete this;
    }
    void onRemoveGroupComplete(PixRequest*) override { delete this; }
    StringId requesterName() override
    {
        Text text;
        text.sprintf(u"ForwardedGetGroupRequest(%llu,%s)", Ull(pointDoid_), Addr(pointHostAddr_));
        return StringId(text.text());
    }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"GroupManagerForwardedGetGroupRequest::onGroupManagerRequestError - error: '%s' for GroupId: %llu\n",
             text, Ull(id_));
        manager_->sendGroupMessage(NewMessage(GroupMessageTypeGroupPurged, id_, name_), pointHostAddr_, pointDoid_);
        delete this;
    }

private:
    GroupManager* manager_;
    u64 id_;
    std::u16string name_;
    u64 owner_;
    u64 pointDoid_;
    u64 pointHostAddr_;
};

// --- Entries -------------------------------------------------------------------------------

void GroupInfo::onGetGroupInformationSuccess(PoTbufChain* answer)
{
    serviceRequest = nullptr;
    ZLOG(sLog, 4,
         u"GroupManagerGroupInfo::onGetGroupInformationSuccess(0x%x) for GroupId: %llu, GroupName: %s, GroupOwnerDoid: "
         u"%llu.\n",
         Ptr(this), Ull(groupId), name.c_str(), Ull(ownerDoid));
    if (group == nullptr) {
        ZLOG(sLog, 4, u"GroupManagerGroupInfo::onGetGroupInformationSuccess(0x%x) creating new group.\n", Ptr(this));
        group = manager->newConfiguredGroup(groupId);
    }
    group->loadFromXml(answer);
    if (group->runMode() != RunModeOperating)
        group->setRunMode(RunModeOperating);
    if (!group->isValidGroup()) {
        ZLOG(sLog, 3, u"GroupManagerGroupInfo::onGetGroupInformationSuccess - group invalid.\n");
        if (manager->failRequests(this, u"GroupService provided incomplete TbufChain"))
            manager->dropEntry(this);
        return;
    }
    if (groupId == 0)
        manager->lookup(group->pixGroup()->groupId(), name.c_str(), true);
    state = GroupManagerGroupInfoStateGroupLoaded;
    manager->completeRequests(this);
}

void GroupInfo::onGetGroupInformationFailure(const WChar* text)
{
    serviceRequest = nullptr;
    ZLOG(sLog, 3, u"GroupManagerGroupInfo::onGetGroupInformationFailure for GroupId: %llu.\n", Ull(groupId));
    if (manager->failRequests(this, text != nullptr ? text : u""))
        manager->dropEntry(this);
}

GroupInfo* GroupManager::lookup(u64 id, const WChar* text, bool nameSearch)
{
    const std::u16string name = Cut(text, GroupTextUnits);
    GroupInfo** slot = id != 0 ? table_.findMember(DoidHash(id), [id](GroupInfo* e) { return e->groupId == id; })
                               : table_.findMember(DoidHash(0), [&name](GroupInfo* e) {
                                     return e->groupId == 0 && e->name == name;
                                 });
    if (slot == nullptr && nameSearch && !name.empty()) {
        for (unsigned i = 0; i < table_.members() && slot == nullptr; ++i) {
            GroupInfo** s = table_.nthMember(i);
            if ((*s)->name == name && (id == 0 || (*s)->groupId == 0))
                slot = s;
        }
    }
    if (slot == nullptr)
        return nullptr;
    GroupInfo* info = *slot;
    if (info->groupId == 0 && id != 0) {
        info->groupId = id;
        table_.redistributeMember(DoidHash(id), slot);
    }
    return info;
}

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

void GroupManager::dropEntry(GroupInfo* info)
{
    if (info->busy > 0) {
        info->dropPending = true;
        return;
    }
    if (GroupInfo** slot = slotOf(info))
        table_.removeMember(slot);
    else
        return;
    ++info->busy;
    failRequests(info, u"GroupManagerGroupInfo is going away");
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

bool GroupManager::completeRequests(GroupInfo* info)
{
    ++info->busy;
    while (!info->requests.empty() && info->group != nullptr) {
        ManagerRequest* request = info->requests.front();
        info->requests.pop_front();
        request->onGetOrCreateGroupComplete(info->group);
    }
    if (--info->busy == 0 && info->dropPending) {
        info->dropPending = false;
        dropEntry(info);
        return false;
    }
    return true;
}

bool GroupManager::failRequests(GroupInfo* info, const WChar* text)
{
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

void GroupManager::loadEntry(GroupInfo* info)
{
    if (home_ != nullptr && (info->groupId != 0 || info->ownerDoid != 0)) {
        ZLOG(sLog, 5, u"GroupManager::requestGetGroupsObHomeOrGoDirectlyToEtp - requesting group's dobhome\n");
        info->state = GroupManagerGroupInfoStateGettingDobHome;
        ObHomeRequest* request = ZAMTA_NEW(ObHomeRequest)(this, info);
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
    if (getter_ == nullptr) {
        if (failRequests(info, u"GroupManager: no group service"))
            dropEntry(info);
        return;
    }
    PixRequest* request = getter_->newGetGroupInformationRequest(info->groupId, info->name.c_str(), info);
    info->serviceRequest = request;
    request->startRequest();
}

void GroupManager::requestGetGroupViaEtp(GroupInfo* info, u64 hostAddr)
{
    info->dependentHostAddr = hostAddr;
    ZLOG(sLog, 5, u"GroupManager::requestGetGroupViaEtp for GroupId: %llu, going to %s.\n", Ull(info->groupId),
         Addr(hostAddr));
    info->state = GroupManagerGroupInfoStateLoadingFromEtp;
    if (hostAddr != 0 && connectionManager_ != nullptr)
        connectionManager_->requestMakeEtpConnection(hostAddr);
    GroupMessage* m;
    if (info->groupId != 0) {
        m = NewMessage(GroupMessageTypeGetGroupFromGroupId, info->groupId, std::u16string());
    } else {
        m = NewMessage(GroupMessageTypeGetGroupFromGroupName, 0, info->name);
        m->getGroup.groupOwnerDoid = info->ownerDoid;
    }
    m->getGroup.requesterDoid = 0;
    sendGroupMessage(m, hostAddr, 0);
}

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

PixGroup* GroupManager::find(u64 id, const WChar* name, u64 owner)
{
    GroupInfo* info = lookup(id, name, true);
    if (info != nullptr) {
        if (info->group == nullptr)
            return nullptr;
        info->group->noteUsed();
        return info->group->pixGroup();
    }
    PixRequest* request =
        ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateGetGroupStep1, id, name, nullptr, GroupSettings{}, owner, nullptr);
    request->startRequest();
    return nullptr;
}

PixRequest* GroupManager::createGroup(const WChar* name, const WChar* type, const GroupSettings& settings,
                                      PixGroupManagerRequester* requester)
{
    return ZAMTA_NEW(ManagerRequest)(this, GroupManagerRequestStateCreateGroupStep1, 0, name, type, settings,
                                     settings.ownerDoid, requester);
}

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

void GroupManager::scriptGroup(ScriptValue* result, const WChar* text, u64 ownerDoid, PixScriptEngine*)
{
    const std::u16string name = Cut(text, GroupTextUnits);
    WChar* end = nullptr;
    const u64 id = StrtoullU(name.c_str(), &end, 10);
    PixGroup* group = nullptr;
    const bool numeric = id != 0 && end != name.c_str() && !name.empty() && name[0] >= u'0' && name[0] <= u'9';
    if (numeric) {
        group = findGroupById(id);
    } else if (ownerDoid != 0) {
        group = findGroupByName(name.c_str(), ownerDoid);
    } else {
        *result = ScriptValue(static_cast<void*>(static_cast<PixZsGroup*>(&nullGroup_)));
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
    info->group = nullptr;
    cached->receiveGroupMessage(NewMessage(GroupMessageTypeGroupRemoved, info->groupId, info->name));
    if (failRequests(info, u"Group was removed"))
        dropEntry(info);
}

void GroupManager::onGroupUnused(PixGroup* group)
{
    GroupInfo* info = nullptr;
    for (GroupInfo* e : allEntries())
        if (e->group != nullptr && e->group->pixGroup() == group)
            info = e;
    if (info == nullptr) {
        ZLOG(sLog, 3, u"GroupManager::onGroupUnused - no cache entry for GroupId: %llu\n", Ull(group->groupId()));
        return;
    }
    if (!info->requests.empty())
        return;
    if (info->dependentHostAddr != 0) {
        if (EtpRecord* record = findConnection(info->dependentHostAddr, 0))
            sendDirect(record, NewMessage(GroupMessageTypeUninterestedInGroup, info->groupId, std::u16string()));
    }
    dropEntry(info);
}

// --- Channel -------------------------------------------------------------------------------

EtpRecord* GroupManager::findConnection(u64 hostAddr, u64 doid)
{
    if (hostAddr == 0 && doid == 0) {
        if (mode_ != GroupManagerModeClient)
            return nullptr;
        return records_.empty() ? nullptr : records_.front();
    }
    for (EtpRecord* r : records_)
        if (r->hostAddr == hostAddr && r->doid == doid)
            return r;
    return nullptr;
}

void GroupManager::sendDirect(EtpRecord* record, GroupMessage* message)
{
    if (record->endpoint != nullptr) {
        PoTbuf* tbuf = MakeTbufForGroupMessage(message);
        record->endpoint->sendTbufChain(PoTbufChain::fromTbuf(tbuf));
    }
    delete message;
}

void GroupManager::checkPendingGroupMessages()
{
    if (checking_) {
        recheck_ = true;
        return;
    }
    if (records_.empty()) {
        ZLOG(sLog, 4, u"GroupManager::checkPendingGroupMessages - no etp connections\n");
        // Messages that wait without any connection are still reported once they are stale.
        const double t = now();
        for (const PendingMessage& p : pending_)
            if (t - p.created > 2.0)
                ZLOG(sLog, 3,
                     u"GroupManager::checkPendingGroupMessages - pending group message for HostAddr: %s, Doid: %llu, "
                     u"GroupMessageType: %d, Age: %0.4f seconds old\n",
                     Addr(p.hostAddr), Ull(p.doid), static_cast<int>(p.message->type), t - p.created);
        return;
    }
    if (pending_.empty()) {
        ZLOG(sLog, 4, u"GroupManager::checkPendingGroupMessages - no pending messages\n");
        return;
    }
    checking_ = true;
    do {
        recheck_ = false;
        const double t = now();
        for (auto it = pending_.begin(); it != pending_.end();) {
            EtpRecord* record = findConnection(it->hostAddr, it->doid);
            if (record == nullptr || record->endpoint == nullptr) {
                if (t - it->created > 2.0)
                    ZLOG(sLog, 3,
                         u"GroupManager::checkPendingGroupMessages - pending group message for HostAddr: %s, Doid: %llu, "
                         u"GroupMessageType: %d, Age: %0.4f seconds old\n",
                         Addr(it->hostAddr), Ull(it->doid), static_cast<int>(it->message->type), t - it->created);
                ++it;
                continue;
            }
            GroupMessage* m = it->message;
            ZLOG(sLog, 5, u"GroupManager::checkPendingGroupMessages - sending message to %s.\n", Addr(it->hostAddr));
            it = pending_.erase(it);
            PrintGroupMessageContents(u"Message being sent", m);
            if ((m->type == GroupMessageTypeGetGroupFromGroupName || m->type == GroupMessageTypeGetGroupFromGroupId) &&
                record->hostAddr != 0) {
                GroupInfo* info = lookup(m->groupId, m->groupName, m->groupId == 0);
                if (info != nullptr && info->dependentHostAddr == 0)
                    info->dependentHostAddr = record->hostAddr;
            }
            PoTbuf* tbuf = MakeTbufForGroupMessage(m);
            delete m;
            record->endpoint->sendTbufChain(PoTbufChain::fromTbuf(tbuf));
        }
    } while (recheck_);
    checking_ = false;
}

void GroupManager::onEtpConnectionOpened(PixEtpConnection* connection)
{
    const u64 doid = connection->connectionPointDoid();
    const u64 hostAddr = connection->connectionPointHostAddr();
    for (EtpRecord* r : records_) {
        if (r->doid == doid && r->hostAddr == hostAddr) {
            ZLOG(sLog, 2, u"GroupManager::onEtpConnectionOpened - connection for Doid: %llu, HostAddr: %s recorded twice\n",
                 Ull(doid), Addr(hostAddr));
            return;
        }
    }
    EtpRecord* record = ZAMTA_NEW(EtpRecord)();
    record->manager = this;
    record->doid = doid;
    record->hostAddr = hostAddr;
    records_.push_back(record);
    record->endpoint = connection->newEtpEndpoint(EtpControlIdGroup, record);
    ZLOG(sLog, 4, u"GroupManager::onEtpConnectionOpened created connection 0x%x with endpoint %x\n", Ptr(record),
         Ptr(record->endpoint));
    checkPendingGroupMessages();
}

void EtpRecord::receiveTbufChain(PoTbufChain* chain)
{
    GroupMessage* m = NewGroupMessageFromTbufChain(chain);
    TbufChainDelete(chain, TBUF_HERE);
    if (m == nullptr) {
        ZLOG(sLog, 3, u"GroupManagerEtpConnection::receiveTbufChain.  Got invalid GroupMessage tbuf.\n");
        return;
    }
    PrintGroupMessageContents(u"Etp Received message", m);
    manager->notifyNewGroupMessageReceived(m, this, false);
}

void EtpRecord::onEtpConnectionClosed()
{
    ZLOG(sLog, 3,
         u"GroupManagerEtpConnection::onEtpConnectionClosed connection 0x%x on machine %s for ConnectionPointDoid: %llu, "
         u"ConnectionPointHostAddr: %s.\n",
         Ptr(this), manager->name().c_str(), Ull(doid), Addr(hostAddr));
    endpoint = nullptr;
    manager->notifyEtpConnectionClosed(this);
}

void GroupManager::notifyEtpConnectionClosed(EtpRecord* record)
{
    ZLOG(sLog, 4, u"GroupManager::notifyEtpConnectionClosed for Doid: %llu, HostAddr: %s.\n", Ull(record->doid),
         Addr(record->hostAddr));
    for (GroupInfo* info : allEntries()) {
        const bool dependent = mode_ == GroupManagerModeClient ||
                               (info->dependentHostAddr != 0 && info->dependentHostAddr == record->hostAddr);
        if (!dependent)
            continue;
        ZLOG(sLog, 4,
             u"GroupManager::notifyEtpConnectionClosed - destroying GroupId: %llu, GroupName: '%s' because it is dependent "
             u"on this connection.\n",
             Ull(info->groupId), info->name.c_str());
        dropEntry(info);
    }
    if (mode_ == GroupManagerModeHost) {
        for (GroupInfo* info : allEntries()) {
            PoxGroup* group = info->group;
            if (group != nullptr && group->interestList()->hasConnectionPointInterest(record->hostAddr, record->doid))
                group->interestList()->removeConnectionPointInterest(record->hostAddr, record->doid);
        }
    }
    ZLOG(sLog, 4, u"GroupManagerEtpConnection::releaseAllOperatingResources connection 0x%x endpoint 0x%x\n", Ptr(record),
         Ptr(record->endpoint));
    if (record->endpoint != nullptr)
        record->endpoint->releaseEtpEndpoint();
    std::erase(records_, record);
    delete record;
}

bool GroupManager::fromHomeConnection(GroupInfo* info, EtpRecord* record, bool local)
{
    if (local)
        return true;
    if (mode_ == GroupManagerModeClient)
        return !records_.empty() && record == records_.front();
    return info->dependentHostAddr != 0 && record != nullptr && record->hostAddr == info->dependentHostAddr;
}

void GroupManager::groupForMessage(GroupInfo* info, const GroupMessage* m, const WChar* why)
{
    if (info->group == nullptr) {
        ZLOG(sLog, 4,
             u"GroupManager::notifyNewGroupMessageReceived for GroupId: %llu, GroupName: '%s', GroupMessageType: %d%s.  "
             u"Creating new PoxGroup for group.\n",
             Ull(m->groupId), m->groupName, static_cast<int>(m->type), why);
        info->group = newConfiguredGroup(info->groupId);
        if (m->groupName[0] != 0)
            info->group->setGroupName(m->groupName);
    }
    if (info->group->pixGroup()->groupId() == 0)
        info->group->setGroupId(m->groupId);
}

void GroupManager::notifyNewGroupMessageReceived(GroupMessage* m, EtpRecord* record, bool local)
{
    ZLOG(sLog, 5, u"GroupManager::notifyNewGroupMessageReceived for GroupId: %llu, GroupName: '%s'.\n", Ull(m->groupId),
         m->groupName);
    const u64 pointDoid = record != nullptr ? record->doid : 0;
    const u64 pointHostAddr = record != nullptr ? record->hostAddr : 0;
    const int type = static_cast<int>(m->type);
    GroupInfo* info = lookup(m->groupId, m->groupName, true);
    if (info == nullptr) {
        if (type == GroupMessageTypeGetGroupFromGroupName || type == GroupMessageTypeGetGroupFromGroupId) {
            ZLOG(sLog, 4, u"GroupManager::notifyNewGroupMessageReceived - this must be a forwarded request to get a group.");
            ForwardedGetGroupRequest* forward = ZAMTA_NEW(ForwardedGetGroupRequest)(this, m, pointDoid, pointHostAddr);
            delete m;
            forward->go();
            return;
        }
        ZLOG(sLog, 3,
             u"GroupManager::notifyNewGroupMessageReceived nothing known about GroupId: %llu.  Telling sender to stop "
             u"pestering me.\n",
             Ull(m->groupId));
        ZLOG(sLog, 3, u"GroupManager::notifyNewGroupMessageReceived sender is Doid: %llu, HostAddr: %s, GroupMessageType: %d.\n",
             Ull(pointDoid), Addr(pointHostAddr), type);
        if (type != GroupMessageTypeGroupRemoved && type != GroupMessageTypeUninterestedInGroup &&
            type != GroupMessageTypeGroupPurged && record != nullptr)
            sendDirect(record, NewMessage(GroupMessageTypeUninterestedInGroup, m->groupId, std::u16string()));
        delete m;
        return;
    }
    const bool update = type == GroupMessageTypeAddMember || type == GroupMessageTypeRemoveMember ||
                        type == GroupMessageTypeGroupRemoved || type == GroupMessageTypeGroupSyncComplete ||
                        type == GroupMessageTypeGroupSettings || type == GroupMessageTypeGroupPurged;
    if (update && !fromHomeConnection(info, record, local)) {
        ZLOG(sLog, 3,
             u"GroupManager::notifyNewGroupMessageReceived - dropping GroupMessageType: %d for GroupId: %llu from Doid: "
             u"%llu, HostAddr: %s: not the connection the group depends on.\n",
             type, Ull(info->groupId), Ull(pointDoid), Addr(pointHostAddr));
        delete m;
        return;
    }
    switch (type) {
    case GroupMessageTypeGetGroupFromGroupName:
    case GroupMessageTypeGetGroupFromGroupId:
        groupForMessage(info, m, u" (must be a forward)");
        delete m;
        info->group->interestList()->addConnectionPointInterest(pointHostAddr, pointDoid);
        return;
    case GroupMessageTypeGroupRemoved:
    case GroupMessageTypeGroupPurged: {
        PoxGroup* group = info->group;
        info->group = nullptr;
        if (group != nullptr)
            group->receiveGroupMessage(m);
        else
            delete m;
        if (failRequests(info, type == GroupMessageTypeGroupRemoved ? u"Group was removed" : u"Group was purged"))
            dropEntry(info);
        return;
    }
    case GroupMessageTypeGroupSyncComplete: {
        if (info->group == nullptr) {
            ZLOG(sLog, 3,
                 u"GroupManager::notifyNewGroupMessageReceived - null Group when received GroupMessageTypeGroupSyncComplete "
                 u"for GroupId: %llu, GroupName: %s.\n",
                 Ull(m->groupId), m->groupName);
            delete m;
            if (failRequests(info, u"Group data via etp incomplete - received a 'FullMemberList' when I have no Group"))
                dropEntry(info);
            return;
        }
        PoxGroup* group = info->group;
        group->receiveGroupMessage(m);
        if (group->runMode() != RunModeOperating)
            group->setRunMode(RunModeOperating);
        if (group->isValidGroup()) {
            info->state = GroupManagerGroupInfoStateGroupLoaded;
            completeRequests(info);
            return;
        }
        if (failRequests(info,
                         u"Group data via Etp incomplete - receieved a 'GroupSyncComplete' but group says it is invalid."))
            dropEntry(info);
        return;
    }
    case GroupMessageTypeUninterestedInGroup:
        if (info->group != nullptr) {
            PixGroupInterestList* interest = info->group->interestList();
            if (interest->hasConnectionPointInterest(pointHostAddr, pointDoid))
                interest->removeConnectionPointInterest(pointHostAddr, pointDoid);
            else
                ZLOG(sLog, 3,
                     u"GroupManager::notifyNewGroupMessageReceived - told I was uninterested in group but no record of "
                     u"interest exists!  GroupId: %llu, GroupName: %s, ConnectionPointDoid: %llu, connectionPointHostAddr: "
                     u"%s.\n",
                     Ull(m->groupId), m->groupName, Ull(pointDoid), Addr(pointHostAddr));
        }
        delete m;
        return;
    case GroupMessageTypeAddMember:
    case GroupMessageTypeRemoveMember:
    case GroupMessageTypeGroupSettings:
        groupForMessage(info, m, u"");
        info->group->receiveGroupMessage(m);
        return;
    default:
        delete m;
        return;
    }
}

// --- Status --------------------------------------------------------------------------------

void GroupManager::writeStatusXml(PoPrintableTbufChain* out)
{
    const double t = now();
    out->print(u"<LocalGroups>\n");
    for (GroupInfo* info : allEntries()) {
        out->print(u"<LocalGroup>\n");
        out->print(u"<GroupPointerNonNull>%d</GroupPointerNonNull>\n", info->group != nullptr ? 1 : 0);
        if (info->group != nullptr) {
            info->group->writeStatusXml(out);
        } else {
            out->print(u"<GroupId>%llu</GroupId>\n", Ull(info->groupId));
            out->print(u"<GroupName>%s</GroupName>\n", XmlEntityEscapeStatic(info->name.c_str()));
            out->print(u"<GroupOwnerDoid>%llu</GroupOwnerDoid>\n", Ull(info->ownerDoid));
        }
        out->print(u"<DependentConnectionPointHostAddr>%s</DependentConnectionPointHostAddr>\n",
                   Addr(info->dependentHostAddr));
        out->print(u"<GroupServiceRequest>%d</GroupServiceRequest>\n", info->serviceRequest != nullptr ? 1 : 0);
        out->print(u"<GetGroupObHomeRequest>%d</GetGroupObHomeRequest>\n", info->obHome != nullptr ? 1 : 0);
        out->print(u"<GroupInfoState>%s</GroupInfoState>\n", InfoStateName(info->state));
        out->print(u"<InterestedRequests>\n");
        for (ManagerRequest* r : info->requests) {
            Name requester;
            out->print(u"<InterestedRequest>\n");
            out->print(u"<RequesterName>%s</RequesterName>\n", XmlEntityEscapeStatic(r->requesterText(requester)));
            out->print(u"<GroupId>%llu</GroupId>\n", Ull(r->id()));
            out->print(u"<GroupName>%s</GroupName>\n", XmlEntityEscapeStatic(r->name().c_str()));
            out->print(u"<GroupOwnerDoid>%llu</GroupOwnerDoid>\n", Ull(r->owner()));
            out->print(u"<GroupRequestState>%s</GroupRequestState>\n", RequestStateName(r->state()));
            out->print(u"</InterestedRequest>\n");
        }
        out->print(u"</InterestedRequests>\n");
        out->print(u"</LocalGroup>\n");
    }
    out->print(u"</LocalGroups>\n");
    out->print(u"<EtpConnections>\n");
    for (EtpRecord* r : records_) {
        out->print(u"<EtpConnection>\n");
        out->print(u"<ConnectionPointDoid>%llu</ConnectionPointDoid>\n", Ull(r->doid));
        out->print(u"<ConnectionPointHostAddr>%s</ConnectionPointHostAddr>\n", Addr(r->hostAddr));
        out->print(u"<EtpEndPoint>%d</EtpEndPoint>\n", r->endpoint != nullptr ? 1 : 0);
        out->print(u"</EtpConnection>\n");
    }
    out->print(u"</EtpConnections>\n");
    out->print(u"<PendingEtpMessages>\n");
    for (const PendingMessage& p : pending_) {
        out->print(u"<PendingEtpMessage>\n");
        out->print(u"<IntendedHostAddr>%s</IntendedHostAddr>\n", Addr(p.hostAddr));
        out->print(u"<GroupMessageType>%s</GroupMessageType>\n", MessageTypeName(static_cast<int>(p.message->type)));
        out->print(u"<MessageCreationTime>%0.4f</MessageCreationTime>\n", p.created);
        out->print(u"<Age>%0.4f</Age>\n", t - p.created);
        out->print(u"</PendingEtpMessage>\n");
    }
    out->print(u"</PendingEtpMessages>\n");
}

bool GroupManager::cachedGroupInfo(int index, GroupManagerCachedGroup* out)
{
    if (index < 0 || static_cast<unsigned>(index) >= table_.members())
        return false;
    GroupInfo* info = *table_.nthMember(static_cast<unsigned>(index));
    out->groupId = info->groupId;
    const size_t n = std::min(info->name.size(), static_cast<size_t>(GroupTextUnits));
    std::copy(info->name.begin(), info->name.begin() + static_cast<long>(n), out->groupName);
    out->groupName[n] = 0;
    out->groupOwnerDoid = info->ownerDoid;
    out->state = info->state;
    out->age = now() - info->created;
    return true;
}

void GroupManager::logCachedGroupInfo(int index)
{
    if (index < 0 || static_cast<unsigned>(index) >= table_.members())
        return;
    GroupInfo* info = *table_.nthMember(static_cast<unsigned>(index));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupPointer: %d.\n", info->group != nullptr ? 1 : 0);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupId: %llu.\n", Ull(info->groupId));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupName: %s.\n", info->name.c_str());
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - groupOwnerDoid: %llu.\n", Ull(info->ownerDoid));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - state: %s.\n", InfoStateName(info->state));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - age: %0.4f.\n", now() - info->created);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - DependentConnectionPointHostAddr: %s.\n",
         Addr(info->dependentHostAddr));
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - GroupServiceRequest: %d.\n", info->serviceRequest != nullptr ? 1 : 0);
    ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - GetGroupObHomeRequest: %d.\n", info->obHome != nullptr ? 1 : 0);
    if (info->group != nullptr)
        info->group->logGroupInfo();
    for (ManagerRequest* r : info->requests) {
        Name requester;
        ZLOG(sLog, 4, u"GroupManager::logCachedGroupInfo - interestedRequest name: %s, state: %s.\n",
             r->requesterText(requester), RequestStateName(r->state()));
    }
}

GroupManager::~GroupManager()
{
    if (services_ != nullptr)
        services_->removeEtpService(this);
    for (GroupInfo* info : allEntries())
        dropEntry(info);
    while (!live_.empty())
        live_.back()->cancelRequest();
    for (EtpRecord* r : records_) {
        if (r->endpoint != nullptr)
            r->endpoint->releaseEtpEndpoint();
        delete r;
    }
    for (PendingMessage& p : pending_)
        delete p.message;
}

}  // namespace

PoxGroupManager* NewGroupManager()
{
    return ZAMTA_NEW(GroupManager)();
}
