#include "ChatLog/ChatLogManager.h"

#include "Env/PoxHashingEnvironment.h"
#include "Os/OsClock.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2026-03-14 15:09:26 UTC.
constexpr u64 kStart = 1773500966;
u64 gNow = kStart;
u64 FrozenCalendar()
{
    return gNow;
}

// A fresh folder below the temporary folder, removed with its contents.
struct TempFolder
{
    TempFolder()
        : path_(fs::temp_directory_path() / ("zamta-chatlog-" + std::to_string(OsMonotonicNanoseconds())))
    {
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(static_cast<char>(c));
    return out;
}

// The file-name stamp of a time as the C library formats local time.
std::string Stamp(u64 seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d.%H.%M.%S", &local);
    return text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kHeader = "<html><head><title>Chat History</title></head><body><table>\n";
const std::string kFooter = "</table></body></html>\n";

std::string Row(const std::string& name, const std::string& colour, const std::string& text)
{
    return "<tr><td><b>" + name + "</b></td><td><font color=#" + colour + ">" + text + "</font></td></tr>\n";
}

// Whether this process holds the file open.
bool OpenInProcess(const fs::path& path)
{
    const fs::path target = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path link = fs::read_symlink(entry.path(), error);
        if (!error && link == target)
            return true;
    }
    return false;
}

struct ChatLogRig
{
    explicit ChatLogRig(bool operate = true)
    {
        gNow = kStart;
        folder = root.path() / "ChatLogs";
        manager = NewChatLogManager(&FrozenCalendar);
        manager->setDirectory(Wide(folder.string()).c_str());
        manager->setEventQueue(vq.queue());
        manager->setEnvironment(env->environment());
        if (operate)
            manager->setRunMode(RunModeOperating);
    }
    ~ChatLogRig()
    {
        manager->deleteMe();
        env->deleteMe();
    }
    void stop() { manager->setRunMode(RunModeFrozen); }
    ChatLog* open(const std::u16string& name) { return manager->chatLogFactory()->newChatLog(name.c_str()); }

    TempFolder root;
    fs::path folder;
    VirtualQueue vq;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxChatLogManager* manager = nullptr;
};

TEST(ChatLogManager, TwoLogsWithinOneSecondGetConsecutiveNames)
{
    ChatLogRig rig;
    ChatLog* a = rig.open(u"Alice");
    ChatLog* b = rig.open(u"Alice");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The manager read the clock when made: both logs take the following seconds.
    EXPECT_EQ(Narrow(a->fileName()), (rig.folder / ("Alice." + Stamp(kStart + 1) + ".htm")).string());
    EXPECT_EQ(Narrow(b->fileName()), (rig.folder / ("Alice." + Stamp(kStart + 2) + ".htm")).string());
    EXPECT_TRUE(fs::is_regular_file(Narrow(a->fileName())));
    EXPECT_TRUE(fs::is_regular_file(Narrow(b->fileName())));
    gNow = kStart + 100;
    ChatLog* c = rig.open(u"Bob");
    EXPECT_EQ(Narrow(c->fileName()), (rig.folder / ("Bob." + Stamp(kStart + 100) + ".htm")).string());
}

TEST(ChatLogManager, ConversationNamesStayInsideTheFolder)
{
    struct Case
    {
        std::u16string name;
        std::string cleaned;
    };
    const Case cases[] = {
        {u"a:b:c", "abc"},
        {u"../x", "x"},
        {u"a/b\\c", "abc"},
        {u"..hidden", "hidden"},
        {u"tab\tand\nline", "tabandline"},
        {u"/etc/passwd", "etcpasswd"},
        {u"", "_"},
        {u"...", "_"},
    };
    ChatLogRig rig;
    for (const Case& c : cases) {
        ChatLog* log = rig.open(c.name);
        ASSERT_NE(log, nullptr) << c.cleaned;
        const fs::path path = Narrow(log->fileName());
        EXPECT_EQ(path.parent_path(), rig.folder) << c.cleaned;
        EXPECT_EQ(path.filename().string().substr(0, c.cleaned.size() + 1), c.cleaned + ".") << c.cleaned;
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    // Nothing was made outside the folder.
    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(rig.root.path()))
        outside.push_back(e.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"ChatLogs"});
}

