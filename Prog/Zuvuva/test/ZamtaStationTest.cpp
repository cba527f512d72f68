// The program ZamtaStation started as a child process in a temporary installation root: it reaches
// the main loop and quits cleanly on SIGTERM, refuses small or colour-poor displays under Xvfb and
// runs without windows when there is no display server; its local service host answers on
// loopback only. Every wait is bounded.
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsQuitSignals.h"

#include "ImGolden.h"
#include "StationChild.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace station_test;

// Drives a real ZamtaStation process from outside and judges it by its exit status, its two logs,
// its sockets and its screen. A process test builds a TempRoot first and a Station in it second,
// so the Station is destroyed before its root. It then waits for a sign of life, usually the
// "doSleep:" line or a mapped login window, and checks what was logged. A run that does not end by
// itself gets SIGTERM and must exit with status 0. The two Look tests start no process: they
// compute contrast ratios from the style sheet and the stored goldens.
TEST(ZamtaStation, ReachesTheMainLoopAndQuitsCleanlyOnSigterm)
{
    TempRoot root;
    Station station(root, "", {"-n", "TestHost", "speed=2.5"});
    ASSERT_TRUE(station.started());
    // The lambda reads the log again on each poll. The signal goes out only after this line has
    // appeared, so the quit under test starts from the main loop and not from somewhere in
    // start-up.
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep: Platform supports reliable sleep."); }))
        << station.err() << root.log();
    EXPECT_TRUE(Contains(root.log(), "ImApp TestHost operating")) << root.log();
    // The newline in the expected text pins the end of the recorded command line: nothing may
    // follow the last argument.
    EXPECT_TRUE(Contains(root.startupLog(), "cmdLine=-n TestHost speed=2.5\n")) << root.startupLog();

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    const std::string startup = root.startupLog();
    const size_t normal = startup.find("QUIT=normal\n");
    const size_t atexit = startup.find("QUIT=atexit\n");
    // Both positions must be real before they are compared. npos is the largest size_t, so a
    // missing atexit line would otherwise pass as coming later.
    ASSERT_NE(normal, std::string::npos) << startup;
    ASSERT_NE(atexit, std::string::npos) << startup;
    EXPECT_LT(normal, atexit);
    EXPECT_TRUE(Contains(root.log(), "ImApp TestHost stopped")) << root.log();
}

TEST(ZamtaStation, LoadsThePluginsOfItsRootAtStartAndRefusesAWritableOne)
{
    TempRoot root;
    const fs::path dlls = root.path() / "resources" / "dlls";
    fs::create_directories(dlls);
    // Mode 0755 is set explicitly so that the folder has the same rights whatever the umask of the
    // test run; with umask 002 it would otherwise be group-writable.
    fs::permissions(dlls, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path plugin = dlls / "open.so";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode changes. The text would not load as a library anyway, which is why the test looks for
    // the message that names the mode and not just for any failure.
    std::ofstream(plugin) << "not a library";
    // Mode 0602: others may write, the group may not. One of the two is enough for the refusal.
    fs::permissions(plugin, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    Station station(root, "");
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << station.err();
    // Checked without a further wait: the plug-in folder must have been dealt with before the main
    // loop is reached.
    EXPECT_TRUE(Contains(root.log(), "DynDiraFactoryLoader: refusing plug-in open.so: writable by group or others\n"))
        << root.log();
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
}

TEST(ZamtaStation, WithoutADisplayServerRunsWithoutWindows)
{
    TempRoot root;
    Station station(root, "");
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << station.err();
    EXPECT_TRUE(Contains(root.log(), "No display server (DISPLAY): ZamtaStation runs without windows.\n"));
    // Runs on an Xvfb display do write a screen line, so its absence shows that no display was
    // measured.
    EXPECT_FALSE(Contains(root.startupLog(), "screen="));
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit());
    EXPECT_EQ(station.status(), 0) << station.err();
}

TEST(ZamtaStation, ConsoleOptionShowsTheCommandLine)
{
    TempRoot root;
    // The program takes -console for itself: of the three arguments only "-d 42" may show on its
    // error output and in the startup log.
    Station station(root, "", {"-console", "-d", "42"});
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(station.waitFor([&] { return Contains(station.err(), "Command Line: '-d 42'\n"); }))
        << station.err();
    EXPECT_TRUE(Contains(root.startupLog(), "cmdLine=-d 42\n")) << root.startupLog();
    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit());
    EXPECT_EQ(station.status(), 0) << station.err();
}

