/*
 * Follows the pilot's "/p_activityflags" properties and keeps the client manager told which flag
 * is listed there. setPilot replaces the helper that loads and watches the subtree; its callbacks
 * update subtree_ where needed and end in refresh, which reads the listing anew and passes it on.
 * Each subtree callback first compares its helper with helper_, so one that has been replaced
 * can't change the current pilot's listing.
 */
#include "ActivityFlag/ActivityFlagListing.h"

#include "ActivityFlag/ActivityFlagClientManager.h"
#include "LogApi/Log.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <limits>

namespace {

LogFacilityHandle sLog(u"ActivityFlag");

}  // namespace

// The text must consist of digits throughout: "007" gives 7, while "12a" or "-1" gives 0, the same
// as no flag.
u64 ActivityFlagListedDoid(const WChar* value)
{
    if (value == nullptr || *value == 0)
        return 0;
    u64 n = 0;
    for (const WChar* c = value; *c != 0; ++c) {
        if (*c < u'0' || *c > u'9')
            return 0;
        const u64 digit = static_cast<u64>(*c - u'0');
        // Tests before multiplying, as an overflow would wrap around. With n at
        // 1844674407370955161 a digit of 5 just reaches the largest u64 and passes; a digit of 6
        // gives 0.
        if (n > (std::numeric_limits<u64>::max() - digit) / 10)
            return 0;
        n = n * 10 + digit;
    }
    return n;
}

ActivityFlagListing::ActivityFlagListing(ActivityFlagClientManager* manager, PixOidpropManager* oidprops,
                                         PixTaskRequestAdapter* adapter)
    : manager_(manager), oidprops_(oidprops), adapter_(adapter)
{
}

ActivityFlagListing::~ActivityFlagListing()
{
    drop();
}

void ActivityFlagListing::setPilot(u64 doid)
{
    // The manager forgets the old listing first. If no helper can be started below, it stays at
    // "not loaded" and refuses requests.
    manager_->setPilot(doid);
    drop();
    if (doid == 0 || oidprops_ == nullptr)
        return;
    helper_ = NewOidpropSubtreeHelper();
    helper_->setOidpropManager(oidprops_);
    helper_->setTaskRequestAdapter(adapter_);
    helper_->setSubtree(doid, GetStringId(u"/p_activityflags"), true);
    helper_->setRetryDelay(0);
    // Listener and requester are set before the start, so the first load is reported here.
    helper_->setListener(this);
    helper_->setRequester(this);
    helper_->start();
    helper_->startRequest();
}

// A load the helper started runs to its end on its own.
void ActivityFlagListing::drop()
{
    // subtree_ and helper_ are cleared before the helper is let go, so a callback during that time
    // fails the comparison. The listener is removed because this object may be on its way out.
    subtree_ = nullptr;
    if (helper_ == nullptr)
        return;
    OidpropSubtreeHelper* helper = helper_;
    helper_ = nullptr;
    helper->setListener(nullptr);
    helper->deleteMe();
}

void ActivityFlagListing::refresh()
{
    PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
    // Two cases are kept apart: no root means not loaded, whereas a root without "flagdoid" means
    // loaded with nothing listed.
    if (root == nullptr) {
        manager_->setListing(false, 0);
        return;
    }
    PixOidpropNode* flag = root->child(GetStringId(u"flagdoid"));
    manager_->setListing(true, flag != nullptr ? ActivityFlagListedDoid(flag->value().chars()) : 0);
}

void ActivityFlagListing::onOidpropSubtreeLoaded(OidpropSubtreeHelper* helper)
{
    if (helper != helper_)
        return;
    subtree_ = helper->subtree();
    refresh();
}

void ActivityFlagListing::onOidpropSubtreeReleased(OidpropSubtreeHelper* helper)
{
    if (helper != helper_)
        return;
    // Cleared before refresh, which then reports the listing as not loaded instead of reading a
    // released subtree.
    subtree_ = nullptr;
    refresh();
}

void ActivityFlagListing::onOidpropChildSubtreeAdded(OidpropSubtreeHelper* helper, const StringId&)
{
    if (helper == helper_)
        refresh();
}

void ActivityFlagListing::onOidpropChildSubtreeRemoved(OidpropSubtreeHelper* helper, const StringId&)
{
    if (helper == helper_)
        refresh();
}

void ActivityFlagListing::onOidpropNodeValueChanged(OidpropSubtreeHelper* helper, PixOidpropNode*)
{
    if (helper == helper_)
        refresh();
}

// Nothing to do here: the loaded subtree arrives through onOidpropSubtreeLoaded.
void ActivityFlagListing::onRequestComplete()
{
}

void ActivityFlagListing::onRequestError(int code, const WChar* text)
{
    // The failure is just logged; what the manager was last told remains in force.
    ZLOG(sLog, 3, u"ActivityFlagClientManager::onRequestError Errorcode: %u, Message: %s.\n", static_cast<unsigned>(code),
         text != nullptr ? text : u"");
}
