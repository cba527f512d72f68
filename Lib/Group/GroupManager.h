// The group manager inside the module: its cache entries, channel records, the manager itself and
// the requests that wait on an entry. GroupManager.cpp keeps the cache, GroupManagerRequests.cpp
// the requests, GroupManagerChannel.cpp the channel traffic and GroupManagerStatus.cpp the status
// page and log lines.
#pragma once

#include "Group/PoxGroupManager.h"
#include "Group/GroupText.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "EtpConnection/PixEtpConnection.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Script/ScriptValue.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace group_manager {

// Ties the group cache, its waiting requests and the channel together in one manager object that
// serves as configuration face, request face, channel service, message sender and usage recipient.
// An entry owns its group and lists the requests waiting for it, while each request points back to
// its entry, so both sides must be unlinked before either is deleted. The manager gives itself to
// every group it configures, which means groups must be released before it. Configuration comes
// first: startOperating needs a mode and registers the manager for channel connections. Callbacks
// can re-enter the manager, so entry pointers are not to be kept across calls that tell requests.
extern LogFacilityHandle sLog;

using group_text::Cut;
using group_text::Ptr;
using group_text::Text;
using group_text::Ull;

// Texts for the logs: a host address, entry and request states, message types.
const WChar* Addr(u64 hostAddr);
const WChar* InfoStateName(int state);
const WChar* RequestStateName(int state);
const WChar* MessageTypeName(int type);
// A message of the type about the group, the name cut to fit.
GroupMessage* NewMessage(GroupMessageType type, u64 groupId, const std::u16string& name);

class GroupManager;
class ManagerRequest;
class ObHomeRequest;

// One cache entry.
struct GroupInfo final : PixGroupInformationUser
{
    GroupManager* manager = nullptr;
    // 0 until the id is known. It is the hash key, so it may change only together with a
    // redistributeMember call, as in lookup.
    u64 groupId = 0;
    // Has to be cut to GroupTextUnits units like the text lookup compares it with; a longer name
    // would not match.
    std::u16string name;
    // Sent along when the group is requested by name over the channel, and enough by itself to
    // start a home lookup.
    u64 ownerDoid = 0;
    // Shows how far loading has got; each loading step sets it before it starts its work.
    GroupManagerGroupInfoState state = GroupManagerGroupInfoStateNull;
    // The host the group was requested from over the channel, or 0 when no particular host was
    // named. When the group falls out of use, that host is told.
    u64 dependentHostAddr = 0;
    double created = 0;
    // Owned by the entry and null until a load or a message makes it. Code that gives the group
    // away clears this first, so that dropEntry does not release it again.
    PoxGroup* group = nullptr;
    // Set only while the group service still owes an answer; dropEntry cancels it if it is set.
    PixRequest* serviceRequest = nullptr;
    // The home lookup under way, if there is one. It points back to this entry, so dropEntry
    // cancels it before the delete.
    ObHomeRequest* obHome = nullptr;
    // Newest first.
    std::list<ManagerRequest*> requests;
    // While requests are told, a drop waits for the end of the walk.
    int busy = 0;
    // Set by dropEntry when busy is above 0, and carried out by the walk that brings busy back to
    // 0.
    bool dropPending = false;

    // Either answer may delete this entry before it returns, because a failed load drops it and a
    // told request may do so too.
    void onGetGroupInformationSuccess(PoTbufChain* answer) override;
    void onGetGroupInformationFailure(const WChar* text) override;
};

// One channel connection the manager was offered.
struct EtpRecord final : PixEtpSession
{
    // The manager owns its records: its destructor releases the endpoint, if there is one, and
    // then deletes the record.
    GroupManager* manager = nullptr;
    u64 doid = 0;
    u64 hostAddr = 0;
    PixEtpEndpoint* endpoint = nullptr;

    void receiveTbufChain(PoTbufChain* chain) override;
    void onEtpConnectionClosed() override;
};

