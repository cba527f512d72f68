// The conversation windows' avatar pickers over a recording select-avatar dialog maker: a picker
// opens one dialog with the window's texts, the one-avatar choice and the lists asked; the dialog's
// outcome reaches the picker's user, which may close the picker inside that call; a closed picker
// deletes its dialog. Without a maker no picker opens.
#include "ClientScreen/ClientCommUiAvatarPickers.h"

#include "Env/PoxHashingEnvironment.h"
#include "GuiMan/GuiManSelectAvatarDialog.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Each recorded setter appends one line to set in call order, so comparing the whole vector checks
// the order of the calls as well as their values. The setters with empty bodies leave no line, so
// a call to them goes unnoticed by the tests.
struct RecordingDialog final : PixGuiManSelectAvatarDialog
{
    void setEnvironment(PixEnvironment* e) override { env = e; }
    void setPosition(int, int) override {}
    void setTitleBarText(const WChar* t) override { set.push_back("title " + NarrowText(t)); }
    void setPromptText(const WChar* t) override { set.push_back("prompt " + NarrowText(t)); }
    void setFirstButtonText(const WChar* t) override { set.push_back("button " + NarrowText(t)); }
    void setShowMorePeopleButton(bool show) override { set.push_back("more " + std::to_string(show)); }
    void setShowTypeInButton(bool show, const WChar* p) override
    {
        // A bool prints as 1 or 0 and the prompt follows after a space, so a hidden type-in button
        // with no prompt gives "typeIn 0 " with the space at its end.
        set.push_back("typeIn " + std::to_string(show) + " " + NarrowText(p));
    }
    void setShowCategoryNames(bool) override {}
    void setSelectionMode(int mode) override { set.push_back("mode " + std::to_string(mode)); }
    void setHidePilot(bool hide) override { set.push_back("hidePilot " + std::to_string(hide)); }
    void setListLocals(bool list) override { set.push_back("locals " + std::to_string(list)); }
    void setListOnlineBuddies(bool list) override { set.push_back("online " + std::to_string(list)); }
    void setListOfflineBuddies(bool list) override { set.push_back("offline " + std::to_string(list)); }
    void setExcludeBuddies(bool) override {}
    void setExcludeIgnores(bool exclude) override { set.push_back("excludeIgnores " + std::to_string(exclude)); }
    void setListIgnores(bool) override {}
    void setCustomCategoryName(const WChar* name) override { set.push_back("list " + NarrowText(name)); }
    void addCustomCategoryAvatar(u64 doid) override { set.push_back("avatar " + std::to_string(doid)); }
    void startCustomCategoryAvatars(bool starting) override { set.push_back("batch " + std::to_string(starting)); }
    // Kept apart from set and overwritten by each call, so the tests see the last mode and not
    // where it came among the setters.
    void setRunMode(int mode) override { runMode = mode; }
    // Only marks the dialog. The object stays with RecordingMaker, so a test can still read
    // deleted and set after the picker has let go of it.
    void deleteMe() override { deleted = true; }

    PixEnvironment* env = nullptr;
    PixGuiManSelectAvatarDialogUser* user = nullptr;
    Lines set;
    int runMode = 0;
    bool deleted = false;
};

struct RecordingMaker final : PixGuiManSelectAvatarDialogMaker
{
    PixGuiManSelectAvatarDialog* newSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* user) override
    {
        dialogs.push_back(std::make_unique<RecordingDialog>());
        // The test plays the dialog's side through this pointer, calling avatarSelected,
        // morePeopleSelected or notifyDialogTerminated on it.
        dialogs.back()->user = user;
        return dialogs.back().get();
    }
    // Holding the dialogs by pointer keeps a reference to one valid when the vector grows. Deleted
    // dialogs stay in the list, so its size counts every dialog made so far.
    std::vector<std::unique_ptr<RecordingDialog>> dialogs;
};

