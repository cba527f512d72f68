// Desktop sounds through GStreamer into a fake audio sink: the project's sound files play to
// their end, and missing or unsafe names fail with a log line; the manager picks the files.
#include "UiQt/UiQtSound.h"
#include "Os/OsClock.h"
#include "UiWin32/Win32UiManager.h"
#include "PathRuleTree.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kSounds = std::string(ZAMTA_TEST_DATA_DIR) + "/../../../../resources/sounds";

// Waits (bounded) until nothing is playing.
bool Drain(UiQtSoundPlayer& player)
{
    const double deadline = OsMonotonicSeconds() + 10.0;
    while (player.reapFinished() > 0) {
        if (OsMonotonicSeconds() > deadline)
            return false;
        OsSleepMilliseconds(2);
    }
    return true;
}

TEST(QtSound, TheProjectsSoundsPlayToTheirEnd)
{
    UiQtSoundPlayer player(kSounds, "fakesink");
    player.playSoundFile("ding.wav");
    player.playSoundFile("start.wav");
    ASSERT_TRUE(Drain(player));
    EXPECT_EQ(player.finishedCount(), 2);
    EXPECT_EQ(player.failedCount(), 0);
}

TEST(QtSound, MissingAndUnsafeNamesFailWithALogLine)
{
    TestLogCapture log(u"UiWin32");
    UiQtSoundPlayer player(kSounds, "fakesink");
    player.playSoundFile("none.wav");
    player.playSoundFile("../sounds/ding.wav");
    player.playSoundFile("");
    ASSERT_TRUE(Drain(player));
    EXPECT_EQ(player.finishedCount(), 0);
    EXPECT_EQ(player.failedCount(), 3);
    int refused = 0, failed = 0;
    for (const auto& l : log.lines) {
        EXPECT_EQ(l.priority, 3);
        refused += l.message.rfind(u"UiQtSoundPlayer: refused the sound name", 0) == 0 ? 1 : 0;
        failed += l.message.rfind(u"UiQtSoundPlayer: playing failed: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(failed, 1);
}

int Lines(const TestLogCapture& log, const std::u16string& start)
{
    int n = 0;
    for (const auto& l : log.lines)
        n += l.message.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

// Sound names follow the one rule of names below a root: names that leave the folder are refused
// before anything is opened; names below it are found through links that stay inside, '\\' and
// other case.
TEST(QtSound, NamesFollowTheRuleOfNamesBelowARoot)
{
    PathRuleTree tree;
    std::filesystem::copy_file(kSounds + "/ding.wav", tree.root() / "Mixed" / "Ding.wav");
    UiQtSoundPlayer player(tree.root().string(), "fakesink");
    int failed = 0;
    for (const auto& n : tree.refused(false)) {
        TestLogCapture log(u"UiWin32");
        player.playSoundFile(PathRuleTree::Narrow(n.name).c_str());
        ASSERT_TRUE(Drain(player));
        EXPECT_EQ(player.failedCount(), ++failed) << n.what;
        EXPECT_EQ(Lines(log, u"UiQtSoundPlayer: refused the sound name"), 1) << n.what;
        EXPECT_EQ(Lines(log, u"UiQtSoundPlayer: playing failed"), 0) << n.what;
    }
    EXPECT_TRUE(tree.outsideUntouched());
    // The files below the root are text, not sound: they are opened and fail to play.
    for (const auto& t : PathRuleTree::taken()) {
        const std::string name = PathRuleTree::Narrow(t.name);
        TestLogCapture log(u"UiWin32");
        player.playSoundFile(name.c_str());
        ASSERT_TRUE(Drain(player));
        EXPECT_EQ(player.failedCount(), ++failed) << name;
        EXPECT_EQ(Lines(log, u"UiQtSoundPlayer: refused the sound name"), 0) << name;
        EXPECT_EQ(Lines(log, u"UiQtSoundPlayer: playing failed: "), 1) << name;
    }
    player.playSoundFile("mixed\\DING.WAV");
    ASSERT_TRUE(Drain(player));
    EXPECT_EQ(player.finishedCount(), 1);
    EXPECT_EQ(player.failedCount(), failed);
}

TEST(QtSound, TheManagerPlaysBeepAndNavigate)
{
    UiQtSoundPlayer player(kSounds, "fakesink");
    Win32SetUiSoundPlayer(&player);
    RecordingDesktop desktop;
    MyWin32UiManager manager(&desktop);
    manager.playDesktopSound(UiDesktopSoundIdBeep);
    manager.playDesktopSound(UiDesktopSoundIdNavigate);
    manager.playDesktopSound(2);
    Win32SetUiSoundPlayer(nullptr);
    ASSERT_TRUE(Drain(player));
    EXPECT_EQ(player.finishedCount(), 2);
}

}  // namespace
