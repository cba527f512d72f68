#include "Av3/Avatar3ZoneRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Travel zones as x ranges; the avatar's position by step; what was asked of the service.
struct World final : PixAv3ZoneRulesHost
{
    struct Zone
    {
        // The range is half open: x 100 belongs to a zone 100..200 and not to its neighbour
        // 0..100.
        double from, to;
        u64 doid;
        // With the two defaults, a zone written as just {from, to, doid} is ready and admits the
        // avatar.
        bool ready = true;
        bool admits = true;
    };
    u64 zoneRulesDoid() override { return 42; }
    // The step is ignored: the position a test has set holds for whichever step is asked.
    bool zoneRulesPositionAt(u64, Triple* p) override
    {
        *p = position;
        return true;
    }
    void zoneRulesPlaceAt(u64 step, const Triple& p) override
    {
        // The position moves straight away, so whatever the rules read later in the same check is
        // the place they chose.
        position = p;
        placed.push_back(step);
    }
    void zoneRulesDetachAt(u64 step) override { detached.push_back({step, placed.size()}); }
    Av3TravelZone travelZoneAt(const Triple& p) override
    {
        // The first match in the list wins, and x in no range gives null, which stands for the
        // no-zone. The handle is the address of an element of zones, so it may dangle once zones
        // grows.
        for (const Zone& z : zones)
            if (p.x() >= z.from && p.x() < z.to)
                return &z;
        return nullptr;
    }
    u64 travelZoneDoid(Av3TravelZone zone) override { return static_cast<const Zone*>(zone)->doid; }
    bool hasTravelHelper() override { return helper; }
    bool travelCheckDue() override { return true; }
    bool noZoneOpen() override { return nozoneOpen; }
    bool travelRulesReady(Av3TravelZone zone) override { return static_cast<const Zone*>(zone)->ready; }
    bool travelRulesAdmit(Av3TravelZone zone) override { return static_cast<const Zone*>(zone)->admits; }
    Triple emergencySafePlace() override { return Triple(0, 0, 6000450); }
    void activityZoneCheck(const Triple& p) override
    {
        // Recorded before the callback runs, so the entry keeps the place the avatar had before
        // any ejection made there.
        activityAsked.push_back(p);
        // Calling an empty std::function throws, so tests without an activity zone depend on this
        // condition.
        if (activityZone)
            activityZone();
    }
    bool activityZoneRefuses(const Triple&) override { return false; }
    bool landingRefused(const Triple&) override { return landingRefusedFlag; }
    bool requestGotoDestination(const Triple& p, double) override
    {
        // Coordinates are cut to whole numbers and y is left out: x 55.2 with z 0 becomes
        // "gotoDestination 55,0". The position stays as it is, since the move is the service's to
        // make.
        asked.push_back("gotoDestination " + std::to_string(static_cast<long long>(p.x())) + "," +
                        std::to_string(static_cast<long long>(p.z())));
        return true;
    }
    bool requestGotoSafePlace() override { return ask("gotoSafePlace"); }
    bool requestGotoInitialPlace() override { return ask("gotoInitialPlace"); }
    bool requestGotoPrevPlace() override { return ask("gotoPrevPlace"); }
    void pilotMessage(const Triple&, double, const WChar*, bool question, bool) override
    {
        messages.push_back(question);
    }
    void throttledMessage(const WChar*) override { ++throttled; }
    void cancelPilotMessage() override { ++cancels; }
    void ejectedFromTravelZoneFact(u64 oldZone, u64 newZone) override { facts.push_back({oldZone, newZone}); }
    bool ask(const char* what)
    {
        // Answers true, as if the service had taken the request.
        asked.emplace_back(what);
        return true;
    }

    std::vector<Zone> zones;
    Triple position{0, 0, 0};
    bool helper = true;
    bool nozoneOpen = true;
    bool landingRefusedFlag = false;
    std::vector<u64> placed;
    // The steps of the detachments, each with the number of placements made before it.
    std::vector<std::pair<u64, size_t>> detached;
    std::vector<std::string> asked;
    std::vector<bool> messages;
    int throttled = 0;
    int cancels = 0;
    std::vector<std::pair<u64, u64>> facts;
    std::vector<Triple> activityAsked;
    // What the activity zone at the position does when asked.
    std::function<void()> activityZone;
};

