#include "Tbuf/PoxTbufDribbler.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

namespace {

LogFacilityHandle sLog(u"TbufDribbler");

// Guard count of a dribbler that is being torn down: no call can bring it back to 0.
constexpr int kGuardTornDown = -1000;

class PoxTbufDribblerImpl final : public PoxTbufDribbler,
                                  public PiEventHandler,
                                  public PiTbufSink,
                                  public PiTbufSinkListener
{
public:
    PoxTbufDribblerImpl() = default;

    // PoxTbufDribbler
    void setTbufSink(PiTbufSink* sink) override
    {
        attach(sink);
        pass();
    }
    void setDrainedNotify(PixTbufDribblerDrainedListener* listener) override
    {
        drained_ = listener;
        pass();
    }
    void setRateLimit(double seconds, u32 bytes) override
    {
        if (bytes > 0 && !(std::isfinite(seconds) && seconds > 0.0)) {
            ZLOG(sLog, 2, u"refused rate limit of %u bytes per %g s: the interval must be positive", bytes, seconds);
            return;
        }
        interval_ = seconds;
        bytesPerInterval_ = bytes;
        allowance_ = bytes;
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void addTbuf(PoTbuf* tbuf) override
    {
        if (tbuf)
            addTbufChain(MakeTbufChain(tbuf));
    }
    void addTbufChain(PoTbufChain* chain) override
    {
        if (chain) {
            if (!head_) {
                head_ = chain->head();
            } else {
                PoTbuf* last = tail_ ? tail_ : head_;
                while (last->next())
                    last = last->next();
                last->setNext(chain->head());
            }
            tail_ = chain->head();
        }
        pass();
    }
    PiTbufSink* tbufSink() override { return this; }
    void clear() override
    {
        PoTbufChain* queue = PoTbufChain::fromTbuf(head_);
        head_ = tail_ = nullptr;
        TbufChainDelete(queue, TBUF_HERE);
    }
    u32 bytesQueued() override { return TbufChainLength(PoTbufChain::fromTbuf(head_)); }
    // The owner is done with the dribbler: its sink hears no more from it, even when the delete
    // waits for a pass under way (the sink may be gone by the time that pass unwinds).
    void deleteMe() override
    {
        attach(nullptr);
        drained_ = nullptr;
        if (--guard_ == 0)
            tearDown();
    }

    // PiTbufSink: the dribbler's own input never refuses.
    bool doTbuf(PoTbuf* tbuf) override
    {
        addTbuf(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    // PiEventHandler and PiTbufSink
    Name name() override { return Name(u"TbufDribbler"); }

    // PiEventHandler: the rate limit's timer.
    void onEvent(unsigned) override
    {
        timerId_ = EventIdNull;
        allowance_ = bytesPerInterval_;
        pass();
    }

    // PiTbufSinkListener: the sink can take buffers again.
    void tbufSinkReady(PiTbufSink*) override { pass(); }

private:
    enum class Offer
    {
        Taken,
        Refused,
        Deleted,
    };

    ~PoxTbufDribblerImpl() = default;

    PiEventQueue* eventQueue() const { return queue_ ? queue_ : DefaultEventQueue(); }

    void attach(PiTbufSink* sink)
    {
        if (sink_)
            sink_->setTbufSinkListener(nullptr);
        sink_ = sink;
        if (sink_)
            sink_->setTbufSinkListener(this);
    }

    void pass()
    {
        if (bytesPerInterval_ == 0)
            passAll();
        else
            passLimited();
    }

    // Offers the head buffer to the sink. A refused buffer goes back to the head. Deleted: the
    // sink deleted the dribbler, which is gone now.
    Offer offerHead()
    {
        ++guard_;
        PoTbuf* tbuf = head_;
        head_ = tbuf->next();
        if (tail_ == tbuf)
            tail_ = head_;
        tbuf->setNext(nullptr);
        const bool taken = sink_->doTbuf(tbuf);
        if (!taken) {
            tbuf->setNext(head_);
            head_ = tbuf;
            if (!tail_)
                tail_ = head_;
        }
        if (--guard_ == 0) {
            tearDown();
            return Offer::Deleted;
        }
        return taken ? Offer::Taken : Offer::Refused;
    }

    // Passes buffers until the queue is empty or the sink refuses one; false when the dribbler
    // was deleted meanwhile.
    bool passAll()
    {
        while (sink_ && head_) {
            const Offer offer = offerHead();
            if (offer == Offer::Deleted)
                return false;
            if (offer == Offer::Refused)
                return true;
        }
        if (!head_ && drained_) {
            ++guard_;
            drained_->tbufDribblerDrained(this);
            if (--guard_ == 0) {
                tearDown();
                return false;
            }
        }
        return true;
    }

    void passLimited()
    {
        if (timerId_ == EventIdNull) {
            timerQueue_ = eventQueue();
            if (timerQueue_)
                timerId_ = timerQueue_->addEvent(this, timerQueue_->timeClock()->time() + interval_);
        }
        if (!head_ || allowance_ == 0 || !sink_)
            return;
        const u32 queued = bytesQueued();
        if (allowance_ >= queued) {
            allowance_ -= queued;
            passAll();
            return;
        }
        u32 passed = 0;
        for (;;) {
            cutHead(allowance_ - passed);
            const u32 length = head_->length();
            if (offerHead() != Offer::Taken)
                return;
            passed += length;
            if (passed >= allowance_ || !head_ || !sink_) {
                allowance_ = 0;
                return;
            }
        }
    }

    // Splits the head buffer after n bytes: the head keeps the first n, a copy the rest.
    void cutHead(u32 n)
    {
        PoTbuf* head = head_;
        if (head->length() <= n)
            return;
        PoTbuf* rest = head->newCopy(TBUF_HERE);
        rest->setBytesAtFrontToSkip(rest->bytesAtFrontToSkip() + n, TBUF_HERE);
        head->setLength(n, TBUF_HERE);
        rest->setNext(head->next());
        head->setNext(rest);
        tail_ = head;
    }

    void tearDown()
    {
        drained_ = nullptr;
        guard_ = kGuardTornDown;
        attach(nullptr);
        clear();
        if (timerId_ != EventIdNull) {
            timerQueue_->removeEvent(timerId_);
            timerId_ = EventIdNull;
        }
        delete this;
    }

    PoTbuf* head_ = nullptr;
    PoTbuf* tail_ = nullptr;
    unsigned timerId_ = EventIdNull;
    PiTbufSink* sink_ = nullptr;
    PixTbufDribblerDrainedListener* drained_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiEventQueue* timerQueue_ = nullptr;  // where the pending timer event is
    double interval_ = 0.0;
    u32 bytesPerInterval_ = 0;
    int guard_ = 1;
    u32 allowance_ = 0;
};

}  // namespace

PoxTbufDribbler* NewTbufDribbler()
{
    return ZAMTA_NEW_TAG("TbufDribbler", SystemNew, false) PoxTbufDribblerImpl;
}
