// The database's records: oids, subtrees, nodes, users and get requests. Shared by the database
// and its admin pages.
#pragma once

#include "Oidprop/OidpropTimer.h"
#include "Oidprop/PoxOidpropDb.h"

#include "AvMan/PixAvManSession.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaRequestApi/Request.h"

#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

class OidpropDb;
class PixCausalityRef;
class OidpropDbOidInfo;
class OidpropDbSubtree;
class OidpropDbGetSubtreeRequest;

using OidpropDbTimer = OidpropTimer;

// Watches the fault-isolation domain of an object (a requester, an out pointer) and calls its
// owner back when that domain ends.
class OidpropDomainWatch final : public FidTerminationWatch::Context
{
public:
    using Ended = void (*)(void* owner);
    OidpropDomainWatch(void* owner, Ended ended) : owner_(owner), ended_(ended) { watch_.setContext(this); }
    ~OidpropDomainWatch() { watch_.watch(nullptr); }
    OidpropDomainWatch(const OidpropDomainWatch&) = delete;
    OidpropDomainWatch& operator=(const OidpropDomainWatch&) = delete;
    void watch(const void* object) { watch_.watch(object); }
    void stop() { watch_.watch(nullptr); }
    void onWatchedFidTerminated() override { ended_(owner_); }

private:
    void* owner_;
    Ended ended_;
    FidTerminationWatch watch_;
};

class OidpropDbNode final : public PixOidpropNode
{
public:
    OidpropDbNode(OidpropDbSubtree* subtree, OidpropDbNode* parent, const StringId& name, const StringId& fullName);
    ~OidpropDbNode();
    OidpropDbNode(const OidpropDbNode&) = delete;
    OidpropDbNode& operator=(const OidpropDbNode&) = delete;

    u64 oid() override;
    StringId name() override { return name_; }
    StringId fullName() override { return fullName_; }
    StringId nameRelativeToSubtree() override;
    PixOidpropNode* parent() override { return parent_; }
    StringId value() override { return value_; }
    u32 version() override { return version_; }
    u32 numChildren() override { return contentCount_; }
    bool getChild(u32 index, StringId* name, PixOidpropNode** node) override;
    PixOidpropNode* child(const StringId& path) override;
    PixOidpropSubtree* subtree() override;
    void convertToXml(PoXmlElement* element) override;
    void setValue(const StringId& value) override;
    PixOidpropNode* setValueByPath(const StringId& path, const StringId& value) override;
    PixOidpropSubtree* newSubtree(const StringId& name, u32 flags) override;

    bool hasContent() const { return !value_.isNull() || contentCount_ > 0 || childSubtree_; }
    // Passes a change of this node's content state (had before) up the tree.
    void contentChanged(bool had);
    // The node at path (relative, "/"-separated), made when create is set.
    OidpropDbNode* resolve(std::u16string_view path, bool create);
    void deleteChild(OidpropDbNode* child);
    void deleteAllChildren();
    void markDeletePending();
    void sweepDeletePending();
    // Stores a value and version, passes the content change up; false when both are unchanged.
    bool store(const StringId& value, u32 version);
    void dropCache() { cacheValid_ = false; }
    void scheduleDeletionCheck();
    bool deletable() const;

    OidpropDbSubtree* subtree_;
    OidpropDbNode* parent_;
    StringId name_;
    StringId fullName_;
    StringId value_;
    u32 version_ = 0;
    std::map<std::u16string, OidpropDbNode*> children_;
    u32 contentCount_ = 0;
    bool deletePending_ = false;
    bool valueWritten_ = false;
    bool childSubtree_ = false;
    bool childrenChanged_ = false;
    bool queued_ = false;
    bool cacheValid_ = false;
    u32 cacheIndex_ = 0;
    std::map<std::u16string, OidpropDbNode*>::iterator cacheIt_;
    OidpropDbTimer deleteTimer_;
};

class OidpropDbSubtreeUser final : public FidTerminationWatch::Context
{
public:
    OidpropDbSubtreeUser(OidpropDbSubtree* subtree, PixOidpropSubtreeUser* user);
    ~OidpropDbSubtreeUser() { watch_.watch(nullptr); }
    void onWatchedFidTerminated() override;

    OidpropDbSubtree* subtree_;
    PixOidpropSubtreeUser* user_;
    FidTerminationWatch watch_;
};

class OidpropDbSubtree final : public PixOidpropSubtree, public PixOidpropSinkResult
{
public:
    // Kinds: local subtrees live only in the database's store, subscribed ones come from the source.
    static constexpr int KindLocal = 1;
    static constexpr int KindSubscribed = 2;
    // Reference count of a deleted subtree: a late release cannot reach 0 again.
    static constexpr int DeletedRefCount = 0x7FFFFFF0;

    OidpropDbSubtree(OidpropDbOidInfo* info, const StringId& name, int kind);
    ~OidpropDbSubtree();

