// The platform services without a toolkit: wide-to-8-bit conversion with truncation, the browser
// launch through a stub xdg-open that records its arguments, the scroll-bar width and the text of
// the last system error.
#include "LogApi/Log.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "UiWin32/PixPlatformClipboard.h"
#include "UiWin32/Win32UiFunctions.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Results count the terminator, so "Café" in a buffer of 16 gives 5. Both conversion functions
// must agree on every row; only the checked one reports whether a default character was used and
// whether the text was cut.
TEST(WideCharToMultiByte, Cases)
{
    struct Case
    {
        const char16_t* text;
        int size;
        const char* expected;
        int result;
        bool usedDefault;
        bool truncated;
    };
    // The rows with a cut pin down the halving. With size 4 there is room for 3 characters: of 10
    // left, 5 is too long and 2 fits; of the 8 then left, 4 and 2 are too long and 1 fits, which
    // gives "012". The last row sets both flags, since its first character is replaced and its
    // tail is cut.
    const Case cases[] = {
        {u"Caf\u00E9", 16, "Caf\xE9", 5, false, false},
        {u"", 16, "", 1, false, false},
        {u"abc", 4, "abc", 4, false, false},  // exactly fits with the terminator
        // Non-Latin-1 characters (a surrogate pair as one) become the default character.
        {u"a\u20ACb\U0001F600c", 16, "a b c", 6, true, false},
        // Ten characters: the room left after the terminator is filled with halves of what remains.
        {u"0123456789", 6, "01234", 6, false, true},       // 5
        {u"0123456789", 8, "0123456", 8, false, true},     // 5, 2
        {u"0123456789", 10, "012345678", 10, false, true}, // 5, 2, 1, 1
        {u"0123456789", 4, "012", 4, false, true},         // 5 (too long), 2, 4 and 2 (too long), 1
        {u"0123456789", 2, "0", 2, false, true},
        {u"0123456789", 1, "", 1, false, true},
        {u"\u20AC123456789", 6, " 1234", 6, true, true},
    };
    for (const Case& c : cases) {
        const std::string name = NarrowText(c.text) + " in " + std::to_string(c.size);
        // No row may have a size above 16, the length of this buffer.
        char out[16];
        std::memset(out, 'x', sizeof out);
        // The flags start as the opposite of what is expected, so a call that leaves one unset
        // fails the row.
        bool usedDefault = !c.usedDefault;
        bool truncated = !c.truncated;
        EXPECT_EQ(PlatformWideCharToMultiByteChecked(out, c.text, c.size, &usedDefault, &truncated), c.result) << name;
        EXPECT_STREQ(out, c.expected) << name;
        EXPECT_EQ(usedDefault, c.usedDefault) << name;
        EXPECT_EQ(truncated, c.truncated) << name;
        // Filled again so that the second function cannot pass on bytes left by the first.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(PlatformWideCharToMultiByte(out, c.text, c.size), c.result) << name;
        EXPECT_STREQ(out, c.expected) << name;
    }
    // With size 0 there is no room even for the terminator: the result is 0 and the buffer stays
    // untouched.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(PlatformWideCharToMultiByte(out, u"abc", 0), 0);
    EXPECT_EQ(out[0], 'x');
}

