// The menu support over a real menu manager (recording platform) and the GUI command handler's
// recording services: the rows it builds into the bar, what each kind of choice does, the rows
// that follow the pilot's privileges and the places it owns, the name look-up of the help row,
// the "Fetching..." row, and its wiring to the pilot, the login and the event queue.
#include "GuiMan/GuiManMenuSupport2.h"

#include "Env/EnvAccessors.h"
#include "Client/ClientViewportSize.h"
#include "Gui/GuiCommandRig.h"
#include "Gui/RecordingMenuServices.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManEmotionsBar.h"
#include "GuiMan/GuiManMenuItemDefs.h"
#include "GuiMan/GuiManPageFaces.h"
#include "Label/LabelManager1.h"
#include "RecordingGuiManMainMenu.h"
#include "GuiMan/GuiManThisPlace.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiElement/test/GuiElementTestAssets.h"
#include "Gra/Graster.h"
#include "Movie/MovieManager.h"
#include "DdsTestImage.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "GuiMenu/PixGuiMenuWidget.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PixAvatarViewControls.h"
#include "Zamta/InterfaceStringId.h"
#include "GuiMan/GuiManCursorPreferenceManager.h"
#include "Settings/SettingsManager.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "Places/ThisPlaceManager.h"
#include "ZoneApi/PixSatCam.h"
#include "NamedActivityZone.h"
#include "ConfigureTestUrls.h"
#include "MapAvCustStore.h"
#include "NarrowText.h"
#include "RecordingGuiManPages.h"
#include "RecordingHelperTags.h"
#include "ListPobBriefcase.h"
#include "PobMessage/PobMessageFunctions.h"
#include "RecordingWeatherRenderer.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/XmlDocument.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Url/PoxUrlGenerator.h"
#include "VirtualQueue.h"
#include "RecordingCameraAdvisable.h"
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "World/PixWorld.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the menu support against a real menu manager and checks its work through the widgets it
// builds and the calls that recording services log. SetUp publishes the services in the rig's
// environment, starts the menu manager, then the support, and last hands over a bar and fills it;
// TearDown undoes this in reverse. Tests speak of rows by their table number, and the helpers turn
// that into a menu and a widget id, where 0 means that the row is not in the menu. Changes of
// pilot, login and preferences arrive through the listeners the support registered, and time
// passes through the virtual queue or explicit steps. The derived fixtures add services before the
// base SetUp, so the support meets them when it starts.
constexpr u64 kPilotDoid = 1000;

// Grants a requested state at once and keeps it, so a test can read afterwards whether a choice
// gave the browsers the focus.
struct Transitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { state = s; }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateInZamta;
};

// The pilot with a privilege bit set of its own.
struct PrivilegedPilot final : PiWobAvatar
{
    u64 doid() override { return kPilotDoid; }
    void* getInterface(const StringId& name, int) override
    {
        // The caller gets a void pointer and casts it back to PixAvatarViewControls, so the member
        // must have exactly that type. It is null until a test sets a camera, and then the pilot
        // has no view controls.
        return name == InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)) ? camera : nullptr;
    }
    PixAvatarViewControls* camera = nullptr;
    void privileges(u32 (&w)[2]) override
    {
        w[0] = words[0];
        w[1] = words[1];
    }
    // Bit n of the first word is privilege n: 1u << 24 grants privilege 24 and 1u << 1 privilege
    // 1.
    u32 words[2] = {0, 0};
};

// Hands out the current pilot and passes changes on to its listeners. A listener hears the present
// state as soon as it registers, which is how the support learns of a pilot that was set before it
// started.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser* user) override
    {
        users.push_back(user);
        user->onLocatarChanged(pilot, pilot == nullptr);
    }
    void removeLocatarUser(PixWobLocatarUser* user) override { std::erase(users, user); }
    PiWobAvatar* locatar() override { return pilot; }
    u64 pilotDoid() override { return doid; }
    // Stores both values before telling anyone, so a listener that asks back for the doid gets the
    // new one. The loop runs over the live list, so a listener must not register or leave from
    // inside the callback.
    void change(PiWobAvatar* p, u64 d)
    {
        pilot = p;
        doid = d;
        for (PixWobLocatarUser* user : users)
            user->onLocatarChanged(p, p == nullptr);
    }
    PiWobAvatar* pilot = nullptr;
    u64 doid = 0;
    std::vector<PixWobLocatarUser*> users;
};

// Logs logins-related calls in one list, so their order can be checked, and keeps the one
// registered listener so that tests can play a login or logout to it.
struct Logins final : PixClientLoginManager
{
    void doLogout() override { calls.push_back("logout"); }
    unsigned addClientLoginNotify(PiClientLoginNotify* n) override
    {
        notify = n;
        calls.push_back("add notify");
        // A fixed registration number; the stop test looks for the same 7 in "remove notify 7".
        return 7;
    }
    void removeClientLoginNotify(unsigned registration) override
    {
        // Set back to null so that a test can see whether the support is listening.
        notify = nullptr;
        calls.push_back("remove notify " + std::to_string(registration));
    }
    void showExitDialog() override { calls.push_back("exit dialog"); }
    PiClientLoginNotify* notify = nullptr;
    std::vector<std::string> calls;
};

// Counts starts, because the directory below hands out a request that does nothing until the
// caller starts it.
struct NameRequest final : PixRequest
{
    void startRequest() override { ++starts; }
    void cancelRequest() override { ++cancels; }
    int starts = 0, cancels = 0;
};

// Leaves a look-up pending until the test calls answer, which makes the time between question and
// reply testable.
struct Names final : PixAvatarDirectory
{
    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* u) override
    {
        asked.push_back(doid);
        user = u;
        // The same request object serves each look-up, so its counters add up over the whole test.
        return &request;
    }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    const WChar* nameOfDoid(u64) override { return u"???"; }
    // Replies for the pilot's doid whatever was asked. A look-up must have come first, since there
    // is no user to call before that.
    void answer(const WChar* name) { user->nameAndDoidResponse(&request, name, kPilotDoid); }
    std::vector<u64> asked;
    PixAvatarDirectoryUser* user = nullptr;
    NameRequest request;
};

// Null becomes a visible word, so a missing text fails a comparison readably instead of being read
// through.
std::string Text(const WChar* text) { return text != nullptr ? NarrowText(text) : std::string("<null>"); }

// Builds a running support with a filled bar before each test. The services are members, so they
// outlive the support, which TearDown deletes while they still exist.
class MenuSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The number and name places are filled in when a row is chosen: with the pilot's doid
        // 1000 the houses address ends in av=1000, and the help address ends in the name that was
        // looked up.
        ConfigureTestUrls(u"<UrlConfig><UrlMappings>"
                      u"<ZamtaCentralUrl>Base/central</ZamtaCentralUrl>"
                      u"<ProfilesViewUrl>Base/profile?av=%llu</ProfilesViewUrl>"
                      u"<ZoneDetailsUrl>Base/zone?z=%llu</ZoneDetailsUrl>"
                      u"<ListMyHousesUrl>Base/houses?av=%llu</ListMyHousesUrl>"
                      u"<ZamtaLiveHelp>Base/livehelp?name=%s</ZamtaLiveHelp>"
                      u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
        PixEnvironment* e = rig.env->environment();
        e->setVariable(EventQueueEnvName, queue.queue(), true);
        e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        SetWobLocatarDirectory(e, &locatars);
        SetClientLoginManager(e, &logins);
        SetAvatarDirectory(e, &names);
        // Set directly, not through change, since nobody listens yet; the support is told when it
        // registers at its start.
        locatars.pilot = &pilot;
        locatars.doid = kPilotDoid;
        rig.commands->setRunMode(RunModeOperating);
        menus = NewGuiMenuManager2();
        menus->setEnvironment(e);
        menus->setPlatform(&platform);
        // The menu manager runs before the support exists, because the support's bar and submenus
        // are made by it.
        menus->setRunMode(RunModeOperating);
        support = NewGuiManMenuSupport2();
        support->setEnvironment(e);
        support->setAvatarChoice(&rig.targets);
        support->setPageWindows(&rig.targets);
        // Comes before the operating mode, so a derived fixture can still swap the page maker or
        // the page windows that the support will start with.
        configure();
        support->setRunMode(RunModeOperating);
        bar = menus->menuManager()->newGuiMenuBar();
        // The bar must be known before populateMenu, which puts the rows into it.
        support->menuSupport()->setMainMenuBar(bar);
        support->menuSupport()->populateMenu();
    }
    void TearDown() override
    {
        // Goes in the reverse order of SetUp: the rows leave before their bar is released, the
        // support stops before the menu manager does, and the environment that both were given is
        // deleted last. A test that replaces the bar must therefore leave a live one behind.
        support->menuSupport()->clearMenu();
        bar->releaseMenu();
        support->setRunMode(RunModeFrozen);
        support->deleteMe();
        menus->setRunMode(RunModeFrozen);
        menus->deleteMe();
        rig.commands->setRunMode(RunModeFrozen);
        rig.commands->deleteMe();
        rig.env->deleteMe();
    }
    // What a fixture gives the support before it starts operating.
    virtual void configure() {}
    // Gives 0 for a row that is not in the menu at present, which several tests use to see that a
    // row was left out or removed.
    u32 widget(int row) { return support->menuSupport()->itemWidget(row); }
    // A row with parent 0 sits in the bar itself, any other in the submenu its parent opens: row 9
    // has parent 6 and is looked for in the submenu of row 6.
    PixGuiMenu* parentOf(int row)
    {
        const int parent = GuiManMenuItemDefs[row].parent;
        return parent == 0 ? bar : support->itemSubmenu(parent);
    }
    // Hands the choice straight to the support's menu listener, so it works for a grey row too;
    // the houses test depends on that.
    void choose(int row) { support->menuUser()->activateChoice(parentOf(row), widget(row)); }
    std::string textOf(int row) { return Text(parentOf(row)->widgetText(widget(row))); }
    bool grayed(int row) { return parentOf(row)->textGrayedOut(widget(row)); }
    // "√" for a marked row, "" for an unmarked one.
    std::u16string markOf(int row)
    {
        // A missing widget gets a text of its own, so it cannot pass for an unmarked row.
        PixGuiMenuWidget* w = parentOf(row)->widgetFromId(widget(row));
        return w == nullptr ? u"<no widget>" : w->mark() != nullptr ? w->mark() : u"";
    }
    // The rows of the submenu in their order, by row number (-1 for an entry of no row).
    std::vector<int> rowsOf(PixGuiMenu* menu)
    {
        // Searches the table backwards from widget to row. Entries filled in at run time, or left
        // behind after their row was dropped, match no row and come out as -1.
        std::vector<int> rows;
        for (int i = 0; i < menu->numWidgets(); ++i) {
            int found = -1;
            for (int row = 1; row < GuiManMenuItemCount; ++row)
                if (widget(row) == menu->nthWidget(i))
                    found = row;
            rows.push_back(found);
        }
        return rows;
    }

    GuiCommandRig rig;
    VirtualQueue queue;
    Transitions transitions;
    PrivilegedPilot pilot;
    Locatars locatars;
    Logins logins;
    Names names;
    RecordingMenuPlatform platform;
    GuiMenuManager2* menus = nullptr;
    // Valid from SetUp to TearDown; the support and the menu manager are freed through deleteMe,
    // not by the fixture's destructor.
    PoxGuiManMenuSupport* support = nullptr;
    PixGuiMenu* bar = nullptr;
};

