// The select-avatar dialog: its place on the view, its buttons, custom avatars the settings or the
// user turn away, the outcomes of its buttons and of its frame, the typed-in name, the lists it
// fills from the avatars around the pilot and the pilot's groups, and its end with its user's
// domain.
#include "GuiMan/GuiManSelectAvatarDialog.h"

#include "../../AdaPages/test/DialogScene.h"
#include "../../AdaPages/test/NativeDialogDesktop.h"
#include "../../AdaPages/test/QtDialogDesktop.h"
#include "AvatarTrackerRecords.h"
#include "AvCust/PixAvCustManager.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "FakeGroup.h"
#include "Fid/FidExceptFilter.h"
#include "GuiElement/GuiElementEditBox1.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RecordingAvatarDirectory.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "World/PixWorld.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <typeinfo>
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
    bool isMember(int type, u64 doid) override
    {
        const std::vector<u64>& members = type == AvCustGroupTypeIgnore ? ignored : buddies;
        return std::find(members.begin(), members.end(), doid) != members.end();
    }
    void addMember(int, u64) override {}
    void removeMember(int, u64) override {}
    // The group holds the members in the order given.
    PixGroup* group(int type) override
    {
        FakeGroup& g = type == AvCustGroupTypeIgnore ? ignoreGroup : buddyGroup;
        g.members = type == AvCustGroupTypeIgnore ? ignored : buddies;
        return &g;
    }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    std::vector<u64> ignored;
    std::vector<u64> buddies;
    FakeGroup ignoreGroup, buddyGroup;
};

// Which buddies are on line.
struct OnlineBuddies final : PixBuddyNotificationManager
{
    void addBuddyLoginUser(PixBuddyLoginUser*) override {}
    void removeBuddyLoginUser(PixBuddyLoginUser*) override {}
    int numOnlineBuddies() override { return static_cast<int>(online.size()); }
    u64 nthOnlineBuddy(int index) override { return online.at(static_cast<size_t>(index)); }
    bool isBuddyOnline(u64 doid) override { return std::find(online.begin(), online.end(), doid) != online.end(); }
    std::vector<u64> online;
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

// A look-up answered after the outcome is the directory's to free: the owner's later delete does
// not cancel it. (The fixture's own dialog stays out of the way.)
TEST_F(TypedName, ALookUpAnsweredAfterTheOutcomeIsNotCancelled)
{
    PixGuiManSelectAvatarDialog* face = GuiManSelectAvatarDialogMaker()->newSelectAvatarDialog(&user);
    face->setEnvironment(scene.env());
    face->setShowTypeInButton(true, u"Who?");
    face->setRunMode(RunModeOperating);
    PiGuiWindow* picker = scene.last();
    click(picker, u"typeInButton");
    PiGuiWindow* typeIn = scene.last();
    typeIn->guiElementContainer()->getEditBoxElement(u"Editbox0")->setTextValue(u"Bob");
    DialogScene::user(typeIn)->onLeftClick(GuiConstantsCommonWordOk.text(), typeIn);
    ASSERT_EQ(1u, directory.lookups.size());
    dialog->deleteMe();
    // The picker's frame closes while the name is looked up; then the answer comes.
    DialogScene::user(picker)->onGuiWindowRequestDestroy(picker);
    ASSERT_EQ((std::vector<std::string>{"terminated"}), user.seen);
    directory.answerAll();
    face->deleteMe();
    EXPECT_FALSE(directory.lookups[0]->cancelled);
    EXPECT_EQ(1u, user.seen.size());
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

// The dialog in a native window of the recording desktop, whose tree control shows the lists;
// the avatars around the pilot (42, at the origin) and the pilot's groups.
class FilledLists : public SelectAvatarDialog
{
protected:
    void SetUp() override
    {
        scene.env()->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker),
                                 true);
        scene.env()->setVariable(StringId(BuddyNotificationManagerEnvName),
                                 static_cast<PixBuddyNotificationManager*>(&online), true);
        tracker.place(42, 0, 0.5f);
        tracker.place(10, 3, 0.5f);
        tracker.place(20, 50, 0.5f);
        tracker.place(30, 5, 0.5f);
        tracker.place(31, 2, 0.5f);
        user.refused = {31};
        directory.doids = {{u"Ann", 10}, {u"Gil", 20}, {u"Pia", 42}, {u"Bob", 55}, {u"Eve", 66},
                           {u"Dan", 77}, {u"Fay", 88}};
    }
    void TearDown() override
    {
        if (dialog != nullptr)
            dialog->deleteMe();
        scene.env()->setVariable(StringId(AccAvatarTrackerEnvName), nullptr, true);
        scene.env()->setVariable(StringId(BuddyNotificationManagerEnvName), nullptr, true);
    }
    void open()
    {
        dialog->setRunMode(RunModeOperating);
        ASSERT_FALSE(desktop.trees.empty());
    }
    // Each heading of the tree with the avatars under it.
    std::vector<std::string> tree()
    {
        std::vector<std::string> lines;
        for (const auto& heading : desktop.trees.back()->root.children) {
            std::string line = NarrowText(heading->text.c_str()) + ":";
            for (const auto& avatar : heading->children)
                line += " " + NarrowText(avatar->text.c_str());
            lines.push_back(line);
        }
        return lines;
    }

