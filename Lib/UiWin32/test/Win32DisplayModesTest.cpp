// The display-mode functions over a fake monitor: the refresh-rate choice, the three change
// strategies with their log lines, success only for the current mode; and the display server's
// reader under Xvfb, checked against what the xrandr tool reports.
#include "LogApi/Log.h"
#include "Os/OsChildProcess.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "UiWin32/PixDisplayModes.h"
#include "UiWin32/Win32DisplayModes.h"

#include "FakeDisplayModes.h"
#include "NarrowText.h"
#include "TestLogCapture.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A window with no parent at position 0, 0. The tests need it only as a non-null argument, which
// makes the functions look up a monitor name.
class AnyWindow final : public PiUiWindow
{
public:
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
};

// Puts the fake in place of the installed display modes for each test and puts the earlier object
// back afterwards. The fake is a member, so it outlives the time it is installed.
class DisplayModes : public ::testing::Test
{
protected:
    void SetUp() override { previous_ = Win32SetDisplayModes(&fake); }
    void TearDown() override { Win32SetDisplayModes(previous_); }

    // Appends one mode per rate, in the order given, and keeps what is already listed. A test that
    // needs a fresh list clears it first.
    void offer(std::initializer_list<int> rates, int width = 1024, int height = 768, int bits = 32)
    {
        for (int r : rates)
            fake.list.push_back({width, height, bits, r});
    }

    // The captured lines of the UiWin32 facility, each as narrow text.
    std::vector<std::string> lines(const TestLogCapture& log) const
    {
        std::vector<std::string> out;
        for (const TestLogCapture::Line& l : log.lines)
            out.push_back(NarrowText(l.message.c_str()));
        return out;
    }

    FakeDisplayModes fake;
    AnyWindow window;

private:
    PixDisplayModes* previous_ = nullptr;
};

TEST_F(DisplayModes, RateWithoutCapIsTheLowestOfAtLeastSixty)
{
    // 56 is below sixty and 75 is higher than needed, so 60 is chosen. The 50 Hz mode belongs to
    // another size and must not take part.
    offer({56, 60, 75});
    offer({50}, 800, 600);
    int rate = 0;
    EXPECT_TRUE(PlatformTestDisplayResolution(1024, 768, 32, nullptr, &rate, PlatformNoDisplayFrequencyCap));
    EXPECT_EQ(rate, 60);

    fake.list.clear();
    // Listed with the higher rate first, so taking the first match would give 75 instead of 72.
    offer({75, 72});
    EXPECT_TRUE(PlatformTestDisplayResolution(1024, 768, 32, nullptr, &rate, PlatformNoDisplayFrequencyCap));
    EXPECT_EQ(rate, 72);

    fake.list.clear();
    offer({56});
    EXPECT_FALSE(PlatformTestDisplayResolution(1024, 768, 32, nullptr, &rate, PlatformNoDisplayFrequencyCap));
    // Without a cap a failed search writes -1; with a cap it writes 60, as the next test shows.
    EXPECT_EQ(rate, -1);
}

TEST_F(DisplayModes, RateWithCap)
{
    struct Case
    {
        std::vector<int> rates;
        int cap;
        bool found;
        int rate;
    };
    // The rows fit one rule: the last listed rate that equals either the cap or 60 is taken. So 50
    // then 60 under a cap of 50 gives 60, while 60 then 50 gives 50. A rate merely below the cap
    // does not count: 75 alone under a cap of 85 is not found, and the rate is then 60.
    const Case cases[] = {
        {{60, 75, 85}, 85, true, 85},
        {{60, 75}, 85, true, 60},
        {{50, 60}, 50, true, 60},
        {{60, 50}, 50, true, 50},
        {{75}, 85, false, 60},
        {{}, 85, false, 60},
    };
    for (const Case& c : cases) {
        fake.list.clear();
        for (int r : c.rates)
            offer({r});
        // If the depth were ignored, this entry would turn both rows that expect no match under a
        // cap of 85 into matches.
        offer({85}, 1024, 768, 16);  // another depth never counts
        int rate = 0;
        EXPECT_EQ(PlatformTestDisplayResolution(1024, 768, 32, nullptr, &rate, c.cap), c.found) << c.cap;
        EXPECT_EQ(rate, c.rate) << c.cap;
    }
}

