/*
 * Merges requests for the same key that overlap in time into one request to the inner source.
 * configure() keeps one gate per key in gates_ and gives each caller a PayloadRequest that waits
 * on it. When the inner request reports, the gate fills the waiting destinations, leaves the map
 * and passes the result on. When the last waiting request is cancelled, the inner request is
 * cancelled too. Nothing is cached: once a gate is gone, the next request for its key goes to the
 * inner source again.
 */
#include "TxmlSources/XmlSourceCoalesce.h"

#include "ZamtaCore/Lock.h"
#include "TxmlSources/PoXmlElement.h"
#include "Unicode/UniString.h"
#include "ZamtaCore/Heap.h"

#include <tuple>
#include <vector>

// --- GateRequester ---------------------------------------------------------------------------

GateRequester::GateRequester(XmlSourceCoalesce* owner, PoXmlElement* firstDestination)
    : owner_(owner), firstDestination_(firstDestination), fetched_(NewXmlElement_(__FILE__, __LINE__))
{
}

GateRequester::~GateRequester()
{
    if (fetched_ != nullptr)
        fetched_->deleteMe();
}

void GateRequester::onRequestComplete()
{
    inner_ = nullptr;
    // The owner is read into a local because the gate is an entry of the owner's map and
    // removeGate() ends it. After that call this method touches only locals.
    XmlSourceCoalesce* owner = owner_;
    LockHolder hold(&owner->lock_);
    // Fill every waiting destination before anyone hears of it; the first by exchange (it then
    // looks as if the inner source had filled it), the others with copies.
    PayloadRequest* first = nullptr;
    for (PayloadRequest* request : waiting_) {
        if (request->destination_ == firstDestination_ && first == nullptr)
            first = request;
        else if (request->destination_ != nullptr)
            request->destination_->copyElement(__FILE__, __LINE__, fetched_);
    }
    // The exchange has to follow the copies, which read fetched_. It leaves the destination's
    // former contents in fetched_, where the gate's destructor deletes them.
    if (first != nullptr && first->destination_ != nullptr)
        first->destination_->swap(fetched_);
    // Remove the gate before the reports, so that a requester that asks again opens a new one.
    std::vector<PayloadRequest*> waiting(waiting_.begin(), waiting_.end());
    waiting_.clear();
    owner->removeGate(*key_);
    for (PayloadRequest* request : waiting) {
        // Cleared before the report, so that a call to cancelRequest() or name() on this request
        // no longer leads to the removed gate.
        request->gate_ = nullptr;
        request->complete();
    }
}

void GateRequester::onRequestError(int code, const WChar* text)
{
    inner_ = nullptr;
    XmlSourceCoalesce* owner = owner_;
    LockHolder hold(&owner->lock_);
    // The message is held in a string of its own until the last report is made; a null text is
    // passed on as an empty one.
    std::u16string message = text != nullptr ? text : u"";
    std::vector<PayloadRequest*> waiting(waiting_.begin(), waiting_.end());
    waiting_.clear();
    owner->removeGate(*key_);
    for (PayloadRequest* request : waiting) {
        request->gate_ = nullptr;
        request->fail(code, message.c_str());
    }
}

const WChar* GateRequester::name(Name& buffer)
{
    if (inner_ != nullptr)
        return inner_->name(buffer);
    buffer.sprintf(u"CompletedRequest");
    return buffer.text();
}

void GateRequester::leave(PayloadRequest* request)
{
    waiting_.remove(request);
    if (!waiting_.empty())
        return;
    XmlSourceCoalesce* owner = owner_;
    LockHolder hold(&owner->lock_);
    // inner_ is cleared before the cancel, so the gate no longer refers to a request that is
    // ending. removeGate() comes last because key_ belongs to the entry it removes.
    PixTaskRequest* inner = inner_;
    inner_ = nullptr;
    if (inner != nullptr)
        inner->cancelRequest();
    owner->removeGate(*key_);
}

// --- GateRequester::PayloadRequest ------------------------------------------------------------

void GateRequester::PayloadRequest::cancelRequest()
{
    GateRequester* gate = gate_;
    gate_ = nullptr;
    if (gate != nullptr)
        gate->leave(this);
    delete this;
}

const WChar* GateRequester::PayloadRequest::name(Name& buffer)
{
    Name gateName;
    const WChar* gateText = u"CompletedRequest";
    if (gate_ != nullptr)
        gateText = gate_->name(gateName);
    Name state;
    const StringId text = SprintfStringId(u"GateRequester::PayloadRequest(%s):%s", gateText, stateText(state));
    buffer.sprintf(u"%s", text);
    return buffer.text();
}

// --- XmlSourceCoalesce -----------------------------------------------------------------------

XmlSourceCoalesce* NewXmlSourceCoalesce()
{
    return new (AllocTag{__FILE__, __LINE__, "RunModeImpl< XmlSourceCoalesce >", SystemNew, false}) XmlSourceCoalesce;
}

void XmlSourceCoalesce::stopOperating()
{
    PixXmlSource* source = source_;
    source_ = nullptr;
    if (source != nullptr)
        source->releaseXmlSource();
}

void XmlSourceCoalesce::setXmlSource(PixXmlSource* source) { source_ = source; }

PixXmlSource* XmlSourceCoalesce::xmlSource() { return this; }

PixTaskRequest* XmlSourceCoalesce::configure(const StringId& key, PoXmlElement* destination)
{
    LockHolder hold(&lock_);
    std::u16string text = key.chars() != nullptr ? std::u16string(key.chars()) : std::u16string();
    // An open gate is joined without asking the inner source. If two callers configure "a.xml"
    // before a result is in, source_->configure() runs once, with the gate's own fetched_ as its
    // destination, and both callers wait on that gate.
    auto found = gates_.find(text);
    if (found != gates_.end()) {
        GateRequester& gate = found->second;
        auto* request = new GateRequester::PayloadRequest(&gate, destination);
        gate.waiting_.push_back(request);
        return request;
    }
    if (source_ == nullptr)
        return nullptr;
    auto [slot, added] = gates_.emplace(std::piecewise_construct, std::forward_as_tuple(std::move(text)),
                                        std::forward_as_tuple(this, destination));
    (void)added;
    GateRequester& gate = slot->second;
    // key_ points at the key stored in the map entry itself, so it is valid for as long as the
    // gate is.
    gate.key_ = &slot->first;
    PixTaskRequest* inner = source_->configure(key, gate.fetched_);
    if (inner == nullptr) {
        // A refused key leaves no gate behind; otherwise later callers would join one that no
        // inner request will ever complete.
        gates_.erase(slot);
        return nullptr;
    }
    // The caller's request joins before the inner request starts, so a result reported inside
    // that start reaches it (and is passed on when the caller starts it).
    auto* request = new GateRequester::PayloadRequest(&gate, destination);
    gate.waiting_.push_back(request);
    gate.inner_ = inner;
    inner->setRequester(&gate);
    inner->startRequest();
    return request;
}

// Only the inner source is told. A gate that is already open stays open, and requests with its key
// still join it.
void XmlSourceCoalesce::invalidateXmlSource(const StringId& key)
{
    if (source_ != nullptr)
        source_->invalidateXmlSource(key);
}