    NativeDialogDesktop platform{scene};
    RecordingDesktop& desktop = platform.desktop;
    AvatarTrackerRecords tracker;
    OnlineBuddies online;
    PoxGuiManSelectAvatarDialog* dialog = nullptr;
};

TEST_F(FilledLists, TheAvatarsAroundThePilotAreNearby)
{
    const struct
    {
        bool locals;
        double radius;
        bool hidePilot;
        std::vector<std::string> tree;
    } cases[] = {
        // Everybody the tracker knows but the hidden pilot and the one the user refuses; 30 has
        // no name.
        {true, 0, true, {"Nearby: Ann Gil Unknown"}},
        // Closer than the radius: 3 and 5 of 10; 50 is too far.
        {false, 10, true, {"Nearby: Ann Unknown"}},
        {false, 10, false, {"Nearby: Ann Unknown Pia"}},
        {false, 4, true, {"Nearby: Ann"}},
        // A radius of exactly the distance leaves the avatar out.
        {false, 3, true, {}},
    };
    for (const auto& c : cases) {
        dialog = make();
        dialog->setHidePilot(c.hidePilot);
        if (c.locals)
            dialog->setListLocals(true);
        else
            dialog->setListNearbies(c.radius);
        open();
        // Nothing shows while names are looked up.
        EXPECT_TRUE(tree().empty()) << c.locals << " " << c.radius;
        directory.answerAll();
        EXPECT_EQ(c.tree, tree()) << c.locals << " " << c.radius;
        // The refused avatar was asked about, and never looked up.
        EXPECT_NE(std::find(user.asked.begin(), user.asked.end(), 31u), user.asked.end());
        for (const auto& l : directory.lookups)
            EXPECT_NE(31u, l->doid);
        dialog->deleteMe();
        dialog = nullptr;
        user.asked.clear();
    }
}

TEST_F(FilledLists, BuddiesIgnoresAndTheCustomCategoryEachUnderTheirHeading)
{
    // Given out of doid order; 55 is refused by the user but stays, being a buddy.
    groups.buddies = {77, 55};
    groups.ignored = {66, 20};
    online.online = {77};
    user.refused = {55, 20, 31};
    dialog = make();
    dialog->setHidePilot(true);
    dialog->setListOnlineBuddies(true);
    dialog->setListIgnores(true);
    dialog->setCustomCategoryName(u"Team");
    dialog->startCustomCategoryAvatars(true);
    dialog->addCustomCategoryAvatar(88);
    dialog->addCustomCategoryAvatar(42);  // the hidden pilot: rejected
    dialog->startCustomCategoryAvatars(false);
    dialog->setListNearbies(4);
    open();
    directory.answerAll();
    EXPECT_EQ((std::vector<std::string>{"My Buddies: Bob Dan", "My Ignores: Eve", "Nearby: Ann", "Team: Fay",
                                        "On Line: Dan"}),
              tree());
    // One look-up per avatar, however many categories it is in.
    std::vector<u64> looked;
    for (const auto& l : directory.lookups)
        looked.push_back(l->doid);
    std::sort(looked.begin(), looked.end());
    EXPECT_EQ((std::vector<u64>{10, 55, 66, 77, 88}), looked);
}

