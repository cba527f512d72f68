// Xvfb for a benchmark program: on a display number it picks, with the screen asked for
// ("WIDTHxHEIGHTxDEPTH"), ended with the object. The display name is empty when it did not start.
#pragma once

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"

#include <string>

class BenchXvfb
{
public:
    explicit BenchXvfb(const std::string& screen, double waitSeconds = 30.0)
    {
        if (OsSpawnWithPipes({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                             &child_) != 0)
            return;
        std::string out;
        const double deadline = OsMonotonicSeconds() + waitSeconds;
        while (OsMonotonicSeconds() < deadline && out.find('\n') == std::string::npos) {
            char buffer[64];
            const long long n = OsReadPipe(child_.outFd, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, static_cast<size_t>(n));
            else
                OsSleepMilliseconds(2);
        }
        if (out.find('\n') != std::string::npos)
            display_ = ":" + out.substr(0, out.find('\n'));
    }
    ~BenchXvfb()
    {
        if (child_.pid > 0)
            OsEndChild(child_.pid, 2000);
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    BenchXvfb(const BenchXvfb&) = delete;
    BenchXvfb& operator=(const BenchXvfb&) = delete;
    const std::string& display() const { return display_; }

private:
    OsChildProcess child_;
    std::string display_;
};