TEST_F(MenuSupportTest, TheBarHoldsItsElevenMenusAndEveryRowButThePrivilegedOnes)
{
    EXPECT_EQ(rowsOf(bar), (std::vector<int>{1, 61, 82, 90, 102, 103, 108, 113, 125, 130, 131}));
    // Row 131 is left out: the table makes it the one menu of the bar that opens as a button.
    for (int row : {1, 61, 82, 90, 102, 103, 108, 113, 125, 130})
        EXPECT_EQ(bar->widgetHeight(widget(row)), 23) << row;
    // Without privileges: no "Go to Avatar", no "Jobs" and its "Moderation Tools".
    for (int row = 1; row < GuiManMenuItemCount; ++row) {
        // Row 70 waits for privilege 24, row 84 for privilege 0 or 1, and row 85 lies inside row
        // 84's submenu, so it is missing along with it. The comparison works both ways: any other
        // row must have a widget.
        const bool privileged = row == 70 || row == 84 || row == 85;
        EXPECT_EQ(widget(row) == 0, privileged) << row;
    }
    EXPECT_EQ(rowsOf(support->itemSubmenu(61)).front(), 62);
    EXPECT_EQ(textOf(2), Text(GuiManMenuItemDefs[2].label.chars()));
    EXPECT_EQ(textOf(110), "Fetching...");
}

TEST_F(MenuSupportTest, EachKindOfChoiceReachesItsService)
{
    // Starts at 1 so that the two choices of row 10 further down read 0 and then 1.
    rig.preferences.setIntegerPreference(StringId(u"ShowTips"), 1);
    // An empty list is a check too: it says that the choice must not reach services of the other
    // kind.
    const struct
    {
        int row;
        std::vector<std::string> log;     // the services' lines
        std::vector<std::string> windows; // the window spawner's
    } cases[] = {
        {2, {}, {"reuse Zamta_Central http://www.example.test/central bar"}},            // kind 1
        {74, {"dialog 74"}, {}},                                                           // kind 4
        {9, {"funFinder 1"}, {}},                                                          // kind 8
        {75, {"emotions open"}, {}},                                                       // special
        {91, {"organizer folder 3"}, {}},
        {80, {"organizer folder 1"}, {}},
        {100, {"places new favourite"}, {}},
        {101, {"places undo teleport"}, {}},
        {111, {"changeMe toggle"}, {}},
        {116, {"satcam active 1", "satcam zoom 0.000000", "marks view"}, {}},
        {122, {"avatar view 5", "sound guiman/camera_pov.ogg 0.350000", "marks view"}, {}},
    };
    for (const auto& c : cases) {
        // Both logs are cleared before each choice, so a case sees just its own lines.
        rig.log.lines.clear();
        rig.spawner.calls.clear();
        choose(c.row);
        EXPECT_EQ(rig.log.lines, c.log) << c.row;
        EXPECT_EQ(rig.spawner.calls, c.windows) << c.row;
    }
    // Kind 9 toggles its preference.
    choose(10);
    // The first choice turns the stored 1 into 0, the second turns it back, so the row toggles
    // rather than sets.
    EXPECT_EQ(rig.preferences.integerPreference(StringId(u"ShowTips")), 0u);
    choose(10);
    EXPECT_EQ(rig.preferences.integerPreference(StringId(u"ShowTips")), 1u);
    // Logout and Exit go to the login manager and give the browsers the focus.
    transitions.state = OutZamtaClientStateInZamta;
    // The state was put back just above, so the final check speaks for these two choices and not
    // for an earlier one.
    choose(59);
    choose(60);
    // The first entry comes from the support registering itself in SetUp; the list is not cleared
    // in this test.
    EXPECT_EQ(logins.calls, (std::vector<std::string>{"add notify", "logout", "exit dialog"}));
    EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta);
}

TEST_F(MenuSupportTest, AnUnknownWidgetDoesNothingAndAnUnhandledRowIsLoggedAsAnUnknownItem)
{
    TestLogCapture log;
    // A widget of no row is row 0: only the name-tag and photo-size choices mean something there.
    support->menuUser()->activateChoice(bar, 99999);
    EXPECT_FALSE(log.contains("Unknown menu item"));
    // Calls the special handler directly with row 5, which opens a submenu and has no action of
    // its own there, to reach the branch that logs.
    support->activateChoiceSpecial(5, 0, nullptr);
    EXPECT_TRUE(log.contains("tag=b1870fa8 Unknown menu item 5 passed to GuiManMenuSupport2::activateChoiceSpecial()"));
    // Neither the foreign widget nor the unhandled row may reach a service.
    EXPECT_TRUE(rig.log.lines.empty());
}

TEST_F(MenuSupportTest, HousesOpensTheOneHouseOrTheListOfHouses)
{
    // One house shows its name and opens its own page. None, or more than one, opens the pilot's
    // list, with three houses counted as "(3)". A single house whose name has not arrived is grey,
    // but still leads to the house by its id.
    const struct
    {
        std::vector<PlaceInformation> houses;
        std::string text;
        bool grayed;
        std::string opened;
    } cases[] = {
        {{{4242, StringId(u"Beach House")}}, "Beach House", false,
         "reuse Zamta_Places http://www.example.test/zone?z=4242 bar"},
        {{}, Text(GuiConstantsCommonWord(u"CommonWord: Houses").text()), true,
         "reuse Zamta_Places http://www.example.test/houses?av=1000 bar"},
        {{{1, StringId(u"One")}, {2, StringId(u"Two")}, {3, StringId(u"Three")}}, "*NO DATA*: Menu Item: Houses (3)",
         false, "reuse Zamta_Places http://www.example.test/houses?av=1000 bar"},
        // A name of 25 characters shows its first 20 and "...".
        {{{77, StringId(u"A very long house name!!!")}}, "A very long house na...", false,
         "reuse Zamta_Places http://www.example.test/zone?z=77 bar"},
        // A name still being fetched.
        {{{78, StringId(u"")}}, Text(GuiConstantsCommonWord(u"CommonWord: Getting House Name...").text()), true,
         "reuse Zamta_Places http://www.example.test/zone?z=78 bar"},
    };
    for (const auto& c : cases) {
        rig.places.houses = c.houses;
        rig.spawner.calls.clear();
        // The houses were put into the manager without a notice, so the rows learn of them when
        // the Places submenu opens.
        support->menuSupport()->onSubMenuOpening(support->itemSubmenu(90), bar, widget(90));
        EXPECT_EQ(textOf(96), c.text);
        EXPECT_EQ(grayed(96), c.grayed) << c.text;
        // Chosen even where the row is grey: greying changes how it looks, and the support still
        // opens the page given in the case.
        choose(96);
        EXPECT_EQ(rig.spawner.calls, std::vector<std::string>{c.opened}) << c.text;
    }
    rig.places.neighbourhoods = 2;
    // Refreshes the rows without opening the submenu, the same work that the place notices cause
    // in the next test.
    support->refreshRealEstate();
    EXPECT_EQ(textOf(98), "*NO DATA*: Menu Item: Lots / Zones (2)");
}

TEST_F(MenuSupportTest, ThePlacesManagersOwnedPlaceNoticesRefreshTheRealEstateRows)
{
    // Must hold before the listener is taken from the list on the next line.
    ASSERT_EQ(rig.places.users.size(), 1u);
    PixPlacesFavoritePlacesUser* user = rig.places.users[0];
    const std::string none = Text(GuiConstantsCommonWord(u"CommonWord: Houses").text());
    // Brings the rows to the state of an empty manager, so the later changes are measured from a
    // known text.
    support->refreshRealEstate();
    EXPECT_EQ(textOf(96), none);
    // A favourite's notice leaves the rows as they are.
    rig.places.houses = {{4242, StringId(u"Beach House")}};
    // The new house is already in the manager, so an unwanted refresh would show its name here.
    user->onFavoritePlaceAdded(9);
    EXPECT_EQ(textOf(96), none);
    // Now the same house appears, which shows that the notice of an owned place triggers the
    // refresh.
    user->onHouseAdded(4242);
    EXPECT_EQ(textOf(96), "Beach House");
    EXPECT_FALSE(grayed(96));
    rig.places.funZones = {{5, StringId(u"Arena")}};
    user->onFunZoneUpdated(5);
    EXPECT_EQ(textOf(97), "Arena");
    rig.places.neighbourhoods = 3;
    user->onNeighborhoodREAdded(6);
    EXPECT_EQ(textOf(98), "*NO DATA*: Menu Item: Lots / Zones (3)");
    rig.places.houses.clear();
    user->onHousesCleared();
    // Clearing brings back the plain word and the grey state, not the last name shown.
    EXPECT_EQ(textOf(96), none);
    EXPECT_TRUE(grayed(96));
    // Stopping leaves the manager; starting again follows it once more.
    support->setRunMode(RunModeFrozen);
    EXPECT_TRUE(rig.places.users.empty());
    support->setRunMode(RunModeOperating);
    // The same listener object registers again, and once, not twice.
    EXPECT_EQ(rig.places.users, std::vector<PixPlacesFavoritePlacesUser*>{user});
    // A manager no longer published is not called at the stop (the client may have freed it).
    PixEnvironment* e = rig.env->environment();
    e->setVariable(PlacesManagerEnvName, nullptr);
    support->setRunMode(RunModeFrozen);
    // The entry stays in the list because the support could not find the manager, and it must not
    // use a pointer kept from before.
    EXPECT_EQ(rig.places.users.size(), 1u);
    // Published again so that the support is running in its usual surroundings when TearDown stops
    // it.
    e->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&rig.places));
    support->setRunMode(RunModeOperating);
}

TEST_F(MenuSupportTest, GoToAvatarAppearsWithinASecondOfPrivilege24AndGoesWithIt)
{
    // Lets one privilege check go by, so the grant below falls right after a check and the next is
    // a full second away.
    queue.advance(1.0);
    EXPECT_EQ(widget(70), 0u);
    pilot.words[0] = 1u << 24;
    // Half a second after the last check nothing has been read yet; the second half completes the
    // second and the row appears.
    queue.advance(0.5);
    EXPECT_EQ(widget(70), 0u);
    queue.advance(0.5);
    ASSERT_NE(widget(70), 0u);
    // Placed right after "Summon".
    const std::vector<int> communicate = rowsOf(support->itemSubmenu(61));
    // Looks for row 69 first and stops the test if it is missing, since the position after it is
    // read next.
    const auto summon = std::find(communicate.begin(), communicate.end(), 69);
    ASSERT_NE(summon, communicate.end());
    EXPECT_EQ(*(summon + 1), 70);
    choose(70);
    EXPECT_EQ(rig.log.lines.back(), "dialog 70");
    pilot.words[0] = 0;
    queue.advance(1.0);
    EXPECT_EQ(widget(70), 0u);
    const std::vector<int> after = rowsOf(support->itemSubmenu(61));
    EXPECT_EQ(std::count(after.begin(), after.end(), 70), 0);
    // A -1 would be an entry without a row, meaning that the row lost its number while its widget
    // stayed in the menu.
    EXPECT_EQ(std::count(after.begin(), after.end(), -1), 0);
}

TEST_F(MenuSupportTest, JobsComesWithPrivilege0Or1FirstInActivities)
{
    // Tries privilege 1 alone, which is enough for the row; privilege 0 stays unset.
    pilot.words[0] = 1u << 1;
    queue.advance(1.0);
    ASSERT_NE(widget(84), 0u);
    // The row inside the Jobs submenu has to be built together with its opener.
    EXPECT_NE(widget(85), 0u);
    // The position matters as well: the late row goes in front of the entries that were already
    // there.
    EXPECT_EQ(rowsOf(support->itemSubmenu(82)).front(), 84);
    pilot.words[0] = 0;
    queue.advance(1.0);
    // Losing the privilege removes the opener and the row inside it, so neither number keeps a
    // stale widget.
    EXPECT_EQ(widget(84), 0u);
    EXPECT_EQ(widget(85), 0u);
}

