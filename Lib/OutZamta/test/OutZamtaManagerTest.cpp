/*
 * Drives the OutZamta window manager through its spawner, position advice, registry and transition
 * interfaces, and checks the results as text events left by recording fakes. A fixture builds the
 * manager on a fresh environment with a fake maker, preferences, message sender and clock, then
 * sets it operating. Time moves when a test steps the clock, which matters because a repeated
 * request within two seconds is dropped. Tests that open windows load the pilot's settings first,
 * since the spawner opens nothing before that. The later tests save and load position records
 * through a map of keys and texts, and the last one goes through the client's browser windows
 * object instead of the fixture.
 */
#include "Gra/Graster.h"
#include "Client/ClientBrowserWindows.h"
#include "OutZamta/OutZamtaManager.h"
#include "OutZamta/OutZamtaWindow.h"
#include "OutZamta/OutZamtaWindowNames.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "Layout/LayoutManager.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "RecordingBrowserMaker.h"
#include "RecordingFullscreen.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "UnicodeApi/StdlibU.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = RecordingBrowserLog;
using RecordedWindow = RecordedBrowserWindow;
using RecordingMaker = RecordingBrowserMaker;

// Keeps the system messages as narrow texts, so that a test can count them and search them. A
// delayed message goes into the same list at once, with its delay dropped.
struct SentTexts final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::string> texts;
};

// Five placements of kind 2 (either parent), as the call manager gives for its IM windows.
struct FivePlacements final : PixOutZamtaWindowPlacementProvider
{
    const WChar* placementWindowName() override { return name; }
    int numPlacements() override { return 5; }
    // Shifts x and y by the index, so that each record can be told from the others: index 3 gives
    // 1003,32 with the same 230x225 size.
    void placement(int index, OutZamtaWindowPlacement* rect, int* kind) override
    {
        *rect = {1000 + index, 29 + index, 230, 225, 0};
        *kind = 2;
    }
    const WChar* name = u"Zamta_IM";
};

// Configures the process-wide URL generator from XML text.
void ConfigureUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    // The chain carries the text into the document's reader and has to live until
    // readFromTbufChain returns.
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    // A failed ASSERT returns from this helper alone and not from the calling test, and it
    // compiles here because the helper returns void.
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    // The generator is shared by the whole process, so this mapping outlives the calling test. A
    // test that sets one has to put an empty mapping back at its end.
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}

// GoogleTest makes a new fixture object for each test, so no window, record, logged event or clock
// time carries over from one test to the next.
class OutZamtaManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = NewHashingEnvironment();
        // The message sender and the preferences are published before the manager is given the
        // environment, so it can find both there from the start.
        SetSysMesgSender(env->environment(), &sender);
        SetClientPreferencesManager(env->environment(), &preferences);
        manager = NewOutZamtaManager();
        manager->setEnvironment(env->environment());
        manager->setBrowserMaker(&maker);
        manager->setClock(&clock);
        manager->setViewportSize(1024, 768);
        // Operating comes last: the maker, the clock and the viewport size are in place when the
        // manager starts and publishes its interfaces.
        manager->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Freezing comes before deletion, so the manager withdraws its variables and stops
        // listening while the environment is still there. The environment goes last because the
        // manager holds a pointer to it.
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        env->deleteMe();
    }

    PoxHashingEnvironment* env = nullptr;
    PoxOutZamtaManager* manager = nullptr;
    SentTexts sender;
    FakeClientPreferences preferences;
    VirtualClock clock;
    Log log;
    // Takes the address of log, so log has to stay declared above it: members are built in the
    // order of declaration and destroyed in reverse, and the maker must not outlive the log it
    // writes to.
    RecordingMaker maker{&log};
};

// The rows fix the rule for file pages. The scheme is matched without regard to case, an empty
// host and localhost are equal, and the page must lie below the folder, so the folder itself and
// the sibling resourcesX are refused. Dot segments are refused both plain and percent-encoded, as
// are an encoded zero and backslashes, while an encoded space, a query and a fragment are allowed.
TEST(OutZamtaUrl, WebAddressesTheBlankPageAndResourcePagesAreAllowed)
{
    const WChar* folder = u"/opt/zamta/resources";
    const struct
    {
        const WChar* url;
        bool allowed;
    } cases[] = {
        {u"http://example.com/a", true},
        {u"https://example.com/a", true},
        {u"about:blank", true},
        {u"file:///opt/zamta/resources/outzamta/help.html", true},
        {u"FILE:///opt/zamta/resources/a.html?x=1#top", true},
        {u"file://localhost/opt/zamta/resources/a.html", true},
        {u"file:///opt/zamta/resources/a%20b.html", true},
        {u"file:///opt/zamta/resources", false},
        {u"file:///opt/zamta/resources/", false},
        {u"file:///opt/zamta/resourcesX/a.html", false},
        {u"file:///opt/zamta/resources/../secret.txt", false},
        {u"file:///opt/zamta/resources/%2e%2e/secret.txt", false},
        {u"file:///opt/zamta/resources/a/./b.html", false},
        {u"file:///opt/zamta/resources/a%00.html", false},
        {u"file:///opt/zamta/resources/a\\..\\b.html", false},
        {u"file://otherhost/opt/zamta/resources/a.html", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"data:text/html,<b>x</b>", false},
        {u"zamta:open?x=1", false},
    };
    // Each row's address is added to the failure text, because the line number alone would not
    // tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(OutZamtaUrlAllowed(c.url, folder), c.allowed) << NarrowText(c.url);
    // Without a resource folder no file page opens.
    EXPECT_FALSE(OutZamtaUrlAllowed(u"file:///opt/zamta/resources/a.html"));
    // A relative folder counts as no folder: the address that passes with the absolute folder just
    // below is refused with "resources".
    EXPECT_FALSE(OutZamtaUrlAllowed(u"file:///opt/zamta/resources/a.html", u"resources"));
    // A folder given with a trailing slash is the same folder.
    EXPECT_TRUE(OutZamtaUrlAllowed(u"file:///opt/zamta/resources/a.html", u"/opt/zamta/resources/"));
}

// A scheme is found when the text before the first colon is made of scheme characters. Without a
// colon, or with null, the result is an empty string and not a failure.
TEST(OutZamtaUrl, TheSchemeIsWhatComesBeforeTheColon)
{
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(u"javascript:alert(1)").c_str()), "javascript");
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(u"zamta:open").c_str()), "zamta");
    // Digits, plus, minus and dot belong to a scheme, so the whole of x-my.app+1 comes back.
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(u"x-my.app+1:go").c_str()), "x-my.app+1");
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(u"page.html").c_str()), "");
    // The slash before the colon shows that this is a path, so the "/a" in front of the colon is
    // not taken for a scheme.
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(u"/a:b").c_str()), "");
    EXPECT_EQ(NarrowText(OutZamtaUrlScheme(nullptr).c_str()), "");
}

// Without the folder argument the web schemes and about:blank are left. The scheme must match as a
// whole, so httpx is refused although it begins with http, and about: is allowed for the blank
// page but not for about:config. Empty and null addresses are refused.
TEST(OutZamtaUrl, OnlyWebAddressesAndTheBlankPageAreAllowed)
{
    const struct
    {
        const WChar* url;
        bool allowed;
    } cases[] = {
        {u"http://example.com/a", true},
        {u"HTTPS://example.com/", true},
        {u"about:blank", true},
        {u"javascript:alert(1)", false},
        {u"JavaScript:alert(1)", false},
        {u"file:///etc/passwd", false},
        {u"data:text/html,<b>x</b>", false},
        {u"about:config", false},
        {u"httpx://example.com", false},
        {u"", false},
        {nullptr, false},
    };
    // The null row prints the word null, so that no null pointer is handed to NarrowText.
    for (const auto& c : cases)
        EXPECT_EQ(OutZamtaUrlAllowed(c.url), c.allowed) << (c.url != nullptr ? NarrowText(c.url) : "null");
}

