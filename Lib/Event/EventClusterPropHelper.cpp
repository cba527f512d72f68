#include "EventApi/EventClusterPropHelper.h"

#include "Causality/CausalityTaskRequestAdapter.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Event");

EventClusterPropHelper::EventClusterPropHelper(PixCausalityFactory* factory, PixOidpropManager* manager,
                                               PiEventQueue* queue)
    : factory_(factory), manager_(manager), queue_(queue)
{
    ZLOG(sLog, 4, u"EventClusterPropHelper::EventClusterPropHelper starting request to load clusterprops\n");
    // Without a causality factory loads run unadapted.
    adapter_ = factory_ ? NewAutoCausalityTaskRequestAdapter(factory_, u"EventClusterPropHelper", nullptr)
                        : PixTaskRequestAdapter::null();
    load();
}

EventClusterPropHelper::~EventClusterPropHelper()
{
    if (reloadId_ != EventIdNull) {
        queue_->removeEvent(reloadId_);
        reloadId_ = EventIdNull;
    }
    if (subtree_ != nullptr) {
        PixOidpropSubtree* subtree = subtree_;
        subtree_ = nullptr;
        subtree->removeUser(userId_);
        subtree->release();
    }
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        request_ = nullptr;
        request->cancelRequest();
    }
    adapter_->deleteMe();
}

void EventClusterPropHelper::load()
{
    if (manager_ == nullptr) {
        onRequestError(0, u"no oid property manager");
        return;
    }
    PixTaskRequest* request =
        manager_->newGetSubtreeRequest(ClusterOid, StringId(u"/p_props"), StringIdNull, &subtree_);
    if (request == nullptr) {
        onRequestError(0, u"the oid property manager made no request");
        return;
    }
    request = adapter_->adaptTaskRequest(request);
    request_ = request;
    request->setRequester(this);
    request->startRequest();
}

void EventClusterPropHelper::onRequestComplete()
{
    request_ = nullptr;
    if (subtree_ == nullptr) {
        ZLOG(sLog, 3, u"EventClusterPropHelper::onRequestComplete: the load gave no node\n");
        return;
    }
    userId_ = subtree_->addUser(this);
    readDepreciation();
}

void EventClusterPropHelper::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*)
{
    readDepreciation();
}

void EventClusterPropHelper::onSubtreeReleased(PixOidpropSubtree*)
{
    subtree_ = nullptr;
    userId_ = nullptr;
}

void EventClusterPropHelper::readDepreciation()
{
    PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
    if (root == nullptr) {
        ZLOG(sLog, 5, u"EventClusterPropHelper::onNodeValueChanged: no clusterprops subtree node found\n");
        return;
    }
    PixOidpropNode* child = root->child(StringId(u"load/depreciation"));
    if (child == nullptr) {
        ZLOG(sLog, 5, u"EventClusterPropHelper::onNodeValueChanged: no load depreciation subtree node found\n");
        return;
    }
    const StringId value = child->value();
    if (value.isNull())
        return;
    const double depreciation = StrtodU(value.chars(), nullptr);
    ZLOG(sLog, 5, u"EventClusterPropHelper::onNodeValueChanged: setting load depreciation to %lf\n", depreciation);
    queue_->setIdleTimeDepreciation(depreciation);
}

void EventClusterPropHelper::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 3, u"EventClusterPropHelper::onRequestError failed to load clusterprops subtree: %s (%lu)\n",
         text != nullptr ? text : u"", static_cast<unsigned>(code));
    if (reloadId_ == EventIdNull) {
        ZLOG(sLog, 4, u"EventClusterPropHelper::onRequestError rescheduling for %lf seconds later\n", RetrySeconds);
        reloadId_ = queue_->addEventWithDelay(this, RetrySeconds);
    } else {
        ZLOG(sLog, 4, u"EventClusterPropHelper::onRequestError already scheduled reload event\n");
    }
}

void EventClusterPropHelper::onEvent(unsigned)
{
    reloadId_ = EventIdNull;
    if (request_ != nullptr) {
        ZLOG(sLog, 4, u"EventClusterPropHelper::onEvent not scheduling a reload, request already in progress\n");
        return;
    }
    ZLOG(sLog, 4, u"EventClusterPropHelper::onEvent attempting to load clusterprops again\n");
    load();
}

Name EventClusterPropHelper::name()
{
    return Name(u"EventClusterPropHelper");
}

EventClusterPropHelper* NewEventClusterPropHelper(PixCausalityFactory* factory, PixOidpropManager* manager,
                                                  PiEventQueue* queue)
{
    return ZAMTA_NEW_TAG("EventClusterPropHelper", SystemNew, false) EventClusterPropHelper(factory, manager, queue);
}
