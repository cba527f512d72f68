// When the client steps and when it draws: keeps the step schedule against the world's period,
// pays out views by the "fps" variable (views per 30 steps), forces a view after 15 skipped ones,
// and keeps the counters of the health reports.
//
// Once per step the caller counts the step (countStep), asks pace() whether to draw, schedules its
// next step at nextStepTime(), draws or skips, and ends the step with finishStep().
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class PixEnvironment;

class ClientStepPacer
{
public:
    enum class View
    {
        Draw,
        Skip
    };

    // eventClock gives the step times, platformClock the wall times; name is the application's,
    // shown in the overload line.
    ClientStepPacer(PixEnvironment* environment, PiTimeClock* eventClock, PiTimeClock* platformClock,
                    const WChar* name);
    ClientStepPacer(const ClientStepPacer&) = delete;
    ClientStepPacer& operator=(const ClientStepPacer&) = delete;

    // Clears every field.
    void resetState();
    // Clears the timing sums, makes the first step due one period (1/30 s) from the event clock's
    // time and starts the rate interval at the platform clock's time.
    void start();

    // A step was taken; lag is the world's signed step lag (beyond 3 steps it counts as late).
    void countStep(s64 lag);
    // Decides about this step's view and sets the next step's time. stepStart is the event clock's
    // time when the step began, now0 the platform clock's, period the world's step period; busy
    // (in transition, loading, navigating) keeps skipped views and gaps out of the counts.
    View pace(double stepStart, double now0, s64 lag, double period, bool busy);
    // Adds the step's world and drawing seconds and writes the rate line every 10 s.
    void finishStep(double worldSeconds, double renderSeconds);

    // Clears the world and drawing sums after a timing report.
    void clearTimingSums()
    {
        worldTimeSum_ = 0.0;
        renderTimeSum_ = 0.0;
        timingCount_ = 0;
    }

    double nextStepTime() const { return nextStepTime_; }
    // After a drawn view: whether it was every 8th (the frames-and-steps HUD switch is read then).
    bool hudCheckDue() const { return hudCheckDue_; }

    unsigned totalSteps() const { return totalSteps_; }
    unsigned lateSteps() const { return lateSteps_; }
    unsigned gapCount() const { return gapCount_; }
    unsigned skippedViews() const { return skippedViews_; }
    unsigned consecutiveSkips() const { return consecutiveSkips_; }
    unsigned overloadCount() const { return overloadCount_; }
    unsigned viewsSinceRate() const { return views_; }
    unsigned stepsSinceRate() const { return steps_; }
    // Milliseconds per step spent in the world and in drawing since the sums were cleared.
    double worldMillisecondsPerStep() const;
    double renderMillisecondsPerStep() const;

private:
    void skip(double now0, bool busy);

    PixEnvironment* environment_;
    PiTimeClock* eventClock_;
    PiTimeClock* platformClock_;
    const WChar* name_;

    double nextStepTime_ = 0.0;
    double viewAccumulator_ = 0.0;
    unsigned consecutiveSkips_ = 0;
    unsigned overloadCount_ = 0;
    unsigned views_ = 0;
    unsigned steps_ = 0;
    unsigned totalSteps_ = 0;
    unsigned lateSteps_ = 0;
    unsigned gapCount_ = 0;
    unsigned skippedViews_ = 0;
    double lastViewTime_ = 0.0;
    double lastGapReported_ = 0.0;
    double lastRateTime_ = 0.0;
    double worldTimeSum_ = 0.0;
    double renderTimeSum_ = 0.0;
    unsigned timingCount_ = 0;
    bool hudCheckDue_ = false;
};
