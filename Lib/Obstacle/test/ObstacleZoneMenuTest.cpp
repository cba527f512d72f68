// An obstacle's activity zone as its people see it: who shows or hides the boundary (a copy asks,
// the source of truth decides), the helper tag after hiding it, the zone's details page, the
// radii after a zone change, and the choices the obstacle adds to the "This Place" menu with the
// real-estate confirmations.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleZoneMenu.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Env/EnvAccessors.h"
#include "Gui/RecordingGuiMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Label/PixLabelHelperTagManager.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"

#include "NamedActivityZone.h"
#include "NarrowText.h"
#include "OutZamtaPageDoubles.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleSysMesgRecorder.h"
#include "RecordingThisPlaces.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The expected log lines, page lines and message arguments below spell this doid out as 4242, so a
// change here has to be made in those texts too.
constexpr u64 kDoid = 4242;
// Doids below 1000000 are administrators.
constexpr u64 kAdministrator = 5;
// The owner and the visitor both lie above the administrators' range, so what they may do depends
// on owning the obstacle, not on a low doid.
constexpr u64 kOwner = 7000001;
constexpr u64 kVisitor = 7000002;

// Keeps the text of each helper tag in order of posting and ignores placing, mode and removal.
// Each tag gets the same handle, 1, so tests can tell tags apart by text and count but not by
// handle.
class Tags final : public PixLabelHelperTagManager
{
public:
    int addHelperTag(const WChar* text) override
    {
        texts.push_back(NarrowText(text));
        return 1;
    }
    void placeHelperTag(int, float, float) override {}
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int, bool) override {}
    std::vector<std::string> texts;
};

using Menu = RecordingGuiMenu;

using Spawner = RecordingPageSpawner;
using Transitions = RecordingTransitions;
using Urls = DoidPageUrls;

using Places = RecordingThisPlaces;

// A source of truth and its clone on one world clock, the clone's pilot asking.
struct ZonePair
{
    // Brings both copies to the same configured state with the owner as pilot. The managers and
    // recorders go into each environment before connect(), and the host's callbacks are in place
    // before the first step runs.
    explicit ZonePair(u32 zoneType, bool carriable = true)
        : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        SetZoneMan(sobZones.zoneMan(), sob.env->environment());
        SetZoneMan(cloneZones.zoneMan(), clone.env->environment());
        // Messages, tags and places are shared by the two copies, so a count taken from them
        // covers both: one entry means one copy acted, once. The zone managers, by contrast, are
        // one per copy.
        for (ObstacleRig* r : {&sob, &clone}) {
            PixEnvironment* e = r->env->environment();
            SetSysMesgSender(e, &messages);
            SetLabelHelperTagManager(e, &tags);
            SetThisPlaceManager(e, &places);
            r->admin.host = &host;
            r->connect();
        }
        host.setSob([this](s64) { sob.obstacle->step(); });
        // What the clone asks for arrives here with its requester, which is how the source of
        // truth can tell an owner's request from a visitor's.
        host.setSobReceiver([this](const TwoCopyRecord& r) { ASSERT_TRUE(sob.receiveDeve(r.requester, r.bytes)); });
        host.setClone([this](s64) { clone.obstacle->step(); },
                      [this](const TwoCopyRecord& r) {
                          // The clone takes in Dasp records; a record of another kind is dropped
                          // here without failing the test.
                          if (r.kind == TwoCopyRecordKind::Dasp) {
                              ASSERT_TRUE(clone.receive(r.bytes));
                          }
                      });
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        ObstacleDasp config = ConfigEmpty();
        config.config.carriable = carriable ? 1 : 0;
        config.config.useActivob = 1;
        // Both copies get the same three records directly, in the same order: owner, config, zone
        // type. The tests therefore start from equal copies and need not wait for the source of
        // truth to send its state over.
        for (ObstacleRig* r : {&sob, &clone}) {
            r->obstacle->setRunMode(RunModeOperating);
            EXPECT_TRUE(r->receive(owner));
            EXPECT_TRUE(r->receive(config));
            EXPECT_TRUE(r->receive(ZoneOfType(zoneType)));
        }
        pilot(kOwner);
        steps(2);
    }
    // Changes who sits at the clone. The admin double's user and the environment's pilotDoid are
    // set together so that the two never name different people; the source of truth's rig is left
    // as it is.
    void pilot(u64 doid)
    {
        clone.admin.user = doid;
        clone.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), doid);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    // Reads the flag from the given copy's own record, so a test can see whether the source of
    // truth and the clone agree.
    u32 shown(ObstacleRig& r) { return r.obstacle->warehouse().activobExtras.showActivobBoundary; }

    // The order of these members matters. The log comes first, so it catches what the rigs write
    // while they are built and set up. The rigs come last, so they are destroyed before the host,
    // zone managers and recorders they point to.
    TestLogCapture log{u"Obstacle"};
    ObstacleSysMesgRecorder messages;
    Tags tags;
    Places places;
    TwoCopyHost host;
    ZoneMan1 sobZones;
    ZoneMan1 cloneZones;
    ObstacleRig sob;
    ObstacleRig clone;
};

