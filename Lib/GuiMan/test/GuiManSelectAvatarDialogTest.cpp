// The select-avatar dialog: its place on the view, its buttons, custom avatars the settings or the
// user turn away, the outcomes of its buttons and of its frame, and the typed-in name.
#include "GuiMan/GuiManSelectAvatarDialog.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AvCust/PixAvCustManager.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "NarrowText.h"
#include "RecordingAvatarDirectory.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Picker final : PixGuiManSelectAvatarDialogUser
{
    bool avatarAllowed(u64 doid) override
    {
        asked.push_back(doid);
        return refused.count(doid) == 0;
    }
    void notifyDialogTerminated() override
    {
        seen.push_back("terminated");
        if (deleteOnEnd != nullptr)
            deleteOnEnd->deleteMe();
        deleteOnEnd = nullptr;
    }
    PixGuiManSelectAvatarDialog* deleteOnEnd = nullptr;
    void avatarSelected(u64 doid, const WChar* name, bool last, const WChar* method) override
    {
        seen.push_back("selected " + std::to_string(doid) + " " + NarrowText(name) + " " + std::to_string(last) + " " +
                       NarrowText(method));
    }
    void morePeopleSelected() override { seen.push_back("more people"); }
    std::vector<u64> asked;
    std::set<u64> refused;
    std::vector<std::string> seen;
};

struct Groups final : PixAvCustGroups
{
    bool ready() override { return true; }
    bool isMember(int type, u64 doid) override { return (type == AvCustGroupTypeIgnore ? ignored : buddies).count(doid) != 0; }
    void addMember(int, u64) override {}
    void removeMember(int, u64) override {}
    PixGroup* group(int) override { return nullptr; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    std::set<u64> ignored;
    std::set<u64> buddies;
};

struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return 42; }
};

class SelectAvatarDialog : public ::testing::Test
{
protected:
    SelectAvatarDialog()
    {
        SetAvatarDirectory(scene.env(), &directory);
        scene.env()->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
        SetWobLocatarDirectory(scene.env(), &locatars);
    }
    ~SelectAvatarDialog() override
    {
        SetAvatarDirectory(scene.env(), nullptr);
        scene.env()->setVariable(AvCustGroupsEnvName, nullptr, true);
        SetWobLocatarDirectory(scene.env(), nullptr);
    }

    PoxGuiManSelectAvatarDialog* make()
    {
        PoxGuiManSelectAvatarDialog* d = NewGuiManSelectAvatarDialog(&user);
        d->setEnvironment(scene.env());
        d->setTitleBarText(u"Invite");
        d->setPromptText(u"Whom do you invite?");
        d->setFirstButtonText(u"Invite");
        return d;
    }
    void click(PiGuiWindow* w, const WChar* id) { DialogScene::user(w)->onLeftClick(id, w); }

    DialogScene scene;
    RecordingAvatarDirectory directory;
    Groups groups;
    Locatars locatars;
    Picker user;
};

TEST_F(SelectAvatarDialog, StaysInsideTheView)
{
    const struct
    {
        int x, y;
        std::vector<int> at;
    } cases[] = {
        // 600 - 30 - 207 = 363.
        {20, 500, {20, 363}},
        // Centred: (800 - 256) / 2, (600 - 207) / 2.
        {-1, -1, {272, 196}},
        // An x that would leave the view is not taken: the window stays centred.
        {700, 10, {272, 10}},
        {544, 393, {544, 393}},
    };
    for (const auto& c : cases) {
        PoxGuiManSelectAvatarDialog* d = make();
        d->setPosition(c.x, c.y);
        d->setRunMode(RunModeOperating);
        PiGuiWindow* w = scene.last();
        EXPECT_EQ(c.at, DialogScene::position(w)) << c.x << "," << c.y;
        EXPECT_EQ(256, DialogScene::basic(w)->insetWidth());
        EXPECT_EQ(207, DialogScene::basic(w)->insetHeight());
        d->deleteMe();
        EXPECT_FALSE(scene.open(w));
    }
}

