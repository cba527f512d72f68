// The client's start-up of the GUI manager: made with the volume control, its faces published,
// operating; at stop every published face leaves the environment.
#include "GuiMan/GuiManStartUp.h"

#include "Acc/PixAccManager.h"
#include "Client/ClientGuiSubsystem.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManCursorPreferenceManager.h"
#include "GuiMan/GuiManFlashProps.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiMan/PixGuiVolumeControl.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Places/ThisPlaceManager.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/test/ScriptHookTestSupport.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "AnsweringDoidDiraMap.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "NamedActivityZone.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GuiManStartUp, WithoutAGivenPageMakerThePagesComeFromTheOneTheEnvironmentPublishesThen)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    RecordingGuiManPageMaker pages;
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.gui, nullptr);
    ASSERT_NE(started.pageMaker, nullptr);
    // Before the client window publishes its maker no page can be made.
    EXPECT_EQ(started.pageMaker->createNewGuiWindowPlugin(), nullptr);
    // A pilot is set so that the step has a reason to want the message bar. With no maker
    // published the step has to pass quietly and leave the recorder empty.
    started.gui->setPilotDoid(7);
    started.gui->step();
    EXPECT_TRUE(pages.pages.empty());
    // Published later, it makes the message bar's page at the next step.
    env->setVariable(StringId(GuiManPageMakerEnvName), static_cast<PixGuiManPageMaker*>(&pages), true);
    // The pilot is not set again: the plain step has to retry the page that could not be made
    // before.
    started.gui->step();
    RecordingGuiManPage* bar = pages.named(u"MessageBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->closed);
    // The bar's closed flag is read after the stop, so the recorder has to keep its page records
    // beyond their closing.
    StopGuiMan(env, &started);
    EXPECT_TRUE(bar->closed);
    // The environment holds a bare pointer to the local recorder, so it is cleared before the
    // environment goes, but only after the stop, which still closes a page.
    env->setVariable(StringId(GuiManPageMakerEnvName), nullptr, true);
    store->deleteMe();
}

// Compares what the environment answers with the started objects themselves, so a face published
// from the wrong object fails as surely as a missing one. The same ten lookups are repeated after
// the stop and must all give null; a newly published face belongs in both lists.
TEST(GuiManStartUp, TheGuiManagerIsPublishedOperatingWithItsVolumeControlAndWithdrawnAtStop)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // The capture has to be in place before the start, because the line looked for below would be
    // written while the GUI manager goes into operation.
    TestLogCapture log(u"GuiMan");
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.gui, nullptr);
    ASSERT_NE(started.volume, nullptr);
    EXPECT_EQ(started.gui->runMode(), RunModeOperating);
    // The volume control was there when the GUI manager started.
    EXPECT_FALSE(log.has(u"GuiMan1::startOperating: no GUI volume control; what needs it stays off\n"));
    EXPECT_EQ(GetGuiVolumeControl(env), started.volume);
    EXPECT_EQ(GetGuiWindowExternalTracker(env), started.gui->externalTracker());
    EXPECT_EQ(GetGuiWindowNativeTracker(env), started.gui->nativeTracker());
    EXPECT_EQ(GetGuiManVeilManager(env), started.gui->veilManager());
    EXPECT_EQ(env->variable(OutZamtaTransitionManagerEnvName),
              static_cast<void*>(started.gui->outZamtaTransitionManager()));
    // One object, cursorPreferences(), is published under two interfaces. The casts here and below
    // pick the matching base, since the two base pointers of one object need not be the same
    // address.
    EXPECT_EQ(GetGuiManCursorPreferenceManager(env),
              static_cast<PixGuiManCursorPreferenceManager*>(started.gui->cursorPreferences()));
    EXPECT_EQ(GetGuiManCruiseControlMan(env),
              static_cast<PixGuiManCruiseControlMan*>(started.gui->cursorPreferences()));
    EXPECT_NE(GetGuiManFlashPropMan(env), nullptr);
    EXPECT_EQ(GetGuiManMessageManager(env), started.gui->messageManager()->messageManager());
    EXPECT_EQ(GetStartedGuiMan(env), started.gui);
    // One step and one render with neither a page maker nor a menu platform: nothing is checked
    // but that both get through.
    started.gui->step();
    started.gui->render();

    StopGuiMan(env, &started);
    // StopGuiMan takes the struct by address and nulls its pointers, so anything to be compared
    // with started.gui has to be read before the stop.
    EXPECT_EQ(started.gui, nullptr);
    EXPECT_EQ(started.volume, nullptr);
    EXPECT_EQ(GetGuiVolumeControl(env), nullptr);
    EXPECT_EQ(GetGuiWindowExternalTracker(env), nullptr);
    EXPECT_EQ(GetGuiWindowNativeTracker(env), nullptr);
    EXPECT_EQ(GetGuiManVeilManager(env), nullptr);
    EXPECT_EQ(env->variable(OutZamtaTransitionManagerEnvName), nullptr);
    EXPECT_EQ(GetGuiManCursorPreferenceManager(env), nullptr);
    EXPECT_EQ(GetGuiManCruiseControlMan(env), nullptr);
    EXPECT_EQ(GetGuiManFlashPropMan(env), nullptr);
    EXPECT_EQ(GetGuiManMessageManager(env), nullptr);
    EXPECT_EQ(GetStartedGuiMan(env), nullptr);
    store->deleteMe();
}

