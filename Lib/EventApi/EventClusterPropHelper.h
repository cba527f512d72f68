// Loads the cluster-wide value "load/depreciation" from the oid property service and gives it to
// an event queue as its idle-time depreciation; follows every later change of the value. A failed
// load is tried again 30 seconds later.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;

class ZAMTA_KERNEL_API EventClusterPropHelper final : private PixOidpropSubtreeUser,
                                                      private PixRequester,
                                                      private PiEventHandler
{
public:
    static constexpr u64 ClusterOid = 9001;
    static constexpr double RetrySeconds = 30.0;

    EventClusterPropHelper(PixCausalityFactory* factory, PixOidpropManager* manager, PiEventQueue* queue);
    // Drops a scheduled reload, leaves and releases the subtree and cancels a load in progress.
    ~EventClusterPropHelper();
    EventClusterPropHelper(const EventClusterPropHelper&) = delete;
    EventClusterPropHelper& operator=(const EventClusterPropHelper&) = delete;

    bool loading() const { return request_ != nullptr; }
    bool reloadScheduled() const { return reloadId_ != EventIdNull; }

private:
    void load();

    // Reads "load/depreciation" of the subtree and gives it to the queue.
    void readDepreciation();
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree* subtree) override;

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    void onEvent(unsigned id) override;
    Name name() override;

    PixTaskRequestAdapter* adapter_ = nullptr;
    PixCausalityFactory* factory_;
    PixOidpropManager* manager_;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId userId_ = nullptr;
    PiEventQueue* queue_;
    PixTaskRequest* request_ = nullptr;
    unsigned reloadId_ = EventIdNull;
};

// A helper that has already started loading.
ZAMTA_KERNEL_API EventClusterPropHelper* NewEventClusterPropHelper(PixCausalityFactory* factory,
                                                                  PixOidpropManager* manager, PiEventQueue* queue);
