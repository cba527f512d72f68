// Base of every script-hook node: type and faces, version, parent, waiters and the reference
// count (one reference for the maker).
#pragma once

#include "ScriptHook/PixScriptHookNode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

class PiEventQueue;
class ScriptHookNodeWaiterList;
class ScriptHookNodeChangeWaitRequest;

// Text of the error that ends waits when a node leaves its tree.
ZAMTA_KERNEL_API extern const WChar* const ScriptHookWaitTerminatedText;
// Text of the error that a wait on a node without versions ends with.
ZAMTA_KERNEL_API extern const WChar* const ScriptHookWaitNotSupportedText;

class ZAMTA_KERNEL_API ScriptHookNodeMixIn : public PixScriptHookContainedNode
{
public:
    ScriptHookNodeMixIn(const ScriptHookNodeMixIn&) = delete;
    ScriptHookNodeMixIn& operator=(const ScriptHookNodeMixIn&) = delete;

    // PixScriptHookNode
    ScriptHookNodeType type() override { return type_; }
    PixScriptHookContainer* myScriptHookContainer() override { return container_; }
    PixScriptHookValue* myScriptHookValue() override { return value_; }
    PixScriptHookMethod* myScriptHookMethod() override { return method_; }
    PixScriptHookParent* parent() override { return parent_; }
    unsigned version() override { return version_; }
    PixTaskRequest* newWaitForChangesRequest(ScriptHookWaitInfo* info, unsigned version) override;
    void acquireScriptHookNodeRef() override;
    void releaseScriptHookNodeRef() override;

    // PixScriptHookContainedNode
    void setParent(PixScriptHookParent* parent) override;
    void setInitialVersion(unsigned version) override { version_ = version; }

    // Releases every waiter whose version the node's version has passed.
    void notifyWaiters();
    // Waits that have joined the node and not ended yet.
    unsigned numWaiters() const;
    bool deleted() const { return deleted_; }

protected:
    ScriptHookNodeMixIn();
    ~ScriptHookNodeMixIn() override;

    // Flags the node as deleted, tells its parent (when it has one) and destroys it.
    void deleteMe() override;

    void setScriptHookContainer(PixScriptHookContainer* face);
    void setScriptHookValue(PixScriptHookValue* face);
    void setScriptHookMethod(PixScriptHookMethod* face);
    // One more version, then the waiters are told; call it as the last step of a change.
    void incrementVersion();
    // The queue requests on this node continue on: that of the thread that made the node, else
    // that of the thread that starts them.
    PiEventQueue* eventQueue() const { return queue_; }

private:
    friend class ScriptHookNodeChangeWaitRequest;

    void addWaiter(ScriptHookNodeChangeWaitRequest* waiter);
    void removeWaiter(ScriptHookNodeChangeWaitRequest* waiter);
    // Ends every wait with ScriptHookErrorWaitTerminated.
    void terminateWaiters();

    ScriptHookNodeType type_ = ScriptHookNodeTypeNull;
    unsigned version_ = 0;
    PixScriptHookContainer* container_ = nullptr;
    PixScriptHookValue* value_ = nullptr;
    PixScriptHookMethod* method_ = nullptr;
    PixScriptHookParent* parent_ = nullptr;
    ScriptHookNodeWaiterList* waiters_ = nullptr;
    PiEventQueue* queue_;
    std::atomic<int> refs_{1};
    bool deleted_ = false;
};