// The widths are centred in the view: (1024 - 324) / 2 = 350, (1024 - 854) / 2 = 85 and (1024 -
// 740) / 2 = 142. The return value tells whether the name has a placement of its own.
TEST(OutZamtaPlacement, DefaultPlacementsOfA1024By768Viewport)
{
    OutZamtaPositionAdvice a;
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_Farp", 1024, 768, &a));
    EXPECT_EQ(a.x, 350);
    EXPECT_EQ(a.y, 252);
    EXPECT_EQ(a.width, 324);
    EXPECT_EQ(a.height, 203);
    EXPECT_TRUE(a.clientDimensions);
    // A numbered browser name shares one placement, whatever its number: the spawner tests see the
    // same 85,40 854x618 for browser0 and browser1.
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_browser7", 1024, 768, &a));
    EXPECT_EQ(a.x, 85);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 854);
    EXPECT_EQ(a.height, 618);
    // False does not mean that the output is left alone: the fallback 142,40 740x397 is still
    // written over the browser's values from the call before.
    EXPECT_FALSE(OutZamtaDefaultWindowPlacement(u"Zamta_People", 1024, 768, &a));
    EXPECT_EQ(a.x, 142);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(a.width, 740);
    EXPECT_EQ(a.height, 397);
    // A null name is accepted and answered with false, like a name without a placement of its own.
    EXPECT_FALSE(OutZamtaDefaultWindowPlacement(nullptr, 1024, 768, &a));
    EXPECT_TRUE(OutZamtaDefaultWindowPlacement(u"Zamta_ChangeMe", 1024, 768, &a));
    EXPECT_EQ(a.x, 810);
    EXPECT_EQ(a.y, 100);
}

TEST_F(OutZamtaManagerTest, PublishesItsSpawnerAndPositionAdviceWhileOperating)
{
    PixEnvironment* e = env->environment();
    // The environment stores plain void pointers, so the published one must be the address of
    // exactly this interface. An object with several bases can have a different address for each,
    // hence the cast of the interface pointer and not of the manager.
    EXPECT_EQ(e->variable(OutZamtaWindowSpawnerEnvName), static_cast<void*>(manager->windowSpawner()));
    EXPECT_EQ(e->variable(StringId(u"outZamtaPositionAdviceManager")), static_cast<void*>(manager->positionAdvice()));
    EXPECT_EQ(e->variable(StringId(u"outZamtaWindowRegistry")), static_cast<void*>(manager->windowRegistry()));
    // Leaving the operating mode withdraws the variables, so that others reading the environment
    // find null and not a manager that no longer serves them.
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(e->variable(OutZamtaWindowSpawnerEnvName), nullptr);
    EXPECT_EQ(e->variable(StringId(u"outZamtaWindowRegistry")), nullptr);
    manager->setRunMode(RunModeOperating);
}

TEST_F(OutZamtaManagerTest, NoWindowOpensBeforeThePilotsSettingsAreLoaded)
{
    // This early request is dropped, not kept for later: after the settings load, the log starts
    // with the second request.
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/help", true);
    EXPECT_TRUE(log.events.empty());
    manager->loadPilotSpecificSettings();
    // Steps past the two seconds of the repeat filter, so that the second request for the same
    // name cannot be taken for a repeat of the first.
    clock.step(2.0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/help", true);
    // Opening a window logs two events, "new" and "front". Tests that open several windows count
    // on this when they index the log.
    ASSERT_EQ(log.events.size(), 2u);
    // The event holds the name, address, place, size and flags. Zamta_Help has no placement of its
    // own and gets the fallback. The last argument true gives flags 8 here, where false gives
    // flags 2 in the Zamta_Map test.
    EXPECT_EQ(log.events[0], "new Zamta_Help http://h/help 142,40 740x397 flags 8");
    EXPECT_EQ(log.events[1], "front Zamta_Help");
}

// The address rule holds on each of the three ways in used here: a named window, a window to
// create or reuse, and a browser.
TEST_F(OutZamtaManagerTest, AScriptAddressIsRefusedAndNoWindowOpens)
{
    manager->loadPilotSpecificSettings();
    // spawnWindow takes the address first and the name second, the reverse of
    // createOrReuseOutZamtaWindow. Both are plain texts, so the compiler does not catch a swap.
    manager->windowSpawner()->spawnWindow(u"javascript:alert(document.cookie)", u"Zamta_SystemMessage", true);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"file:///etc/passwd", false);
    manager->windowSpawner()->spawnBrowser(u"javascript:alert(1)");
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(manager->numOutZamtaWindows(), 0);
    // The same name as in the refused call opens without a step of the clock, so a refusal does
    // not start the two-second wait for that name.
    manager->windowSpawner()->spawnWindow(u"http://h/page.html", u"Zamta_SystemMessage", true);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new Zamta_SystemMessage http://h/page.html 142,40 740x397 flags 8");
}

TEST_F(OutZamtaManagerTest, ARepeatWithinTwoSecondsIsIgnoredAndALaterOneReusesTheWindow)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    // At 1.9 seconds the repeat is still inside the filter: it neither navigates nor raises the
    // window, and the log stays at the two events of the opening.
    clock.step(1.9);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    EXPECT_EQ(manager->numOutZamtaWindows(), 1);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "new Zamta_Map http://h/map 142,40 740x397 flags 2");
    // Now 2.0 seconds after the ignored call and 3.9 after the opening. The request gets through
    // and finds the open window, so it navigates and raises it instead of making a second one.
    clock.step(2.0);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_Map", u"http://h/map", false);
    EXPECT_EQ(manager->numOutZamtaWindows(), 1);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[2], "navigate Zamta_Map http://h/map");
    EXPECT_EQ(log.events[3], "front Zamta_Map");
}

// The limit is ten open windows. The eleventh request is answered with one system message to the
// pilot and leaves the first ten open.
TEST_F(OutZamtaManagerTest, TheEleventhWindowIsRefusedWithTheMessage)
{
    manager->loadPilotSpecificSettings();
    for (int i = 0; i < 11; ++i) {
        // Each window gets its own name, Zamta_W0 to Zamta_W10. With one shared name the repeat
        // filter would drop the later requests before the limit was reached.
        WChar name[32] = {};
        SnprintfU(name, 32, u"Zamta_W%d", i);
        manager->windowSpawner()->createOrReuseOutZamtaWindow(name, u"http://h/", true);
    }
    EXPECT_EQ(manager->numOutZamtaWindows(), 10);
    ASSERT_EQ(sender.texts.size(), 1u);
    EXPECT_NE(sender.texts[0].find("Sorry, there is a maximum of 10 browsers."), std::string::npos) << sender.texts[0];
    manager->closeAllOutZamtaWindows();
    EXPECT_EQ(manager->numOutZamtaWindows(), 0);
    // The tenth window, Zamta_W9, is the last one closed. Zamta_W10 was refused and so has nothing
    // to close.
    EXPECT_EQ(log.events.back(), "close Zamta_W9");
}

// Names 0 and 2 are in use, so the gap at 1 is filled. Neither the count of windows (2) nor the
// highest number plus one (3) is used.
TEST_F(OutZamtaManagerTest, ANewBrowserTakesTheFirstFreeNumber)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    spawner->createOrReuseOutZamtaWindow(u"Zamta_browser0", u"http://h/0", true);
    spawner->createOrReuseOutZamtaWindow(u"Zamta_browser2", u"http://h/2", true);
    // Drops the events of the two prepared windows, so that the first entry is the new browser's.
    log.events.clear();
    spawner->spawnBrowser(u"http://h/new");
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new Zamta_browser1 http://h/new 85,40 854x618 flags 8");
    EXPECT_TRUE(manager->hasOutZamtaWindow(u"Zamta_browser1"));
}

