// Clocks, text conversion and captures shared by the statistics tests.
#pragma once

#include "LogApi/Log.h"
#include "Os/OsSysFiles.h"
#include "SysStat/PixSysStat.h"
#include "TimeApi/PiTimeClock.h"

#include <cstdio>
#include <string>
#include <vector>

// A clock that stands still until moved, or steps by a fixed amount at every read (which the
// shared clock does not).
class SteppingClock final : public PiTimeClock
{
public:
    explicit SteppingClock(double start = 100.0, double step = 0.0) : now_(start), step_(step) {}
    double time() override
    {
        const double t = now_;
        now_ += step_;
        return t;
    }
    void setTime(double seconds) override { now_ = seconds; }
    void sleep(double seconds) override { now_ += seconds; }
    bool virtualClock() override { return true; }

private:
    double now_;
    double step_;
};

// Reads system files below root for the life of the scope.
class SysFileRootScope
{
public:
    explicit SysFileRootScope(const std::string& root) { OsSetSysFileRoot(root.c_str()); }
    ~SysFileRootScope() { OsSetSysFileRoot(nullptr); }
};

// An object of its own, released at the end of the scope.
struct OwnSysStat
{
    OwnSysStat() : stat(NewSysStat()), values(stat->sysStatValues()) { stat->setTimeClock(&clock); }
    ~OwnSysStat() { DeleteSysStat(stat); }
    SteppingClock clock;
    PixSysStat* stat;
    PixSysStatValues* values;
};

inline std::string Narrow(const WChar* text, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text[i] < 256 ? static_cast<char>(text[i]) : '?';
    return out;
}

inline std::string ProcText(const SYSPROCSTAT* record, int size = 1 << 20)
{
    std::vector<WChar> out(size);
    const int n = SysStatProcStatsToText(record, out.data(), size);
    return Narrow(out.data(), n);
}

inline std::string SysText(const SYSSTAT* record, int size = 1 << 20)
{
    std::vector<WChar> out(size);
    const int n = SysStatSysStatsToText(record, out.data(), size);
    return Narrow(out.data(), n);
}

inline std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
