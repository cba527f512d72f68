// The first-generation manager: timer reads below the root path, the missing-file countdown,
// shared buffers per name and the table limits.
#include "Asset/PoAssetManager.h"
#include "AssetTestSupport.h"
#include "PathRuleTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One callback as the user saw it. The bytes are copied, so they can still be compared after the
// manager has dropped its buffer.
struct Heard
{
    AssetManagerRef* ref;
    std::string bytes;
};

class RecordingUser final : public PiAssetManagerUser
{
public:
    void onAssetLoaded(AssetManagerRef* ref, const void* data, u32 length) override
    {
        // Recorded before onHeard runs, because that hook may release the reference and, with the
        // last one, the buffer that data points into.
        heard.push_back({ref, std::string(static_cast<const char*>(data), length)});
        if (onHeard)
            onHeard(ref);
    }
    std::vector<Heard> heard;
    std::function<void(AssetManagerRef*)> onHeard;
};

// Gives each test a manager that is already running on a directory of its own. Files are real ones
// on disk, while time comes from the virtual queue, so nothing is read until run() moves the
// clock.
class AssetManagerTest : public ::testing::Test
{
protected:
    AssetManagerTest()
    {
        // The test's name is part of the directory name, so tests of this fixture that run side by
        // side under one seed do not share files.
        dir = std::filesystem::temp_directory_path() /
              ("zamta-am-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        m = NewAssetManager();
        m->setEventQueue(vq.queue());
        m->setRootPath(dir.u16string().c_str());
        m->setRunMode(3);
    }
    ~AssetManagerTest() override
    {
        // The manager goes before its root directory is removed, and before the queue and the user
        // it points to are destroyed as members.
        m->deleteMe();
        std::filesystem::remove_all(dir);
    }
    void put(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // One timer run.
    void run(int runs = 1)
    {
        // Moves the clock in separate steps of 0.25 s, one for each timer run, so a test can count
        // runs exactly.
        for (int i = 0; i < runs; ++i)
            vq.advance(0.25);
    }

    VirtualQueue vq;
    std::filesystem::path dir;
    PoAssetManager* m;
    RecordingUser user;
};

TEST_F(AssetManagerTest, TimerReadsTheFileAndTellsTheReference)
{
    put("sound/boom.wav", "BOOM");
    AssetManagerRef* ref = m->newReference(u"sound/boom.wav", &user);
    ASSERT_NE(ref, nullptr);
    // Taking a reference reads nothing; data() gives null until a timer run has loaded the file.
    EXPECT_EQ(m->data(ref, nullptr), nullptr);
    EXPECT_TRUE(user.heard.empty());
    run();
    ASSERT_EQ(user.heard.size(), 1u);
    EXPECT_EQ(user.heard[0].ref, ref);
    EXPECT_EQ(user.heard[0].bytes, "BOOM");
    u32 length = 0;
    ASSERT_NE(m->data(ref, &length), nullptr);
    EXPECT_EQ(length, 4u);
    // Told once only.
    run(3);
    EXPECT_EQ(user.heard.size(), 1u);
}

TEST_F(AssetManagerTest, ReferencesToOneNameShareTheBuffer)
{
    put("a.bin", "shared");
    AssetManagerRef* first = m->newReference(u"a.bin", &user);
    AssetManagerRef* second = m->newReference(u"a.bin", &user);
    ASSERT_NE(first, second);
    EXPECT_EQ(m->buffersInUse(), 1);
    EXPECT_EQ(m->referencesInUse(), 2);
    run();
    ASSERT_EQ(user.heard.size(), 2u);
    EXPECT_EQ(m->data(first, nullptr), m->data(second, nullptr));
    // A later reference to a loaded name is told on the next run without a new read.
    std::filesystem::remove(dir / "a.bin");
    // This is the third count on the same buffer, which therefore survives the first two releases
    // below and goes with the third.
    AssetManagerRef* third = m->newReference(u"a.bin", &user);
    run();
    ASSERT_EQ(user.heard.size(), 3u);
    EXPECT_EQ(user.heard[2].ref, third);
    EXPECT_EQ(user.heard[2].bytes, "shared");
    // The buffer goes with its last reference.
    m->releaseReference(first);
    m->releaseReference(second);
    EXPECT_EQ(m->buffersInUse(), 1);
    m->releaseReference(third);
    EXPECT_EQ(m->buffersInUse(), 0);
    EXPECT_EQ(m->referencesInUse(), 0);
    m->releaseReference(third);  // already released: ignored
    EXPECT_EQ(m->referencesInUse(), 0);
}

TEST_F(AssetManagerTest, MissingFileIsLookedForAgainAfterSixtyRuns)
{
    TestLogCapture log{u"Asset"};
    AssetManagerRef* ref = m->newReference(u"late.bin", &user);
    run();
    std::string path = (dir / "late.bin").string();
    EXPECT_EQ(log.count(u"tag=cb9a0902 Can't find file: "), 1);
    EXPECT_EQ(log.lines.back().priority, 2);
    put("late.bin", "here");
    // The first run failed and started the countdown. Through the next AssetManagerRetryRuns - 1
    // runs the file is there but is not looked for; the run after them reads it.
    run(AssetManagerRetryRuns - 1);
    EXPECT_TRUE(user.heard.empty());
    EXPECT_EQ(m->data(ref, nullptr), nullptr);
    run();
    ASSERT_EQ(user.heard.size(), 1u);
    EXPECT_EQ(user.heard[0].bytes, "here");
    EXPECT_EQ(log.count(u"Can't find file"), 1);
}

TEST_F(AssetManagerTest, NamesOutsideTheRootAreRefused)
{
    for (const char16_t* bad : {u"../x.bin", u"/etc/passwd", u"a/../../x.bin", u"..\\x.bin", u""})
        EXPECT_EQ(m->newReference(bad, &user), nullptr);
    // A refused name takes no slot in either table, so bad names cannot use up the limits.
    EXPECT_EQ(m->referencesInUse(), 0);
    EXPECT_EQ(m->buffersInUse(), 0);
}

// The same rule as every name below a root: refused by its text when the reference is taken, by
// its links when the file is read; names below the root, links that stay there and names in other
// case are read.
TEST(AssetManagerPaths, NamesLeavingTheRootAreNeverReadAndNamesBelowItAre)
{
    PathRuleTree tree;
    VirtualQueue vq;
    RecordingUser user;
    PoAssetManager* m = NewAssetManager();
    m->setEventQueue(vq.queue());
    m->setRootPath(tree.rootWide().c_str());
    m->setRunMode(3);
    TestLogCapture log{u"Asset"};
    for (const PathRuleTree::Name& name : tree.refused(false)) {
        AssetManagerRef* ref = m->newReference(name.name.c_str(), &user);
        vq.advance(0.25);
        // Either outcome counts as refused: a name rejected by its text yields no reference, while
        // a link yields one whose data stays null after the timer run.
        EXPECT_TRUE(ref == nullptr || m->data(ref, nullptr) == nullptr) << name.what;
        if (ref != nullptr)
            m->releaseReference(ref);
    }
    EXPECT_TRUE(user.heard.empty());
    EXPECT_EQ(log.count(u"Can't find file"), 3) << "the three links are refused when read";
    for (const PathRuleTree::Taken& taken : PathRuleTree::taken()) {
        // Emptied for each name, so the size of 1 below belongs to this reference alone.
        user.heard.clear();
        AssetManagerRef* ref = m->newReference(taken.name.c_str(), &user);
        ASSERT_NE(ref, nullptr);
        vq.advance(0.25);
        ASSERT_EQ(user.heard.size(), 1u);
        EXPECT_EQ(user.heard[0].bytes, taken.bytes);
        m->releaseReference(ref);
    }
    m->deleteMe();
    EXPECT_TRUE(tree.outsideUntouched());
}

TEST_F(AssetManagerTest, BufferTableLimitIsReported)
{
    TestLogCapture log{u"Asset"};
    for (int i = 0; i < AssetManagerMaxBuffers; ++i) {
        // Builds a distinct name for each index from i % 26 and i / 26: 0 gives fAA.bin, 25 gives
        // fZA.bin, 26 gives fAB.bin and 27 gives fBB.bin. Repeated names would share a buffer and
        // the table would not fill.
        std::u16string name = u"f";
        name += static_cast<char16_t>(u'A' + i % 26);
        name += static_cast<char16_t>(u'A' + i / 26);
        name += u".bin";
        ASSERT_NE(m->newReference(name.c_str(), &user), nullptr) << i;
    }
    EXPECT_EQ(m->buffersInUse(), AssetManagerMaxBuffers);
    EXPECT_EQ(m->newReference(u"one-more.bin", &user), nullptr);
    EXPECT_EQ(log.count(u"*\n*\n*\nAssetProblem!\n*\n*\n*\n"), 1);
    EXPECT_EQ(log.count(u"MaxAssetBuffers reached in AssetManager (sound or coll?)\n"), 1);
    // An existing name still gets a reference.
    EXPECT_NE(m->newReference(u"fAA.bin", &user), nullptr);
}

TEST_F(AssetManagerTest, ReferenceTableLimitIsReported)
{
    TestLogCapture log{u"Asset"};
    // One name throughout, so a single buffer is in use and the reference table is the one that
    // fills.
    for (int i = 0; i < AssetManagerMaxRefs; ++i)
        ASSERT_NE(m->newReference(u"same.bin", &user), nullptr) << i;
    EXPECT_EQ(m->newReference(u"same.bin", &user), nullptr);
    EXPECT_EQ(log.count(u"MaxAssetRefs reached in AssetManager (sound or coll?)\n"), 1);
    EXPECT_EQ(log.lines.back().priority, 4);
}

TEST_F(AssetManagerTest, StoppingReleasesEverythingAndTheTimer)
{
    put("a.bin", "x");
    AssetManagerRef* ref = m->newReference(u"a.bin", &user);
    // Leaving mode 3 drops the references and buffers before the first read, so the four runs that
    // follow have no one to tell.
    m->setRunMode(1);
    EXPECT_EQ(m->runMode(), 1);
    EXPECT_EQ(m->referencesInUse(), 0);
    EXPECT_EQ(m->buffersInUse(), 0);
    run(4);
    EXPECT_TRUE(user.heard.empty());
    // The old pointer is still passed in after the stop: the release is ignored and data() answers
    // null.
    m->releaseReference(ref);  // gone with the stop
    EXPECT_EQ(m->data(ref, nullptr), nullptr);
    // Started again, it works as before.
    m->setRunMode(3);
    m->newReference(u"a.bin", &user);
    run();
    EXPECT_EQ(user.heard.size(), 1u);
}

TEST_F(AssetManagerTest, UserMayReleaseWhileTold)
{
    put("a.bin", "x");
    // Each reference releases itself from inside its own callback. The second release is the last
    // one and frees the buffer while the manager is still in the run that tells its users, yet
    // both must be told.
    user.onHeard = [this](AssetManagerRef* r) { m->releaseReference(r); };
    m->newReference(u"a.bin", &user);
    m->newReference(u"a.bin", &user);
    run();
    EXPECT_EQ(user.heard.size(), 2u);
    EXPECT_EQ(m->buffersInUse(), 0);
}

} // namespace
