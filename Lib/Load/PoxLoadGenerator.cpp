#include "Load/PoxLoadGenerator.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

static LogFacilityHandle sLog(u"Load");

namespace {

constexpr double TickSeconds = 1.0 / 30.0;

const StringId& LevelName()
{
    static const StringId* name = ZAMTA_NEW_LEAKY(StringId)(u"loadGenLevel");
    return *name;
}

class LoadGenerator final : public PoxLoadGenerator, private PiEventHandler, private PixEnvVariableWatcher
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    double level() override { return level_; }

    void startOperating() override
    {
        if (environment_ == nullptr) {
            ZLOG(sLog, 3, u"LoadGenerator::startOperating: no environment\n");
            return;
        }
        queue_ = static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName));
        if (queue_ == nullptr) {
            ZLOG(sLog, 3, u"LoadGenerator::startOperating: no event queue in the environment\n");
            return;
        }
        // A generator started again after a stop carries one chain of ticks, not two.
        removePendingEvent();
        endWatch();
        watch_ = environment_->watchVariable(LevelName(), this);
        onEvent(EventIdNull);
    }

    void clearConfiguredState() override
    {
        level_ = 0.0;
        removePendingEvent();
        endWatch();
    }

    void releaseResources() override
    {
        removePendingEvent();
        endWatch();
    }

private:
    void onEvent(unsigned) override
    {
        pending_ = queue_->addEventWithDelay(this, TickSeconds);
        queue_->timeClock()->sleep(level_ / 3000.0);
    }

    Name name() override { return Name(u"LoadGenerator"); }

    void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId&) override
    {
        ZLOG(sLog, 3, u"LoadGenerator::variableChanged: don't know what to do with StringId values\n");
    }
    void onVariableChanged(PixEnvironment*, const StringId&, void*) override
    {
        ZLOG(sLog, 3, u"LoadGenerator::variableChanged: don't know what to do with void values\n");
    }
    void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64 value) override
    {
        setLevel(static_cast<double>(value));
    }
    void onDoubleVariableChanged(PixEnvironment*, const StringId&, double value) override { setLevel(value); }

    void setLevel(double level)
    {
        if (!std::isfinite(level) || level < 0.0) {
            ZLOG(sLog, 3, u"LoadGenerator::variableChanged: cpu to consume must be a percentage, not %f\n", level);
            return;
        }
        level_ = level;
        ZLOG(sLog, 4, u"LoadGenerator: cpu to consume has changed to %.1lf%%\n", level_);
    }

    void removePendingEvent()
    {
        if (pending_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(pending_);
        pending_ = EventIdNull;
    }

    void endWatch()
    {
        if (watch_ != nullptr && environment_ != nullptr)
            environment_->cancelWatch(watch_);
        watch_ = nullptr;
    }

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned pending_ = EventIdNull;
    double level_ = 0.0;
    EnvWatchId watch_ = nullptr;
};

}  // namespace

PoxLoadGenerator* NewLoadGenerator()
{
    return ZAMTA_NEW_TAG("LoadGenerator", SystemNew, false) LoadGenerator();
}
