// The program ZamtaStation started as a child process in a temporary installation root: it reaches
// the main loop and quits cleanly on SIGTERM, refuses small or colour-poor displays under Xvfb and
// runs without windows when there is no display server. Every wait is bounded.
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsQuitSignals.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kWaitSeconds = 30.0;

std::string ReadFile(const fs::path& path)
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
    }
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
    Station(const TempRoot& root, const std::string& display, const std::vector<std::string>& args = {})
    {
        OsSetenv("ZamtaRootPath", root.path().c_str());
        OsSetenv("ZAMTASLEEP", "1");
        // The single-instance socket lies in the root; message boxes answer at once.
        OsSetenv("XDG_RUNTIME_DIR", root.path().c_str());
        OsSetenv("CI", "1");
        if (display.empty())
            OsUnsetenv("DISPLAY");
        else
            OsSetenv("DISPLAY", display.c_str());
        // Leak detection on in sanitizer builds, with the reasoned suppressions.
        const std::string asan = std::string("allow_user_segv_handler=1:handle_segv=0:detect_leaks=1");
        OsSetenv("ASAN_OPTIONS", asan.c_str());
        const std::string lsan = std::string("suppressions=") + ZAMTA_LSAN_SUPPRESSIONS + ":print_suppressions=0";
        OsSetenv("LSAN_OPTIONS", lsan.c_str());
        std::vector<std::string> argv = {ZAMTA_STATION_PATH};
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

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ZamtaStation, ReachesTheMainLoopAndQuitsCleanlyOnSigterm)
{
    TempRoot root;
    Station station(root, "", {"-n", "TestHost", "speed=2.5"});
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep: Platform supports reliable sleep."); }))
        << station.err() << root.log();
    EXPECT_TRUE(Contains(root.log(), "ImApp TestHost operating")) << root.log();
    EXPECT_TRUE(Contains(root.startupLog(), "cmdLine=-n TestHost speed=2.5\n")) << root.startupLog();

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    const std::string startup = root.startupLog();
    const size_t normal = startup.find("QUIT=normal\n");
    const size_t atexit = startup.find("QUIT=atexit\n");
    ASSERT_NE(normal, std::string::npos) << startup;
    ASSERT_NE(atexit, std::string::npos) << startup;
    EXPECT_LT(normal, atexit);
    EXPECT_TRUE(Contains(root.log(), "ImApp TestHost stopped")) << root.log();
}

TEST(ZamtaStation, WithoutADisplayServerRunsWithoutWindows)
{
    TempRoot root;
    Station station(root, "");
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << station.err();
    EXPECT_TRUE(Contains(root.log(), "No display server (DISPLAY): ZamtaStation runs without windows.\n"));
    EXPECT_FALSE(Contains(root.startupLog(), "screen="));
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit());
    EXPECT_EQ(station.status(), 0) << station.err();
}

TEST(ZamtaStation, ConsoleOptionShowsTheCommandLine)
{
    TempRoot root;
    Station station(root, "", {"-console", "-d", "42"});
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(station.err(), "Command Line: '-d 42'\n"); }))
        << station.err();
    EXPECT_TRUE(Contains(root.startupLog(), "cmdLine=-d 42\n")) << root.startupLog();
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit());
    EXPECT_EQ(station.status(), 0) << station.err();
}

struct DisplayCase
{
    const char* screen;
    const char* startupLine;
    const char* message;
};

TEST(ZamtaStation, RefusesDisplaysThatAreTooSmallOrHaveTooFewColours)
{
    const DisplayCase cases[] = {
        {"640x480x24", "screen=640x480 24 ",
         "The screen resolution must be at least 800 x 600 \nto run Zamta.  Please increase the resolution \nin the "
         "Display control panel and try again."},
        {"1024x768x8", "screen=1024x768 8 ",
         "The display must be in at least 'High Color' mode (16-bit) \nto run Zamta. Please increase the number of "
         "colors visible \nin the Display control panel and try again."},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.screen);
        XvfbServer xvfb(c.screen);
        ASSERT_FALSE(xvfb.display().empty()) << xvfb.error();
        TempRoot root;
        Station station(root, xvfb.display());
        ASSERT_TRUE(station.started());
        ASSERT_TRUE(station.waitExit()) << station.err();
        EXPECT_EQ(station.status(), 0) << station.err();
        const std::string startup = root.startupLog();
        EXPECT_TRUE(Contains(startup, c.startupLine)) << startup;
        EXPECT_TRUE(Contains(startup, "QUIT=error\n")) << startup;
        EXPECT_FALSE(Contains(startup, "cmdLine=")) << startup;
        EXPECT_TRUE(Contains(root.log(), std::string("Error: Display Settings: ") + c.message)) << root.log();
    }
}

TEST(ZamtaStation, ASecondInstanceHandsALoginDataFileToTheRunningOneAndEnds)
{
    TempRoot root;
    const fs::path file = root.path() / u8"\u0141\u00f3d\u017a \u4e16\u754c.ZLG";
    std::ofstream(file) << "login data";
    Station first(root, "");
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << first.err();
    ASSERT_TRUE(Contains(root.log(), "Single-instance service ZamtaIM listening at " +
                                         (root.path() / "ZamtaIM.sock").string()))
        << root.log();

    Station second(root, "", {"-lbw", "-cdr", file.string()});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitExit()) << second.err();
    EXPECT_EQ(second.status(), 0) << second.err();
    // The running instance's callback got the exact path as Unicode text.
    const std::string line = "XTYP_EXECUTE: topic System, command open: " + file.string() + "\n";
    ASSERT_TRUE(first.waitFor([&] { return Contains(root.log(), line); })) << root.log();
    EXPECT_TRUE(Contains(root.log(), "DdeCallback: type 16464, format 13\n")) << root.log();

    ASSERT_TRUE(OsSendTerminate(first.pid()));
    ASSERT_TRUE(first.waitExit());
    EXPECT_EQ(first.status(), 0) << first.err();
    EXPECT_FALSE(fs::exists(root.path() / "ZamtaIM.sock"));
}

TEST(ZamtaStation, StartsOnALargeEnoughDisplay)
{
    XvfbServer xvfb("1024x768x24");
    ASSERT_FALSE(xvfb.display().empty()) << xvfb.error();
    TempRoot root;
    Station station(root, xvfb.display());
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << station.err();
    EXPECT_TRUE(Contains(root.startupLog(), "screen=1024x768 24 ")) << root.startupLog();
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit());
    EXPECT_EQ(station.status(), 0) << station.err();
}

}  // namespace
