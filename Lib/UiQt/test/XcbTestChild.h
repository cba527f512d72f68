// A child process of the running test program that runs its tests matching a filter (disabled
// ones included) with Qt on xcb, on an Xvfb display. For the object's life the display and a
// runtime folder of its own (removed at the end) are the environment's, for the child and for the
// tools the test runs; the child's test knows it runs as the child by the variable named, set to 1.
#pragma once

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsProcess.h"

#include "ScopedVariable.h"
#include "XvfbServer.h"

#include <filesystem>
#include <string>
#include <system_error>

class XcbTestChild
{
public:
    XcbTestChild(const std::string& display, const char* childVariable, const std::string& filter)
        : runtime_(MakeRuntime()), display_("DISPLAY", display.c_str()), runtimeDir_("XDG_RUNTIME_DIR", runtime_.c_str())
    {
        const ScopedVariable childMode(childVariable, "1");
        const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        started_ = OsSpawnWithPipes({self, "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"}, &child_) == 0;
    }
    ~XcbTestChild()
    {
        if (started_ && !ended_)
            OsEndChild(child_.pid, 2000);
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    XcbTestChild(const XcbTestChild&) = delete;
    XcbTestChild& operator=(const XcbTestChild&) = delete;

    bool started() const { return started_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // The rest of the line the child printed starting with prefix ("" when it has not come by
    // the deadline, on the monotonic clock).
    std::string untilLine(const std::string& prefix, double deadline)
    {
        while (OsMonotonicSeconds() < deadline) {
            drain();
            const size_t at = out_.find(prefix);
            if (at != std::string::npos && out_.find('\n', at) != std::string::npos)
                return out_.substr(at + prefix.size(), out_.find('\n', at) - at - prefix.size());
            OsSleepMilliseconds(2);
        }
        return "";
    }

    // The child's exit status once it has ended, or -1 when it was ended at the deadline.
    int waitExit(double deadline)
    {
        int status = -1;
        while (started_ && !OsTryReapChild(child_.pid, &status)) {
            drain();
            if (OsMonotonicSeconds() > deadline) {
                OsEndChild(child_.pid, 1000);
                status = -1;
                break;
            }
            OsSleepMilliseconds(2);
        }
        ended_ = true;
        drain();
        return status;
    }

private:
    static std::filesystem::path MakeRuntime()
    {
        const std::filesystem::path runtime =
            std::filesystem::temp_directory_path() / ("zamta-xcb-" + std::to_string(OsMonotonicNanoseconds()));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        return runtime;
    }
    void drain()
    {
        DrainPipe(child_.outFd, &out_);
        DrainPipe(child_.errFd, &err_);
    }

    std::filesystem::path runtime_;
    ScopedVariable display_;
    ScopedVariable runtimeDir_;
    OsChildProcess child_;
    bool started_ = false;
    bool ended_ = false;
    std::string out_;
    std::string err_;
};