// A folder holding a stub xdg-open, first on PATH while the test runs; the stub writes its
// arguments, one a line, into a file of the folder.
class StubBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("zamta-browser-" + std::to_string(OsMonotonicNanoseconds()));
        fs::create_directories(dir_);
        const fs::path stub = dir_ / "xdg-open";
        // The arguments go into args.tmp, which is then renamed, so whoever sees the record sees
        // it complete; the threaded test polls for it. The exit status is ZAMTA_STUB_EXIT, or 0
        // when that is unset.
        std::ofstream(stub) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                            << (dir_ / "args.tmp").string() << "\"\nmv \"" << (dir_ / "args.tmp").string()
                            << "\" \"" << record().string() << "\"\nexit ${ZAMTA_STUB_EXIT:-0}\n";
        fs::permissions(stub, fs::perms::owner_all);
        // The value is copied before PATH is set, as the returned pointer need not outlive a
        // change of the variable.
        const char* path = OsGetenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        // The old PATH stays behind the folder because the stub itself needs to find mv.
        OsSetenv("PATH", (dir_.string() + ":" + savedPath_).c_str());
    }
    void TearDown() override
    {
        OsSetenv("PATH", savedPath_.c_str());
        OsUnsetenv("ZAMTA_STUB_EXIT");
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path record() const { return dir_ / "args"; }

    // Gives an empty string when the stub has not run, as the stream then fails to open.
    std::string recorded() const
    {
        std::ifstream in(record());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::string savedPath_;
};

TEST_F(StubBrowser, RunsXdgOpenWithTheUrlAsItsOneArgument)
{
    TestLogCapture log(u"UiWin32");
    // The URL holds a space, a semicolon and $HOME: a shell reading it would split or expand it,
    // and the record would no longer be this single line.
    EXPECT_TRUE(Win32LaunchBrowserNow(u"https://example.org/a b?q=1;rm -rf $HOME", 20000));
    EXPECT_EQ(recorded(), "https://example.org/a b?q=1;rm -rf $HOME\n");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(StubBrowser, RefusesWhatIsNotAWebPage)
{
    const char16_t* refused[] = {u"file:///etc/passwd", u"-x", u"--help", u"javascript:alert(1)", u"", u"httpx://a"};
    for (const char16_t* url : refused) {
        // A new capture for each URL, so the line logged for an earlier one cannot satisfy the
        // check.
        TestLogCapture log(u"UiWin32");
        EXPECT_FALSE(Win32LaunchBrowserNow(url, 20000)) << NarrowText(url);
        EXPECT_TRUE(log.has(u"ThreadedLaunchBrowser: Error launching browser, refused a URL that is not http or "
                            u"https\n",
                            3))
            << NarrowText(url);
    }
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(StubBrowser, UrlsAreCutToTheBufferAndSchemesMatchInAnyCase)
{
    // 19 characters and 2,000 more make 2,019, of which 1,023 are passed on; the launch still
    // succeeds and the scheme keeps its capitals.
    std::u16string url = u"HTTP://example.org/";
    url.append(2000, u'a');
    EXPECT_TRUE(Win32LaunchBrowserNow(url.c_str(), 20000));
    const std::string args = recorded();
    EXPECT_EQ(args.size(), 1023u + 1u);  // 1,023 characters and the line end
    EXPECT_EQ(args.rfind("HTTP://example.org/aaa", 0), 0u);
}

TEST_F(StubBrowser, FailureOfXdgOpenIsLogged)
{
    // The launched stub inherits this variable, and its exit status comes back as the error number
    // in the log.
    OsSetenv("ZAMTA_STUB_EXIT", "3");
    TestLogCapture log(u"UiWin32");
    EXPECT_FALSE(Win32LaunchBrowserNow(u"http://example.org/", 20000));
    EXPECT_TRUE(log.has(u"ThreadedLaunchBrowser: Error launching browser, ShellExecute on xdg-open failed with "
                        u"error 3\n",
                        3));
}

TEST_F(StubBrowser, MissingXdgOpenIsLogged)
{
    // PATH is reduced to the folder alone, so that an xdg-open installed on the machine cannot be
    // found once the stub is removed.
    OsSetenv("PATH", dir_.string().c_str());
    fs::remove(dir_ / "xdg-open");
    TestLogCapture log(u"UiWin32");
    EXPECT_FALSE(Win32LaunchBrowserNow(u"http://example.org/", 20000));
    EXPECT_TRUE(log.has(u"ThreadedLaunchBrowser: Error launching browser, ShellExecute on xdg-open failed with "
                        u"error 2\n",
                        3));
}

TEST_F(StubBrowser, LaunchReturnsAtOnceAndRunsOnItsOwnThread)
{
    PlatformDefaultUiLaunchBrowser(u"https://example.org/threaded");
    // The deadline ends the wait if the launch never happens; the record is then empty and the
    // comparison fails.
    const double deadline = OsMonotonicSeconds() + 20.0;
    while (!fs::exists(record()) && OsMonotonicSeconds() < deadline)
        OsSleepMilliseconds(2);
    EXPECT_EQ(recorded(), "https://example.org/threaded\n");
}

TEST(PlatformServices, ScrollBarWidth)
{
    EXPECT_EQ(PlatformDefaultUiScrollBarWidth(), 16);
}

TEST(PlatformServices, LastErrorIsLoggedWithItsText)
{
    TestLogCapture log(u"UiWin32");
    // Set directly before the call, after the capture is built, because library calls in between
    // may change errno.
    errno = ENOENT;
    LogLastWindowsError();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 3);
    EXPECT_EQ(NarrowText(log.lines[0].message.c_str()),
              "Windows System Call failed: code 2: No such file or directory\n");
}

TEST(PlatformServices, WithoutToolkitThereIsNoClipboardAndNoButton)
{
    // The clipboard and the probe outlive this test, so the previous ones are kept and put back at
    // the end. With neither set, the calls return false or null.
    PixPlatformClipboard* previous = Win32SetPlatformClipboard(nullptr);
    WChar buffer[4];
    EXPECT_FALSE(PlatformPutTextIntoClipboard(u"a", true));
    EXPECT_FALSE(PlatformGetTextFromClipboard(buffer, 4));
    EXPECT_EQ(PlatformGetTextFromClipboardAllocate(), nullptr);
    Win32SetPlatformClipboard(previous);
    Win32MouseButtonsProbe probe = Win32SetMouseButtonsProbe(nullptr);
    EXPECT_FALSE(Win32AnyMouseButtonDown());
    Win32SetMouseButtonsProbe([] { return true; });
    EXPECT_TRUE(Win32AnyMouseButtonDown());
    Win32SetMouseButtonsProbe(probe);
}

}  // namespace
