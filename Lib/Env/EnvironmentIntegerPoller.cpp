/*
 * Caches one integer variable and rereads it through value() once the interval has passed on the
 * environment's clock. The environment has to be set after its clock is published, because the
 * clock is looked up just once.
 */
#include "Env/EnvironmentIntegerPoller.h"

#include "Env/EnvAccessors.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

PoxEnvironmentIntegerPoller* NewEnvironmentIntegerPoller()
{
    return new (AllocTag{__FILE__, __LINE__, "EnvironmentIntegerPoller", SystemNew, false}) PoxEnvironmentIntegerPoller;
}

void PoxEnvironmentIntegerPoller::clearConfiguredState()
{
    interval_ = 0.0;
    lastPoll_ = 0.0;
    environment_ = nullptr;
    clock_ = nullptr;
    name_ = StringIdNull;
    value_ = 0;
}

void PoxEnvironmentIntegerPoller::setPollInterval(double seconds) { interval_ = seconds; }

void PoxEnvironmentIntegerPoller::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    clock_ = environment != nullptr ? GetEventTimeClock(environment) : nullptr;
}

void PoxEnvironmentIntegerPoller::setVariableName(const StringId& name) { name_ = name; }

void PoxEnvironmentIntegerPoller::setDefaultValue(u64 value) { value_ = value; }

u64 PoxEnvironmentIntegerPoller::value()
{
    // Without a clock (the environment had no "EventTimeClock") nothing is polled.
    if (clock_ == nullptr || environment_ == nullptr)
        return value_;
    const double now = clock_->time();
    // With an interval of 2 and a last poll at 10, time 11.9 gives the cached value and time 12
    // reads again.
    if (now < lastPoll_ + interval_)
        return value_;
    // The old value is the default, so an unset variable leaves it unchanged.
    value_ = environment_->integerVariable(name_, value_);
    lastPoll_ = now;
    return value_;
}