    void release() override;
    StringId name() override { return name_; }
    u32 flags() override { return flags_; }
    bool isLocal() override;
    PixOidpropNode* rootNode() override { return &root_; }
    u32 version() override { return version_; }
    OidpropUserId addUser(PixOidpropSubtreeUser* user) override;
    void removeUser(OidpropUserId id) override;
    PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) override;
    void setFlags(u32 flags) override;
    void hold() override;

    void onOidpropSinkResult() override;

    OidpropDb* db() const;
    const WChar* dbName() const;
    u64 oid() const;
    // Calls f(user) for every user, each inside its own domain.
    template <class F>
    void notifyUsers(F f);
    void dropRemovedUsers();
    void deleteMe();
    void writeNextItem();
    void queueWrite(OidpropDbNode* node);

    OidpropDbOidInfo* info_;
    StringId name_;
    u32 flags_ = 0;
    u32 version_ = 0;
    bool synced_ = false;
    int refCount_ = 1;
    int depth_ = 0;
    int kind_;
    bool deleting_ = false;
    std::vector<OidpropDbSubtreeUser*> users_;
    OidpropDbNode root_;
    std::vector<void*> updateRequests_;
    bool flagsWritePending_ = false;
    bool writeInFlight_ = false;
    std::deque<OidpropDbNode*> writeQueue_;
    OidpropDbTimer deleteTimer_;
};

struct OidpropDbOidInfoSubscription
{
    StringId name;
    bool sent = false;
    bool makeIfNecessary = false;
};

class OidpropDbOidInfo final : public PixSerializeState
{
public:
    OidpropDbOidInfo(OidpropDb* db, u64 oid);
    ~OidpropDbOidInfo();

    void onContainerBusy() override { ++refCount_; }
    void onContainerIdle() override;

    OidpropDbSubtree* findSubtree(const StringId& name) const;
    std::list<OidpropDbOidInfoSubscription>::iterator findSubscription(const StringId& name);
    bool loadWantsMake(const StringId& name) const;
    void maybeSendNextSubscription();
    template <class F>
    void completePendingLoads(const StringId& name, F complete);
    void notifyPendingLoadsOfSuccess(OidpropDbSubtree* subtree);
    void notifyPendingLoadsOfError(const StringId& name, int code, const WChar* text);
    void removeLoad(OidpropDbGetSubtreeRequest* load);
    void childSubtreeAddedOrRemoved(const StringId& fullName, bool added);
    // Goes when it holds nothing; true when it went.
    bool maybeDeleteMe();
    PixTaskRequest* newGetSubtreeRequest(const StringId& name, const StringId& extra, bool makeIfNecessary,
                                         PixOidpropSubtree** out);

    OidpropDb* db_;
    u64 oid_;
    int refCount_ = 0;
    std::list<OidpropDbGetSubtreeRequest*> loads_;
    std::list<OidpropDbOidInfoSubscription> subscriptions_;
    std::vector<OidpropDbSubtree*> subtrees_;
    PixTaskRequestAdapter* serialize_ = nullptr;
    PixTaskRequestAdapter* noCancel_ = nullptr;
};

class OidpropDbGetSubtreeRequest final : public PixTaskRequest
{
public:
    OidpropDbGetSubtreeRequest(OidpropDbOidInfo* info, const StringId& name, const StringId& extra,
                               bool makeIfNecessary, PixOidpropSubtree** out);
    ~OidpropDbGetSubtreeRequest();

    void startRequest() override;
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* requester) override
    {
        requester_ = requester;
        requesterWatch_.watch(requester);
    }
    const WChar* name(Name& buffer) override;

    void onLoaded(OidpropDbSubtree* subtree);
    void onLoadedFailed(int code, const WChar* text);

    OidpropDbOidInfo* info_;
    StringId name_;
    StringId extra_;
    bool makeIfNecessary_;
    PixOidpropSubtree** out_;
    PixRequester* requester_ = nullptr;
    bool inLoads_ = false;
    // The caller's causality while the request waits; its answer is given in it.
    PixCausalityRef* causality_ = nullptr;
    // The requester's domain ending deletes the request; the out pointer's only forgets it.
    OidpropDomainWatch requesterWatch_{this, [](void* self) { delete static_cast<OidpropDbGetSubtreeRequest*>(self); }};
    OidpropDomainWatch outWatch_{this, [](void* self) { static_cast<OidpropDbGetSubtreeRequest*>(self)->out_ = nullptr; }};

private:
    void joinLoads();
    void sendSuccessThenDeleteMe(OidpropDbSubtree* subtree);
    void sendErrorThenDeleteMe(int code, const WChar* text);
};

// A get-or-make request run on the database's fibers.
PixTaskRequest* NewOidpropDbGetOrMakeRequest(OidpropDbOidInfo* info, const StringId& name, const StringId& extra,
                                             PixOidpropSubtree** out);
