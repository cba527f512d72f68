/*
 * Polls a world object's pose on the event queue and reports it to one voice listener. Setting a
 * listener reports at once and books a delayed event; each event reports again and books the next.
 * eventId_ names the booked event, so clearing the listener or releasing the object can cancel it.
 */
#include "Voice/DefaultVoiceWob.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "ZamtaCore/Heap.h"

namespace {

constexpr double UpdatePeriod = 0.1;
constexpr double DefaultMix = 0.5;

class DefaultVoiceWob final : public PixVoiceWob, public PiEventHandler
{
public:
    DefaultVoiceWob(PiWobPresence* object, PiEventQueue* queue) : object_(object), queue_(queue) {}

    bool voiceAllowed(bool) override { return false; }
    void setVoiceListener(PixVoicePositionListener* listener) override
    {
        listener_ = listener;
        if (listener_ != nullptr) {
            updateNow();
            if (eventId_ == EventIdNull && queue_ != nullptr)
                eventId_ = queue_->addEventWithDelay(this, UpdatePeriod);
        } else if (eventId_ != EventIdNull) {
            queue_->removeEvent(eventId_);
            eventId_ = EventIdNull;
        }
    }
    void releaseVoiceWob() override { delete this; }
    bool hasVoiceListener() override { return listener_ != nullptr; }

    void onEvent(unsigned) override
    {
        // The event that fired is spent, so its id is dropped before anything could try to remove
        // it.
        eventId_ = EventIdNull;
        if (listener_ == nullptr)
            return;
        updateNow();
        eventId_ = queue_->addEventWithDelay(this, UpdatePeriod);
    }
    Name name() override { return Name(u"DefaultVoiceWob"); }

private:
    ~DefaultVoiceWob()
    {
        if (eventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(eventId_);
    }

    void updateNow()
    {
        Triple position(0, 0, 0);
        FastOri orientation = FastOri::identity();
        // Without an object the listener gets the origin and the identity orientation. When the
        // guarded call fails, this report is skipped, but onEvent still books the next one.
        if (object_ != nullptr &&
            !FidGuardedCall(object_, [&] {
                double radius = 0;
                const u64 step = object_->presenceCurrentStep();
                // A nonzero result means no position for that step, so the object's plain position
                // is used instead.
                if (object_->presencePositionAt(step, &position, &radius) != 0)
                    position = object_->presencePosition();
                object_->presenceOrientationAt(step, &orientation);
            }))
            return;
        listener_->onVoicePosition(position, orientation, DefaultMix);
    }

    PiWobPresence* object_;
    PiEventQueue* queue_;
    PixVoicePositionListener* listener_ = nullptr;
    unsigned eventId_ = EventIdNull;
};

}  // namespace

PixVoiceWob* NewDefaultVoiceWob(PiWobPresence* object, PiEventQueue* queue)
{
    return ZAMTA_NEW_TAG("DefaultVoiceWob", SystemNew, false) DefaultVoiceWob(object, queue);
}