// A window's side: it closes the picker when the choice or the close arrives, as the window does.
struct PickerUser final : PixCommUiAvatarPickerUser
{
    // Refuses the single id 7, so a test can tell that the dialog's question is really answered
    // here.
    bool avatarAllowed(u64 doid) override { return doid != 7; }
    void avatarChosen(u64 doid, const WChar* name, bool last, const WChar* details) override
    {
        events.push_back("chosen " + std::to_string(doid) + " " + NarrowText(name) + " " + std::to_string(last) + " " +
                         NarrowText(details));
        // A choice that is not the last leaves the picker open for more.
        if (last)
            closePicker();
    }
    void pickerClosed() override
    {
        events.push_back("closed");
        closePicker();
    }
    void morePeopleSelected() override
    {
        events.push_back("more people");
        closePicker();
    }
    // Forgets the picker after closing it, so a second call does nothing and close() is reached
    // once for each picker assigned.
    void closePicker()
    {
        if (picker != nullptr)
            picker->close();
        picker = nullptr;
    }
    // Null until the test stores the result of openAvatarPicker, so a call arriving while the
    // picker is still being opened would close nothing.
    PixCommUiAvatarPicker* picker = nullptr;
    Lines events;
};

// Leaves listName, avatars and morePeople at their defaults, which gives a picker over the general
// lists.
CommUiAvatarPickerTexts Texts()
{
    CommUiAvatarPickerTexts t;
    t.windowTitle = u"Invite to IM";
    t.prompt = u"Choose an avatar to invite to this IM";
    t.button = u"Invite";
    t.typeInPrompt = u"Enter the name:";
    return t;
}

struct PickersRig
{
    // This body runs after the members are built, so pickers exists before the maker is
    // registered. The tests therefore rely on the maker being looked up when a picker opens, not
    // when pickers is constructed.
    PickersRig()
    {
        env->environment()->setVariable(GuiManSelectAvatarDialogMakerEnvName(),
                                         static_cast<PixGuiManSelectAvatarDialogMaker*>(&maker), true);
    }
    ~PickersRig() { env->deleteMe(); }
    // Must be declared before pickers, whose initialiser already uses it.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    RecordingMaker maker;
    ClientCommUiAvatarPickers pickers{env->environment()};
    PickerUser user;
};

TEST(ClientCommUiAvatarPickers, APickerOpensOneDialogWithTheWindowsTextsAndItsChoiceReachesTheUser)
{
    PickersRig rig;
    rig.user.picker = rig.pickers.openAvatarPicker(Texts(), &rig.user);
    ASSERT_NE(rig.user.picker, nullptr);
    ASSERT_EQ(rig.maker.dialogs.size(), 1u);
    RecordingDialog& dialog = *rig.maker.dialogs[0];
    EXPECT_EQ(dialog.env, rig.env->environment());
    EXPECT_EQ(dialog.runMode, RunModeOperating);
    EXPECT_EQ(dialog.set, (Lines{"title Invite to IM", "prompt Choose an avatar to invite to this IM", "button Invite",
                                 "more 0", "typeIn 1 Enter the name:",
                                 "mode " + std::to_string(GuiManSelectAvatarDialogSelectionModeSingle), "hidePilot 1",
                                 "locals 1", "online 1", "offline 0", "excludeIgnores 1"}));
    // The question passes from the dialog through the picker to PickerUser, which refuses 7 and
    // accepts 8.
    EXPECT_FALSE(dialog.user->avatarAllowed(7));
    EXPECT_TRUE(dialog.user->avatarAllowed(8));
    // The user closes the picker inside the dialog's call: the dialog is deleted.
    dialog.user->avatarSelected(8, u"Guest", true, u"SelectionMethod=TypeIn");
    // The single event also shows that a close made by the user itself is not reported back as
    // "closed".
    EXPECT_EQ(rig.user.events, (Lines{"chosen 8 Guest 1 SelectionMethod=TypeIn"}));
    EXPECT_TRUE(dialog.deleted);
    EXPECT_EQ(rig.user.picker, nullptr);
}

