#include "Host/HostDiraMapRequest.h"

#include "Dira/PiDira.h"
#include "Host/HostManDira.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

HostDiraMapRequest::HostDiraMapRequest(HostManDira* dira, const StringId& name, int index,
                                       PixDoidDiraMapRequester* requester)
    : dira_(dira), name_(name), index_(index), requester_(requester)
{
    dira->fileMapRequest(this);
}

void HostDiraMapRequest::startRequest()
{
    if (started_)
        return;
    started_ = true;
    if (dira_ != nullptr && dira_->isOperating())
        answer(dira_->object());
}

void HostDiraMapRequest::cancelRequest()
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
    inProgress_ = true;
    void* face = nullptr;
    if (object != nullptr && dira_ != nullptr) {
        if (name_ == InterfaceStringIdFromTypeInfo(typeid(PiDira)))
            face = object;
        else
            dira_->callObject([&](PiDira* o) { face = o->getInterface(name_, index_); });
    }
    const u64 doid = dira_ != nullptr ? dira_->doid() : 0;
    ++delivered_;
    requester_->onDoidInterface(doid, face);
    inProgress_ = false;
    if (cancelled_)
        delete this;
}
