// The dialog with edit boxes: the default row, labels and their width limit, checkers greying OK,
// Enter and Tab in the boxes, placement after the final layout, the answers and their freeing,
// and its look with a label of 121 pixels.
#include "AdaPages/DialogWithEditBox.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "NarrowText.h"
#include "Ui/PiUiFocusDistributor.h"

#include <gtest/gtest.h>

namespace {

// Writes each callback down as one line of text, so a test can compare the whole sequence of
// answers, and an empty list proves that nothing was reported.
struct Answers final : PixNoticeDialogWithEditBoxUser
{
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult* result, int userId) override
    {
        std::string line = "ok " + std::to_string(userId);
        // The loop runs one index past the last box on purpose: editBoxText must give an empty
        // text there, so the line for one box holding Bob is "ok 7 [Bob] []".
        for (u32 i = 0; i <= result->numEditBoxes(); ++i)
            line += " [" + NarrowText(result->editBoxText(i)) + "]";
        seen.push_back(line);
    }
    void onNoticeDialogWithEditBoxCancel(int userId) override { seen.push_back("cancel " + std::to_string(userId)); }
    std::vector<std::string> seen;
};

// The face the dialog's boxes report to.
PiGuiElementUser* Boxes(PixNoticeDialogWithEditBox* d) { return dynamic_cast<PiGuiElementUser*>(d); }

// Gives null for an id the window does not have, which the tests use to show that a box was not
// made.
PiGuiElementEditBox* Box(PiGuiWindow* w, const WChar* id) { return w->guiElementContainer()->getEditBoxElement(id); }

// 0 stands for a usable button and 1 for a grey one, so a test that expects 1 expects OK to be
// refused.
int OkUsability(PiGuiWindow* w) { return w->guiElementContainer()->getButtonElement(u"Ok")->buttonUsability(); }

class EditBoxDialog : public ::testing::Test
{
protected:
    // Opens a dialog with user id 7 and remembers its window. A coordinate of -1 leaves the
    // placing on that axis to the dialog. The label, default text and checker in a row are bare
    // pointers, so the test that sets them has to keep them alive.
    PixNoticeDialogWithEditBox* make(std::vector<AdaPagesEditBoxConfig> rows, int x = -1, int y = -1)
    {
        // The rows move into the fixture because the creator struct takes only a pointer to them;
        // a local vector would be gone when make returns.
        rows_ = std::move(rows);
        AdaPagesDialogWithEditBoxesCreatorStruct c;
        c.title_ = u"Rename";
        c.message_ = u"New name?";
        c.userId_ = 7;
        c.user_ = &answers;
        c.x_ = x;
        c.y_ = y;
        c.numEditBoxes_ = static_cast<u32>(rows_.size());
        // No rows are passed as a count of 0 with a null pointer, which is the case that yields
        // the default row.
        c.editBoxConfig_ = rows_.empty() ? nullptr : rows_.data();
        c.guiWindowManager_ = scene.manager();
        PixNoticeDialogWithEditBox* d = NewAdaPagesDialogWithEditBoxes(c);
        // Taken while the dialog still exists: an answer frees the dialog, and the tests then need
        // the window's address to ask the scene whether it is still open.
        window = d->guiWindow();
        return d;
    }

    DialogScene scene;
    Answers answers;
    PiGuiWindow* window = nullptr;
    std::vector<AdaPagesEditBoxConfig> rows_;
};

TEST_F(EditBoxDialog, NoRowsGiveOneEditBoxBelowTheMessage)
{
    PixNoticeDialogWithEditBox* d = make({});
    EXPECT_EQ(window, scene.last());
    // The one-line message is 13 pixels high: the row starts 10 below it.
    EXPECT_EQ((std::vector<int>{6, 4, 242, 13}), DialogScene::rect(window, u"Text"));
    // 13 pixels of message and the gap of 10 give the 23.
    EXPECT_EQ((std::vector<int>{7, 23, 242, 25}), DialogScene::rect(window, u"Editbox0"));
    EXPECT_EQ(nullptr, Box(window, u"Editbox1"));
    // Buttons 60 x 23 on the row after the boxes (23 + 25 + 4 + 2).
    EXPECT_EQ((std::vector<int>{184, 54, 60, 23}), DialogScene::rect(window, u"Cancel"));
    // OK ends at 116 + 60 = 176, which leaves 8 pixels before Cancel at 184.
    EXPECT_EQ((std::vector<int>{116, 54, 60, 23}), DialogScene::rect(window, u"Ok"));
    EXPECT_EQ(256, DialogScene::basic(window)->insetWidth());
    EXPECT_EQ(54 + 23 + 6, DialogScene::basic(window)->insetHeight());
    EXPECT_TRUE(DialogScene::basic(window)->guiWindowVisible());
    d->deleteMe();
    EXPECT_FALSE(scene.open(window));
    // Deleting the dialog from outside is no answer: neither the OK nor the cancel callback runs.
    EXPECT_TRUE(answers.seen.empty());
}

