#include "AvManSession/PoxRequestRateLimiter.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"

#include <list>
#include <string>
#include <unordered_map>

namespace {

LogFacilityHandle sLog(u"AvManSession");

class RequestRateLimiter final : public PoxRequestRateLimiter
{
public:
    RequestRateLimiter() { clearConfiguredState(); }

    void stopOperating() override { dropPending(); }
    void clearConfiguredState() override
    {
        clock_ = PlatformDefaultTimeClock();
        window_ = 0;
        maxRequests_ = 0;
        blacklistTime_ = 0;
        errorDelay_ = 0;
        queue_ = nullptr;
    }
    void setUpResources() override { blacklist_.reserve(1024); }

    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock != nullptr ? clock : PlatformDefaultTimeClock(); }
    void configure(double window, int maxRequests, double blacklistTime, double errorDelay) override
    {
        window_ = window;
        maxRequests_ = maxRequests;
        blacklistTime_ = blacklistTime;
        errorDelay_ = errorDelay;
    }

    bool isBlacklisted(u64 doid) override
    {
        const double now = clock_->time();
        sweep(now);
        auto it = blacklist_.find(doid);
        if (it == blacklist_.end()) {
            blacklist_.emplace(doid, Entry{now, 1, false, now});
            return false;
        }
        Entry& e = it->second;
        if (e.windowStart + window_ < now) {
            e.count = 1;
            e.windowStart = now;
        } else if (++e.count > maxRequests_) {
            if (!e.blacklisted)
                ZLOG(sLog, 4, u"RateLimiter::Avatar %lld is put on the blacklist for the service\n",
                     static_cast<long long>(doid));
            e.blacklisted = true;
            e.blacklistedUntil = now + blacklistTime_;
        }
        if (e.blacklisted && e.blacklistedUntil < now)
            e.blacklisted = false;
        return e.blacklisted;
    }

    bool refuseWithDelayedError(u64 doid, PixRateLimiterErrorReceiver* receiver, const WChar* text,
                                int code) override
    {
        if (!isBlacklisted(doid))
            return false;
        ZLOG(sLog, 4, u"RateLimiter::Avatar %lld will receive error \"%s\" after delay\n",
             static_cast<long long>(doid), text != nullptr ? text : u"");
        FidSystemScope system;
        pending_.emplace_back();
        Pending& p = pending_.back();
        p.owner = this;
        p.receiver = receiver;
        p.hasText = text != nullptr;
        p.text = text != nullptr ? text : u"";
        p.code = code;
        p.self = std::prev(pending_.end());
        if (queue_ != nullptr)
            p.eventId = queue_->addEventWithDelay(&p, errorDelay_);
        return true;
    }

    bool cancelDelayedError(PixRateLimiterErrorReceiver* receiver) override
    {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->receiver == receiver) {
                if (queue_ != nullptr)
                    queue_->removeEvent(it->eventId);
                pending_.erase(it);
                break;
            }
        }
        return true;
    }

    size_t trackedAvatars() override { return blacklist_.size(); }

private:
    ~RequestRateLimiter() override { dropPending(); }

    struct Entry
    {
        double windowStart;
        int count;
        bool blacklisted;
        double blacklistedUntil;
    };

    struct Pending final : PiEventHandler
    {
        void onEvent(unsigned) override
        {
            RequestRateLimiter* owner_ = owner;
            PixRateLimiterErrorReceiver* r = receiver;
            const std::u16string t = text;
            const int c = code;
            owner_->pending_.erase(self);
            r->onRateLimiterError(t.c_str(), c);
        }
        Name name() override { return Name(u"ErrorEventData"); }

        RequestRateLimiter* owner = nullptr;
        unsigned eventId = 0;
        PixRateLimiterErrorReceiver* receiver = nullptr;
        bool hasText = false;
        std::u16string text;
        int code = 0;
        std::list<Pending>::iterator self;
    };

    void dropPending()
    {
        for (Pending& p : pending_)
            if (queue_ != nullptr)
                queue_->removeEvent(p.eventId);
        pending_.clear();
    }

    // Forgets avatars whose window and blacklisting have both run out: they would start afresh
    // anyway. Runs at most once per window.
    void sweep(double now)
    {
        if (now < lastSweep_ + window_ && blacklist_.size() < 1024)
            return;
        lastSweep_ = now;
        for (auto it = blacklist_.begin(); it != blacklist_.end();) {
            const Entry& e = it->second;
            if (e.windowStart + window_ < now && (!e.blacklisted || e.blacklistedUntil < now))
                it = blacklist_.erase(it);
            else
                ++it;
        }
    }

    PiTimeClock* clock_ = nullptr;
    double window_ = 0;
    int maxRequests_ = 0;
    double blacklistTime_ = 0;
    double errorDelay_ = 0;
    PiEventQueue* queue_ = nullptr;
    std::unordered_map<u64, Entry> blacklist_;
    std::list<Pending> pending_;
    double lastSweep_ = 0;
};

}  // namespace

PoxRequestRateLimiter* NewRequestRateLimiter()
{
    FidSystemScope system;
    RequestRateLimiter* limiter = ZAMTA_NEW_TAG("RateLimiter", SystemNew, false) RequestRateLimiter;
    limiter->setUpResources();
    return limiter;
}
