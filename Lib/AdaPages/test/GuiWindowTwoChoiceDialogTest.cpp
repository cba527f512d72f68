// The two-choice dialog: placement, layout by the message's height, the choices reported, the
// frame's close request, a failing user, and its look.
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "DialogScene.h"
#include "Fid/FidExceptFilter.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

namespace {

// Keeps the choices in the order they arrive, repeats included.
struct Choices final : PiGuiWindowTwoChoiceDialogUser
{
    void onGuiWindowTwoChoiceDialogChoice(int choice) override { seen.push_back(choice); }
    std::vector<int> seen;
};

TEST(TwoChoiceDialog, CentredOnTheViewportWhenNoPositionIsGiven)
{
    DialogScene scene;
    Choices user;
    // Both captions are null and both coordinates negative, so the dialog chooses all four itself.
    PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), &user, u"Title", u"Sure?", nullptr, nullptr, -1, -1);
    ASSERT_NE(nullptr, d);
    PiGuiWindow* w = scene.last();
    // (800 - 172) / 2 and (600 - 92) / 2.
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
    d->deleteMe();

    // Only the negative coordinate is centred.
    d = CreateTwoChoiceDialog(scene.env(), &user, u"Title", u"Sure?", nullptr, nullptr, 20, -3);
    EXPECT_EQ((std::vector<int>{20, 254}), DialogScene::position(scene.last()));
    d->deleteMe();
    // An odd remainder rounds down: (301 - 172) / 2 is 64.
    scene.viewport.width = 301;
    d = CreateTwoChoiceDialog(scene.env(), &user, u"Title", u"Sure?", nullptr, nullptr, -1, 7);
    EXPECT_EQ((std::vector<int>{64, 7}), DialogScene::position(scene.last()));
    d->deleteMe();
}

TEST(TwoChoiceDialog, ButtonsSitNinePixelsBelowTheMessageWhateverItsHeight)
{
    DialogScene scene;
    Choices user;
    // The grid font makes a line 13 pixels high (the 13-point font of the dialogs).
    const struct
    {
        const WChar* message;
        int lines;
    } cases[] = {{u"Sure?", 1},
                 {u"A message of forty-five characters, two lines", 2},
                 {u"A message long enough to wrap twice in the 124 pixels: eighty units", 3}};
    for (const auto& c : cases) {
        PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), &user, u"T", c.message);
        PiGuiWindow* w = scene.last();
        const int h = 13 * c.lines;
        // The message is found by its index among the elements, the buttons by their ids.
        EXPECT_EQ((std::vector<int>{18, 6, 124, h}), DialogScene::rectAt(w, 0)) << c.lines;
        EXPECT_EQ((std::vector<int>{10, h + 9, 48, 21}), DialogScene::rect(w, u"Button1")) << c.lines;
        EXPECT_EQ((std::vector<int>{112, h + 9, 48, 21}), DialogScene::rect(w, u"Button2")) << c.lines;
        EXPECT_EQ(h + 34, DialogScene::basic(w)->insetHeight()) << c.lines;
        EXPECT_EQ(172, DialogScene::basic(w)->insetWidth()) << c.lines;
        d->deleteMe();
    }
}

// Button1 reports 0, Button2 reports 1 and any other id tried here reports -1. The close request
// reports 1, the same as Button2, so a user cannot tell the two apart.
TEST(TwoChoiceDialog, EveryPressIsReportedAndTheWindowStaysUntilDeleted)
{
    DialogScene scene;
    Choices user;
    PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), &user, u"T", u"M", u"Ok", u"Cancel");
    PiGuiWindow* w = scene.last();
    PiGuiWindowUser* u = DialogScene::user(w);
    ASSERT_NE(nullptr, u);
    u->onLeftClick(u"Button1", w);
    u->onLeftClick(u"Button1", w);
    u->onLeftClick(u"Button2", w);
    u->onLeftClick(u"button2", w);  // ids compare with case
    u->onLeftClick(u"Text", w);
    u->onGuiWindowRequestDestroy(w);
    EXPECT_EQ((std::vector<int>{0, 0, 1, -1, -1, 1}), user.seen);
    // Six reports have been made and the window is still open: closing is left to the owner, who
    // has to call deleteMe.
    EXPECT_TRUE(scene.open(w));
    d->deleteMe();
    EXPECT_FALSE(scene.open(w));
}

TEST(TwoChoiceDialog, TheTitleKeeps191Units)
{
    DialogScene scene;
    Choices user;
    PoGuiWindowTwoChoiceDialog* d = nullptr;
    // The title keeps 191 units.
    std::u16string title(300, u'x');
    d = CreateTwoChoiceDialog(scene.env(), &user, title.c_str(), u"M");
    // Of 300 units the first 191 stay and the rest is cut off without an error.
    EXPECT_EQ(title.substr(0, 191), std::u16string(DialogScene::basic(scene.last())->titleBarText()));
    d->deleteMe();
}

// A user whose handler ends its own domain on the first button.
struct FaultingUser final : PiGuiWindowTwoChoiceDialogUser
{
    // The counter lives in the test, outside the object, so it can still be read after the
    // object's domain has ended.
    explicit FaultingUser(int* calls) : calls_(calls) {}
    void onGuiWindowTwoChoiceDialogChoice(int choice) override
    {
        // Counted before the exit, so the call that ends the domain is included.
        ++*calls_;
        if (choice == 0)
            FidExit();
    }
    int* calls_;
};

TEST(TwoChoiceDialog, AFaultInTheUserEndsItsDomainAndTheDialogStaysOpen)
{
    DialogScene scene;
    int calls = 0;
    // The user gets a domain of its own, so FidExit ends that one and not the domain the test runs
    // in.
    ObjectInOwnDomain<FaultingUser> user(&calls);
    PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), user.object, u"T", u"M");
    PiGuiWindow* w = scene.last();
    // Button2 comes first to show that the user is reached normally; the Button1 press after it is
    // the second call and ends the domain.
    DialogScene::user(w)->onLeftClick(u"Button2", w);
    DialogScene::user(w)->onLeftClick(u"Button1", w);
    EXPECT_EQ(2, calls);
    DialogScene::user(w)->onLeftClick(u"Button2", w);
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    // The press and the close request after the fault no longer reach the user, so the count stays
    // at 2, and neither of them closes the window.
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(scene.open(w));
    d->deleteMe();
}

// The default captions "Yes" and "No" on the button colour under a two-line message.
TEST(TwoChoiceDialog, LooksAsDrawn)
{
    DialogScene scene;
    Choices user;
    // The text has 34 units, too many for one line of the message, so it wraps.
    PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), &user, u"Title", u"Keep the new display settings now?");
    PiGuiWindow* w = scene.last();
    int width = 400, height = 400;
    const std::vector<u8> page = DialogScene::page(w, width, height);
    EXPECT_EQ("", CompareWithGolden(page, width, height, "two_choice"));
    // A white first button is another picture.
    PiGuiElementButton* first = w->guiElementContainer()->getButtonElement(u"Button1");
    // The new colour shows only after the button's image is made again and the element redrawn, so
    // all three calls are needed before the next picture.
    first->guiElementFontAttributes()->setFontBackgroundColor(0xFFFFFF);
    first->regenerateButtonImage();
    first->guiElementBasicAttributes()->redraw();
    {
        const std::vector<u8> picture = DialogScene::page(w, width, height);
        EXPECT_NE("", DialogScene::DiffersFromGolden(picture, width, height, "two_choice"));
    }
    d->deleteMe();
}

}  // namespace