// An ejection of the avatar from where it stands to the point, inside a check at step s.
struct Rig
{
    Rig() : rules(&world) {}
    void ejectAt(u64 s)
    {
        // A check at a spot where nothing refuses opens the ejection's step.
        world.zones.push_back({-1e9, 1e9, 7, true, false});
        rules.check(s);
        world.zones.pop_back();
    }
    // Declared before rules, so the host is built before the rules that point to it and outlives
    // them.
    World world;
    Avatar3ZoneRules rules;
};

TEST(Avatar3ZoneRulesTest, AGoodPositionIsRememberedWhereTheAvatarIsAllowed)
{
    Rig r;
    r.world.zones.push_back({0, 100, 5});
    r.world.position = Triple(10, 0, 0);
    r.rules.check(16);
    EXPECT_TRUE(r.rules.goodSet());
    EXPECT_EQ(r.rules.good().x(), 10);
    // The step is back at 0 once a check has run to its end.
    EXPECT_EQ(r.rules.checkStep(), 0u);
    // Without a helper (a clone) nothing is checked or remembered.
    Rig clone;
    clone.world.helper = false;
    clone.rules.check(16);
    EXPECT_FALSE(clone.rules.goodSet());
}

// A ticketless zone at x 100..200; the avatar was last allowed at x 100 - d.
TEST(Avatar3ZoneRulesTest, NearGoodPositionsAreWalkedBackToAndFarOnesGoThroughTheService)
{
    struct Case
    {
        double distance;
        bool local;
    };
    // 44.7 is still walked back and 44.8 is not, so the limit lies between these two.
    const Case cases[] = {{44.0, true}, {44.7, true}, {44.8, false}, {45.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Rig r;
        r.world.zones.push_back({0, 100, 5});
        r.world.zones.push_back({100, 200, 6, true, false});
        r.world.position = Triple(100 - c.distance, 0, 0);
        // Both zones exist already, but 100 - d lies in the admitting one, so this check makes it
        // the good position.
        r.rules.check(16);
        ASSERT_TRUE(r.rules.goodSet());
        // x 100 is the first point of the ticketless zone, which makes the distance to the good
        // position exactly d.
        r.world.position = Triple(100, 0, 0);
        r.rules.check(32);
        if (c.local) {
            EXPECT_TRUE(r.world.asked.empty());
            // The same expression gave the starting position, so the exact comparison holds.
            EXPECT_EQ(r.world.position.x(), 100 - c.distance);
            EXPECT_EQ(r.world.messages, std::vector<bool>{true}) << "the ticket question";
            // Let go of at the step, before being placed there.
            EXPECT_EQ(r.world.detached, (std::vector<std::pair<u64, size_t>>{{32, 0}}));
        } else {
            EXPECT_TRUE(r.world.detached.empty()) << "left where it stands for the service";
            EXPECT_EQ(r.world.asked, std::vector<std::string>{"gotoDestination " +
                                                              std::to_string(static_cast<long long>(100 - c.distance)) + ",0"});
            EXPECT_TRUE(r.world.messages.empty());
        }
        // One placement either way: the far case makes it beside its request, but with no
        // detachment.
        EXPECT_EQ(r.world.placed, std::vector<u64>{32});
    }
}

TEST(Avatar3ZoneRulesTest, TheSixteenthEjectionInAWindowGoesToTheServiceAndStep301OpensANewWindow)
{
    Rig r;
    r.world.zones.push_back({0, 100, 5});
    r.world.position = Triple(90, 0, 0);
    r.rules.check(1);
    r.world.zones.push_back({100, 200, 6, true, false});
    const u64 start = 1000;
    // Each round is walked back from x 101 to x 90, 11 away and well within the local limit, so
    // the position has to be set again before every check.
    for (u64 k = 0; k < 15; ++k) {
        r.world.position = Triple(101, 0, 0);
        r.rules.check(start + k);
        EXPECT_TRUE(r.world.asked.empty()) << k;
    }
    EXPECT_EQ(r.rules.ejectionCount(), 15u);
    EXPECT_EQ(r.world.messages.size(), 1u) << "a message only with the first retreat";
    r.world.position = Triple(101, 0, 0);
    r.rules.check(start + 15);
    // The sixteenth ejection starts from the same x 101 as the others, so the count alone sends it
    // to the service, with the good position as its target.
    EXPECT_EQ(r.world.asked, std::vector<std::string>{"gotoDestination 90,0"});
    EXPECT_EQ(r.world.cancels, 1);
    // Handing over to the service also clears the count, so later ejections are counted afresh.
    EXPECT_EQ(r.rules.ejectionCount(), 0u);

    Rig w;
    w.world.zones.push_back({0, 100, 5});
    w.world.position = Triple(90, 0, 0);
    w.rules.check(1);
    w.world.zones.push_back({100, 200, 6, true, false});
    w.world.position = Triple(101, 0, 0);
    w.rules.check(1000);
    // The window starts at the first ejection, not at the allowed check at step 1.
    EXPECT_EQ(w.rules.windowStart(), 1000u);
    // Fourteen more ejections, steps 1001 to 1014, bring the count to 15, one short of the
    // service.
    for (u64 s = 1001; s < 1015; ++s) {
        w.world.position = Triple(101, 0, 0);
        w.rules.check(s);
    }
    EXPECT_EQ(w.rules.ejectionCount(), 15u);
    w.world.position = Triple(101, 0, 0);
    w.rules.check(1301);
    // In the old window this would be the sixteenth ejection and go to the service. As 1301 - 1000
    // = 301, it is the first of a new window instead and is handled locally.
    EXPECT_EQ(w.rules.ejectionCount(), 1u) << "301 steps after the window's start";
    EXPECT_EQ(w.rules.windowStart(), 1301u);
    EXPECT_TRUE(w.world.asked.empty());
    // One message for each window's first retreat, at steps 1000 and 1301.
    EXPECT_EQ(w.world.messages.size(), 2u);
}

TEST(Avatar3ZoneRulesTest, TheNoZoneWithNoGoodPositionTakesTheEmergencySafePlace)
{
    Rig r;
    r.world.nozoneOpen = false;
    // No zone has been added, so the lookup gives null and nozoneOpen decides.
    r.world.position = Triple(500, 0, 0);
    r.rules.check(16);
    // The avatar was never allowed anywhere; the emergency place itself has become the good
    // position.
    EXPECT_TRUE(r.rules.goodSet());
    EXPECT_EQ(r.rules.good().z(), 6000450);
    EXPECT_EQ(r.world.asked, std::vector<std::string>{"gotoDestination 0,6000450"});
    EXPECT_EQ(r.world.position.z(), 6000450) << "held at the target until the service moves it";
}

TEST(Avatar3ZoneRulesTest, UndoTheLastTeleportOrGoHome)
{
    // Arriving in a ticketless zone from another zone, with no good position: back where it came from.
    Rig arriving;
    arriving.world.zones.push_back({100, 200, 6, true, false});
    arriving.world.position = Triple(150, 0, 0);
    arriving.rules.check(16);
    EXPECT_EQ(arriving.world.asked, std::vector<std::string>{"gotoPrevPlace"});

    // Losing the ticket inside: the good position was in the zone itself, so home.
    Rig losing;
    losing.world.zones.push_back({100, 200, 6});
    losing.world.position = Triple(150, 0, 0);
    losing.rules.check(16);
    ASSERT_TRUE(losing.rules.goodSet());
    // Changed in place, so the zone keeps its doid and the good position at x 150 now lies in a
    // zone that refuses the avatar.
    losing.world.zones[0].admits = false;
    losing.world.position = Triple(151, 0, 0);
    losing.rules.check(32);
    // The remembered position is dropped, since going back to it would only lead to another
    // refusal.
    EXPECT_FALSE(losing.rules.goodSet());
    // Old and new zone are both 6 because the avatar never left the zone.
    EXPECT_EQ(losing.world.facts, (std::vector<std::pair<u64, u64>>{{6, 6}}));
    EXPECT_EQ(losing.world.asked, std::vector<std::string>{"gotoInitialPlace"});
}

TEST(Avatar3ZoneRulesTest, AZoneWhoseRulesAreNotReadyHoldsTheAvatarAtEveryCheck)
{
    Rig r;
    r.world.zones.push_back({0, 100, 5});
    // The zone would admit the avatar, but that does not let it in while its rules are not ready.
    r.world.zones.push_back({100, 200, 6, false, true});
    r.world.position = Triple(90, 0, 0);
    r.rules.check(16);
    for (u64 s : {32ull, 48ull, 64ull}) {
        r.world.position = Triple(150, 0, 0);
        r.rules.check(s);
        // x 150 is 60 from the good position, beyond the limit for walking back after a refusal,
        // yet the avatar is put back locally: waiting for rules is a hold and asks nothing of the
        // service.
        EXPECT_EQ(r.world.position.x(), 90);
        // A held check leaves its step set, unlike a check that runs to its end and goes back to
        // 0.
        EXPECT_EQ(r.rules.checkStep(), s);
    }
    EXPECT_EQ(r.world.placed, (std::vector<u64>{32, 48, 64}));
    EXPECT_TRUE(r.world.asked.empty());
}

TEST(Avatar3ZoneRulesTest, EjectionsOutsideACheckAreIgnoredAndAFailedLandingGoesToASafePlace)
{
    Rig r;
    Av3Ejection e;
    e.point = Triple(1, 2, 3);
    e.text = u"out";
    // No check is running, so there is no step to place the avatar at and the call has no effect.
    r.rules.eject(e);
    EXPECT_TRUE(r.world.asked.empty());
    EXPECT_TRUE(r.world.placed.empty());

    r.world.landingRefusedFlag = true;
    r.world.zones.push_back({-1e9, 1e9, 7, true, false});
    r.world.position = Triple(0, 0, 0);
    r.rules.check(100);  // no good position: the ticket ejection goes to the service
    ASSERT_EQ(r.world.asked.size(), 1u);
    EXPECT_EQ(r.world.asked[0], "gotoPrevPlace") << "a travel-zone ejection may land in other zones";
}

}  // namespace