TEST(GuiManStartUp, TheCommandHandlerAndTheAvatarChoicesServeWhileTheGuiRuns)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    RecordingXmlServices xml;
    // The service manager goes in before the start, because the avatar choices register themselves
    // while starting; no step is run before the registration is checked.
    SetVersionedXmlServiceMan(env, &xml);
    TestLogCapture log(u"GuiMan");
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.commands, nullptr);
    EXPECT_EQ(GetGuiManActionFacilitator(env), started.commands->actionFacilitator());
    // The page's request finds no dialog to open here, and is declined rather than left waiting.
    EXPECT_EQ(xml.name, "SelectAvatarDialog");
    ASSERT_NE(xml.provider, nullptr);
    PoxHttpQuery query;
    query.setQueryString(u"dialogTitleBarText=Pick");
    // The request is only the address of the recorder's token under another type. The provider may
    // hand it back with its answer but must not look inside it.
    xml.provider->requestXmlData(&xml, nullptr, reinterpret_cast<VersionedXmlOpenRequest*>(&xml.requestToken), 0,
                                 &query);
    EXPECT_EQ(xml.answers, (std::vector<std::string>{"unavailable"}));
    StopGuiMan(env, &started);
    EXPECT_EQ(GetGuiManActionFacilitator(env), nullptr);
    EXPECT_EQ(xml.provider, nullptr);
    store->deleteMe();
}

// The handler looks the manager up again for each command and keeps no pointer to it. The same
// query is sent three times: with no manager published, with one, and after it is withdrawn, so
// zone.left goes 0, 1, 1.
TEST(GuiManStartUp, ThePlaceCommandsReachTheThisPlaceManagerTheEnvironmentPublishes)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.commands, nullptr);
    PoxHttpQuery exit;
    exit.setQueryString(u"action=thisPlaceExit");
    NamedActivityZone zone;
    // Published after the GUI started, as the client does; gone again before it stops.
    PoxThisPlaceManager* manager = NewThisPlaceManager();
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    // The pilot's zone is set before the manager is published, so the first command can fail to
    // leave it only because the environment has no manager yet.
    manager->thisPlaceManager()->setZoneOfPilot(&zone);
    started.commands->actionFacilitator()->performQuery(&exit);
    EXPECT_EQ(zone.left, 0) << "no manager published yet";
    SetThisPlaceManager(env, manager->thisPlaceManager());
    started.commands->actionFacilitator()->performQuery(&exit);
    EXPECT_EQ(zone.left, 1);
    // Withdrawn before it is deleted, so that the next command finds null and not a dead object.
    SetThisPlaceManager(env, nullptr);
    manager->deleteMe();
    started.commands->actionFacilitator()->performQuery(&exit);
    EXPECT_EQ(zone.left, 1);
    StopGuiMan(env, &started);
    store->deleteMe();
}

