/*
 * Passes the setting of an event on to the requests that wait for it. startRequest puts an
 * EventWait into its event's list, set() calls signal() on listed entries, and signal() takes the
 * wait out again before completing its requester. These calls run synchronously and can re-enter
 * the event or delete the wait, so state is updated before calling out. There is no locking.
 */
#include "Fiber/SignalEvent.h"

#include "Causality/CausalityScopes.h"

#include <algorithm>

void SignalEvent::set()
{
    signaled_ = true;
    if (autoReset_) {
        if (!signals_.empty()) {
            PixSignal* s = signals_.front();
            // Cleared before the call, so that a set() made inside signal() isn't lost.
            signaled_ = false;
            s->signal();
        }
        return;
    }
    // Each call may remove its own signal (or others) or reset the event; walk a snapshot and
    // call only those still waiting.
    const std::vector<PixSignal*> snapshot = signals_;
    for (PixSignal* s : snapshot) {
        if (!signaled_)
            break;
        if (std::find(signals_.begin(), signals_.end(), s) != signals_.end())
            s->signal();
    }
}

void SignalEvent::addSignal(PixSignal* signal)
{
    const bool hadWaiters = !signals_.empty();
    signals_.push_back(signal);
    // A stored set goes to the first waiter only; it is used up before the call.
    if (!hadWaiters && autoReset_ && signaled_) {
        signaled_ = false;
        signal->signal();
    }
}

void SignalEvent::removeSignal(PixSignal* signal)
{
    signals_.erase(std::remove(signals_.begin(), signals_.end(), signal), signals_.end());
}

EventWait::~EventWait()
{
    if (inEvent_ && event_ != nullptr)
        event_->removeSignal(this);
    if (causality_ != nullptr)
        causality_->release();
}

void EventWait::startRequest()
{
    if (mode_ == ModeAcceptSignaled && event_ != nullptr && !event_->autoReset() && event_->signaled()) {
        PixRequester* r = requester_;
        requester_ = nullptr;
        if (r != nullptr)
            r->onRequestComplete();
        if (deleteWhenDone_)
            delete this;
        return;
    }
    if (causality_ == nullptr)
        causality_ = GetGlobalCausalityRef(u"EventWait::startRequest");
    // Set before addSignal, which may call signal() at once; that call may also delete this wait,
    // so nothing follows.
    inEvent_ = true;
    event_->addSignal(this);
}

void EventWait::signal()
{
    if (inEvent_) {
        event_->removeSignal(this);
        inEvent_ = false;
    }
    PixRequester* r = requester_;
    // Cleared before the callback, which may set a new requester and start the wait again.
    requester_ = nullptr;
    const bool deleteMe = deleteWhenDone_;
    {
        // Takes the reference over and releases it at the end.
        CompleteCausality scope(causality_);
        if (r != nullptr)
            r->onRequestComplete();
    }
    if (deleteMe)
        delete this;
}

void EventWait::cancelRequest()
{
    if (requester_ != nullptr) {
        if (inEvent_)
            event_->removeSignal(this);
        inEvent_ = false;
        requester_ = nullptr;
    }
    if (causality_ != nullptr) {
        PixCausalityRef* c = causality_;
        causality_ = nullptr;
        c->release();
    }
    if (deleteWhenDone_)
        delete this;
}

const WChar* EventWait::name(Name& buffer)
{
    buffer.sprintf(u"EventWait");
    return buffer.text();
}

void EventRequester::onRequestComplete()
{
    // Read first, because set() runs waiters that might destroy this object.
    const bool deleteMe = deleteWhenDone_;
    event_->set();
    if (deleteMe)
        delete this;
}

void EventRequester::onRequestError(int, const WChar*)
{
    if (deleteWhenDone_)
        delete this;
}
