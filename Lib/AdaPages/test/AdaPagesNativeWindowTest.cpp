// The dialogs on a window manager that makes the platform's windows: each opens in a window of
// its own on the desktop, a child of the frame or, when asked for, an external one (only the
// textured OK notice is drawn over the view), placed and answering as in a drawn window.
#include "AdaPages/AdaPagesOkDialog.h"
#include "AdaPages/AdaPagesTimeoutDialog.h"
#include "AdaPages/DialogWithEditBox.h"
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DialogScene.h"
#include "NativeDialogDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Choices final : PiGuiWindowTwoChoiceDialogUser
{
    void onGuiWindowTwoChoiceDialogChoice(int choice) override { seen.push_back(choice); }
    std::vector<int> seen;
};

struct Answers final : PixNoticeDialogWithEditBoxUser
{
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int id) override
    {
        const std::u16string text = result->editBoxText(0);
        // Narrows unit by unit, which is enough for plain ASCII texts such as "100".
        seen.push_back("ok " + std::to_string(id) + " " + std::string(text.begin(), text.end()));
    }
    void onNoticeDialogWithEditBoxCancel(int id) override { seen.push_back("cancel " + std::to_string(id)); }
    std::vector<std::string> seen;
};

// One counter serves both kinds of dialog; an expiry is left out, so oks rises for a pressed OK
// only.
struct Counted final : PixAdaPagesTimeoutDialogUser, PixAdaPagesOkDialogUser
{
    void onAdaPagesTimeoutDialogExpired() override {}
    void onAdaPagesTimeoutDialogOk() override { ++oks; }
    void onAdaPagesOkDialogOk() override { ++oks; }
    int oks = 0;
};

class NativeDialogs : public ::testing::Test
{
protected:
    // Whether the desktop made a window since the last look.
    bool madeNativeWindow() { return !made().empty(); }
    // The class names of the windows made since the last call. Reading uses them up, so each
    // dialog's result can be read once.
    std::string made() { return platform.made(); }

    DialogScene scene;
    // Built on scene, so it has to be declared after it.
    NativeDialogDesktop platform{scene};
};

TEST_F(NativeDialogs, TheTwoChoiceDialogOpensInAWindowOfItsOwn)
{
    Choices user;
    PoGuiWindowTwoChoiceDialog* d = CreateTwoChoiceDialog(scene.env(), &user, u"Title", u"Sure?");
    EXPECT_TRUE(madeNativeWindow());
    PiGuiWindow* w = scene.last();
    ASSERT_NE(nullptr, w);
    // No position was passed, so the window is centred: 314 on either side of a width of 172 makes
    // 800, and 254 above and below a height of 92 makes 600.
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(w));
    EXPECT_EQ(std::u16string(u"Title"), std::u16string(DialogScene::basic(w)->titleBarText()));
    // Laid out as in a drawn window: one 13-pixel line, the buttons 9 pixels below it.
    EXPECT_EQ((std::vector<int>{10, 22, 48, 21}), DialogScene::rect(w, u"Button1"));
    EXPECT_EQ((std::vector<int>{112, 22, 48, 21}), DialogScene::rect(w, u"Button2"));
    EXPECT_EQ(13 + 34, DialogScene::basic(w)->insetHeight());
    DialogScene::user(w)->onLeftClick(u"Button2", w);
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    // The second button and the close request both report 1. Neither closes the window, which is
    // why deleteMe() is needed before it counts as closed.
    EXPECT_EQ((std::vector<int>{1, 1}), user.seen);
    d->deleteMe();
    EXPECT_FALSE(scene.open(w));
}

TEST_F(NativeDialogs, TheOkNoticesOpenInWindowsOfTheirKindsButTheTexturedOne)
{
    // Pairs each window type with the class of native window expected; the empty string means that
    // none is made.
    const struct
    {
        int type;
        const char* classes;
    } cases[] = {{AdaPagesOkWindowTypeChildTextured, ""},
                 {AdaPagesOkWindowTypeChildStandard, "ZamtaSubWindowClass"},
                 {AdaPagesOkWindowTypeExternal, "ZamtaTopLevelWindowClass"}};
    for (const auto& c : cases) {
        Counted user;
        CreateTextOkWindow(scene.manager(), u"Notice", u"Saved.", c.type, &user);
        // Besides checking, this empties the record, so the next type sees only its own window.
        EXPECT_EQ(c.classes, made()) << c.type;
        PiGuiWindow* w = scene.last();
        DialogScene::user(w)->onLeftClick(u"OkButton", w);
        EXPECT_EQ(1, user.oks) << c.type;
        // These notices close themselves on OK, with no deleteMe().
        EXPECT_FALSE(scene.open(w)) << c.type;
    }
    // The same kind of notice built through setters: the run mode comes last, as that is what
    // opens the window, and the owner deletes the dialog.
    Counted user;
    PoxAdaPagesOkDialog* d = NewAdaPagesOkDialog();
    d->setUser(&user);
    d->setEnvironment(scene.env());
    d->setText(u"Failed.");
    d->setTitle(u"Error");
    d->setPosition(314, 254);
    d->setSize(172, 92);
    d->setRunMode(RunModeOperating);
    EXPECT_TRUE(madeNativeWindow());
    EXPECT_EQ((std::vector<int>{314, 254}), DialogScene::position(scene.last()));
    d->deleteMe();
}

TEST_F(NativeDialogs, TheTimeoutAndEditBoxDialogsOpenInWindowsOfTheirKinds)
{
    Counted counted;
    PoxAdaPagesTimeoutDialog* t = NewAdaPagesTimeoutDialog();
    t->setEnvironment(scene.env());
    t->setNumSecs(15);
    t->setTitle(u"Display");
    t->setUser(&counted);
    t->setMessageFormat(RegisterDataDrivenSprintfHandle(u"Keep this display mode? Seconds left: $numSecs", u"numSecs=%d"));
    t->setSize(172, 92);
    t->setPosition(314, 254);
    t->setRunMode(RunModeOperating);
    EXPECT_TRUE(madeNativeWindow());
    PiGuiWindow* w = scene.last();
    // Pressed before any time passes, so the 15 seconds cannot run out and the count can only come
    // from the button.
    DialogScene::user(w)->onLeftClick(u"OkButtonId", w);
    EXPECT_EQ(1, counted.oks);
    t->deleteMe();

    for (bool external : {false, true}) {
        Answers answers;
        // After external come the message colour 0, the reserved 0 without effect, then x = 10 and
        // y = 20.
        PixNoticeDialogWithEditBox* d = CreateDialogWithEditBox(scene.manager(), u"Price", u"Your price?", u"100",
                                                                u"Sell", 3, &answers, external, 0, 0, 10, 20);
        EXPECT_EQ(external ? "ZamtaTopLevelWindowClass" : "ZamtaSubWindowClass", made()) << external;
        PiGuiWindow* e = d->guiWindow();
        EXPECT_EQ((std::vector<int>{10, 20}), DialogScene::position(e)) << external;
        DialogScene::user(e)->onLeftClick(u"Ok", e);
        // The box was never edited, so OK returns the default text "100" together with the user id
        // 3.
        EXPECT_EQ((std::vector<std::string>{"ok 3 100"}), answers.seen) << external;
        // The edit-box dialog goes away by itself after its answer, unlike the timeout dialog
        // above, which is deleted explicitly.
        EXPECT_FALSE(scene.open(e)) << external;
    }
}

}  // namespace
