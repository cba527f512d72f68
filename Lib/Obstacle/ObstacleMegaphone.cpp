// The megaphone: a sign whose texts go to a conversation group's call. A copy names the group
// (event 21); the source of truth asks the call server whether the obstacle's owner owns it, then
// keeps the group in its configuration and sets the call's properties.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/ObstacleTexts.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>

namespace {

// The texts of the call properties are built in buffers of this many characters.
constexpr int kPropTextSize = 32;

// Keeps at most 31 characters and always writes the ending zero, so out must have room for
// kPropTextSize characters. Longer text is cut without notice.
void CopyCut(WChar* out, const std::u16string& text)
{
    size_t n = 0;
    for (; n < text.size() && n + 1 < static_cast<size_t>(kPropTextSize); ++n)
        out[n] = text[n];
    out[n] = 0;
}

// Fact of a megaphone bound to its group.
constexpr u32 kMegaphoneBoundFact = 272;
constexpr u64 kSystemDoid = 1;
constexpr u32 kMegaphoneGroupEvent = 21;

// The answer's "Result" anywhere in its tree, as a number (0 without one).
u64 ResultOf(PoXmlElement* root)
{
    u64 v = 0;
    return root != nullptr && root->searchTreeForNumericValue(u"Result", &v, -1) ? v : 0;
}

}  // namespace

// Looked up anew for each request. Callers take null to mean that no request can be made now, and
// simply return.
PoxAvManClientFactory* Obstacle::requestFactory()
{
    return environment_ != nullptr
               ? static_cast<PoxAvManClientFactory*>(environment_->variable(GetStringId(u"avManClientFactory")))
               : nullptr;
}

// The megaphone's side of the group service: the get-group request's requester and the group's
// user.
class Obstacle::MegaphoneGroup final : public PixGroupManagerRequester, public PixGroupUser
{
public:
    explicit MegaphoneGroup(Obstacle* o) : o_(o) {}
    // The request and the group both hold a pointer to this object, so it must withdraw from them
    // before it goes.
    ~MegaphoneGroup() { release(); }
    MegaphoneGroup(const MegaphoneGroup&) = delete;
    MegaphoneGroup& operator=(const MegaphoneGroup&) = delete;

    // Lets the pending request and the group go.
    void release()
    {
        if (request_ != nullptr) {
            request_->cancelRequest();
            request_ = nullptr;
        }
        if (group_ != nullptr) {
            group_->removeGroupUser(this);
            group_ = nullptr;
        }
    }
    // Does nothing while a request is pending or a group is held, so it may be called repeatedly.
    // After a failed request or a purge both pointers are null again, and the next call asks anew.
    void ask(PixGroupManager* groups, u64 id)
    {
        if (request_ != nullptr || group_ != nullptr || groups == nullptr || id == 0)
            return;
        PixRequest* r = groups->getGroupById(id, this);
        if (r == nullptr)
            return;
        // Stored before the start, so that an answer arriving during startRequest() is recognised
        // as this request's own.
        request_ = r;
        r->startRequest();
    }
    PixGroup* group() const { return group_; }
    PixRequest* request() const { return request_; }

    // --- PixGroupManagerRequester ---
    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onGetGroupComplete(PixRequest* request, PixGroup* group) override
    {
        FidInnerScope inside(o_);
        // An answer to a request that is no longer the current one is ignored.
        if (request != request_)
            return;
        request_ = nullptr;
        if (group_ != nullptr)
            group_->removeGroupUser(this);
        // The group may be null. The object then holds neither request nor group, and ask() can
        // try again.
        group_ = group;
        if (group_ != nullptr)
            group_->addGroupUser(this);
    }
    void onRemoveGroupComplete(PixRequest*) override {}
    StringId requesterName() override { return StringId(u"Obstacle"); }
    void onGroupManagerRequestError(PixRequest* request, const WChar*) override
    {
        FidInnerScope inside(o_);
        if (request != request_)
            return;
        // Clearing the pointer is what makes the retry possible, since ask() refuses while a
        // request is set. The retry itself comes with the next maybeGetMegaphoneGroup().
        request_ = nullptr;
        ObstacleLog(3, u"Megaphone %lld failed to get group %lld.  Will retry.\n", static_cast<long long>(o_->doid_),
                    static_cast<long long>(o_->warehouse_.config.singleCustom.megaphoneGroupId));
    }

    // --- PixGroupUser ---
    void onMemberAdded(PixGroup*, u64) override {}
    void onMemberRemoved(PixGroup*, u64) override {}
    // Gone: the megaphone leaves it.
    void onGroupRemoved(PixGroup* group, u64) override
    {
        FidInnerScope inside(o_);
        if (group != group_)
            return;
        // Cleared before unbinding, because unbindMegaphone() calls release(), which would
        // otherwise call removeGroupUser() on the group that has just been removed.
        group_ = nullptr;
        o_->unbindMegaphone();
    }
    // Purged: asked for again.
    void onGroupStopped(PixGroup* group, u64 id) override
    {
        FidInnerScope inside(o_);
        if (group != group_)
            return;
        ObstacleLog(3, u"Megaphone %lld: group %lld purged.  Will reget group.\n", static_cast<long long>(o_->doid_),
                    static_cast<long long>(id));
        // Only the group object is let go. The id stays in the configuration, so
        // maybeGetMegaphoneGroup() can fetch the group again, whereas a removed group is unbound.
        group_->removeGroupUser(this);
        group_ = nullptr;
    }

private:
    Obstacle* o_;
    PixRequest* request_ = nullptr;
    PixGroup* group_ = nullptr;
};