// The box starts at 7 + label width + 4 and its right edge stays at 249. A label of 20 pixels
// gives x = 31 and width 218; from 121 pixels on, x stays 132 and the width 117, however long the
// label is.
TEST_F(EditBoxDialog, ALabelPushesTheBoxRightUpTo121Pixels)
{
    // Grid characters are 4 pixels wide.
    const struct
    {
        std::u16string label;
        int x;
        int width;
    } cases[] = {{u"Name:", 31, 218},                  // 20 pixels
                 {std::u16string(30, u'n'), 131, 118},  // 120
                 {std::u16string(31, u'n'), 132, 117},  // 124, measured as 121
                 {std::u16string(50, u'n'), 132, 117}};
    for (const auto& c : cases) {
        AdaPagesEditBoxConfig row;
        // The pointer goes into the string of the case table, which outlives the dialog of this
        // round.
        row.label_ = c.label.c_str();
        PixNoticeDialogWithEditBox* d = make({row});
        EXPECT_EQ((std::vector<int>{c.x, 23, c.width, 25}), DialogScene::rect(window, u"Editbox0")) << c.x;
        d->deleteMe();
    }
}

TEST_F(EditBoxDialog, RowsStackByTheirLinesAndKeepTheirDefaults)
{
    AdaPagesEditBoxConfig first, second;
    first.defaultText_ = u"Ann";
    first.maxTextLength_ = 12;
    second.numLines_ = 3;
    PixNoticeDialogWithEditBox* d = make({first, second});
    EXPECT_EQ((std::vector<int>{7, 23, 242, 25}), DialogScene::rect(window, u"Editbox0"));
    // A box is 25 pixels high per line, so three lines make 75. The second row starts 4 pixels
    // below the first: 23 + 25 + 4 = 52.
    EXPECT_EQ((std::vector<int>{7, 52, 242, 75}), DialogScene::rect(window, u"Editbox1"));
    EXPECT_EQ(std::u16string(u"Ann"), Box(window, u"Editbox0")->textValue());
    d->deleteMe();
}

TEST_F(EditBoxDialog, ACheckerGreysOkUntilItsTextPasses)
{
    // Declared before the dialog is made, because the row refers to the checker by address and it
    // is asked again at later text changes.
    DatatypeGenericStringChecker noBlank(true, false, 0);
    AdaPagesEditBoxConfig row;
    row.filter_ = &noBlank;
    PixNoticeDialogWithEditBox* d = make({row});
    // The box opens empty and the checker refuses an empty text, so OK is grey before anything is
    // typed.
    EXPECT_EQ(1, OkUsability(window));
    // Enter does nothing while OK is grey.
    DialogScene::user(window)->onStringEntered(u"Editbox0", u"", window);
    EXPECT_TRUE(answers.seen.empty());
    Box(window, u"Editbox0")->setTextValue(u"Bo");
    // The test sends the change notice itself after setting a text, and looks at OK only after
    // that notice.
    Boxes(d)->onElementTextChanged(u"Editbox0");
    EXPECT_EQ(0, OkUsability(window));
    Box(window, u"Editbox0")->setTextValue(u"");
    Boxes(d)->onElementTextChanged(u"Editbox0");
    // The check works both ways: a text that passed does not keep OK usable once the box is empty
    // again.
    EXPECT_EQ(1, OkUsability(window));
    Box(window, u"Editbox0")->setTextValue(u"Bob");
    Boxes(d)->onElementTextChanged(u"Editbox0");
    DialogScene::user(window)->onStringEntered(u"Editbox0", u"Bob", window);
    EXPECT_EQ((std::vector<std::string>{"ok 7 [Bob] []"}), answers.seen);
    EXPECT_FALSE(scene.open(window));
}

TEST_F(EditBoxDialog, EnterActsAsOkOnlyInTheLastBox)
{
    PixNoticeDialogWithEditBox* d = make({AdaPagesEditBoxConfig{}, AdaPagesEditBoxConfig{}});
    Box(window, u"Editbox0")->setTextValue(u"a");
    Box(window, u"Editbox1")->setTextValue(u"b");
    // None of these may answer: a box that is not the last, a name without a number, a number
    // beyond the rows, a wrong case, and the id of the message.
    for (const WChar* id : {u"Editbox0", u"Editbox", u"Editbox9", u"editbox1", u"Text"})
        Boxes(d)->onElementStringEntered(id, u"", nullptr);
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(scene.open(window));
    Boxes(d)->onElementStringEntered(u"Editbox1", u"b", nullptr);
    // The texts of both boxes are reported, although Enter came with the text of the last one
    // only.
    EXPECT_EQ((std::vector<std::string>{"ok 7 [a] [b] []"}), answers.seen);
    EXPECT_FALSE(scene.open(window));
}