TEST_F(MenuSupportTest, TheHelpRowLooksThePilotsNameUpOnceAtATime)
{
    TestLogCapture log;
    choose(129);
    choose(129);
    // Two choices but one question: while a request is pending the second choice is logged and
    // dropped.
    EXPECT_EQ(names.asked, (std::vector<u64>{kPilotDoid}));
    EXPECT_EQ(names.request.starts, 1);
    EXPECT_TRUE(log.contains("GuiManMenuSupport2::activateChoice - already looking up avName for 1000"));
    // The address needs the name, so no window may open before the directory replies.
    EXPECT_TRUE(rig.spawner.calls.empty());
    names.answer(u"AnnLee");
    EXPECT_EQ(rig.spawner.calls, (std::vector<std::string>{"reuse Zamta_Help http://www.example.test/livehelp?name=AnnLee bar"}));
    // The browsers get the focus when the window opens, that is, on the reply.
    EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta);
    // Answered: a new choice asks again.
    choose(129);
    EXPECT_EQ(names.asked.size(), 2u);
}

TEST_F(MenuSupportTest, FetchingShowsTheLoadAndGoesAtAHundredPercent)
{
    // Calls the progress display directly with numbers; the folder-driven way is tested with the
    // My Things folder below.
    support->showFetchingProgress(42);
    EXPECT_EQ(textOf(110), "Fetching... 42");
    // Counted while the row is still there, to show further down that it is taken out of the menu
    // and not just blanked.
    const int before = support->itemSubmenu(108)->numWidgets();
    support->showFetchingProgress(99);
    EXPECT_EQ(textOf(110), "Fetching... 99");
    support->showFetchingProgress(100);
    EXPECT_EQ(widget(110), 0u);
    EXPECT_EQ(support->itemSubmenu(108)->numWidgets(), before - 1);
}

TEST_F(MenuSupportTest, ARepeatedPilotChangesNothingAndPilotZeroReleasesTheDialogs)
{
    ASSERT_EQ(locatars.users.size(), 1u);
    rig.log.lines.clear();
    locatars.change(&pilot, kPilotDoid);
    // The directory does tell the support again, but the same pilot must not cause work that
    // closes or opens anything.
    EXPECT_TRUE(rig.log.lines.empty());
    locatars.change(nullptr, 0);
    // With the pilot gone an open avatar dialog has nobody to act for, so it is told to close.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"dialog close"});
}

TEST_F(MenuSupportTest, LogoutIsGreyWhileNobodyIsLoggedIn)
{
    ASSERT_NE(logins.notify, nullptr);
    // A login doid of 0 stands for nobody being logged in.
    logins.notify->onLoginDoidChange(0, u"", 0);
    EXPECT_TRUE(grayed(59));
    logins.notify->onLoginDoidChange(kPilotDoid, u"Ann", 0);
    EXPECT_FALSE(grayed(59));
}

TEST_F(MenuSupportTest, TheConfigurationCheckRunsAtMostOncePerElevenSteps)
{
    // The first step runs the check the marks asked for when the rows were built.
    support->menuSupport()->step();
    // Taken as the baseline, so the counts below leave out the check that filling the bar asked
    // for.
    const int first = support->configurationChecksRun();
    std::vector<int> runs;
    // The first stored count belongs to step 2, hence the index step - 2 below. Step 21 expects 21
    // / 11 = 1 and step 22 expects 2, so a check that came one step early or late would fail.
    for (int step = 2; step <= 44; ++step) {
        support->menuSupport()->step();
        runs.push_back(support->configurationChecksRun() - first);
    }
    // Steps 2 to 44: one more check at steps 11, 22, 33 and 44.
    for (int step = 2; step <= 44; ++step)
        EXPECT_EQ(runs[step - 2], step / 11) << step;
}

TEST_F(MenuSupportTest, StartAndStopWireThePilotLoginAndPrivilegeCheck)
{
    PixEnvironment* e = rig.env->environment();
    EXPECT_EQ(locatars.users.size(), 1u);
    EXPECT_NE(logins.notify, nullptr);
    // A queued event is the sign that the repeated privilege check has been scheduled.
    EXPECT_FALSE(queue.queue()->isEmpty());
    // A spa's experience finds the leave controller while the support operates.
    EXPECT_NE(e->variable(ExperienceSpaLeaveControllerEnvName), nullptr);
    support->setRunMode(RunModeFrozen);
    EXPECT_TRUE(locatars.users.empty());
    EXPECT_EQ(logins.calls.back(), "remove notify 7");
    // Nothing may stay queued after the stop, or the event would fire into a support that is no
    // longer running and may be deleted.
    EXPECT_TRUE(queue.queue()->isEmpty());
    EXPECT_EQ(e->variable(ExperienceSpaLeaveControllerEnvName), nullptr);
    support->setRunMode(RunModeOperating);
    EXPECT_EQ(locatars.users.size(), 1u);
    // A restart has to publish the controller again, since the stop withdrew it.
    EXPECT_NE(e->variable(ExperienceSpaLeaveControllerEnvName), nullptr);
}

TEST_F(MenuSupportTest, TheImChoicesSetTheCallManagerAndItsMarks)
{
    // Rows 18 to 20 act as one group: choosing row 19 sets the value 1 and marks it alone, and the
    // value 2 belongs to row 20.
    choose(19);
    EXPECT_EQ(rig.calls.autoAccept, 1);
    EXPECT_EQ(markOf(18), u"");
    EXPECT_EQ(markOf(19), u"\u221A");
    EXPECT_EQ(markOf(20), u"");
    choose(23);
    EXPECT_TRUE(rig.calls.indicator);
    EXPECT_EQ(markOf(23), u"\u221A");
    // Opening the Chat submenu reads them again.
    rig.calls.autoAccept = 2;
    rig.calls.indicator = false;
    // The values were changed in the call manager itself, which tells the menu nothing, so the
    // marks stay old until the submenu opens.
    support->menuSupport()->onSubMenuOpening(support->itemSubmenu(14), support->itemSubmenu(5), widget(14));
    EXPECT_EQ(markOf(19), u"");
    EXPECT_EQ(markOf(20), u"\u221A");
    EXPECT_EQ(markOf(23), u"");
}

TEST_F(MenuSupportTest, APreferenceChangeMarksItsRowsAndTellsTheUserWhenTheUserChangedIt)
{
    // Goes through the preference store, which tells the support as for a change the user makes.
    rig.preferences.change("ShowTips", "1");
    EXPECT_EQ(markOf(10), u"\u221A");
    EXPECT_TRUE(rig.sysMesgs.dataDriven.empty());  // row 10 says nothing when turned on
    rig.preferences.change("ShowTips", "0");
    EXPECT_EQ(markOf(10), u"");
    ASSERT_EQ(rig.sysMesgs.dataDriven.size(), 1u);
    // Compares the handle itself, so the message must be the one from the row's definition.
    EXPECT_EQ(rig.sysMesgs.dataDriven[0], GuiManOnHelperTagsUnsetMessage());
    EXPECT_EQ(rig.log.lines.back(), "sysmesg data-driven 0 1 0");
    // Changed by the program, not the user: the mark follows, nothing is said.
    ASSERT_EQ(rig.preferences.notifies.size(), 1u);
    // Calls the listener directly with 0 as the last argument, the case that must stay silent; the
    // count of messages below is still 1.
    rig.preferences.notifies[0]->onPreferenceChanged(StringId(u"ShowTips"), StringId(u"0"), 0);
    EXPECT_EQ(rig.sysMesgs.dataDriven.size(), 1u);
    // The language filter's preference goes to the call manager too.
    rig.preferences.change("AccProfanityFilter", "1");
    // This preference has two receivers, the row's mark and the call manager, and both are
    // checked.
    EXPECT_TRUE(rig.calls.profanityFilter);
    EXPECT_EQ(markOf(21), u"\u221A");
    // Both "Communicator" rows follow their one preference.
    rig.preferences.change("Communicator", "1");
    EXPECT_EQ(markOf(12), u"\u221A");
    EXPECT_EQ(markOf(81), u"\u221A");
    // Without a pilot the support stops listening.
    locatars.change(nullptr, 0);
    // A pilot who has gone must not leave a listener behind in the preference store.
    EXPECT_TRUE(rig.preferences.notifies.empty());
}

// Publishes a who's-online client that records each availability set. Icons are given by file name
// alone, and the graster calls answer null, so pictures have to come through the file names.
struct Availability final : PixWhosOnlineClient
{
    const WChar* availabilityName(int) override { return u""; }
    PoGraster* availabilityIcon(int) override { return nullptr; }
    PoGraster* availabilityIconMask(int) override { return nullptr; }
    int availabilityOf(u64) override { return 4; }
    int pilotAvailability() override { return 0; }
    int clientTypeOf(u64) override { return 0; }
    void setPilotAvailability(int availability) override { set.push_back(availability); }
    PilotAvailabilityNotifyHandle addPilotAvailabilityNotify(PixPilotAvailabilityNotify*) override { return nullptr; }
    void removePilotAvailabilityNotify(PilotAvailabilityNotifyHandle) override {}
    // "Availability/0" to "Availability/5", "INVALID" for others.
    StringId availabilityIconFileName(int availability) override
    {
        // Adding the number to the character 0 works for a single digit, which the range 0 to 5
        // ensures: 3 gives "Availability/3".
        return availability >= 0 && availability <= 5
                   ? StringId((u"Availability/" + std::u16string(1, static_cast<WChar>(u'0' + availability))).c_str())
                   : StringId(u"INVALID");
    }
    StringId availabilityIconMaskFileName(int) override { return StringId(); }
    std::vector<int> set;
};

TEST_F(MenuSupportTest, TheAvailabilityChoicesSetTheUsersAvailability)
{
    Availability online;
    rig.env->environment()->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(&online));
    for (int row : {132, 133, 134, 135})
        choose(row);
    // Rows 132 to 135 stand for the values 0 to 3 in the same order.
    EXPECT_EQ(online.set, (std::vector<int>{0, 1, 2, 3}));
    // The client is a local and dies before TearDown runs, so its pointer must not stay in the
    // environment.
    rig.env->environment()->setVariable(WhosOnlineClientEnvName, nullptr);
}

// A new bar's availability choices show the who's-online client's icons of availability 0 to 3.
TEST_F(MenuSupportTest, TheAvailabilityChoicesShowTheIconsOfTheirAvailabilities)
{
    // Brings its own file system and queue, so the icons can be loaded without real resources.
    GuiElementTestAssets assets;
    menus->setGraAssetManager(assets.manager);
    // Icon k is 4 (k + 1) pixels wide, so each choice's picture tells which file it is.
    for (int k = 0; k < 6; ++k)
        assets.fs.putFile(u"/resources/Availability/" + std::u16string(1, static_cast<WChar>(u'0' + k)) + u".dds",
                          DdsTestImage(4 * (k + 1), 4, "DXT1", 1, std::string(8, '\0')));
    Availability online;
    rig.env->environment()->setVariable(WhosOnlineClientEnvName, static_cast<PixWhosOnlineClient*>(&online));
    // The bar from SetUp was filled before the client and the assets were there, so the bar is
    // built again with both in place.
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    PixGuiMenu* choices = support->itemSubmenu(131);
    ASSERT_NE(choices, nullptr);
    // Runs the asset queue for half a second in all, to let the icon loads finish before they are
    // read.
    for (int i = 0; i < 5; ++i)
        assets.vq.advance(0.1);
    for (int row = 132; row <= 135; ++row) {
        const GrasterDesc* icon = choices->widgetIconGrasterDesc(widget(row));
        ASSERT_NE(icon, nullptr) << row;
        // Row 133 expects 4 * (133 - 132 + 1) = 8 pixels, the width given to icon 1 above. A
        // mix-up of two icons would show as a wrong width.
        EXPECT_EQ(icon->width, 4 * (row - 132 + 1)) << row;
    }
    // The assets and the client are locals. The bar that used them is dropped and a new one filled
    // without them, so that TearDown works on a bar with no tie to either.
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    menus->setGraAssetManager(nullptr);
    rig.env->environment()->setVariable(WhosOnlineClientEnvName, nullptr);
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
}

