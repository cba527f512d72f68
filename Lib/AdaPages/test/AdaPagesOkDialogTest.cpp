// The OK notices: layout by the message's height, the window types, OK and the frame's close
// request, a user whose domain ended, and the configured dialog closing on the return into the
// world.
#include "AdaPages/AdaPagesOkDialog.h"
#include "DialogScene.h"
#include "Gui/UiEventBuilder.h"
#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

// Opens OK notices through CreateTextOkWindow and through the configured PoxAdaPagesOkDialog, then
// plays user input into them by hand. Each test takes the newest window from the scene, calls that
// window's own user with a click or a close request, and reads back the geometry, the OK counter
// and whether the window is still listed as open. The dialog tests share a fixture that publishes
// a notifier in the environment before a dialog is made, since the dialog registers with it while
// it is being set up. Both kinds of notice are checked with the same three messages of growing
// length.
struct OkUser final : PixAdaPagesOkDialogUser
{
    void onAdaPagesOkDialogOk() override { ++oks; }
    int oks = 0;
};

// A notifier that, like the client's, tells a new notify the current state at once.
struct Notifier final : PixOutZamtaTransitionNotifier
{
    // The callback runs before the id is returned, so the dialog hears state 2 while it does not
    // yet know its id 5. It has to tell this call from a later one with the same state, which
    // closes it.
    int addTransitionNotify(PixOutZamtaTransitionNotify* n) override
    {
        notify = n;
        n->onOutZamtaTransition(state);
        return 5;
    }
    // Clearing the pointer lets a test see the deregistration itself. One notify is held at a
    // time: a second add would replace the first.
    void removeTransitionNotify(int id) override
    {
        removed.push_back(id);
        notify = nullptr;
    }
    int transitionState() override { return state; }
    PixOutZamtaTransitionNotify* notify = nullptr;
    std::vector<int> removed;
    int state = 2;
};

// The grid font gives 31 characters to a line of the 124-pixel message, 13 pixels high.
const struct
{
    const WChar* text;
    // The count at 31 characters a line: 46 characters need two lines and 77 need three, so the
    // message heights are 13, 26 and 39.
    int lines;
} kMessages[] = {{u"Saved.", 1},
                 {u"The file could not be saved: the disk is full.", 2},
                 {u"The file could not be saved: the disk is full. Free some space and try again.", 3}};

TEST(TextOkWindow, TheOkButtonSitsTwelvePixelsBelowTheMessage)
{
    DialogScene scene;
    for (const auto& m : kMessages) {
        CreateTextOkWindow(scene.manager(), u"Notice", m.text);
        PiGuiWindow* w = scene.last();
        const int h = 13 * m.lines;
        EXPECT_EQ((std::vector<int>{30, 6, 124, h}), DialogScene::rectAt(w, 0)) << m.lines;
        // The 12 is added to the message's height, not to its lower edge. With one line the
        // message covers 6 to 19, the button starts at 13 + 12 = 25 and ends at 46, and the inset
        // height is 13 + 34 = 47.
        EXPECT_EQ((std::vector<int>{64, h + 12, 48, 21}), DialogScene::rect(w, u"OkButton")) << m.lines;
        EXPECT_EQ((std::vector<int>{4, 6, 24, 24}), DialogScene::rectAt(w, 2)) << m.lines;
        EXPECT_EQ(h + 34, DialogScene::basic(w)->insetHeight()) << m.lines;
        EXPECT_EQ(172, DialogScene::basic(w)->width()) << m.lines;
        EXPECT_EQ(std::u16string(u"Notice"), DialogScene::basic(w)->titleBarText());
        // The notice closes itself on this request, so none stays open into the next pass.
        DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    }
}

// Whether a press on the window's page and a move drag the window.
bool Drags(PiGuiWindow* w)
{
    const std::vector<int> before = DialogScene::position(w);
    PiUiEventSink* sink = w->guiWindowUiRenderController()->myUiEventSink();
    // Events take viewport coordinates, so the offsets are added to the window's position before
    // the press. The move goes 10 right and 20 down, and the release ends the drag so that it
    // cannot run on into a later one.
    UiEvent press = UiEventBuilder::press(before[0] + 165, before[1] + 30);
    UiEvent move = UiEventBuilder::move(before[0] + 175, before[1] + 50);
    UiEvent release = UiEventBuilder::release(before[0] + 175, before[1] + 50);
    sink->onUiEvent(press);
    sink->onUiEvent(move);
    sink->onUiEvent(release);
    const std::vector<int> after = DialogScene::position(w);
    return after != before;
}

TEST(TextOkWindow, OnlyTheTexturedTypeIsDraggableAndAnUnknownTypeIsTakenAsIt)
{
    DialogScene scene;
    const struct
    {
        // Numbers outside 0 to 2 are logged and then behave as type 0, so 7 and -1 can be dragged.
        // Type 2 is logged as well but stays in place, as type 1 does.
        int type;
        bool draggable;
        bool logged;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {7, true, true}, {-1, true, true}};
    for (const auto& c : cases) {
        // A new capture for each case keeps the lines logged by one type from counting for the
        // next.
        TestLogCapture log(u"Ada");
        CreateTextOkWindow(scene.manager(), u"Notice", u"Saved.", c.type);
        PiGuiWindow* w = scene.last();
        EXPECT_EQ(c.draggable, Drags(w)) << c.type;
        EXPECT_EQ(c.logged, !log.lines.empty()) << c.type;
        DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    }
}

