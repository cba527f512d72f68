/*
 * Takes a whole Organizer through its life: set Operating, translators enabled, pilot given,
 * folders loaded, changed, saved and dropped. A folder change starts a delay, after which the
 * entries are written to the resource's table and a save request is opened that the test ends
 * through finishSave. Time moves only when a test advances the virtual queue, so the delay can be
 * checked to a tenth of a second. The doubles for window, commands and translators record what
 * they are asked, and several tests compare such a record as a whole to check the order of calls.
 */
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Organizer/PixOrganizer.h"
#include "OrganizerTestDoubles.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window factory is a plain function pointer and carries no state, so MakeWindow finds the log
// through this global. SetUp points it at the current fixture's vector.
std::vector<std::string>* gWindowLog = nullptr;

PixOrganizerWindow* MakeWindow(PixEnvironment*)
{
    gWindowLog->push_back("new");
    return new RecordingWindow(gWindowLog);
}

// Calls are kept as text, so one comparison covers their number, order and arguments. A user on a
// test's stack must be removed before the test ends, because the organizer lives on until
// TearDown.
class RecordingOrganizerUser final : public PixOrganizerUser
{
public:
    void folderCreated(PixOrganizerFolder*) override { ++created; }
    void organizerReady(bool ready, u64 doid) override
    {
        calls.push_back(std::string("ready(") + (ready ? "1" : "0") + "," + std::to_string(doid) + ")");
    }
    int created = 0;
    std::vector<std::string> calls;
};

class OrganizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWindowLog = &windowLog;
        SetOrganizerWindowFactory(&MakeWindow);
        store = NewHashingEnvironment();
        env = store->environment();
        // Clock and event queue come from the same VirtualQueue, so one advance() moves cluster
        // time and timers together.
        SetClusterTimeClock(env, &vq.clock);
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        env->setVariable(GuiPuppetClientEnvName, &commands, true);
        env->setVariable(OutZamtaTransitionManagerEnvName, &transition, true);
        organizer = NewOrganizer();
        organizer->setEnvironment(env);
        face = organizer->organizerFace();
    }
    void TearDown() override
    {
        // The organizer goes first, while the environment, the window factory and the log it was
        // working with are still in place.
        organizer->deleteMe();
        store->deleteMe();
        SetOrganizerWindowFactory(nullptr);
        gWindowLog = nullptr;
    }
    // The cast hands over the PixAvCustManager base, the type in which GetAvCustManager gives the
    // pointer back.
    void useManager() { env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&manager), true); }
    // The manager is published first because giving the pilot loads the folders; with no manager
    // they would be made but never become ready.
    void startWithPilot(u64 doid)
    {
        useManager();
        organizer->setRunMode(RunModeOperating);
        organizer->enableTranslators();
        organizer->setPilotDoid(doid);
    }
    ScriptedResource& resource() { return manager.resource; }
    // Runs the save that loading the fresh folders asked for (the favourite places' three new
    // sub-folders take node ids 1 to 3) and ends it.
    void settle()
    {
        vq.advance(10.0);
        // Tests that count saves call settle() first: a request left open here would cause their
        // own save to be turned down as already initiated.
        if (resource().live != nullptr)
            resource().finishSave(true);
    }

    VirtualQueue vq;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    RecordingCommandClient commands;
    RecordingTransition transition;
    ScriptedManager manager;
    std::vector<std::string> windowLog;
    Organizer* organizer = nullptr;
    PixOrganizer* face = nullptr;
};

TEST(OrganizerPrefixTest, OnePrefixPerKind)
{
    const char* expected[] = {"g", "b", "i", "p", "s04", "s05", "s06", "s07", "s08", "s09", "s10", "s11", "w"};
    // The prefixes keep the thirteen roots apart in one key table. Kinds 4 to 11 carry their
    // number in two digits, so node 17 of kind 4 is stored under "s0417". With a changed prefix,
    // entries saved earlier would no longer be found.
    for (int kind = 0; kind < 13; ++kind)
        EXPECT_EQ(Narrow(OrganizerFolderPrefix(kind)), expected[kind]) << kind;
    EXPECT_EQ(Narrow(OrganizerFolderPrefix(13)), "");
}

