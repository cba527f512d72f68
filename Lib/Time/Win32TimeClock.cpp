/*
 * Turns the processor's cycle count into calendar time: a reading is the anchor's value plus the
 * cycles since the anchor, scaled by the measured cycle period and the time multiplier. The
 * constructor measures that period against the raw counter; step() later moves the anchor to the
 * counter's time and refines the period. Writers change the anchor under writeLock_ and publish it
 * through a sequence number, so time() takes no lock. Each new anchor point comes from
 * consistentReading(), which checks the counter against the millisecond tick and shifts whichever
 * of the two it distrusts.
 */
#include "TimeApi/Win32TimeClock.h"

#include "LogApi/Log.h"
#include "Os/OsWake.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cmath>

static LogFacilityHandle sLog(u"Time");

namespace {

// A disagreement of up to 20 ms between counter and tick is accepted. Above that, the tick is
// corrected while the difference is under 400 ms, and the counter from 400 ms on.
constexpr double kJitterMs = 20.0;
constexpr double kCounterBlameMs = 400.0;
constexpr double kTwoTo32 = 4294967296.0;

// Logs unless the clock is being constructed: the log layer stamps its lines from the default
// clock, which must not be asked for while it is being made.
#define TLOG(priority, ...)                     \
    do {                                        \
        if (!constructing_)                     \
            ZLOG(sLog, (priority), __VA_ARGS__); \
    } while (0)

}  // namespace

// Keeps only the highest processor in the mask: bits 1011 in the first word become 1000. An empty
// mask becomes the first processor.
void ReduceAffinityMask(OsAffinityMask* mask)
{
    for (size_t w = OsAffinityMaskWords; w-- > 0;) {
        // Zero words must be skipped before the count of leading zeros, which is undefined for
        // zero.
        const u64 word = mask->words[w];
        if (word == 0)
            continue;
        const u64 highest = 1ull << (63 - __builtin_clzll(word));
        for (size_t i = 0; i < OsAffinityMaskWords; ++i)
            mask->words[i] = 0;
        mask->words[w] = highest;
        return;
    }
    mask->words[0] = 1;
}

Win32TimeClock::Win32TimeClock(PixRawTimeSources* sources) : sources_(sources)
{
    LockHolder hold(&writeLock_);
    // rawReading() multiplies by this period, so it has to be set before the first reading.
    counterPeriod_ = 1.0 / sources_->counterFrequency();
    rawReading(&referenceTime_, &referenceTick_);

    Reading end;
    const double mhz = measureFrequency(&end);
    mhz_ = jumpReferenceMhz_ = minimumMhz_ = mhz;
    jumps_ = 0;
    measurementTime_ = anchorTime_ = setTimeCounter_ = end.counterTime;
    measurementCycles_ = anchor_.cycles = end.cycles;
    anchor_.secondsPerCycle = 1.0 / (mhz * 1000000.0);
    anchor_.reciprocalMultiplier = 1.0 / multiplier_;
    setValue_ = 0.0;
    publish();

    // setTime() takes writeLock_ again while it is held here, so the lock must let its owner enter
    // twice. constructing_ is cleared only afterwards, which keeps the readings inside setTime()
    // from logging too.
    setTime(static_cast<double>(sources_->calendarSeconds()));
    constructing_ = false;
}

Win32TimeClock::~Win32TimeClock() = default;

// Applies the corrections found so far. The tick offset is added modulo 2^32, while the counter
// offset is subtracted; consistentReading() relies on these signs.
void Win32TimeClock::rawReading(double* counterTime, u32* tick)
{
    const u64 counter = sources_->counter();
    const u32 rawTick = sources_->tickMilliseconds();
    *tick = rawTick + static_cast<u32>(tickOffset_);
    *counterTime = static_cast<double>(counter) * counterPeriod_ - counterOffset_;
}