TEST_F(SelectAvatarDialog, ButtonsRunRightToLeftAlongTheBottom)
{
    PoxGuiManSelectAvatarDialog* d = make();
    d->setShowTypeInButton(true, u"Name:");
    d->setShowMorePeopleButton(true);
    d->setRunMode(RunModeOperating);
    PiGuiWindow* w = scene.last();
    EXPECT_EQ(std::u16string(u"Invite"), DialogScene::basic(w)->titleBarText());
    EXPECT_EQ(std::u16string(u"Whom do you invite?"), DialogScene::text(w, u"promptText"));
    EXPECT_EQ((std::vector<int>{10, 10, 236, 20}), DialogScene::rect(w, u"promptText"));
    // Each at least 50 wide, y = 207 - 30; Cancel 12 from the right edge, the others 7 apart.
    const std::vector<int> cancel = DialogScene::rect(w, u"cancelButton");
    const std::vector<int> typeIn = DialogScene::rect(w, u"typeInButton");
    const std::vector<int> more = DialogScene::rect(w, u"morePeople");
    const std::vector<int> select = DialogScene::rect(w, u"selectButton");
    ASSERT_EQ(4u, select.size());
    EXPECT_EQ(256 - 12, cancel[0] + cancel[2]);
    EXPECT_EQ(cancel[0] - 7, typeIn[0] + typeIn[2]);
    EXPECT_EQ(typeIn[0] - 7, more[0] + more[2]);
    EXPECT_EQ(more[0] - 7, select[0] + select[2]);
    for (const auto& r : {cancel, typeIn, more, select}) {
        EXPECT_EQ(177, r[1]);
        EXPECT_EQ(20, r[3]);
        EXPECT_LE(50, r[2]);
    }
    d->deleteMe();

    // Without the optional buttons and with an empty first text: Cancel alone.
    d = make();
    d->setFirstButtonText(u"");
    d->setRunMode(RunModeOperating);
    w = scene.last();
    EXPECT_EQ(4u, DialogScene::rect(w, u"cancelButton").size());
    EXPECT_TRUE(DialogScene::rect(w, u"selectButton").empty());
    EXPECT_TRUE(DialogScene::rect(w, u"typeInButton").empty());
    EXPECT_TRUE(DialogScene::rect(w, u"morePeople").empty());
    d->deleteMe();
}

TEST_F(SelectAvatarDialog, CustomAvatarsPassTheSettingsAndTheUser)
{
    PoxGuiManSelectAvatarDialog* d = make();
    d->setHidePilot(true);
    user.refused = {7};
    d->startCustomCategoryAvatars(true);
    d->addCustomCategoryAvatar(42);  // the pilot, hidden: not even asked
    d->addCustomCategoryAvatar(7);   // refused by the user
    d->addCustomCategoryAvatar(9);
    d->startCustomCategoryAvatars(false);
    EXPECT_EQ((std::vector<u64>{7, 9}), user.asked);
    // Only the accepted one is looked up.
    ASSERT_EQ(1u, directory.lookups.size());
    EXPECT_EQ(9u, directory.lookups[0]->doid);
    EXPECT_TRUE(directory.lookups[0]->started);
    d->deleteMe();
    // An open look-up goes with the dialog.
    EXPECT_TRUE(directory.lookups[0]->cancelled);
}

TEST_F(SelectAvatarDialog, EachButtonEndsTheDialogWithItsOutcome)
{
    const struct
    {
        const WChar* button;
        std::vector<std::string> seen;
    } cases[] = {
        // Nothing chosen in the list.
        {u"selectButton", {"terminated"}},
        {u"cancelButton", {"terminated"}},
        {u"morePeople", {"more people"}},
    };
    for (const auto& c : cases) {
        user.seen.clear();
        PoxGuiManSelectAvatarDialog* d = make();
        d->setShowMorePeopleButton(true);
        d->setRunMode(RunModeOperating);
        PiGuiWindow* w = scene.last();
        click(w, c.button);
        EXPECT_EQ(c.seen, user.seen) << NarrowText(c.button);
        EXPECT_FALSE(scene.open(w)) << NarrowText(c.button);
    }
    // The frame's close.
    user.seen.clear();
    PoxGuiManSelectAvatarDialog* d = make();
    d->setRunMode(RunModeOperating);
    PiGuiWindow* w = scene.last();
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_EQ((std::vector<std::string>{"terminated"}), user.seen);
    EXPECT_FALSE(scene.open(w));
}