TEST_F(OrganizerTest, LoadsTheThirteenRootsOfThePilot)
{
    // Only kind 0 has stored entries, so both sources of a root's name are covered: "Stuff" from
    // g0, and the name of the type for the other twelve.
    resource().table.set(u"g0", u"@1@0.000000@Stuff");
    resource().table.set(u"g1", u"@555@0.000000@");
    RecordingOrganizerUser user;
    useManager();
    organizer->setRunMode(RunModeOperating);
    face->addUser(&user);
    organizer->enableTranslators();
    EXPECT_EQ(face->folder(0), nullptr);  // no pilot yet
    organizer->setPilotDoid(77);
    EXPECT_EQ(resource().name, u"Folders.conf");
    EXPECT_EQ(resource().loadMode, 3);
    EXPECT_EQ(user.created, 13);
    // Over addUser, enableTranslators and setPilotDoid the user hears twice that nothing is ready,
    // then once that pilot 77 is. A user must therefore accept a repeated "not ready".
    EXPECT_EQ(user.calls, (std::vector<std::string>{"ready(0,0)", "ready(0,0)", "ready(1,77)"}));
    EXPECT_EQ(Narrow(face->folder(0)->name()), "Stuff");
    PixOrganizerFolderIterator* item = face->folder(0)->findItem(555, false);
    ASSERT_NE(item, nullptr);
    item->release();
    for (int kind = 1; kind < 13; ++kind)
        EXPECT_EQ(Narrow(face->folder(kind)->name()), Narrow(OrganizerFolderTypeName(kind))) << kind;
    // Nothing is stored for kind 3, so its three children are the sub-folders that a first load
    // creates.
    EXPECT_EQ(face->folder(3)->childCount(false), 3u);
    EXPECT_EQ(face->folder(13), nullptr);
    EXPECT_TRUE(face->isReadyFor(77));
    EXPECT_FALSE(face->isReadyFor(78));
    EXPECT_FALSE(face->isReadyFor(0));
    // The folder resource is the pilot's store.
    ASSERT_NE(face->folderResource(), nullptr);
    EXPECT_EQ(Narrow(face->folderResource()->keyTable()->value(u"g0")), "@1@0.000000@Stuff");
    EXPECT_TRUE(face->folderResource()->keyTable()->wasRead(u"g0"));

    // A user added later hears at once that the folders are ready.
    RecordingOrganizerUser late;
    face->addUser(&late);
    EXPECT_EQ(late.calls, std::vector<std::string>{"ready(1,77)"});

    // The same pilot again changes nothing; pilot 0 drops the folders.
    organizer->setPilotDoid(77);
    // Still one resource made, so the repeated id caused no second load that could have thrown
    // away unsaved changes.
    EXPECT_EQ(manager.made, 1);
    organizer->setPilotDoid(0);
    EXPECT_EQ(user.calls.back(), "ready(0,0)");
    EXPECT_EQ(late.calls.back(), "ready(0,0)");
    EXPECT_EQ(face->folder(0), nullptr);
    EXPECT_TRUE(resource().released);
    EXPECT_EQ(face->folderResource(), nullptr);
    EXPECT_FALSE(face->isReadyFor(77));
    face->removeUser(&user);
    face->removeUser(&late);
}

TEST_F(OrganizerTest, WithoutAManagerTheFoldersStayUnloaded)
{
    organizer->setRunMode(RunModeOperating);
    organizer->enableTranslators();
    organizer->setPilotDoid(5);
    // The roots exist although nothing was loaded into them. A non-null folder() is therefore no
    // sign of readiness; isReadyFor is what tells.
    EXPECT_NE(face->folder(0), nullptr);
    EXPECT_FALSE(face->isReadyFor(5));
}

