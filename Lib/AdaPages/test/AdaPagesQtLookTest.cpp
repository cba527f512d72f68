// The dialog pages as the platform shows them: Qt windows on the offscreen platform, children of
// the frame, with the project's fonts; the two-choice dialog, the dialog with a label of 121 pixels
// beside its box, and the time-out dialog at 15, each compared with its golden and each failed by a
// changed picture.
#include "AdaPages/AdaPagesTimeoutDialog.h"
#include "AdaPages/DialogWithEditBox.h"
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataDrivenRow.h"
#include "Datatype/DatatypeGenericStringChecker.h"
#include "DialogScene.h"
#include "NarrowText.h"
#include "QtDialogDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Choices final : PiGuiWindowTwoChoiceDialogUser
{
    void onGuiWindowTwoChoiceDialogChoice(int) override {}
};

struct Answers final : PixNoticeDialogWithEditBoxUser
{
    void onNoticeDialogWithEditBoxOk(PixNoticeDialogWithEditBoxResult*, int) override {}
    void onNoticeDialogWithEditBoxCancel(int) override {}
};

struct TimeoutUser final : PixAdaPagesTimeoutDialogUser
{
    void onAdaPagesTimeoutDialogExpired() override {}
    void onAdaPagesTimeoutDialogOk() override {}
};

class QtDialogLook : public ::testing::Test
{
protected:
    DialogScene scene;
    QtDialogDesktop platform{scene};
};

// The window colour, the message above the default Yes and No on the button colour.
TEST_F(QtDialogLook, TheTwoChoiceDialog)
{
    Choices user;
    PoGuiWindowTwoChoiceDialog* d =
        CreateTwoChoiceDialog(scene.env(), &user, u"Display", u"Keep the new display settings now?");
    PiGuiWindow* w = scene.last();
    int width = 0, height = 0;
    const std::vector<u8> drawn = QtDialogDesktop::shot(w, &width, &height);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ("", CompareWithGolden(drawn, width, height, "qt_two_choice"));
    // A white first button is another picture.
    ASSERT_TRUE(QtDialogDesktop::whitenButton(w, u"Button1"));
    const std::vector<u8> white = QtDialogDesktop::shot(w, &width, &height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(white, width, height, "qt_two_choice"));
    d->deleteMe();
}

// A label wider than 121 pixels is cut there and its box starts after it; the OK button of the
// empty checked row is grey. The crop is the row: the label and the box.
TEST_F(QtDialogLook, TheEditBoxDialogWithALongLabel)
{
    DatatypeGenericStringChecker noBlank(true, false, 0);
    Answers answers;
    AdaPagesEditBoxConfig row;
    row.label_ = u"Name of the new meeting place:";
    row.filter_ = &noBlank;
    AdaPagesDialogWithEditBoxesCreatorStruct c;
    c.title_ = u"Rename";
    c.message_ = u"New name?";
    c.userId_ = 7;
    c.user_ = &answers;
    c.numEditBoxes_ = 1;
    c.editBoxConfig_ = &row;
    c.guiWindowManager_ = scene.manager();
    PixNoticeDialogWithEditBox* d = NewAdaPagesDialogWithEditBoxes(c);
    PiGuiWindow* w = d->guiWindow();
    const std::vector<int> box = DialogScene::rect(w, u"Editbox0");
    ASSERT_EQ(4u, box.size());
    // Measured as 121: the box starts at 132 and is 117 wide.
    EXPECT_EQ(132, box[0]);
    EXPECT_EQ(117, box[2]);
    int width = 0, height = 0;
    const std::vector<u8> drawn = QtDialogDesktop::shot(w, &width, &height);
    ASSERT_FALSE(drawn.empty());
    ASSERT_LE(box[0] + box[2], width);
    const int top = box[1] - 4, rowHeight = box[3] + 8;
    ASSERT_LE(top + rowHeight, height);
    EXPECT_EQ("", CompareWithGolden(QtDialogDesktop::crop(drawn, width, 0, top, width, rowHeight), width, rowHeight,
                                    "qt_edit_box_label"));
    EXPECT_EQ("", CompareWithGolden(drawn, width, height, "qt_edit_box_dialog"));
    // A shorter label moves the box left: another row.
    AdaPagesEditBoxConfig shortRow = row;
    shortRow.label_ = u"Name:";
    c.editBoxConfig_ = &shortRow;
    PixNoticeDialogWithEditBox* other = NewAdaPagesDialogWithEditBoxes(c);
    PiGuiWindow* ow = other->guiWindow();
    int ow_width = 0, ow_height = 0;
    const std::vector<u8> moved = QtDialogDesktop::shot(ow, &ow_width, &ow_height);
    ASSERT_EQ(width, ow_width);
    ASSERT_LE(top + rowHeight, ow_height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(QtDialogDesktop::crop(moved, width, 0, top, width, rowHeight), width,
                                                 rowHeight, "qt_edit_box_label"));
    other->deleteMe();
    d->deleteMe();
}

// A text of its own, so that its row changes no other test's text.
_dataDrivenSprintfHandle* Format()
{
    static _dataDrivenSprintfHandle* handle =
        RegisterDataDrivenSprintfHandle(u"Test: Keep this display mode? Seconds left: $numSecs", u"numSecs=%d");
    return handle;
}

// The count at 15 under the message and the OK button centred below; at 14 the count is another
// picture. The crop is the message.
TEST_F(QtDialogLook, TheTimeoutDialogAtFifteen)
{
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(Format()), u"Keep this display mode? Seconds left: %s",
                      u"key=numSecs");
    TimeoutUser user;
    PoxAdaPagesTimeoutDialog* d = NewAdaPagesTimeoutDialog();
    d->setEnvironment(scene.env());
    d->setNumSecs(15);
    d->setTitle(u"Display");
    d->setUser(&user);
    d->setMessageFormat(Format());
    d->setSize(172, 92);
    d->setPosition(314, 254);
    d->setRunMode(RunModeOperating);
    PiGuiWindow* w = scene.last();
    const std::vector<int> message = DialogScene::rectAt(w, 0);
    ASSERT_EQ("Keep this display mode? Seconds left: 15", NarrowText(DialogScene::textAt(w, 0)->textValue()));
    ASSERT_EQ(4u, message.size());
    int width = 0, height = 0;
    const std::vector<u8> drawn = QtDialogDesktop::shot(w, &width, &height);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ("", CompareWithGolden(drawn, width, height, "qt_timeout_15"));
    ASSERT_LE(message[0] + message[2], width);
    ASSERT_LE(message[1] + message[3], height);
    EXPECT_EQ("", CompareWithGolden(QtDialogDesktop::crop(drawn, width, message[0], message[1], message[2], message[3]),
                                    message[2], message[3], "qt_timeout_15_message"));
    scene.vq.advance(1);
    const std::vector<u8> later = QtDialogDesktop::shot(w, &width, &height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(
                      QtDialogDesktop::crop(later, width, message[0], message[1], message[2], message[3]), message[2],
                      message[3], "qt_timeout_15_message"));
    d->deleteMe();
}

}  // namespace
