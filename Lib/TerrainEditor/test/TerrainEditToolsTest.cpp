// Session file names, and the developer tools run as real perl scripts in a temporary installation.
#include "TerrainEditor/TerrainEditTools.h"

#include "VirtualClock.h"

#include "EventApi/PoEventScheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(TerrainSessionFileName, IdsFromNames)
{
    struct Case
    {
        const char16_t* name;
        bool valid;
        u64 id;
    };
    // The ending must match to its last character, so "tes2-10" is refused. The largest 64-bit
    // number is a valid id, and one more is refused instead of wrapping round to 0.
    const Case cases[] = {
        {u"builder_1234.tes2-1", true, 1234},
        {u"1234.tes2-1", true, 1234},
        {u"1234.tes2-10", false, 0},
        {u"1234.txt", false, 0},
        {u"a_b_77.tes2-1", false, 0},  // the number follows the first '_'
        {u"x_.tes2-1", false, 0},
        {u".tes2-1", false, 0},
        {u"18446744073709551615.tes2-1", true, 18446744073709551615ull},
        {u"18446744073709551616.tes2-1", false, 0},
    };
    for (const Case& c : cases) {
        u64 id = 0;
        EXPECT_EQ(TerrainSessionIdFromFileName(c.name, &id), c.valid) << std::string(c.name, c.name + 4);
        // For a refused name only the result is checked, not what the id was left at.
        if (c.valid)
            EXPECT_EQ(id, c.id);
    }
    EXPECT_EQ(TerrainSessionFileName(1234), "1234.tes2-1");
    EXPECT_EQ(TerrainSessionFileName(18446744073709551615ull), "18446744073709551615.tes2-1");
}

class TerrainEditToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed and the fixture's address go into the name to keep test runs from sharing a
        // folder.
        top = std::filesystem::temp_directory_path() / ("k136tools" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + std::to_string(reinterpret_cast<uintptr_t>(this)));
        // The tools are looked for from the root passed in: two levels above install/bin, then in
        // Tool.
        root = top / "install" / "bin";
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(top / "Tool");
    }
    void TearDown() override { std::filesystem::remove_all(top); }

    void script(const char* name, const std::string& body)
    {
        // The stream is a temporary and closes at the end of the statement, so the script is
        // complete before perl reads it. A second call with the same name replaces the script.
        std::ofstream(top / "Tool" / name) << body;
    }
    std::string read(const char* name)
    {
        std::ifstream in(top / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path top, root;
};

TEST_F(TerrainEditToolsTest, SaveCheckAnswers)
{
    // This opening part makes the script write down its first argument, which shows the file name
    // the tool was given.
    const std::string argWriter = "open(my $f, '>', '" + (top / "arg.txt").string() + "'); print $f $ARGV[0]; close $f;\n";
    // Exit code 0 refuses the save and 1 allows it, the reverse of the usual meaning of success.
    script("CanSaveTerrain.pl", argWriter + "exit 0;\n");
    EXPECT_FALSE(TerrainCanSaveSession(root.string(), 1234));
    EXPECT_EQ(read("arg.txt"), "1234.tes2-1");
    script("CanSaveTerrain.pl", argWriter + "exit 1;\n");
    EXPECT_TRUE(TerrainCanSaveSession(root.string(), 99));
    EXPECT_EQ(read("arg.txt"), "99.tes2-1");
    // A tool that runs past the limit is ended; the session may be saved.
    script("CanSaveTerrain.pl", "sleep 30; exit 0;\n");
    EXPECT_TRUE(TerrainCanSaveSession(root.string(), 5, 0.3));
    std::filesystem::remove(top / "Tool" / "CanSaveTerrain.pl");
    // Without the tool nothing can refuse, so the save is allowed.
    EXPECT_TRUE(TerrainCanSaveSession(root.string(), 5));
}

TEST_F(TerrainEditToolsTest, CopyRunsWithoutWaitingAndIsReaped)
{
    VirtualClock clock;
    PoEventScheduler* scheduler = NewEventScheduler();
    scheduler->setTimeClock(&clock);
    // The default queue is shared by the whole process. It is put back before the scheduler is
    // deleted, or later users would be left with a dead queue.
    PiEventQueue* previous = DefaultEventQueue();
    SetDefaultEventQueue(scheduler->eventQueue());
    script("CopyTerrainToSrc.pl",
           "open(my $f, '>', '" + (top / "copied.txt").string() + "'); print $f $ARGV[0]; close $f; exit 3;\n");
    TerrainCopySessionToSource(root.string(), 4321);
    scheduler->run();  // until the child's exit is collected
    // The script closes its file before it exits, so once the exit is collected the text is
    // complete. Its exit code 3 changes nothing here.
    EXPECT_EQ(read("copied.txt"), "4321.tes2-1");
    SetDefaultEventQueue(previous);
    scheduler->deleteMe();
}

}  // namespace
