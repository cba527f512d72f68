// Protects a service from avatars that send too many requests: each avatar's requests are counted
// in a window; one that exceeds the allowed count is blacklisted for a while, and its refused
// requests can be answered with an error only after a delay.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTimeClock;

// Receives a refused request's delayed error.
class PixRateLimiterErrorReceiver
{
public:
    virtual void onRateLimiterError(const WChar* text, int code) = 0;

protected:
    ~PixRateLimiterErrorReceiver() = default;
};

class PoxRequestRateLimiter : public RunModeMixIn
{
public:
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Null: the platform's default clock.
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void configure(double window, int maxRequests, double blacklistTime, double errorDelay) = 0;
    // Counts one request of the avatar; true when it is refused.
    virtual bool isBlacklisted(u64 doid) = 0;
    // Counts like isBlacklisted; a refused request's error goes to the receiver after the delay.
    virtual bool refuseWithDelayedError(u64 doid, PixRateLimiterErrorReceiver* receiver, const WChar* text,
                                        int code) = 0;
    // Drops the receiver's pending error, if any. Always true.
    virtual bool cancelDelayedError(PixRateLimiterErrorReceiver* receiver) = 0;
    // Avatars the limiter currently remembers.
    virtual size_t trackedAvatars() = 0;
};

ZAMTA_NETCLIENT_API PoxRequestRateLimiter* NewRequestRateLimiter();