TEST_F(MenuSupportTest, TheViewRowsFollowTheCameraModeAndTheZoomRowsTheSatelliteCamera)
{
    // Until now the pilot answered null for its view controls; with the rig's camera in place the
    // support can read a view.
    pilot.camera = &rig.pilot.camera;
    const struct
    {
        u32 view;
        int marked;  // of rows 121 to 124
    } modes[] = {{AvatarViewStandard, 121}, {AvatarViewBodyMirror, 122}, {AvatarViewFaceMirror, 123},
                 {AvatarViewFirstPerson, 124}};
    for (const auto& m : modes) {
        rig.pilot.camera.view = m.view;
        // The camera's value is changed behind the support's back, so the marks have to be asked
        // to follow.
        support->menuMarks()->refreshViewMarks();
        for (int row = 121; row <= 124; ++row)
            EXPECT_EQ(markOf(row), row == m.marked ? u"\u221A" : u"") << m.view << " " << row;
        EXPECT_FALSE(grayed(122));
    }
    // The satellite camera where it may be used, at each zoom: one of rows 116 to 120.
    ASSERT_NE(rig.satCam.notify, nullptr);
    rig.satCam.isActive = true;
    const struct
    {
        double zoom;
        int marked;
    } zooms[] = {{0.001, 116}, {0.002, 117}, {0.0059, 117}, {0.009, 118}, {0.019, 119}, {0.02, 120}, {1.0, 120}};
    // The values pin where one row takes over from the next: 0.002 and 0.0059 both belong to row
    // 117, 0.019 still to row 119 and 0.02 already to row 120, which also takes anything up to
    // 1.0.
    for (const auto& z : zooms) {
        // The value is stored as well as passed in the notice, so the result is the same whichever
        // of the two the support reads.
        rig.satCam.zoomValue = z.zoom;
        rig.satCam.notify->onSatCamChanged(z.zoom, true);
        for (int row = 116; row <= 120; ++row) {
            EXPECT_EQ(markOf(row), row == z.marked ? u"\u221A" : u"") << z.zoom << " " << row;
            EXPECT_FALSE(grayed(row));
        }
    }
    // Where it may not be used: the zoom rows and "Aerial View" grey, with the reason on it.
    rig.satCam.notify->onSatCamChanged(0.001, false);
    for (int row = 115; row <= 120; ++row)
        EXPECT_TRUE(grayed(row)) << row;
    // Built here from the same word, so the test compares two equally formatted texts and does not
    // depend on the wording.
    GuiConstantsCommonWord notPermitted(u"CommonWord: Not Permitted Here");
    EXPECT_EQ(Text(support->itemSubmenu(113)->widgetStatusText(widget(115))), Text(notPermitted.text()));
    // Put back to null so that the pilot again has no view controls when the support stops.
    pilot.camera = nullptr;
}

// Records each request to show or hide the window; the window itself is not needed.
struct SettingsWindow final : PixSettingsDialog
{
    void showSettingsDialog(bool show) override { shown.push_back(show); }
    std::vector<bool> shown;
};

TEST_F(MenuSupportTest, TheMediaRowsToggleTheSettingsAndSettingsManagerShowsItsWindow)
{
    SettingsManager settings;
    SettingsWindow window;
    settings.setSettingsDialog(&window);
    settings.setEnvironment(rig.env->environment());
    // Weather starts off, so its row is unmarked at first and the choice below has to turn it on.
    settings.setWeatherOn(false, false);
    // The movie manager plays movies while the settings say so: a new bar tells it.
    MovieManager* movies = NewMovieManager();
    movies->setEnvironment(rig.env->environment());
    // Movies are off before the new bar is filled, so the true value checked afterwards must come
    // from filling it.
    ASSERT_FALSE(movies->movieOn());
    // A new bar takes its marks from the settings.
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    EXPECT_EQ(markOf(30), u"\u221A");
    EXPECT_EQ(markOf(31), u"");
    EXPECT_EQ(markOf(32), u"\u221A");
    EXPECT_TRUE(movies->movieOn());
    RecordingWeatherRenderer weather;
    // Published after the bar was filled, so the log holds nothing but what the three choices
    // cause.
    SetWeatherRenderer(rig.env->environment(), &weather);
    choose(30);
    choose(31);
    choose(32);
    // The weather renderer follows both switches.
    EXPECT_EQ(weather.calls, (std::vector<std::string>{"weather on", "water off"}));
    SetWeatherRenderer(rig.env->environment(), nullptr);
    EXPECT_FALSE(settings.getMovieOn());
    EXPECT_FALSE(movies->movieOn());
    // Deleted while the settings and the environment it was given still exist.
    delete movies;
    EXPECT_TRUE(settings.getWeatherOn());
    EXPECT_FALSE(settings.getWaterOn());
    EXPECT_EQ(markOf(30), u"");
    EXPECT_EQ(markOf(31), u"\u221A");
    EXPECT_EQ(markOf(32), u"");
    choose(13);
    EXPECT_EQ(window.shown, std::vector<bool>{true});
    // The settings manager and its window are locals, so the published pointer has to go before
    // they do.
    rig.env->environment()->setVariable(StringId(u"SettingsManager"), nullptr);
}

TEST_F(MenuSupportTest, TheMovieManagersHudsShowWhileTheMainMenuBarIsShown)
{
    MovieManager* movies = NewMovieManager();
    movies->setEnvironment(rig.env->environment());
    RecordingGuiManMainMenu mainMenu;
    // Setting the main menu makes the support register as its listener, through which the test
    // then plays the bar opening and closing.
    support->setMainMenu(&mainMenu);
    ASSERT_EQ(mainMenu.users.size(), 1u);
    ASSERT_FALSE(movies->hudsVisible());
    mainMenu.users[0]->onMainMenuOpenChanged(true);
    EXPECT_TRUE(movies->hudsVisible());
    mainMenu.users[0]->onMainMenuOpenChanged(false);
    EXPECT_FALSE(movies->hudsVisible());
    // Takes the support off the first main menu before a second one is used.
    support->setMainMenu(nullptr);
    delete movies;
    // Without a movie manager the bar's changes reach nobody.
    RecordingGuiManMainMenu second;
    support->setMainMenu(&second);
    // The movie manager is gone here, so the notice must find nobody to tell and return without
    // harm.
    second.users[0]->onMainMenuOpenChanged(true);
    // The recording main menu is a local, so the support must let go of it before the test ends.
    support->setMainMenu(nullptr);
}

struct CursorModes final : PixGuiManCursorPreferenceManager
{
    void setDefaultCursorMode(int m) override { mode = m; }
    int defaultCursorMode() override { return mode; }
    void addCursorPreferenceUser(PixGuiManCursorPreferenceListener*, int, int, const WChar*) override {}
    void removeCursorPreferenceUser(PixGuiManCursorPreferenceListener*) override {}
    int cursorMode() override { return mode; }
    // Starts at 1, the mode in which row 25 is marked.
    int mode = 1;
};

TEST_F(MenuSupportTest, DefaultToActionModeSwitchesBetweenTheFreeCursorAndActionMode)
{
    CursorModes cursor;
    SetGuiManCursorPreferenceManager(rig.env->environment(), &cursor);
    // From mode 1 the choice goes to 2 and clears the mark; the next one goes back to 1 and sets
    // it.
    choose(25);
    EXPECT_EQ(cursor.mode, 2);
    EXPECT_EQ(markOf(25), u"");
    choose(25);
    EXPECT_EQ(cursor.mode, 1);
    EXPECT_EQ(markOf(25), u"\u221A");
    // Opening the World submenu reads it again.
    cursor.mode = 2;
    // The mode was changed in the manager without a notice, so the mark is read again as the
    // submenu opens.
    support->menuSupport()->onSubMenuOpening(support->itemSubmenu(24), support->itemSubmenu(5), widget(24));
    EXPECT_EQ(markOf(25), u"");
    SetGuiManCursorPreferenceManager(rig.env->environment(), nullptr);
}

TEST_F(MenuSupportTest, ChangeMeIsMarkedWhileItsWindowIsOpenAndTogglesIt)
{
    // Set before the bar is rebuilt, because filling the bar is what reads the window's state for
    // the mark.
    rig.targets.changeMeOpen = true;
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    EXPECT_EQ(markOf(111), u"\u221A");
    // Open, the choice closes it (the "changeMe" command only opens).
    rig.log.lines.clear();
    choose(111);
    // Expects the toggle call although the window is already open; a plain open call could not
    // close it.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"changeMe toggle"});
    rig.targets.changeMeOpen = false;
    choose(111);
    EXPECT_EQ(rig.log.lines, (std::vector<std::string>{"changeMe toggle", "changeMe toggle"}));
    // The mark follows what the page windows answer, which the test has just set to closed, and
    // not the number of choices made.
    EXPECT_EQ(markOf(111), u"");
}

// The program's own services behind the rows.
TEST_F(MenuSupportTest, TheNameTagChoicesAreTheLabelManagersModes)
{
    PixEnvironment* e = rig.env->environment();
    LabelManager1 labels(nullptr, nullptr, nullptr);
    SetLabelManager(e, &labels);
    PixGuiMenu* tags = support->itemSubmenu(35);
    // The submenu has no rows in the table; its entries are made as it opens, from the modes of
    // the label manager.
    support->menuSupport()->onSubMenuOpening(tags, parentOf(35), widget(35));
    ASSERT_EQ(tags->numWidgets(), 4);
    // Reads the menu afresh at each call, so the same helper shows the state before and after a
    // choice.
    const auto entries = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < tags->numWidgets(); ++i) {
            PixGuiMenuWidget* w = tags->widgetFromId(tags->nthWidget(i));
            // A null mark and an empty one both count as unmarked.
            const bool marked = w != nullptr && w->mark() != nullptr && w->mark()[0] != 0;
            out.push_back((marked ? "\u221A " : "") + Text(tags->widgetText(tags->nthWidget(i))));
        }
        return out;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"\u221A Show 10 nearest", "Show all near", "Show all visible",
                                                   "Show none"}));
    // The entry's position is the mode: entry 2, the third one, gives mode 2.
    support->menuUser()->activateChoice(tags, tags->nthWidget(2));
    EXPECT_EQ(labels.nameTagMode(), 2);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Show 10 nearest", "Show all near", "\u221A Show all visible",
                                                   "Show none"}));
    // The label manager is a local, so it is withdrawn before it is destroyed.
    SetLabelManager(e, nullptr);
}

TEST_F(MenuSupportTest, AutoLaunchEmotionsIsTheEmotionsBarsStoredSetting)
{
    PixEnvironment* e = rig.env->environment();
    MapAvCustStore stores;
    SetAvCustManager(e, &stores);
    RecordingGuiManPageMaker pages;
    RecordingGuiManMainMenu mainMenu;
    GuiManEmotionsBar* emotions = NewGuiManEmotionsBar();
    emotions->setEnvironment(e);
    // The page maker, the main menu and the pilot are all given before the operating mode, in
    // which the bar starts to use them.
    emotions->setPageMaker(&pages);
    emotions->setMainMenu(&mainMenu);
    emotions->setPilotDoid(kPilotDoid);
    emotions->setRunMode(RunModeOperating);
    ASSERT_EQ(stores.name, "EmotionsBarResources");
    // Written before ready reports the store as loaded, so the bar comes up with auto launch off.
    stores.values["emotionsBarAutoLaunch"] = "0";
    stores.ready();
    support->menuSupport()->onSubMenuOpening(support->itemSubmenu(6), parentOf(6), widget(6));
    EXPECT_EQ(markOf(11), u"");
    choose(11);
    EXPECT_TRUE(emotions->guiManEmotionsGui()->emotionsAutoLaunch());
    // The choice has to reach the store as well as the running bar, or it would be forgotten at
    // the next login.
    EXPECT_EQ(stores.values["emotionsBarAutoLaunch"], "1");
    EXPECT_EQ(markOf(11), u"\u221A");
    choose(11);
    EXPECT_EQ(stores.values["emotionsBarAutoLaunch"], "0");
    EXPECT_EQ(markOf(11), u"");
    emotions->setRunMode(RunModeFrozen);
    emotions->deleteMe();
    // Withdraws the emotions interface and then the store manager, as the bar is deleted and the
    // store is a local.
    SetGuiManEmotionsGui(e, nullptr);
    SetAvCustManager(e, nullptr);
}

