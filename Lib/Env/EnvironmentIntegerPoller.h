// Reads one integer environment variable at most once per poll interval (by the environment's
// event clock) and hands out the cached value in between.
#pragma once

#include "Env/PixEnvironment.h"
#include "ZamtaCore/RunMode.h"

class PiTimeClock;

class ZAMTA_KERNEL_API PoxEnvironmentIntegerPoller final : public RunModeMixIn
{
public:
    void clearConfiguredState() override;

    virtual void setPollInterval(double seconds);
    // Takes the clock from the environment's "EventTimeClock", which must be set.
    virtual void setEnvironment(PixEnvironment* environment);
    virtual void setVariableName(const StringId& name);
    virtual void setDefaultValue(u64 value);
    virtual u64 value();

private:
    friend ZAMTA_KERNEL_API PoxEnvironmentIntegerPoller* NewEnvironmentIntegerPoller();
    PoxEnvironmentIntegerPoller() = default;
    ~PoxEnvironmentIntegerPoller() override = default;

    double interval_ = 0.0;
    double lastPoll_ = 0.0;
    PixEnvironment* environment_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    StringId name_;
    u64 value_ = 0;
};

ZAMTA_KERNEL_API PoxEnvironmentIntegerPoller* NewEnvironmentIntegerPoller();