TEST(ChatLogManager, WritesHeaderRowsAndFooterWithTagsTurnedToParens)
{
    ChatLogRig rig;
    ChatLog* log = rig.open(u"Chat");
    const fs::path path = Narrow(log->fileName());
    log->addLine(u"Ann", u"hello <b>there</b>", 0x12AB34);
    log->addLine(u"<Bo>", u"\u00E9t\u00E9 \U0001F600", 0xFF0000);
    rig.stop();
    const std::string expected = kHeader + Row("Ann", "12ab34", "hello (b>there(/b>") +
                                 Row("(Bo>", "ff0000", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80") + kFooter;
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(ChatLogManager, LogFilesAreReadableByTheOwnerOnly)
{
    ChatLogRig rig;
    ChatLog* log = rig.open(u"Private");
    const fs::perms perms = fs::status(Narrow(log->fileName())).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ChatLogManager, LongNamesAndTextsAreCutOnCharacterBoundaries)
{
    ChatLogRig rig;
    ChatLog* log = rig.open(u"Cut");
    const fs::path path = Narrow(log->fileName());
    // Two-byte characters: a name of 255 bytes at most and a text of 511 at most hold 127 and 255.
    log->addLine(std::u16string(200, u'\u00E9').c_str(), std::u16string(400, u'\u00E9').c_str(), 0);
    rig.stop();
    std::string name, text;
    for (int i = 0; i < 127; ++i)
        name += "\xC3\xA9";
    for (int i = 0; i < 255; ++i)
        text += "\xC3\xA9";
    const std::string full = Row(name, "000000", text);
    // The row itself is cut to 511 bytes, again on a character boundary.
    std::string row = full.substr(0, 511);
    while ((static_cast<unsigned char>(full[row.size()]) & 0xC0) == 0x80)
        row.pop_back();
    EXPECT_EQ(ReadFile(path), kHeader + row + kFooter);
}

// Runs of plain ASCII beside other characters, '<' anywhere in them, lone surrogates, and names
// cut at 255 bytes whether the last character is ASCII or not.
TEST(ChatLogManager, TextsMixingAsciiAndOtherCharactersAreWrittenAsUtf8)
{
    const std::string e = "\xC3\xA9";
    struct Case
    {
        std::u16string name, text;
        std::string name8, text8;
    };
    const std::vector<Case> cases = {
        {u"Ann", u"abcdefg\u00E9hijklmnop<q", "Ann", "abcdefg" + e + "hijklmnop(q"},
        {u"Ann", u"abcdefgh\u00E9ijklmnop<", "Ann", "abcdefgh" + e + "ijklmnop("},
        {u"Ann", u"<<<<<<<<<\u00E9<", "Ann", "(((((((((" + e + "("},
        {u"Ann", u"12345678\xD800" u"12345678\xDC00", "Ann", "12345678\xEF\xBF\xBD" "12345678\xEF\xBF\xBD"},
        {u"Ann", u"1234567\U0001F600" u"8", "Ann", "1234567\xF0\x9F\x98\x80" "8"},
        {std::u16string(300, u'n'), u"t", std::string(255, 'n'), "t"},
        {std::u16string(254, u'n') + u"\u00E9", u"t", std::string(254, 'n'), "t"},
        {std::u16string(253, u'n') + u"\u00E9x", u"t", std::string(253, 'n') + e, "t"},
    };
    ChatLogRig rig;
    ChatLog* log = rig.open(u"Mixed");
    const fs::path path = Narrow(log->fileName());
    std::string expected = kHeader;
    for (const Case& c : cases) {
        log->addLine(c.name.c_str(), c.text.c_str(), 0x0000FF);
        expected += Row(c.name8, "0000ff", c.text8);
    }
    rig.stop();
    EXPECT_EQ(ReadFile(path), expected + kFooter);
}

TEST(ChatLogManager, ClosedLogWrittenAtNextFlushAndClosedAtALaterEvent)
{
    ChatLogRig rig;
    ChatLog* log = rig.open(u"Later");
    const fs::path path = Narrow(log->fileName());
    log->addLine(u"Ann", u"one", 0x000000);
    log->close();
    EXPECT_EQ(ReadFile(path), "");
    rig.vq.advance(9.0);
    EXPECT_EQ(ReadFile(path), "");
    rig.vq.advance(1.0);
    const std::string expected = kHeader + Row("Ann", "000000", "one");
    // The writer thread puts the page on disk; bounded wait for it.
    for (int i = 0; i < 500 && ReadFile(path) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(OpenInProcess(path));
    rig.vq.advance(10.0);
    EXPECT_FALSE(OpenInProcess(path));
    rig.stop();
    // Closed before the manager stopped: no footer.
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(ChatLogManager, ManyLinesOverSeveralLogsArriveInOrder)
{
    ChatLogRig rig;
    std::vector<ChatLog*> logs;
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        logs.push_back(rig.open(Wide("Log" + std::to_string(i))));
        expected.push_back(kHeader);
    }
    for (int line = 0; line < 600; ++line) {
        const int which = line % 3;
        const std::string text = "line " + std::to_string(line) + std::string(line % 97, 'x');
        logs[which]->addLine(u"Writer", Wide(text).c_str(), 0x0A0B0C);
        expected[which] += Row("Writer", "0a0b0c", text);
        if (line % 50 == 0)
            rig.vq.advance(10.0);
    }
    std::vector<fs::path> paths;
    for (ChatLog* log : logs)
        paths.push_back(Narrow(log->fileName()));
    rig.stop();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(paths[i]), expected[i] + kFooter) << i;
}

TEST(ChatLogManager, LinesOfAManagerNeverStartedAreWrittenWhenItGoes)
{
    fs::path path;
    {
        ChatLogRig rig(false);
        ChatLog* log = rig.open(u"Idle");
        path = Narrow(log->fileName());
        log->addLine(u"A", u"b", 0x010203);
        rig.manager->deleteMe();
        rig.manager = NewChatLogManager(&FrozenCalendar);
        EXPECT_EQ(ReadFile(path), kHeader + Row("A", "010203", "b") + kFooter);
    }
}

TEST(ChatLogManager, UnopenableFileGivesNoLog)
{
    ChatLogRig rig;
    rig.manager->setDirectory(Wide((rig.root.path() / "missing" / "deeper").string()).c_str());
    EXPECT_EQ(rig.open(u"Nowhere"), nullptr);
}

void Touch(const fs::path& path, u64 mtime)
{
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() -
                                  std::chrono::seconds(static_cast<long long>(kStart - mtime)));
}

TEST(ChatLogManager, ExpiryCountsFromTheNewestLogAndDeletesOnlyOldLogFiles)
{
    constexpr u64 kDay = 86400;
    TempFolder root;
    const fs::path folder = root.path() / "ChatLogs";
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    // Times relative to a newest log 40 days old: expiry does not count from today.
    const u64 newest = kStart - 40 * kDay;
    Touch(folder / "newest.htm", newest);
    Touch(folder / "one.htm", newest - kDay);
    Touch(folder / "ten.htm", newest - 10 * kDay);
    Touch(folder / "notes.txt", newest - 30 * kDay);
    Touch(elsewhere / "target.htm", newest - 30 * kDay);
    fs::create_symlink(elsewhere / "target.htm", folder / "link.htm");
    fs::create_directory(folder / "old.htm");

    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setIntegerVariable(StringId(u"chatLogFileAgeMax"), 604800);
    PoxChatLogManager* manager = NewChatLogManager(&FrozenCalendar);
    manager->setDirectory(Wide(folder.string()).c_str());
    EXPECT_TRUE(fs::exists(folder / "ten.htm")) << "no environment yet";
    manager->setEnvironment(env->environment());
    EXPECT_TRUE(fs::exists(folder / "newest.htm"));
    EXPECT_TRUE(fs::exists(folder / "one.htm"));
    EXPECT_FALSE(fs::exists(folder / "ten.htm"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.htm"));
    EXPECT_TRUE(fs::exists(elsewhere / "target.htm"));
    EXPECT_TRUE(fs::is_directory(folder / "old.htm"));
    manager->deleteMe();
    env->deleteMe();
}

TEST(ChatLogManager, LongerAgeKeepsTheTenDayOldLog)
{
    constexpr u64 kDay = 86400;
    TempFolder root;
    const fs::path folder = root.path() / "ChatLogs";
    fs::create_directories(folder);
    Touch(folder / "newest.htm", kStart);
    Touch(folder / "ten.htm", kStart - 10 * kDay);
    Touch(folder / "forty.htm", kStart - 40 * kDay);
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setIntegerVariable(StringId(u"chatLogFileAgeMax"), 20 * kDay);
    PoxChatLogManager* manager = NewChatLogManager(&FrozenCalendar);
    manager->setEnvironment(env->environment());
    manager->setDirectory(Wide(folder.string()).c_str());
    EXPECT_TRUE(fs::exists(folder / "ten.htm"));
    EXPECT_FALSE(fs::exists(folder / "forty.htm"));
    manager->deleteMe();
    env->deleteMe();
}

} // namespace