// The rows that reach services beside the GUI commands, with every such service present.
class MenuRowsTest : public MenuSupportTest
{
protected:
    void SetUp() override
    {
        // The services are published before the base SetUp, so that they are there when the
        // support starts and the bar is filled. The rig is a member and already has its
        // environment.
        PixEnvironment* e = rig.env->environment();
        SetControlPanelVolumeSliders(e, &sliders);
        SetClientScreenGrabber(e, &grabber);
        SetClientPostcardSender(e, &postcards);
        e->setVariable(SpeedControlPanelManagerEnvName, static_cast<PixSpeedControlPanelManager*>(&speedometer));
        SetClientFullscreenManager(e, &screen);
        SetLabelManager(e, &nameTags);
        SetActivityFlagClientManager(e, &activities);
        SetGuiManEmotionsGui(e, &emotions);
        // Folder 0 is behind My Things and folder 3 behind the favourite places, the same numbers
        // that the organizer commands of rows 109 and 91 carry.
        rig.organizer.folders[0] = &things;
        rig.organizer.folders[3] = &favourites;
        // The factory is a global setting, so the previous one is kept and put back in TearDown
        // for the tests that follow.
        previousFactory_ = GetGuiManConnectionSettingsFactory();
        SetGuiManConnectionSettingsFactory(&MenuRowsTest::MakeConnection);
        // Must be set before the base SetUp: the pilot's arrival there calls the factory, which
        // reads through this pointer.
        sConnection = &connection;
        MenuSupportTest::SetUp();
    }
    void TearDown() override
    {
        // The support stops while its services and the factory are still in place; they are taken
        // away afterwards.
        MenuSupportTest::TearDown();
        SetGuiManConnectionSettingsFactory(previousFactory_);
        sConnection = nullptr;
    }
    GuiManConnectionSettingsFactory previousFactory_ = nullptr;
    // A static function has no fixture to reach, so it finds the settings object through the
    // static pointer. It hands out the same object each time and logs the resource, which lets a
    // test count how often settings are made.
    static PixGuiManConnectionSettings* MakeConnection(PixEnvironment*, const WChar* resource)
    {
        sConnection->log.add("connection make " + GuiCommandLog::text(resource));
        return sConnection;
    }
    // Plays the opening of a row's submenu with the three things a real opening passes: the
    // submenu, the menu it opens from and the widget that opens it. The row must be in the menu
    // and must open a submenu.
    void open(int row)
    {
        PixGuiMenu* parent = parentOf(row);
        support->menuSupport()->onSubMenuOpening(support->itemSubmenu(row), parent, widget(row));
    }
    // The texts and marks of a submenu's entries, in order ("√ Text" for a marked one).
    std::vector<std::string> entriesOf(PixGuiMenu* menu)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < menu->numWidgets(); ++i) {
            PixGuiMenuWidget* w = menu->widgetFromId(menu->nthWidget(i));
            const bool marked = w != nullptr && w->mark() != nullptr && w->mark()[0] != 0;
            entries.push_back((marked ? "\u221A " : "") + Text(menu->widgetText(menu->nthWidget(i))));
        }
        return entries;
    }

    static inline RecordingConnectionSettings* sConnection = nullptr;
    // The services write into the rig's one log, so the order of calls to different services can
    // be checked. The rig belongs to the base class and is built before these members.
    RecordingVolumeSliders sliders{rig.log};
    RecordingScreenGrabber grabber{rig.log};
    RecordingPostcards postcards{rig.log};
    RecordingSpeedometer speedometer{rig.log};
    RecordingFullscreen screen;
    RecordingNameTags nameTags{rig.log};
    RecordingActivityFlags activities{rig.log};
    RecordingEmotionsBar emotions{rig.log};
    RecordingMenuFolder things{rig.log, "things"};
    RecordingMenuFolder favourites{rig.log, "places"};
    RecordingConnectionSettings connection{rig.log};
};

TEST_F(MenuRowsTest, EachRowReachesItsServiceAndKeepsItsMark)
{
    // Rows 11 and 33 appear twice in a row to show both directions of the toggle; the cases depend
    // on each other and have to keep their order. The rows without a lasting state stay unmarked.
    const struct
    {
        int row;
        std::vector<std::string> log;
        std::u16string mark;  // of the row afterwards
    } cases[] = {
        {11, {"emotions autoLaunch 0"}, u""},
        {11, {"emotions autoLaunch 1"}, u"\u221A"},
        {33, {"speedometer 1"}, u"\u221A"},
        {33, {"speedometer 0"}, u""},
        {37, {"volume sliders 1"}, u""},
        {55, {"photo take", "postcard /photos/one.jpg"}, u""},
        {57, {"photo album"}, u""},
        {83, {"activity flag"}, u""},
    };
    TestLogCapture log;
    for (const auto& c : cases) {
        rig.log.lines.clear();
        choose(c.row);
        EXPECT_EQ(rig.log.lines, c.log) << c.row;
        EXPECT_EQ(markOf(c.row), c.mark) << c.row;
    }
    EXPECT_FALSE(log.contains("Unknown menu item"));
    // A photo that fails goes to nobody.
    grabber.photo.clear();
    rig.log.lines.clear();
    choose(55);
    // The picture is tried but has no path, so the postcard sender must not be called with
    // nothing.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"photo take"});
    // Opening "Interface" reads the emotions bar's setting again.
    emotions.autoLaunch = false;
    // The setting was changed in the emotions bar without a notice, and row 11 in this submenu has
    // to catch up.
    open(6);
    EXPECT_EQ(markOf(11), u"");
}

TEST_F(MenuRowsTest, WithoutTheirServicesTheRowsDoNothing)
{
    PixEnvironment* e = rig.env->environment();
    // The services are withdrawn after the support has started, so the rows pass this test only if
    // they look the service up at the choice rather than use a pointer from the start.
    SetControlPanelVolumeSliders(e, nullptr);
    SetClientScreenGrabber(e, nullptr);
    e->setVariable(SpeedControlPanelManagerEnvName, nullptr);
    SetActivityFlagClientManager(e, nullptr);
    SetGuiManEmotionsGui(e, nullptr);
    TestLogCapture log;
    rig.log.lines.clear();
    for (int row : {11, 33, 37, 55, 57, 83})
        choose(row);
    EXPECT_TRUE(rig.log.lines.empty());
    // A row whose service is absent is still a known row, so it must stay silent and not fall
    // through to the unknown-item message.
    EXPECT_FALSE(log.contains("Unknown menu item"));
}

TEST_F(MenuRowsTest, NameTagAndPhotoSizeChoicesComeOnFirstOpeningAndFollowTheService)
{
    open(35);
    // The second opening must not add the names again: four entries are expected, not eight.
    open(35);
    EXPECT_EQ(entriesOf(support->itemSubmenu(35)),
              (std::vector<std::string>{"\u221A All Names", "Buddies", "Nearby", "No Names"}));
    PixGuiMenu* tags = support->itemSubmenu(35);
    // Entry 2, counted from 0, is "Nearby", and its position is the number passed to the service.
    support->menuUser()->activateChoice(tags, tags->nthWidget(2));
    EXPECT_EQ(rig.log.lines.back(), "name tags 2");
    EXPECT_EQ(entriesOf(tags), (std::vector<std::string>{"All Names", "Buddies", "\u221A Nearby", "No Names"}));

    open(56);
    PixGuiMenu* sizes = support->itemSubmenu(56);
    // The service has "Medium" selected at the start, so the mark is in place on the first opening
    // without any choice.
    EXPECT_EQ(entriesOf(sizes), (std::vector<std::string>{"Tiny", "Small", "\u221A Medium", "Large", "Huge"}));
    support->menuUser()->activateChoice(sizes, sizes->nthWidget(4));
    EXPECT_EQ(rig.log.lines.back(), "photo size 4");
    EXPECT_EQ(entriesOf(sizes), (std::vector<std::string>{"Tiny", "Small", "Medium", "Large", "\u221A Huge"}));
    // A new bar adds them again, once.
    support->menuSupport()->clearMenu();
    // The old submenus go with the old bar, so the support has to forget that it filled them.
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    open(56);
    EXPECT_EQ(support->itemSubmenu(56)->numWidgets(), 5);
    // Row 35 has its four names here although row 56 is the one that was opened on the new bar.
    EXPECT_EQ(support->itemSubmenu(35)->numWidgets(), 4);
}

TEST_F(MenuRowsTest, TheConnectionRowsSetRateAndCapAndTheMarksFollowTheRate)
{
    // The pilot's settings were made when the pilot came.
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "connection make Net.conf"), 1);
    // The same pilot told again keeps them.
    locatars.change(&pilot, kPilotDoid);
    // Still one after the same pilot is told again. Making the settings anew would drop the ones
    // in use.
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "connection make Net.conf"), 1);
    EXPECT_EQ(connection.releases, 0);
    // A choice sets the download rate first and then the cap on what is shown. Rows 51 and 52
    // share the cap 20000, the highest value the support lets through.
    const struct
    {
        int row;
        std::vector<std::string> log;
    } rows[] = {{49, {"tcp 1000", "vis cap 3000"}},
                {50, {"tcp 8000", "vis cap 6000"}},
                {51, {"tcp 32000", "vis cap 20000"}},
                {52, {"tcp 150000", "vis cap 20000"}}};
    for (const auto& r : rows) {
        rig.log.lines.clear();
        choose(r.row);
        EXPECT_EQ(rig.log.lines, r.log) << r.row;
        // The marks are worked out from the stored rate when this submenu opens, not remembered
        // from the choice.
        open(48);
        for (int row = 49; row <= 52; ++row)
            EXPECT_EQ(markOf(row), row == r.row ? u"\u221A" : u"") << r.row << " " << row;
    }
    // A stored rate between two rows marks the slower; one below every row the slowest.
    const struct
    {
        int rate;
        int marked;
    } rates[] = {{20000, 50}, {500, 49}, {1000000, 52}};
    // 20000 lies between 8000 and 32000 and marks row 50, the slower. 500 is below the 1000 of row
    // 49 and still marks it, and 1000000 is above them all and marks row 52.
    for (const auto& r : rates) {
        connection.tcp = r.rate;
        open(48);
        for (int row = 49; row <= 52; ++row)
            EXPECT_EQ(markOf(row), row == r.marked ? u"\u221A" : u"") << r.rate << " " << row;
    }
    // Out of range values are snapped.
    TestLogCapture log;
    rig.log.lines.clear();
    // The two kinds of limit work differently. A rate just out of range, 999 or 1000001, becomes
    // 15000 and not the nearest bound, while a cap goes to the bound it crossed: 1999 to 2000 and
    // 20001 to 20000.
    support->setTcpBandwidth(999);
    support->setTcpBandwidth(1000001);
    support->setVisBandwidthCap(1999);
    support->setVisBandwidthCap(20001);
    EXPECT_EQ(rig.log.lines, (std::vector<std::string>{"tcp 15000", "tcp 15000", "vis cap 2000", "vis cap 20000"}));
    EXPECT_TRUE(log.contains("tag=e08aaacc Snapping ludicrous tcpBytesPerSecond of 999 to 15000"));
    EXPECT_TRUE(log.contains("Snapping invalid visBytesPerSecond of 20001 to 20000"));
    // The pilot goes: the settings are let go; a choice then reaches nobody and says so.
    rig.log.lines.clear();
    locatars.change(nullptr, 0);
    // Exactly one release, matching the one time the settings were made.
    EXPECT_EQ(connection.releases, 1);
    choose(51);
    // Without settings the choice must not write through the old object; the log checks below show
    // that it is reported instead.
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "tcp 32000"), 0);
    EXPECT_TRUE(log.contains("tag=d6edc7f9 GuiManMenuSupport2::setTcpBandwidth( 32000 ) called when no netAvCust_ available"));
    EXPECT_TRUE(log.contains("GuiManMenuSupport2::setVisBandwidthCap( 20000 ) called when no netAvCust_ available"));
    open(48);
    // With no rate to read, no row is marked, not even the slowest.
    for (int row = 49; row <= 52; ++row)
        EXPECT_EQ(markOf(row), u"") << row;
}