// The current mode is 1024 x 768 x 32 at 60 Hz.
TEST_F(DisplayModes, ChangeStrategiesAndTheirLogLines)
{
    struct Case
    {
        const char* name;
        std::vector<Win32DisplayMode> offered;
        Win32DisplayMode asked;
        // Decides whether the log names the monitor DP-1 or prints null for the device.
        bool withWindow;
        bool result;
        // The complete log in order; an extra, missing or moved line fails the case.
        std::vector<std::string> lines;
    };
    const std::string list60 = "1024x768x32-bit color (60 hertz)\n";
    const std::string list75 = "1024x768x32-bit color (75 hertz)\n";
    // The first strategy asks for the exact mode, the second drops the rate, the third sets depth
    // and size separately. The first two log a change call only when the list holds a matching
    // mode: at 85 Hz the first makes no call, and the second succeeds because size and depth equal
    // the current ones. For 800x600 the third gets past the depth, fails on the size and logs the
    // reset call; with 16 bits it stops at the depth and never tries the size. An empty list logs
    // no heading and no calls.
    const Case cases[] = {
        {"the current mode succeeds at once",
         {{1024, 768, 32, 60}, {1024, 768, 32, 75}},
         {1024, 768, 32, 60},
         true,
         true,
         {"DeviceNameForWindow: operating on monitor 'DP-1'\n", "Available screen modes for DP-1:\n", list60, list75,
          "ChangeDisplaySettingsEx( device=DP-1, width=1024, height=768, bitsPerPixel=32, frequency=60 )\n"}},
        {"a rate not offered falls through to the second strategy",
         {{1024, 768, 32, 60}, {1024, 768, 32, 75}},
         {1024, 768, 32, 85},
         false,
         true,
         {"Available screen modes for null:\n", list60, list75, "Failed trying to match w/h/depth/freq.\n",
          "ChangeDisplaySettingsEx( device=null, width=1024, height=768, bitsPerPixel=32 )\n"}},
        {"another offered rate is refused, then the size and depth are accepted",
         {{1024, 768, 32, 60}, {1024, 768, 32, 75}},
         {1024, 768, 32, 75},
         false,
         true,
         {"Available screen modes for null:\n", list60, list75,
          "ChangeDisplaySettingsEx( device=null, width=1024, height=768, bitsPerPixel=32, frequency=75 )\n",
          "ChangeDisplaySettingsEx failed.  Result=-2\n", "Failed trying to match w/h/depth/freq.\n",
          "ChangeDisplaySettingsEx( device=null, width=1024, height=768, bitsPerPixel=32 )\n"}},
        {"another size walks all three strategies",
         {{800, 600, 32, 60}, {1024, 768, 32, 60}},
         {800, 600, 32, 60},
         false,
         false,
         {"Available screen modes for null:\n", "800x600x32-bit color (60 hertz)\n", list60,
          "ChangeDisplaySettingsEx( device=null, width=800, height=600, bitsPerPixel=32, frequency=60 )\n",
          "ChangeDisplaySettingsEx failed.  Result=-2\n", "Failed trying to match w/h/depth/freq.\n",
          "ChangeDisplaySettingsEx( device=null, width=800, height=600, bitsPerPixel=32 )\n",
          "ChangeDisplaySettingsEx failed.  Result=-2\n", "Failed even without matching frequency.\n",
          "ChangeDisplaySettingsEx( bitsPerPixel=32 )\n", "ChangeDisplaySettingsEx( width=800, height=600 )\n",
          "ChangeDisplaySettings( 0, 0 )\n", "ChangeDisplaySettings() failed\n",
          "Failed even trying frequency and resolution separately.\n",
          "The video mode 800x600x32-bit color is not supported\n"}},
        {"another depth fails at the depth step",
         {{1024, 768, 16, 60}},
         {1024, 768, 16, 70},
         false,
         false,
         {"Available screen modes for null:\n", "1024x768x16-bit color (60 hertz)\n",
          "Failed trying to match w/h/depth/freq.\n",
          "ChangeDisplaySettingsEx( device=null, width=1024, height=768, bitsPerPixel=16 )\n",
          "ChangeDisplaySettingsEx failed.  Result=-2\n", "Failed even without matching frequency.\n",
          "ChangeDisplaySettingsEx( bitsPerPixel=16 )\n", "ChangeDisplaySettings() failed\n",
          "Failed even trying frequency and resolution separately.\n",
          "The video mode 1024x768x16-bit color is not supported\n"}},
        {"a mode not offered is not supported",
         {},
         {640, 480, 8, 60},
         false,
         false,
         {"Failed trying to match w/h/depth/freq.\n", "Failed even without matching frequency.\n",
          "Failed even trying frequency and resolution separately.\n",
          "The video mode 640x480x8-bit color is not supported\n"}},
    };
    for (const Case& c : cases) {
        // Replaces only the offered modes; the fake's current mode stays the same for all cases.
        fake.list = c.offered;
        TestLogCapture log(u"UiWin32");
        const Win32DisplayMode& m = c.asked;
        EXPECT_EQ(PlatformAttemptToChangeDisplayResolution(m.width, m.height, m.bitsPerPixel, m.refreshRate,
                                                           c.withWindow ? &window : nullptr),
                  c.result)
            << c.name;
        EXPECT_EQ(lines(log), c.lines) << c.name;
        // Failure lines are logged at the same priority as the others.
        for (const TestLogCapture::Line& l : log.lines)
            EXPECT_EQ(l.priority, 4) << c.name;
    }
}

