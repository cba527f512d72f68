/*
 * Checks how the people translator keeps three organizer folders (buddies, ignores, watched) and
 * the matching groups in step, and how its tab, buttons, dialogs and pages behave. The fixture
 * publishes fakes through an environment and puts real folders in a stub organizer. A test changes
 * one side, by a group notification, a folder move or a button command, and compares the other
 * side as text. Group calls are recorded as "remove 1 100": the action, the group (0 ignores, 1
 * buddies, 2 watched) and the person. Tests that use the tab attach the recording host before they
 * send commands.
 */
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gui/RecordingGenericDialog.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/OrganizerPeopleTranslator.h"
#include "OrganizerUiDoubles.h"
#include "RecordingAvatarDirectory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kPilot = 0x5001;

class PeopleTest : public ::testing::Test
{
protected:
    // Everything the translator may look up is published before it is created at the end, and it
    // is left unconnected. The tests call connect() themselves.
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetClusterTimeClock(env, &vq.clock);
        // Time comes from the virtual queue, which serves as both clock and event queue, so a
        // retry timer runs when a test advances it and no test has to wait.
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        SetOrganizer(env, &organizer);
        SetAvatarDirectory(env, &directory);
        SetCallManager(env, &calls);
        // The fake is cast to its interface first, so the pointer that gets published is the
        // interface's and not that of the whole fake object.
        env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
        env->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(&online), true);
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transition),
                         true);
        env->setVariable(GuiManGenericDialogMakerEnvName(), static_cast<PixGuiManGenericDialogMaker*>(&dialogs),
                         true);
        storage = NewOrganizerStorage();
        storage->setClock(&vq.clock);
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        // Each kind gets a root folder of its own, while storage and tree builder are shared. The
        // stub organizer's map keeps the pointers, and TearDown releases the folders through it.
        for (int kind : {OrganizerFolderTypeBuddies, OrganizerFolderTypeIgnores, OrganizerFolderTypeWatchedPeople}) {
            PoxOrganizerFolder* f = NewOrganizerRootFolder();
            f->setEnvironment(env);
            f->setStorage(storage->storageFace());
            f->setTreeBuilder(builder->builderFace());
            f->setRunMode(RunModeOperating);
            organizer.folders[kind] = f->folderFace();
        }
        buddies = organizer.folders[OrganizerFolderTypeBuddies];
        ignores = organizer.folders[OrganizerFolderTypeIgnores];
        watched = organizer.folders[OrganizerFolderTypeWatchedPeople];
        organizer.pilot = kPilot;
        organizer.ready = true;
        // The starting point of nearly every expectation below. People enter a folder at the
        // front, so members 100, 101 show as "101 100".
        groups.buddy.members = {100, 101};
        groups.ignore.members = {200};
        groups.watched.members = {300};
        translator = NewOrganizerPeopleTranslator();
        translator->setEnvironment(env);
        translator->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The selection holds iterators on folder entries, so it is emptied while the folders
        // still exist. After that users go before what they use: translator, folders, builder,
        // storage, and the environment last.
        host.view.selection.clear();
        translator->setRunMode(RunModeFrozen);
        translator->deleteMe();
        for (auto& [kind, folder] : organizer.folders)
            folder->release();
        builder->deleteMe();
        storage->deleteMe();
        store->deleteMe();
    }
    // Kept out of SetUp so that a test can first change what the fakes report, such as groups that
    // are not ready or online states.
    void connect()
    {
        translator->setPilotDoid(kPilot);
        translator->connectServices();
    }
    // Buddies, ignores and watched, in that order. An empty folder adds nothing, so " |  | " means
    // that all three are empty; a sub-folder appears in brackets with its name, as in "[Friends
    // 101 100] 200".
    std::string trees() { return Tree(buddies) + " | " + Tree(ignores) + " | " + Tree(watched); }
    // The people whose names are still being asked for, in the order of the requests. A lookup
    // that was made but never started gets a suffix, so it fails a comparison with plain numbers.
    Lines lookups()
    {
        Lines out;
        for (auto& l : directory.lookups)
            if (!l->cancelled)
                out.push_back(std::to_string(l->doid) + (l->started ? "" : " not started"));
        return out;
    }
    PixOrganizerViewController* controller() { return translator->viewController(); }
    // Gives the label of a person who must be in the folder, and on request the icon.
    std::string label(PixOrganizerFolder* folder, u64 doid, int* icon = nullptr)
    {
        PixOrganizerFolderIterator* at = folder->findItem(doid, true);
        WChar text[OrganizerEntryLabelSize] = {};
        // The two start values differ, so the comparison below also fails when entryLabel writes
        // neither of them.
        int i = -1, s = -2;
        // False means that the translator supplied text and icon itself; for a sub-folder it
        // returns true and the view keeps its defaults.
        EXPECT_FALSE(controller()->entryLabel(at, true, text, &i, &s));
        EXPECT_EQ(i, s);
        at->release();
        if (icon != nullptr)
            *icon = i;
        return NarrowText(text);
    }
    // Enabled state of Sort, Add, Remove, IM, Email, Who Is This.
    std::string enabled()
    {
        std::string s;
        for (RecordingButton* b : {&host.top[0], &host.top[1], &host.top[2], &host.bottom[0], &host.bottom[1],
                                   &host.bottom[2]})
            s += b->enabled() ? "1" : "0";
        return s;
    }

    VirtualQueue vq;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    StubOrganizer organizer;
    FakeGroups groups;
    RecordingAvatarDirectory directory;
    // Calls and state changes are written to this one list, so a test can check their order. It is
    // declared before the two recorders because members are initialized in order of declaration
    // and both take it in their initializers.
    GuiCommandLog log;
    RecordingCalls calls{log};
    FakeWhosOnline online;
    RecordingClientState transition{&log.lines};
    RecordingGenericDialogMaker dialogs;
    RecordingHost host;
    PixOrganizerFolder* buddies = nullptr;
    PixOrganizerFolder* ignores = nullptr;
    PixOrganizerFolder* watched = nullptr;
    OrganizerPeopleTranslator* translator = nullptr;
};