Win32TimeClock::Reading Win32TimeClock::consistentReading()
{
    double counterTime = 0.0;
    u32 tick = 0;
    u64 cycles = 0;
    double counterMs = 0.0;
    double tickMs = 0.0;
    double diff = 0.0;
    // A thread interrupted between the two reads sees a false disagreement, so a correction is
    // made only when three attempts in a row fail.
    for (int attempt = 0; attempt < 3; ++attempt) {
        rawReading(&counterTime, &tick);
        cycles = sources_->cycles();
        counterMs = (counterTime - referenceTime_) * 1000.0;
        // The tick wraps every 2^32 ms: take the unwrapped difference nearest the counter's.
        tickMs = static_cast<double>(static_cast<u32>(tick - referenceTick_));
        // After 50 days the counter shows 4,320,000,000 ms but the wrapped tick only 25,032,704;
        // the quotient rounds to 1, and adding one wrap makes them equal.
        tickMs += std::round((counterMs - tickMs) / kTwoTo32) * kTwoTo32;
        diff = counterMs - tickMs;
        if (std::fabs(diff) <= kJitterMs)
            return Reading{counterTime, cycles};
    }
    if (std::fabs(diff) < kCounterBlameMs) {
        TLOG(3, u"TGT suspected: QPC diff: %.3f ms; TGT diff: %.3f ms; we only allow %d ms jitter\n", counterMs,
             tickMs, static_cast<int>(kJitterMs));
        // With the counter at 1000 ms and the tick at 1050, diff is -50 and the tick is moved back
        // by 50. Ticks are whole milliseconds, so a fraction below one may remain.
        const s32 adjust = static_cast<s32>(std::floor(diff));
        tickOffset_ += adjust;
        tick += static_cast<u32>(adjust);
        TLOG(4, u"TGT offset adjusted by %.3f s to %.3f\n", diff / 1000.0, tickOffset_ / 1000.0);
    } else {
        TLOG(3, u"QPC suspected: QPC diff: %.3f ms; TGT diff: %.3f ms; we only allow %d ms jitter\n", counterMs,
             tickMs, static_cast<int>(kJitterMs));
        // rawReading() subtracts this offset: with the counter at 1500 ms and the tick at 1000,
        // later counter times come out 0.5 s lower.
        counterOffset_ += diff / 1000.0;
        counterTime -= diff / 1000.0;
        TLOG(4, u"QPC offset adjusted by %.3f s to %.3f\n", diff / 1000.0, counterOffset_);
    }
    // After construction the reference moves only with a correction. Slow drift between the two
    // sources therefore adds up until it exceeds the jitter limit.
    referenceTime_ = counterTime;
    referenceTick_ = tick;
    return Reading{counterTime, cycles};
}

// Waits for the counter to enter a new millisecond and accepts the reading only if it took few
// enough cycles, so that counter time and cycle count belong closely together.
Win32TimeClock::Reading Win32TimeClock::cleanReading()
{
    u64 step = 0;
    for (;;) {
        const Reading first = consistentReading();
        u64 before = 0;
        Reading second;
        do {
            // Taken anew on each pass, so that spent covers the last reading alone and not the
            // wait for the edge.
            before = sources_->cycles();
            second = consistentReading();
        } while (std::floor(second.counterTime * 1000.0) == std::floor(first.counterTime * 1000.0));
        // Unsigned on purpose: if the cycle count fell between the two reads, the result is huge
        // and the reading is rejected.
        const u64 spent = second.cycles - before;
        if (spent <= allowedCycles_)
            return second;
        if (step > 2000) {
            TLOG(4, u"time difference: %.3f   cpuB-cpuA: %llu\n", second.counterTime - first.counterTime,
                 static_cast<unsigned long long>(spent));
            TLOG(2, u"Argh! Can't get good clock reading for Win32TimeClock after trying %d times!\n", 20);
            return second;
        }
        // The allowance grows by 0, 100, 200 and so on with each failure, up to the ceiling. It is
        // a member, so later calls start from the raised value.
        allowedCycles_ += step;
        if (allowedCycles_ > AllowedCyclesCeiling) {
            TLOG(2, u"Argh! adjusting allowed CPU cycles in Win32TimeClock ran it over the limit (%d)!\n",
                 static_cast<int>(AllowedCyclesCeiling));
            allowedCycles_ = AllowedCyclesCeiling;
        }
        step += 100;
    }
}

double Win32TimeClock::measureFrequency(Reading* end)
{
    Reading start = cleanReading();
    for (;;) {
        Reading last;
        // The counter decides when the interval is long enough, since a sleep may end early or a
        // correction may shift the counter.
        do {
            sources_->sleepMilliseconds(50);
            last = cleanReading();
        } while ((last.counterTime - start.counterTime) * 1000.0 < 50.0);
        // Signed: the two readings may come from processors whose cycle counts differ.
        const s64 cycles = static_cast<s64>(last.cycles - start.cycles);
        if (cycles > 0) {
            *end = last;
            // Cycles per microsecond are megahertz: 150,000,000 cycles in 50,000 microseconds give
            // 3000.
            return static_cast<double>(cycles) / ((last.counterTime - start.counterTime) * 1000000.0);
        }
        TLOG(3, u"Win32TimeClock: the cycle counter went back %lld cycles while measuring; measuring again\n",
             static_cast<long long>(-cycles));
        start = last;
    }
}

