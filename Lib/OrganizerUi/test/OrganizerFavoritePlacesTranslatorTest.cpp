/*
 * Runs the favorite places translator against a real environment, storage, tree builder and root
 * folder, with doubles for the Organizer, the places manager, the transition manager, the dialog
 * maker and the window. Events come in as a manager's reports through places.users[0], as the
 * view's questions through the tab's controller, or as tool button codes through the tab's
 * command(). Results are read back from the folder tree and from the lines the doubles log. The
 * root is filled once the Organizer is ready, the pilot is known and the manager has reported its
 * places; startReady() brings that about, and the ordering tests play the steps themselves.
 */
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gui/RecordingGenericDialog.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerFavoritePlacesTranslator.h"
#include "OrganizerUiDoubles.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include "OrganizerMainMenuRig.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kPilot = 0x5001;

// Expected button texts and default place names are looked up in the common words instead of being
// written out, so the expectations follow a change of wording.
std::string Word(const WChar* description)
{
    GuiConstantsCommonWord word(description);
    return NarrowText(word.text());
}

// SetUp() leaves the translator operating and connected, but with the Organizer not ready and no
// pilot set, so a test may choose the order in which those two arrive.
class FavoritePlacesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetClusterTimeClock(env, &clock);
        SetOrganizer(env, &organizer);
        // The static_cast settles which base's address is passed on: in an object with several
        // bases that can differ from the object's own address, and whoever looks the variable up
        // expects the interface.
        env->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&places), true);
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transition),
                         true);
        env->setVariable(GuiManGenericDialogMakerEnvName(), static_cast<PixGuiManGenericDialogMaker*>(&dialogs),
                         true);
        // One storage serves both the tree builder and the root folder, so it is made before them
        // and deleted after them.
        storage = NewOrganizerStorage();
        storage->setClock(&clock);
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        translator = NewOrganizerFavoritePlacesTranslator();
        translator->setEnvironment(env);
        // The root gets its environment, translator, storage and builder before it is set
        // operating. From then on the fixture keeps just its folder face, and gives it up with
        // release() rather than deleteMe().
        PoxOrganizerFolder* f = NewOrganizerRootFolder();
        f->setEnvironment(env);
        f->setTranslator(translator->folderTranslator());
        f->setStorage(storage->storageFace());
        f->setTreeBuilder(builder->builderFace());
        f->setRunMode(RunModeOperating);
        root = f->folderFace();
        // The stub Organizer lists the root and knows the pilot before the translator starts and
        // connects its services.
        organizer.folders[OrganizerFolderTypeFavoritePlaces] = root;
        organizer.pilot = kPilot;
        translator->setRunMode(RunModeOperating);
        translator->connectServices();
    }
    void TearDown() override
    {
        // The selection holds iterators into the root's tree which the tests hand over without
        // releasing, so it is emptied while the folders still exist.
        host.view.selection.clear();
        // The translator stops first, while the window, the manager and the environment it may
        // have to sign off from are still there. The root goes before the builder and storage it
        // was given, and the environment goes last.
        translator->setRunMode(RunModeFrozen);
        translator->deleteMe();
        root->release();
        builder->deleteMe();
        storage->deleteMe();
        store->deleteMe();
    }
    // Organizer ready, pilot known, places reported.
    void startReady()
    {
        organizer.setReady(true);
        translator->setPilotDoid(kPilot);
        // Guards users[0] below. A fatal assertion in a helper returns from the helper alone; the
        // calling test runs on.
        ASSERT_EQ(places.users.size(), 1u);
        places.users[0]->onFavoritePlacesReady();
    }
    // The search reaches into subfolders: 13 is still found after it was moved into Inner. The
    // caller releases the iterator or hands it to the selection.
    PixOrganizerFolderIterator* item(u64 id) { return root->findItem(id, true); }
    // A folder of the root by name (an iterator on it).
    PixOrganizerFolderIterator* subfolder(const std::string& name)
    {
        // One iterator walks the direct children and is itself the result: on a match it is
        // returned standing on the folder, and the caller takes it over. It is released here when
        // the walk ends without a match, and the result is then null. Of two folders with the same
        // name the first is found.
        PixOrganizerFolderIterator* it = root->firstChild();
        for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next())
            if (r->type == OrganizerNodeFolder && NarrowText(it->subfolder()->name()) == name)
                return it;
        it->release();
        return nullptr;
    }
    PixOrganizerViewController* controller() { return translator->windowTab()->controller(); }
    // Replaces the selection and passes the iterators to it; callers don't release them
    // afterwards.
    void select(std::initializer_list<PixOrganizerFolderIterator*> entries)
    {
        host.view.selection.clear();
        for (PixOrganizerFolderIterator* e : entries)
            host.view.selection.items.push_back(e);
    }
    // Whether the four buttons are enabled: Sort, Remove, Go To Place, Rename.
    std::string enabled()
    {
        std::string s;
        for (RecordingButton* b : {&host.top[0], &host.top[1], &host.bottom[0], &host.bottom[1]})
            s += b->enabled() ? "1" : "0";
        return s;
    }

    VirtualClock clock{1000.0};
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    StubOrganizer organizer;
    RecordingFavoritePlaces places;
    // Writes into the places manager's log, so that one list shows the order of calls across both,
    // as in "state 2" before "goto 11". Keep it declared below places: members are built in this
    // order and destroyed in reverse, so the log outlives its second writer.
    RecordingClientState transition{&places.log};
    RecordingGenericDialogMaker dialogs;
    RecordingHost host;
    OrganizerFavoritePlacesTranslator* translator = nullptr;
    PixOrganizerFolder* root = nullptr;
};