// Goes through the maker the client uses instead of StartGuiMan, and drives the login with
// setPilotDoid. The map records the requests for avatars, each with its started and cancelled
// state, while the two logs tell which avatar a command reached.
TEST(GuiManStartUp, TheCommandsActOnTheAvatarOfThePilotOfTheLogin)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    GuiCommandLog first;
    GuiCommandLog second;
    RecordingPilot ann(first);
    RecordingPilot bob(second);
    AnsweringDoidDiraMap map;
    map.offer<PiWobAvatar>(1000, &ann);
    map.offer<PiWobAvatar>(2000, &bob);
    // Environment variables are untyped pointers, so the object is cast to the interface its
    // readers expect before it is stored.
    env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
    ClientGuiSubsystemMaker make = GetClientGuiSubsystemMaker();
    ASSERT_NE(make, nullptr);
    PixClientGuiSubsystem* gui = make(env);
    ASSERT_NE(gui, nullptr);
    PixGuiManActionFacilitator* commands = GetGuiManActionFacilitator(env);
    ASSERT_NE(commands, nullptr);
    PoxHttpQuery forcefield;
    forcefield.setQueryString(u"action=forcefield&toggle=1");

    // Before a login no avatar is asked for and the command reaches none.
    gui->setPilotDoid(0);
    // Doid 0 stands for no login: it must not be looked up in the map, and a command given
    // meanwhile is dropped.
    commands->performQuery(&forcefield);
    EXPECT_TRUE(map.asked.empty());
    EXPECT_TRUE(first.lines.empty());

    gui->setPilotDoid(1000);
    // The request goes out from setPilotDoid itself; no step is needed.
    ASSERT_EQ(map.asked.size(), 1u);
    EXPECT_EQ(map.asked[0].doid, 1000u);
    EXPECT_EQ(map.asked[0].name, std::u16string(InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)).chars()));
    EXPECT_TRUE(map.asked[0].started);
    commands->performQuery(&forcefield);
    commands->performQuery(&forcefield);
    // The same toggle query twice switches on and then off again.
    EXPECT_EQ(first.lines, (std::vector<std::string>{"pilot forcefield 1", "pilot forcefield 0"}));

    // Another login: the first avatar is let go at once, the second acted on once its object is up.
    map.hold = true;
    gui->setPilotDoid(2000);
    EXPECT_TRUE(map.asked[0].cancelled);
    // The second avatar is asked for but still held back, so this command reaches nobody. It is
    // neither queued nor counted as a toggle: the next one, after the answer, is the second
    // avatar's first and switches on.
    commands->performQuery(&forcefield);
    map.answerHeld();
    commands->performQuery(&forcefield);
    EXPECT_EQ(first.lines.size(), 2u);
    EXPECT_EQ(second.lines, (std::vector<std::string>{"pilot forcefield 1"}));

    // The login ends: no avatar any more.
    gui->setPilotDoid(0);
    // Still two requests, for 1000 and 2000: going back to 0 cancels the last one and asks for
    // nothing new.
    ASSERT_EQ(map.asked.size(), 2u);
    EXPECT_TRUE(map.asked[1].cancelled);
    commands->performQuery(&forcefield);
    EXPECT_EQ(second.lines.size(), 1u);

    // The stop lets go of a request still waiting.
    gui->setPilotDoid(1000);
    ASSERT_EQ(map.asked.size(), 3u);
    // The stop comes before the map is withdrawn, since the map is where the cancel is recorded.
    gui->stop();
    EXPECT_TRUE(map.asked[2].cancelled);
    env->setVariable(DoidDiraMapEnvName, nullptr, true);
    store->deleteMe();
}

