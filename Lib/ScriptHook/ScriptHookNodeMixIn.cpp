#include "ScriptHook/ScriptHookNodeMixIn.h"

#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "ScriptHook/ScriptHookEventRequest.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

static LogFacilityHandle sLog(u"ScriptHook");

const WChar* const ScriptHookWaitTerminatedText = u"Waiting terminated because node was removed from tree";
const WChar* const ScriptHookWaitNotSupportedText = u"This node does not support waiting for version changes";

const WChar* ScriptHookNodeTypeToString(ScriptHookNodeType type)
{
    switch (type) {
    case ScriptHookNodeTypeNull:
        return u"Null";
    case ScriptHookNodeTypeContainer:
        return u"Container";
    case ScriptHookNodeTypeValue:
        return u"Value";
    case ScriptHookNodeTypeMethod:
        return u"Method";
    }
    return nullptr;
}

// The waits that have joined a node, in joining order.
class ScriptHookNodeWaiterList
{
public:
    std::vector<ScriptHookNodeChangeWaitRequest*> waiters;
};

// A wait for a node's version to pass a given one. It holds a reference on the node from its
// making to its end, and frees itself when it ends.
class ScriptHookNodeChangeWaitRequest final : public ScriptHookEventRequest
{
public:
    using ScriptHookEventRequest::name;

    ScriptHookNodeChangeWaitRequest(ScriptHookNodeMixIn* node, ScriptHookWaitInfo* info, unsigned version)
        : ScriptHookEventRequest(node->eventQueue()), node_(node), info_(info), version_(version)
    {
        node_->acquireScriptHookNodeRef();
    }

    void cancelRequest() override
    {
        if (telling_ || ending_)
            return;
        finish();
    }

    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ScriptHookNodeChangeWaitRequest(node=0x%llx,requester=0x%llx,version=%u):%s",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(node_)),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(requester())), version_,
                       started_ ? u"started" : u"not started");
        return buffer.text();
    }

    void onEvent(unsigned) override
    {
        eventRan();
        const unsigned current = node_->version();
        if (current == ScriptHookVersionUnsupported) {
            end(ScriptHookErrorWaitNotSupported, ScriptHookWaitNotSupportedText);
            return;
        }
        if (current > version_) {
            end(0, nullptr);
            return;
        }
        causality_ = GetGlobalCausalityRef(u"ScriptHookNodeChangeWaitRequest::onEvent");
        node_->addWaiter(this);
        inList_ = true;
    }

    unsigned waitedVersion() const { return version_; }

    // Leaves the waiter list, tells the requester (code 0: completion), then finishes. The wait
    // leaves the list before the requester hears, so a change made by the requester cannot end
    // it a second time.
    void end(int code, const WChar* text)
    {
        ending_ = true;
        leaveList();
        if (info_ != nullptr) {
            info_->version = node_->version();
            info_->node = node_;
        }
        PixRequester* requester = takeRequester();
        telling_ = true;
        {
            ResumeCausality scope(causality_);
            if (code == 0)
                requester->onRequestComplete();
            else
                requester->onRequestError(code, text);
        }
        telling_ = false;
        finish();
    }

protected:
    const WChar* eventName(Name& buffer) override
    {
        buffer.sprintf(u"ScriptHookNodeChangeWaitRequest");
        return buffer.text();
    }
    void abandon() override { finish(); }

private:
    ~ScriptHookNodeChangeWaitRequest() override = default;

    void leaveList()
    {
        if (inList_) {
            inList_ = false;
            node_->removeWaiter(this);
        }
    }

    void finish()
    {
        ending_ = true;
        removeEvent();
        leaveList();
        if (causality_ != nullptr) {
            causality_->release();
            causality_ = nullptr;
        }
        ScriptHookNodeMixIn* node = node_;
        delete this;
        node->releaseScriptHookNodeRef();
    }

    ScriptHookNodeMixIn* node_;
    ScriptHookWaitInfo* info_;
    unsigned version_;
    PixCausalityRef* causality_ = nullptr;
    bool inList_ = false;
    bool ending_ = false;
};

ScriptHookNodeMixIn::ScriptHookNodeMixIn() : queue_(DefaultEventQueue()) {}

