/*
 * Keeps up to two messages in fixed slots and sends each again from step until its sends run out.
 * send only stores a message; step, driven by the environment's event clock, decides which slots
 * are due, and transmit hands a copy to the deve sink. Nothing goes out before setEnvironment has
 * supplied a clock. Expiry frees the slot first and then tells the listener, while cancel frees it
 * silently.
 */
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dira/PoxSubthobMan.h"
#include "LogApi/Log.h"
#include "Pui/PoxPuiEndpoint.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Sui/Pui");

namespace {

constexpr u32 SlotCount = 2;
constexpr double ResendSeconds = 0.5;

class PuiEndpoint;

struct Slot final : PixPuiEndpointSlot
{
    void resend() override;
    void cancel() override;
    void release()
    {
        active = false;
        if (message)
            message->deleteMe(__FILE__, __LINE__);
        message = nullptr;
    }

    bool active = false;
    PuiEndpoint* endpoint = nullptr;
    // Far in the past, so a fresh slot is due at the first step. send leaves it alone: a reused
    // slot last sent at 0.75 sends its new message no earlier than 1.25.
    double due = -1.0e300;
    u32 sendsLeft = 0;
    PoTbuf* message = nullptr;
};

class PuiEndpoint final : public PoxPuiEndpoint, public PixSubthob
{
public:
    PuiEndpoint()
    {
        cvp_ = NewContentVp1();
        for (Slot& s : slots_)
            s.endpoint = this;
    }
    ~PuiEndpoint() override
    {
        for (Slot& s : slots_)
            s.release();
    }

    // PoxPuiEndpoint
    PixSubthob* subthob() override { return this; }
    void setExpiryListener(PixPuiExpiryListener* listener) override { listener_ = listener; }
    // Affects later sends only, as a stored message already has its count. Negative, NaN or too
    // large values give 0 sends, which also keeps the cast in range.
    void setLifetime(double seconds) override
    {
        const double n = seconds * 2.0;
        sendCount_ = n >= 0.0 && n < 4294967295.0 ? static_cast<u32>(n) : 0;
    }

    PixPuiEndpointSlot* send(PoTbuf* message) override
    {
        Slot* slot = nullptr;
        for (u32 i = 0; i < SlotCount && !slot; ++i)
            if (!slots_[i].active) {
                slot = &slots_[i];
                if (i + 1 > highWater_)
                    highWater_ = i + 1;
            }
        if (!slot) {
            // Both outstanding: the one with fewer sends left expires first.
            slot = slots_[1].sendsLeft < slots_[0].sendsLeft ? &slots_[1] : &slots_[0];
            // On a tie slot 0 goes. The listener hears of the old message before the new one takes
            // over the same handle.
            expire(*slot);
        }
        slot->active = true;
        slot->sendsLeft = sendCount_;
        slot->message = message;
        return slot;
    }

    // PixSubthob
    void setRunMode(int mode) override { cvp_->setRunMode(mode); }
    int runMode() override { return cvp_->runMode(); }
    void releaseSubthob() override
    {
        cvp_->deleteMe();
        cvp_ = nullptr;
        delete this;
    }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment* env) override
    {
        cvp_->setEnvironment(env);
        clock_ = cvp_->eventTimeClock();
    }
    void setDoid(u64 doid) override { cvp_->setDoid(doid); }
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }

    int step() override
    {
        if (!clock_)
            return 0;
        const double now = clock_->time();
        for (u32 i = 0; i < highWater_ && i < SlotCount; ++i) {
            Slot& s = slots_[i];
            if (!s.active || s.due > now)
                continue;
            // Tested only once the slot is due, so expiry comes half a second after the last send
            // rather than with it.
            if (s.sendsLeft == 0) {
                expire(s);
                continue;
            }
            // Counted here and not in transmit, so a resend by the owner uses up none of the
            // sends.
            --s.sendsLeft;
            transmit(s, now);
        }
        u32 mark = 0;
        for (u32 i = 0; i < SlotCount; ++i)
            if (slots_[i].active)
                mark = i + 1;
        highWater_ = mark;
        return 0;
    }

    void transmit(Slot& s, double now)
    {
        // Set before anything can fail, so a refused message also waits half a second for its next
        // try.
        s.due = now + ResendSeconds;
        PiDobDeveSink* sink = cvp_->deveSender();
        PoTbuf* copy = s.message ? s.message->newCopy(__FILE__, __LINE__) : nullptr;
        if (!copy)
            return;
        // A sink that accepts the copy takes it over; otherwise it is deleted here. The slot's own
        // message stays for later sends.
        if (!sink || !sink->takeDeve(cvp_->pilotDoid(), copy, 0, copy->length())) {
            ZLOG(sLog, 4, u"PuiEndpoint: the object's deve sink refused a message\n");
            copy->deleteMe(__FILE__, __LINE__);
        }
    }

    double now() { return clock_ ? clock_->time() : 0.0; }

private:
    void expire(Slot& s)
    {
        s.release();
        if (listener_)
            listener_->onExpired(&s);
    }

    ContentVp1* cvp_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixPuiExpiryListener* listener_ = nullptr;
    u32 sendCount_ = 4;
    Slot slots_[SlotCount];
    u32 highWater_ = 0;
};

void Slot::resend()
{
    if (active)
        endpoint->transmit(*this, endpoint->now());
}

void Slot::cancel()
{
    release();
}

}  // namespace

PoxPuiEndpoint* NewPuiEndpoint()
{
    return ZAMTA_NEW(PuiEndpoint)();
}