TEST(TextOkWindow, OkTellsTheUserAndClosesTheFrameCloseTellsNobody)
{
    DialogScene scene;
    OkUser user;
    CreateTextOkWindow(scene.manager(), u"Notice", u"Saved.", 0, &user);
    PiGuiWindow* w = scene.last();
    DialogScene::user(w)->onLeftClick(u"Picture", w);
    // The id is compared with its case: "okbutton" is ignored just like the id of another element.
    DialogScene::user(w)->onLeftClick(u"okbutton", w);
    EXPECT_EQ(0, user.oks);
    EXPECT_TRUE(scene.open(w));
    DialogScene::user(w)->onLeftClick(u"OkButton", w);
    EXPECT_EQ(1, user.oks);
    EXPECT_FALSE(scene.open(w));

    CreateTextOkWindow(scene.manager(), u"Notice", u"Saved.", 1, &user);
    w = scene.last();
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    // The count is still the 1 from the first notice, so the frame's close request shut the second
    // without a call.
    EXPECT_EQ(1, user.oks);
    EXPECT_FALSE(scene.open(w));
}

struct CountingUser final : PixAdaPagesOkDialogUser
{
    // The counter belongs to the test, so it can be read whatever has become of the user after its
    // domain ended.
    explicit CountingUser(int* oks) : oks_(oks) {}
    void onAdaPagesOkDialogOk() override { ++*oks_; }
    int* oks_;
};

TEST(TextOkWindow, AUserWhoseDomainEndedIsNotTold)
{
    DialogScene scene;
    int oks = 0;
    ObjectInOwnDomain<CountingUser> user(&oks);
    CreateTextOkWindow(scene.manager(), u"Notice", u"Saved.", 0, user.object);
    PiGuiWindow* w = scene.last();
    // The domain ends after the window has taken the user and before the click. The click must
    // then skip the call and still close the window.
    user.end();
    DialogScene::user(w)->onLeftClick(u"OkButton", w);
    EXPECT_EQ(0, oks);
    EXPECT_FALSE(scene.open(w));
}

// Members are destroyed in reverse order, so the user and the notifier go before the scene. A
// dialog left open at the end of a test would outlive both.
class OkDialog : public ::testing::Test
{
protected:
    void SetUp() override { scene.env()->setVariable(OutZamtaTransitionNotifierEnvName, &notifier, true); }
    // The caller deletes the dialog only if nothing else ended it: after OK or the return into the
    // world it goes by itself, and the pointer must not be used again.
    PoxAdaPagesOkDialog* make(const WChar* text)
    {
        PoxAdaPagesOkDialog* d = NewAdaPagesOkDialog();
        d->setUser(&user);
        d->setEnvironment(scene.env());
        d->setText(text);
        d->setTitle(u"Error");
        // This centres the 172 x 92 rectangle on the 800 x 600 viewport: (800 - 172) / 2 = 314 and
        // (600 - 92) / 2 = 254.
        d->setPosition(314, 254);
        d->setSize(172, 92);
        d->setRunMode(RunModeOperating);
        d->makeTopMost();
        return d;
    }
    DialogScene scene;
    Notifier notifier;
    OkUser user;
};

TEST_F(OkDialog, LaidOutInTheGivenRectangleAndTallerWithTheMessage)
{
    for (const auto& m : kMessages) {
        PoxAdaPagesOkDialog* d = make(m.text);
        PiGuiWindow* w = scene.last();
        const int inset = DialogScene::basic(w)->insetWidth();
        // The message spans the inset width: inset / 4 grid characters a line.
        const int length = static_cast<int>(std::u16string(m.text).size());
        // Division rounded up. The lines in kMessages hold for 124 pixels only, so they are
        // counted again here: an inset of 160 would give 40 characters a line, and 46 characters
        // (46 + 39) / 40 = 2 lines, 26 pixels.
        const int h = 13 * ((length + inset / 4 - 1) / (inset / 4));
        EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
        EXPECT_EQ(172, DialogScene::basic(w)->width());
        EXPECT_EQ((std::vector<int>{6, 6, inset, h}), DialogScene::rectAt(w, 0)) << m.lines;
        EXPECT_EQ((std::vector<int>{(inset - 48) / 2, h + 12, 48, 21}), DialogScene::rect(w, u"OkButtonId"));
        EXPECT_EQ(h + 34, DialogScene::basic(w)->insetHeight());
        d->deleteMe();
        EXPECT_FALSE(scene.open(w));
    }
    // Registered once per showing, removed on closing.
    EXPECT_EQ((std::vector<int>{5, 5, 5}), notifier.removed);
}

TEST_F(OkDialog, OkTellsTheUserAndTheDialogGoes)
{
    make(u"Disk full.");
    PiGuiWindow* w = scene.last();
    DialogScene::user(w)->onLeftClick(u"Other", w);
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_EQ(0, user.oks);
    // The dialog still answers OK after the frame's close request, which closes a text notice but
    // not this one.
    DialogScene::user(w)->onLeftClick(u"OkButtonId", w);
    EXPECT_EQ(1, user.oks);
    EXPECT_FALSE(scene.open(w));
    EXPECT_EQ((std::vector<int>{5}), notifier.removed);
}

TEST_F(OkDialog, TheReturnIntoTheWorldActsAsOkButNotTheCallAtRegistration)
{
    // The notifier tells state 2 at registration: the dialog stays.
    make(u"Disk full.");
    PiGuiWindow* w = scene.last();
    EXPECT_EQ(0, user.oks);
    EXPECT_TRUE(scene.open(w));
    notifier.notify->onOutZamtaTransition(1);
    EXPECT_TRUE(scene.open(w));
    // The same value was ignored during registration, so what counts is when the call comes, not a
    // change of state.
    notifier.notify->onOutZamtaTransition(2);
    EXPECT_EQ(1, user.oks);
    EXPECT_FALSE(scene.open(w));
    // The dialog deregistered from inside the callback, so a notifier must allow removal while it
    // is calling.
    EXPECT_EQ(nullptr, notifier.notify);
}

}  // namespace