// A window user that answers each navigation with true and does nothing on closing. The tests
// check that it is handed to the window, which shows in the log as a "user" event.
struct NavigatingUser final : PixOutZamtaWindowUser
{
    bool onOutZamtaWindowNavigate(const WChar*) override { return true; }
    void onOutZamtaWindowClosing(PixOutZamtaWindow*) override {}
};

// A creator carries an interned name, which is required, and a text name, which may be left out.
// The log shows both as "[Zamta_Shop] Shop" when they differ, and a single name when the text name
// is not given.
TEST_F(OutZamtaManagerTest, ACreatorGivesTheWindowItsNamesAddressAdviceAndUser)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    OutZamtaWindowCreator creator;
    // Without an interned name nothing is made.
    creator.idName_ = u"Shop";
    creator.urlString_ = u"http://h/shop";
    EXPECT_EQ(spawner->newOutZamtaWindow(creator), nullptr);
    EXPECT_TRUE(log.events.empty());
    creator.idNameId_ = StringId(u"Zamta_Shop");
    // With the advice flag the rectangle in advice_ is used as it stands, and 10,20 300x200 comes
    // out in the event. The two flags together are logged as 9.
    creator.flags_ = OutZamtaWindowFlagUseAdvice | OutZamtaWindowFlagHasEditBox;
    creator.advice_ = {10, 20, 300, 200, false};
    NavigatingUser user;
    creator.user_ = &user;
    // Goes through although the clock has not moved, since the creator without an interned name
    // made nothing that this could repeat.
    PixOutZamtaWindow* window = spawner->newOutZamtaWindow(creator);
    ASSERT_EQ(maker.windows_.size(), 1u);
    // The maker's window is cast to the interface before comparing, because the spawner returns a
    // pointer to that base of the object.
    EXPECT_EQ(window, static_cast<PixOutZamtaWindow*>(maker.windows_[0].get()));
    EXPECT_EQ(log.events, (std::vector<std::string>{"new [Zamta_Shop] Shop http://h/shop 10,20 300x200 flags 9",
                                                    "user Shop", "front Shop"}));
    // Without the advice flag the name's default placement; the address may be interned.
    log.events.clear();
    OutZamtaWindowCreator second;
    second.idNameId_ = StringId(u"Zamta_Farp");
    second.urlStringId_ = StringId(u"http://h/farp");
    spawner->newOrReuseOutZamtaWindow(second);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new Zamta_Farp http://h/farp 350,252 324x203 flags 0");
    // An empty text name fails the name check.
    log.events.clear();
    // Steps past the repeat filter, so that the empty log below is due to the name and not to a
    // repeat of Zamta_Farp.
    clock.step(3.0);
    // An empty text differs from one that was not set: unset, the interned name stands in as just
    // above, while an empty text is checked as a name and refused.
    second.idName_ = u"";
    spawner->newOrReuseOutZamtaWindow(second);
    EXPECT_TRUE(log.events.empty());
}

// The window object collects its settings while frozen, opens its window through the spawner when
// it is set operating, and closes it when it is deleted.
TEST_F(OutZamtaManagerTest, AWindowObjectOpensThroughTheSpawnerWhenOperatingAndClosesWhenDeleted)
{
    manager->loadPilotSpecificSettings();
    PoxOutZamtaWindow* window = NewOutZamtaWindow();
    window->setEnvironment(env->environment());
    window->setIdNameId(StringId(u"Zamta_Help"));
    window->setIdName(u"Help");
    window->setUrl(u"http://h/help");
    window->setUrl(nullptr);
    window->setFlags(OutZamtaWindowFlagUseAdvice | OutZamtaWindowFlagHasEditBox);
    window->setPositionAdvice({5, 6, 300, 200, false});
    NavigatingUser user;
    window->setOutZamtaWindowUser(&user);
    // Frozen: configured only.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(window->outZamtaWindow(), nullptr);
    // Setting the run mode is what opens the window, so the names, the address, the flags and the
    // user have to be set before it to be part of the opening.
    window->setRunMode(RunModeOperating);
    ASSERT_EQ(maker.windows_.size(), 1u);
    EXPECT_EQ(window->outZamtaWindow(), static_cast<PixOutZamtaWindow*>(maker.windows_[0].get()));
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events[0], "new [Zamta_Help] Help http://h/help 5,6 300x200 flags 9");
    EXPECT_EQ(log.events[1], "user Help");
    // An open window shows a new address at once.
    log.events.clear();
    window->setUrl(u"http://h/two");
    EXPECT_EQ(log.events, std::vector<std::string>{"navigate Help http://h/two"});
    EXPECT_EQ(std::u16string(window->url()), u"http://h/two");
    log.events.clear();
    // Deleting the object while it is still operating closes its window, with no need to freeze it
    // first.
    window->deleteMe();
    EXPECT_EQ(log.events, std::vector<std::string>{"close Help"});
}

// The object asks the registry for its window at each use. Calls made with no window open are
// harmless, and a window closed by someone else leaves it with null instead of a stale pointer.
TEST_F(OutZamtaManagerTest, AWindowObjectReachesItsOpenWindowThroughTheRegistry)
{
    manager->loadPilotSpecificSettings();
    PoxOutZamtaWindow* window = NewOutZamtaWindow();
    window->setEnvironment(env->environment());
    window->setIdNameId(StringId(u"Zamta_Help"));
    window->setUrl(u"http://h/help");
    // Frozen: no handle, nothing reaches a window, the parent type reads desktop.
    window->setVisible(false);
    window->makeTopMost();
    EXPECT_EQ(window->registryHandle(), nullptr);
    EXPECT_EQ(window->browserElement(), nullptr);
    EXPECT_EQ(window->giveUpBrowserElement(), nullptr);
    EXPECT_EQ(window->parentType(), OutZamtaWindowParentTypeDesktop);
    EXPECT_TRUE(log.events.empty());
    // Opened hidden, as it was asked while frozen.
    window->setRunMode(RunModeOperating);
    ASSERT_EQ(maker.windows_.size(), 1u);
    // The maker owns the recorded window. This pointer is borrowed, to set what the fake window
    // reports back.
    RecordedWindow* open = maker.windows_[0].get();
    // The handle has the type of the browser window interface, so the recorded window is cast to
    // that base and not to the one outZamtaWindow returns.
    EXPECT_EQ(window->registryHandle(), static_cast<PixOutZamtaBrowserWindow*>(open));
    EXPECT_EQ(log.events.back(), "hide Zamta_Help");
    log.events.clear();
    window->setVisible(true);
    window->makeTopMost();
    EXPECT_EQ(log.events, (std::vector<std::string>{"show Zamta_Help", "top Zamta_Help"}));
    // The element and the parent type are the open window's.
    auto* element = reinterpret_cast<PixUiBrowser*>(&log);
    // The element is the log's address under another type. It serves as a distinct pointer to
    // compare, and the test does not read through it.
    open->element = element;
    open->parent = OutZamtaWindowParentTypeViewport;
    EXPECT_EQ(window->browserElement(), element);
    EXPECT_EQ(window->parentType(), OutZamtaWindowParentTypeViewport);
    // Closed, the window is no longer registered: the handle is gone.
    log.events.clear();
    manager->closeAllOutZamtaWindows();
    EXPECT_EQ(window->registryHandle(), nullptr);
    // With the handle gone this call does nothing: the log holds the close and no "top" after it.
    window->makeTopMost();
    EXPECT_EQ(log.events, std::vector<std::string>{"close Zamta_Help"});
    window->deleteMe();
}