TEST(ObstacleZoneBoundary, WhoMayShowOrHideTheBoundary)
{
    struct Case
    {
        const char* what;
        u32 zoneType;
        bool carriable;
        u64 avatar;
        bool may;
    };
    // An avatar of 0 stands for the pilot, who is kOwner here because the pair's constructor chose
    // him. The administrator's row expects a refusal: a low doid does not replace ownership.
    const Case cases[] = {
        {"the owner of a fun spot", 1, true, kOwner, true},
        {"the pilot (0) who owns it", 1, true, 0, true},
        {"the owner of a rented lot", 11, true, kOwner, true},
        {"a visitor", 1, true, kVisitor, false},
        {"an administrator", 1, true, kAdministrator, false},
        {"the owner of a lab zone", 15, true, kOwner, false},
        {"the owner of a zone that is not carried", 1, false, kOwner, false},
    };
    for (const Case& c : cases) {
        ZonePair p(c.zoneType, c.carriable);
        // Without the right zone type on the clone, the check after it would pass or fail for a
        // different zone than the row describes.
        ASSERT_EQ(p.clone.obstacle->zoneType(), static_cast<int>(c.zoneType)) << c.what;
        EXPECT_EQ(p.clone.obstacle->mayToggleBoundary(c.avatar), c.may) << c.what;
    }
}

TEST(ObstacleZoneBoundary, TheOwnersCopyAsksAndTheSourceOfTruthDecides)
{
    ZonePair p(1);
    EXPECT_EQ(p.clone.obstacle->boundaryChoiceText(), std::u16string(u"Show Boundary"));
    // The toggle is made on the clone, and the steps after it give the request time to reach the
    // source of truth and the new flag time to come back.
    p.clone.obstacle->toggleBoundary();
    p.steps(3);
    EXPECT_EQ(p.shown(p.sob), 1u);
    EXPECT_EQ(p.shown(p.clone), 1u);
    EXPECT_EQ(p.clone.obstacle->boundaryChoiceText(), std::u16string(u"Hide Boundary"));
    // Showing posts no helper tag; hiding does, once.
    EXPECT_TRUE(p.tags.texts.empty());
    p.clone.obstacle->toggleBoundary();
    p.steps(3);
    EXPECT_EQ(p.shown(p.sob), 0u);
    EXPECT_EQ(p.shown(p.clone), 0u);
    ASSERT_EQ(p.tags.texts.size(), 1u);
    EXPECT_NE(p.tags.texts[0].find("To show your Fun Spot's boundary, choose This Place > Show Boundary."),
              std::string::npos)
        << p.tags.texts[0];
    // A visitor's request changes nothing.
    p.pilot(kVisitor);
    // The boundary is hidden at this point, so a request that got through would turn the flag to
    // 1.
    p.clone.obstacle->toggleBoundary();
    p.steps(3);
    EXPECT_EQ(p.shown(p.sob), 0u);
}

TEST(ObstacleZoneBoundary, ALabZonesOwnerCannotToggleItsBoundary)
{
    // Same owner and same call as in the test above, with zone type 15 in place of 1. The flag
    // starts at 0, so an accepted toggle would show as 1.
    ZonePair p(15);
    p.clone.obstacle->toggleBoundary();
    p.steps(3);
    EXPECT_EQ(p.shown(p.sob), 0u);
}

struct DetailsServices
{
    // Puts the chosen services into the environment; one passed as false is left unset. Each
    // recorder is cast to its interface first, so the pointer stored is the interface's.
    void into(PixEnvironment* e, bool spawn = true, bool transit = true, bool url = true)
    {
        if (spawn)
            e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        if (transit)
            e->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&transitions));
        if (url)
            e->setVariable(GetStringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&urls));
    }
    Spawner spawner;
    Transitions transitions;
    Urls urls;
};