TEST_F(MenuRowsTest, FullScreenForcesItsRowsAndLeavingItGivesThemBack)
{
    // "Launch browsers in Zamta" is forced on in full screen.
    rig.preferences.change("LaunchBrowsersInZamta", "0");
    // The preference is off and the row free to choose, so what changes next is due to full screen
    // alone.
    EXPECT_EQ(markOf(36), u"");
    EXPECT_FALSE(grayed(36));
    // Tells the support through its screen listener; the row's mark and its grey state change
    // together.
    screen.setFullscreen(true);
    EXPECT_EQ(markOf(36), u"\u221A");
    EXPECT_TRUE(grayed(36));
    // The preference changes underneath; the row keeps the forced value.
    rig.preferences.change("LaunchBrowsersInZamta", "0");
    // The change is still kept in the store, but the mark may not follow it while the row is
    // forced.
    EXPECT_EQ(markOf(36), u"\u221A");
    // A bar built in full screen comes forced.
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    EXPECT_EQ(markOf(36), u"\u221A");
    // Filling a bar has to ask for the screen state itself, since no change is announced at that
    // time.
    EXPECT_TRUE(grayed(36));
    // Other preference rows are not forced.
    EXPECT_FALSE(grayed(10));
    screen.setFullscreen(false);
    // Leaving full screen shows the stored value 0 again, so the forced value was never written to
    // the preference.
    EXPECT_EQ(markOf(36), u"");
    EXPECT_FALSE(grayed(36));
    // Stopping leaves the screen's listeners.
    support->setRunMode(RunModeFrozen);
    EXPECT_TRUE(screen.listeners.empty());
    support->setRunMode(RunModeOperating);
    // One listener after the restart: the stop removed the old registration before the start added
    // a new one.
    EXPECT_EQ(screen.listeners.size(), 1u);
}

TEST_F(MenuRowsTest, ThisPlaceShowsThePlacesChoicesAndGreysWhileThereAreNone)
{
    support->setCurrentPlace(&rig.targets);
    // Refreshed by hand, since the place was given to the support after the bar had been filled.
    support->refreshThisPlace();
    EXPECT_TRUE(grayed(102));
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 0);
    rig.targets.placeLabel = u"Sunny Beach";
    rig.targets.placeChoices = {u"About This Place", u"Leave"};
    open(102);
    EXPECT_EQ(textOf(102), "Sunny Beach");
    EXPECT_FALSE(grayed(102));
    EXPECT_EQ(entriesOf(support->itemSubmenu(102)), (std::vector<std::string>{"About This Place", "Leave"}));
    // The place is handed its parent menu and its entry there as well as the submenu, so it can
    // change the row itself.
    EXPECT_EQ(rig.targets.placeParent, bar);
    EXPECT_EQ(rig.targets.placeEntry, widget(102));
    // Opened again: filled afresh, not twice.
    open(102);
    // The submenu is emptied before it is filled again; otherwise there would be four entries.
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 2);
    // The pilot leaves the place.
    rig.targets.placeChoices.clear();
    // The refresh of the owned places covers this row too, so leaving the place shows without
    // opening the submenu.
    support->refreshRealEstate();
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 0);
    EXPECT_TRUE(grayed(102));
}

TEST_F(MenuRowsTest, ThisPlaceIsFilledByTheThisPlaceManagerAndGreyOnlyWhileItOffersNothing)
{
    PixEnvironment* e = rig.env->environment();
    // Looks for the manager through the environment, where none is published yet.
    GuiManThisPlace place(e);
    support->setCurrentPlace(&place);
    // Nothing published: the row stays empty and grey.
    open(102);
    EXPECT_TRUE(grayed(102));
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 0);

    PoxThisPlaceManager* manager = NewThisPlaceManager();
    manager->setEnvironment(e);
    manager->setRunMode(RunModeOperating);
    // Published after the support was given the place, so the place must find the manager at a
    // later opening.
    SetThisPlaceManager(e, manager->thisPlaceManager());
    // The pilot is in no zone: still grey.
    open(102);
    EXPECT_TRUE(grayed(102));
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 0);
    // The pilot enters a zone: the manager rebuilds the open row's submenu and the row turns on.
    NamedActivityZone zone;
    // No opening follows: the manager keeps the submenu from the last opening and fills it as the
    // zone changes.
    manager->thisPlaceManager()->setZoneOfPilot(&zone);
    EXPECT_EQ(entriesOf(support->itemSubmenu(102)), (std::vector<std::string>{"Info about 'Pier'", "Exit 'Pier'"}));
    EXPECT_FALSE(grayed(102));
    EXPECT_EQ(textOf(102), "This Place");
    // Opened again: the same two choices, not four.
    open(102);
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 2);
    EXPECT_FALSE(grayed(102));
    // The pilot leaves the zone.
    manager->thisPlaceManager()->setZoneOfPilot(nullptr);
    // Leaving empties the submenu and greys the row at once, again without an opening.
    EXPECT_EQ(support->itemSubmenu(102)->numWidgets(), 0);
    EXPECT_TRUE(grayed(102));
    // The support lets go of the local place first, and the manager is withdrawn before it is
    // deleted.
    support->setCurrentPlace(nullptr);
    SetThisPlaceManager(e, nullptr);
    manager->deleteMe();
}

TEST_F(MenuRowsTest, FavouritesAndMyThingsAreFilledByTheirFoldersOnceAndRefreshedEachTime)
{
    RecordingZamtabucksFiller zamtabucks{rig.log};
    support->setZamtabucksMenuFiller(&zamtabucks);
    things.loads = true;
    things.percent = 30;
    // More entries than 450 pixels hold.
    things.entries = 60;
    rig.log.lines.clear();
    // Opened twice to tell the two kinds of work apart: the folder is attached to the menu on the
    // first opening and refreshed on both.
    open(99);
    open(99);
    EXPECT_EQ(rig.log.lines, (std::vector<std::string>{"places attach " + std::to_string(widget(99)) + " parent",
                                                       "places refresh", "places refresh"}));
    EXPECT_EQ(favourites.menu, support->itemSubmenu(99));

    rig.log.lines.clear();
    // The first opening fills the Zamtabucks row, sets it as the anchor, attaches the folder and
    // refreshes it, in this order. The anchor has to be known before the folder adds entries
    // behind it; the second opening does no more than refresh.
    open(108);
    open(108);
    // The folder's entries follow the Zamtabucks row, which the organizer's link fills.
    EXPECT_EQ(rig.log.lines,
              (std::vector<std::string>{"zamtabucks fill", "things anchor " + std::to_string(widget(112)),
                                        "things attach " + std::to_string(widget(108)) + " parent", "things refresh",
                                        "things refresh"}));
    EXPECT_EQ(zamtabucks.submenus, std::vector<PixGuiMenu*>{support->itemSubmenu(112)});
    EXPECT_EQ(things.menu, support->itemSubmenu(108));
    // Sixty entries do not fit, so the submenu is held to this height.
    EXPECT_EQ(support->itemSubmenu(108)->maxClientHeight(), 450);
    EXPECT_EQ(textOf(110), "Fetching... 30");
    // The folder's own entry and "Organize..." in the same menu: only the row reaches a command.
    TestLogCapture log;
    PixGuiMenu* myThings = support->itemSubmenu(108);
    rig.log.lines.clear();
    // Goes through the menu, not the support, to show that one menu serves two owners: an entry of
    // the folder must not be taken for a row.
    myThings->activateMenuChoice(things.entryWidgets.back());
    EXPECT_TRUE(rig.log.lines.empty());
    myThings->activateMenuChoice(widget(109));
    // The row beside the folder's entries still reaches its command, here for folder 0.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"organizer folder 0"});
    EXPECT_FALSE(log.contains("Unknown menu item"));
    // The inventory loads on; at a hundred percent "Fetching..." goes.
    things.percent = 64;
    // Each step reads the folder's percentage again, so the text moves on without the submenu
    // being opened.
    support->menuSupport()->step();
    EXPECT_EQ(textOf(110), "Fetching... 64");
    things.percent = 100;
    support->menuSupport()->step();
    EXPECT_EQ(widget(110), 0u);
    // The bar goes: both folders let their menus go.
    rig.log.lines.clear();
    support->menuSupport()->clearMenu();
    // The folders hold pointers to submenus that go with the bar, so they must be detached while
    // it is being cleared.
    EXPECT_EQ(rig.log.lines, (std::vector<std::string>{"places detach", "things detach"}));
    bar->releaseMenu();
    // TearDown clears and releases the current bar, so the test may not end with the released one.
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
}

TEST_F(MenuRowsTest, ShopsZamtabucksIsFilledOnceByTheOrganizersLink)
{
    // Without a filler nothing happens, and a later filler still fills.
    open(103);
    RecordingZamtabucksFiller zamtabucks{rig.log};
    support->setZamtabucksMenuFiller(&zamtabucks);
    rig.log.lines.clear();
    open(103);
    open(103);
    // One line for two openings: after a real filling the submenu is left as it is.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"zamtabucks fill"});
    EXPECT_EQ(zamtabucks.submenus, std::vector<PixGuiMenu*>{support->itemSubmenu(104)});
    EXPECT_EQ(support->itemSubmenu(104)->numWidgets(), 1);
}

TEST_F(MenuRowsTest, WithoutALinkTheZamtabucksRowsAreFilledByTheFillerTheEnvironmentPublishes)
{
    RecordingZamtabucksFiller zamtabucks{rig.log};
    PixEnvironment* e = rig.env->environment();
    // No link is given to the support here, so the filler in the environment is the one it has to
    // fall back on.
    e->setVariable(StringId(GuiManZamtabucksMenuFillerEnvName), static_cast<PixGuiManZamtabucksMenuFiller*>(&zamtabucks));
    rig.log.lines.clear();
    // Shop is opened twice and My Things once, and each of the two Zamtabucks submenus is filled a
    // single time, which makes two lines.
    open(103);
    open(103);
    open(108);
    // Shop's Zamtabucks once, then My Things' own.
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "zamtabucks fill"), 2);
    EXPECT_EQ(zamtabucks.submenus, (std::vector<PixGuiMenu*>{support->itemSubmenu(104), support->itemSubmenu(112)}));
    // A link given to the support goes first.
    RecordingZamtabucksFiller linked{rig.log};
    // Both fillers are available from here on. The bar is then rebuilt, because a submenu that is
    // filled already would ask neither.
    support->setZamtabucksMenuFiller(&linked);
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    open(103);
    EXPECT_EQ(linked.submenus, std::vector<PixGuiMenu*>{support->itemSubmenu(104)});
    // Still the two submenus from before, so the published filler was passed over and not called
    // as well.
    EXPECT_EQ(zamtabucks.submenus.size(), 2u);
    // Both fillers are locals, so the support and the environment must forget them before the test
    // ends.
    support->setZamtabucksMenuFiller(nullptr);
    e->setVariable(StringId(GuiManZamtabucksMenuFillerEnvName), nullptr);
}