// One display the program must refuse, with the traces the refusal leaves.
struct DisplayCase
{
    // Width x height x depth in bits, as handed to XvfbServer.
    const char* screen;
    // The start of the screen line; the trailing space closes the depth, so a longer number
    // beginning with the same digits does not match.
    const char* startupLine;
    // The full text, line breaks included, as it follows "Error: Display Settings: " in the log.
    const char* message;
};

TEST(ZamtaStation, RefusesDisplaysThatAreTooSmallOrHaveTooFewColours)
{
    // Each case breaks one rule only: the first is small but has 24 bits, the second is large
    // enough but has 8. So each message proves its own check.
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
        // An empty display name would start the program without windows, and the case would then
        // test something else.
        ASSERT_FALSE(xvfb.display().empty()) << xvfb.error();
        TempRoot root;
        Station station(root, xvfb.display());
        ASSERT_TRUE(station.started());
        // No signal is sent here: the program has to end by itself.
        ASSERT_TRUE(station.waitExit()) << station.err();
        // A refusal also exits with status 0, so the QUIT=error line is what tells it from a
        // normal end.
        EXPECT_EQ(station.status(), 0) << station.err();
        const std::string startup = root.startupLog();
        EXPECT_TRUE(Contains(startup, c.startupLine)) << startup;
        EXPECT_TRUE(Contains(startup, "QUIT=error\n")) << startup;
        // Accepted starts record their command line; its absence shows that the refusal comes
        // before that step.
        EXPECT_FALSE(Contains(startup, "cmdLine=")) << startup;
        EXPECT_TRUE(Contains(root.log(), std::string("Error: Display Settings: ") + c.message)) << root.log();
    }
}

TEST(ZamtaStation, ASecondInstanceHandsALoginDataFileToTheRunningOneAndEnds)
{
    TempRoot root;
    // The name mixes a space with letters that take two and three bytes in UTF-8, so a hand-over
    // that splits at spaces or narrows the text would change the path.
    const fs::path file = root.path() / u8"\u0141\u00f3d\u017a \u4e16\u754c.ZLG";
    std::ofstream(file) << "login data";
    Station first(root, "");
    ASSERT_TRUE(first.started());
    // The first instance must be up before the second starts, or the second might find nobody to
    // hand the file to.
    ASSERT_TRUE(first.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << first.err();
    ASSERT_TRUE(Contains(root.log(), "Single-instance service ZamtaIM listening at " +
                                         (root.path() / "ZamtaIM.sock").string()))
        << root.log();

    // Both instances share one root and so the same socket path; that is how the second meets the
    // first.
    Station second(root, "", {"-lbw", "-cdr", file.string()});
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.waitExit()) << second.err();
    EXPECT_EQ(second.status(), 0) << second.err();
    // The running instance's callback got the exact path as Unicode text.
    const std::string line = "XTYP_EXECUTE: topic System, command open: " + file.string() + "\n";
    // Polled, because the second process may be gone before the first has logged the command.
    ASSERT_TRUE(first.waitFor([&] { return Contains(root.log(), line); })) << root.log();
    EXPECT_TRUE(Contains(root.log(), "DdeCallback: type 16464, format 13\n")) << root.log();

    ASSERT_TRUE(OsSendTerminate(first.pid()));
    ASSERT_TRUE(first.waitExit());
    EXPECT_EQ(first.status(), 0) << first.err();
    // A clean quit also removes the socket file.
    EXPECT_FALSE(fs::exists(root.path() / "ZamtaIM.sock"));
}

// Runs a tool to its end (bounded) and returns what it wrote to its output.
std::string RunTool(const std::vector<std::string>& args)
{
    OsChildProcess child;
    // The failure comes back as text, so the caller's check on the output fails and prints the
    // reason.
    if (OsSpawnWithPipes(args, &child) != 0)
        return "(cannot start " + args[0] + ")";
    std::string out, err;
    int status = -1;
    const double deadline = OsMonotonicSeconds() + kWaitSeconds;
    bool ended = false;
    // Both pipes are emptied on every turn: a child that fills a pipe nobody reads blocks in its
    // write and would never end. The error output is read for this reason alone and then dropped.
    while (!ended && OsMonotonicSeconds() < deadline) {
        DrainPipe(child.outFd, &out);
        DrainPipe(child.errFd, &err);
        ended = OsTryReapChild(child.pid, &status);
        if (!ended)
            OsSleepMilliseconds(2);
    }
    // Catches what the child wrote between the last drain and its end.
    DrainPipe(child.outFd, &out);
    // On a timeout the child is ended and the caller gets the output so far; the exit status is
    // not reported either way.
    if (!ended)
        OsEndChild(child.pid, 500);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    return out;
}