// The typed accessor and the name "avCustManager" are one variable: the manager published either way
// is the one used.
TEST_F(OrganizerTest, TheManagerIsTheOnePublishedUnderAvCustManager)
{
    ScriptedManager other;
    SetAvCustManager(env, &other);
    organizer->setRunMode(RunModeOperating);
    organizer->enableTranslators();
    organizer->setPilotDoid(5);
    EXPECT_EQ(other.made, 1);
    EXPECT_EQ(other.resource.name, u"Folders.conf");
    EXPECT_TRUE(face->isReadyFor(5));
    // Freezing forgets neither the pilot nor that translators were enabled: the next Operating
    // loads again without another call to setPilotDoid or enableTranslators.
    organizer->setRunMode(RunModeFrozen);

    // Started again for the same pilot, the variable now naming another manager.
    useManager();
    EXPECT_EQ(GetAvCustManager(env), static_cast<PixAvCustManager*>(&manager));
    organizer->setRunMode(RunModeOperating);
    EXPECT_EQ(manager.made, 1);
    EXPECT_EQ(other.made, 1);
    EXPECT_TRUE(face->isReadyFor(5));
    // Stops the organizer before the local `other` is destroyed, which happens ahead of TearDown.
    organizer->setRunMode(RunModeFrozen);
    SetAvCustManager(env, nullptr);
}

TEST_F(OrganizerTest, TenChangesMakeOneSaveFiveSecondsAfterTheLast)
{
    startWithPilot(77);
    ASSERT_TRUE(face->isReadyFor(77));
    settle();
    int before = resource().saves;
    // Each change restarts the five seconds. The changes are 0.4 s apart, so no save fits between
    // two of them.
    for (int i = 1; i <= 10; ++i) {
        face->folder(0)->addItem(static_cast<u64>(i));
        vq.advance(0.4);
    }
    vq.advance(4.5);  // 4.9 s after the last change
    EXPECT_EQ(resource().saves, before);
    vq.advance(0.2);
    EXPECT_EQ(resource().saves, before + 1);
    EXPECT_EQ(resource().savesStarted, before + 1);
    EXPECT_EQ(resource().table.get(u"g0"), "@4@0.000000@My Things");
    // The newest item comes first: 10 gets node 4, the first id free after the places' 1 to 3, and
    // links to node 5, which holds item 9.
    EXPECT_EQ(resource().table.get(u"g4"), "5@10@0.000000@");
    EXPECT_EQ(resource().table.get(u"p0"), "@1@0.000000@My Favorite Places");
    EXPECT_EQ(resource().table.get(u"p1"), "2@@@Spas");
    // The folder is clean as soon as its entries are in the table, although the save request is
    // still open.
    EXPECT_FALSE(face->folder(0)->isDirty());
    vq.advance(60.0);
    EXPECT_EQ(resource().saves, before + 1);
}

TEST_F(OrganizerTest, FailedSaveIsRetriedThroughTheDebounce)
{
    TestLogCapture log;
    startWithPilot(77);
    settle();
    int before = resource().saves;
    face->folder(1)->addItem(9);
    vq.advance(5.0);
    ASSERT_EQ(resource().saves, before + 1);
    // The failure alone starts the five-second delay again, with no new change needed: nothing at
    // 4.9 s, the second save by 5.1 s.
    resource().finishSave(false);
    EXPECT_TRUE(log.contains(u"Organizer::onAvCustResourceSaveFailure()"));
    vq.advance(4.9);
    EXPECT_EQ(resource().saves, before + 1);
    vq.advance(0.2);
    EXPECT_EQ(resource().saves, before + 2);
    resource().finishSave(true);
    EXPECT_TRUE(log.contains(u"Organizer::onAvCustResourceSaveSuccess()"));
}

