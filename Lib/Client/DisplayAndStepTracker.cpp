/*
 * Turns counted steps and frames into smoothed per-second rates and prints them into a window on a
 * repeating timer. The event queue has to be set before start, which takes its clock from the
 * queue; until then counts are ignored. countStep and countFrame both feed count, which updates
 * the rate of its own Counter, while onEvent reads both rates, writes the texts and schedules the
 * next refresh. Measuring and display are independent, so the rates also run without a window.
 */
#include "Client/DisplayAndStepTracker.h"

#include "EventApi/PiEventQueue.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cmath>

namespace {

// The share of the old rate that is left after a measurement of one second; after two seconds it
// is 0.7 * 0.7 = 0.49.
constexpr float kDecayBase = 0.7f;

// One measured rate: count holds the events since the time last, and rate is the smoothed result
// of the measurements closed so far.
struct Counter
{
    double last = 0.0;
    s32 count = 0;
    float rate = 0.0f;
};

class DisplayAndStepTracker final : public PoxDisplayAndStepTracker, public PiEventHandler
{
public:
    // A window given after the start shows as the tracker is shown.
    void setWindow(PixRateWindow* window) override
    {
        // Before start the window is only kept, and start then applies visible_ to it.
        window_ = window;
        if (window_ != nullptr && queue_ != nullptr && clock_ != nullptr)
            window_->setVisible(visible_);
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setTiming(float refreshInterval, float minimumInterval) override
    {
        refreshInterval_ = refreshInterval;
        minimumInterval_ = minimumInterval;
        decayBase_ = kDecayBase;
    }
    void start() override
    {
        if (queue_ == nullptr)
            return;
        clock_ = queue_->timeClock();
        const double now = clock_->time();
        steps_.last = now;
        frames_.last = now;
        if (window_ != nullptr)
            window_->setVisible(visible_);
        // A second start resets the measuring times but must not schedule a second refresh, since
        // onEvent knows just one pending id.
        if (refreshEvent_ == EventIdNull)
            refreshEvent_ = queue_->addEventWithDelay(this, refreshInterval_);
    }
    void setVisible(bool visible) override
    {
        if (visible == visible_)
            return;
        // Kept even without a window, so that start or setWindow can apply it later.
        visible_ = visible;
        if (window_ != nullptr)
            window_->setVisible(visible);
    }
    void countStep() override { count(steps_, 1e-12, true); }
    void countFrame() override { count(frames_, 0.0, false); }
    float stepRate() override { return steps_.rate; }
    float frameRate() override { return frames_.rate; }
    void deleteMe() override
    {
        // The queue holds a pointer to this tracker, so the pending event has to go before the
        // object does.
        if (refreshEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(refreshEvent_);
        refreshEvent_ = EventIdNull;
        delete this;
    }

    void onEvent(unsigned id) override
    {
        if (id != refreshEvent_)
            return;
        // The event has fired, so its id is dropped before the window is called and deleteMe would
        // not remove a spent event.
        refreshEvent_ = EventIdNull;
        if (window_ != nullptr) {
            // One buffer serves both texts, so the window has to take in the first before its call
            // returns.
            WChar text[32];
            SnprintfU(text, 32, u"%.1lf", static_cast<double>(frames_.rate));
            window_->setFrameRateText(text);
            SnprintfU(text, 32, u"%.1lf", static_cast<double>(steps_.rate));
            window_->setStepRateText(text);
            window_->redraw();
        }
        refreshEvent_ = queue_->addEventWithDelay(this, refreshInterval_);
    }
    Name name() override { return Name(u"DisplayAndStepTracker"); }

private:
    // Adds one event and closes the measurement after more than 10 events or more than
    // minimumInterval_ seconds. When no time has passed, or the clock went back, the measurement
    // restarts at now: steps drop their count, while frames keep theirs for the next measurement.
    void count(Counter& c, double floor, bool resetCount)
    {
        if (clock_ == nullptr)
            return;
        const double now = clock_->time();
        c.count += 1;
        const float dt = static_cast<float>(now - c.last);
        // Written as a negation so that a NaN also ends here; the division by dt below needs a
        // positive value.
        if (!(dt > floor)) {
            c.last = now;
            if (resetCount)
                c.count = 0;
            return;
        }
        if (c.count > 10 || dt > minimumInterval_) {
            // The longer the measurement, the less the old rate weighs. One event in 1 s with an
            // old rate of 10 gives 1 * 0.3 + 0.7 * 10 = 7.3.
            const float decay = std::pow(decayBase_, dt);
            c.rate = (static_cast<float>(c.count) / dt) * (1.0f - decay) + decay * c.rate;
            c.count = 0;
            c.last = now;
        }
    }

    unsigned refreshEvent_ = EventIdNull;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixRateWindow* window_ = nullptr;
    Counter steps_;
    Counter frames_;
    float refreshInterval_ = 0.4f;
    float minimumInterval_ = 0.2f;
    float decayBase_ = kDecayBase;
    bool visible_ = false;
};

} // namespace

PoxDisplayAndStepTracker* NewDisplayAndStepTracker()
{
    return ZAMTA_NEW_TAG("DisplayAndStepTracker", SystemNew, false) DisplayAndStepTracker();
}