TEST_F(FavoritePlacesTest, PlacesReportedBeforeTheOrganizerIsReadyAreCopiedWhenItIs)
{
    TestLogCapture log(u"Organizer");
    places.add(11, u"Beach");
    places.add(12, u"Hill");
    translator->setPilotDoid(kPilot);
    ASSERT_EQ(places.users.size(), 1u);
    places.users[0]->onFavoritePlacesReady();
    // 13 is reported but was not put in the manager. A report that comes before the Organizer is
    // ready leaves no trace; the later copy is made from the manager's own places, which gives "12
    // 11" without 13.
    places.users[0]->onFavoritePlaceAdded(13);
    EXPECT_EQ(Tree(root), "");
    // Until the Organizer is ready the root bears the name any new folder gets.
    EXPECT_EQ(NarrowText(root->name()), "New Folder");

    organizer.setReady(true);
    EXPECT_EQ(NarrowText(root->name()), "My Favorite Places");
    // Each new place goes first in the root.
    EXPECT_EQ(Tree(root), "12 11");
    EXPECT_TRUE(log.has(u"OrganizerFavoritePlacesTranslator:onBuiltInsLoaded(true)\n", 5));
    EXPECT_TRUE(log.has(u"OrganizerFavoritePlacesTranslator:onFavoritePlacesReady()\n", 5));
    EXPECT_EQ(log.count(u"onAddFavoritePlace"), 0);
}

TEST_F(FavoritePlacesTest, AddedAndDeletedPlacesFollowTheManager)
{
    places.add(11, u"Beach");
    startReady();
    places.add(12, u"Hill");
    places.users[0]->onFavoritePlaceAdded(12);
    EXPECT_EQ(Tree(root), "12 11");
    places.users[0]->onFavoritePlaceDeleted(11);
    EXPECT_EQ(Tree(root), "12");
    // An unknown id changes nothing.
    places.users[0]->onFavoritePlaceDeleted(99);
    EXPECT_EQ(Tree(root), "12");
}

TEST_F(FavoritePlacesTest, APlaceMovedIntoASubFolderStaysThereWhenAllAreReportedAgain)
{
    places.add(11, u"Beach");
    places.add(12, u"Hill");
    startReady();
    PixOrganizerFolder* spas = root->newFolder(nullptr);
    spas->setName(u"Spas");
    PixOrganizerFolderIterator* from = item(11);
    spas->moveItem(from, nullptr);
    from->release();
    ASSERT_EQ(Tree(root), "[Spas 11] 12");
    // The second report must find 11 inside Spas. A search of the root's direct children alone
    // would miss it and add it to the root a second time.
    places.users[0]->onFavoritePlacesReady();
    EXPECT_EQ(Tree(root), "[Spas 11] 12");
}