// The addresses (hex, as /proc/net/tcp shows them) on which the process has listening TCP sockets.
std::set<std::string> ListeningAddresses(int pid)
{
    // Works in two steps, since the kernel's TCP tables name no process: first the inodes of the
    // sockets this process holds open, then the table rows with those inodes.
    std::set<std::string> inodes;
    std::error_code ec;
    // With the error code a vanished or unreadable process gives an empty range instead of an
    // exception here, and so an empty result.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        // The link reads like "socket:[12345]", 14 characters: skipping 8 and taking 14 - 9 = 5
        // leaves "12345".
        if (target.rfind("socket:[", 0) == 0)
            inodes.insert(target.substr(8, target.size() - 9));
    }
    std::set<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadFile(table));
        std::string line;
        // The first line holds the column titles.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // The send and receive queues are joined by a colon, as are the timer's two values, so
            // each pair reads as one word and the inode is the tenth.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // 0A is the kernel's listening state. The tables cover other processes too, hence the
            // inode test.
            if (state == "0A" && inodes.count(inode))
                addresses.insert(local);
        }
    }
    return addresses;
}

// The program with its local listener on a free port: the pages answer requests that carry the
// host's key, on 127.0.0.1 only; a foreign Host or a cross-site Origin cannot change a level.
TEST(ZamtaStation, TheLocalServiceHostAnswersItsPagesOnLoopbackOnly)
{
    TempRoot root;
    // The log page saves its file in the current folder: the root's.
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole test process and is inherited by the child. It is
    // put back before the first ASSERT, so no early return can leave later tests in this root.
    fs::current_path(root.path());
    Station station(root, "", {"-n", "TestHost", "localhostPort=0"});
    fs::current_path(previous);
    ASSERT_TRUE(station.started());
    const std::string marker = "HostAddr 127.0.0.1:";
    ASSERT_TRUE(station.waitFor([&] { return Contains(root.log(), "doSleep:"); })) << station.err();
    const std::string log = root.log();
    const size_t at = log.find(marker);
    ASSERT_NE(at, std::string::npos) << log;
    // stoi stops at the first character that is not a digit, so the rest of the log after the port
    // does no harm.
    const std::string port = std::to_string(std::stoi(log.substr(at + marker.size())));
    std::string key;
    // If there is no key file the key stays empty, and the length check below stops the test
    // before any request is sent.
    for (const auto& entry : fs::directory_iterator(root.path() / "zamta"))
        if (entry.path().extension() == ".key")
            key = ReadFile(entry.path());
    while (!key.empty() && key.back() == '\n')
        key.pop_back();
    ASSERT_EQ(key.size(), 64u);

    const std::string base = "http://127.0.0.1:" + port;
    // curl's -i puts the status line and headers in front of the body, so the checks can read both
    // from one string. The extra arguments let a request add headers while still carrying the key.
    auto get = [&](const std::string& path, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"curl", "-s", "-i", "--max-time", "10", "-H", "zamta-local-key: " + key};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(base + path);
        return RunTool(args);
    };
    const std::string dump = get("/environment/dump");
    // rfind with position 0 can match only at the very start: it is a "starts with" test.
    EXPECT_EQ(dump.rfind("HTTP/1.1 200", 0), 0u) << dump;
    EXPECT_TRUE(Contains(dump, "<html><head><title>Environment Variable Dump</title></head>")) << dump;
    EXPECT_TRUE(Contains(dump, ">ZamtaIm</a></td><td bgcolor=#ffffff>1</td>")) << dump;
    const std::string logPage = get("/LogManagementService/");
    EXPECT_TRUE(Contains(logPage, "<TITLE>Zamta Log Service</TITLE>")) << logPage;

    // Without the key nobody may look.
    const std::string anonymous = RunTool({"curl", "-s", "-i", "--max-time", "10", base + "/environment/dump"});
    EXPECT_EQ(anonymous.rfind("HTTP/1.0 403", 0), 0u) << anonymous;
    EXPECT_TRUE(Contains(anonymous, "the local key is required")) << anonymous;
    EXPECT_FALSE(Contains(anonymous, "Environment Variable Dump"));

    // Priority 9 of ImApp reaches no sink; foreign requests cannot change that.
    const std::string query = "/LogManagementService/?facility=ImApp&action=Query&highestSink=Defaults";
    const std::string unchanged = "<TD>9\n          <TD>(\n            [Null])";
    // The starting state is asserted first, since the later "unchanged" check means nothing
    // without it.
    ASSERT_TRUE(Contains(get(query), unchanged));
    const std::string assign = "/LogManagementService/?facility=ImApp&from=9&to=9&highestSink=File&action=Assign";
    // This request and the next carry the right key, so only the foreign Host or Origin can be the
    // cause of the refusal.
    const std::string foreignHost = get(assign, {"-H", "Host: attacker.example"});
    EXPECT_EQ(foreignHost.rfind("HTTP/1.0 403", 0), 0u) << foreignHost;
    const std::string crossSite = get(assign, {"-H", "Origin: http://attacker.example"});
    EXPECT_EQ(crossSite.rfind("HTTP/1.0 403", 0), 0u) << crossSite;
    // A 403 alone would not show that the level stayed as it was, so the page is asked again.
    EXPECT_TRUE(Contains(get(query), unchanged));
    // The same request of our own does change it, and the log service saves it.
    EXPECT_TRUE(Contains(get(assign), "<TD>9\n          <TD>(\n            <A HREF=\"/LogManagementService/?facility="
                                      "ImApp&from=9&to=9&highestSink=Null&action=Assign\">Null</A>,\n            [File])"));
    EXPECT_TRUE(Contains(ReadFile(root.path() / "logservice.cfg"), "ImApp ")) << "saved in the root";

    // Nothing listens anywhere but on loopback (0100007F is 127.0.0.1 as the kernel prints it).
    const std::set<std::string> listening = ListeningAddresses(station.pid());
    // Without this check an empty set would pass the loop below without testing anything.
    EXPECT_FALSE(listening.empty());
    // Eight hex digits and the colon, in the form a little-endian machine prints. An IPv6 listener
    // has 32 digits before its colon and fails here, even on its own loopback address.
    for (const std::string& address : listening)
        EXPECT_EQ(address.substr(0, 9), "0100007F:") << address;

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
}