TEST_F(OrganizerTest, SaveWhilePendingKeepsTheChangesDirty)
{
    TestLogCapture log;
    startWithPilot(77);
    settle();
    int before = resource().saves;
    face->folder(2)->addItem(1);
    vq.advance(5.0);
    ASSERT_EQ(resource().saves, before + 1);
    face->folder(2)->addItem(2);
    vq.advance(5.0);
    // The second save came due while the first was open and was turned down before the table was
    // touched. That is why i0 still leads to node 4, and the dirty flag keeps item 2 for a later
    // save.
    EXPECT_TRUE(log.contains(u"SaveBuiltInFolders called but request to save is already initiated\n"));
    EXPECT_EQ(resource().saves, before + 1);
    EXPECT_TRUE(face->folder(2)->isDirty());
    EXPECT_EQ(resource().table.get(u"i0"), "@4@0.000000@My Ignores");

    resource().finishSave(true);
    // Item 3 starts a new delay, and the save that follows carries item 2 along.
    face->folder(2)->addItem(3);
    vq.advance(5.0);
    EXPECT_EQ(resource().saves, before + 2);
    EXPECT_FALSE(face->folder(2)->isDirty());
    // 3, 2, 1 in display order: 1 kept node 4, 3 and 2 take 5 and 6.
    EXPECT_EQ(resource().table.get(u"i0"), "@5@0.000000@My Ignores");
    EXPECT_EQ(resource().table.get(u"i5"), "6@3@0.000000@");
    EXPECT_EQ(resource().table.get(u"i6"), "4@2@0.000000@");
    EXPECT_EQ(resource().table.get(u"i4"), "@1@0.000000@");
}

TEST_F(OrganizerTest, NoChangeSavesNothing)
{
    TestLogCapture log;
    startWithPilot(77);
    settle();
    // With no request from the resource there is no answer to wait for, so the organizer logs the
    // case.
    resource().saveGivesRequest = false;
    face->folder(0)->addItem(1);
    vq.advance(5.0);
    EXPECT_TRUE(log.contains(u"saveBuiltinFolders called when there is no actual change to the folders!\n"));
}

TEST_F(OrganizerTest, OpenFoldersCommandShowsThePlaces)
{
    organizer->setRunMode(RunModeOperating);
    ASSERT_EQ(commands.commands, std::vector<std::string>{"openFolders"});
    EXPECT_EQ(face->shownCategory(), 4);
    // The window is made on first use: "new" is logged only once the command runs. The command
    // opens kind 3 and also asks for the out-of-world state.
    commands.handlers[0]->onGuiCommand();
    EXPECT_EQ(windowLog, (std::vector<std::string>{"new", "show(3)"}));
    EXPECT_EQ(transition.requests, std::vector<u32>{OutZamtaClientStateOutZamta});
    // Asking twice must give the same window, and the log staying at two lines shows that no
    // second one was made.
    EXPECT_EQ(face->window(), face->window());
    EXPECT_EQ(windowLog.size(), 2u);
}

TEST_F(OrganizerTest, ShownCategoryFollowsTheShownKind)
{
    organizer->setRunMode(RunModeOperating);
    // Indexed by kind. 13 is no kind and gives 4, as do a hidden window and no window at all.
    // Kinds 5 to 11 give 4 as well, so a 4 does not mean that nothing is shown.
    const int expected[] = {2, 0, 0, 1, 3, 4, 4, 4, 4, 4, 4, 4, 0, 4};
    for (int kind = 0; kind < 14; ++kind) {
        face->showWindow(kind);
        EXPECT_EQ(face->shownCategory(), expected[kind]) << kind;
    }
    static_cast<RecordingWindow*>(face->window())->shown = false;
    EXPECT_EQ(face->shownCategory(), 4);
}

TEST_F(OrganizerTest, PilotLossEmptiesTheWindowAndDropsPendingWork)
{
    startWithPilot(77);
    settle();
    face->showWindow(0);
    face->folder(0)->addItem(1);
    vq.advance(5.0);
    // Now both sorts of unfinished work exist: an open save for item 1 and a running delay for
    // item 2. Losing the pilot must end both, or the timer would later try to save folders that
    // are gone.
    face->folder(0)->addItem(2);
    ASSERT_NE(resource().live, nullptr);
    organizer->setPilotDoid(0);
    EXPECT_EQ(resource().live, nullptr);  // the pending save was cancelled
    int saves = resource().saves;
    vq.advance(10.0);
    EXPECT_EQ(resource().saves, saves);
    EXPECT_EQ(windowLog, (std::vector<std::string>{"new", "show(0)", "release()"}));
}

