// An X server of its own for a test: Xvfb on a free display number (it picks one and reports it),
// with the screen asked for ("WIDTHxHEIGHTxDEPTH") and the RandR extension, ended with the object. Every wait is bounded.
#pragma once

#include "ScopedVariable.h"

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Appends what a child's pipe holds now.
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

// Runs a program to its end (bounded); its exit status, or -1 when it did not end in time. Its
// standard output goes to out when given.
inline int RunTool(const std::vector<std::string>& args, std::string* err, std::string* out = nullptr)
{
    OsChildProcess child;
    if (OsSpawnWithPipes(args, &child) != 0)
        return -1;
    std::string mine;
    if (out == nullptr)
        out = &mine;
    int status = -1;
    const double deadline = OsMonotonicSeconds() + 20.0;
    while (!OsTryReapChild(child.pid, &status)) {
        DrainPipe(child.outFd, out);
        DrainPipe(child.errFd, err);
        if (OsMonotonicSeconds() > deadline) {
            OsEndChild(child.pid, 1000);
            status = -1;
            break;
        }
        OsSleepMilliseconds(2);
    }
    DrainPipe(child.outFd, out);
    DrainPipe(child.errFd, err);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    return status;
}

class XvfbServer
{
public:
    explicit XvfbServer(const std::string& screen = "1280x1024x24", double waitSeconds = 30.0)
    {
        const std::vector<std::string> args = {"Xvfb",      "-displayfd", "1",   "-screen", "0", screen,
                                               "+extension", "RANDR",     "-nolisten", "tcp", "-noreset"};
        if (const int rc = OsSpawnWithPipes(args, &child_); rc != 0) {
            error_ = "Xvfb could not be started (error " + std::to_string(rc) + ")";
            return;
        }
        std::string out;
        const double deadline = OsMonotonicSeconds() + waitSeconds;
        while (OsMonotonicSeconds() < deadline) {
            DrainPipe(child_.outFd, &out);
            DrainPipe(child_.errFd, &error_);
            const size_t newline = out.find('\n');
            if (newline != std::string::npos) {
                display_.assign(1, ':').append(out, 0, newline);
                return;
            }
            int status = 0;
            if (OsTryReapChild(child_.pid, &status)) {
                child_.pid = -1;
                error_ = "Xvfb ended: " + error_;
                return;
            }
            OsSleepMilliseconds(5);
        }
        error_ = "Xvfb did not report its display: " + error_;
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

    // The display name (":N"), empty when the server did not start.
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

    // Whether a test without a server must fail rather than skip: under CI.
    static bool Required()
    {
        const char* ci = OsGetenv("CI");
        return ci != nullptr && ci[0] != 0;
    }

private:
    OsChildProcess child_;
    std::string display_;
    std::string error_;
};

// Starts a server into the named variable, or fails (under CI) or skips the test when none runs.
#define ZAMTA_START_XVFB(var, screen)                                \
    XvfbServer var(screen);                                          \
    if (var.display().empty()) {                                     \
        if (XvfbServer::Required())                                  \
            FAIL() << var.error();                                   \
        GTEST_SKIP() << var.error();                                 \
    }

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
        EXPECT_FALSE(server_->display().empty()) << server_->error();
        OsSetenv("DISPLAY", server_->display().c_str());
    }

private:
    std::unique_ptr<XvfbServer> server_;
};