TEST_F(FavoritePlacesTest, EntryLabelsAndIcons)
{
    // Cleared so that the comparison below sees just the pictures loaded by attachView().
    host.view.icons.clear();
    translator->windowTab()->attachView(&host);
    EXPECT_EQ(host.view.icons, (Lines{"organizer/ico_fav_zamta.png organizer/ico_fav_zamta_mask.png",
                                      "organizer/ico_fav_member.png organizer/ico_fav_member_mask.png",
                                      "organizer/ico_fav_legacy.png organizer/ico_fav_legacy_mask.png"}));
    // Longer than a label may be: of the 300 characters 191 remain, which with the terminator fill
    // OrganizerEntryLabelSize.
    const std::u16string longName(300, u'x');
    places.add(1, u"Zamta Beach", 1);
    places.add(2, u"", 2);
    // The percent signs must come through unchanged, which shows that the name is handled as text
    // and not as a format.
    places.add(3, u"Old %s%d%n place", 7);
    places.add(4, longName, 0);
    startReady();
    // The icons follow the order of loading: a place added with 1 gets the first picture (11),
    // with 2 the second (12), and other values, here 7 and 0, the third (13). An empty name is
    // replaced by the common word for a favorite place.
    const struct
    {
        u64 id;
        std::string text;
        int icon;
    } cases[] = {
        {1, "Zamta Beach", 11},
        {2, Word(u"CommonWord: Favorite Place"), 12},
        {3, "Old %s%d%n place", 13},
        {4, std::string(OrganizerEntryLabelSize - 1, 'x'), 13},
    };
    for (const auto& c : cases) {
        PixOrganizerFolderIterator* at = item(c.id);
        // Eight characters more than the limit, all zero, so a label written slightly too long
        // shows up as a wrong text instead of running over the array.
        WChar text[OrganizerEntryLabelSize + 8] = {};
        // Starting from -1 makes an icon that was not written fail the comparison.
        int icon = -1, selected = -1;
        EXPECT_FALSE(controller()->entryLabel(at, true, text, &icon, &selected)) << c.id;
        EXPECT_EQ(NarrowText(text), c.text) << c.id;
        EXPECT_EQ(icon, c.icon) << c.id;
        EXPECT_EQ(selected, c.icon) << c.id;
        at->release();
    }
    // A folder keeps the view's defaults.
    PixOrganizerFolderIterator* self = root->selfIterator();
    WChar text[OrganizerEntryLabelSize] = {};
    int icon = -1, selected = -1;
    EXPECT_TRUE(controller()->entryLabel(self, false, text, &icon, &selected));
    self->release();
}

TEST_F(FavoritePlacesTest, RenameGoesToTheManagerAndOnlyTheRootCannotBeEdited)
{
    places.add(11, u"Beach");
    startReady();
    PixOrganizerFolder* sub = root->newFolder(nullptr);
    PixOrganizerFolderIterator* place = item(11);
    PixOrganizerFolderIterator* subAt = subfolder("New Folder");
    PixOrganizerFolderIterator* self = root->selfIterator();
    EXPECT_TRUE(controller()->canEdit(place));
    EXPECT_TRUE(controller()->canEdit(subAt));
    EXPECT_FALSE(controller()->canEdit(self));
    EXPECT_TRUE(controller()->labelEdited(place, u"Sunny Beach"));
    EXPECT_TRUE(controller()->labelEdited(subAt, u"Spas"));
    // Both edits were accepted, yet just the place's reached the manager.
    EXPECT_EQ(places.log, (Lines{"rename 11 Sunny Beach"}));
    // The view renames folders itself.
    EXPECT_EQ(NarrowText(sub->name()), "New Folder");
    place->release();
    subAt->release();
    self->release();
}

TEST_F(FavoritePlacesTest, DeletingAFolderDeletesThePlacesInsideButNotHiddenOnesNorTheFolder)
{
    places.add(11, u"A");
    places.add(12, u"B");
    places.add(13, u"C");
    places.add(14, u"D");
    startReady();
    PixOrganizerFolder* outer = root->newFolder(nullptr);
    outer->setName(u"Outer");
    PixOrganizerFolder* inner = outer->newFolder(nullptr);
    inner->setName(u"Inner");
    // A moved item goes first in its new folder: 12 and then 13 moved into Inner gives "13 12",
    // and 11 comes to stand before Inner in Outer.
    for (auto [id, folder] : {std::pair{11, outer}, std::pair{12, inner}, std::pair{13, inner}}) {
        PixOrganizerFolderIterator* at = item(static_cast<u64>(id));
        folder->moveItem(at, nullptr);
        at->release();
    }
    PixOrganizerFolderIterator* hidden = item(13);
    // With this time set the item counts as hidden, which Tree() marks as "13h".
    hidden->setTime(5.0);
    hidden->release();
    ASSERT_EQ(Tree(root), "[Outer 11 [Inner 13h 12]] 14");

    select({subfolder("Outer")});
    // True lets the view go on with the folders themselves. The walk goes down into Inner, passes
    // over the hidden 13 and leaves 14, which lies outside the selected folder.
    EXPECT_TRUE(controller()->deleteEntries(&host.view.selection));
    EXPECT_EQ(places.log, (Lines{"delete 11", "delete 12"}));
    // The folder changes only when the manager reports the deletions.
    EXPECT_EQ(Tree(root), "[Outer 11 [Inner 13h 12]] 14");
}