// Moves a live browser element from one window object to another. The first gives it up, the
// caller holds the bare pointer, and the second keeps it while frozen and hands it to its window
// after opening.
TEST_F(OutZamtaManagerTest, AnElementHandedOverIsAdoptedInsteadOfLoadingTheAddress)
{
    manager->loadPilotSpecificSettings();
    PoxOutZamtaWindow* first = NewOutZamtaWindow();
    first->setEnvironment(env->environment());
    first->setIdNameId(StringId(u"Zamta_Help"));
    first->setUrl(u"http://h/help");
    first->setRunMode(RunModeOperating);
    ASSERT_EQ(maker.windows_.size(), 1u);
    auto* element = reinterpret_cast<PixUiBrowser*>(&log);
    maker.windows_[0]->element = element;
    log.events.clear();
    PixUiBrowser* given = first->giveUpBrowserElement();
    EXPECT_EQ(given, element);
    EXPECT_EQ(log.events, std::vector<std::string>{"give up Zamta_Help"});
    // The second window, given the registry itself, opens on the blank page and takes the element.
    log.events.clear();
    PoxOutZamtaWindow* second = NewOutZamtaWindow();
    second->setEnvironment(env->environment());
    // The registry is set directly here, where the other window objects find it through their
    // environment.
    second->setOutZamtaWindowRegistry(manager->windowRegistry());
    second->setIdNameId(StringId(u"Zamta_Map"));
    second->setUrl(u"http://h/help");
    // Nothing happens yet because the object is frozen: the element is kept until there is a
    // window to take it.
    second->adoptBrowserElement(given);
    EXPECT_TRUE(log.events.empty());
    clock.step(3.0);
    second->setRunMode(RunModeOperating);
    ASSERT_EQ(maker.windows_.size(), 2u);
    ASSERT_FALSE(log.events.empty());
    // rfind with position 0 is a test for the start of the text, so the placement and flags that
    // follow the address are left open.
    EXPECT_EQ(log.events.front().rfind("new Zamta_Map about:blank ", 0), 0u) << log.events.front();
    EXPECT_EQ(log.events.back(), "adopt Zamta_Map");
    EXPECT_EQ(second->browserElement(), element);
    // Open, an element is handed to the window at once.
    log.events.clear();
    // On an open window the call is passed straight on, even for null, and is logged as an
    // adoption.
    second->adoptBrowserElement(nullptr);
    EXPECT_EQ(log.events, std::vector<std::string>{"adopt Zamta_Map"});
    first->deleteMe();
    second->deleteMe();
}

// Three limits of the window object: an address that the spawner refuses leaves it without a
// window, so does an environment that was not set, and overlong names and addresses are cut, not
// rejected.
TEST_F(OutZamtaManagerTest, AWindowObjectMeetsTheAddressRuleAndNeedsASpawner)
{
    manager->loadPilotSpecificSettings();
    // Refused address: nothing opens.
    PoxOutZamtaWindow* refused = NewOutZamtaWindow();
    refused->setEnvironment(env->environment());
    refused->setIdNameId(StringId(u"Zamta_Help"));
    refused->setUrl(u"javascript:alert(1)");
    refused->setRunMode(RunModeOperating);
    EXPECT_EQ(refused->outZamtaWindow(), nullptr);
    EXPECT_TRUE(maker.windows_.empty());
    refused->deleteMe();
    // No environment, no spawner.
    PoxOutZamtaWindow* alone = NewOutZamtaWindow();
    alone->setIdNameId(StringId(u"Zamta_Help"));
    alone->setUrl(u"http://h/help");
    // Without an environment there is no spawner to find, so operating opens nothing and the
    // object can still be deleted as usual.
    alone->setRunMode(RunModeOperating);
    EXPECT_EQ(alone->outZamtaWindow(), nullptr);
    EXPECT_TRUE(maker.windows_.empty());
    alone->deleteMe();
    // Names and addresses are cut to 63 and 1023 units.
    PoxOutZamtaWindow* named = NewOutZamtaWindow();
    named->setIdName(std::u16string(70, u'n').c_str());
    named->setUrl((u"http://h/" + std::u16string(2000, u'a')).c_str());
    EXPECT_EQ(std::u16string(named->idName()), std::u16string(63, u'n'));
    EXPECT_EQ(std::u16string(named->url()).size(), 1023u);
    named->deleteMe();
}

// The forms with an interned address, with an interned name and without an address end in the same
// maker. Each of them logs "new" and then "front", so the openings stand at entries 0, 2 and 4.
TEST_F(OutZamtaManagerTest, TheOtherFormsOfTheSpawnerReachTheSameWindows)
{
    manager->loadPilotSpecificSettings();
    PixOutZamtaWindowSpawner* spawner = manager->windowSpawner();
    StringId address(u"http://h/sid");
    spawner->spawnBrowserSid(address);
    // The interned address passed in still holds its text after the call.
    EXPECT_EQ(std::u16string(address.chars()), u"http://h/sid");
    spawner->createOrReuseOutZamtaWindowWithId(StringId(u"Zamta_Help"), u"Help", u"http://h/help", false);
    spawner->spawnBrowser();
    ASSERT_EQ(maker.windows_.size(), 3u);
    EXPECT_EQ(log.events[0], "new Zamta_browser0 http://h/sid 85,40 854x618 flags 8");
    EXPECT_EQ(log.events[2], "new [Zamta_Help] Help http://h/help 142,40 740x397 flags 2");
    // A browser without an address opens all the same and is logged with a dash for it. It takes
    // number 1, as the first browser holds 0.
    EXPECT_EQ(log.events[4], "new Zamta_browser1 - 85,40 854x618 flags 8");
    // Shown windows are counted, but never as covering the view.
    EXPECT_FALSE(spawner->hasNonMinimizedOutZamtaWindows());
    // The recorded window is not shown until the test says so, which is why the answer turns from
    // false to true here.
    maker.windows_[1]->shown = true;
    EXPECT_TRUE(spawner->hasNonMinimizedOutZamtaWindows());
    // The answer stays false for the whole 1024x768 view, even with a window reported as shown.
    EXPECT_FALSE(spawner->outZamtaWindowsObscureArea(GraPointRect{0, 0, 1024, 768}));
}

// Declared ahead of its definition further down, because the next test already counts log lines.
int CountLines(const TestLogCapture& capture, const std::string& part);

TEST_F(OutZamtaManagerTest, APluginWindowNeedsTheGuiWindowManager)
{
    TestLogCapture capture(u"OutZamta");
    // A null plugin name ends the call before the window manager is looked for, so the tagged line
    // is not logged. The same capture then counts one line after the named call, which shows that
    // the first added none.
    manager->windowSpawner()->spawnPlugin(nullptr, u"a=1", StringId(u"Zamta_Stage"));
    EXPECT_EQ(CountLines(capture, "tag=a9669082"), 0);
    manager->windowSpawner()->spawnPlugin(u"Stage", u"a=1", StringId(u"Zamta_Stage"));
    EXPECT_EQ(CountLines(capture, "tag=a9669082 Tried to create a plugin window before a guiWindowManager existed"), 1);
    EXPECT_TRUE(log.events.empty());
}

