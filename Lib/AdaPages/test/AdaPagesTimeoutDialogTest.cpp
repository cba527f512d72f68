// The time-out dialog: the count shown second by second on the event queue's clock, the expiry a
// second after 0, OK during the count, deletion removing its event, and its look at 15.
#include "AdaPages/AdaPagesTimeoutDialog.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DialogScene.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

namespace {

// Runs the time-out dialog against a virtual clock: time passes only when a test advances the
// scene's queue, so each second can be checked on both sides of its edge. The fixture configures a
// dialog, starts it and remembers its window; tests then read the number at the end of the message
// and the calls the user received. Neither OK nor expiry closes the dialog, so each test deletes
// it itself.
_dataDrivenSprintfHandle* Format()
{
    // Being static, the handle is registered at the first call only and then shared by all tests
    // in this file.
    static _dataDrivenSprintfHandle* handle =
        RegisterDataDrivenSprintfHandle(u"Keep this display mode? Seconds left: $numSecs", u"numSecs=%d");
    return handle;
}

struct TimeoutUser final : PixAdaPagesTimeoutDialogUser
{
    void onAdaPagesTimeoutDialogExpired() override { seen.push_back("expired"); }
    void onAdaPagesTimeoutDialogOk() override { seen.push_back("ok"); }
    // Both calls go into one list, so their order can be checked as well as their number.
    std::vector<std::string> seen;
};

class TimeoutDialog : public ::testing::Test
{
protected:
    // Setting the run mode comes last because it starts the dialog with the values given so far;
    // the window can be read from the scene only after that.
    PoxAdaPagesTimeoutDialog* make(double seconds, PixAdaPagesTimeoutDialogUser* who)
    {
        PoxAdaPagesTimeoutDialog* d = NewAdaPagesTimeoutDialog();
        d->setEnvironment(scene.env());
        d->setNumSecs(seconds);
        d->setTitle(u"Display");
        d->setUser(who);
        d->setMessageFormat(Format());
        d->setSize(172, 92);
        d->setPosition(314, 254);
        d->setRunMode(RunModeOperating);
        window = scene.last();
        return d;
    }
    // The number at the end of the message (the page's first element).
    std::string shown()
    {
        PiGuiElementText* message = DialogScene::textAt(window, 0);
        const std::string text = message != nullptr ? NarrowText(message->textValue()) : "";
        // Without a space rfind gives npos, and npos + 1 wraps to 0, so the whole text is
        // returned. A missing message therefore gives an empty string and a failed comparison, not
        // an exception.
        return text.substr(text.rfind(' ') + 1);
    }