TEST_F(FavoritePlacesTest, ActivatingAPlaceTeleportsAndAFolderOpens)
{
    places.add(11, u"Beach");
    startReady();
    root->newFolder(nullptr);
    PixOrganizerFolderIterator* place = item(11);
    PixOrganizerFolderIterator* folder = subfolder("New Folder");
    EXPECT_TRUE(controller()->entryActivated(folder));
    EXPECT_TRUE(places.log.empty());
    // False tells the view that the double click was dealt with, while the folder above returned
    // true and is left to the view to open.
    EXPECT_FALSE(controller()->entryActivated(place));
    EXPECT_EQ(places.log, (Lines{"state 2", "goto 11"}));
    // From the folder's menu the state stays as it is.
    places.log.clear();
    translator->folderTranslator()->itemChosen(11);
    EXPECT_EQ(places.log, (Lines{"goto 11"}));
    place->release();
    folder->release();
}

TEST_F(FavoritePlacesTest, MenuEntriesAreNamedAndPlacedAfterTheGivenEntry)
{
    places.add(11, u"Beach");
    places.add(12, u"");
    startReady();
    RecordingMenu menu;
    // The result is the new entry's id in the menu. Passed on as the last argument of the next
    // call, it chains the entries: 12 is placed after 101, the entry of 11.
    EXPECT_EQ(translator->folderTranslator()->addMenuEntry(11, &menu, 7), 101u);
    EXPECT_EQ(translator->folderTranslator()->addMenuEntry(12, &menu, 101), 102u);
    EXPECT_EQ(menu.log, (Lines{"add Beach", "reorder 101 after 7", "add " + Word(u"CommonWord: Favorite Place"),
                               "reorder 102 after 101"}));
}

TEST_F(FavoritePlacesTest, SelectionGreysTheToolButtons)
{
    places.add(11, u"A");
    places.add(12, u"B");
    startReady();
    translator->windowTab()->attachView(&host);
    root->newFolder(nullptr);
    // Sort stays on throughout. Remove needs items and no folder, Go To Place exactly one item,
    // and Rename exactly one entry, be it item or folder.
    const struct
    {
        const char* name;
        std::vector<int> entries;  // item ids; 0 the folder
        const char* enabled;       // Sort, Remove, Go To Place, Rename
    } cases[] = {
        {"none", {}, "1000"},
        {"one item", {11}, "1111"},
        {"one folder", {0}, "1001"},
        {"several items", {11, 12}, "1100"},
        {"items and a folder", {11, 12, 0}, "1000"},
    };
    for (const auto& c : cases) {
        host.view.selection.clear();
        for (int id : c.entries)
            host.view.selection.items.push_back(id == 0 ? subfolder("New Folder") : item(static_cast<u64>(id)));
        controller()->selectionChanged(&host.view.selection);
        EXPECT_EQ(enabled(), c.enabled) << c.name;
    }
}