TEST_F(PeopleTest, ConnectingFillsTheThreeFoldersFromTheGroups)
{
    connect();
    EXPECT_EQ(trees(), "101 100 | 200 | 300");
    EXPECT_EQ(NarrowText(buddies->name()), "My Buddies");
    EXPECT_EQ(NarrowText(ignores->name()), "My Ignores");
    // Only the buddies' names are asked for at once; the others when the window shows.
    EXPECT_EQ(lookups(), (Lines{"101", "100"}));
    translator->windowTab()->windowShown(true);
    EXPECT_EQ(lookups(), (Lines{"101", "100", "200", "300"}));
}

TEST_F(PeopleTest, GroupsNotReadyAreTriedAgainAfterFiveSeconds)
{
    groups.isReady = false;
    connect();
    EXPECT_EQ(trees(), " |  | ");
    vq.advance(4.9);
    // Being ready is not noticed by itself: the folders stay empty until the retry is due. The
    // clock goes to 4.9 and then to 5.1 seconds, just past the five.
    groups.isReady = true;
    EXPECT_EQ(trees(), " |  | ");
    vq.advance(0.2);
    EXPECT_EQ(trees(), "101 100 | 200 | 300");
}

TEST_F(PeopleTest, GroupChangesShowInTheFoldersOnlyWhileTheOrganizerIsReady)
{
    connect();
    // These calls play the groups' own notifications. 102 arrives in front of 101, and the ignores
    // become empty, which leaves two spaces between the bars.
    groups.buddy.added(102);
    groups.ignore.removed(200);
    EXPECT_EQ(trees(), "102 101 100 |  | 300");
    // From here on a notification is dropped and not shown: 301 never reaches the watched folder.
    organizer.setReady(false);
    groups.watched.added(301);
    EXPECT_EQ(Tree(watched), "300");
}

// Moving an entry makes the translator change the groups, and the groups then report that same
// change back. Such an echo has to be swallowed once, without a second group call or a second
// entry, and must not hide a real change that comes later.
TEST_F(PeopleTest, APersonMovedToAnotherRootChangesTheGroupsOnceDespiteTheEchoes)
{
    connect();
    PixOrganizerFolderIterator* at = buddies->findItem(100, true);
    ignores->moveItem(at, nullptr);
    at->release();
    // The person leaves the old group before joining the new one.
    EXPECT_EQ(groups.calls, (Lines{"remove 1 100", "add 0 100"}));
    // The server's confirmations change nothing more.
    groups.buddy.removed(100);
    groups.ignore.added(100);
    EXPECT_EQ(trees(), "101 | 100 200 | 300");
    // A later change of the same person from elsewhere shows again.
    groups.ignore.removed(100);
    EXPECT_EQ(Tree(ignores), "200");
}

