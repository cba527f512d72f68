// An inner XML source for the tests of the derived sources: it records the keys it is asked for and
// hands out requests that the test completes, fails or lets complete inside their start.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "TxmlSources/PixXmlSource.h"
#include "TxmlSources/PoXmlElement.h"
#include "XmlDocTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

// Fills an element with doc[item{k=1}[sub{s=2}=x] note item=B item=C].
inline void FillDoc(PoXmlElement* e)
{
    e->setTag(u"doc");
    PoXmlElement* a = NewXmlElement_(__FILE__, __LINE__);
    a->setTag(u"item");
    a->setAttribute(GetStringId(u"k"), u"1");
    PoXmlElement* sub = NewXmlElement_(__FILE__, __LINE__);
    sub->setTag(u"sub");
    sub->setAttribute(GetStringId(u"s"), u"2");
    sub->setStringValue(u"x");
    a->appendChild(sub);
    e->appendChild(a);
    // A null value leaves the element without a string value, which dumps as a bare E(note),
    // against E(item)=B.
    const char16_t* rest[][2] = {{u"note", nullptr}, {u"item", u"B"}, {u"item", u"C"}};
    for (auto& r : rest) {
        PoXmlElement* c = NewXmlElement_(__FILE__, __LINE__);
        c->setTag(r[0]);
        if (r[1])
            c->setStringValue(r[1]);
        e->appendChild(c);
    }
}

class FakeSource;

// Lives on the heap and deletes itself in complete(), fail() and cancelRequest(), so a pointer to
// it is dead after any of these. A requester has to be set before complete() or fail(), which call
// it without a null check.
class FakeRequest final : public PixTaskRequest
{
public:
    FakeRequest(FakeSource* source, PoXmlElement* destination, bool sync)
        : source_(source), destination_(destination), sync_(sync)
    {
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"Fake");
        return buffer.text();
    }
    void startRequest() override;
    void cancelRequest() override;
    void complete();
    void fail(int code, const WChar* text);

    FakeSource* source_;
    // Public so that a test can compare it with the element it passed in.
    PoXmlElement* destination_;

private:
    PixRequester* requester_ = nullptr;
    bool sync_;
};

class FakeSource final : public PixXmlSource
{
public:
    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override
    {
        // Recorded before the null check, so a refused request counts as asked too.
        keys.push_back(U8(key.chars()));
        if (returnNull)
            return nullptr;
        // sync is copied into the request; changing it later affects only requests made
        // afterwards.
        auto* request = new FakeRequest(this, destination, sync);
        pending.push_back(request);
        return request;
    }
    void invalidateXmlSource(const StringId& key) override
    {
        invalidated.push_back(key == StringIdNull ? "(null)" : key == StringIdEmpty ? "(empty)" : U8(key.chars()));
    }
    // Just counts. The tests own their fakes, so a release must not delete them.
    void releaseXmlSource() override { ++released; }

    // r must be in the list, since erasing the end iterator is undefined. A request calls this
    // once, before it deletes itself.
    void forget(FakeRequest* r) { pending.erase(std::find(pending.begin(), pending.end(), r)); }

    std::vector<std::string> keys;
    std::vector<std::string> invalidated;
    std::vector<FakeRequest*> pending;
    int cancelled = 0;
    int released = 0;
    bool sync = false;
    bool returnNull = false;
};

inline void FakeRequest::startRequest()
{
    // complete() deletes this object, so nothing may follow it here.
    if (sync_)
        complete();
}
inline void FakeRequest::cancelRequest()
{
    ++source_->cancelled;
    source_->forget(this);
    delete this;
}
inline void FakeRequest::complete()
{
    // The destination is filled before the report so that the requester can read it. The requester
    // is copied to a local because the object is deleted first; a callback that makes new requests
    // then does not meet this one.
    source_->forget(this);
    FillDoc(destination_);
    PixRequester* requester = requester_;
    delete this;
    requester->onRequestComplete();
}
inline void FakeRequest::fail(int code, const WChar* text)
{
    // Same order as in complete(), but the destination is left as it was.
    source_->forget(this);
    PixRequester* requester = requester_;
    delete this;
    requester->onRequestError(code, text);
}

// The calling thread's default queue for the length of a test, with a virtual clock.
class VirtualClockQueue final : public PiEventQueue
{
public:
    // The old queue is remembered before this one takes its place and is put back by the
    // destructor, so nested queues have to end in reverse order.
    VirtualClockQueue() : previous_(DefaultEventQueue()) { SetDefaultEventQueue(this); }
    ~VirtualClockQueue() { SetDefaultEventQueue(previous_); }
    PiTimeClock* timeClock() override { return &clock; }
    void setIdleTimeDepreciation(double) override {}
    // Events are refused, not stored: code that schedules one here gets EventIdNull and is not
    // called back.
    unsigned addEvent(PiEventHandler*, double) override { return EventIdNull; }
    Result addEventThreadSafe(PiEventHandler*, double, const StringId&, unsigned*) override { return Error; }
    unsigned addEventWithDelay(PiEventHandler*, double) override { return EventIdNull; }
    unsigned addRescheduledCurrentEventAtInterval(double) override { return EventIdNull; }
    bool isEmpty() override { return true; }
    void removeEvent(unsigned) override {}
    void removeAllEvents() override {}

    PoVirtTimeClock clock;

private:
    PiEventQueue* previous_;
};
