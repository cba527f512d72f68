// Loads the cluster-wide value "load/depreciation" from the oid property service and gives it to
// an event queue as its idle-time depreciation; follows every later change of the value. A failed
// load is tried again 30 seconds later.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;

class ZAMTA_KERNEL_API EventClusterPropHelper final : private PixOidpropNodeWatcher,
                                                      private PixRequester,
                                                      private PiEventHandler
{
public:
    static constexpr u64 ClusterOid = 9001;
    static constexpr double RetrySeconds = 30.0;

    EventClusterPropHelper(PixCausalityFactory* factory, PixOidpropManager* manager, PiEventQueue* queue);
    // Drops a scheduled reload, releases the node and cancels a load in progress.
    ~EventClusterPropHelper();
    EventClusterPropHelper(const EventClusterPropHelper&) = delete;
    EventClusterPropHelper& operator=(const EventClusterPropHelper&) = delete;

    bool loading() const { return request_ != nullptr; }
    bool reloadScheduled() const { return reloadId_ != EventIdNull; }

private:
    void load();

    void onNodeValueChanged(PixOidpropNode* node, const StringId& name, const StringId& value) override;
    void onChildAdded(PixOidpropNode*, const StringId&) override {}
    void onChildRemoved(PixOidpropNode*, const StringId&) override {}
    void onNodeDeleted(PixOidpropNode*) override {}
    void onNodeGoingAway(PixOidpropNode*) override {}

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    void onEvent(unsigned id) override;
    Name name() override;

    PixTaskRequestAdapter* adapter_ = nullptr;
    PixCausalityFactory* factory_;
    PixOidpropManager* manager_;
    PixOidpropNode* node_ = nullptr;
    PiEventQueue* queue_;
    PixTaskRequest* request_ = nullptr;
    unsigned reloadId_ = EventIdNull;
};

// A helper that has already started loading.
ZAMTA_KERNEL_API EventClusterPropHelper* NewEventClusterPropHelper(PixCausalityFactory* factory,
                                                                  PixOidpropManager* manager, PiEventQueue* queue);