TEST_F(FavoritePlacesTest, TabOpenedBeforeThePilotIsKnownIsBuiltWhenItIs)
{
    translator->windowTab()->attachView(&host);
    organizer.setReady(true);
    translator->windowTab()->activate();
    // Without a pilot, activate() touches neither the view nor the buttons. The tab must remember
    // that it is active, as setPilotDoid() then builds it with no second activate().
    EXPECT_TRUE(host.view.log.empty());
    EXPECT_EQ(host.top[0].text(), "");

    translator->setPilotDoid(kPilot);
    EXPECT_EQ(host.view.log, (Lines{"resumed", "listMode first", "addRootFolder", "selectFirstIfNone"}));
    EXPECT_EQ(host.view.roots, (std::vector<PixOrganizerFolder*>{root}));
    EXPECT_EQ(host.log, (Lines{"layoutButtons"}));
    const struct
    {
        RecordingButton* button;
        std::string text;
        int width;
    } buttons[] = {
        {&host.top[0], Word(u"CommonWord: Sort"), 32},
        {&host.top[1], Word(u"CommonWord: Remove"), 53},
        {&host.bottom[0], Word(u"CommonWord: Go To Place"), 72},
        {&host.bottom[1], Word(u"CommonWord: Rename"), 53},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_TRUE(b.button->shown());
        EXPECT_EQ(b.button->width(), b.width);
    }
    // The tab uses two buttons in each row; the third of either row is hidden.
    EXPECT_FALSE(host.top[2].shown());
    EXPECT_FALSE(host.bottom[2].shown());
}

TEST_F(FavoritePlacesTest, ToolCommands)
{
    places.add(11, u"A");
    places.add(12, u"B");
    startReady();
    translator->windowTab()->attachView(&host);
    PixOrganizerWindowTab* tab = translator->windowTab();

    tab->command(0);
    EXPECT_EQ(host.view.log, (Lines{"sortList"}));

    select({item(11)});
    tab->command(OrganizerBottomButton);
    tab->command(OrganizerBottomButton + 1);
    EXPECT_EQ(places.log, (Lines{"state 2", "goto 11"}));
    EXPECT_EQ(host.view.log, (Lines{"sortList", "editLabel 11 list"}));

    // With two entries neither acts; the buttons are set again from the selection.
    places.log.clear();
    select({item(11), item(12)});
    // Both are switched on by hand, against what two selected entries allow. The "1100" below can
    // therefore come about only if the commands set the buttons anew.
    host.bottom[0].setEnabled(true);
    host.bottom[1].setEnabled(true);
    tab->command(OrganizerBottomButton);
    tab->command(OrganizerBottomButton + 1);
    EXPECT_TRUE(places.log.empty());
    EXPECT_EQ(enabled(), "1100");
    // Codes for which this tab has no button do nothing.
    tab->command(3);
    tab->command(OrganizerBottomButton + 2);
    EXPECT_TRUE(places.log.empty());
}

TEST_F(FavoritePlacesTest, RemoveAsksFirstAndDeletesTheSelectionOnYes)
{
    places.add(11, u"A");
    places.add(12, u"B");
    startReady();
    translator->windowTab()->attachView(&host);
    PixOrganizerWindowTab* tab = translator->windowTab();

    select({item(11)});
    tab->command(1);
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(dialogs.log, (Lines{"setEnvironment", "setUser", "setTitle " + NarrowText(OrganizerConfirmDeleteTitle()),
                                  "horizontal 2", "vertical 2", "beginGroup 4",
                                  "text " + NarrowText(OrganizerConfirmDeleteText()) + " 1 0", "beginGroup 3",
                                  "button " + Word(u"CommonWord: Yes") + " 128 0",
                                  "button " + Word(u"CommonWord: Cancel") + " 129 0", "default 2", "endGroup",
                                  "endGroup", "show"}));
    // Cancel deletes nothing.
    dialogs.last()->user->choiceSelected(dialogs.last(), 129);
    EXPECT_TRUE(dialogs.dialogs[0]->closed);
    EXPECT_TRUE(places.log.empty());

    // A second Remove while a dialog is open closes the first one.
    tab->command(1);
    tab->command(1);
    // One dialog from the cancelled round and two from this one, so index 1 is the dialog that the
    // second Remove replaced.
    ASSERT_EQ(dialogs.dialogs.size(), 3u);
    EXPECT_TRUE(dialogs.dialogs[1]->closed);
    EXPECT_FALSE(dialogs.dialogs[2]->closed);
    // The selection is taken when the answer comes.
    select({item(12)});
    dialogs.last()->user->choiceSelected(dialogs.last(), 128);
    EXPECT_TRUE(dialogs.dialogs[2]->closed);
    EXPECT_EQ(places.log, (Lines{"delete 12"}));
}