TEST_F(PeopleTest, MovingASubFolderOfBuddiesIntoIgnoresMovesEveryPersonInIt)
{
    connect();
    // The sub-folder lies under the buddies root, so what is put into it still belongs to the
    // buddies group.
    PixOrganizerFolder* friends = buddies->newFolder(nullptr);
    friends->setName(u"Friends");
    for (u64 doid : {100u, 101u}) {
        PixOrganizerFolderIterator* at = buddies->findItem(doid, true);
        friends->moveItem(at, nullptr);
        at->release();
    }
    // Moves within one root leave the groups alone; the root decides the group, not the folder
    // that directly holds the person.
    EXPECT_TRUE(groups.calls.empty());
    // The folder is moved through an iterator on itself, and the people in it go along without
    // being moved one by one.
    PixOrganizerFolderIterator* self = friends->selfIterator();
    ignores->moveItem(self, nullptr);
    self->release();
    // Each went first into the sub-folder: 101 stands before 100.
    EXPECT_EQ(groups.calls, (Lines{"remove 1 101", "add 0 101", "remove 1 100", "add 0 100"}));
    EXPECT_EQ(trees(), " | [Friends 101 100] 200 | 300");
}

TEST_F(PeopleTest, DeletedEntriesLeaveTheGroupOfTheirRoot)
{
    connect();
    PixOrganizerFolder* old = ignores->newFolder(nullptr);
    PixOrganizerFolderIterator* at = ignores->findItem(200, true);
    // 200 now lies one level down, so it can be reached by deletion only through its folder.
    old->moveItem(at, nullptr);
    at->release();
    // One person, one folder with a person in it, and one person of a third root. The folder
    // produces no call of its own but one for 200, and each call names the group of the root
    // concerned.
    host.view.selection.items = {buddies->findItem(101, true), old->selfIterator(), watched->findItem(300, true)};
    EXPECT_TRUE(controller()->deleteEntries(&host.view.selection));
    EXPECT_EQ(groups.calls, (Lines{"remove 1 101", "remove 0 200", "remove 2 300"}));
}

TEST_F(PeopleTest, LabelsShowTheNameAndTheOnlineOrIgnoreIcon)
{
    translator->windowTab()->attachView(&host);
    EXPECT_EQ(host.view.icons, (Lines{"state0.png state0_mask.png", "state1.png state1_mask.png",
                                      "state2.png state2_mask.png", "state3.png state3_mask.png",
                                      "state4.png state4_mask.png", "state5.png state5_mask.png",
                                      "organizer/ignore.png organizer/ignore_mask.png"}));
    // Icon numbers start at 11 in this view, in the order attached above: state 3 gives 11 + 3 =
    // 14, and 100, for whom no state is set, gives 11. The ignore icon is the seventh, 11 + 6 =
    // 17, and it wins for 200 even though that person has state 3 too.
    online.states[101] = 3;
    online.states[200] = 3;
    connect();
    int icon = 0;
    EXPECT_EQ(label(buddies, 101, &icon), "Loading...");
    EXPECT_EQ(icon, 14);
    // Answers the pending name request by hand. Until then the label is "Loading...".
    for (auto& l : directory.lookups)
        if (!l->cancelled && l->doid == 101)
            l->user->nameAndDoidResponse(l.get(), u"Ann %s%n", 101);
    // The percent signs come through unchanged, which shows that a name is not used as a format
    // string.
    EXPECT_EQ(label(buddies, 101), "Ann %s%n");
    EXPECT_EQ(label(buddies, 100, &icon), "Loading...");
    EXPECT_EQ(icon, 11);
    EXPECT_EQ(label(ignores, 200, &icon), "Loading...");
    EXPECT_EQ(icon, 17);
    // A folder keeps the view's defaults and may be renamed; a person may not.
    PixOrganizerFolder* sub = buddies->newFolder(nullptr);
    PixOrganizerFolderIterator* subAt = sub->selfIterator();
    PixOrganizerFolderIterator* person = buddies->findItem(100, true);
    PixOrganizerFolderIterator* root = buddies->selfIterator();
    WChar text[OrganizerEntryLabelSize] = {};
    // The icon pointers may be null here, since for a folder the view's defaults are kept.
    EXPECT_TRUE(controller()->entryLabel(subAt, true, text, nullptr, nullptr));
    EXPECT_TRUE(controller()->canEdit(subAt));
    EXPECT_FALSE(controller()->canEdit(person));
    EXPECT_FALSE(controller()->canEdit(root));
    subAt->release();
    person->release();
    root->release();
}

