// The "This Place" menu: the zone's own choices, the users' order and the primary claim, the
// parent entry greyed while empty, the choices' effects, users that fault, and the flashing.
#include "Places/ThisPlaceManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gui/InertGuiMenu.h"
#include "NamedActivityZone.h"
#include "Gui/RecordingGuiMenu.h"
#include "NarrowText.h"
#include "OutZamtaPageDoubles.h"
#include "ObjectInOwnDomain.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "TestLogCapture.h"
#include "Url/PoxUrlGenerator.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixActivityZone.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

using Menu = RecordingGuiMenu;

// A user adding one entry named after itself, logging what it is asked and told.
struct User final : PixThisPlaceUser, PixGuiMenuUser
{
    User(const char* n, Lines* l) : name(n), log(l) {}
    void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone*, bool primary) override
    {
        // The star shows which user was passed primary, so a comparison of the entries also checks
        // the outcome of the claims.
        menu->addChoice(NarrowToWide(name + (primary ? "*" : "")).c_str());
    }
    PixGuiMenuUser* thisPlaceMenuUser() override { return this; }
    bool claimsThisPlace(bool* exclusive) override
    {
        // Logged before the fault is thrown, so a user that faults still shows up as having been
        // asked.
        log->push_back("claim " + name);
        // A fault leaves exclusive unwritten and returns nothing, so the caller gets no answer of
        // any kind from this user.
        if (faults)
            throw std::runtime_error("fault");
        *exclusive = exclusiveClaim;
        return claims;
    }
    void activateChoice(PixGuiMenu*, u32 id) override { log->push_back(name + " choice " + std::to_string(id)); }
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu*) override { log->push_back(name + " destroyed"); }
    void onMenuClosed(PixGuiMenu*) override {}
    // Widens char by char, which is correct for ASCII names only.
    static std::u16string NarrowToWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    std::string name;
    Lines* log;
    bool claims = false;
    bool exclusiveClaim = false;
    bool faults = false;
};

using Spawner = RecordingPageSpawner;
using Transitions = RecordingTransitions;
using Urls = DoidPageUrls;

// Gives each test a fresh environment and an operating manager whose menu hangs below one entry of
// parent. The manager pointer serves for set-up and deletion; places is the face through which
// users, zone and menu are handled.
class ThisPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = NewHashingEnvironment();
        manager = NewThisPlaceManager();
        // The environment is set before the switch to Operating, so the manager already has it
        // when it starts.
        manager->setEnvironment(env->environment());
        manager->setRunMode(RunModeOperating);
        places = manager->thisPlaceManager();
        parentEntry = parent.addChoice(u"This Place", 0, 0);
    }
    void TearDown() override
    {
        // The manager was given the environment's pointer, so it goes first.
        manager->deleteMe();
        env->deleteMe();
    }
    // parentEntry tells the manager which entry of parent to grey, colour and flash; the tests
    // read those effects back under the same id.
    void open() { places->menuContents()->fillMenu(&menu, &parent, parentEntry); }

    PoxHashingEnvironment* env = nullptr;
    PoxThisPlaceManager* manager = nullptr;
    PixThisPlaceManager* places = nullptr;
    Menu menu, parent;
    u32 parentEntry = 0;
    NamedActivityZone zone;
    Lines log;
};

