// The maker of edit-box dialogs that objects below the pages find in the environment: the dialogs
// it opens on the environment's window manager, the checked box, and none without a
// window manager.
#include "AdaPages/AdaPagesEditBoxDialogMaker.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

namespace {

// Writes each answer as one string, such as "ok 4 [25]" or "cancel 9", so a comparison covers the
// kind, the id, the text and the number of calls.
struct Answers final : PixNoticeDialogWithEditBoxUser
{
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) override
    {
        seen.push_back("ok " + std::to_string(userId) + " [" + NarrowText(result->editBoxText(0)) + "]");
    }
    void onNoticeDialogWithEditBoxCancel(int userId) override { seen.push_back("cancel " + std::to_string(userId)); }
    std::vector<std::string> seen;
};

// Accepts texts that begin with a capital letter.
struct Capitalised final : PixDatatypeStringChecker
{
    // Looks at the first unit only. An empty text fails because its terminating 0 lies below 'A',
    // and a null one is refused before it is read.
    bool checkString(const WChar* text) override { return text && *text >= u'A' && *text <= u'Z'; }
};

PiGuiElementEditBox* Box(PiGuiWindow* w) { return w->guiElementContainer()->getEditBoxElement(u"Editbox0"); }
// Reaches the dialog's text-change handler with a runtime cast, which gives null if the object
// lacks that interface.
PiGuiElementUser* Boxes(PixNoticeDialogWithEditBox* d) { return dynamic_cast<PiGuiElementUser*>(d); }
// 0 means the button can be pressed, 1 that it is greyed.
int OkUsability(PiGuiWindow* w) { return w->guiElementContainer()->getButtonElement(u"Ok")->buttonUsability(); }

}  // namespace

TEST(AdaPagesEditBoxDialogMaker, OpensOneBoxWithItsButtonOnTheEnvironmentsWindowManager)
{
    DialogScene scene;
    Answers answers;
    AdaPagesEditBoxDialogMaker maker(scene.env());
    PixNoticeDialogWithEditBox* d = maker.openDialogWithEditBox(u"Tip Bo!", u"How many?", u"", u"Tip", 4, &answers);
    ASSERT_NE(nullptr, d);
    PiGuiWindow* w = d->guiWindow();
    EXPECT_EQ(w, scene.last());
    EXPECT_EQ(std::u16string(u"Tip Bo!"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ(std::u16string(u"How many?"), DialogScene::text(w, u"Text"));
    EXPECT_EQ(std::u16string(u""), Box(w)->textValue());
    ASSERT_NE(nullptr, w->guiElementContainer()->getButtonElement(u"Ok"));
    // Replaces the empty initial text, so the answer has to come from the box as it stands at the
    // click.
    Box(w)->setTextValue(u"25");
    // The pointer d is not used after this: the dialog frees itself once it has answered.
    DialogScene::user(w)->onLeftClick(u"Ok", w);
    EXPECT_EQ((std::vector<std::string>{"ok 4 [25]"}), answers.seen);
    EXPECT_FALSE(scene.open(w));
}

TEST(AdaPagesEditBoxDialogMaker, TheCheckedBoxGreysOkWhileItsCheckerRefuses)
{
    DialogScene scene;
    Answers answers;
    Capitalised checker;
    AdaPagesEditBoxDialogMaker maker(scene.env());
    PixNoticeDialogWithEditBox* d =
        maker.openCheckedDialogWithEditBox(u"Save", u"A name?", u"", &checker, 32, 9, &answers);
    ASSERT_NE(nullptr, d);
    PiGuiWindow* w = d->guiWindow();
    EXPECT_EQ(std::u16string(u"Save"), DialogScene::basic(w)->titleBarText());
    // No change has been reported yet, so the checker must already have judged the initial text.
    EXPECT_EQ(1, OkUsability(w)) << "an empty name is refused";
    Box(w)->setTextValue(u"den");
    // The test raises the change itself after setting the text. "den" is refused because 'd' lies
    // above 'Z'; "Den" below passes.
    Boxes(d)->onElementTextChanged(u"Editbox0");
    EXPECT_EQ(1, OkUsability(w));
    Box(w)->setTextValue(u"Den");
    Boxes(d)->onElementTextChanged(u"Editbox0");
    EXPECT_EQ(0, OkUsability(w));
    // Cancel is answered with the id alone, here 9, and closes the window too.
    DialogScene::user(w)->onLeftClick(u"Cancel", w);
    EXPECT_EQ((std::vector<std::string>{"cancel 9"}), answers.seen);
    EXPECT_FALSE(scene.open(w));
}

TEST(AdaPagesEditBoxDialogMaker, NoDialogWithoutAWindowManager)
{
    DialogScene scene;
    Answers answers;
    // Removed before the maker is built, so both ways of opening have to return null.
    SetGuiWindowManager(scene.env(), nullptr);
    AdaPagesEditBoxDialogMaker maker(scene.env());
    // Compared with the count at the end, so windows the scene made itself do not matter.
    const size_t before = scene.windows.size();
    EXPECT_EQ(nullptr, maker.openDialogWithEditBox(u"T", u"M", u"", u"Tip", 0, &answers));
    EXPECT_EQ(nullptr, maker.openCheckedDialogWithEditBox(u"T", u"M", u"", nullptr, 0, 0, &answers));
    // A null environment is accepted and gives no dialog either.
    EXPECT_EQ(nullptr, AdaPagesEditBoxDialogMaker(nullptr).openDialogWithEditBox(u"T", u"M", u"", u"", 0, &answers));
    EXPECT_EQ(before, scene.windows.size());
    EXPECT_TRUE(answers.seen.empty());
}