// Lets go of the group object and its request and sets the configured id to 0, after which
// maybeGetMegaphoneGroup() has nothing to ask for.
void Obstacle::unbindMegaphone()
{
    if (megaphoneGroup_ != nullptr)
        megaphoneGroup_->release();
    warehouse_.config.singleCustom.megaphoneGroupId = 0;
    markConfig();
}

// Only the source of truth holds the group. The holder is made at the first need and lives until
// releaseMegaphoneGroup(), while ask() sees to it that repeated calls do no harm.
void Obstacle::maybeGetMegaphoneGroup()
{
    const u64 id = warehouse_.config.singleCustom.megaphoneGroupId;
    if (!isSob() || id == 0 || cvp1_ == nullptr)
        return;
    if (megaphoneGroup_ == nullptr)
        megaphoneGroup_ = new MegaphoneGroup(this);
    megaphoneGroup_->ask(cvp1_->groupManager(), id);
}

// Null until the request has been answered, even though the configuration may already name a
// group.
PixGroup* Obstacle::megaphoneGroup() const
{
    return megaphoneGroup_ != nullptr ? megaphoneGroup_->group() : nullptr;
}

PixRequest* Obstacle::megaphoneGroupRequest() const
{
    return megaphoneGroup_ != nullptr ? megaphoneGroup_->request() : nullptr;
}

PixGroupManagerRequester* Obstacle::megaphoneGroupRequester()
{
    return megaphoneGroup_;
}

PixGroupUser* Obstacle::megaphoneGroupUser()
{
    return megaphoneGroup_;
}

// Deleting the holder also cancels its request and leaves the group. Unlike unbindMegaphone(),
// this keeps the configured id.
void Obstacle::releaseMegaphoneGroup()
{
    delete megaphoneGroup_;
    megaphoneGroup_ = nullptr;
}

// Handles a copy's choice of group. A group of 0 unbinds at once. Any other stays in pendingGroup_
// while the call server is asked about its owner, and megaphoneOwnerChecked() binds it on a yes.
// Meanwhile the menu hides its two start entries.
void Obstacle::megaphoneGroupEvent(u64 group)
{
    FidInnerScope inside(this);
    if (warehouse_.config.groupStatus != 1)
        return;
    pendingGroup_ = group;
    if (group == 0) {
        unbindMegaphone();
        return;
    }
    // An earlier check is cancelled, as its answer would otherwise be applied to the group now in
    // pendingGroup_.
    if (ownerCheck_ != nullptr) {
        ownerCheck_->cancelRequest();
        ownerCheck_ = nullptr;
    }
    PoxAvManClientFactory* factory = requestFactory();
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(&ownerCheckUser_);
    c->setAvManDoid(group);
    c->setAuthDoid(kSystemDoid);
    c->setService(u"CallServer");
    c->setCommand(u"checkconversationowner");
    c->httpQuery()->setNumericValue(u"groupid", group, true);
    // The question is about the obstacle's owner, not about whoever sent the event.
    c->httpQuery()->setNumericValue(u"potentialdoid", warehouse_.dStatic.ownerDoid, true);
    ownerCheck_ = c->avManClientRequest();
    ownerCheck_->startRequest();
}

// One class serves both requests, and its ownerCheck_ flag tells which one was answered. The
// obstacle's pointer is cleared before the handler runs, so that later code does not cancel a
// request that is already finished.
void Obstacle::MegaphoneUser::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    if (ownerCheck_) {
        o_->ownerCheck_ = nullptr;
        o_->megaphoneOwnerChecked(root);
    } else {
        o_->callPropsRequest_ = nullptr;
        o_->megaphoneCallPropsSet(root);
    }
}

void Obstacle::MegaphoneUser::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    (ownerCheck_ ? o_->ownerCheck_ : o_->callPropsRequest_) = nullptr;
    ObstacleLog(4, u"%llu - megaphone request failed: %s\n", static_cast<unsigned long long>(o_->doid_),
                text != nullptr ? text : u"");
}