// A message waiting to go out, with its destination and the time it was queued. The queue owns the
// message, so code that discards an entry must delete it.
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
    // Has a name, unlike groups for which name() gives null, so a script can print it without a
    // test.
    const WChar* name() override { return u"Null Group"; }
    int memberCount() override { return 0; }
    bool member(u64) override { return false; }
};

// The base classes are separate faces of the same object. A pointer to one base may differ from a
// pointer to another, so conversions must go through the types and not through void*.
class GroupManager final : public PoxGroupManager,
                           public PixGroupManager,
                           public PixEtpService,
                           public PixGroupMessageSender,
                           public PixGroupUsageRecipient
{
public:
    // The table needs its buckets before the first lookup or addEntry, so they are set here and do
    // not depend on a run mode change.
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
    // Used for the manager itself, not for a group, hence a limit of its own: 128 units instead of
    // GroupTextUnits.
    void setName(const WChar* name) override { name_ = Cut(name, 128); }
    void writeStatusXml(PoPrintableTbufChain* out) override;
    void dropAllGroups() override
    {
        // Walks a copy, since dropEntry changes the table. An entry whose requests are just being
        // told goes at the end of that walk, so the cache may not be empty on return.
        for (GroupInfo* info : allEntries())
            dropEntry(info);
    }
    // Counts entries, including those that are still loading and have no group yet.
    int cachedGroupCount() override { return static_cast<int>(table_.members()); }
    bool cachedGroupInfo(int index, GroupManagerCachedGroup* out) override;
    void logCachedGroupInfo(int index) override;
    PixGroupManager* groupManager() override { return this; }
    PixGroupInterestList* groupInterestList(PixGroup* group) override
    {
        // Searches without the name walk, so a group that has an id is found by that id alone.
        // Null comes back for a null group, a group that is not cached and an entry without a
        // group.
        GroupInfo* info = group != nullptr ? lookup(group->groupId(), group->groupName(), false) : nullptr;
        return info != nullptr && info->group != nullptr ? info->group->interestList() : nullptr;
    }
    void groupRemovedByService(PixGroup* group) override;
    PiEventQueue* eventQueue() override { return queue_; }
    PixGroupMessageSender* groupMessageSender() override { return this; }
    void receiveGroupMessage(GroupMessage* message) override
    {
        // Takes the same path as channel messages but is marked local. The first connection
        // record, if there is one, goes along as its record.
        notifyNewGroupMessageReceived(message, records_.empty() ? nullptr : records_.front(), true);
    }
    void checkPendingGroupMessages() override;

    // --- RunModeMixIn ---
    void startOperating() override
    {
        // A missing mode is fatal because loadEntry decides by the mode where groups are loaded
        // from.
        if (mode_ == GroupManagerModeNull)
            ZAMTA_FATAL("GroupManager::startOperating - no mode set");
        if (services_ != nullptr)
            services_->addEtpService(this);
    }
    // Forgets the configured services, so they have to be set again before the next start.
    // services_ stays, because the destructor needs it to deregister the manager.
    void clearConfiguredState() override
    {
        factory_ = nullptr;
        connectionManager_ = nullptr;
        home_ = nullptr;
        getter_ = nullptr;
        localTest_ = nullptr;
        // The list holds plain pointers, so clearing it without these deletes would leak the
        // messages.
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
    // Id 0 stands for "by name", and in the next function a null name stands for "by id"; find
    // relies on one of the two being given.
    PixGroup* findGroupByName(const WChar* name, u64 ownerDoid) override { return find(0, name, ownerDoid); }
    PixGroup* findGroupById(u64 groupId) override { return find(groupId, nullptr, 0); }
    PixRequest* removeGroup(u64 groupId, PixGroupManagerRequester* requester) override;
    void scriptGroup(ScriptValue* result, const WChar* text, u64 ownerDoid, PixScriptEngine* engine) override;

    // --- PixEtpService ---
    void onEtpConnectionOpened(PixEtpConnection* connection) override;

    // --- PixGroupMessageSender ---
    void sendGroupMessage(GroupMessage* message, u64 hostAddr, u64 doid) override
    {
        // Takes the message. It is queued even if it could go out at once, so there is a single
        // sending path; the time is stored with it, and the newest message is at the front.
        pending_.push_front({message, now(), hostAddr, doid});
        checkPendingGroupMessages();
    }

    // --- PixGroupUsageRecipient ---
    void onGroupUnused(PixGroup* group) override;

    // --- Used by the entries, requests and connection records ---
    double now()
    {
        // Falls back to the platform clock both without a queue and with a queue that has no
        // clock, so entries can be stamped before the manager is configured.
        PiTimeClock* clock = queue_ != nullptr ? queue_->timeClock() : nullptr;
        return (clock != nullptr ? clock : PlatformDefaultTimeClock())->time();
    }
    // Can change the table: when an id is given and the name walk finds an entry without one, the
    // entry takes that id.
    GroupInfo* lookup(u64 id, const WChar* name, bool nameSearch);
    GroupInfo* addEntry(u64 id, const std::u16string& name, u64 owner);
    // The pointer must not be used afterwards. The entry is either deleted already or will be when
    // the current walk over its requests ends.
    void dropEntry(GroupInfo* info);
    // Tell the entry's waiting requests; false when the entry was dropped meanwhile.
    bool completeRequests(GroupInfo* info);
    bool failRequests(GroupInfo* info, const WChar* text);
    // Can fail at once and drop the entry, so callers must be finished with the pointer before the
    // call.
    void loadEntry(GroupInfo* info);
    void requestGetGroupViaGroupService(GroupInfo* info);
    void requestGetGroupViaEtp(GroupInfo* info, u64 hostAddr);
    // An id of 0 is allowed for a group known only by name so far.
    PoxGroup* newConfiguredGroup(u64 id);
    void notifyNewGroupMessageReceived(GroupMessage* message, EtpRecord* record, bool local);
    // The entry's group, made (Frozen, configured) when it has none; it takes the message's id
    // when it has none.
    void groupForMessage(GroupInfo* info, const GroupMessage* message, const WChar* why);
    void notifyEtpConnectionClosed(EtpRecord* record);
    EtpRecord* findConnection(u64 hostAddr, u64 doid);
    // A request has to be taken off the list before it is destroyed, since the manager's
    // destructor cancels whatever is left on it.
    void forget(ManagerRequest* request) { std::erase(live_, request); }
    void remember(ManagerRequest* request) { live_.push_back(request); }
    PoxAvManClientFactory* factory() const { return factory_; }
    PixDobHomeService* home() const { return home_; }
    PixGroupLocalHostTest* localTest() const { return localTest_; }
    GroupManagerMode mode() const { return mode_; }
    const std::u16string& name() const { return name_; }
    // A snapshot for loops that may drop entries. Walking the table by index while removing from
    // it could skip entries.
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
        // Compares pointers but searches under the hash of the entry's current id, so it finds the
        // entry only while id and bucket agree. Null means the entry is no longer in the table.
        return table_.findMember(DoidHash(info->groupId), [info](GroupInfo* e) { return e == info; });
    }
    PixGroup* find(u64 id, const WChar* name, u64 owner);
    void sendDirect(EtpRecord* record, GroupMessage* message);
    bool fromHomeConnection(GroupInfo* info, EtpRecord* record, bool local);

    // This and the pointers down to localTest_ are borrowed; the manager deletes none of them.
    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // Must outlive the manager, whose destructor still calls it to deregister.
    PixEtpServiceManager* services_ = nullptr;
    PixEtpConnectionManager* connectionManager_ = nullptr;
    // Also decides how new groups are configured: with a home service set, their member requests
    // are routed to the group's home.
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
    // Requests that were remembered and not yet forgotten. They are not owned: the destructor
    // cancels them rather than deleting them.
    std::vector<ManagerRequest*> live_;
    // One shared object whose address is given to scripts, so it stays valid exactly as long as
    // the manager.
    NullGroup nullGroup_;
};