// Callers hold writeLock_, because the sequence number is loaded and stored in separate steps. It
// is odd while the fields are being written; the fence keeps the odd value ahead of them, and the
// last store releases them together.
void Win32TimeClock::publish()
{
    const u32 s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    publishedValue_.store(anchor_.value, std::memory_order_relaxed);
    publishedCycles_.store(anchor_.cycles, std::memory_order_relaxed);
    publishedSecondsPerCycle_.store(anchor_.secondsPerCycle, std::memory_order_relaxed);
    publishedReciprocal_.store(anchor_.reciprocalMultiplier, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
}

Win32TimeClock::Anchor Win32TimeClock::readAnchor() const
{
    for (;;) {
        const u32 s = sequence_.load(std::memory_order_acquire);
        // Odd means a writer is between its two sequence stores, so the fields may be mixed.
        if (s & 1) {
            __builtin_ia32_pause();
            continue;
        }
        Anchor a{publishedValue_.load(std::memory_order_relaxed), publishedCycles_.load(std::memory_order_relaxed),
                 publishedSecondsPerCycle_.load(std::memory_order_relaxed),
                 publishedReciprocal_.load(std::memory_order_relaxed)};
        // Keeps the field loads ahead of the second sequence load; without it a torn anchor could
        // pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == s)
            return a;
    }
}

double Win32TimeClock::timeFrom(const Anchor& a, u64 cycles) const
{
    // Signed: a counter read on another processor may lag the anchor slightly.
    const double elapsed = static_cast<double>(static_cast<s64>(cycles - a.cycles));
    // At 3000 MHz and a multiplier of 2, 6,000,000,000 cycles past an anchor value of 100 give 100
    // + 2 * 0.5 = 101.
    return a.value + elapsed * a.secondsPerCycle * a.reciprocalMultiplier;
}

double Win32TimeClock::time()
{
    // The anchor is read before the cycle count, so a writer moving the anchor in between cannot
    // leave the count behind it.
    const Anchor a = readAnchor();
    return timeFrom(a, sources_->cycles());
}

void Win32TimeClock::setTime(double seconds)
{
    LockHolder hold(&writeLock_);
    const Reading r = consistentReading();
    // The counter time and value stored here are the base from which step() works out the time
    // until the next set.
    anchorTime_ = setTimeCounter_ = r.counterTime;
    anchor_.cycles = r.cycles;
    anchor_.value = setValue_ = seconds;
    publish();
}

void Win32TimeClock::sleep(double seconds)
{
    // Written as a negation so that NaN returns at once too, like zero and negative times.
    if (!(seconds > 0.00005))
        return;
    const double ms = seconds * 1000.0;
    // Converting a double beyond the int range is undefined, so long sleeps are capped at about
    // 24.8 days.
    const int timeout = ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
    // The main thread's sleep ends early when another thread wakes it.
    if (PlatformIsInMainThread())
        OsWakeWait(timeout);
    else
        OsTimedWait(timeout);
}

void Win32TimeClock::step()
{
    LockHolder hold(&writeLock_);
    const double before = time();
    const Reading r = consistentReading();
    anchorTime_ = r.counterTime;
    anchor_.cycles = r.cycles;
    // Computed from the counter since the last set, not from the previous anchor, so errors in the
    // cycle rate do not build up from step to step.
    anchor_.value = (r.counterTime - setTimeCounter_) * anchor_.reciprocalMultiplier + setValue_;
    const double after = timeFrom(anchor_, sources_->cycles());
    // Keeps the clock from running back: if it read 50.010 before and the new anchor gives 50.004,
    // the 0.006 is added to the anchor.
    if (after < before)
        anchor_.value += before - after;
    publish();

    if ((anchorTime_ - measurementTime_) * 1000.0 > 1000.0) {
        // The check measures from the previous measurement point, so that point may be moved only
        // after the call.
        frequencyCheck(anchorTime_, anchor_.cycles);
        measurementTime_ = anchorTime_;
        measurementCycles_ = anchor_.cycles;
        TLOG(5, u"The CPU frequency is now %.3f MHz\n", mhz_);
    }
}

void Win32TimeClock::frequencyCheck(double counterTime, u64 cycles)
{
    // Signed: the cycle counter may have been read on a processor whose count lags.
    const s64 elapsed = static_cast<s64>(cycles - measurementCycles_);
    if (elapsed <= 0) {
        TLOG(3, u"Win32TimeClock: the cycle counter went back %lld cycles in %.3f s; no frequency check\n",
             static_cast<long long>(-elapsed), counterTime - measurementTime_);
        return;
    }
    const double f = static_cast<double>(elapsed) / ((counterTime - measurementTime_) * 1000000.0);
    // Only a higher rate is adopted here. Its shorter period lets cycle time fall behind the
    // counter between steps, so a step moves the clock forward. The anchor was set just before, so
    // few elapsed cycles are rescaled.
    if (f > mhz_) {
        mhz_ = f;
        anchor_.secondsPerCycle = 1.0 / (f * 1000000.0);
        publish();
        TLOG(4, u"Win32TimeClock: setting max freq to %.1f MHz\n", f);
    } else if (f < minimumMhz_) {
        minimumMhz_ = f;
    }
    bool jumped = false;
    // With a reference of 3000 MHz, a jump is a rate below 2400 or above 3750. The reference then
    // moves to the new rate, so a lasting change counts once.
    if (f < 0.8 * jumpReferenceMhz_) {
        TLOG(4, u"Win32TimeClock: frequency jump down to %.1f MHz\n", f);
        jumped = true;
    } else if (f > 1.25 * jumpReferenceMhz_) {
        TLOG(4, u"Win32TimeClock: frequency jump up to %.1f MHz\n", f);
        jumped = true;
    }
    if (jumped) {
        jumpReferenceMhz_ = f;
        ++jumps_;
    }
}

// Measures the rate afresh and, unlike frequencyCheck(), accepts a lower one. writeLock_ is held
// for at least the 50 ms of measuring; time() goes on reading the old anchor meanwhile.
void Win32TimeClock::onCpuFrequencyChangePossiblyDetected()
{
    LockHolder hold(&writeLock_);
    const double old = 1.0 / mhz_;
    TLOG(4, u"Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): before %.1f MHz\n", mhz_);
    const double before = time();
    for (;;) {
        // If a correction shifts either offset during the measurement, the measured interval is
        // wrong by that shift, so the loop measures again.
        const s32 tickOffset = tickOffset_;
        const double counterOffset = counterOffset_;
        Reading end;
        const double f = measureFrequency(&end);
        measurementTime_ = end.counterTime;
        measurementCycles_ = end.cycles;
        // With the old frequency; never back, should the measurement end on a processor whose
        // cycle count lags.
        anchor_.value = std::max(before, timeFrom(anchor_, end.cycles));
        // The new rate is stored only after the elapsed cycles have been converted with the old
        // one.
        mhz_ = f;
        anchorTime_ = end.counterTime;
        anchor_.cycles = end.cycles;
        anchor_.secondsPerCycle = 1.0 / (f * 1000000.0);
        publish();
        // Logs a change of more than a tenth: from 3000 to 2600 MHz the expression is 0.133.
        if (std::fabs(1.0 - old * f) > 0.1)
            TLOG(3, u"Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): after %.1f MHz\n", f);
        if (tickOffset == tickOffset_ && counterOffset == counterOffset_)
            break;
        TLOG(3, u"Win32TimeClock::onCpuFrequencyChangePossiblyDetected(): suspect reading; re-trying!\n");
    }
}

void Win32TimeClock::cpuSpeedReport(unsigned* jumps, double* minimumMhz, double* mhz)
{
    LockHolder hold(&writeLock_);
    if (jumps)
        *jumps = jumps_;
    if (minimumMhz)
        *minimumMhz = minimumMhz_;
    if (mhz)
        *mhz = mhz_;
}

void Win32TimeClock::setTimeMultiplier(double multiplier, bool keepTime)
{
    // The negated comparison refuses NaN along with zero and negative values; the reciprocal needs
    // a positive, finite multiplier.
    if (!(multiplier > 0.0) || !std::isfinite(multiplier)) {
        TLOG(2, u"SetTimeMultiplier: refused multiplier %f\n", multiplier);
        return;
    }
    LockHolder hold(&writeLock_);
    if (keepTime)
        keepTime_ = true;
    // Read while the old multiplier is still published, so it is the time callers have seen up to
    // now.
    const double now = time();
    multiplier_ = multiplier;
    anchor_.reciprocalMultiplier = 1.0 / multiplier;
    publish();
    // Anchoring again at that time applies the new rate to later cycles only. setTime() enters
    // writeLock_ a second time here.
    if (!keepTime_)
        setTime(now);
}
