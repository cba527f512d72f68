// The program ZamtaStation as a child process of a test, in a temporary installation root of its
// own (settings and the single-instance socket included), with its output collected and every
// wait bounded.
#pragma once

#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"

#include "XvfbServer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace station_test {

namespace fs = std::filesystem;

constexpr double kWaitSeconds = 30.0;

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempRoot
{
public:
    TempRoot()
    {
        static int counter = 0;
        const auto stamp = static_cast<unsigned long long>(OsMonotonicNanoseconds());
        path_ = fs::temp_directory_path() /
                ("zamta-station-" + std::to_string(stamp) + "-" + std::to_string(++counter));
        fs::create_directories(path_ / "Resources");
        // The messenger's style sheet, as an installation carries it.
        fs::create_directories(path_ / "resources" / "im");
        fs::copy_file(StyleSheetSource(), path_ / "resources" / "im" / "imstylesheet.txt");
        // The graphics compatibility check the chat's 3-D view runs before its painter opens.
        fs::create_directories(path_ / "resources" / "compat");
        fs::copy_file(SourceResources() / "compat" / "clientcompatibility3.zs",
                      path_ / "resources" / "compat" / "clientcompatibility3.zs");
    }
    static fs::path SourceResources() { return fs::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "resources"; }
    static fs::path StyleSheetSource() { return SourceResources() / "im" / "imstylesheet.txt"; }
    ~TempRoot()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::string startupLog() const { return ReadFile(path_ / "syslog.txt"); }
    std::string log() const { return ReadFile(path_ / "Zamta.log"); }

private:
    fs::path path_;
};

// The program as a child, with its output collected.
class Station
{
public:
    // leakCheck false leaves the sanitizers' other checks on and only the exit's leak check off.
    // With an empty logName the root is the TempRoot's; else the program finds its installation
    // root itself (from its own folder) and logs to that file name there.
    Station(const TempRoot& root, const std::string& display, const std::vector<std::string>& args = {},
            bool leakCheck = true, const std::string& program = ZAMTA_STATION_PATH, const std::string& logName = {})
    {
        if (logName.empty()) {
            OsSetenv("ZamtaRootPath", root.path().c_str());
            OsUnsetenv("ZAMTALOGFILE");
        } else {
            OsUnsetenv("ZamtaRootPath");
            OsSetenv("ZAMTALOGFILE", logName.c_str());
        }
        OsSetenv("ZAMTASLEEP", "1");
        // The single-instance socket lies in the root; message boxes answer at once.
        OsSetenv("XDG_RUNTIME_DIR", root.path().c_str());
        // The messenger's settings lie in the root too.
        OsSetenv("XDG_CONFIG_HOME", (root.path() / "config").c_str());
        OsSetenv("CI", "1");
        if (display.empty())
            OsUnsetenv("DISPLAY");
        else
            OsSetenv("DISPLAY", display.c_str());
        // Leak detection on in sanitizer builds, with the reasoned suppressions. With a display and
        // the leak check the stacks are unwound in full: the suppressions of Qt's and Mesa's
        // allocations name frames inside system libraries built without frame pointers. Without
        // the leak check they are not: once Mesa's llvmpipe registers the frames of the code it
        // compiles, the full unwinder of an allocation allocates under the unwinder's own lock,
        // whose next unwind waits for it for ever (a program drawing a 3-D view hangs).
        std::string asan = std::string("allow_user_segv_handler=1:handle_segv=0:detect_leaks=") + (leakCheck ? "1" : "0");
        if (!display.empty() && leakCheck)
            asan += ":fast_unwind_on_malloc=0";
        OsSetenv("ASAN_OPTIONS", asan.c_str());
        const std::string lsan = std::string("suppressions=") + ZAMTA_LSAN_SUPPRESSIONS + ":print_suppressions=0";
        OsSetenv("LSAN_OPTIONS", lsan.c_str());
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        started_ = OsSpawnWithPipes(argv, &child_) == 0;
    }
    ~Station()
    {
        if (child_.pid > 0 && !ended_)
            OsEndChild(child_.pid, 2000);
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }
    bool started() const { return started_; }
    int pid() const { return child_.pid; }

    // Waits until the condition holds or the child ends; false when the time ran out.
    template <class F>
    bool waitFor(F condition)
    {
        const double deadline = OsMonotonicSeconds() + kWaitSeconds;
        while (OsMonotonicSeconds() < deadline) {
            drain();
            if (condition())
                return true;
            if (!ended_ && OsTryReapChild(child_.pid, &status_))
                ended_ = true;
            if (ended_) {
                drain();
                return condition();
            }
            OsSleepMilliseconds(5);
        }
        return false;
    }
    // Collects the output and reaps the child when it has ended, without waiting; true once ended.
    bool ended()
    {
        drain();
        if (!ended_ && OsTryReapChild(child_.pid, &status_))
            ended_ = true;
        if (ended_)
            drain();
        return ended_;
    }
    // Waits for the child's exit; false when it did not end in time.
    bool waitExit()
    {
        return waitFor([this] { return ended_; });
    }
    int status() const { return status_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void drain()
    {
        DrainPipe(child_.outFd, &out_);
        DrainPipe(child_.errFd, &err_);
    }

    OsChildProcess child_;
    bool started_ = false;
    bool ended_ = false;
    int status_ = -1;
    std::string out_;
    std::string err_;
};

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
}  // namespace station_test
