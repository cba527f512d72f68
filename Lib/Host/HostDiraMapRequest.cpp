/*
 * Ties a request to three things that can end before it: the record, the requester's domain and
 * the caller's domain. Each ending clears its own pointer or drops the request. inProgress_ and
 * cancelled_ put off the deletion while an answer is being given, so the object outlives its own
 * call to the requester.
 */
#include "Host/HostDiraMapRequest.h"

#include "Dira/PiDira.h"
#include "Host/HostManDira.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

HostDiraMapRequest::HostDiraMapRequest(HostManDira* dira, const StringId& name, int index,
                                       PixDoidDiraMapRequester* requester, unsigned callerFid)
    : dira_(dira), name_(name), index_(index), requester_(requester)
{
    dira->fileMapRequest(this);
    if (PixFidTerminationNotifier* notifier = DefaultFidTerminationNotifier()) {
        const unsigned requesterFid = FidManagerFidIdFromAddress(requester);
        // When both are the same domain one watch is enough, and its end also frees the request.
        heldByRequesterDomain_ = callerFid == requesterFid;
        requesterWatch_ = notifier->addFidNotify(requesterFid, this);
        if (!heldByRequesterDomain_)
            callerWatch_ = notifier->addFidNotify(callerFid, this);
    }
}

HostDiraMapRequest::~HostDiraMapRequest()
{
    if (PixFidTerminationNotifier* notifier = DefaultFidTerminationNotifier()) {
        notifier->removeNotify(requesterWatch_);
        notifier->removeNotify(callerWatch_);
    }
}

void HostDiraMapRequest::fidTerminated(unsigned, void* handle)
{
    if (handle == requesterWatch_) {
        requesterWatch_ = nullptr;
        requester_ = nullptr;
        // The caller went with the requester: no one is left to cancel.
        if (heldByRequesterDomain_)
            drop();
    } else if (handle == callerWatch_) {
        callerWatch_ = nullptr;
        drop();
    }
}

void HostDiraMapRequest::startRequest()
{
    FidSystemScope system;
    if (started_)
        return;
    started_ = true;
    // The requester may cancel during the answer, which deletes this object, so nothing may follow
    // the call.
    if (dira_ != nullptr && dira_->isOperating())
        answer(dira_->object());
}

void HostDiraMapRequest::cancelRequest()
{
    FidSystemScope system;
    drop();
}

// May delete this object, so callers must not touch a member afterwards.
void HostDiraMapRequest::drop()
{
    if (dira_ != nullptr) {
        dira_->unfileMapRequest(this);
        dira_ = nullptr;
    }
    if (inProgress_) {
        cancelled_ = true;
        return;
    }
    delete this;
}

void HostDiraMapRequest::answer(PiDira* object)
{
    if (!started_ || inProgress_ || requester_ == nullptr)
        return;
    // Set before any outside call: a nested answer returns at once, and a nested drop only marks
    // the request as cancelled.
    inProgress_ = true;
    void* face = nullptr;
    if (object != nullptr && dira_ != nullptr) {
        if (name_ == InterfaceStringIdFromTypeInfo(typeid(PiDira)))
            face = object;
        else
            dira_->callObject([&](PiDira* o) { face = o->getInterface(name_, index_); });
    }
    // Checked again because the record may have detached during the call above; the doid is then
    // 0.
    const u64 doid = dira_ != nullptr ? dira_->doid() : 0;
    ++delivered_;
    // A fault of the requester ends its domain, which drops the request once it is answered.
    PixDoidDiraMapRequester* requester = requester_;
    FidGuardedCall(requester, [&] { requester->onDoidInterface(doid, face); });
    inProgress_ = false;
    if (cancelled_)
        delete this;
}