TEST_F(EditBoxDialog, TabFromTheLastBoxGoesBackToTheFirst)
{
    PixNoticeDialogWithEditBox* d = make({AdaPagesEditBoxConfig{}, AdaPagesEditBoxConfig{}});
    // The first box has the keyboard focus as soon as the dialog opens; its holder is kept to
    // recognise it after the round trip.
    PiUiFocusHolder* first = scene.focus.keyboardFocus();
    ASSERT_NE(nullptr, first);
    Boxes(d)->onElementTab(u"Editbox0", nullptr);
    PiUiFocusHolder* second = scene.focus.keyboardFocus();
    // The focus must really have moved, or the return to the first box below would prove nothing.
    EXPECT_NE(first, second);
    ASSERT_NE(nullptr, second);
    Boxes(d)->onElementTab(u"Editbox1", nullptr);
    EXPECT_EQ(first, scene.focus.keyboardFocus());
    d->deleteMe();
}

TEST_F(EditBoxDialog, PlacedAfterTheFinalLayout)
{
    AdaPagesEditBoxConfig tall;
    tall.numLines_ = 4;
    PixNoticeDialogWithEditBox* d = make({tall}, 40, -1);
    // The height is read from the finished window, as four lines make it taller than the default.
    // A y centred on a height from before the layout would miss this value, while the given x of
    // 40 is kept.
    const int height = DialogScene::basic(window)->height();
    EXPECT_EQ((std::vector<int>{40, (600 - height) / 2}), DialogScene::position(window));
    d->deleteMe();
    d = make({}, -1, -1);
    const std::vector<int> size = DialogScene::size(window);
    EXPECT_EQ((std::vector<int>{(800 - size[0]) / 2, (600 - size[1]) / 2}), DialogScene::position(window));
    d->deleteMe();
    d = make({}, 5, 9);
    EXPECT_EQ((std::vector<int>{5, 9}), DialogScene::position(window));
    d->deleteMe();
}

TEST_F(EditBoxDialog, CancelAndTheCloseRequestTellTheUserAndFreeTheDialog)
{
    // The returned pointer is dropped because the dialog frees itself on either way out; calling
    // deleteMe afterwards would touch a freed object.
    make({});
    DialogScene::user(window)->onLeftClick(u"Cancel", window);
    EXPECT_EQ((std::vector<std::string>{"cancel 7"}), answers.seen);
    EXPECT_FALSE(scene.open(window));
    make({});
    // A close request from the frame counts as Cancel, with the same user id.
    DialogScene::user(window)->onGuiWindowRequestDestroy(window);
    EXPECT_EQ((std::vector<std::string>{"cancel 7", "cancel 7"}), answers.seen);
    EXPECT_FALSE(scene.open(window));
}

TEST(EditBoxDialogOneCall, OneBoxWithTheDefaultTextAndTheOkCaption)
{
    DialogScene scene;
    Answers answers;
    // Needs no fixture: the one call takes the title, message, default text, OK caption, user id 3
    // and the position 10, 20 directly.
    PixNoticeDialogWithEditBox* d = CreateDialogWithEditBox(scene.manager(), u"Price", u"Your price?", u"100", u"Sell",
                                                            3, &answers, false, 0x336699, 99, 10, 20);
    PiGuiWindow* w = d->guiWindow();
    EXPECT_EQ((std::vector<int>{10, 20}), DialogScene::position(w));
    EXPECT_EQ(std::u16string(u"Price"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ(std::u16string(u"100"), Box(w, u"Editbox0")->textValue());
    DialogScene::user(w)->onLeftClick(u"Ok", w);
    // The default text comes back as the answer when nobody edits the box.
    EXPECT_EQ((std::vector<std::string>{"ok 3 [100] []"}), answers.seen);
    EXPECT_FALSE(scene.open(w));
}

// A label of 124 pixels measured as 121 beside its box, and the grey OK button of an empty
// checked row.
TEST_F(EditBoxDialog, LooksAsDrawnWithALongLabel)
{
    // Refuses the empty box, so the picture is taken with OK grey.
    DatatypeGenericStringChecker noBlank(true, false, 0);
    const std::u16string label(31, u'n');
    AdaPagesEditBoxConfig row;
    row.label_ = label.c_str();
    row.filter_ = &noBlank;
    PixNoticeDialogWithEditBox* d = make({row});
    int width = 400, height = 400;
    {
        const std::vector<u8> picture = DialogScene::page(window, width, height);
        EXPECT_EQ("", CompareWithGolden(picture, width, height, "edit_box_label"));
    }
    // A usable OK is another picture.
    Box(window, u"Editbox0")->setTextValue(u"x");
    Boxes(d)->onElementTextChanged(u"Editbox0");
    {
        const std::vector<u8> picture = DialogScene::page(window, width, height);
        // Expects a difference: this shows that the comparison notices a change as small as the
        // state of OK and does not pass everything.
        EXPECT_NE("", DialogScene::DiffersFromGolden(picture, width, height, "edit_box_label"));
    }
    d->deleteMe();
}

}  // namespace
