// Keeps one subtree of one oid loaded: passes its change notifications to a listener and, with a
// retry delay, loads it again that long after a failed load or a release. The helper is also a
// task request whose report is that of the first load.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

class PiEventQueue;
class PixEnvironment;
class OidpropSubtreeHelper;

class PixOidpropSubtreeHelperListener
{
public:
    virtual void onOidpropSubtreeLoaded(OidpropSubtreeHelper* helper) = 0;
    virtual void onOidpropSubtreeReleased(OidpropSubtreeHelper* helper) = 0;
    virtual void onOidpropChildSubtreeAdded(OidpropSubtreeHelper* helper, const StringId& name) = 0;
    virtual void onOidpropChildSubtreeRemoved(OidpropSubtreeHelper* helper, const StringId& name) = 0;
    virtual void onOidpropNodeValueChanged(OidpropSubtreeHelper* helper, PixOidpropNode* node) = 0;

protected:
    ~PixOidpropSubtreeHelperListener() = default;
};

class OidpropSubtreeHelper : public PixTaskRequest
{
public:
    // The environment's oid property manager, event queue and auto-causality task request adapter.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Wraps each request the helper makes (null: none).
    virtual void setTaskRequestAdapter(PixTaskRequestAdapter* adapter) = 0;
    // "<oid>:<name>" as the locator split gives it; oid 0 and the null name when it does not split.
    virtual void setLocator(const StringId& locator, bool getOrMake) = 0;
    virtual void setSubtree(u64 oid, const StringId& path, bool getOrMake) = 0;
    // 0: no retry.
    virtual void setRetryDelay(double seconds) = 0;
    virtual void setListener(PixOidpropSubtreeHelperListener* listener) = 0;
    // Makes the load request; startRequest starts it.
    virtual void start() = 0;
    // Gives the subtree back and tells the listener it was released.
    virtual void releaseSubtree() = 0;
    // The loaded subtree; null while a load runs.
    virtual PixOidpropSubtree* subtree() = 0;
    virtual void deleteMe() = 0;

protected:
    ~OidpropSubtreeHelper() = default;
};

OidpropSubtreeHelper* NewOidpropSubtreeHelper();
