// An X server of its own for a test: Xvfb on a free display number (it picks one and reports it),
// ended with the object. Every wait is bounded.
#pragma once

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Appends what the pipe holds now.
inline void DrainPipe(int fd, std::string* out)
{
    char buffer[4096];
    for (;;) {
        const long long n = OsReadPipe(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        out->append(buffer, static_cast<size_t>(n));
    }
}

class XvfbServer
{
public:
    // screen is "WIDTHxHEIGHTxDEPTH"; RandR is on.
    explicit XvfbServer(const std::string& screen = "1280x1024x24")
    {
        const std::vector<std::string> args = {"Xvfb",     "-displayfd", "1",   "-screen", "0",        screen,
                                               "-nolisten", "tcp",       "+extension", "RANDR", "-noreset"};
        if (OsSpawnWithPipes(args, &child_) != 0) {
            ADD_FAILURE() << "Xvfb could not be started";
            return;
        }
        std::string out;
        std::string err;
        const double deadline = OsMonotonicSeconds() + 30.0;
        while (OsMonotonicSeconds() < deadline) {
            DrainPipe(child_.outFd, &out);
            DrainPipe(child_.errFd, &err);
            const size_t newline = out.find('\n');
            if (newline != std::string::npos) {
                display_.assign(1, ':').append(out, 0, newline);
                return;
            }
            int status = 0;
            if (OsTryReapChild(child_.pid, &status)) {
                child_.pid = -1;
                ADD_FAILURE() << "Xvfb ended: " << err;
                return;
            }
            OsSleepMilliseconds(5);
        }
        ADD_FAILURE() << "Xvfb did not report its display: " << err;
    }
    ~XvfbServer()
    {
        if (child_.pid > 0)
            OsEndChild(child_.pid, 2000);
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    OsChildProcess child_;
    std::string display_;
};

// Xvfb for a death test, whose child inherits DISPLAY: started by the parent only (the child
// re-runs the test's statements; a server started there would hold the death test's pipe open).
class XvfbDisplay
{
public:
    explicit XvfbDisplay(const std::string& screen = "1280x1024x24")
    {
        if (testing::internal::InDeathTestChild())
            return;
        server_ = std::make_unique<XvfbServer>(screen);
        EXPECT_FALSE(server_->display().empty());
        OsSetenv("DISPLAY", server_->display().c_str());
    }

private:
    std::unique_ptr<XvfbServer> server_;
};