// Priority 9 comes before 5, and users of equal priority keep the order in which they were added,
// both when asked and in the menu.
TEST_F(ThisPlaceTest, UsersAreAskedByPriorityAndTheClaimsPickThePrimary)
{
    User older("older5", &log), nine("nine", &log), newer("newer5", &log);
    places->addThisPlaceUser(&older, 5, nullptr);
    places->addThisPlaceUser(&nine, 9, nullptr);
    places->addThisPlaceUser(&newer, 5, nullptr);
    struct Case
    {
        bool olderClaims, olderExclusive;
        Lines asked;
        Lines entries;
    };
    // In the second row all three claim without exclusivity and the last one asked, newer5,
    // becomes primary. In the third, older5 claims exclusively: it beats the earlier claim of nine
    // and ends the asking, so newer5 is never asked, yet it still adds its entry.
    const Case cases[] = {
        {false, false, {"claim nine", "claim older5", "claim newer5"}, {"nine", "older5", "newer5"}},
        {true, false, {"claim nine", "claim older5", "claim newer5"}, {"nine", "older5", "newer5*"}},
        {true, true, {"claim nine", "claim older5"}, {"nine", "older5*", "newer5"}},
    };
    // Nobody claims; everybody claims; the older user of priority 5 claims exclusively.
    for (const Case& c : cases) {
        log.clear();
        older.claims = c.olderClaims;
        older.exclusiveClaim = c.olderExclusive;
        // The other two follow olderClaims but leave exclusiveClaim false, so older5 is the one
        // user that can cut the asking short.
        nine.claims = newer.claims = c.olderClaims;
        open();
        EXPECT_EQ(log, c.asked);
        EXPECT_EQ(menu.entries(), c.entries);
        // A rebuild asks for the claims again, so the log has to be compared before this call.
        places->rebuildMenu();
        EXPECT_EQ(menu.entries(), c.entries) << "a rebuild replaces the entries";
        menu.ids.clear();
    }
    EXPECT_EQ(places->menu(), &menu);
    // Three fills and three rebuilds of the same menu must still leave a single registered menu
    // user.
    EXPECT_EQ(menu.users.size(), 1u);
}

TEST_F(ThisPlaceTest, TheZoneOffersItsInformationAndExitAndTheParentEntryGreysWhenEmpty)
{
    open();
    EXPECT_TRUE(menu.entries().empty());
    places->rebuildMenu();
    EXPECT_TRUE(parent.grayed[parentEntry]);
    // Changing the zone rebuilds the open menu by itself; no rebuildMenu() is needed before the
    // entries are compared.
    places->setZoneOfPilot(&zone);
    EXPECT_EQ(menu.entries(), (Lines{"Info about 'Pier'", "Exit 'Pier'"}));
    EXPECT_FALSE(parent.grayed[parentEntry]);
    // The same zone again does not rebuild.
    menu.removed.clear();
    places->setZoneOfPilot(&zone);
    EXPECT_TRUE(menu.removed.empty());
    // The manager is not told when the zone's own answers change, so this needs an explicit
    // rebuild.
    zone.info = false;
    places->rebuildMenu();
    EXPECT_EQ(menu.entries(), Lines{"Exit 'Pier'"});
    User user("u", &log);
    // Adding a user also refreshes the open menu at once, and its entries come after the zone's.
    places->addThisPlaceUser(&user, 1, &zone);
    EXPECT_EQ(menu.entries(), (Lines{"Exit 'Pier'", "u"}));
    // The user was added with this zone, yet its entry stays when the pilot's zone becomes null;
    // it goes when the user is removed.
    places->setZoneOfPilot(nullptr);
    EXPECT_EQ(menu.entries(), Lines{"u"});
    places->removeThisPlaceUser(&user);
    EXPECT_TRUE(menu.entries().empty());
    EXPECT_TRUE(parent.grayed[parentEntry]);
}

