// Crash-dump clean-up over fixture folders: expiry by count and by date, new reports renamed and
// counted in the fact, a report whose dump name is taken, and entries that are not regular files.
#include "Client/ClientCrashDumps.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the crash-dump clean-up on a temporary folder filled by each test, then checks which names
// remain, the returned count, the log and the fact sent. Files get explicit modification times
// built from these two constants, in seconds, so expiry does not depend on when the test writes
// them. Reports ending in .txt are the new crashes: they become dumps and are counted, while
// existing dumps are only kept or expired. The recording sender keeps what was sent, and the
// fixture removes the folder at the end.
constexpr s64 kNow = 1800000000;
constexpr s64 kDay = 86400;

struct RecordingFactSender final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    // Each call adds one entry to all three vectors, so the same index describes one fact. A
    // missing query or value is stored as an empty string to keep them in step, and the text is
    // copied because it is read after the call.
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        codes.push_back(type->factCode);
        doids.push_back(doid);
        const WChar* v = query != nullptr ? query->value(u"newCrashes") : nullptr;
        values.push_back(v != nullptr ? v : u"");
    }
    std::vector<u32> codes;
    std::vector<u64> doids;
    std::vector<std::u16string> values;
};

struct CrashDumpFixture : ::testing::Test
{
    CrashDumpFixture()
    {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zamta-crashdumps-XXXXXX";
        folder = mkdtemp(pattern);
    }
    ~CrashDumpFixture() override { fs::remove_all(folder); }

    void file(const std::string& name, s64 time, const std::string& content = "dump")
    {
        const fs::path path = fs::path(folder) / name;
        // The temporary stream is flushed and closed at the end of this statement. That has to
        // come before the time is set, since a later write would replace it with the current time.
        std::ofstream(path) << content;
        fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(time))));
    }
    // Returns a sorted set because a directory is listed in no particular order.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.insert(e.path().filename().string());
        return out;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(fs::path(folder) / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string folder;
    RecordingFactSender sender;
};

TEST_F(CrashDumpFixture, FourDumpsWithinADayLoseTheOldestByCount)
{
    file("crashdump_1.dmp", kNow - 4000);
    file("crashdump_2.dmp", kNow - 3000);
    file("CrashDump_3.dmp", kNow - 2000);
    // The four dumps lie within 3000 seconds, so only their number can expire one, and three stay.
    // The capitals in one name make no difference. The file below is far older but lacks the
    // prefix, so it is left alone.
    file("crashdump_4.dmp", kNow - 1000);
    file("other.dmp", kNow - kDay * 30);
    TestLogCapture log(u"Client");
    // The result counts new reports, not deletions: 0 here although one dump goes.
    EXPECT_EQ(MaybeCleanupCrashdumps(folder, &sender, 7, 0), 0);
    EXPECT_EQ(names(), (std::set<std::string>{"crashdump_2.dmp", "CrashDump_3.dmp", "crashdump_4.dmp", "other.dmp"}));
    EXPECT_TRUE(sender.codes.empty());
    EXPECT_TRUE(log.has(u"ClientApp::maybeCleanupCrashdumps(): Cleaned up 1 old crashdump files. We should try to "
                        u"crash less in the future.\n"));
}

TEST_F(CrashDumpFixture, TwoDumpsSixDaysApartLoseTheOlderByDate)
{
    // Two files are too few to expire by count, so the six days between them decide. The next test
    // keeps a pair four days apart.
    file("crashdump_old.dmp", kNow - 6 * kDay);
    file("crashdump_new.dmp", kNow);
    MaybeCleanupCrashdumps(folder, &sender, 7, 0);
    EXPECT_EQ(names(), (std::set<std::string>{"crashdump_new.dmp"}));
}

TEST_F(CrashDumpFixture, FewRecentDumpsStay)
{
    file("crashdump_a.dmp", kNow - 4 * kDay);
    file("crashdump_b.dmp", kNow);
    TestLogCapture log(u"Client");
    MaybeCleanupCrashdumps(folder, &sender, 7, 0);
    EXPECT_EQ(names().size(), 2u);
    const std::string line = "crashdump mtime min = " + std::to_string(kNow - 4 * kDay) + ", max = " +
                             std::to_string(kNow) + ", file count = 2\n";
    EXPECT_TRUE(log.has(std::u16string(line.begin(), line.end())));
}

TEST_F(CrashDumpFixture, NewReportIsRenamedAndCounted)
{
    file("crashdump_1.txt", kNow, "report");
    EXPECT_EQ(MaybeCleanupCrashdumps(folder, &sender, 1234, 0), 1);
    EXPECT_EQ(names(), (std::set<std::string>{"crashdump_1.dmp"}));
    EXPECT_EQ(read("crashdump_1.dmp"), "report");
    ASSERT_EQ(sender.codes.size(), 1u);
    EXPECT_EQ(sender.codes[0], 349u);
    // The id handed to the clean-up is passed on with the fact, and the count travels as text in
    // the query.
    EXPECT_EQ(sender.doids[0], 1234u);
    EXPECT_EQ(sender.values[0], u"1");
}

TEST_F(CrashDumpFixture, ReportWhoseDumpExistsIsDeletedAndTheDumpKept)
{
    file("crashdump_1.dmp", kNow, "the dump");
    // Renaming this report would replace the dump that already has the name, so the report is
    // dropped instead. It still counts as a new crash.
    file("crashdump_1.txt", kNow, "report");
    EXPECT_EQ(MaybeCleanupCrashdumps(folder, &sender, 1, 0), 1);
    EXPECT_EQ(names(), (std::set<std::string>{"crashdump_1.dmp"}));
    EXPECT_EQ(read("crashdump_1.dmp"), "the dump");
    ASSERT_EQ(sender.values.size(), 1u);
    EXPECT_EQ(sender.values[0], u"1");
}

TEST_F(CrashDumpFixture, DirectoriesAndLinksAreLeftAlone)
{
    fs::create_directory(fs::path(folder) / "crashdump_dir.txt");
    file("target.bin", kNow - 10 * kDay, "kept");
    fs::create_symlink(fs::path(folder) / "target.bin", fs::path(folder) / "crashdump_link.txt");
    // Nine days older than the next dump, so it expires, which shows that the odd entries did not
    // stop the clean-up.
    file("crashdump_1.dmp", kNow - 9 * kDay);
    file("crashdump_2.dmp", kNow);
    TestLogCapture log(u"Client");
    // Both .txt entries have a report's name, but neither a directory nor a link is counted or
    // renamed, and the link's target keeps its content.
    EXPECT_EQ(MaybeCleanupCrashdumps(folder, &sender, 1, 0), 0);
    EXPECT_EQ(names(), (std::set<std::string>{"crashdump_dir.txt", "crashdump_link.txt", "target.bin", "crashdump_2.dmp"}));
    EXPECT_EQ(read("target.bin"), "kept");
    EXPECT_TRUE(log.has(u"ClientApp::maybeCleanupCrashdumps(): file: " +
                        std::u16string(folder.begin(), folder.end()) + u"/crashdump_link.txt  is not a file\n"));
}

TEST_F(CrashDumpFixture, MissingFolderLogsAndStops)
{
    TestLogCapture log(u"Client");
    EXPECT_EQ(MaybeCleanupCrashdumps(folder + "/missing", &sender, 1, 0), 0);
    // Stops the test here if nothing was logged, because the next line reads the first entry.
    ASSERT_FALSE(log.lines.empty());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(log.lines[0].message.rfind(u"ClientApp::maybeCleanupCrashdumps(): ", 0), 0u);
}

}  // namespace