// The activity zone where the avatar stands checks it first, at the check's step: an ejection it
// makes is honoured, and the rest of the check sees where it left the avatar.
TEST(Avatar3ZoneRulesTest, TheActivityZoneChecksTheAvatarFirstAndMayEjectIt)
{
    Rig r;
    r.world.zones.push_back({0, 100, 5});
    r.world.position = Triple(10, 0, 0);
    r.rules.check(16);
    ASSERT_EQ(r.world.activityAsked.size(), 1u);
    EXPECT_EQ(r.world.activityAsked[0].x(), 10);
    EXPECT_TRUE(r.world.placed.empty());

    // The callback runs inside the check and calls back into the same rules, which accept the
    // ejection because the check's step is set by then.
    r.world.activityZone = [&] {
        Av3Ejection e;
        e.point = Triple(90, 0, 0);
        e.useEjectionPoint = true;
        e.text = u"System Message: Out.";
        e.textAsGiven = true;
        r.rules.eject(e);
    };
    r.world.position = Triple(30, 0, 0);
    r.rules.check(32);
    ASSERT_EQ(r.world.activityAsked.size(), 2u);
    EXPECT_EQ(r.world.activityAsked[1].x(), 30);
    // Walked back to the good position nearby, with the zone's text for the pilot.
    EXPECT_EQ(r.world.placed, std::vector<u64>{32});
    // The ejection names x 90, but the good position at x 10 is only 20 from where the avatar
    // stood, so it is used instead.
    EXPECT_EQ(r.world.position.x(), 10);
    // A plain text, not the ticket question of a travel zone.
    EXPECT_EQ(r.world.messages, std::vector<bool>{false});
    EXPECT_TRUE(r.world.asked.empty());
    EXPECT_EQ(r.rules.good().x(), 10) << "the good position is where the zone left the avatar";
    EXPECT_EQ(r.rules.checkStep(), 0u);

    // Asked before the travel rules, so also when there are none to check.
    r.world.activityZone = nullptr;
    r.world.helper = false;
    r.rules.check(48);
    EXPECT_EQ(r.world.activityAsked.size(), 3u);
}
