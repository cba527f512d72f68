/*
 * Follows and writes the doid stored as text in the root node of one poid's "/p_gamekit" oidprop
 * subtree. hookUpOidprop requests the subtree and onSubscribed takes it over; from then on
 * onNodeValueChanged tracks changes and setDeployedDoid writes new values. Failed requests hand
 * the poid back to the kit through schedulePobRequest, and refresh either subscribes again or
 * repeats the last write. release cancels held requests and gives the subtree up.
 */
#include "GameKit/GameKitExtensionPobInfo.h"

#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/GameKitLog.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"GameKit");

namespace {

const StringId& GameKitSubtreeName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"/p_gamekit"));
    return *n;
}

// The node's value read as a signed decimal; 0 when empty or not a number.
u64 DoidOfText(const StringId& value)
{
    if (value.isNull())
        return 0;
    const WChar* c = value.chars();
    bool negative = false;
    if (*c == u'-') {
        negative = true;
        ++c;
    }
    // Reading stops at the first character that is not a digit. A negative text wraps to the
    // unsigned doid: "-1" becomes 18446744073709551615, the reverse of the signed text
    // setDeployedDoid writes.
    u64 n = 0;
    for (; *c >= u'0' && *c <= u'9'; ++c)
        n = n * 10 + static_cast<u64>(*c - u'0');
    return negative ? static_cast<u64>(-static_cast<s64>(n)) : n;
}

}  // namespace

GameKitExtensionPobInfo::GameKitExtensionPobInfo(GameKitFramework1* kit, u64 poid)
    : kit_(kit), poid_(poid)
{
}

GameKitExtensionPobInfo::~GameKitExtensionPobInfo()
{
    release();
}

void GameKitExtensionPobInfo::hookUpOidprop(PixOidpropManager* manager)
{
    // Kept even if no request follows, because refresh subscribes with it later.
    manager_ = manager;
    if (subscribeReq_) {
        ZLOG(sLog, 4, u"Cancelling stale oidprop subtree request\n");
        PixTaskRequest* stale = subscribeReq_;
        subscribeReq_ = nullptr;
        stale->cancelRequest();
    }
    if (subtree_ || !manager)
        return;
    ZLOG(sLog, 4, u"GameKit[%llu]::GameKitExtensionPobInfo[%llu]::hookUpOidprop: making request for oidprop subtree",
         GameKitUll(kit_->kitDoid()), GameKitUll(poid_));
    received_ = nullptr;
    // The request gets the address of received_, so this object must outlive it or cancel it, as
    // release does. The subtree moves to subtree_ in onSubscribed.
    PixTaskRequest* request = manager->newGetSubtreeRequest(poid_, GameKitSubtreeName(), StringIdNull, &received_);
    if (!request)
        return;
    subscribeReq_ = request;
    request->setRequester(&subscription_);
    request->startRequest();
}

void GameKitExtensionPobInfo::onSubscribed()
{
    subscribeReq_ = nullptr;
    ZLOG(sLog, 4,
         u"GameKit[%llu]::GameKitExtensionPobInfo[%llu]::hookUpOidprop: successfully subscribed to deployed poid doid "
         u"oidprop subtree",
         GameKitUll(kit_->kitDoid()), GameKitUll(poid_));
    subtree_ = received_;
    received_ = nullptr;
    if (!subtree_)
        return;
    userId_ = subtree_->addUser(this);
    retryDelay = 32;
    // Picks up the value already present, since onNodeValueChanged reports later changes.
    readDeployedDoid();
}

void GameKitExtensionPobInfo::onSubscribeError(int code, const WChar* text)
{
    subscribeReq_ = nullptr;
    ZLOG(sLog, 3, u"GameKitExtensionPobInfo::onRequestError - error getting epob status for Poid: %llu. Error: %d: %s.\n",
         GameKitUll(poid_), code, text ? text : u"");
    kit_->schedulePobRequest(poid_);
}

void GameKitExtensionPobInfo::onUpdated()
{
    ZLOG(sLog, 5, u"GameKitExtensionPobInfo::onRequestComplete - updateReq_ completed\n");
    updateReq_ = nullptr;
}

void GameKitExtensionPobInfo::onUpdateError(int code, const WChar* text)
{
    updateReq_ = nullptr;
    ZLOG(sLog, 3,
         u"GameKitExtensionPobInfo::onRequestError - error updating deployed poid doid for Poid: %llu to be in GameKit "
         u"%llu. Error: %d: %s.\n",
         GameKitUll(poid_), GameKitUll(writtenDoid_), code, text ? text : u"");
    kit_->schedulePobRequest(poid_);
}