TEST_F(MenuRowsTest, TheChatColourSubmenuIsFilledWithTheBarMarkedWithTheImRowsAndResetWithIt)
{
    RecordingChatColorMenu colours{rig.log};
    // Given before the bar is rebuilt: this submenu is filled along with the bar and not on its
    // first opening.
    support->setChatColorMenu(&colours);
    support->menuSupport()->clearMenu();
    bar->releaseMenu();
    // Cleared after the old bar has gone, so the log starts with the filling of the new one.
    rig.log.lines.clear();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "colours fill"), 1);
    EXPECT_EQ(colours.menu, support->itemSubmenu(16));
    rig.log.lines.clear();
    // Opens the Chat submenu, which reads the marks of the IM rows again and has the colours
    // marked along with them.
    open(14);
    EXPECT_EQ(std::count(rig.log.lines.begin(), rig.log.lines.end(), "colours mark"), 1);
    rig.log.lines.clear();
    support->menuSupport()->clearMenu();
    // The colour menu is told first, so it lets go of its submenu before the rows are taken down.
    EXPECT_EQ(rig.log.lines.front(), "colours reset");
    EXPECT_EQ(colours.menu, nullptr);
    bar->releaseMenu();
    bar = menus->menuManager()->newGuiMenuBar();
    support->menuSupport()->setMainMenuBar(bar);
    support->menuSupport()->populateMenu();
    // A new bar was filled above while the colour menu still existed; now the local is let go
    // before it dies.
    support->setChatColorMenu(nullptr);
}

TEST_F(MenuRowsTest, BothShowChatHistoryRowsAreMarkedWhileTheHistoryIsShown)
{
    support->setChatHistory(&rig.targets);
    rig.targets.historyId = 7;
    // Opening one menu marks both rows, row 73 inside it and row 15 in another part of the bar,
    // since both show the same state.
    open(61);
    EXPECT_EQ(markOf(15), u"\u221A");
    EXPECT_EQ(markOf(73), u"\u221A");
    // The command that hides it tells the marks.
    rig.targets.historyId = -1;
    // An id of -1 means that no history is shown. No submenu opens here, so the marks are
    // refreshed the way the hiding command does it.
    support->menuMarks()->refreshChatHistoryMarks();
    EXPECT_EQ(markOf(15), u"");
    EXPECT_EQ(markOf(73), u"");
    support->setChatHistory(nullptr);
}

// The support making its own shortcut bar, fun finder and ChangeMe windows.
class MenuSupportWindowsTest : public MenuSupportTest
{
protected:
    // Offers a place or not as the test says, which is the change that the configuration check
    // looks for.
    struct Place final : PixGuiManCurrentPlace
    {
        void showPlaceInformation(bool) override {}
        void leavePlace() override {}
        bool offersPlace() override { return offers; }
        const WChar* placeText() override { return u"Plaza"; }
        void fillPlaceMenu(PixGuiMenu*, PixGuiMenu*, u32) override {}
        bool offers = false;
    };

    // The connection settings would share the one map store; they stay out of these tests.
    void SetUp() override
    {
        // Fixes the view's height, from which the strips take their position: the tests expect 600
        // - 83 and 600 - 49.
        SetViewportClientAreaHeight(600);
        SetAvCustManager(rig.env->environment(), &store);
        // Without a factory the support makes no connection settings, so the one map store is left
        // to the support's own values. The old factory is put back in TearDown.
        previousFactory_ = GetGuiManConnectionSettingsFactory();
        SetGuiManConnectionSettingsFactory(nullptr);
        MenuSupportTest::SetUp();
    }
    void TearDown() override
    {
        MenuSupportTest::TearDown();
        SetGuiManConnectionSettingsFactory(previousFactory_);
    }
    void configure() override
    {
        ConfigureTestUrls(u"<UrlConfig><UrlMappings>"
                      u"<ShortcutBar>http://res.test/ShortcutBar.html</ShortcutBar>"
                      u"<FunFinder>http://res.test/FunFinder.html</FunFinder>"
                      u"<ChangeMe>http://res.test/ChangeMe.html</ChangeMe>"
                      u"</UrlMappings></UrlConfig>");
        // With no page windows given, the support uses its own, which is what these tests look at.
        // The page maker in the next line supplies their pages.
        support->setPageWindows(nullptr);
        support->setPageMaker(&pages);
        support->setCurrentPlace(&place);
    }
    void steps(int n)
    {
        // Steps the support directly, without the queue, so the tests can count steps exactly.
        for (int i = 0; i < n; ++i)
            support->menuSupport()->step();
    }

    RecordingGuiManPageMaker pages;
    MapAvCustStore store;
    Place place;
    GuiManConnectionSettingsFactory previousFactory_ = nullptr;
};

TEST_F(MenuSupportWindowsTest, TheStripsOpenWithThePilotsStoreAndTheMainMenuHearsOfIt)
{
    // Both pages exist from the start but count as closed until the pilot's store has loaded.
    RecordingGuiManPage* funFinder = pages.named(u"http://res.test/FunFinder.html");
    ASSERT_NE(funFinder, nullptr);
    ASSERT_NE(pages.named(u"http://res.test/ShortcutBar.html"), nullptr);
    EXPECT_FALSE(support->menuSupport()->funFinderOpen());
    EXPECT_FALSE(support->menuSupport()->shortcutBarOpen());
    // The pilot was set when the support started: its store is loading.
    EXPECT_EQ(store.name, "MenuSupportResources");
    store.values = {{"shortcutBarOpenPref", "1"}};
    store.ready();
    // The store has no value for the fun finder, and it opens all the same: a missing value counts
    // as open. The shortcut bar has a stored 1.
    EXPECT_TRUE(support->menuSupport()->funFinderOpen());
    EXPECT_TRUE(support->menuSupport()->shortcutBarOpen());
    EXPECT_TRUE(funFinder->visible);
    // The strip sits at the bottom of the view, 83 pixels up: 600 - 83 = 517.
    EXPECT_EQ(funFinder->y, 600 - 83);
}

TEST_F(MenuSupportWindowsTest, PilotZeroReleasesThePilotsStoreAndANewPilotOpensItAgain)
{
    // The support made the store when it started with the pilot, before any test line ran.
    ASSERT_EQ(store.made, 1);
    store.ready();
    locatars.change(nullptr, 0);
    EXPECT_EQ(store.deleted, 1);
    // The same pilot again: its store is opened anew.
    locatars.change(&pilot, kPilotDoid);
    // The doid is the same as before, but pilot 0 came in between, so this is not a repeated pilot
    // and the store is made again.
    EXPECT_EQ(store.made, 2);
    EXPECT_EQ(store.name, "MenuSupportResources");
}

TEST_F(MenuSupportWindowsTest, ChangeMeTogglesTheSupportsOwnWindowAndMarksItsRow)
{
    // The strips have pages already, so the new window is found by the growth of the list.
    const size_t before = pages.pages.size();
    choose(111);
    ASSERT_EQ(pages.pages.size(), before + 1);
    RecordingGuiManPage* changeMe = pages.last();
    EXPECT_EQ(changeMe->windowName, u"Zamta_ChangeMe");
    EXPECT_EQ(markOf(111), u"\u221A");
    choose(111);
    // The second choice closes the same page and makes no new one; the row's mark goes with it.
    EXPECT_TRUE(changeMe->closed);
    EXPECT_EQ(markOf(111), u"");
}

TEST_F(MenuSupportWindowsTest, ALoginChangeClosesAnOpenChangeMeWindow)
{
    ASSERT_NE(logins.notify, nullptr);
    const size_t before = pages.pages.size();
    // Closed: a login change opens nothing.
    logins.notify->onLoginDoidChange(kPilotDoid, u"Ann", 0);
    // A login change on its own may close a window but must not create one.
    EXPECT_EQ(pages.pages.size(), before);
    choose(111);
    ASSERT_EQ(pages.pages.size(), before + 1);
    RecordingGuiManPage* changeMe = pages.last();
    ASSERT_FALSE(changeMe->closed);
    logins.notify->onLoginDoidChange(0, u"", 0);
    EXPECT_TRUE(changeMe->closed);
    // The window's state must be reset too, not just the page closed, or the next choice would try
    // to close a window that is gone.
    EXPECT_FALSE(support->pageWindows()->changeMeWindowOpen());
    EXPECT_EQ(markOf(111), u"");
    // A new login with the window open closes it too.
    logins.notify->onLoginDoidChange(kPilotDoid, u"Ann", 0);
    choose(111);
    RecordingGuiManPage* again = pages.last();
    // A page once closed is not used again, so the second opening has to bring a new one.
    ASSERT_NE(again, changeMe);
    // A change straight from one user to another, with no logout between them, must close the
    // window as well.
    logins.notify->onLoginDoidChange(kPilotDoid + 1, u"Bob", 0);
    EXPECT_TRUE(again->closed);
}

TEST_F(MenuSupportWindowsTest, TheModerateCommandOpensTheAvatarsModerationHistory)
{
    // Replaces the whole URL configuration with the one address this command needs.
    ConfigureTestUrls(u"<UrlConfig><UrlMappings><ModerationHistoryUrl>Base/modhist</ModerationHistoryUrl>"
                      u"</UrlMappings><UrlVars><Base>http://www.example.test</Base></UrlVars></UrlConfig>");
    // The commands normally talk to the rig's recorder; here they have to reach the support's own
    // windows, so that the support opens the page.
    rig.commands->setPageWindows(support->pageWindows());
    PoxHttpQuery query;
    query.setQueryString(u"action=moderate&av=42");
    GetGuiManActionFacilitator(rig.env->environment())->performQuery(&query);
    // Each avatar's history in a window of its own, named by the doid.
    EXPECT_EQ(rig.spawner.calls, (std::vector<std::string>{"reuse 42 http://www.example.test/modhist?avDoid=42 bar"}));
    // The history opens in a browser window, so the browsers are given the focus as for the other
    // web rows.
    EXPECT_EQ(transitions.state, OutZamtaClientStateOutZamta);
    // TearDown deletes the support before the commands, so the commands must not keep pointing at
    // its windows.
    rig.commands->setPageWindows(&rig.targets);
}

TEST_F(MenuSupportWindowsTest, TheStepsTellTheShortcutBarOfAChangedPlaceOnly)
{
    RecordingGuiManPage* bar = pages.named(u"http://res.test/ShortcutBar.html");
    ASSERT_NE(bar, nullptr);
    // Enough steps for one configuration check, in which the place is read and found unchanged.
    steps(GuiManConfigurationCheckSteps);
    EXPECT_EQ(bar->flashVariables, u"");
    // The shortcut bar's own place at the bottom of the view: 600 - 49 = 551.
    EXPECT_EQ(bar->y, 600 - 49);
    place.offers = true;
    steps(GuiManConfigurationCheckSteps);
    PoxHttpQuery told;
    // The names are compared as written, capitals included, as the page would look them up.
    told.setCaseSensitive(true);
    told.setQueryString(bar->flashVariables.c_str());
    ASSERT_NE(told.value(u"Zamta_ThisPlaceEnabled"), nullptr);
    EXPECT_EQ(NarrowText(told.value(u"Zamta_ThisPlaceEnabled")), "1");
    EXPECT_EQ(NarrowText(told.value(u"Zamta_ConfigurationChanged")), "1");
    // Emptied by hand, so that any further message from the next round would show.
    bar->flashVariables.clear();
    steps(GuiManConfigurationCheckSteps);
    // The place is still offered but has not changed since the last check, so the page is not told
    // twice.
    EXPECT_EQ(bar->flashVariables, u"");
}

