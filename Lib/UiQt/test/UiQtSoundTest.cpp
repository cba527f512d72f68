// Desktop sounds through GStreamer into a fake audio sink: the project's sound files play to
// their end, and missing or unsafe names fail with a log line; the manager picks the files.
#include "UiQt/UiQtSound.h"
#include "Os/OsClock.h"
#include "UiWin32/Win32UiManager.h"
#include "RecordingNativeDesktop.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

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