TEST_F(FilledLists, TheChosenAvatarIsTheUsersChoice)
{
    groups.buddies = {77, 55};
    dialog = make();
    dialog->setListOfflineBuddies(true);
    open();
    directory.answerAll();
    ASSERT_EQ((std::vector<std::string>{"My Buddies: Bob Dan"}), tree());
    FakeNativeTree& native = *desktop.trees.back();
    native.selected = native.root.children[0]->children[1].get();
    PiGuiWindow* w = scene.last();
    click(w, u"selectButton");
    dialog = nullptr;
    EXPECT_EQ((std::vector<std::string>{"selected 77 Dan 1 SelectionMethod=SelectFromList"}), user.seen);
}

// The face other modules open the dialog through lists the avatars near the pilot and a custom
// category as the dialog's own operations do.
TEST_F(FilledLists, TheMakersFaceListsNearbiesAndACustomCategory)
{
    PixGuiManSelectAvatarDialog* face = GuiManSelectAvatarDialogMaker()->newSelectAvatarDialog(&user);
    ASSERT_NE(nullptr, face);
    face->setEnvironment(scene.env());
    face->setFirstButtonText(u"Invite");
    face->setHidePilot(true);
    face->setListNearbies(4);
    face->setCustomCategoryName(u"IM Members");
    face->startCustomCategoryAvatars(true);
    face->addCustomCategoryAvatar(88);
    face->addCustomCategoryAvatar(42);  // the hidden pilot: rejected
    face->setRunMode(RunModeOperating);
    ASSERT_FALSE(desktop.trees.empty());
    directory.answerAll();
    // The batch is still open: no tree yet.
    EXPECT_TRUE(tree().empty());
    face->startCustomCategoryAvatars(false);
    ASSERT_EQ((std::vector<std::string>{"Nearby: Ann", "IM Members: Fay"}), tree());
    FakeNativeTree& native = *desktop.trees.back();
    native.selected = native.root.children[1]->children[0].get();
    PiGuiWindow* w = scene.last();
    click(w, u"selectButton");
    EXPECT_EQ((std::vector<std::string>{"selected 88 Fay 1 SelectionMethod=SelectFromList"}), user.seen);
    face->deleteMe();
}

// A user that ends its own domain when asked about avatar 10; it counts outside its domain.
struct FaultingPicker final : PixGuiManSelectAvatarDialogUser
{
    explicit FaultingPicker(std::vector<u64>* asked, int* told) : asked_(asked), told_(told) {}
    bool avatarAllowed(u64 doid) override
    {
        asked_->push_back(doid);
        if (doid == 10)
            FidExit();
        return true;
    }
    void notifyDialogTerminated() override { ++*told_; }
    void avatarSelected(u64, const WChar*, bool, const WChar*) override { ++*told_; }
    void morePeopleSelected() override { ++*told_; }
    std::vector<u64>* asked_;
    int* told_;
};

// The user's domain ending inside a question while the lists fill: the dialog asks nobody else
// and ends once its start has returned.
TEST_F(FilledLists, AUserEndingItsDomainWhileTheListsFillEndsTheDialogAfterTheStart)
{
    std::vector<u64> asked;
    int told = 0;
    ObjectInOwnDomain<FaultingPicker> doomed(&asked, &told);
    PoxGuiManSelectAvatarDialog* d = NewGuiManSelectAvatarDialog(doomed.object);
    d->setEnvironment(scene.env());
    d->setHidePilot(true);
    d->setListLocals(true);
    d->startCustomCategoryAvatars(true);
    d->addCustomCategoryAvatar(88);
    d->startCustomCategoryAvatars(false);
    ASSERT_EQ(1u, directory.lookups.size());
    d->setRunMode(RunModeOperating);
    // 88, then 10, which ended the domain; the others were not asked, and nobody was told.
    EXPECT_EQ((std::vector<u64>{88, 10}), asked);
    EXPECT_EQ(0, told);
    PiGuiWindow* w = scene.last();
    EXPECT_FALSE(scene.open(w));
    // Freed: its open look-up went with it, and none was started for the locals.
    EXPECT_TRUE(directory.lookups[0]->cancelled);
    EXPECT_EQ(1u, directory.lookups.size());
}

