/*
 * Lets a clock's time run ahead through sleep() only up to a limit. Past it, sleep() notifies the
 * registered user, then polls the management stack until the limit has caught up. The advancer
 * wraps this in a request: starting it passes the seconds and itself to advanceTimeLimit(), and
 * the clock's past-limit callback completes it.
 */
#include "TimeApi/PoxFrozenTimeClock.h"

#include "EventApi/PiInetStack.h"
#include "LogApi/Log.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"Time");

namespace {

constexpr double WaitStep = 0.01;

class FrozenTimeClockAdvancer final : public PixFrozenTimeClockUser, public PixTaskRequest
{
public:
    FrozenTimeClockAdvancer(double seconds, PixFrozenTimeClock* clock) : seconds_(seconds), clock_(clock) {}

    void startRequest() override { clock_->advanceTimeLimit(seconds_, this); }
    // forgetUser() comes before the delete, since sleep() calls whatever user_ still points to.
    void cancelRequest() override
    {
        clock_->forgetUser(this);
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"FrozenTimeClockAdvancer");
        return buffer.text();
    }

    void onFrozenTimeClockPastLimit(PixFrozenTimeClock*) override
    {
        // The requester is read before the object deletes itself; after that no member may be
        // touched.
        PixRequester* requester = requester_ != nullptr ? requester_ : PixRequester::null();
        delete this;
        requester->onRequestComplete();
    }

private:
    double seconds_;
    PixFrozenTimeClock* clock_;
    PixRequester* requester_ = nullptr;
};

}  // namespace

void PoxFrozenTimeClock::sleep(double seconds)
{
    time_ += seconds;
    if (time_ <= timeLimit_)
        return;
    if (PixFrozenTimeClockUser* user = user_) {
        // Cleared before the call because the advancer deletes itself in it, and so that a user
        // registered during the call is kept.
        user_ = nullptr;
        user->onFrozenTimeClockPastLimit(this);
    }
    while (time_ > timeLimit_) {
        if (managementStack_ == nullptr) {
            if (!loggedNoStack_) {
                loggedNoStack_ = true;
                ZLOG(sLog, 2,
                     u"PoxFrozenTimeClock::sleep: time %f is past the limit %f and no management stack can advance it\n",
                     time_, timeLimit_);
            }
            // Time stays past the limit here, and the caller continues without waiting.
            return;
        }
        managementStack_->poll();
        if (time_ <= timeLimit_)
            break;
        PlatformDefaultTimeClock()->sleep(WaitStep);
    }
}

PixTaskRequest* PoxFrozenTimeClock::newAdvanceTimeLimitRequest(double seconds)
{
    return ZAMTA_NEW_TAG("FrozenTimeClockAdvancer", SystemNew, false) FrozenTimeClockAdvancer(seconds, this);
}

void PoxFrozenTimeClock::deleteMe()
{
    delete this;
}

PoxFrozenTimeClock* NewFrozenTimeClock()
{
    return ZAMTA_NEW_TAG("PoxFrozenTimeClock", SystemNew, false) PoxFrozenTimeClock;
}