class TypedName : public SelectAvatarDialog
{
protected:
    void SetUp() override
    {
        directory.doids = {{u"Bob", 11}, {u"Eve", 13}};
        dialog = make();
        dialog->setShowTypeInButton(true, u"Who is it?");
        dialog->setExcludeIgnores(true);
        dialog->setRunMode(RunModeOperating);
        picker = scene.last();
        click(picker, u"typeInButton");
    }
    // The open type-in dialog: its message and window.
    PiGuiWindow* typeIn() { return scene.last(); }
    void answer(const WChar* name)
    {
        PiGuiWindow* w = typeIn();
        w->guiElementContainer()->getEditBoxElement(u"Editbox0")->setTextValue(name);
        // The buttons are named after their captions, the shared words.
        DialogScene::user(w)->onLeftClick(GuiConstantsCommonWordOk.text(), w);
    }
    static std::u16string message(PiGuiWindow* w)
    {
        PiGuiElementText* t = DialogScene::textAt(w, 0);
        return t != nullptr ? std::u16string(t->textValue()) : std::u16string();
    }

    PoxGuiManSelectAvatarDialog* dialog = nullptr;
    PiGuiWindow* picker = nullptr;
};

TEST_F(TypedName, AKnownAllowedNameIsSelected)
{
    EXPECT_EQ(u"Who is it?", message(typeIn()));
    answer(u"Bob");
    directory.answerAll();
    EXPECT_EQ((std::vector<std::string>{"selected 11 Bob 1 SelectionMethod=TypeIn"}), user.seen);
    EXPECT_FALSE(scene.open(picker));
}

TEST_F(TypedName, AnIgnoredExcludedAvatarKeepsTheDialogOpen)
{
    groups.ignored = {13};
    answer(u"Eve");
    directory.answerAll();
    EXPECT_TRUE(user.seen.empty());
    EXPECT_TRUE(scene.open(picker));
    EXPECT_EQ(u"Sorry, Eve is not allowed.  Please try again.", message(typeIn()));
    // Another try with an unknown name, then an empty one, then Cancel.
    answer(u"Mallory");
    directory.answerAll();
    EXPECT_EQ(u"Sorry, Mallory is misspelled or doesn't exist.  Please try again.", message(typeIn()));
    answer(u"");
    EXPECT_EQ(u"Please enter a name or click Cancel.", message(typeIn()));
    PiGuiWindow* w = typeIn();
    DialogScene::user(w)->onLeftClick(GuiConstantsCommonWordCancel.text(), w);
    EXPECT_EQ((std::vector<std::string>{"terminated"}), user.seen);
    EXPECT_FALSE(scene.open(picker));
}

TEST_F(TypedName, ANameThatLooksLikeAFormatIsShownAsItStands)
{
    answer(u"%s%n%d");
    directory.answerAll();
    EXPECT_EQ(u"Sorry, %s%n%d is misspelled or doesn't exist.  Please try again.", message(typeIn()));
    // The name looked up is cut to 32 characters.
    answer(u"abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(u"abcdefghijklmnopqrstuvwxyz012345", directory.lookups.back()->name);
    dialog->deleteMe();
}

TEST_F(SelectAvatarDialog, TheMakerGivesTheFaceOthersUse)
{
    PixGuiManSelectAvatarDialog* face = GuiManSelectAvatarDialogMaker()->newSelectAvatarDialog(&user);
    ASSERT_NE(nullptr, face);
    face->setEnvironment(scene.env());
    face->setTitleBarText(u"Pick");
    face->setRunMode(RunModeOperating);
    PiGuiWindow* w = scene.last();
    EXPECT_EQ(std::u16string(u"Pick"), DialogScene::basic(w)->titleBarText());
    click(w, u"cancelButton");
    EXPECT_EQ((std::vector<std::string>{"terminated"}), user.seen);
    // Its window closes; the dialog itself is its owner's to delete.
    EXPECT_FALSE(scene.open(w));
    face->deleteMe();
    EXPECT_EQ(1u, user.seen.size());

    // An owner deleting it while it is told of the outcome.
    face = GuiManSelectAvatarDialogMaker()->newSelectAvatarDialog(&user);
    face->setEnvironment(scene.env());
    face->setRunMode(RunModeOperating);
    w = scene.last();
    user.deleteOnEnd = face;
    DialogScene::user(w)->onGuiWindowRequestDestroy(w);
    EXPECT_EQ(2u, user.seen.size());
    EXPECT_FALSE(scene.open(w));
}

}  // namespace