// The chat manager's window as its settings face shows it: -1 while it does not show.
struct ChatWindowSettings final : PixAccManager
{
    // Notes the call as text, such as "enable 0", and keeps the minimum so that
    // chatWindowMinPeople answers as a real window would. The toggle command depends on that
    // answer to choose between showing and hiding.
    void setChatWindowEnabled(bool enabled, int minPeople) override
    {
        calls.push_back(std::string(enabled ? "enable " : "disable ") + std::to_string(minPeople));
        minimum = enabled ? minPeople : -1;
    }
    int chatWindowMinPeople() override { return minimum; }
    void setProfanityFilterEnabled(bool) override {}
    bool profanityFilterEnabled() override { return true; }
    void setPilotTextColor(u32) override {}
    u32 pilotTextColor() override { return 0; }
    PixAccAvatarTracker* accAvatarTracker() override { return nullptr; }
    int minimum = -1;
    std::vector<std::string> calls;
};

TEST(GuiManStartUp, TheChatHistoryCommandShowsAndHidesTheChatManagersWindow)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.commands, nullptr);
    // Looks the handler up in the environment without a null check, so it may be used only between
    // the start and the stop.
    const auto run = [&](const char16_t* text) {
        PoxHttpQuery query;
        query.setQueryString(text);
        GetGuiManActionFacilitator(env)->performQuery(&query);
    };
    // Published after the start, as the client does.
    ChatWindowSettings chat;
    run(u"action=chatHistory&toggle=1");
    env->setVariable(AccManagerEnvName, static_cast<PixAccManager*>(&chat), true);
    run(u"action=chatHistory&toggle=1");  // not shown: shown at once, whoever is around
    run(u"action=chatHistory&toggle=1");  // shown: hidden
    run(u"action=chatHistory");           // shown
    run(u"action=chatHistory");           // stays shown
    // Four calls from five runs, as the first found no manager. From -1 the toggle enables with 0;
    // from 0 it disables, back to -1; the two runs without toggle enable whatever the state.
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"enable 0", "disable 0", "enable 0", "enable 0"}));
    env->setVariable(AccManagerEnvName, nullptr, true);
    run(u"action=chatHistory&toggle=1");
    EXPECT_EQ(chat.calls.size(), 4u);
    StopGuiMan(env, &started);
    store->deleteMe();
}

// A null environment gives a struct of null pointers, and stopping with that same struct has to be
// harmless, so a caller need not check before it stops.
TEST(GuiManStartUp, WithoutAnEnvironmentNothingIsMade)
{
    GuiManStarted started = StartGuiMan(nullptr, GuiManServices());
    EXPECT_EQ(started.gui, nullptr);
    EXPECT_EQ(started.volume, nullptr);
    StopGuiMan(nullptr, &started);
}

// Keeps the one listener registered with it, so that a test can play a login by calling the
// listener directly. A null notify means that the main menu has let go.
struct LoginNotifier final : PixClientLoginManager
{
    void doLogout() override {}
    unsigned addClientLoginNotify(PiClientLoginNotify* n) override
    {
        notify = n;
        return 3;
    }
    // The id is ignored, which is enough only while a single listener is registered at a time.
    void removeClientLoginNotify(unsigned) override { notify = nullptr; }
    void showExitDialog() override {}
    PiClientLoginNotify* notify = nullptr;
};

// An environment with the login manager and the script hook tree the main menu uses.
class GuiManMenuStartUp : public ::testing::Test
{
protected:
    // Both services are in the environment before a test starts the GUI manager, and the fixture
    // owns them for the whole test.
    void SetUp() override
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        env = store->environment();
        SetClientLoginManager(env, &logins);
        tree = NewScriptHookContainerNode();
        SetScriptHookRootNode(env, tree);
    }
    // Each test has to call StopGuiMan itself before this runs. The environment's pointers are
    // cleared first, then the fixture's own reference to the tree is released, and the environment
    // goes last.
    void TearDown() override
    {
        SetClientLoginManager(env, nullptr);
        SetScriptHookRootNode(env, nullptr);
        tree->releaseScriptHookNodeRef();
        store->deleteMe();
    }

    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    LoginNotifier logins;
    ScriptHookContainerMixInBase* tree = nullptr;
};