TEST_F(DisplayModes, ReadingFunctions)
{
    offer({60, 75});
    int w = 0, h = 0, b = 0, r = 0;
    PlatformCurrentDisplayResolution(&w, &h, &b, &r, nullptr);
    // The fake's current and default modes differ in size and rate, so reading one in place of the
    // other would show.
    EXPECT_EQ((std::vector<int>{w, h, b, r}), (std::vector<int>{1024, 768, 32, 60}));
    PlatformDefaultDisplayResolution(&w, &h, &b, &r, nullptr);
    EXPECT_EQ((std::vector<int>{w, h, b, r}), (std::vector<int>{1280, 1024, 32, 75}));
    EXPECT_TRUE(PlatformIthDisplayResolution(1, &w, &h, &b, &r, nullptr));
    EXPECT_EQ(r, 75);
    // Two modes are offered, so the valid indexes are 0 and 1. Both 2 and -1 must be refused.
    EXPECT_FALSE(PlatformIthDisplayResolution(2, &w, &h, &b, &r, nullptr));
    EXPECT_FALSE(PlatformIthDisplayResolution(-1, &w, &h, &b, &r, nullptr));

    int x = 0, y = 0;
    EXPECT_TRUE(PlatformCurrentDisplayRect(&x, &y, &w, &h, nullptr));
    // The fake monitor starts at x 1280, so a rectangle that always began at 0, 0 would fail.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{1280, 0, 1024, 768}));

    TestLogCapture log(u"UiWin32");
    // An unreadable rectangle makes the function return false and log at priority 3, not at the 4
    // of the ordinary lines.
    fake.rectReadable = false;
    EXPECT_FALSE(PlatformCurrentDisplayRect(&x, &y, &w, &h, nullptr));
    EXPECT_TRUE(log.has(u"PlatformCurrentDisplayRect: GetMonitorInfo failed!\n", 3));
    fake.nameReadable = false;
    // Needs a real window: the name lookup, whose failure is expected here, is made on behalf of a
    // window.
    PlatformCurrentDisplayResolution(&w, &h, &b, &r, &window);
    EXPECT_TRUE(log.has(u"DeviceNameForWindow: GetMonitorInfo failed!\n", 3));
}

TEST_F(DisplayModes, ResetOnlyLogs)
{
    TestLogCapture log(u"UiWin32");
    PlatformResetDisplayResolution(nullptr);
    // Comparing the whole list shows that the reset logs this single line and nothing else.
    const std::vector<std::string> expected = {"ChangeDisplaySettings( 0, 0 )\n"};
    EXPECT_EQ(lines(log), expected);
    EXPECT_EQ(log.lines[0].priority, 4);
}

// What `xrandr -q` lists for the connected output: its name and the "WxH" of every mode line.
struct XrandrListing
{
    std::string output;
    std::vector<std::string> sizes;
    std::string current;
};