TEST(ObstacleZoneDetails, OpensThePortableZonesDetailsPageInItsWindow)
{
    // The services are declared before the pair, so they outlive the obstacle whose environment
    // points to them.
    DetailsServices services;
    ZonePair p(1);
    services.into(p.clone.env->environment());
    // A doid of 0 opens no page.
    p.clone.obstacle->openZoneDetails(0);
    EXPECT_TRUE(services.spawner.calls.empty());
    p.clone.obstacle->openZoneDetails(kVisitor);
    // Asking twice opens the page twice: the expected calls and states below hold two equal
    // entries, so nothing is remembered from the first request.
    p.clone.obstacle->openZoneDetails(kVisitor);
    const std::string line = "4242 Zamta_Zone http://pages.test/PortaZoneDetailsUrl/4242 bar";
    EXPECT_EQ(services.spawner.calls, (std::vector<std::string>{line, line}));
    EXPECT_EQ(services.transitions.states, (std::vector<u32>{1, 1}));
    // Any of the three services missing: nothing.
    for (int missing = 0; missing < 3; ++missing) {
        DetailsServices partial;
        ZonePair q(1);
        partial.into(q.clone.env->environment(), missing != 0, missing != 1, missing != 2);
        q.clone.obstacle->openZoneDetails(kVisitor);
        EXPECT_TRUE(partial.spawner.calls.empty()) << missing;
        // The transition recorder must stay empty even when it is the spawner or the url generator
        // that is missing, so no state is changed for a page that cannot open.
        EXPECT_TRUE(partial.transitions.states.empty()) << missing;
    }
}

