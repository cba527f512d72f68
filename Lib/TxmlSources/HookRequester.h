// Request objects shared by the derived XML sources: a request that completes as soon as it is
// started, and a hook that wraps one inner request and acts on its result before passing it on.
#pragma once

#include "Unicode/UniString.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <utility>

// Completes inside its startRequest; its name carries a label.
class EmptyRequest final : public PixTaskRequest
{
public:
    explicit EmptyRequest(StringId label) : label_(std::move(label)) {}

    void startRequest() override
    {
        PixRequester* requester = requester_;
        label_ = StringIdNull;
        delete this;
        if (requester != nullptr)
            requester->onRequestComplete();
    }
    void cancelRequest() override
    {
        label_ = StringIdNull;
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        const StringId text = SprintfStringId(u"EmptyRequest(%s):synchronous", label_);
        buffer.sprintf(u"%s", text);
        return buffer.text();
    }

private:
    ~EmptyRequest() = default;

    PixRequester* requester_ = nullptr;
    StringId label_;
};

// Wraps one inner request. The payload supplies the steps run on the inner request's result:
//   void completed(Owner*, Report report)  -- must call report() once, as its last use of itself
//   void failed(Owner*)
//   void cancelled(Owner*)
template <class Owner, class Payload>
class HookRequester final : public PixRequester, public TaskRequestBase
{
public:
    HookRequester(Owner* owner, Payload&& payload) : payload_(std::move(payload)), owner_(owner) {}

    // Becomes the inner request's requester and starts it; returns the task face for the caller.
    PixTaskRequest* attach(PixTaskRequest* inner)
    {
        inner_ = inner;
        inner->setRequester(this);
        inner->startRequest();
        return this;
    }
    // Destroys a hook that never got an inner request.
    void discard()
    {
        payload_.cancelled(owner_);
        delete this;
    }

    // --- PixRequester ---
    void onRequestComplete() override
    {
        inner_ = nullptr;
        payload_.completed(owner_, [this] { complete(); });
    }
    void onRequestError(int code, const WChar* text) override
    {
        inner_ = nullptr;
        payload_.failed(owner_);
        fail(code, text);
    }

    // --- PixTaskRequest ---
    void startRequest() override { endStart(); }
    void cancelRequest() override
    {
        PixTaskRequest* inner = inner_;
        inner_ = nullptr;
        if (inner != nullptr)
            inner->cancelRequest();
        payload_.cancelled(owner_);
        delete this;
    }
    void setRequester(PixRequester* requester) override { TaskRequestBase::setRequester(requester); }
    const WChar* name(Name& buffer) override
    {
        Name innerName;
        const WChar* innerText = inner_ != nullptr ? inner_->name(innerName) : u"CompletedRequest";
        Name state;
        const StringId text = SprintfStringId(u"HookRequester(%s):%s", innerText, stateText(state));
        buffer.sprintf(u"%s", text);
        return buffer.text();
    }

private:
    ~HookRequester() override = default;

    Payload payload_;
    Owner* owner_;
    PixTaskRequest* inner_ = nullptr;
};
