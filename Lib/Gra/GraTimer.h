// A timer that logs the seconds a labelled piece of work took ("%s: %.6f") on the "Graphics"
// facility at priority 4.
#pragma once

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"

class GraTimer
{
public:
    GraTimer(PiTimeClock* clock, const WChar* label) : clock_(clock), start_(clock->time())
    {
        SnprintfU(label_, 256, u"%s", label);
    }
    ~GraTimer()
    {
        static LogFacilityHandle log(u"Graphics");
        ZLOG(log, 4, u"%s: %.6f\n", label_, clock_->time() - start_);
    }
    GraTimer(const GraTimer&) = delete;
    GraTimer& operator=(const GraTimer&) = delete;

private:
    PiTimeClock* clock_;
    double start_;
    WChar label_[256];
};