TEST_F(ThisPlaceTest, InformationOpensTheZonePageAndExitLeavesTheZone)
{
    Spawner spawner;
    Transitions transitions;
    Urls urls;
    PixEnvironment* e = env->environment();
    User user("u", &log);
    places->addThisPlaceUser(&user, 1, nullptr);
    places->setZoneOfPilot(&zone);
    open();
    // The ids follow the menu's order: the zone's information, the zone's exit, then the user's
    // entry.
    const u32 info = menu.ids[0], exit = menu.ids[1], own = menu.ids[2];
    // Without the three services nothing opens.
    menu.users[0]->activateChoice(&menu, info);
    EXPECT_TRUE(spawner.calls.empty());
    // Each service is stored as the interface its reader expects, since the environment keeps no
    // type with the pointer.
    e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
    e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
    e->setVariable(StringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
    // Drops whatever the choice made without services has logged, so the final comparison counts
    // the later choices alone.
    log.clear();
    menu.users[0]->activateChoice(&menu, info);
    // Kind 2 changes the page from ZoneDetailsUrl to PortaZoneDetailsUrl; the zone id and the
    // other arguments stay the same.
    zone.kind = 2;
    menu.users[0]->activateChoice(&menu, info);
    EXPECT_EQ(spawner.calls, (Lines{"4321 Zamta_Zone http://pages.test/ZoneDetailsUrl/4321 bar",
                                    "4321 Zamta_Zone http://pages.test/PortaZoneDetailsUrl/4321 bar"}));
    EXPECT_EQ(transitions.states, (std::vector<u32>{OutZamtaClientStateOutZamta, OutZamtaClientStateOutZamta}));
    menu.users[0]->activateChoice(&menu, exit);
    EXPECT_EQ(zone.left, 1);
    menu.users[0]->activateChoice(&menu, own);
    // The information choice is passed on to the users as well as opening the page, hence its two
    // lines here. The exit choice is not passed on, so it leaves no line.
    EXPECT_EQ(log, (Lines{"u choice " + std::to_string(info), "u choice " + std::to_string(info),
                          "u choice " + std::to_string(own)}));
}

TEST_F(ThisPlaceTest, AUserThatFaultsIsDroppedAtTheNextPass)
{
    TestLogCapture capture(u"Places");
    // The faulting user sits in a domain of its own, apart from the one that is kept.
    ObjectInOwnDomain<User> doomed("doomed", &log);
    User kept("kept", &log);
    doomed.object->faults = true;
    // Priority 2 puts the faulting user first, so the claim of kept proves that the asking goes on
    // after a fault.
    places->addThisPlaceUser(doomed.object, 2, nullptr);
    places->addThisPlaceUser(&kept, 1, nullptr);
    open();
    EXPECT_EQ(log, (Lines{"claim doomed", "claim kept"}));
    EXPECT_EQ(menu.entries(), Lines{"kept"});
    // The removal is already logged by the end of the first fill, in which the user also got no
    // entry.
    EXPECT_TRUE(capture.has(u"Removing NULL safepointer from thisPlaceUsers_ list\n"));
    log.clear();
    // The rebuild asks kept alone, so the faulted user really has left the list.
    places->rebuildMenu();
    EXPECT_EQ(log, Lines{"claim kept"});
}

TEST_F(ThisPlaceTest, FlashingIsTheFlashingUsersToStop)
{
    User a("a", &log), b("b", &log);
    open();
    places->setThisPlaceFlashing(&a, true);
    EXPECT_EQ(parent.colours[parentEntry], 0x5C868F);
    EXPECT_EQ(parent.flashing[parentEntry], "rate 10");
    // b did not start the flashing, so its request to stop is ignored and the rate stays at 10.
    places->setThisPlaceFlashing(&b, false);
    EXPECT_EQ(parent.flashing[parentEntry], "rate 10");
    places->setThisPlaceFlashing(&a, false);
    EXPECT_EQ(parent.flashing[parentEntry], "rate 0");
    // Closing the menu stops it.
    places->setThisPlaceFlashing(&a, true);
    places->menuUser()->onMenuClosed(&menu);
    EXPECT_EQ(parent.flashing[parentEntry], "rate 0");
    // So does the end of the flashing user's domain.
    ObjectInOwnDomain<User> doomed("doomed", &log);
    places->setThisPlaceFlashing(doomed.object, true);
    EXPECT_EQ(parent.flashing[parentEntry], "rate 10");
    // No call comes from the user here; the manager has to notice the end of the domain and set
    // the rate back to 0 itself.
    doomed.end();
    EXPECT_EQ(parent.flashing[parentEntry], "rate 0");
}

TEST_F(ThisPlaceTest, ADestroyedMenuIsForgotten)
{
    User user("u", &log);
    places->addThisPlaceUser(&user, 1, nullptr);
    open();
    // Naming the parent is enough: menu() becomes null although the filled menu itself was not
    // passed, and the user is told of the destruction.
    places->menuUser()->onMenuDestroyed(&parent);
    EXPECT_EQ(places->menu(), nullptr);
    EXPECT_EQ(log, (Lines{"claim u", "u destroyed"}));
    // Without a menu a rebuild fills nothing.
    log.clear();
    places->rebuildMenu();
    EXPECT_TRUE(log.empty());
}

}  // namespace