TEST(ZamtaStation, StartsOnALargeEnoughDisplay)
{
    // The same size as the refused 8-bit display, so the depth alone makes the difference.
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

// The program on a display shows the messenger's login window (a top-level window named
// "ZamtaIM", mapped), pointed at a login address of its own, and quits cleanly on SIGTERM.
TEST(ZamtaStation, OnADisplayShowsTheLoginWindowAndQuitsCleanly)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    // A loopback address keeps the log-in traffic on this machine.
    Station station(root, xvfb.display(), {"-a", "127.0.0.1:9"});
    ASSERT_TRUE(station.started());
    // The login window is mapped within seconds (sanitizer builds on a loaded machine take longest).
    std::string windows;
    const double deadline = OsMonotonicSeconds() + 30.0;
    while (OsMonotonicSeconds() < deadline) {
        std::string err;
        // Cleared on each turn, so that the result always stems from the latest search.
        windows.clear();
        ::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^ZamtaIM$"}, &err, &windows);
        if (!windows.empty())
            break;
        OsSleepMilliseconds(20);
    }
    ASSERT_FALSE(windows.empty()) << station.err() << root.log();
    // Without -n the program goes by the name ZamtaHost.
    EXPECT_TRUE(Contains(root.log(), "ImApp ZamtaHost operating")) << root.log();

    // The whole screen, as a user sees it, once the mapped window has been drawn.
    const fs::path shot = root.path() / "screen.png";
    // Not empty at the start, so the loop runs and a missing capture counts as a failure.
    std::string difference = "no capture";
    const double drawn = OsMonotonicSeconds() + 5.0;
    // A window is mapped before it is painted, so early captures may differ. The loop ends at the
    // first match or after five seconds, and the last difference is then reported.
    while (!difference.empty() && OsMonotonicSeconds() < drawn) {
        std::string err;
        // The leading :: is needed: the RunTool of this namespace hides the global one, which also
        // hands back an exit status.
        ASSERT_EQ(::RunTool({"import", "-display", xvfb.display(), "-window", "root", shot.string()}, &err), 0)
            << err;
        difference = CompareWithGolden(QImage(QString::fromStdString(shot.string())), "station_login");
    }
    EXPECT_EQ(difference, "");

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    ASSERT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    const std::string startup = root.startupLog();
    EXPECT_TRUE(Contains(startup, "QUIT=normal\n")) << startup;
    EXPECT_TRUE(Contains(root.log(), "ImApp ZamtaHost stopped")) << root.log();
    EXPECT_FALSE(Contains(root.log(), "Failed to load stylesheet")) << root.log();
}

