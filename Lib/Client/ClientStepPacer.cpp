/*
 * Decides for each step whether a view is drawn too, from the step schedule and the wanted frame
 * rate, and keeps the counts and timings behind the log messages. start() must seed the schedule
 * before pace() compares against it. Schedule times come from the event clock, while the rate
 * window runs on the platform clock.
 */
#include "Client/ClientStepPacer.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"

namespace {

LogFacilityHandle sLog(u"Client");

constexpr double kStepPeriod = 1.0 / 30.0;
// A step this late resets the schedule instead of catching up.
constexpr double kLateReset = 0.1;
// Just under 1, so rounding in the summed fractions cannot delay a due view by a step.
constexpr double kViewDue = 0.9999;
constexpr unsigned kSkipsBeforeForcing = 15;
constexpr unsigned kForcedViewsBeforeMessage = 5;
constexpr double kGapSeconds = 0.1;
constexpr double kRateSeconds = 10.0;

}  // namespace

ClientStepPacer::ClientStepPacer(PixEnvironment* environment, PiTimeClock* eventClock,
                                 PiTimeClock* platformClock, const WChar* name)
    : environment_(environment), eventClock_(eventClock), platformClock_(platformClock),
      name_(name != nullptr ? name : u"")
{
}

void ClientStepPacer::resetState()
{
    nextStepTime_ = 0.0;
    viewAccumulator_ = 0.0;
    consecutiveSkips_ = overloadCount_ = views_ = steps_ = totalSteps_ = 0;
    lateSteps_ = gapCount_ = skippedViews_ = timingCount_ = 0;
    lastViewTime_ = lastGapReported_ = lastRateTime_ = 0.0;
    worldTimeSum_ = renderTimeSum_ = 0.0;
    hudCheckDue_ = false;
}

void ClientStepPacer::start()
{
    worldTimeSum_ = renderTimeSum_ = 0.0;
    timingCount_ = 0;
    nextStepTime_ = eventClock_->time() + kStepPeriod;
    lastRateTime_ = platformClock_->time();
}

void ClientStepPacer::countStep(s64 lag)
{
    // A lag of 3 either way still counts as on time; 4 is late.
    if (lag > 3 || lag < -3)
        ++lateSteps_;
    ++steps_;
    ++totalSteps_;
}

ClientStepPacer::View ClientStepPacer::pace(double stepStart, double now0, s64 lag, double period, bool busy)
{
    const double now = eventClock_->time();
    bool allowed;
    if (stepStart - nextStepTime_ < kLateReset) {
        if (lag < 0) {
            nextStepTime_ = stepStart + period;
            allowed = true;
        } else {
            // Advancing from the planned time, not the actual one, lets later steps catch up after
            // a small delay.
            nextStepTime_ += period;
            allowed = now < nextStepTime_;
        }
    } else {
        nextStepTime_ = stepStart + period;
        allowed = false;
    }

    double fps = environment_ != nullptr ? environment_->doubleVariable(GetStringId(u"fps"), 0.0) : 0.0;
    if (fps < 1.0)
        fps = 30.0;
    // Each step earns a fraction of a view: at 15 fps it adds 0.5, so every second step is due.
    viewAccumulator_ += fps / 30.0;

    hudCheckDue_ = false;
    if (viewAccumulator_ < kViewDue) {
        skip(now0, busy);
        return View::Skip;
    }
    if (allowed) {
        overloadCount_ = 0;
    } else if (consecutiveSkips_ < kSkipsBeforeForcing) {
        // The accumulator keeps its credit here, so the view is still due at the next step.
        if (!busy)
            ++skippedViews_;
        skip(now0, busy);
        // After 15 skips in a row the view is drawn even when late, so the picture never freezes
        // entirely; the sixth such forced view without a timely one between logs the overload.
        return View::Skip;
    } else if (++overloadCount_ > kForcedViewsBeforeMessage) {
        ZLOG(sLog, 2, u"tag=5a903e28 %s: hopeless CPU overload\n", name_);
        overloadCount_ = 0;
    }
    lastViewTime_ = now0;
    viewAccumulator_ -= 1.0;
    consecutiveSkips_ = 0;
    hudCheckDue_ = views_ % 8 == 0;
    ++views_;
    return View::Draw;
}

void ClientStepPacer::skip(double now0, bool busy)
{
    ++consecutiveSkips_;
    // Reports each gap once, keyed by the last view's time; before the first view there is nothing
    // to measure from.
    if (lastViewTime_ > 0.0 && lastViewTime_ + kGapSeconds < now0 && lastViewTime_ != lastGapReported_) {
        ZLOG(sLog, 4, u">100 milliseconds with no rendering\n");
        if (!busy)
            ++gapCount_;
        lastGapReported_ = lastViewTime_;
    }
}

void ClientStepPacer::finishStep(double worldSeconds, double renderSeconds)
{
    ++timingCount_;
    worldTimeSum_ += worldSeconds;
    renderTimeSum_ += renderSeconds;
    const double t = platformClock_->time();
    if (lastRateTime_ + kRateSeconds < t) {
        const double seconds = t - lastRateTime_;
        ZLOG(sLog, 4, u"Views/steps per second: %.1lf/%.1lf\n", views_ / seconds, steps_ / seconds);
        lastRateTime_ = t;
        // Restarts the rate window only; the timing sums run on, so the per-step averages cover
        // everything since start().
        views_ = steps_ = 0;
    }
}

double ClientStepPacer::worldMillisecondsPerStep() const
{
    return timingCount_ != 0 ? worldTimeSum_ * 1000.0 / timingCount_ : 0.0;
}

double ClientStepPacer::renderMillisecondsPerStep() const
{
    return timingCount_ != 0 ? renderTimeSum_ * 1000.0 / timingCount_ : 0.0;
}
