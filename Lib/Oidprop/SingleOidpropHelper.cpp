/*
 * Loads one subtree through the manager, registers as its user, and turns value and flag writes
 * into update requests sent one after another. While one write runs, a further one is parked in
 * the pending fields, and onRequestComplete feeds those back through setFlags and setValue. The
 * get request and the update request report to the same two callbacks, which tell them apart by
 * get_ and update_. drop undoes whatever stage has been reached, so that watch can start over and
 * deleteMe can end the helper.
 */
#include "Oidprop/SingleOidpropHelper.h"

#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Oidprop");

// Marks that no flags wait. The four flag bits add up to 1 + 2 + 4 + 8 = 15, so 255 is no
// combination of them.
constexpr u32 NoFlags = 255;

class SingleOidpropHelperImpl final : public SingleOidpropHelper, private PixRequester, private PixOidpropSubtreeUser
{
public:
    void setEnvironment(PixEnvironment* env) override
    {
        manager_ = env != nullptr ? GetOidpropManager(env) : nullptr;
        adapter_ = env != nullptr ? GetAutoCausalityTaskRequestAdapter(env) : nullptr;
    }
    void setOidpropManager(PixOidpropManager* manager) override { manager_ = manager; }
    void setTaskRequestAdapter(PixTaskRequestAdapter* adapter) override { adapter_ = adapter; }

    void watch(u64 oid, const StringId& name, bool getOrMake) override
    {
        if (!name_.isNull())
            drop();
        oid_ = oid;
        name_ = name;
        // A value still waiting was meant for what was watched before and must not be written to
        // the new property.
        pendingValue_ = StringIdNull;
        if (manager_ == nullptr)
            return;
        PixTaskRequest* r = getOrMake ? manager_->newGetOrMakeSubtreeRequest(oid, name, StringIdNull, &subtree_)
                                      : manager_->newGetSubtreeRequest(oid, name, StringIdNull, &subtree_);
        r = adapt(r);
        if (r == nullptr)
            return;
        // Stored before the start, so that a request completing inside startRequest is still
        // recognised as the load by onRequestComplete.
        get_ = r;
        r->setRequester(this);
        r->startRequest();
    }

    void setFlags(u32 flags) override
    {
        if (flags == NoFlags)
            return;
        if (update_ != nullptr || !loaded()) {
            pendingFlags_ = flags;
            return;
        }
        // Cleared before sending: onRequestComplete passes pendingFlags_ in again after a
        // completion, and flags left here would be sent over and over.
        pendingFlags_ = NoFlags;
        OidpropUpdate u;
        u.type = 4;
        u.flags = flags;
        send(u);
    }

    void setValue(const StringId& value, bool deleteAfter) override
    {
        if (value.isNull())
            return;
        if (update_ != nullptr || !loaded()) {
            pendingValue_ = value;
            pendingDelete_ = deleteAfter;
            return;
        }
        pendingValue_ = StringIdNull;
        pendingDelete_ = false;
        OidpropUpdate u;
        u.type = 2;
        // The path of the root node, the same node that getValue reads.
        u.path = GetStringId(u"/");
        u.value = value;
        send(u);
        // The helper goes once the write that carries the flag is done, not before it is sent.
        deleteAfterUpdate_ = deleteAfter && update_ != nullptr;
    }

    StringId getValue() override
    {
        // Reads the loaded node, so a value that is parked or still being written does not show
        // here until the node carries it.
        return loaded() && root_ != nullptr ? root_->value() : StringIdNull;
    }

    void deleteMe() override
    {
        drop();
        delete this;
    }

private:
    // The get request has the address of subtree_ and can fill it before it reports, so a non-null
    // pointer alone does not mean that the load is done.
    bool loaded() const { return subtree_ != nullptr && get_ == nullptr; }

    PixTaskRequest* adapt(PixTaskRequest* r) { return adapter_ != nullptr && r != nullptr ? adapter_->adaptTaskRequest(r) : r; }