TEST_F(PeopleTest, TheTabShowsTheWatchedFolderOnlyWithItsGroup)
{
    // Both passes use the same translator, so attaching, connecting and activating must also work
    // a second time without doubling any entry.
    for (bool withWatched : {true, false}) {
        groups.watchedGroup = withWatched;
        host.view.roots.clear();
        translator->windowTab()->attachView(&host);
        connect();
        translator->windowTab()->activate();
        // The expected order differs from that of trees(): ignores come first, then buddies, and
        // watched last if at all.
        std::vector<PixOrganizerFolder*> roots = {ignores, buddies};
        if (withWatched)
            roots.push_back(watched);
        EXPECT_EQ(host.view.roots, roots) << withWatched;
        // Without its group the watched folder is left out of the view, but it keeps the person
        // from the first pass.
        EXPECT_EQ(Tree(watched), "300") << withWatched;
    }
}

TEST_F(PeopleTest, ToolButtonsFollowTheSelection)
{
    translator->windowTab()->attachView(&host);
    connect();
    translator->windowTab()->activate();
    EXPECT_EQ(host.top[1].width(), 34);
    EXPECT_EQ(host.bottom[2].width(), 77);
    PixOrganizerFolder* sub = buddies->newFolder(nullptr);
    // The digits follow enabled(). Sort and Add stay on throughout; one person turns on the rest,
    // several people turn on Remove and IM but not Email and Who Is This, and a folder in the
    // selection brings it back to "110000".
    const struct
    {
        const char* name;
        std::vector<u64> people;
        bool folder;
        const char* enabled;
    } cases[] = {
        {"none", {}, false, "110000"},
        {"one person", {100}, false, "111111"},
        {"one folder", {}, true, "110000"},
        {"several people", {100, 101}, false, "111100"},
        {"people and a folder", {100}, true, "110000"},
    };
    for (const auto& c : cases) {
        host.view.selection.clear();
        for (u64 doid : c.people)
            host.view.selection.items.push_back(buddies->findItem(doid, true));
        if (c.folder)
            host.view.selection.items.push_back(sub->selfIterator());
        // The recording view does not report a changed selection by itself here, so the test makes
        // the call that updates the buttons.
        controller()->selectionChanged(&host.view.selection);
        EXPECT_EQ(enabled(), c.enabled) << c.name;
    }
}

TEST_F(PeopleTest, ImCallsTheFirstHundredSelectedPeople)
{
    // 105 more buddies, 1000 to 1104, of whom 1000 to 1099 are expected in the call; the last five
    // are left out.
    for (u64 doid = 1000; doid < 1105; ++doid)
        groups.buddy.members.push_back(doid);
    translator->windowTab()->attachView(&host);
    connect();
    for (u64 doid = 1000; doid < 1105; ++doid)
        host.view.selection.items.push_back(buddies->findItem(doid, true));
    translator->windowTab()->command(OrganizerBottomButton);
    // Stops the test here if a line is missing, before the two are read by index.
    ASSERT_EQ(log.lines.size(), 2u);
    std::string expected = "call start 100 [";
    for (u64 doid = 1000; doid < 1100; ++doid)
        expected += (doid == 1000 ? "" : ",") + std::to_string(doid);
    // The 32 is the length of the text appended on the right, so whatever follows the selection
    // method in the recorded line is ignored.
    EXPECT_EQ(log.lines[0].substr(0, expected.size() + 32), expected + "] SelectionMethod=SelectFromList");
    EXPECT_EQ(log.lines[1], "state 2");
}

