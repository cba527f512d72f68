// The pilot's listed activity as the client manager needs it: the pilot's "/p_activityflags"
// object properties are loaded (made when missing) at each login, and their "flagdoid" is handed
// to the manager whenever the subtree loads, changes or goes away.
//
//     ActivityFlagListing listing(&manager, GetOidpropManager(env), GetAutoCausalityTaskRequestAdapter(env));
//     listing.setPilot(doid);   // at each login; 0 at log-out
#pragma once

#include "Oidprop/OidpropSubtreeHelper.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaRequestApi/Request.h"

class ActivityFlagClientManager;
class PixOidpropManager;

// The number of a "flagdoid" value: decimal digits only, no overflow; anything else (and no value)
// is 0, no flag.
u64 ActivityFlagListedDoid(const WChar* value);

class ActivityFlagListing final : private PixOidpropSubtreeHelperListener, private PixRequester
{
public:
    // The adapter may be null.
    ActivityFlagListing(ActivityFlagClientManager* manager, PixOidpropManager* oidprops, PixTaskRequestAdapter* adapter);
    ActivityFlagListing(const ActivityFlagListing&) = delete;
    ActivityFlagListing& operator=(const ActivityFlagListing&) = delete;
    ~ActivityFlagListing();

    // Tells the manager of the pilot (which cancels what it does), gives back the previous pilot's
    // subtree and loads this one's.
    void setPilot(u64 doid);
    bool loaded() const { return subtree_ != nullptr; }

private:
    void drop();
    void refresh();

    void onOidpropSubtreeLoaded(OidpropSubtreeHelper* helper) override;
    void onOidpropSubtreeReleased(OidpropSubtreeHelper* helper) override;
    void onOidpropChildSubtreeAdded(OidpropSubtreeHelper* helper, const StringId& name) override;
    void onOidpropChildSubtreeRemoved(OidpropSubtreeHelper* helper, const StringId& name) override;
    void onOidpropNodeValueChanged(OidpropSubtreeHelper* helper, PixOidpropNode* node) override;
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    ActivityFlagClientManager* manager_;
    PixOidpropManager* oidprops_;
    PixTaskRequestAdapter* adapter_;
    OidpropSubtreeHelper* helper_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
};
