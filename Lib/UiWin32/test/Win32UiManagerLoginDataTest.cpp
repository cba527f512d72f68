#include "Tbuf/PoTbufChain.h"
#include "UiWin32/Win32UiManager.h"
#include "Os/OsClock.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RecordingDataSink final : public PiUiDynamicDataSink
{
public:
    std::vector<std::pair<std::u16string, std::u16string>> received;  // text, path
    void onDynamicData(PoTbufChain* chain, const WChar* path) override
    {
        std::u16string text(TbufChainLength(chain) / 2, u'\0');
        std::vector<u8> bytes(TbufChainLength(chain));
        if (!bytes.empty())
            chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<WChar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        received.emplace_back(text, path);
        TbufChainDelete(chain, __FILE__, __LINE__);
    }
};

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class LoginDataTest : public ::testing::Test
{
protected:
    RecordingDesktop desktop;
    MyWin32UiManager manager{&desktop};
    RecordingDataSink sink;
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zamta-login-" + std::to_string(OsMonotonicNanoseconds()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    bool execute(const std::string& path)
    {
        const std::u16string command = u"open " + Widen(path);
        return manager.onWin32DdeMessage({Win32DdeMessageExecute, u"topic", command.c_str()});
    }
};

bool HasLine(const TestLogCapture& log, int priority, const std::u16string& text)
{
    for (const auto& l : log.lines) {
        if (l.priority == priority && l.message.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

TEST_F(LoginDataTest, HeldUntilOperatingAndTheFirstSink)
{
    TestLogCapture log(u"UiWin32");
    const std::string path = write("a.vud", "user=\xC3\xA9t\xC3\xA9\n");
    EXPECT_TRUE(execute(path));
    EXPECT_TRUE(manager.hasPendingData());
    EXPECT_TRUE(HasLine(log, 4, u"not passing file data to sink since not operating"));
    manager.setRunMode(RunModeOperating);
    EXPECT_TRUE(HasLine(log, 4, u"not passing file data to sink since no sink specified"));
    RecordingDataSink second;
    manager.setDynamicDataSink(&sink, u"login");
    manager.setDynamicDataSink(&second, u"other");
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].first, u"user=\u00E9t\u00E9\n");
    EXPECT_EQ(sink.received[0].second, Widen(path));
    EXPECT_FALSE(manager.hasPendingData());
    // The first sink stays the default; suspended delivery waits for the resume.
    manager.onSystemSuspend();
    EXPECT_TRUE(execute(path));
    EXPECT_TRUE(HasLine(log, 4, u"not passing file data to sink since the system is suspended"));
    manager.onSystemResume();
    EXPECT_EQ(sink.received.size(), 2u);
    EXPECT_TRUE(second.received.empty());
}

TEST_F(LoginDataTest, RefusedFiles)
{
    manager.setRunMode(RunModeOperating);
    manager.setDynamicDataSink(&sink, u"login");
    const std::string target = write("target.vud", "user=x\n");
    fs::create_symlink(target, dir / "link.vud");
    ASSERT_EQ(mkfifo((dir / "fifo.vud").c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        std::string path;
        const char16_t* line;
    };
    const Case cases[] = {
        {"missing", (dir / "none.vud").string(), u"error opening file"},
        {"80,000 bytes", write("big.vud", std::string(80000, 'a')), u"didn't reach eof"},
        {"overlong UTF-8", write("bad1.vud", "a\xC0\x80"), u"error doing ConvertUtf8ToUcs2"},
        {"stray byte", write("bad2.vud", "a\xFF"), u"error doing ConvertUtf8ToUcs2"},
        {"cut sequence", write("bad3.vud", "a\xE2\x82"), u"error doing ConvertUtf8ToUcs2"},
        {"empty", write("empty.vud", ""), u"error doing ConvertUtf8ToUcs2"},
        {"symbolic link", (dir / "link.vud").string(), u"error opening file"},
        {"FIFO", (dir / "fifo.vud").string(), u"error opening file"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"UiWin32");
        EXPECT_FALSE(execute(c.path)) << c.name;
        EXPECT_TRUE(HasLine(log, 3, c.line)) << c.name;
        EXPECT_TRUE(HasLine(log, 3, u"had no data, or data was corrupt")) << c.name;
    }
    EXPECT_TRUE(sink.received.empty());
    // The largest file taken, and a command without a path.
    EXPECT_TRUE(execute(write("max.vud", std::string(79999, 'b'))));
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].first.size(), 79999u);
    EXPECT_FALSE(manager.onWin32DdeMessage({Win32DdeMessageExecute, u"topic", u"nopath"}));
    TestLogCapture log(u"UiWin32");
    EXPECT_TRUE(manager.onWin32DdeMessage({2, u"topic", u"open x"}));
    EXPECT_TRUE(HasLine(log, 4, u"safely ignoring message of type 2"));
}

TEST_F(LoginDataTest, LogHoldsTheFingerprintNeverTheData)
{
    TestLogCapture log(u"UiWin32");
    manager.setRunMode(RunModeOperating);
    manager.setDynamicDataSink(&sink, u"login");
    const std::string path = write("secret.vud", "password=Secr3tValue\n");
    EXPECT_TRUE(execute(path));
    // sha256sum of the file: 412f9bf2018aa2f9...
    EXPECT_TRUE(HasLine(log, 4, u": 21 bytes, sha256 412f9bf2018aa2f9"));
    for (const auto& l : log.lines)
        EXPECT_EQ(l.message.find(u"Secr3t"), std::u16string::npos) << std::string(l.message.begin(), l.message.end());
    ASSERT_EQ(sink.received.size(), 1u);
    EXPECT_EQ(sink.received[0].first, u"password=Secr3tValue\n");
}

}  // namespace