    DialogScene scene;
    TimeoutUser user;
    PiGuiWindow* window = nullptr;
};

TEST_F(TimeoutDialog, CountsFromFifteenToZeroAndExpiresAfterSixteenSeconds)
{
    // The fraction is dropped, not rounded: 15.9 starts at 15.
    PoxAdaPagesTimeoutDialog* d = make(15.9, &user);
    EXPECT_EQ("15", shown());
    for (int s = 14; s >= 0; --s) {
        scene.vq.advance(0.5);
        // Half a second in, the old number must still stand. In the first pass 15 is shown at 0.5
        // and 14 at 1.0; the last pass reaches 0 at 15 seconds.
        EXPECT_EQ(std::to_string(s + 1), shown());
        scene.vq.advance(0.5);
        EXPECT_EQ(std::to_string(s), shown());
    }
    // The 0 stays for a full second, so expiry comes at 15 + 1 = 16 seconds and not when 0
    // appears.
    scene.vq.advance(0.99);
    EXPECT_TRUE(user.seen.empty());
    scene.vq.advance(0.01);
    EXPECT_EQ((std::vector<std::string>{"expired"}), user.seen);
    // Nothing follows.
    scene.vq.advance(5);
    EXPECT_EQ(1u, user.seen.size());
    // Expiry only tells the user; the window stays until its owner deletes the dialog.
    EXPECT_TRUE(scene.open(window));
    d->deleteMe();
    EXPECT_FALSE(scene.open(window));
}

TEST_F(TimeoutDialog, ZeroSecondsShowsZeroAndExpiresAfterOne)
{
    // The extra second applies here too, so the user is never told from within make().
    PoxAdaPagesTimeoutDialog* d = make(0, &user);
    EXPECT_EQ("0", shown());
    scene.vq.advance(0.99);
    EXPECT_TRUE(user.seen.empty());
    scene.vq.advance(0.01);
    EXPECT_EQ((std::vector<std::string>{"expired"}), user.seen);
    d->deleteMe();
}

TEST_F(TimeoutDialog, OkDuringTheCountIsToldAndTheCountGoesOn)
{
    PoxAdaPagesTimeoutDialog* d = make(3, &user);
    scene.vq.advance(1);
    DialogScene::user(window)->onLeftClick(u"OkButtonId", window);
    DialogScene::user(window)->onLeftClick(u"okbuttonid", window);
    // The three inputs give two ok calls, and none of them closes the window or stops the clock.
    DialogScene::user(window)->onGuiWindowRequestDestroy(window);
    EXPECT_EQ((std::vector<std::string>{"ok", "ok"}), user.seen);
    EXPECT_TRUE(scene.open(window));
    scene.vq.advance(1);
    EXPECT_EQ("1", shown());
    scene.vq.advance(1);
    EXPECT_EQ("0", shown());
    scene.vq.advance(1);
    // Started at 3 the dialog expires after four seconds: one passed before the clicks and three
    // after.
    EXPECT_EQ((std::vector<std::string>{"ok", "ok", "expired"}), user.seen);
    d->deleteMe();
}

TEST_F(TimeoutDialog, DeletingWhileCountingRemovesItsEvent)
{
    PoxAdaPagesTimeoutDialog* d = make(2, &user);
    scene.vq.advance(1);
    d->deleteMe();
    EXPECT_FALSE(scene.open(window));
    // An event left in the queue would later run for a deleted dialog, so the dialog must take it
    // out itself.
    EXPECT_TRUE(scene.vq.queue()->isEmpty());
    scene.vq.advance(10);
    EXPECT_TRUE(user.seen.empty());
}

struct CountingUser final : PixAdaPagesTimeoutDialogUser
{
    // Both calls raise one counter owned by the test, which stays readable after the user's domain
    // has ended.
    explicit CountingUser(int* calls) : calls_(calls) {}
    void onAdaPagesTimeoutDialogExpired() override { ++*calls_; }
    void onAdaPagesTimeoutDialogOk() override { ++*calls_; }
    int* calls_;
};

TEST_F(TimeoutDialog, AUserWhoseDomainEndedIsNotToldAndTheCountRunsOut)
{
    int calls = 0;
    ObjectInOwnDomain<CountingUser> gone(&calls);
    PoxAdaPagesTimeoutDialog* d = make(1, gone.object);
    gone.end();
    DialogScene::user(window)->onLeftClick(u"OkButtonId", window);
    scene.vq.advance(1);
    scene.vq.advance(1);
    EXPECT_EQ(0, calls);
    // The first second brings the count to 0 and the second ends it. An empty queue shows that the
    // count ran to its end without a user and scheduled nothing more.
    EXPECT_TRUE(scene.vq.queue()->isEmpty());
    d->deleteMe();
}

// The message on the window colour with the OK button centred below it, at 15 seconds.
TEST_F(TimeoutDialog, LooksAsDrawnAtFifteen)
{
    PoxAdaPagesTimeoutDialog* d = make(15, &user);
    // These are upper limits: page() lowers them to the real page size, and the comparison uses
    // the lowered values.
    int width = 400, height = 400;
    const std::vector<u8> page = DialogScene::page(window, width, height);
    EXPECT_EQ("", CompareWithGolden(page, width, height, "timeout_15"));
    // At 9 the message is a cell shorter (the grid font draws every character as one cell).
    for (int i = 0; i < 6; ++i)
        scene.vq.advance(1);
    {
        // Six seconds on, the count is 15 - 6 = 9, one digit instead of two. The size from the
        // first picture is passed in again, so both are cropped alike.
        const std::vector<u8> picture = DialogScene::page(window, width, height);
        EXPECT_NE("", DialogScene::DiffersFromGolden(picture, width, height, "timeout_15"));
    }
    d->deleteMe();
}

}  // namespace