// An update request of the subtree (it registers with the subtree's update requests).
PixTaskRequest* NewOidpropDbUpdateRequest(OidpropDbSubtree* subtree, const OidpropUpdate* updates, int count);
// Ends a pending update or get-or-make request with the error: its requester is told, and the
// request is deleted.
void OidpropDbEndUpdateRequest(void* request, int code, const WChar* text);
void OidpropDbEndGetOrMakeRequest(void* request, int code, const WChar* text);
// The error of requests that the database's end cut short.
constexpr const WChar* OidpropDbDeletedText = u"oidprop database deleted";
// The body text of the updates, or false and the error text for a bad update.
bool OidpropDbUpdateBody(const OidpropUpdate* updates, int count, std::u16string* body, const WChar** error);

struct OidpropDbOidPolicy
{
    static u32 hash(u64 oid) { return DoidHash(oid); }
    static bool keyMatch(u64 a, u64 b) { return a == b; }
};

class OidpropDbAvManSessionFactory final : public PixAvManSessionFactory
{
public:
    explicit OidpropDbAvManSessionFactory(OidpropDb* db) : db_(db) {}
    void registerWithHost(PixAvManServiceHost* host) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"OidpropDb"; }

private:
    OidpropDb* db_;
};

class OidpropDb final : public PoxOidpropDb, public PixOidpropManager, public PixOidpropSink
{
public:
    OidpropDb();
    ~OidpropDb();

    void startOperating() override;
    void stopOperating() override {}
    void clearConfiguredState() override;
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setOidpropStore(PixOidpropStore* store) override { store_ = store; }
    void setOidpropSource(PixOidpropSource* source) override { source_ = source; }
    void setName(const WChar* name) override;
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void setFiberTaskFactory(PixScheduler* scheduler) override { fibers_ = scheduler; }
    void setHomeDoidInQuery(bool on) override { homeDoid_ = on; }
    void setCounters(PixCounters* counters) override;
    void setCausalityFactory(PixCausalityFactory* factory) override { causalities_ = factory; }
    void setPlatformClock(PiTimeClock* clock) override { clock_ = clock; }
    PixOidpropManager* asOidpropManager() override { return this; }
    PixOidpropSink* asOidpropSink() override { return this; }
    bool knowsOid(u64 oid) override;
    PixAvManSessionFactory* asAvManSessionFactory() override { return &sessionFactory_; }
    // The last reference ends every pending request first, so that none calls back later.
    bool unlockMe() override;

    PixTaskRequest* newGetSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                         PixOidpropSubtree** out) override;
    PixTaskRequest* newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                               PixOidpropSubtree** out) override;

    void oidpropBeginSubscriptionSync(u64 oid, const StringId& subtree, u32 version, u32 flags) override;
    void oidpropChildSubtreeAdded(u64 oid, const StringId& fullName) override { childSubtreeEvent(oid, fullName, true); }
    void oidpropSetValue(u64 oid, const StringId& subtree, const StringId& path, const StringId& value,
                         u32 version) override;
    void oidpropSubscriptionSynced(u64 oid, const StringId& subtree, u32 version, u32 flags) override;
    void oidpropSubscriptionCancelled(u64 oid, const StringId& subtree, u8 reason) override;
    void oidpropChildSubtreeRemoved(u64 oid, const StringId& fullName) override
    {
        childSubtreeEvent(oid, fullName, false);
    }
    void childSubtreeEvent(u64 oid, const StringId& fullName, bool added);
    void oidpropSetFlags(u64 oid, const StringId& subtree, u32 flags) override;

    OidpropDbOidInfo* findOid(u64 oid) const;
    OidpropDbOidInfo* findOrMakeOid(u64 oid);
    void removeOid(OidpropDbOidInfo* info);
    // The record of a sink event's oid, held until the event is done; null (logged) for none.
    OidpropDbOidInfo* holdOidForEvent(u64 oid, const WChar* event);
    void releaseOidForEvent(OidpropDbOidInfo* info);
    bool isLocal() const { return store_ != nullptr; }
    double clockSeconds();
    // Fails every pending request with 3500000 "oidprop database deleted"; requests started
    // afterwards fail at once.
    void endPendingRequests();
    bool closing_ = false;
    // Live update and get-or-make requests, which the database ends when it goes.
    std::vector<void*> updateRequests_;
    std::vector<void*> getOrMakeRequests_;
    // A reference on the current causality, from the configured factory or the global scheduler.
    PixCausalityRef* currentCausalityRef(const WChar* name);

    std::u16string name_ = u"OidpropDb";
    PiEventQueue* queue_ = nullptr;
    PixOidpropSource* source_ = nullptr;
    PixOidpropStore* store_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    PixScheduler* fibers_ = nullptr;
    bool homeDoid_ = false;
    PixTaskRequestAdapter* counting_ = nullptr;
    PixCausalityFactory* causalities_ = nullptr;
    SimpleHashTable<u64, OidpropDbOidInfo*, OidpropDbOidPolicy> oids_;
    OidpropDbAvManSessionFactory sessionFactory_{this};
};