TEST_F(FavoritePlacesTest, StopLeavesTheWindowTheOrganizerAndTheManager)
{
    startReady();
    translator->windowTab()->attachView(&host);
    // Shows that there was a registration to undo; otherwise the empty list after the stop would
    // prove nothing.
    ASSERT_EQ(organizer.users.size(), 1u);
    // TearDown() sets Frozen once more, so a repeated stop has to be harmless.
    translator->setRunMode(RunModeFrozen);
    EXPECT_EQ(host.log, (Lines{"removeTab"}));
    EXPECT_TRUE(organizer.users.empty());
    EXPECT_TRUE(places.users.empty());
}

TEST_F(FavoritePlacesTest, WithoutAPlacesManagerNothingIsRegisteredOrCalled)
{
    // SetUp() already started the translator with a manager present. It is stopped, the variable
    // cleared and the services connected again, so that the start under test finds none.
    translator->setRunMode(RunModeFrozen);
    env->setVariable(PlacesManagerEnvName, nullptr, true);
    translator->setRunMode(RunModeOperating);
    translator->connectServices();
    organizer.setReady(true);
    translator->setPilotDoid(kPilot);
    EXPECT_TRUE(places.users.empty());
    // With no manager to report places, the item is put into the root directly.
    root->addItem(11);
    PixOrganizerFolderIterator* at = item(11);
    // The double click counts as handled even though there is no manager to go to the place.
    EXPECT_FALSE(controller()->entryActivated(at));
    at->release();
    // Only the state request goes out.
    EXPECT_EQ(places.log, (Lines{"state 2"}));
}

}  // namespace

namespace {

// At stop the manager must be looked up in the environment again: a pointer kept from the start
// could point to an object that is gone. The registration left in the list is the evidence,
// whereas a stop with the manager present empties it.
TEST_F(FavoritePlacesTest, APlacesManagerThatLeftTheEnvironmentIsNotCalledAtStop)
{
    startReady();
    env->setVariable(PlacesManagerEnvName, nullptr, true);
    translator->setRunMode(RunModeFrozen);
    // Still listed: the translator did not reach into the departed manager.
    EXPECT_EQ(places.users.size(), 1u);
}

}  // namespace

namespace {

// The main menu's "Go To Favorite" is the root's menu: its entries come from the translator, and
// choosing one goes to the place.
TEST_F(FavoritePlacesTest, TheFoldersMenuListsThePlacesAndGoesToTheChosenOne)
{
    places.add(11, u"Beach");
    places.add(12, u"Hill");
    startReady();
    RecordingMenu menu;
    root->attachMenu(&menu, nullptr, 0);
    root->announceMenu();
    // Hill comes first because it was added last and so stands first in the root; Beach is then
    // placed after Hill's entry, 101.
    EXPECT_EQ(menu.log, (Lines{"add Hill", "reorder 101 after 0", "add Beach", "reorder 102 after 101"}));
    ASSERT_FALSE(menu.users.empty());
    // 102 is Beach's entry, which has to be led back to place 11.
    menu.users.back()->activateChoice(&menu, 102);
    EXPECT_EQ(places.log, (Lines{"goto 11"}));
    // The menu is a local and is gone before TearDown() releases the root, so the root must let go
    // of it here.
    root->detachMenu();
}

}  // namespace

namespace {

// The main menu's "Go To Favorite" through the menu support: the root fills it with the places,
// and a choice goes to its place.
TEST_F(FavoritePlacesTest, TheMainMenusGoToFavoriteListsThePlacesAndGoesToTheChosenOne)
{
    places.add(11, u"Beach");
    places.add(12, u"Hill");
    startReady();
    OrganizerMainMenuRig menu(env);
    menu.open(99);
    PixGuiMenu* favourites = menu.submenu(99);
    ASSERT_NE(favourites, nullptr);
    EXPECT_EQ(menu.entries(favourites), (Lines{"Hill", "Beach"}));
    places.log.clear();
    // Widgets count from zero, so 1 is the second entry, Beach.
    favourites->activateMenuChoice(favourites->nthWidget(1));
    EXPECT_EQ(places.log, (Lines{"goto 11"}));
    // A place added while the bar is up shows the next time the menu opens.
    places.add(13, u"Cove");
    places.users[0]->onFavoritePlaceAdded(13);
    // Opening the menu again brings its list up to date; the submenu pointer taken at the first
    // opening stays in use.
    menu.open(99);
    EXPECT_EQ(menu.entries(favourites).size(), 3u);
}

}  // namespace