// Without a subtree or root node the last known doid is kept.
void GameKitExtensionPobInfo::readDeployedDoid()
{
    if (subtree_ && subtree_->rootNode())
        deployedDoid_ = DoidOfText(subtree_->rootNode()->value());
}

// False means the doid is not known yet, and *doid is untouched. True with 0 means the node is
// there but holds no doid.
bool GameKitExtensionPobInfo::deployedDoid(u64* doid)
{
    if (!subtree_ || subscribeReq_)
        return false;
    readDeployedDoid();
    *doid = deployedDoid_;
    return true;
}

void GameKitExtensionPobInfo::cancelUpdate()
{
    if (PixTaskRequest* pending = updateReq_) {
        updateReq_ = nullptr;
        pending->cancelRequest();
    }
}

void GameKitExtensionPobInfo::setDeployedDoid(u64 doid, bool forced)
{
    if (!subtree_)
        return;
    // An identical write is skipped, but a different forced flag lets the same doid go out again,
    // which is how refresh repeats an unforced write.
    if (written_ && writtenDoid_ == doid && writtenForced_ == forced)
        return;
    cancelUpdate();
    // Written as signed decimal, so a doid with its top bit set gets a minus sign and DoidOfText
    // restores it.
    const std::string text = std::to_string(static_cast<long long>(doid));
    OidpropUpdate update;
    update.type = 2;
    update.path = GetStringId(u"");
    update.value = GetStringId(std::u16string(text.begin(), text.end()).c_str());
    // Recorded before the request starts, so that onNodeValueChanged can tell this write from
    // another writer's.
    written_ = true;
    writtenDoid_ = doid;
    writtenForced_ = forced;
    PixTaskRequest* request = subtree_->newUpdateRequest(&update, 1);
    if (!request)
        return;
    // Clearing to 0 is sent without being held: release does not cancel it, so it can outlast this
    // object, and its outcome is not reported here.
    if (doid != 0) {
        updateReq_ = request;
        request->setRequester(&update_);
    } else {
        request->setRequester(PixRequester::null());
    }
    request->startRequest();
}

void GameKitExtensionPobInfo::refresh()
{
    if (!subtree_) {
        hookUpOidprop(manager_);
        return;
    }
    if (!updateReq_ && written_)
        setDeployedDoid(writtenDoid_, true);
}

// Can be called repeatedly, as each member is cleared when it is given up. subtree_ is emptied
// before removeUser, so a change notice arriving meanwhile is ignored.
void GameKitExtensionPobInfo::release()
{
    cancelUpdate();
    if (PixTaskRequest* pending = subscribeReq_) {
        subscribeReq_ = nullptr;
        pending->cancelRequest();
    }
    if (subtree_) {
        PixOidpropSubtree* subtree = subtree_;
        subtree_ = nullptr;
        subtree->removeUser(userId_);
        userId_ = nullptr;
        subtree->release();
    }
}

void GameKitExtensionPobInfo::onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node)
{
    if (!subtree_ || node != subtree_->rootNode())
        return;
    const StringId value = node->value();
    // An empty value leaves deployedDoid_ as it was, and the listener below is still called with
    // that earlier doid.
    if (value.isNull()) {
        ZLOG(sLog, 4, u"GameKitExtensionPobInfo::onNodeValueChanged - got notified poid %lld changed, but no new data found\n",
             static_cast<long long>(poid_));
    } else if (DoidOfText(value) != deployedDoid_) {
        // Our own write showing up leaves its request alone; another writer's value replaces it.
        if (!written_ || DoidOfText(value) != writtenDoid_)
            cancelUpdate();
        deployedDoid_ = DoidOfText(value);
    }
    if (PixGameKitFramework* listener = listener_) {
        // Copied to locals so that the guarded call does not reach into this object while the
        // listener runs.
        const u64 poid = poid_, doid = deployedDoid_;
        if (!FidGuardedCall(listener, [listener, poid, doid] { listener->restoreFurnitureToDefault(poid, doid); }))
            ZLOG(sLog, 3, u"GameKitExtensionPobInfo::onNodeValueChanged - call to onPoidOwnerChange failed\n");
    }
}