// Runs the program until its login window is mapped, then ends it; the text of its log.
std::string LogOfALoginRun(const std::string& display, const TempRoot& root, const std::string& program,
                           const fs::path& log)
{
    Station station(root, display, {"-a", "127.0.0.1:9"}, true, program, log.filename().string());
    // EXPECT and not ASSERT throughout: a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(station.started());
    std::string windows;
    const double deadline = OsMonotonicSeconds() + 30.0;
    while (windows.empty() && OsMonotonicSeconds() < deadline) {
        std::string err;
        ::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^ZamtaIM$"}, &err, &windows);
        if (windows.empty())
            OsSleepMilliseconds(20);
    }
    EXPECT_FALSE(windows.empty()) << station.err();
    EXPECT_TRUE(OsSendTerminate(station.pid()));
    EXPECT_TRUE(station.waitExit()) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    // Read only after the wait for the program's end, so that the closing lines are included.
    const std::string text = ReadFile(log);
    std::error_code ignored;
    // The two installed runs share one log path; removal keeps the first run's text out of the
    // second's result.
    fs::remove(log, ignored);
    return text;
}

// The program finds its installation root from its own folder: in the build tree the folder of
// the built program (the build puts the style sheet beside it), in an installed tree the prefix
// above bin/. A root without the style sheet is the failing case.
TEST(ZamtaStation, FindsTheStyleSheetFromTheBuildTreeAndFromAnInstalledTree)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    const std::string failed = "Failed to load stylesheet.  UI will be unstyled";

    const fs::path built(ZAMTA_STATION_PATH);
    // The build folder is shared, so the process id keeps test programs running at the same time
    // out of each other's log.
    const std::string buildLog = "stylesheet-test-" + std::to_string(getpid()) + ".log";
    std::string log = LogOfALoginRun(xvfb.display(), root, built.string(), built.parent_path() / buildLog);
    EXPECT_TRUE(Contains(log, "ImApp ZamtaHost operating")) << log;
    EXPECT_FALSE(Contains(log, failed)) << log;

    const fs::path prefix = root.path() / "installed";
    std::string err, out;
    ASSERT_EQ(::RunTool({ZAMTA_CMAKE_COMMAND, "--install", ZAMTA_BINARY_DIR, "--prefix", prefix.string(),
                         "--component", "Station"},
                        &err, &out),
              0)
        << err << out;
    // Shows that the install step delivers the sheet, and that the removal below really takes
    // something away.
    ASSERT_TRUE(fs::exists(prefix / "resources" / "im" / "imstylesheet.txt"));
    log = LogOfALoginRun(xvfb.display(), root, (prefix / "bin" / "ZamtaStation").string(), prefix / "Zamta.log");
    EXPECT_TRUE(Contains(log, "ImApp ZamtaHost operating")) << log;
    EXPECT_FALSE(Contains(log, failed)) << log;

    // Only the sheet goes, the rest of the installed tree stays. The message must now appear,
    // which shows that its absence in the two runs before means something.
    fs::remove(prefix / "resources" / "im" / "imstylesheet.txt");
    log = LogOfALoginRun(xvfb.display(), root, (prefix / "bin" / "ZamtaStation").string(), prefix / "Zamta.log");
    EXPECT_TRUE(Contains(log, failed)) << log;
}