// --- Requests ------------------------------------------------------------------------------

class ManagerRequest final : public PixRequest, public PixAvManClientXmlUser, public FidTerminationWatch::Context
{
public:
    // The state chooses the job: create, get or remove. An id of 0 means the name and owner
    // identify the group, and requester may be null, as in find.
    ManagerRequest(GroupManager* manager, GroupManagerRequestState state, u64 id, const WChar* name,
                   const WChar* type, const GroupSettings& settings, u64 owner, PixGroupManagerRequester* requester);
    ~ManagerRequest();

    void startRequest() override;
    void cancelRequest() override;

    // Service answers (create and remove).
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override;
    // The requester's domain has ended, so its pointer is dropped and must be tested before each
    // use.
    void onWatchedFidTerminated() override { requester_ = nullptr; }

    // The entry's group arrived (or was there).
    void onGetOrCreateGroupComplete(PoxGroup* group);
    // The entry has already taken this request off its list when this or the completion call above
    // runs.
    void onGetOrCreateGroupFailure(const WChar* text);

    const WChar* requesterText(Name& buffer);
    u64 id() const { return id_; }
    const std::u16string& name() const { return name_; }
    u64 owner() const { return owner_; }
    GroupManagerRequestState state() const { return state_; }

private:
    void getGroup();
    void logInformation(GroupInfo* info);
    void join(GroupInfo* info);
    void leaveEntry();
    void createGroup();
    void removeGroup();
    void notifyUserGetOrAddGroupComplete(PoxGroup* group);
    void notifyUserErrorResult(const WChar* text);