// Runs the tool and parses its text. If it cannot be started, or lists no connected output, the
// output name stays empty, which is what the caller tests.
XrandrListing RunXrandr()
{
    XrandrListing listing;
    OsChildProcess child;
    if (OsSpawnWithPipes({"xrandr", "-q"}, &child) != 0)
        return listing;
    std::string out;
    std::string err;
    int status = 0;
    const double deadline = OsMonotonicSeconds() + 20.0;
    // Both pipes are emptied while waiting, because a child that fills a pipe blocks on its next
    // write and would never exit.
    while (OsMonotonicSeconds() < deadline && !OsTryReapChild(child.pid, &status)) {
        DrainPipe(child.outFd, &out);
        DrainPipe(child.errFd, &err);
        OsSleepMilliseconds(2);
    }
    // Collects what the child wrote between the last drain in the loop and its exit. The error
    // text is not used, so it needs no second drain.
    DrainPipe(child.outFd, &out);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // The leading space matters: "disconnected" contains "connected" but not " connected". The
        // output's name is the text before the first space of such a line.
        if (line.find(" connected") != std::string::npos) {
            listing.output = line.substr(0, line.find(' '));
        } else if (!listing.output.empty() && line.rfind("   ", 0) == 0) {
            // A mode line is indented by three spaces, with the size as its first word and the
            // rates after it. An asterisk beside a rate marks the current mode.
            std::istringstream words(line);
            std::string size;
            words >> size;
            listing.sizes.push_back(size);
            if (line.find('*') != std::string::npos)
                listing.current = size;
        }
    }
    return listing;
}

// Spells a size as xrandr does, such as 1280x1024, so the two lists can be compared as strings.
// Rate and depth are left out.
std::string SizeOf(const Win32DisplayMode& m)
{
    return std::to_string(m.width) + "x" + std::to_string(m.height);
}

TEST(DisplayModesXvfb, RandrListingAndCurrentMode)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    const char* before = OsGetenv("DISPLAY");
    // Copied before the variable is changed, since the pointer from the environment may not
    // survive that. An unset variable is stored as an empty string.
    const std::string saved = before != nullptr ? before : "";
    // Must come before the child is started and the reader is used, so that both look at the same
    // Xvfb screen.
    OsSetenv("DISPLAY", xvfb.display().c_str());

    const XrandrListing listing = RunXrandr();
    ASSERT_FALSE(listing.output.empty()) << "xrandr listed no output";

    // This test does not use the fixture, so the real reader is in place and not the fake.
    PixDisplayModes* reader = Win32DefaultDisplayModes();
    std::string name;
    EXPECT_TRUE(reader->monitorName(nullptr, &name));
    EXPECT_EQ(name, listing.output);
    std::vector<std::string> sizes;
    for (const Win32DisplayMode& m : reader->modes(nullptr)) {
        sizes.push_back(SizeOf(m));
        EXPECT_EQ(m.bitsPerPixel, 32);  // the 24-bit visual reports 32 bits per pixel
    }
    // Compares order and repeats as well as the sizes themselves.
    EXPECT_EQ(sizes, listing.sizes);

    Win32DisplayMode current;
    ASSERT_TRUE(reader->currentMode(nullptr, &current));
    EXPECT_EQ(SizeOf(current), "1280x1024");
    EXPECT_EQ(SizeOf(current), listing.current);
    EXPECT_EQ(current.bitsPerPixel, 32);
    // The position starts at -1 so that the expected 0, 0 has to be written by the call.
    int x = -1, y = -1, w = 0, h = 0;
    EXPECT_TRUE(PlatformCurrentDisplayRect(&x, &y, &w, &h, nullptr));
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 1280, 1024}));

    // The screen's own mode is accepted; any other is refused.
    EXPECT_TRUE(PlatformAttemptToChangeDisplayResolution(1280, 1024, 32, current.refreshRate, nullptr));
    // Refused because it is not the current mode, whether or not the server lists that size.
    EXPECT_FALSE(PlatformAttemptToChangeDisplayResolution(1024, 768, 32, 60, nullptr));

    // An empty saved value means the variable is removed again, not set to an empty string.
    if (saved.empty())
        OsUnsetenv("DISPLAY");
    else
        OsSetenv("DISPLAY", saved.c_str());
}

}  // namespace