// A record that is handed out stays taken until it is released, so repeated requests for one name
// walk through its records in order, and a request beyond the last one makes a new record.
TEST_F(OutZamtaManagerTest, PlacementProvidersGiveTheFirstRecordsOfTheirName)
{
    manager->loadPilotSpecificSettings();
    FivePlacements provider;
    const u32 id = manager->placementRegistry()->registerPlacementProvider(&provider);
    EXPECT_NE(id, 0u);
    PixGuiWindowPositionAdvice* advice = manager->positionAdvice();
    std::vector<PixGuiWindowPositionRecord*> taken;
    // The records are kept and not released. Releasing each one in the loop would make it free for
    // the next request, and the positions would not run from 1000 to 1004.
    for (int i = 0; i < 5; ++i) {
        PixGuiWindowPositionRecord* record = advice->positionRecord(u"Zamta_IM");
        ASSERT_NE(record, nullptr);
        OutZamtaPositionAdvice rect;
        ASSERT_TRUE(record->readPosition(rect)) << i;
        EXPECT_EQ(rect.x, 1000 + i);
        EXPECT_EQ(rect.y, 29 + i);
        EXPECT_EQ(rect.width, 230);
        EXPECT_EQ(rect.height, 225);
        taken.push_back(record);
    }
    // A sixth window of the name gets a record of its own, without a position yet.
    PixGuiWindowPositionRecord* sixth = advice->positionRecord(u"Zamta_IM");
    ASSERT_NE(sixth, nullptr);
    OutZamtaPositionAdvice rect;
    // The record exists but readPosition returns false: a caller has to test that result and not
    // just the pointer.
    EXPECT_FALSE(sixth->readPosition(rect));
    // A released record is given again with the position its window left.
    taken[1]->writePosition({5, 6, 230, 225, true});
    // The position is written before the release, since the record is free for the next window
    // from then on. The provider's 1001,30 is replaced by 5,6, and the next request returns this
    // same record.
    taken[1]->release();
    PixGuiWindowPositionRecord* again = advice->positionRecord(u"Zamta_IM");
    EXPECT_EQ(again, taken[1]);
    ASSERT_TRUE(again->readPosition(rect));
    EXPECT_EQ(rect.x, 5);
    // Names without the prefix have no records.
    EXPECT_EQ(advice->positionRecord(u"IM"), nullptr);
    EXPECT_EQ(advice->positionRecord(nullptr), nullptr);
    // The registry holds a bare pointer to a local object, so the provider is taken out before the
    // test ends. Later loads would otherwise still ask it.
    manager->placementRegistry()->unregisterPlacementProvider(id);
}

// The provider registers before the settings load, and its records are there afterwards.
// Registration therefore outlasts a load, and the records are made anew each time.
TEST_F(OutZamtaManagerTest, ProvidersAreAppliedAgainWhenThePilotsSettingsLoad)
{
    FivePlacements provider;
    const u32 id = manager->placementRegistry()->registerPlacementProvider(&provider);
    manager->loadPilotSpecificSettings();
    PixGuiWindowPositionRecord* record = manager->positionAdvice()->positionRecord(u"Zamta_IM");
    ASSERT_NE(record, nullptr);
    OutZamtaPositionAdvice rect;
    ASSERT_TRUE(record->readPosition(rect));
    EXPECT_EQ(rect.x, 1000);
    manager->placementRegistry()->unregisterPlacementProvider(id);
    // Unloading drops the records made from the provider. Without it registered, the next load
    // brings none back, and the name gets a record with no position.
    manager->unloadPilotSpecificSettings();
    manager->loadPilotSpecificSettings();
    record = manager->positionAdvice()->positionRecord(u"Zamta_IM");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->readPosition(rect));
}

// The first request fixes the viewport size for the default placements. At 800 wide the centred x
// would be (800 - 324) / 2 = 238, but it stays at 350.
TEST_F(OutZamtaManagerTest, DefaultPlacementsKeepTheViewportOfTheirFirstUse)
{
    OutZamtaPositionAdvice rect;
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    EXPECT_EQ(rect.x, 350);
    manager->setViewportSize(800, 600);
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    EXPECT_EQ(rect.x, 350);
}

// The screen's layout manager tells the view's size at once and at every change; the manager
// passes it on to its maker while it has one and is operating.
TEST_F(OutZamtaManagerTest, TheViewsSizeReachesTheMakerFromTheScreensLayoutManager)
{
    using Sizes = std::vector<std::string>;
    // Given before the start; no layout manager is published yet.
    EXPECT_EQ(maker.sizes, (Sizes{"1024x768"}));
    PoxLayoutManager* layout = NewLayoutManager();
    layout->setRunMode(3);
    layout->setScreenSize(800, 600);
    // Publishing the layout manager does not reach the manager by itself. It looks for the
    // variable when it is given a maker, which is the next step.
    env->environment()->setVariable(StringId(u"layoutManager"), layout->layoutManager());
    // Found when the maker comes with the client window: the maker is given the size the
    // manager knew, then the layout's at once.
    manager->setBrowserMaker(&maker);
    EXPECT_EQ(maker.sizes, (Sizes{"1024x768", "1024x768", "800x600"}));
    layout->setScreenSize(1280, 960);
    EXPECT_EQ(maker.sizes.back(), "1280x960");
    // The default placements keep the size of their first use, after the change too.
    OutZamtaPositionAdvice rect;
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    // This is the first default placement asked for in this test, so the width is 1280 and x is
    // 478, not the 350 of the size given at the start. At 640 wide it would be 158, which the
    // check after the next change rules out.
    EXPECT_EQ(rect.x, (1280 - 324) / 2);
    layout->setScreenSize(640, 480);
    EXPECT_TRUE(manager->positionAdvice()->defaultPlacement(u"Zamta_Farp", rect));
    EXPECT_EQ(rect.x, (1280 - 324) / 2);
    // An empty view (the screen before its windows are sized) is not passed on.
    layout->setScreenSize(0, 0);
    // This size was already passed on before the empty one, and it appears once in the list:
    // neither the empty size nor the repeat of the last size reaches the maker.
    layout->setScreenSize(640, 480);
    EXPECT_EQ(maker.sizes, (Sizes{"1024x768", "1024x768", "800x600", "1280x960", "640x480"}));
    // Without a maker nothing listens; the next maker hears the size of its time.
    manager->setBrowserMaker(nullptr);
    layout->setScreenSize(1024, 600);
    // The maker object still exists and could record, but the size 1024x600 does not reach it
    // while the manager has no maker.
    EXPECT_EQ(maker.sizes.size(), 5u);
    manager->setBrowserMaker(&maker);
    EXPECT_EQ(maker.sizes.back(), "1024x600");
    // Stopped, the manager has left the layout manager.
    const size_t told = maker.sizes.size();
    manager->setRunMode(RunModeFrozen);
    layout->setScreenSize(1600, 1200);
    EXPECT_EQ(maker.sizes.size(), told);
    // The variable is cleared before the layout manager is deleted, so that nothing can find a
    // deleted object through the environment.
    env->environment()->setVariable(StringId(u"layoutManager"), nullptr, true);
    layout->deleteMe();
}

// The preference decides the parent type, 0 for the desktop and 1 for inside the view. A window is
// reused when its type matches as well as its name, so two windows of one name can be open at
// once.
TEST_F(OutZamtaManagerTest, AWindowOfTheOtherParentTypeIsNotReused)
{
    manager->loadPilotSpecificSettings();
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 1);
    // Steps past the repeat filter, which would otherwise drop the second request for the name
    // before any window is looked up.
    clock.step(3.0);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    EXPECT_EQ(manager->numOutZamtaWindows(), 2);
}

// The windows go inside the view when the client is full screen or when the preference is 1. The
// maker is told of each result, and looking up a name sees the windows of the current parent type.
TEST_F(OutZamtaManagerTest, FullScreenOrThePreferencePutsTheWindowsInsideTheView)
{
    manager->loadPilotSpecificSettings();
    // Started with the preference's default (1): inside the view.
    ASSERT_FALSE(maker.insideViewport.empty());
    EXPECT_TRUE(maker.insideViewport.back());
    preferences.change("LaunchBrowsersInZamta", "0");
    EXPECT_FALSE(maker.insideViewport.back());
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    EXPECT_TRUE(manager->hasOutZamtaWindow(u"Zamta_Help"));
    // The client's screen appears after the manager started; going full screen moves the windows
    // inside the view, where the desktop's window is not found.
    RecordingFullscreen screen;
    SetClientFullscreenManager(env->environment(), &screen);
    screen.setFullscreen(false);
    EXPECT_TRUE(manager->hasOutZamtaWindow(u"Zamta_Help"));
    // The screen was published after the manager started, and still the manager has registered
    // with it, once.
    ASSERT_EQ(screen.listeners.size(), 1u);
    screen.setFullscreen(true);
    EXPECT_TRUE(maker.insideViewport.back());
    // The window is not closed, just not found while the parent type is the viewport. It is found
    // again once full screen ends.
    EXPECT_FALSE(manager->hasOutZamtaWindow(u"Zamta_Help"));
    // The preference does not take them out while full screen.
    preferences.change("LaunchBrowsersInZamta", "0");
    EXPECT_TRUE(maker.insideViewport.back());
    screen.setFullscreen(false);
    EXPECT_FALSE(maker.insideViewport.back());
    EXPECT_TRUE(manager->hasOutZamtaWindow(u"Zamta_Help"));
    // Stopped, the manager no longer listens.
    manager->setRunMode(RunModeFrozen);
    // The manager has to take its listener off when it stops, or the screen would go on calling
    // it.
    EXPECT_TRUE(screen.listeners.empty());
    // The screen is a local object, so it is withdrawn from the environment before the test ends.
    SetClientFullscreenManager(env->environment(), nullptr);
}