TEST_F(OrganizerTest, AnotherPilotLoadsItsOwnResource)
{
    RecordingOrganizerUser user;
    startWithPilot(77);
    face->addUser(&user);
    // Even a direct change from 77 to 78 passes through "not ready", which gives users the moment
    // to let go of the old pilot's folders.
    organizer->setPilotDoid(78);
    EXPECT_EQ(manager.made, 2);
    EXPECT_EQ(user.calls, (std::vector<std::string>{"ready(1,77)", "ready(0,0)", "ready(1,78)"}));
    EXPECT_TRUE(face->isReadyFor(78));
    face->removeUser(&user);
}

}  // namespace

namespace {

// Records what the Organizer asks of its translators; the pilot calls note whether folder 3 is
// there at that moment.
class RecordingTranslators final : public PixOrganizerTranslators
{
public:
    explicit RecordingTranslators(PixOrganizer* organizer) : organizer_(organizer) {}
    void connectServices() override { log.push_back("connect"); }
    // Null leaves the folders without a translator, which is enough here because only the kinds
    // asked for are checked.
    PixOrganizerFolderTranslator* folderTranslator(int kind) override
    {
        kinds.push_back(kind);
        return nullptr;
    }
    // Looks the folder up during the call, since a check made afterwards could not tell whether
    // the roots were there at that moment.
    void setPilotDoid(u64 doid) override
    {
        log.push_back("pilot " + std::to_string(doid) +
                      (organizer_->folder(OrganizerFolderTypeFavoritePlaces) != nullptr ? " with roots" : ""));
    }
    // Only logs and does not delete, because the test reads the log after the release and frees
    // the object itself.
    void release() override { log.push_back("release"); }
    std::vector<std::string> log;
    std::vector<int> kinds;

private:
    PixOrganizer* organizer_;
};

RecordingTranslators* gTranslators = nullptr;

// Finds the organizer through the environment, so SetOrganizer must be called before the
// translators are made.
PixOrganizerTranslators* MakeTranslators(PixEnvironment* env)
{
    gTranslators = new RecordingTranslators(GetOrganizer(env));
    return gTranslators;
}

TEST_F(OrganizerTest, TranslatorsAreConnectedOnceAndToldEachPilot)
{
    SetOrganizer(env, face);
    SetOrganizerTranslatorsFactory(&MakeTranslators);
    startWithPilot(77);
    ASSERT_NE(gTranslators, nullptr);
    std::unique_ptr<RecordingTranslators> owned(gTranslators);
    EXPECT_EQ(owned->kinds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Pilot 0 is announced while there are no roots, 77 only once they exist, so a translator can
    // use the folders inside that call.
    EXPECT_EQ(owned->log, (std::vector<std::string>{"connect", "pilot 0", "pilot 0", "pilot 77 with roots"}));
    // A rebuild tells the translators before the old roots go, and connects nothing again.
    owned->log.clear();
    organizer->enableTranslators();
    EXPECT_EQ(owned->log, (std::vector<std::string>{"pilot 0 with roots", "pilot 77 with roots"}));
    owned->log.clear();
    organizer->setPilotDoid(0);
    EXPECT_EQ(owned->log, (std::vector<std::string>{"pilot 0 with roots"}));
    EXPECT_EQ(face->folder(OrganizerFolderTypeFavoritePlaces), nullptr);
    // Freezing releases the translators while `owned` still holds them. Left to TearDown, the
    // release would reach an object already deleted.
    organizer->setRunMode(RunModeFrozen);
    EXPECT_EQ(owned->log.back(), "release");
    SetOrganizerTranslatorsFactory(nullptr);
    SetOrganizer(env, nullptr);
    gTranslators = nullptr;
}

}  // namespace
