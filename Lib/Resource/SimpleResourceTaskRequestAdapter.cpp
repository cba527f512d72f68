/*
 * Wraps a task request so that it runs between the grant and the release of a dispenser instance.
 * AdaptedRequest is its own requester for two requests in turn: first the dispenser's, then the
 * inner one, with granted_ telling which of them is calling back. Each way out (completion, error,
 * cancel, unknown type) deletes the wrapper, so a caller must drop its pointer then. The adapter
 * is shared by its requests and must outlive them.
 */
#include "Resource/SimpleResourceTaskRequestAdapter.h"

#include "Causality/CausalityScopes.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

LogFacilityHandle sLog(u"Resource");

class Adapter final : public PixTaskRequestAdapter
{
public:
    Adapter(PixResourceDispenser* dispenser, const WChar* typeName) : dispenser_(dispenser), typeName_(typeName) {}

    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override;
    void deleteMe() override { delete this; }

    PixResourceDispenser* dispenser_;
    StringId typeName_;
};

class AdaptedRequest final : public PixTaskRequest, public PixRequester
{
public:
    AdaptedRequest(Adapter* adapter, PixTaskRequest* inner) : adapter_(adapter), inner_(inner) {}

    // PixTaskRequest
    void startRequest() override
    {
        Name innerName;
        const WChar* user = inner_->name(innerName);
        // This scope lasts to the end of the method, so it covers both making and starting the
        // resource request when no requester has been set.
        SuspendCausalityIf suspend(requester_ == PixRequester::null());
        pending_ = adapter_->dispenser_->newRequest(user, nullptr, adapter_->typeName_.chars(), &face_);
        if (pending_ == nullptr) {
            ZLOG(sLog, 2, u"SimpleResourceTaskRequestAdapter - no resource type '%s'.\n", adapter_->typeName_.chars());
            // Saved before the delete, and called last, since the requester may react by tearing
            // down whatever it owns.
            PixRequester* requester = requester_;
            inner_->cancelRequest();
            delete this;
            requester->onRequestError(-1, u"no such resource type");
            return;
        }
        pending_->setRequester(this);
        pending_->startRequest();
    }
    void cancelRequest() override
    {
        // Cleared first, so that a callback made while the parts below are cancelled ends at the
        // null requester and not at the caller.
        requester_ = PixRequester::null();
        if (inner_ != nullptr)
            inner_->cancelRequest();
        if (pending_ != nullptr)
            pending_->cancelRequest();
        // Runs after the inner request is cancelled, so the instance is not given back while the
        // task still uses it.
        if (PixSimpleResource* resource = grantedResource()) {
            resource->postMessage(u"cancelRequest");
            resource->release();
        }
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester != nullptr ? requester : PixRequester::null(); }
    const WChar* name(Name& buffer) override
    {
        Name innerName;
        buffer.sprintf(u"%s.SimpleResourceTaskRequestAdapter", inner_ != nullptr ? inner_->name(innerName) : u"");
        return buffer.text();
    }

    // PixRequester
    void onRequestComplete() override
    {
        // A successful run passes here twice. The first call means the instance is held: the
        // resource request is over, so pending_ is cleared to keep cancelRequest off it, and the
        // inner request starts.
        if (!granted_) {
            granted_ = true;
            pending_ = nullptr;
            inner_->setRequester(this);
            inner_->startRequest();
            return;
        }
        inner_ = nullptr;
        // Released before the requester hears of the completion, so a follow-up request it makes
        // can already get this instance.
        if (PixSimpleResource* resource = grantedResource())
            resource->release();
        PixRequester* requester = requester_;
        delete this;
        requester->onRequestComplete();
    }
    void onRequestError(int code, const WChar* text) override
    {
        if (!granted_) {
            pending_ = nullptr;
            if (inner_ != nullptr)
                inner_->cancelRequest();
        } else if (PixSimpleResource* resource = grantedResource()) {
            WChar message[1024];
            // The code is printed unsigned, so -1 appears as 4294967295 where unsigned has 32
            // bits.
            SnprintfU(message, sizeof message / sizeof message[0], u"ERR: %u, '%s'", static_cast<unsigned>(code),
                      text != nullptr ? text : u"");
            resource->postMessage(message);
            resource->release();
        }
        inner_ = nullptr;
        PixRequester* requester = requester_;
        delete this;
        requester->onRequestError(code, text);
    }

private:
    // Null until the grant, because face_ is filled by the dispenser. The cast from void* is
    // unchecked and fits only resources whose face is a PixSimpleResource.
    PixSimpleResource* grantedResource() const { return granted_ ? static_cast<PixSimpleResource*>(face_) : nullptr; }

    Adapter* adapter_;
    PixTaskRequest* inner_;
    PixTaskRequest* pending_ = nullptr;
    PixRequester* requester_ = PixRequester::null();
    void* face_ = nullptr;
    bool granted_ = false;
};

PixTaskRequest* Adapter::adaptTaskRequest(PixTaskRequest* request)
{
    if (request == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("Request", SystemNew, false) AdaptedRequest(this, request);
}

}  // namespace

PixTaskRequestAdapter* NewSimpleResourceTaskRequestAdapter(PixResourceDispenser* dispenser, const WChar* typeName)
{
    return ZAMTA_NEW_TAG("SimpleResourceTaskRequestAdapter", SystemNew, false) Adapter(dispenser, typeName);
}