// A store of saved records: the keys of each record i as texts.
struct SavedRecord
{
    int index;
    const char* name;
    const char* x;
    const char* y;
    const char* width;
    const char* height;
    const char* parent;  // null: no "otnint" key
};

// Writes one key per field with the index at the end, so index 1 gives otnname_1, otnx_1 and so
// on. The values are texts, so a test can also store something that is not a number.
void Put(MapAvCustStore& store, const SavedRecord& r)
{
    const std::string i = std::to_string(r.index);
    store.values["otnname_" + i] = r.name;
    store.values["otnx_" + i] = r.x;
    store.values["otny_" + i] = r.y;
    store.values["otnwidth_" + i] = r.width;
    store.values["otnheight_" + i] = r.height;
    // Leaves the key out altogether instead of writing an empty value, since a missing parent type
    // has a default.
    if (r.parent != nullptr)
        store.values["otnint_" + i] = r.parent;
}

// The records as saved: "name x,y wxh parent" per index, in order.
std::vector<std::string> Saved(const MapAvCustStore& store)
{
    std::vector<std::string> rows;
    // Stops at the first index without a name, which is also where loading stops, so a gap in the
    // saved indexes would shorten the result.
    for (int i = 0;; ++i) {
        const std::string n = std::to_string(i);
        auto name = store.values.find("otnname_" + n);
        if (name == store.values.end())
            break;
        // at() throws when a key is missing, so a record saved without one of its fields fails the
        // test instead of comparing as an empty text.
        rows.push_back(name->second + " " + store.values.at("otnx_" + n) + "," + store.values.at("otny_" + n) + " " +
                       store.values.at("otnwidth_" + n) + "x" + store.values.at("otnheight_" + n) + " " +
                       store.values.at("otnint_" + n));
    }
    return rows;
}

// Counts the lines that contain the part, not its occurrences: a line that holds it twice counts
// once.
int CountLines(const TestLogCapture& capture, const std::string& part)
{
    int count = 0;
    for (const auto& line : capture.lines)
        if (NarrowText(line.message.c_str()).find(part) != std::string::npos)
            ++count;
    return count;
}

// Each refusal writes one log line with the scheme in quotes and opens nothing. The file address
// is refused although a resource folder is set, because it lies outside that folder.
TEST_F(OutZamtaManagerTest, ARefusedAddressIsLoggedOnceWithItsScheme)
{
    manager->setResourceFolder(u"/opt/zamta/resources");
    manager->loadPilotSpecificSettings();
    const struct
    {
        const WChar* url;
        const char* scheme;
    } refused[] = {
        {u"javascript:alert(1)", "\"javascript\""},
        {u"data:text/html,x", "\"data\""},
        {u"file:///etc/passwd", "\"file\""},
        {u"zamta:open", "\"zamta\""},
    };
    for (const auto& c : refused) {
        // A new capture for each row starts the count at zero, so the expected 1 belongs to this
        // address alone.
        TestLogCapture capture(u"OutZamta");
        // The rows share one window name, so the clock passes the repeat filter each time.
        // Otherwise the later addresses could be dropped as repeats without a log line.
        clock.step(3.0);
        manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", c.url, true);
        EXPECT_EQ(manager->numOutZamtaWindows(), 0) << c.scheme;
        EXPECT_EQ(CountLines(capture, "refused"), 1) << c.scheme;
        EXPECT_EQ(CountLines(capture, c.scheme), 1) << c.scheme;
    }
    // A page of the resource folder opens.
    manager->windowSpawner()->spawnBrowser(u"file:///opt/zamta/resources/outzamta/help.html");
    // Two events in all, from this one opening, so none of the four refused addresses reached the
    // maker.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "new Zamta_browser0 file:///opt/zamta/resources/outzamta/help.html 85,40 854x618 flags 8");
}

TEST_F(OutZamtaManagerTest, SavedRecordsLoadUntilAnIndexIsMissing)
{
    MapAvCustStore store;
    Put(store, {0, "Zamta_Help", "10", "20", "300", "200", "2"});
    Put(store, {1, "Map", "-5", "7", "640", "480", nullptr});
    Put(store, {3, "Zamta_People", "1", "2", "3", "4", "2"});
    manager->loadPilotSpecificSettings(&store);
    MapAvCustStore out;
    manager->saveSettings(&out);
    // Index 3 is not read; "Map" gets the prefix; a missing parent type is the viewport (1); the
    // list is in descending order of the names.
    EXPECT_EQ(Saved(out), (std::vector<std::string>{"Zamta_Map -5,7 640x480 1", "Zamta_Help 10,20 300x200 2"}));
    // The loaded positions are given to the windows of their names.
    PixGuiWindowPositionRecord* record = manager->positionAdvice()->positionRecord(u"Zamta_Map");
    ASSERT_NE(record, nullptr);
    OutZamtaPositionAdvice rect;
    ASSERT_TRUE(record->readPosition(rect));
    EXPECT_EQ(rect.x, -5);
    EXPECT_EQ(rect.width, 640);
    // The saved keys have no field for clientDimensions, and a loaded position reads back with
    // false.
    EXPECT_FALSE(rect.clientDimensions);
    // Taking a record that was loaded does not count as a change, unlike taking one that has to be
    // made.
    EXPECT_FALSE(manager->pilotSpecificSettingsChanged());
}

// What one login saves, the next loads as it was: the same keys and values come out again, and
// each record is found again in its parent type with its place.
TEST_F(OutZamtaManagerTest, SavedRecordsLoadBackAsTheyWere)
{
    manager->loadPilotSpecificSettings(nullptr);
    PixGuiWindowPositionAdvice* advice = manager->positionAdvice();
    // A record belongs to the parent type in force when it is made: Help is made for the desktop
    // (0), and Map further down for the view (1).
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 0);
    PixGuiWindowPositionRecord* help = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(help, nullptr);
    // A negative x is a valid place and has to survive the round trip. The true for
    // clientDimensions is not among the saved keys.
    help->writePosition({-20, 35, 640, 480, true});
    help->release();
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 1);
    PixGuiWindowPositionRecord* map = advice->positionRecord(u"Zamta_Map");
    ASSERT_NE(map, nullptr);
    map->writePosition({100, 200, 300, 400, false});
    map->release();
    MapAvCustStore first;
    manager->saveSettings(&first);
    EXPECT_EQ(Saved(first), (std::vector<std::string>{"Zamta_Map 100,200 300x400 1", "Zamta_Help -20,35 640x480 0"}));

    // Unloading first makes sure that what is saved next comes from the store and not from the
    // records still held.
    manager->unloadPilotSpecificSettings();
    manager->loadPilotSpecificSettings(&first);
    EXPECT_FALSE(manager->pilotSpecificSettingsChanged());
    MapAvCustStore second;
    manager->saveSettings(&second);
    // Compares the whole key map, so a key too many, a different order of the records or a changed
    // number format would show.
    EXPECT_EQ(second.values, first.values);
    // Help was a desktop window's place: inside the view it is not given out.
    PixGuiWindowPositionRecord* inView = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(inView, nullptr);
    OutZamtaPositionAdvice rect;
    // The name gets a new record without a position, because the loaded one belongs to the other
    // parent type.
    EXPECT_FALSE(inView->readPosition(rect));
    inView->release();
    preferences.setIntegerPreference(StringId(u"LaunchBrowsersInZamta"), 0);
    PixGuiWindowPositionRecord* onDesktop = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(onDesktop, nullptr);
    ASSERT_TRUE(onDesktop->readPosition(rect));
    EXPECT_EQ(rect.x, -20);
    EXPECT_EQ(rect.y, 35);
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 480);
    onDesktop->release();
}