TEST_F(PeopleTest, RemoveAsksAndThenTakesThePeopleOutOfTheirGroupsAndFolders)
{
    translator->windowTab()->attachView(&host);
    connect();
    host.view.selection.items = {buddies->findItem(100, true), ignores->findItem(200, true)};
    // Commands 0 to 2 are the top buttons in the order Sort, Add, Remove. The removal waits for
    // the answer given to the dialog below.
    translator->windowTab()->command(2);
    ASSERT_NE(dialogs.last(), nullptr);
    EXPECT_TRUE(dialogs.last()->shown);
    dialogs.last()->user->choiceSelected(dialogs.last(), 128);
    EXPECT_TRUE(dialogs.last()->closed);
    EXPECT_EQ(groups.calls, (Lines{"remove 1 100", "remove 0 200"}));
    // Lets go of the iterators on the two removed entries before the folders are compared.
    host.view.selection.clear();
    EXPECT_EQ(trees(), "101 |  | 300");
    // The echoes do not remove anything else.
    groups.buddy.removed(100);
    groups.ignore.removed(200);
    EXPECT_EQ(trees(), "101 |  | 300");
}

}  // namespace

#include "RecordingWindowSpawner.h"
#include "TestLogCapture.h"
#include "TxmlSources/XmlDocument.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Url/PoxUrlGenerator.h"

namespace {

// Parses the XML text and gives its root to the default URL generator. That generator is not part
// of the fixture, and a new configuration replaces the mappings of the one before, which a test
// below uses to take them away. ASSERT_TRUE leaves only this function, so the calling test goes on
// after a parse error.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

class PeoplePagesTest : public PeopleTest
{
protected:
    void SetUp() override
    {
        // Must come first, because it creates the environment that the spawner is published in.
        PeopleTest::SetUp();
        env->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner), true);
        // "Base" is replaced by the variable of that name, and the placeholders by the values of
        // the command: for person 101 the profile mapping ends in "profile?av=101". The "&amp;" is
        // XML spelling and becomes a plain "&" in the address.
        ConfigureUrls(u"<UrlConfig><UrlMappings>"
                      u"<ProfilesViewUrl>Base/profile?av=%llu</ProfilesViewUrl>"
                      u"<EmailVariableUrl>Base/email?to=%s&amp;origin=%llu</EmailVariableUrl>"
                      u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
        translator->windowTab()->attachView(&host);
        connect();
    }
    RecordingWindowSpawner spawner;
};

TEST_F(PeoplePagesTest, EmailListsTheSelectedPeople)
{
    PixOrganizerFolder* sub = buddies->newFolder(nullptr);
    // People from different roots go into one list, and the sub-folder between them is passed
    // over.
    host.view.selection.items = {buddies->findItem(100, true), sub->selfIterator(), ignores->findItem(200, true)};
    translator->windowTab()->command(OrganizerBottomButton + 1);
    // The list "100, 200, " goes into the URL encoded.
    EXPECT_EQ(spawner.calls, (Lines{"reuse Zamta_Email http://www.example.test/email?to=100%2c+200%2c+&origin=4 bar"}));
}

TEST_F(PeoplePagesTest, WhoIsThisOpensTheProfileOfOnePerson)
{
    // With two people selected the command does nothing; it needs exactly one.
    host.view.selection.items = {buddies->findItem(100, true), buddies->findItem(101, true)};
    translator->windowTab()->command(OrganizerBottomButton + 2);
    EXPECT_TRUE(spawner.calls.empty());
    host.view.selection.clear();
    host.view.selection.items = {buddies->findItem(101, true)};
    translator->windowTab()->command(OrganizerBottomButton + 2);
    EXPECT_EQ(spawner.calls, (Lines{"reuse Zamta_Who_Is_This http://www.example.test/profile?av=101 bar"}));

    // Without a mapping nothing opens and the failure is logged.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings><UrlVars></UrlVars></UrlConfig>");
    // From here to the end of the test this name hides the fixture's command log. The capture
    // starts before the command, so that it sees the message.
    TestLogCapture log(u"Organizer");
    translator->windowTab()->command(OrganizerBottomButton + 2);
    // Still the one call from before.
    EXPECT_EQ(spawner.calls.size(), 1u);
    EXPECT_EQ(log.count(u"no profile page for 101"), 1);
}

}  // namespace

#include "Gui/RecordingSelectAvatarDialog.h"
#include "GuiConstants/GuiConstantsCommonWord.h"