// A picker of given avatars lists only them, under the list's name, and takes no typed name.
TEST(ClientCommUiAvatarPickers, APickerOfGivenAvatarsListsOnlyThem)
{
    PickersRig rig;
    CommUiAvatarPickerTexts texts;
    texts.windowTitle = u"Remove From IM";
    texts.prompt = u"Choose an avatar to remove:";
    texts.button = u"Remove";
    texts.listName = u"IM Members";
    texts.avatars = {300, 301};
    rig.user.picker = rig.pickers.openAvatarPicker(texts, &rig.user);
    ASSERT_EQ(rig.maker.dialogs.size(), 1u);
    RecordingDialog& dialog = *rig.maker.dialogs[0];
    // With avatars given, the locals, online and excludeIgnores settings turn to 0, where the
    // general picker has 1. The ids arrive in their given order between "batch 1" and "batch 0".
    EXPECT_EQ(dialog.set, (Lines{"title Remove From IM", "prompt Choose an avatar to remove:", "button Remove",
                                 "more 0", "typeIn 0 ",
                                 "mode " + std::to_string(GuiManSelectAvatarDialogSelectionModeSingle), "hidePilot 1",
                                 "locals 0", "online 0", "offline 0", "excludeIgnores 0", "list IM Members",
                                 "batch 1", "avatar 300", "avatar 301", "batch 0"}));
    EXPECT_EQ(dialog.runMode, RunModeOperating);
    rig.user.closePicker();
    EXPECT_TRUE(dialog.deleted);
}

// The "more people" button shows when asked for and its press reaches the user.
TEST(ClientCommUiAvatarPickers, MorePeopleShowsWhenAskedAndReachesTheUser)
{
    PickersRig rig;
    CommUiAvatarPickerTexts texts = Texts();
    texts.morePeople = true;
    rig.user.picker = rig.pickers.openAvatarPicker(texts, &rig.user);
    ASSERT_EQ(rig.maker.dialogs.size(), 1u);
    RecordingDialog& dialog = *rig.maker.dialogs[0];
    // Looks just for the line's presence, since the first test already fixes the full sequence
    // with "more 0".
    EXPECT_NE(std::find(dialog.set.begin(), dialog.set.end(), "more 1"), dialog.set.end());
    dialog.user->morePeopleSelected();
    EXPECT_EQ(rig.user.events, (Lines{"more people"}));
    EXPECT_TRUE(dialog.deleted);
}

TEST(ClientCommUiAvatarPickers, ADialogEndedWithoutAChoiceOrClosedByTheWindowIsDeleted)
{
    PickersRig rig;
    rig.user.picker = rig.pickers.openAvatarPicker(Texts(), &rig.user);
    // The dialog's own end reaches the user as pickerClosed, and the user's closePicker then
    // deletes the dialog.
    rig.maker.dialogs[0]->user->notifyDialogTerminated();
    EXPECT_EQ(rig.user.events, (Lines{"closed"}));
    EXPECT_TRUE(rig.maker.dialogs[0]->deleted);

    // The same pickers object opens a fresh dialog after the first has gone, and the earlier one
    // still counts in the size of 2.
    rig.user.picker = rig.pickers.openAvatarPicker(Texts(), &rig.user);
    ASSERT_EQ(rig.maker.dialogs.size(), 2u);
    EXPECT_FALSE(rig.maker.dialogs[1]->deleted);
    rig.user.closePicker();
    EXPECT_TRUE(rig.maker.dialogs[1]->deleted);
}

TEST(ClientCommUiAvatarPickers, NoPickerWithoutADialogMaker)
{
    // PickersRig would register a maker, so this test builds a bare environment of its own.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    ClientCommUiAvatarPickers pickers(env->environment());
    PickerUser user;
    EXPECT_EQ(pickers.openAvatarPicker(Texts(), &user), nullptr);
    env->deleteMe();
}

}  // namespace