TEST_F(MenuSupportWindowsTest, TheCommandsFaceOpensTheStripsAndRemembersThem)
{
    store.values = {{"funFinderOpenPref", "0"}};
    store.ready();
    // A stored 0 keeps the strip closed, unlike a missing value.
    ASSERT_FALSE(support->menuSupport()->funFinderOpen());
    PixGuiManPageWindows* windows = support->pageWindows();
    windows->setFunFinderOpen(true);
    windows->setShortcutBarOpen(true);
    EXPECT_TRUE(support->menuSupport()->funFinderOpen());
    EXPECT_TRUE(support->menuSupport()->shortcutBarOpen());
    // Opening by command is written to the pilot's store, so the strip is open again next time.
    // The shortcut bar had no stored value and gets one.
    EXPECT_EQ(store.values["funFinderOpenPref"], "1");
    EXPECT_EQ(store.values["shortcutBarOpenPref"], "1");
    EXPECT_FALSE(windows->changeMeWindowOpen());
    // Goes through the page windows and not the row, and the row's mark has to follow all the
    // same.
    windows->toggleChangeMeWindow();
    EXPECT_TRUE(windows->changeMeWindowOpen());
    EXPECT_EQ(markOf(111), u"\u221A");
}

// The pilot's items through the published briefcase: a piece of clothing, look set or outfit that
// was just bought points at My Things with the ChangeMe tip.
class MenuSupportNewItemTest : public MenuSupportWindowsTest
{
protected:
    // The briefcase's directory tells its sinks of item changes.
    struct NoticeBriefcase final : ListPobBriefcase, PixPobNotificationSource
    {
        // Null stands for a briefcase whose directory is not there yet, a state the support has to
        // wait out.
        PixPobNotificationSource* notificationSource() override { return hasDirectory ? this : nullptr; }
        void addPobNotificationSink(PixPobNotificationSink* sink) override { sinks.push_back(sink); }
        void removePobNotificationSink(PixPobNotificationSink* sink) override { std::erase(sinks, sink); }
        // Sends one message to the listeners. The item id is the same each time, as the tests tell
        // cases apart by kind, type and origin.
        void tell(s32 kind, u64 pobType, bool fromDirectory)
        {
            PobMessage message;
            message.type = kind;
            message.poid = 77;
            message.pobType = pobType;
            // Runs over a copy of the list, so a listener may leave while it is being told.
            for (PixPobNotificationSink* sink : std::vector<PixPobNotificationSink*>(sinks))
                sink->onPobNotification(&message, fromDirectory);
        }
        bool hasDirectory = true;
        std::vector<PixPobNotificationSink*> sinks;
    };

    void SetUp() override
    {
        PixEnvironment* e = rig.env->environment();
        // The tag manager and the briefcase are published before the base SetUp, so the support
        // can start listening as soon as it runs.
        SetLabelHelperTagManager(e, &tags);
        SetPobBriefcase(e, &briefcase);
        MenuSupportWindowsTest::SetUp();
    }

    NoticeBriefcase briefcase;
    RecordingHelperTags tags;
};

// The recorder writes "add" before the text of a new tip, so this is its whole line for the
// ChangeMe tip.
const std::string kUseChangeMeTag = "add *NO DATA*: Helper Tag: Use ChangeMe to access your new item.";

TEST_F(MenuSupportNewItemTest, OnlyWearablesTheChannelAddsPointAtMyThings)
{
    ASSERT_EQ(briefcase.sinks.size(), 1u);
    // The bar at x 10 with My Things 80 wide at 300 in it; the view is 600 high.
    bar->setPosition(10, 575);
    const u32 myThings = widget(108);
    bar->setWidgetXPos(myThings, 300);
    bar->setWidgetWidth(myThings, 80);
    // These three checks stop the test if the bar did not take the layout, since the tip's
    // expected position is worked out from these numbers.
    ASSERT_EQ(bar->windowX(), 10);
    ASSERT_EQ(bar->widgetXPos(myThings), 300);
    ASSERT_EQ(bar->widgetWidth(myThings), 80);
    struct Case
    {
        s32 kind;
        u64 pobType;
        bool fromDirectory;
        bool tagged;
    };
    // An item earns a tip when three things hold together: the message is an add, the type can be
    // worn, and it does not come from the directory. Each of the last five cases breaks one of
    // them.
    const Case cases[] = {
        {PobMessageTypeAdd, PobTypeAvAccoutrement, false, true},
        {PobMessageTypeAdd, PobTypeAvLookset, false, true},
        {PobMessageTypeAdd, PobTypeAvOutfit, false, true},
        // Loaded by the directory (the cache or the service), not just bought.
        {PobMessageTypeAdd, PobTypeAvAccoutrement, true, false},
        {PobMessageTypeChange, PobTypeAvAccoutrement, false, false},
        {PobMessageTypeRemove, PobTypeAvOutfit, false, false},
        {PobMessageTypeAdd, PobTypeDeed, false, false},
        {PobMessageTypeAdd, PobTypePhoto, false, false},
    };
    for (const Case& c : cases) {
        tags.calls.clear();
        tags.places.clear();
        briefcase.tell(c.kind, c.pobType, c.fromDirectory);
        if (!c.tagged) {
            EXPECT_TRUE(tags.calls.empty()) << c.kind << " " << c.pobType << " " << c.fromDirectory;
            // No tip was added, so there is no position to check and none to take away.
            continue;
        }
        ASSERT_EQ(tags.calls, std::vector<std::string>{kUseChangeMeTag}) << c.pobType;
        ASSERT_EQ(tags.places.size(), 1u);
        // The tip points at the middle of My Things: the bar's 10, the widget's 300 in it and half
        // of its width 80 make 350.
        EXPECT_EQ(tags.places[0].x, 10.0f + 300.0f + 40.0f);
        EXPECT_EQ(tags.places[0].y, 600.0f - 300.0f);
        // A second purchase while the tip shows adds no second tip.
        briefcase.tell(c.kind, c.pobType, c.fromDirectory);
        // The same notice comes twice, and the log still has one line because the first tip is
        // still showing.
        EXPECT_EQ(tags.calls.size(), 1u);
        // Opening ChangeMe takes the tip away.
        choose(111);
        // The removal must name the id that was given out last, so exactly this tip goes.
        EXPECT_EQ(tags.calls.back(), "remove " + std::to_string(tags.ids));
        // The choice toggles, so it is made once more to close the window; the next case then
        // starts with ChangeMe closed.
        choose(111);
    }
}

TEST_F(MenuSupportNewItemTest, TheBriefcaseIsHeardOnceItHasADirectoryUntilTheSupportStops)
{
    support->setRunMode(RunModeFrozen);
    // Stopping takes the support off the directory's list.
    EXPECT_TRUE(briefcase.sinks.empty());
    briefcase.hasDirectory = false;
    support->setRunMode(RunModeOperating);
    EXPECT_TRUE(briefcase.sinks.empty());
    briefcase.hasDirectory = true;
    // The directory has appeared since the start, and a single step is enough for the support to
    // find it.
    steps(1);
    ASSERT_EQ(briefcase.sinks.size(), 1u);
    steps(3);
    // Further steps must not register again, or one purchase would be announced several times.
    EXPECT_EQ(briefcase.sinks.size(), 1u);
    briefcase.tell(PobMessageTypeAdd, PobTypeAvOutfit, false);
    // Shows that the late registration works like one made at the start.
    EXPECT_EQ(tags.calls, std::vector<std::string>{kUseChangeMeTag});
}

// The pilot is a real avatar advising a camera: the view rows and "setView" change its view.
class MenuSupportRealPilotTest : public MenuSupportTest
{
protected:
    void SetUp() override
    {
        PixEnvironment* e = rig.env->environment();
        // The avatar is made before the base SetUp runs, so the host manager and the clock it
        // needs are published here first.
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 1000;
        // The avatar links no sound manager: the rig's makes no sample sources.
        SetSoundManager3(e, nullptr);
        user = std::make_unique<ShownTestAvatar>(e, hosts, kPilotDoid, 2);
        // The rig's sound manager comes back before the support starts, so that the support and
        // the commands have it.
        SetSoundManager3(e, &rig.sounds);
        MenuSupportTest::SetUp();
        PiWobAvatar* avatar = user->avatar;
        rig.commands->setPilotAvatar(avatar);
        // The commands change the view without passing through the rows, so they need the
        // support's marks to keep the rows right.
        rig.commands->setMenuMarks(support->menuMarks());  // as the program wires them
        // The base SetUp started with the simple pilot; this tells the support of the real avatar
        // in its place.
        locatars.change(avatar, kPilotDoid);
        // The avatar returns an untyped pointer for the named interface, so the type of the cast
        // has to match the name that was asked for.
        controls = static_cast<PixAvatarViewControls*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0));
        advisor = static_cast<PixCameraAdvisor*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixCameraAdvisor)), 0));
    }
    void TearDown() override
    {
        // The support, the commands and the marks all let go of the avatar before it is destroyed,
        // and it goes before the base TearDown deletes the environment it was made with.
        locatars.change(&pilot, kPilotDoid);
        rig.commands->setPilotAvatar(&rig.pilot);
        rig.commands->setMenuMarks(&rig.targets);
        user.reset();
        MenuSupportTest::TearDown();
    }
    // Sends a query string through the published action handler, so a test reaches the same
    // commands that a page would.
    void command(const WChar* query)
    {
        PoxHttpQuery q;
        q.setQueryString(query);
        GetGuiManActionFacilitator(rig.env->environment())->performQuery(&q);
    }

    StubDiraMan hosts;
    TestWobClock clock;
    std::unique_ptr<ShownTestAvatar> user;
    PixAvatarViewControls* controls = nullptr;
    PixCameraAdvisor* advisor = nullptr;
    RecordingCameraAdvisable camera;
};

TEST_F(MenuSupportRealPilotTest, TheViewRowsAndSetViewChangeThePilotsViewAndItsMarks)
{
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(advisor, nullptr);
    // The chosen views need a camera that follows the avatar; with one attached the rows can be
    // used.
    advisor->startControllingCamera(&camera, 0);
    support->menuMarks()->refreshViewMarks();
    EXPECT_EQ(markOf(121), u"\u221A");
    EXPECT_FALSE(grayed(122));

    // Rows and view numbers do not run in step: row 122 is view 5, row 123 view 4, row 124 view 2
    // and row 121 view 1.
    const struct
    {
        int row;
        u32 view;
    } rows[] = {{122, 5}, {123, 4}, {124, 2}, {121, 1}};
    for (const auto& r : rows) {
        choose(r.row);
        EXPECT_EQ(controls->avatarView(), r.view) << r.row;
        for (int row = 121; row <= 124; ++row)
            EXPECT_EQ(markOf(row), row == r.row ? u"\u221A" : u"") << r.row << " " << row;
    }

    // "sideways" is no known view, so it leaves the view of the command before it, 2, and row 124
    // stays marked. It has to follow "1stPerson" for this to be seen.
    const struct
    {
        const WChar* query;
        u32 view;
        int marked;
    } commands[] = {{u"action=setView&viewId=body", 5, 122},
                    {u"action=setView&viewId=face", 4, 123},
                    {u"action=setView&viewId=1stPerson", 2, 124},
                    {u"action=setView&viewId=sideways", 2, 124},
                    {u"action=setView&viewId=standard", 1, 121}};
    for (const auto& c : commands) {
        command(c.query);
        // Checks the avatar itself and then the marks, so a mark that moved without the view, or
        // the reverse, is found.
        EXPECT_EQ(controls->avatarView(), c.view) << NarrowText(c.query);
        for (int row = 121; row <= 124; ++row)
            EXPECT_EQ(markOf(row), row == c.marked ? u"\u221A" : u"") << NarrowText(c.query) << " " << row;
    }

    // Without a camera following the avatar the chosen views are greyed.
    advisor->stopControllingCamera(&camera, 0);
    support->menuMarks()->refreshViewMarks();
    // Row 121 is not in this list: the standard view is not one of the views that need a following
    // camera.
    for (int row : {122, 123, 124})
        EXPECT_TRUE(grayed(row)) << row;
}

}  // namespace