// WCAG 2 contrast ratio of two sRGB colours.
double Luminance(QRgb c)
{
    // Undoes the sRGB curve: nearly black values are linear, the others follow a power. For 0x76,
    // 118 / 255 = 0.463 gives about 0.181.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1, black 0 and a grey the value of its single
    // channel.
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05
    // keeps black from dividing by zero and bounds the result: 1.05 / 0.05 = 21 at most, 1 for
    // equal colours. For #767676 on white it is 1.05 / 0.231 = 4.54.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text colour ("color: #rrggbb") of the style sheet's rule for the selector; 0 when none.
QRgb RuleTextColour(const std::string& sheet, const std::string& selector)
{
    // The sheet must spell the selector exactly as given, with one space before the brace.
    const size_t rule = sheet.find(selector + " {");
    if (rule == std::string::npos)
        return 0;
    const size_t end = sheet.find('}', rule);
    // "background-color: #" contains the same text, so a match right after a hyphen is passed
    // over. The six digits start 8 characters on: "color: #767676" gives 0xff767676. The opaque
    // alpha keeps even black different from the 0 that means "none".
    for (size_t at = sheet.find("color: #", rule); at < end; at = sheet.find("color: #", at + 1))
        if (sheet[at - 1] != '-')
            return 0xff000000u | static_cast<QRgb>(std::stoul(sheet.substr(at + 8, 6), nullptr, 16));
    return 0;
}

TEST(ZamtaStationLook, TheContrastFormulaGivesTheKnownRatios)
{
    // The two ends of the scale check the formula itself before the next test relies on it.
    EXPECT_NEAR(Contrast(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(qRgb(255, 255, 255), qRgb(255, 255, 255)), 1.0, 1e-9);
    // #767676 is the lightest grey that passes on white (4.54:1); #777777 fails (4.48:1).
    EXPECT_NEAR(Contrast(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(Contrast(qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255)), 4.48, 0.01);
}

// In each golden of the styled program, the text colour the style sheet sets for a widget
// against the background the golden shows at a point of that widget reaches 4.5:1.
TEST(ZamtaStationLook, TheStyleSheetsTextColoursReachFourAndAHalfToOneOnTheGoldens)
{
    const std::string sheet = ReadFile(TempRoot::StyleSheetSource());
    const struct
    {
        const char* golden;
        const char* selector;
        // In the golden's own pixels. The point must lie on the widget's plain background, clear
        // of text and borders; if a golden's layout changes, it has to move too.
        QPoint background;
    } cases[] = {
        {"station_login", "QFrame#ImLoginWindow QLabel#LoginWelcome", {10, 50}},
        {"station_login", "QFrame#ImLoginWindow QLabel#LoginInfo", {10, 50}},
        {"station_login", "QFrame#ImLoginWindow QLabel#LoginHelp", {10, 50}},
        {"station_login", "QFrame#ImLoginWindow QCheckBox", {10, 50}},
        {"station_login", "QFrame#ImLoginWindow QLineEdit", {60, 100}},
        {"station_login", "QPushButton", {20, 160}},
        {"station_login", "QMenuBar#decorMenuBar", {100, 270}},
        {"station_buddies", "QLabel#BuddyWindowUserNameLabel", {150, 40}},
        {"station_buddies", "QMenuBar#decorMenuBar", {150, 200}},
        {"station_world_chat_open", "QMenuBar#decorMenuBar", {100, 440}},
    };
    for (const auto& c : cases) {
        const QImage image(QString::fromUtf8(ZAMTA_TEST_DATA_DIR) + QStringLiteral("/golden/") + QString::fromLatin1(c.golden) + ".png");
        ASSERT_FALSE(image.isNull()) << c.golden;
        const QRgb text = RuleTextColour(sheet, c.selector);
        // Stops at a selector the sheet no longer has, instead of measuring the 0 as if it were
        // black text.
        ASSERT_NE(text, 0u) << c.selector;
        // Sets the alpha as RuleTextColour does; the ratio uses only red, green and blue.
        const QRgb background = image.pixel(c.background) | 0xff000000u;
        EXPECT_GE(Contrast(text, background), 4.5) << c.golden << " " << c.selector << ": #" << std::hex
                                                   << (text & 0xffffff) << " on #" << (background & 0xffffff);
    }
    // The failing case: the old grey of the hint on the frame's grey.
    EXPECT_LT(Contrast(qRgb(80, 80, 80), qRgb(71, 71, 71)), 4.5);
}

}  // namespace
