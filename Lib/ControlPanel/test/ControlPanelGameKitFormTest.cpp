// A kit's form windows as the control panel makes them: standard windows of the client's window
// manager whose buttons report to the kit, whose boxes, list and choices the kit reads, and which
// close when the kit's domain ends.
#include "ControlPanel/ControlPanelGameKitForm.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"

#include "../../AdaPages/test/DialogScene.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ClickedButtons final : PixGameKitFormWindowUser
{
    void onFormButtonLeftClick(const WChar* id) override { clicks.emplace_back(id); }
    std::vector<std::u16string> clicks;
};

// A small form: a box, a list of two, a choice of three and two buttons.
PiGuiWindow* Fill(PixGameKitFormWindow* form, DialogScene& scene)
{
    const int rows[] = {3, 100, 3};
    const int columns[] = {3, 200, 3};
    form->setGrid(3, rows, 3, columns);
    form->setPositionAndTitle(50, 60, u"Form");
    form->setFont(u"Tahoma", 0, 10, 0);
    form->setStatusText(u"ready");
    form->addLabel(0, 0, 40, 15, u"name");
    form->addEditBox(u"box", 40, 0, 100, 15);
    form->addListBox(u"list", 0, 20, 100, 15, 45);
    form->addListEntry(u"list", u"first");
    form->addListEntry(u"list", u"second");
    form->selectListEntry(u"list", 1);
    const WChar* texts[] = {u"low", u"mid", u"high"};
    const int values[] = {10, 20, 30};
    form->addChoiceBox(u"level", 110, 20, 50, 3, texts, values, 1);
    form->addButton(u"ok", u"OK", 0, 80, 30, 15);
    form->addButton(u"quit", u"Quit", 40, 80, 30, 15);
    form->setVisible(true);
    return scene.last();
}

TEST(ControlPanelGameKitForm, ButtonsReportAndTheKitReadsTheElements)
{
    DialogScene scene;
    ControlPanelGameKitPanel panel(scene.env(), nullptr);
    ClickedButtons kit;
    PixGameKitFormWindow* form = panel.gameKitControlPanel()->newFormWindowFor(&kit, &kit);
    ASSERT_NE(form, nullptr);
    PiGuiWindow* w = Fill(form, scene);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(DialogScene::basic(w)->titleBarText()), u"Form");
    EXPECT_EQ(DialogScene::position(w), (std::vector<int>{50, 60}));
    EXPECT_TRUE(form->visible());
    // Places inside the grid's first row and column.
    EXPECT_EQ(DialogScene::rect(w, u"box"), (std::vector<int>{43, 3, 100, 15}));
    EXPECT_EQ(DialogScene::rect(w, u"quit"), (std::vector<int>{43, 83, 30, 15}));
    EXPECT_EQ(DialogScene::rect(w, u"status"), (std::vector<int>{3, 106, 200, 18}));

    // Buttons report by id; the box, the label and a choice box do not.
    DialogScene::user(w)->onLeftClick(u"quit", w);
    DialogScene::user(w)->onLeftClick(u"box", w);
    DialogScene::user(w)->onLeftClick(u"level", w);
    DialogScene::user(w)->onLeftClick(u"ok", w);
    EXPECT_EQ(kit.clicks, (std::vector<std::u16string>{u"quit", u"ok"}));
    // The choice box took the next choice, and wraps round.
    EXPECT_EQ(form->selectedChoiceValue(u"level"), 30);
    DialogScene::user(w)->onLeftClick(u"level", w);
    EXPECT_EQ(form->selectedChoiceValue(u"level"), 10);
    EXPECT_EQ(form->selectedChoiceValue(u"none"), 0);

    EXPECT_EQ(form->selectedListEntry(u"list"), 1);
    EXPECT_EQ(form->selectedListEntry(u"none"), -1);
    EXPECT_EQ(std::u16string(form->text(u"box")), u"");
    w->guiElementContainer()->getEditBoxElement(u"box")->setTextValue(u"typed");
    EXPECT_EQ(std::u16string(form->text(u"box")), u"typed");
    form->setText(u"box", u"set");
    EXPECT_EQ(std::u16string(w->guiElementContainer()->getEditBoxElement(u"box")->textValue()), u"set");
    EXPECT_EQ(std::u16string(form->text(u"none")), u"");

    // The close box hides the window, which stays the kit's.
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_TRUE(scene.open(w));
    EXPECT_FALSE(form->visible());
    form->release();
    EXPECT_FALSE(scene.open(w));
    EXPECT_EQ(panel.openFormWindows(), 0u);
}

TEST(ControlPanelGameKitForm, AKitsFormsCloseWhenItsDomainEnds)
{
    DialogScene scene;
    ControlPanelGameKitPanel panel(scene.env(), nullptr);
    ObjectInOwnDomain<ClickedButtons> doomed;
    ClickedButtons survivor;
    PixGameKitFormWindow* gone = panel.gameKitControlPanel()->newFormWindowFor(doomed.object, doomed.object);
    PiGuiWindow* goneWindow = Fill(gone, scene);
    PixGameKitFormWindow* kept = panel.gameKitControlPanel()->newFormWindowFor(&survivor, &survivor);
    PiGuiWindow* keptWindow = Fill(kept, scene);
    doomed.end();
    EXPECT_FALSE(scene.open(goneWindow));
    EXPECT_TRUE(scene.open(keptWindow));
    // The restarted kit's calls on its closed form change nothing; its release lets it go.
    gone->addButton(u"again", u"Again", 0, 0, 10, 10);
    gone->setText(u"box", u"x");
    gone->setVisible(true);
    EXPECT_FALSE(gone->visible());
    EXPECT_EQ(gone->selectedListEntry(u"list"), -1);
    gone->release();
    EXPECT_EQ(panel.openFormWindows(), 1u);
    DialogScene::user(keptWindow)->onLeftClick(u"ok", keptWindow);
    EXPECT_EQ(survivor.clicks, (std::vector<std::u16string>{u"ok"}));
}

}  // namespace