TEST_F(GuiManMenuStartUp, AMenuPlatformBringsTheMainMenuWhoseBarShowsOnceAPilotLogsIn)
{
    RecordingMenuPlatform platform;
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.gui, nullptr);
    EXPECT_EQ(GetGuiManMainMenu(env), nullptr);

    // The client window gives the menus their platform.
    started.gui->setMenuPlatform(&platform);
    PixGuiManMainMenu* mainMenu = GetGuiManMainMenu(env);
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_FALSE(mainMenu->mainMenuOpen());
    ASSERT_NE(logins.notify, nullptr);
    // The login is announced through the captured listener, not through setPilotDoid, and a step
    // follows before the bar is expected to be open.
    logins.notify->onLoginDoidChange(1000, u"Ann", 0);
    started.gui->step();
    EXPECT_TRUE(mainMenu->mainMenuOpen());
    // The bar's window along the bottom of the 800 x 600 view, 24 above its edge.
    ASSERT_EQ(platform.windows.size(), 1u);
    EXPECT_EQ(platform.windows[0]->x, 0);
    EXPECT_EQ(platform.windows[0]->y, 600 - 24);
    EXPECT_EQ(platform.windows[0]->width, 800);
    EXPECT_TRUE(platform.windows[0]->shown);
    // Scripts find the bar under "/mainMenu".
    PixScriptHookNode* bar = ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/mainMenu");
    ASSERT_NE(bar, nullptr);
    // The lookup returns the node with a reference added for the caller, which has to be given
    // back here.
    bar->releaseScriptHookNodeRef();

    // Without a platform the menus and the main menu go.
    started.gui->setMenuPlatform(nullptr);
    // The main menu is gone with the platform, so the mainMenu pointer taken above must not be
    // used from here on.
    EXPECT_EQ(GetGuiManMainMenu(env), nullptr);
    EXPECT_TRUE(platform.windows.empty());
    EXPECT_EQ(logins.notify, nullptr);
    EXPECT_EQ(ScriptHookNodeAtPath(GetScriptHookRootNode(env), u"/mainMenu"), nullptr);
    StopGuiMan(env, &started);
}

TEST_F(GuiManMenuStartUp, TheMainMenusThisPlaceRowIsFilledByThePublishedThisPlaceManager)
{
    PoxThisPlaceManager* manager = NewThisPlaceManager();
    manager->setEnvironment(env);
    manager->setRunMode(RunModeOperating);
    // Here the manager is published before the start, because the bar hands over its submenu when
    // it shows.
    SetThisPlaceManager(env, manager->thisPlaceManager());
    RecordingMenuPlatform platform;
    GuiManStarted started = StartGuiMan(env, GuiManServices());
    ASSERT_NE(started.gui, nullptr);
    started.gui->setMenuPlatform(&platform);
    ASSERT_NE(logins.notify, nullptr);
    logins.notify->onLoginDoidChange(1000, u"Ann", 0);
    started.gui->step();
    ASSERT_TRUE(GetGuiManMainMenu(env)->mainMenuOpen());
    // The bar showing handed the row's submenu to the manager, empty while the pilot is nowhere.
    PixGuiMenu* row = manager->thisPlaceManager()->menu();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->numWidgets(), 0);
    NamedActivityZone zone;
    manager->thisPlaceManager()->setZoneOfPilot(&zone);
    // Setting the zone fills the submenu at once, without a step: two widgets, counted from 0,
    // with the zone's name in their texts.
    ASSERT_EQ(row->numWidgets(), 2);
    EXPECT_EQ(std::u16string(row->widgetText(row->nthWidget(0))), u"Info about 'Pier'");
    EXPECT_EQ(std::u16string(row->widgetText(row->nthWidget(1))), u"Exit 'Pier'");

    // Taking the platform away makes the manager forget the submenu while both still exist. Only
    // then does the GUI stop, and the manager is withdrawn and deleted after it.
    started.gui->setMenuPlatform(nullptr);
    EXPECT_EQ(manager->thisPlaceManager()->menu(), nullptr) << "the row's menu went with the bar";
    StopGuiMan(env, &started);
    SetThisPlaceManager(env, nullptr);
    manager->deleteMe();
}

}  // namespace