void Obstacle::megaphoneOwnerChecked(PoXmlElement* root)
{
    FidInnerScope inside(this);
    // Zero stands for a plain no as well as for an answer without a "Result", so both leave the
    // megaphone unbound and clear the pending group.
    if (ResultOf(root) == 0) {
        ObstacleLog(4, u"%llu - Obstacle owner is not megaphone group owner.\n", static_cast<unsigned long long>(doid_));
        pendingGroup_ = 0;
        return;
    }
    if (PixDataWarehouseFactSender* facts = cvp1_ != nullptr ? cvp1_->dataWarehouseFactSender() : nullptr) {
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        PoxHttpQuery query;
        query.setNumericValue(u"megaphoneDoid", doid_, true);
        query.setNumericValue(u"conversationgid", pendingGroup_, true);
        // The fact is only a report: a fault in its sender is contained here and the binding below
        // still goes ahead.
        FidGuardedCall(facts, [&] {
            facts->sendDataWarehouseFact(kMegaphoneBoundFact, 0, origin, PlatformDefaultTimeClock()->time(), &query);
        });
    }
    // Must be stored before sendMegaphoneCallProps(), which reads the group from the configuration
    // and returns early when it is 0.
    warehouse_.config.singleCustom.megaphoneGroupId = pendingGroup_;
    markConfig();
    sendMegaphoneCallProps();
}

// A failure is only logged; the group stays bound.
void Obstacle::megaphoneCallPropsSet(PoXmlElement* root)
{
    FidInnerScope inside(this);
    if (ResultOf(root) == 0)
        ObstacleLog(4, u"%llu - Setting Megaphone CallProps failed\n", static_cast<unsigned long long>(doid_));
}

// Fills the query with the obstacle's doid, the name of the megaphone script and the sign texts
// that are not empty. sendMegaphoneCallProps() then sends the whole query as one value.
void Obstacle::megaphoneCallProps(PoxHttpQuery* query)
{
    // The call server reads the names as written.
    query->setCaseSensitive(true);
    WChar text[kPropTextSize];
    char number[24];
    // A 64-bit number has at most 20 digits, so it fits both this buffer and the 32 characters of
    // text.
    std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(doid_));
    CopyCut(text, std::u16string(number, number + std::char_traits<char>::length(number)));
    query->setValue(u"megaphoneDoidForEdit", text, true);
    const WChar* script = warehouse_.signScriptPresent ? warehouse_.signScript.filename.chars() : nullptr;
    if (script == nullptr || script[0] == 0) {
        CopyCut(text, u"signs/NoSignMegaphone_meg.zs");
    } else {
        // "_meg" before the extension (the name split at its first "."); a name without one gets
        // it at the end.
        const std::u16string name(script);
        const size_t dot = name.find(u'.');
        // "signs/Sign.zs" becomes "signs/Sign_meg.zs", and "signs/a.b.zs" becomes
        // "signs/a_meg.b.zs", since the first dot counts.
        CopyCut(text, dot == std::u16string::npos ? name + u"_meg" : name.substr(0, dot) + u"_meg" + name.substr(dot));
    }
    query->setValue(u"megaphoneScript", text, true);
    // Slots 0 to 49 go out under the keys "tslot0" to "tslot49". Missing or empty slots are left
    // out, so the numbers sent may have gaps.
    for (u32 i = 0; i < 50; ++i) {
        const WChar* slot = warehouse_.textSlotPresent[i] ? warehouse_.textSlot[i].text.chars() : nullptr;
        if (slot == nullptr || slot[0] == 0)
            continue;
        WChar key[16];
        std::snprintf(number, sizeof number, "tslot%u", i);
        size_t n = 0;
        for (; number[n] != 0; ++n)
            key[n] = static_cast<WChar>(number[n]);
        key[n] = 0;
        query->setValue(key, slot, true);
    }
}

// Sends nothing unless the megaphone mode is on and a group is bound. The properties are built
// afresh on each call, from the configuration and texts of that moment.
void Obstacle::sendMegaphoneCallProps()
{
    const u64 group = warehouse_.config.singleCustom.megaphoneGroupId;
    if (!warehouse_.config.singleCustom.inMegaphoneMode || group == 0)
        return;
    PoxAvManClientFactory* factory = requestFactory();
    if (factory == nullptr)
        return;
    // The newer properties replace those still on their way, so at most one such request is
    // tracked.
    if (callPropsRequest_ != nullptr) {
        callPropsRequest_->cancelRequest();
        callPropsRequest_ = nullptr;
    }
    PoxHttpQuery props;
    megaphoneCallProps(&props);
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(&callPropsUser_);
    c->setAvManDoid(group);
    c->setService(u"CallServer");
    c->setCommand(u"setcallprops");
    c->httpQuery()->setNumericValue(u"groupid", group, true);
    // The properties travel as a query string inside this query, under a single name.
    c->httpQuery()->setValue(u"callpropstring", props.queryString(), true);
    callPropsRequest_ = c->avManClientRequest();
    callPropsRequest_->startRequest();
}

// The sending side of megaphoneGroupEvent(). A group of 0 asks the receiver to unbind.
void Obstacle::sendMegaphoneGroupId(u64 group)
{
    FidInnerScope inside(this);
    pendingGroup_ = group;
    ObstacleDeve event{};
    event.code = kMegaphoneGroupEvent;
    event.megaphoneGroupId = group;
    // The event goes (or cannot go) at once: nothing stays pending.
    sendEvent(event);
    pendingGroup_ = 0;
}