namespace {

// Looks up the wording by its description, so the expectations follow the constants and do not
// repeat their text.
std::string Word(const WChar* description)
{
    GuiConstantsCommonWord word(description);
    return NarrowText(word.text());
}

// The root of the selected entry decides title, prompt, filters and the group that the chosen
// person joins. With nothing selected it is the buddies group.
TEST_F(PeopleTest, AddOpensThePickerForTheGroupOfTheSelectedEntry)
{
    RecordingSelectAvatarDialogMaker pickers;
    env->setVariable(GuiManSelectAvatarDialogMakerEnvName(), static_cast<PixGuiManSelectAvatarDialogMaker*>(&pickers),
                     true);
    translator->windowTab()->attachView(&host);
    connect();
    const struct
    {
        const char* name;
        PixOrganizerFolder* holder;  // null: nothing selected
        u64 doid;
        std::string title, prompt;
        // One digit for each setting: "0010" leaves online and offline off and excludes buddies,
        // while "1101" turns both on and excludes ignores.
        const char* lists;  // online, offline, excludeBuddies, excludeIgnores
        const char* chosen;
    } cases[] = {
        {"nothing selected", nullptr, 0, Word(u"CommonWord: Add Buddy"), Word(u"CommonWord: Add to Buddy List"),
         "0010", "add 1 7"},
        {"a buddy selected", buddies, 100, Word(u"CommonWord: Add Buddy"), Word(u"CommonWord: Add to Buddy List"),
         "0010", "add 1 7"},
        {"an ignored one", ignores, 200, Word(u"CommonWord: Add Ignore"), Word(u"CommonWord: Add to Ignore List?"),
         "1101", "add 0 7"},
        {"a watched one", watched, 300, "Add Watched", "Add Watched", "1101", "add 2 7"},
    };
    for (const auto& c : cases) {
        host.view.selection.clear();
        if (c.holder != nullptr)
            host.view.selection.items.push_back(c.holder->findItem(c.doid, true));
        // Forgets the add of the case before, so that the check below sees just the one from this
        // case.
        groups.calls.clear();
        translator->windowTab()->command(1);
        ASSERT_NE(pickers.current, nullptr) << c.name;
        const std::string l = c.lists;
        // The whole list is compared in order, so the settings must be made before the picker is
        // run, which is the last line.
        EXPECT_EQ(pickers.current->settings,
                  (Lines{"position 40,25", "title " + c.title, "prompt " + c.prompt, "button " + Word(u"CommonWord: Add"),
                         "morePeople 0", "categories 0", "mode 2", "hidePilot 1", "locals 1",
                         std::string("online ") + l[0], std::string("offline ") + l[1],
                         std::string("excludeBuddies ") + l[2], std::string("excludeIgnores ") + l[3], "ignores 0",
                         "run 3"}))
            << c.name;
        // A second Add while the picker is open opens no other.
        const int made = pickers.made;
        translator->windowTab()->command(1);
        EXPECT_EQ(pickers.made, made);
        // The choice goes to the group fixed when the picker was opened, for instance "add 0 7"
        // for an ignored entry, and the picker is then forgotten so that the next Add can open a
        // new one.
        pickers.user->avatarSelected(7, u"Seven", true, u"");
        EXPECT_EQ(groups.calls, Lines{c.chosen}) << c.name;
        EXPECT_EQ(pickers.current, nullptr) << c.name;
    }
    // Ended without a choice: forgotten, nothing added.
    translator->windowTab()->command(1);
    groups.calls.clear();
    // The picker may also end with no avatarSelected before it; this path has to clear it as well.
    pickers.user->notifyDialogTerminated();
    EXPECT_EQ(pickers.current, nullptr);
    EXPECT_TRUE(groups.calls.empty());
}

}  // namespace

namespace {

// Unlike the test with groups that are not ready, here there is no groups object at all when the
// translator connects.
TEST_F(PeopleTest, GroupsPublishedAfterConnectingAreFoundByTheRetry)
{
    // Takes back what SetUp published, before connect() looks for it.
    env->setVariable(AvCustGroupsEnvName, nullptr, true);
    connect();
    EXPECT_EQ(trees(), " |  | ");
    env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups), true);
    // Advancing by exactly the retry time is enough, and the groups are looked up in the
    // environment again at that moment.
    vq.advance(OrganizerPeopleConnectRetry);
    EXPECT_EQ(trees(), "101 100 | 200 | 300");
}

}  // namespace