ScriptHookNodeMixIn::~ScriptHookNodeMixIn()
{
    // Every wait holds a reference, so none is left here.
    delete waiters_;
}

PixTaskRequest* ScriptHookNodeMixIn::newWaitForChangesRequest(ScriptHookWaitInfo* info, unsigned version)
{
    return ZAMTA_NEW_TAG("ScriptHookNodeChangeWaitRequest", SystemNew, false)
        ScriptHookNodeChangeWaitRequest(this, info, version);
}

void ScriptHookNodeMixIn::acquireScriptHookNodeRef() { refs_.fetch_add(1, std::memory_order_relaxed); }

void ScriptHookNodeMixIn::releaseScriptHookNodeRef()
{
    // A node being deleted may be held and let go again by those its deletion tells; that must
    // not delete it twice.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1 && !deleted_) {
        deleted_ = true;
        deleteMe();
    }
}

void ScriptHookNodeMixIn::deleteMe()
{
    deleted_ = true;
    PixScriptHookParent* parent = parent_;
    parent_ = nullptr;
    if (parent != nullptr)
        parent->releaseChildRef(this);
    delete this;
}

void ScriptHookNodeMixIn::setParent(PixScriptHookParent* parent)
{
    const bool detached = parent_ != nullptr && parent == nullptr;
    parent_ = parent;
    if (detached)
        terminateWaiters();
}

void ScriptHookNodeMixIn::setScriptHookContainer(PixScriptHookContainer* face)
{
    container_ = face;
    type_ = ScriptHookNodeTypeContainer;
}

void ScriptHookNodeMixIn::setScriptHookValue(PixScriptHookValue* face)
{
    value_ = face;
    type_ = ScriptHookNodeTypeValue;
}

void ScriptHookNodeMixIn::setScriptHookMethod(PixScriptHookMethod* face)
{
    method_ = face;
    type_ = ScriptHookNodeTypeMethod;
}

void ScriptHookNodeMixIn::incrementVersion()
{
    ++version_;
    notifyWaiters();
}

unsigned ScriptHookNodeMixIn::numWaiters() const
{
    return waiters_ != nullptr ? static_cast<unsigned>(waiters_->waiters.size()) : 0;
}

void ScriptHookNodeMixIn::addWaiter(ScriptHookNodeChangeWaitRequest* waiter)
{
    if (waiters_ == nullptr)
        waiters_ = ZAMTA_NEW_TAG("ScriptHookNodeWaiterList", SystemNew, false) ScriptHookNodeWaiterList;
    waiters_->waiters.push_back(waiter);
}

void ScriptHookNodeMixIn::removeWaiter(ScriptHookNodeChangeWaitRequest* waiter)
{
    if (waiters_ == nullptr)
        return;
    auto& list = waiters_->waiters;
    list.erase(std::remove(list.begin(), list.end(), waiter), list.end());
    if (list.empty()) {
        delete waiters_;
        waiters_ = nullptr;
    }
}

// Requesters may change the node, start or cancel other waits or drop their references while
// they are told: each round looks at the list afresh, and the node stays alive until the end.
void ScriptHookNodeMixIn::notifyWaiters()
{
    if (waiters_ == nullptr)
        return;
    acquireScriptHookNodeRef();
    for (;;) {
        if (waiters_ == nullptr)
            break;
        const unsigned current = version();
        ScriptHookNodeChangeWaitRequest* due = nullptr;
        for (ScriptHookNodeChangeWaitRequest* w : waiters_->waiters) {
            if (current > w->waitedVersion()) {
                due = w;
                break;
            }
        }
        if (due == nullptr)
            break;
        due->end(0, nullptr);
    }
    releaseScriptHookNodeRef();
}

void ScriptHookNodeMixIn::terminateWaiters()
{
    if (waiters_ == nullptr)
        return;
    ZLOG(sLog, 6, u"ScriptHookNodeMixIn::setParent: ending %u waits of a detached node\n", numWaiters());
    acquireScriptHookNodeRef();
    while (waiters_ != nullptr && !waiters_->waiters.empty())
        waiters_->waiters.front()->end(ScriptHookErrorWaitTerminated, ScriptHookWaitTerminatedText);
    releaseScriptHookNodeRef();
}