    void send(const OidpropUpdate& u)
    {
        PixTaskRequest* r = adapt(subtree_->newUpdateRequest(&u, 1));
        if (r == nullptr)
            return;
        update_ = r;
        r->setRequester(this);
        r->startRequest();
    }

    // Each request member is cleared before its request is cancelled, so a callback from within
    // the cancel would not take it for one still running. The cancel also protects memory: a
    // running get has the address of subtree_, which is gone after deleteMe.
    void drop()
    {
        if (get_ != nullptr) {
            PixTaskRequest* r = get_;
            get_ = nullptr;
            r->cancelRequest();
        }
        if (subtree_ != nullptr) {
            if (userId_ != nullptr)
                subtree_->removeUser(userId_);
            // A subtree is only held once its get request completed.
            if (userIdSet_)
                subtree_->release();
        }
        subtree_ = nullptr;
        root_ = nullptr;
        userId_ = nullptr;
        userIdSet_ = false;
        if (update_ != nullptr) {
            PixTaskRequest* r = update_;
            update_ = nullptr;
            r->cancelRequest();
        }
        deleteAfterUpdate_ = false;
    }

    // With flags 3 and value x both parked during the load, the load's completion sends the flags;
    // setValue then finds update_ set and parks x again, and the completion of the flags write
    // sends x.
    void onRequestComplete() override
    {
        if (update_ != nullptr) {
            // Cleared first so that drop, called through deleteMe, does not cancel a request that
            // has already completed.
            update_ = nullptr;
            if (deleteAfterUpdate_) {
                deleteMe();
                return;
            }
        } else if (get_ != nullptr) {
            get_ = nullptr;
            if (subtree_ != nullptr) {
                userId_ = subtree_->addUser(this);
                userIdSet_ = true;
                root_ = subtree_->rootNode();
            }
        }
        setFlags(pendingFlags_);
        // The copy is needed: setValue takes a reference and nulls pendingValue_ before it uses
        // the value, so passing the member itself would write the null string.
        const StringId value = pendingValue_;
        setValue(value, pendingDelete_);
    }

    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 4, u"failed to get oidprop (%llu:%s). Error(%u): %s\n", static_cast<unsigned long long>(oid_),
             name_.chars() != nullptr ? name_.chars() : u"", static_cast<u32>(code), text != nullptr ? text : u"");
        if (update_ != nullptr) {
            update_ = nullptr;
            if (deleteAfterUpdate_)
                deleteMe();
            return;
        }
        if (get_ != nullptr) {
            get_ = nullptr;
            // After a failed load nothing is held, so the pointer is forgotten without a release.
            subtree_ = nullptr;
        }
    }

    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override {}
    void onSubtreeReleased(PixOidpropSubtree* subtree) override
    {
        if (subtree != subtree_)
            return;
        // Clearing the user id and the hold mark along with the pointer keeps a later drop from
        // calling removeUser or release on a subtree that is gone. Writes made from here on are
        // parked, since loaded() is false.
        subtree_ = nullptr;
        root_ = nullptr;
        userId_ = nullptr;
        userIdSet_ = false;
    }

    PixOidpropManager* manager_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    u64 oid_ = 0;
    StringId name_;
    PixOidpropSubtree* subtree_ = nullptr;
    PixOidpropNode* root_ = nullptr;
    OidpropUserId userId_ = nullptr;
    bool userIdSet_ = false;
    PixTaskRequest* get_ = nullptr;
    PixTaskRequest* update_ = nullptr;
    StringId pendingValue_;
    bool pendingDelete_ = false;
    bool deleteAfterUpdate_ = false;
    u32 pendingFlags_ = NoFlags;
};

}  // namespace

SingleOidpropHelper* NewSingleOidpropHelper() { return new SingleOidpropHelperImpl(); }