// An unknown name ends the loading, so Trade at index 2 is lost with it. A bad number costs just
// its own record, with one log line, and Trade is still read. The middle record of each row is the
// one that varies.
TEST_F(OutZamtaManagerTest, AnUnknownNameStopsTheLoadingAndABadNumberSkipsItsRecord)
{
    // At the 32-bit limit, 4294967295 is accepted and read as the signed value -1, while
    // 4294967296 no longer fits in 32 bits and counts as a bad number.
    const struct
    {
        const char* what;
        SavedRecord second;
        int badNumberLines;
        std::vector<std::string> saved;
    } cases[] = {
        {"unknown name", {1, "Nowhere", "1", "2", "3", "4", "1"}, 0, {"Zamta_Help 10,20 300x200 1"}},
        {"lower-case suffix", {1, "map", "1", "2", "3", "4", "1"}, 0, {"Zamta_Help 10,20 300x200 1"}},
        {"hexadecimal x", {1, "Zamta_Map", "0x10", "2", "3", "4", "1"}, 1,
         {"Zamta_Trade 5,6 7x8 1", "Zamta_Help 10,20 300x200 1"}},
        {"empty width", {1, "Zamta_Map", "1", "2", "", "4", "1"}, 1,
         {"Zamta_Trade 5,6 7x8 1", "Zamta_Help 10,20 300x200 1"}},
        {"parent type as a word", {1, "Zamta_Map", "1", "2", "3", "4", "one"}, 1,
         {"Zamta_Trade 5,6 7x8 1", "Zamta_Help 10,20 300x200 1"}},
        {"beyond 32 bits", {1, "Zamta_Map", "4294967296", "2", "3", "4", "1"}, 1,
         {"Zamta_Trade 5,6 7x8 1", "Zamta_Help 10,20 300x200 1"}},
        {"an unsigned 32-bit value", {1, "Zamta_Map", "4294967295", "2", "3", "4", "1"}, 0,
         {"Zamta_Trade 5,6 7x8 1", "Zamta_Map -1,2 3x4 1", "Zamta_Help 10,20 300x200 1"}},
    };
    for (const auto& c : cases) {
        MapAvCustStore store;
        Put(store, {0, "Zamta_Help", "10", "20", "300", "200", "1"});
        Put(store, c.second);
        // Stands behind the varied record to show whether the loading went on. The missing prefix
        // is added, so it is saved as Zamta_Trade.
        Put(store, {2, "Trade", "5", "6", "7", "8", "1"});
        TestLogCapture capture(u"OutZamta");
        // Each load replaces the records of the load before it. No unload is needed between the
        // rows, and no record of an earlier row appears in the saved list.
        manager->loadPilotSpecificSettings(&store);
        MapAvCustStore out;
        manager->saveSettings(&out);
        EXPECT_EQ(Saved(out), c.saved) << c.what;
        EXPECT_EQ(CountLines(capture, "not decimal"), c.badNumberLines) << c.what;
    }
}

// Records that share one name are kept apart and not merged, so 300 equal ones do reach the limit.
// The 44 beyond it are dropped with a single log line between them.
TEST_F(OutZamtaManagerTest, AtMost256SavedRecordsAreReadWithOneLogLine)
{
    MapAvCustStore store;
    for (int i = 0; i < 300; ++i)
        Put(store, {i, "Zamta_Help", "1", "2", "3", "4", "1"});
    TestLogCapture capture(u"OutZamta");
    manager->loadPilotSpecificSettings(&store);
    MapAvCustStore out;
    manager->saveSettings(&out);
    EXPECT_EQ(Saved(out).size(), 256u);
    EXPECT_EQ(CountLines(capture, "only the first 256"), 1);
    EXPECT_EQ(CountLines(capture, "we just loaded 256 window position records"), 1);
}

// The limit counts the prefix: of the 86 characters, the 6 of "Zamta_" and 57 of the x's are kept.
TEST_F(OutZamtaManagerTest, ALongSavedNameIsCutTo63Characters)
{
    MapAvCustStore store;
    const std::string name = "Zamta_" + std::string(80, 'x');
    Put(store, {0, name.c_str(), "1", "2", "3", "4", "1"});
    manager->loadPilotSpecificSettings(&store);
    MapAvCustStore out;
    manager->saveSettings(&out);
    EXPECT_EQ(out.values["otnname_0"], name.substr(0, 63));
}

TEST_F(OutZamtaManagerTest, TwoWindowsOfOneNameLeaveTwoFreeRecordsThatAreSaved)
{
    manager->loadPilotSpecificSettings(nullptr);
    EXPECT_FALSE(manager->pilotSpecificSettingsChanged());
    PixGuiWindowPositionAdvice* advice = manager->positionAdvice();
    PixGuiWindowPositionRecord* first = advice->positionRecord(u"Zamta_Help");
    // The first record is still taken, so the second request makes another one for the same name
    // instead of sharing it.
    PixGuiWindowPositionRecord* second = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Making new records counts as a change even before a position is written. Saving clears the
    // mark.
    EXPECT_TRUE(manager->pilotSpecificSettingsChanged());
    first->writePosition({30, 40, 500, 400, true});
    first->release();
    second->release();
    MapAvCustStore out;
    manager->saveSettings(&out);
    EXPECT_FALSE(manager->pilotSpecificSettingsChanged());
    // The record without a position writes its current values; the current parent type is the
    // viewport (the preference's default is 1).
    EXPECT_EQ(Saved(out), (std::vector<std::string>{"Zamta_Help 30,40 500x400 1", "Zamta_Help 0,0 0x0 1"}));
    // Both are free again for the next windows of the name.
    EXPECT_EQ(advice->positionRecord(u"Zamta_Help"), first);
    // The records are given out in the order in which they were made, so the window that opens
    // first gets the 30,40 position back.
    EXPECT_EQ(advice->positionRecord(u"Zamta_Help"), second);
}

// A listener that records the states it hears and, when reply is set, asks for that state from
// inside the notification. This is how a change of state during a round is tested.
struct StateLog final : PixOutZamtaTransitionNotify
{
    void onOutZamtaTransition(int state) override
    {
        states.push_back(state);
        // The comparison with reply ends the recursion: when the requested state arrives, the
        // listener does not ask again. The notifier merely has to be set, as the request goes to
        // target.
        if (reply != 0 && notifier != nullptr && state != reply)
            target->setOutZamtaClientState(static_cast<u32>(reply));
    }
    std::vector<int> states;
    int reply = 0;
    PixOutZamtaTransitionNotifier* notifier = nullptr;
    PoxOutZamtaManager* target = nullptr;
};

