// Get-or-make requests: a get request that asks the server to create a missing subtree, run on a
// fiber; in local mode a missing transient subtree is made under its parent, which is got or made
// first.
#include "Oidprop/OidpropDbInternal.h"

#include "Fiber/Scheduler.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"

namespace {

LogFacilityHandle sLog(u"Oidprop");

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

class OidpropDbGetOrMakeRequest;

class GetOrMakeBody final : public PixTask
{
public:
    explicit GetOrMakeBody(OidpropDbGetOrMakeRequest* request) : request_(request) {}
    void run(PixFiber* fiber) override;
    StringId name() override { return StringId(u"OidpropDbOidInfoGetOrMakeSubtreeRequest::startRequestInFiber"); }
    void deleteMe() override { delete this; }

private:
    OidpropDbGetOrMakeRequest* request_;
};

class OidpropDbGetOrMakeRequest final : public PixTaskRequest, public PixRequester
{
public:
    OidpropDbGetOrMakeRequest(OidpropDbOidInfo* info, const StringId& name, const StringId& extra,
                              PixOidpropSubtree** out)
        : info_(info), name_(name), extra_(extra), out_(out)
    {
        ++info_->refCount_;
        info_->db_->getOrMakeRequests_.push_back(this);
        if (out_ != nullptr)
            outWatch_.watch(out_);
    }
    ~OidpropDbGetOrMakeRequest()
    {
        requesterWatch_.stop();
        outWatch_.stop();
        if (fiber_ != nullptr) {
            PixTaskRequest* fiber = fiber_;
            fiber_ = nullptr;
            fiber->cancelRequest();
        }
        std::erase(info_->db_->getOrMakeRequests_, static_cast<void*>(this));
        --info_->refCount_;
        info_->maybeDeleteMe();
    }

    void startRequest() override
    {
        OidpropDb* db = info_->db_;
        FidInnerScope scope(db);
        ZLOG(sLog, 5, u"%s: GetOrMakeSubtreeRequest::startRequest: oid %llu, name %s\n", db->name_.c_str(),
             Ull(info_->oid_), name_);
        if (db->closing_) {
            onRequestError(OidpropErrorUnknown, OidpropDbDeletedText);
            return;
        }
        fiber_ = db->fibers_->newFiber(new GetOrMakeBody(this));
        fiber_->setRequester(this);
        fiber_->startRequest();
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* requester) override
    {
        requester_ = requester;
        requesterWatch_.watch(requester);
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"OidpropDbOidInfoGetOrMakeSubtreeRequest");
        return buffer.text();
    }

    void runBody(PixFiber* fiber)
    {
        OidpropDb* db = info_->db_;
        PixOidpropSubtree* subtree = nullptr;
        WaitResult result = fiber->wait(info_->newGetSubtreeRequest(name_, extra_, !db->isLocal(), &subtree));
        if (result == WaitResultFailed && db->isLocal()) {
            // Local mode: make the parent (got or made itself), then the subtree under it.
            fiber->clearError();
            StringId parentName, childName;
            OidpropSplitSubtreeIntoParentAndChild(name_, &parentName, &childName);
            PixOidpropSubtree* parent = nullptr;
            if (parentName.isNull()) {
                fiber->postError(u"subtree does not exist", OidpropErrorNoSubtree);
                return;
            }
            result = fiber->wait(new OidpropDbGetOrMakeRequest(info_, parentName, extra_, &parent));
            if (result == WaitResultCompleted)
                result = fiber->wait(info_->newGetSubtreeRequest(name_, extra_, true, &subtree));
            if (parent != nullptr)
                parent->release();
        }
        if (result != WaitResultCompleted)
            return;
        if (out_ != nullptr)
            *out_ = subtree;
        else if (subtree != nullptr)
            subtree->release();
    }

    // The fiber's outcome.
    void onRequestComplete() override
    {
        fiber_ = nullptr;
        outWatch_.stop();
        out_ = nullptr;
        PixRequester* requester = requester_;
        requester_ = nullptr;
        requesterWatch_.stop();
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onRequestComplete(); });
        delete this;
    }
    void onRequestError(int code, const WChar* text) override
    {
        fiber_ = nullptr;
        end(code, text);
    }
    // Fails the request; a fiber still running is cancelled when the request goes.
    void end(int code, const WChar* text)
    {
        if (out_ != nullptr)
            *out_ = nullptr;
        const std::u16string copy(text != nullptr ? text : u"");
        PixRequester* requester = requester_;
        requester_ = nullptr;
        requesterWatch_.stop();
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onRequestError(code, copy.c_str()); });
        delete this;
    }

private:
    OidpropDbOidInfo* info_;
    StringId name_;
    StringId extra_;
    PixOidpropSubtree** out_;
    PixTaskRequest* fiber_ = nullptr;
    PixRequester* requester_ = nullptr;
    // The end of the requester's or the out pointer's domain deletes the request.
    OidpropDomainWatch requesterWatch_{this, [](void* self) { delete static_cast<OidpropDbGetOrMakeRequest*>(self); }};
    OidpropDomainWatch outWatch_{this, [](void* self) { delete static_cast<OidpropDbGetOrMakeRequest*>(self); }};
};

void GetOrMakeBody::run(PixFiber* fiber)
{
    request_->runBody(fiber);
}

} // namespace

void OidpropDbEndGetOrMakeRequest(void* request, int code, const WChar* text)
{
    static_cast<OidpropDbGetOrMakeRequest*>(request)->end(code, text);
}

PixTaskRequest* NewOidpropDbGetOrMakeRequest(OidpropDbOidInfo* info, const StringId& name, const StringId& extra,
                                             PixOidpropSubtree** out)
{
    return new OidpropDbGetOrMakeRequest(info, name, extra, out);
}