TEST(ObstacleZoneDetails, RadiiAreComputedAgainOnlyWhenTheZoneMovedMoreThanAMetreOrResized)
{
    ZonePair p(1);
    Obstacle* o = p.sob.obstacle;
    ObstacleDasp configured = Arm(ObstacleZoneCode);
    configured.zone.code = 33;
    configured.zone.properlyConfigured = 1;
    ASSERT_TRUE(p.sob.receive(configured));
    Zone* zone = o->zoneHelper();
    ASSERT_NE(zone, nullptr);
    Triple at;
    zone->position(&at);
    // Shifts the zone by dx from where the last call left it, gives it a square size, tells the
    // obstacle, and returns whether the radii were computed again. The answer comes from the log,
    // where a new line marks a new computation.
    auto recomputed = [&](double dx, double width) {
        at = Triple(at.x() + dx, at.y(), at.z());
        zone->setPos(at);
        zone->setWidthAndLength(width, width);
        zone->rebuildShape();
        // Both counts are taken after the zone has been changed, so what is measured is the direct
        // call below and not anything logged during the change.
        const int told = p.log.count(u"Obstacle::onZoneHelperModified: 4242, zoneHelper 0x");
        const int radii = p.log.count(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 4242");
        o->onZoneHelperModified();
        EXPECT_EQ(p.log.count(u"Obstacle::onZoneHelperModified: 4242, zoneHelper 0x"), told + 1);
        return p.log.count(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 4242") > radii;
    };
    // Sets the starting point, so its result is not checked: later calls are compared with this
    // place and a side of 20.
    recomputed(0.0, 20.0);
    const double radius = zone->boundingRadius();
    ASSERT_GT(radius, 0.0);
    // Exactly 1 m is not a move; the same size is no change.
    EXPECT_FALSE(recomputed(1.0, 20.0));
    EXPECT_FALSE(recomputed(0.0, 20.0));
    // The offsets so far are 0, 1 and 1 m, and this call makes it 2.5 m. That is over a metre
    // whether measured from the last call or from the last computation.
    EXPECT_TRUE(recomputed(1.5, 20.0));
    EXPECT_TRUE(recomputed(0.0, 30.0));
    EXPECT_NE(zone->boundingRadius(), radius);
    // The side of 30 has become the size compared against, so repeating it is no change.
    EXPECT_FALSE(recomputed(0.0, 30.0));
}

// The obstacle's menu choices for the pilot, with its activity-zone root's zone.
struct MenuCase
{
    // The pilot and the root zone are set before the step, so the menu has both when it registers
    // with the place manager. The zone is given to the clone's menu alone.
    explicit MenuCase(u32 zoneType, u64 pilotDoid) : p(zoneType)
    {
        p.pilot(pilotDoid);
        menuFace()->setRootZone(&zone);
        p.steps(1);
    }
    ObstacleZoneMenu* menuFace() { return p.clone.obstacle->zoneMenu(); }
    // Adds the choices to the same recorded menu each time. A test that fills twice must put in a
    // fresh menu first, or the old entries stay in the list.
    std::vector<std::string> fill()
    {
        menuFace()->addThisPlaceMenuItems(&menu, &zone, false);
        return menu.entries();
    }
    ZonePair p;
    NamedActivityZone zone;
    Menu menu;
};

TEST(ObstacleZoneMenu, RegistersOnceWithTheThisPlaceManagerForItsRootZone)
{
    MenuCase m(1, kOwner);
    ASSERT_EQ(m.p.places.added.size(), 1u);
    EXPECT_EQ(m.p.places.added[0].user, static_cast<PixThisPlaceUser*>(m.menuFace()));
    EXPECT_EQ(m.p.places.added[0].priority, 3);
    EXPECT_EQ(m.p.places.added[0].zone, &m.zone);
    m.p.steps(3);
    EXPECT_EQ(m.p.places.added.size(), 1u);
    // Without a root zone nothing registers.
    ZonePair bare(1);
    bare.steps(2);
    EXPECT_TRUE(bare.places.added.empty());
}

TEST(ObstacleZoneMenu, ChoicesByZoneAndPilot)
{
    struct Case
    {
        const char* what;
        u32 zoneType;
        u64 pilot;
        std::vector<std::string> entries;
    };
    // Each expected text is a prefix. An empty one matches whatever the line says, so for {"Show
    // Boundary", ""} the second line is checked for being there, not for its words.
    const Case cases[] = {
        // The time-left line's text is the drop time's own; only its place is checked here.
        {"a fun spot's owner: the boundary and the time left", 1, kOwner, {"Show Boundary", ""}},
        {"a visitor of a fun spot: the time left", 1, kVisitor, {""}},
        {"the tenant of a lot", 11, kOwner, {"Show Boundary", "Relinquish Rental"}},
        {"an administrator on a lot, neither landlord nor tenant", 13, kAdministrator,
         {"Evict Tenant", "Relinquish Rental"}},
        {"a visitor of a lot", 11, kVisitor, {}},
        {"an administrator on a lot that is not rented", 10, kAdministrator, {}},
        {"the owner of a lab zone: no boundary choice, the time left", 15, kOwner, {""}},
    };
    for (const Case& c : cases) {
        MenuCase m(c.zoneType, c.pilot);
        const std::vector<std::string> got = m.fill();
        EXPECT_EQ(got.size(), c.entries.size()) << c.what;
        // Stops at the shorter list, so a wrong number of entries is reported by the check above
        // instead of reading past the end.
        for (size_t i = 0; i < std::min(got.size(), c.entries.size()); ++i)
            EXPECT_EQ(got[i].substr(0, c.entries[i].size()), c.entries[i]) << c.what << ": " << got[i];
    }
}

TEST(ObstacleZoneMenu, NothingForAnotherZoneOrWithoutARoot)
{
    MenuCase m(1, kOwner);
    NamedActivityZone other;
    m.menuFace()->addThisPlaceMenuItems(&m.menu, &other, false);
    EXPECT_TRUE(m.menu.entries().empty());
    m.menuFace()->setRootZone(nullptr);
    m.menuFace()->addThisPlaceMenuItems(&m.menu, &m.zone, false);
    EXPECT_TRUE(m.menu.entries().empty());
    // A choice id of 0 means the menu holds no such choice.
    EXPECT_EQ(m.menuFace()->boundaryChoice(), 0u);
}

TEST(ObstacleZoneMenu, ALabZonesBoundaryIsShownWhenItsMenuIsFilled)
{
    MenuCase m(15, kOwner);
    EXPECT_EQ(m.p.shown(m.p.clone), 0u);
    // No step is run after filling, so the clone sets its own flag at once, without waiting for an
    // answer from the source of truth.
    m.fill();
    EXPECT_EQ(m.p.shown(m.p.clone), 1u);
}

TEST(ObstacleZoneMenu, TheBoundaryChoiceAsksTheSourceOfTruth)
{
    MenuCase m(1, kOwner);
    m.fill();
    // The id is looked up by the entry's text, so the menu has to be filled before a choice can be
    // activated.
    m.menuFace()->activateChoice(&m.menu, m.menu.idOf("Show Boundary"));
    m.p.steps(3);
    EXPECT_EQ(m.p.shown(m.p.sob), 1u);
    // Filled again, the choice hides it.
    m.menu = Menu();
    EXPECT_EQ(m.fill().front(), "Hide Boundary");
    // A destroyed menu forgets its choices.
    m.menuFace()->onMenuDestroyed(&m.menu);
    EXPECT_EQ(m.menuFace()->boundaryChoice(), 0u);
    EXPECT_EQ(m.menuFace()->timeLeftChoice(), 0u);
}

TEST(ObstacleZoneMenu, TheTimeLeftLineReadsThePaidTimeAndGoesWhenNoLongerAFunSpot)
{
    MenuCase m(1, kVisitor);
    m.fill();
    const u32 line = m.menuFace()->timeLeftChoice();
    ASSERT_NE(line, 0u);
    // Not paid yet: the line stays empty.
    m.menuFace()->onMenuOpening(&m.menu);
    EXPECT_EQ(m.menu.texts[line], "");
    // 61 minutes paid on the source of truth; a few steps later the copy has an hour left.
    m.p.sob.obstacle->setRetrieveStep(m.p.host.clock().currentStepNumber + 61 * 1800);
    m.p.steps(3);
    m.menuFace()->onMenuOpening(&m.menu);
    EXPECT_EQ(m.menu.texts[line], "1 hour 0 minutes left");
    // No longer carriable: no fun spot, the line goes.
    ObstacleDasp config = ConfigEmpty();
    config.config.useActivob = 1;
    // The clone alone gets this record and no step follows, so the menu must judge by its own
    // copy's config.
    ASSERT_TRUE(m.p.clone.receive(config));
    m.menuFace()->onMenuOpening(&m.menu);
    EXPECT_EQ(m.menu.removed, (std::vector<u32>{line}));
    EXPECT_EQ(m.menuFace()->timeLeftChoice(), 0u);
    // The choice is already 0, so opening the menu again must not remove the line a second time.
    m.menuFace()->onMenuOpening(&m.menu);
    EXPECT_EQ(m.menu.removed.size(), 1u);
}

TEST(ObstacleZoneMenu, EvictAndRelinquishSendOneConfirmationEach)
{
    MenuCase m(13, kAdministrator);
    m.fill();
    m.menuFace()->activateChoice(&m.menu, m.menu.idOf("Evict Tenant"));
    // The pilot's doid is 5; the lot and the home are both named by the obstacle's own doid.
    const std::u16string args = u"avoid=5&lotdoid=4242&homeavmandoid=4242";
    ASSERT_EQ(m.p.messages.names.size(), 1u);
    EXPECT_EQ(m.p.messages.names[0], u"RealEstateConfirmEviction");
    EXPECT_EQ(m.p.messages.targets[0], kAdministrator);
    EXPECT_EQ(m.p.messages.arguments[0], args);
    EXPECT_EQ(m.p.log.count(u"activateChoice invoking RealEstate evictTenant confirmation dialog for lot 4242, pilot 5"),
              1);
    // Used on the same menu without filling it again, so activating one choice must leave the
    // other's id valid.
    m.menuFace()->activateChoice(&m.menu, m.menu.idOf("Relinquish Rental"));
    ASSERT_EQ(m.p.messages.names.size(), 2u);
    EXPECT_EQ(m.p.messages.names[1], u"RealEstateConfirmRelinquish");
    EXPECT_EQ(m.p.messages.targets[1], kAdministrator);
    EXPECT_EQ(m.p.messages.arguments[1], args);
    EXPECT_EQ(m.p.log.count(u"activateChoice invoking RealEstate relinquish confirmation dialog for lot 4242, pilot 5"),
              1);
    // Nothing else changed: no event went to the source of truth.
    EXPECT_TRUE(m.p.clone.admin.devesSent.empty());
    // An unknown choice does nothing.
    m.menuFace()->activateChoice(&m.menu, 999);
    EXPECT_EQ(m.p.messages.names.size(), 2u);
}

}  // namespace