struct DomainPicker final : PixGuiManSelectAvatarDialogUser
{
    bool avatarAllowed(u64) override { return true; }
    void notifyDialogTerminated() override { ++calls; }
    void avatarSelected(u64, const WChar*, bool, const WChar*) override { ++calls; }
    void morePeopleSelected() override { ++calls; }
    int calls = 0;
};

TEST_F(SelectAvatarDialog, TheUsersDomainEndingClosesAndFreesTheDialog)
{
    ObjectInOwnDomain<DomainPicker> doomed;
    PoxGuiManSelectAvatarDialog* d = NewGuiManSelectAvatarDialog(doomed.object);
    d->setEnvironment(scene.env());
    d->startCustomCategoryAvatars(true);
    d->addCustomCategoryAvatar(9);
    d->setRunMode(RunModeOperating);
    PiGuiWindow* w = scene.last();
    ASSERT_TRUE(scene.open(w));
    ASSERT_EQ(1u, directory.lookups.size());
    doomed.end();
    EXPECT_FALSE(scene.open(w));
    // Freed: its open look-up went with it.
    EXPECT_TRUE(directory.lookups[0]->cancelled);

    // A dialog of the maker closes and waits for its owner's delete.
    ObjectInOwnDomain<DomainPicker> other;
    PixGuiManSelectAvatarDialog* face = GuiManSelectAvatarDialogMaker()->newSelectAvatarDialog(other.object);
    face->setEnvironment(scene.env());
    face->setRunMode(RunModeOperating);
    w = scene.last();
    other.end();
    EXPECT_FALSE(scene.open(w));
    face->deleteMe();
}

// The dialog as the platform shows it: a child of the frame on Qt's offscreen platform, the texts in
// the project's fonts, the tree a Qt control.
class QtLook : public SelectAvatarDialog
{
protected:
    void SetUp() override
    {
        scene.env()->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker),
                                 true);
    }
    void TearDown() override { scene.env()->setVariable(StringId(AccAvatarTrackerEnvName), nullptr, true); }

    QtDialogDesktop platform{scene};
    AvatarTrackerRecords tracker;
};

// The prompt, the tree with its headings and names, and the buttons along the bottom on the
// table's colours; a white Cancel button is another picture.
TEST_F(QtLook, LooksAsDrawn)
{
    tracker.place(42, 0, 0.5f);
    tracker.place(10, 3, 0.5f);
    tracker.place(20, 5, 0.5f);
    groups.buddies = {77};
    directory.doids = {{u"Ann", 10}, {u"Gil", 20}, {u"Dan", 77}, {u"Fay", 88}};
    PoxGuiManSelectAvatarDialog* d = make();
    d->setShowTypeInButton(true, u"Whom?");
    d->setHidePilot(true);
    d->setListLocals(true);
    d->setListOfflineBuddies(true);
    d->setCustomCategoryName(u"Team");
    d->addCustomCategoryAvatar(88);
    d->setRunMode(RunModeOperating);
    directory.answerAll();
    PiGuiWindow* w = scene.last();
    ASSERT_NE(nullptr, w);
    int width = 0, height = 0;
    const std::vector<u8> drawn = QtDialogDesktop::shot(w, &width, &height);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(256, width);
    EXPECT_EQ(207, height);
    EXPECT_EQ("", CompareWithGolden(drawn, width, height, "select_avatar_dialog"));

    ASSERT_TRUE(QtDialogDesktop::whitenButton(w, u"cancelButton"));
    const std::vector<u8> white = QtDialogDesktop::shot(w, &width, &height);
    EXPECT_NE("", DialogScene::DiffersFromGolden(white, width, height, "select_avatar_dialog"));
    d->deleteMe();
}

}  // namespace