    GroupManager* manager_;
    GroupManagerRequestState state_;
    u64 id_;
    // Copies, as are the settings below, so the caller's buffers need not live until the request
    // is started.
    std::u16string name_, type_;
    GroupSettings settings_;
    u64 owner_;
    PixGroupManagerRequester* requester_;
    FidTerminationWatch watch_;
    PixAvManClient* client_ = nullptr;
    // Not owned. An entry can be deleted while requests exist, so this must not outlast the
    // request's place on the entry's list.
    GroupInfo* entry_ = nullptr;
    PixCausalityRef* causality_ = nullptr;
};

// Finds the home host of a group (or of its owner) and loads the group from there.
class ObHomeRequest final : public PixDobHomeRequester
{
public:
    // Keeps a plain pointer to the entry. That works because dropEntry calls cancel() before it
    // deletes the entry.
    ObHomeRequest(GroupManager* manager, GroupInfo* info) : manager_(manager), info_(info) {}

    void go();
    void cancel();
    void onDobHomeResult(PixTaskRequest*, u64, u64 homeHostAddr) override;
    void onDobHomeError(PixTaskRequest*, u64, const WChar* text) override;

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
    // Gets either an id with a null name, or id 0 with a name and owner.
    ManagerTaskRequest(GroupManager* manager, u64 id, const WChar* name, u64 owner, PixGroup** out);
    void startRequest() override;
    void cancelRequest() override;
    const WChar* name(Name& buffer) override;
    // A create answer is handled like a get answer. The request argument is passed on as null, so
    // onGetGroupComplete must not rely on it.
    void onCreateGroupComplete(PixRequest*, PixGroup* group) override { onGetGroupComplete(nullptr, group); }
    void onGetGroupComplete(PixRequest*, PixGroup* group) override;
    void onRemoveGroupComplete(PixRequest*) override;
    StringId requesterName() override { return StringId(u"GroupManagerTaskRequest"); }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override;

private:
    GroupManager* manager_;
    u64 id_;
    std::u16string name_;
    u64 owner_;
    // The caller's variable for the result; it has to stay valid until the task has ended or been
    // cancelled.
    PixGroup** out_;
    PixRequest* inner_ = nullptr;
};

}  // namespace group_manager