// States are numbered 0 at the start, 1 for OutZamta and 2 for InZamta, as the recorded lists
// show. A listener hears the current state on joining and each real change after that.
TEST_F(OutZamtaManagerTest, TheClientStateReachesEveryListenerAndTheWorldClosesTheBrowsers)
{
    PixOutZamtaTransitionNotifier* notifier = manager->transitionNotifier();
    EXPECT_EQ(env->environment()->variable(OutZamtaTransitionNotifierEnvName), static_cast<void*>(notifier));
    StateLog a;
    StateLog b;
    const int idA = notifier->addTransitionNotify(&a);
    notifier->addTransitionNotify(&b);
    // Each hears the current state at once.
    EXPECT_EQ(a.states, std::vector<int>{0});
    manager->loadPilotSpecificSettings();
    manager->transitionNotify()->onOutZamtaTransition(OutZamtaClientStateOutZamta);
    manager->windowSpawner()->createOrReuseOutZamtaWindow(u"Zamta_Help", u"http://h/a", true);
    manager->windowSpawner()->spawnBrowser(u"http://h/b");
    ASSERT_EQ(manager->numOutZamtaWindows(), 2);
    // Going into the world closes the named window and the browser alike.
    manager->transitionNotify()->onOutZamtaTransition(OutZamtaClientStateInZamta);
    EXPECT_EQ(manager->numOutZamtaWindows(), 0);
    EXPECT_EQ(a.states, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b.states, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(notifier->transitionState(), 2);
    // The same state again tells nobody.
    manager->setOutZamtaClientState(OutZamtaClientStateInZamta);
    EXPECT_EQ(a.states.size(), 3u);
    // A listener that asks for another state ends the round: the later one hears only the last.
    a.reply = 2;
    a.notifier = notifier;
    a.target = manager;
    // Listener a hears 1 and asks for 2 at once. That inner round tells a and b about 2, and the
    // outer round then stops, so b does not hear 1 after 2 and is not left with an outdated state.
    manager->setOutZamtaClientState(OutZamtaClientStateOutZamta);
    EXPECT_EQ(a.states, (std::vector<int>{0, 1, 2, 1, 2}));
    EXPECT_EQ(b.states, (std::vector<int>{0, 1, 2, 2}));
    // Removal goes by the number that addTransitionNotify returned, so it has to be kept by
    // whoever registers.
    notifier->removeTransitionNotify(idA);
    manager->setOutZamtaClientState(OutZamtaClientStateOutZamta);
    EXPECT_EQ(a.states.size(), 5u);
    EXPECT_EQ(b.states.back(), 1);
}

// The focus manager as the GUI manager publishes it: it records the requested states.
struct RecordingFocus final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    // Records the request without changing state, so the state stays at InZamta and each opening
    // has to ask again.
    void requestSetOutZamtaClientState(u32 s) override { requests.push_back(s); }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
    std::vector<u32> requests;
};

// The avatar's number serves as the window's name and goes into the address, while the interned
// name is shared and decides the placement. That is why one avatar reuses its window and two
// avatars have two.
TEST_F(OutZamtaManagerTest, TheModerationHistoryOpensOneWindowPerAvatarWithinTheRepeatFilter)
{
    RecordingFocus focus;
    env->environment()->setVariable(OutZamtaTransitionManagerEnvName, &focus, true);
    ConfigureUrls(u"<UrlConfig><UrlMappings><ModerationHistoryUrl>http://mod.test/history</ModerationHistoryUrl>"
                  u"</UrlMappings></UrlConfig>");
    manager->loadPilotSpecificSettings();
    OpenModerationHistoryWindow(env->environment(), 4242);
    // One second is inside the repeat filter, so the second call for avatar 4242 opens nothing and
    // does not navigate.
    clock.step(1.0);
    OpenModerationHistoryWindow(env->environment(), 4242);
    EXPECT_EQ(manager->numOutZamtaWindows(), 1);
    ASSERT_EQ(log.events.size(), 2u);
    // Placed by its id (the fallback placement), found by the doid.
    EXPECT_EQ(log.events[0], "new [Zamta_Moderation_Tools] 4242 http://mod.test/history?avDoid=4242 142,40 740x397 flags 8");
    // Two requests for one window: the focus is asked for even when the opening itself is dropped
    // as a repeat.
    EXPECT_EQ(focus.requests, (std::vector<u32>{OutZamtaClientStateOutZamta, OutZamtaClientStateOutZamta}));
    // Another avatar gets a window of its own.
    OpenModerationHistoryWindow(env->environment(), 7);
    EXPECT_EQ(manager->numOutZamtaWindows(), 2);
    // Without the focus manager nothing opens.
    env->environment()->setVariable(OutZamtaTransitionManagerEnvName, nullptr, true);
    // Steps past the repeat filter, so the missing focus manager is what keeps the window from
    // opening. Clearing the variable also means that the local object is no longer published when
    // the test ends.
    clock.step(3.0);
    OpenModerationHistoryWindow(env->environment(), 99);
    EXPECT_EQ(manager->numOutZamtaWindows(), 2);
    // Puts an empty mapping into the shared generator, so that the test's address does not stay
    // for the tests that run after it.
    ConfigureUrls(u"<UrlConfig><UrlMappings></UrlMappings></UrlConfig>");
}

} // namespace

namespace {

// The client's browser windows write positions back only into the store the pilot's were read
// from: places kept before the pilot's settings are in never overwrite the saved ones.
TEST(OutZamtaClientBrowserWindows, PositionsAreSavedOnlyIntoTheStoreTheyWereLoadedFrom)
{
    // This test builds its own environment, because the windows object makes and publishes its
    // manager itself.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    FakeClientPreferences preferences;
    SetClientPreferencesManager(env->environment(), &preferences);
    const ClientBrowserWindowsMaker make = GetClientBrowserWindowsMaker();
    ASSERT_NE(make, nullptr);
    PixClientBrowserWindows* windows = make(env->environment());
    ASSERT_NE(windows, nullptr);
    windows->setViewportSize(1024, 768);
    // The variable is a void pointer, so the cast has to name the interface it was published as.
    auto* advice =
        static_cast<PixGuiWindowPositionAdvice*>(env->environment()->variable(StringId(u"outZamtaPositionAdviceManager")));
    ASSERT_NE(advice, nullptr);

    MapAvCustStore store;
    store.values = {{"otnname_0", "Help"}, {"otnx_0", "10"},      {"otny_0", "20"},
                    {"otnwidth_0", "300"}, {"otnheight_0", "200"}, {"otnint_0", "2"}};
    // A copy from before any call, to show that a refused save leaves the store as it was.
    const auto saved = store.values;
    // A window moves while the pilot's settings are not in yet.
    PixGuiWindowPositionRecord* early = advice->positionRecord(u"Zamta_Map");
    ASSERT_NE(early, nullptr);
    early->writePosition({1, 2, 300, 200, false});
    early->release();
    // There is an unsaved change, but the pilot's settings have not been loaded from this store,
    // so the save is refused and returns false.
    EXPECT_FALSE(windows->saveSettingsIfChanged(&store));
    EXPECT_EQ(store.values, saved);

    // The pilot's settings come in from the store, with the saved place.
    windows->setPilotSettingsStore(&store);
    // Setting the pilot's number makes the saved place available, so the store has to be given
    // first.
    windows->setPilotDoid(7);
    // The store holds the name as "Help". The prefix is added on loading, and the record is found
    // under the full name.
    PixGuiWindowPositionRecord* help = advice->positionRecord(u"Zamta_Help");
    ASSERT_NE(help, nullptr);
    OutZamtaPositionAdvice rect;
    ASSERT_TRUE(help->readPosition(rect));
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.y, 20);
    help->writePosition({50, 60, 300, 200, false});
    help->release();

    // Another store is not theirs; their own gets the move.
    MapAvCustStore other;
    EXPECT_FALSE(windows->saveSettingsIfChanged(&other));
    EXPECT_TRUE(other.values.empty());
    // The refusal for the other store did not use up the change, so this save still finds it and
    // writes 50,60 over the old 10,20.
    EXPECT_TRUE(windows->saveSettingsIfChanged(&store));
    EXPECT_EQ(store.values["otnname_0"], "Zamta_Help");
    EXPECT_EQ(store.values["otnx_0"], "50");
    EXPECT_EQ(store.values["otny_0"], "60");

    // After the pilot left nothing is written.
    windows->setPilotDoid(0);
    EXPECT_FALSE(windows->saveSettingsIfChanged(&store));
    // The windows object works on this environment, so it is stopped before the environment is
    // deleted.
    windows->stop();
    env->deleteMe();
}

} // namespace
