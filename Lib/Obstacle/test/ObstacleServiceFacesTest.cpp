// The obstacle's service faces: the teleport destination beside its bounding sphere (for an
// administrator, or for anyone when it has a sign script) and its subtype.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleServiceFaces.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "HostApi/PiWobPresence.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/HashFunctions.h"
#include "Zone/Zone.h"
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixActivityZone.h"

#include "ObstaclePlacedSingle.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds records to a single obstacle in a test rig and checks what its service faces then answer.
// Two fixtures set the scene: Placed stands the obstacle at kPlace, and IdleObstacle gives it an
// owner, a name and, on request, a zone. A test changes the obstacle through received records,
// setPositionAndCarrier or the host clock, then fetches a face from the obstacle and compares its
// return value and out parameters. Rig and host share that clock, so moving it changes the answers
// that depend on time. Out parameters are often preset to values no right answer has, which shows
// whether the face wrote them.
constexpr u64 kDoid = 81;
// Doids below 1000000 are administrators.
constexpr u64 kAdministrator = 5;
// Also the owner's doid in the later tests. Being above 1000000, it gives the owner no
// administrator rights, so those answers rest on ownership alone.
constexpr u64 kVisitor = 7000002;
// The 6000000 here is in y. The point that stands for nowhere in the activity flag test has it in
// z, so the two can't be confused.
const Triple kPlace(100.0, 6000000.0, -40.0);

// Expected values from the formula worked out independently: k = int(h x 0.0174532925199433 x
// 40.74366543152519 + 0.5) toward zero, sin(k x 2 pi / 256) and sin((k + 64) x 2 pi / 256).
TEST(ObstacleTeleportBeside, MovesAlongTheHeadingThroughTheSineTable)
{
    struct Case
    {
        double heading;
        double x, y, facing;
    };
    // With radius 1.5 the step is 1.5 + 1 = 2.5. Heading 90 gives k = int(64.5) = 64, a sine of 1
    // and a cosine of 0, so x = 10 - 2.5 = 7.5 and y stays 20. Facing is the heading less 180,
    // brought back into range: -90 gives -270, which becomes 90.
    const Case cases[] = {
        {0.0, 10.0, 22.5, -180.0},
        {90.0, 7.5, 20.0, -90.0},
        // -63.5 truncates to -63, not -64.
        {-90.0, 12.49924704674051, 20.06135307130728, 90.0},
        {45.0, 8.232233047033631, 21.76776695296637, -135.0},
        {-180.0, 10.06135307130728, 17.50075295325949, 0.0},
        {200.7, 10.89973759133747, 17.66751800291315, 20.7},
    };
    // The headings are chosen to tell the table from a true sine: at -90 the table is one entry
    // off, so y comes out 0.061 above 20 where an exact cosine would leave it at 20.
    for (const Case& c : cases) {
        Triple p;
        double facing = 0.0;
        ObstacleTeleportBeside(Triple(10.0, 20.0, 30.0), 1.5, c.heading, &p, &facing);
        EXPECT_NEAR(p.x(), c.x, 1e-12) << c.heading;
        EXPECT_NEAR(p.y(), c.y, 1e-12) << c.heading;
        // Compared exactly, because the move is in the x-y plane and z has to come back as it went
        // in.
        EXPECT_EQ(p.z(), 30.0) << c.heading;
        EXPECT_NEAR(facing, c.facing, 1e-12) << c.heading;
    }
}

// The obstacle of these tests, standing at kPlace.
struct Placed : PlacedObstacle
{
    Placed() : PlacedObstacle(kDoid, kPlace) {}
};

TEST(ObstacleServiceFaces, TeleportDestinationForAdministratorsOrASignScript)
{
    Placed o;
    PixTeleportServiceTeleportDestProvider* face = o.destination();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(o.rig.obstacle->instance(0), nullptr);
    Triple c;
    double r = -1.0;
    // The sphere is read first because the expected destination is built from its centre and
    // radius, not from kPlace.
    ASSERT_TRUE(o.rig.obstacle->serviceFaces()->placementSphere(o.host.clock().currentStepNumber, &c, &r));

    Triple p(-1, -1, -1);
    int layer = -1;
    double heading = 0.0;
    // No sign script: a visitor gets no destination, an administrator does.
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 1);
    // A refusal returns 1 and must leave the caller's point as it was; success returns 0.
    EXPECT_TRUE(Triple::equal(p, Triple(-1, -1, -1)));
    ASSERT_EQ(face->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 0);
    // An unturned obstacle: r + 1 along +y from the centre, facing -180.
    EXPECT_NEAR(p.x(), c.x(), 1e-9);
    EXPECT_NEAR(p.y(), c.y() + r + 1.0, 1e-9);
    EXPECT_NEAR(p.z(), c.z(), 1e-9);
    EXPECT_EQ(heading, -180.0);
    EXPECT_EQ(layer, static_cast<int>(o.rig.obstacle->globalLayer()));

    // An empty sign script is none; a named one lets a visitor teleport there.
    o.signScript(u"");
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 1);
    o.signScript(u"signs/board.zs");
    EXPECT_EQ(face->teleportDestination(kVisitor, 0, &p, &layer, &heading), 0);

    // Carried, it stands nowhere.
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.carriable = 1;
    ASSERT_TRUE(o.rig.receive(config));
    // 999 is the carrier. The refusal that follows is for an administrator while the sign script
    // is still set, so being carried outweighs both grounds for a destination.
    o.rig.obstacle->setPositionAndCarrier(kPlace, 999);
    o.host.step();
    EXPECT_EQ(face->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 1);
}

// The possessor updater is told who holds the obstacle: the carrier in force now, and only while
// the obstacle is carriable; and its owner.
TEST(ObstacleServiceFaces, ThePossessorIsTheCarrierInForceNow)
{
    Placed o;
    PixSwobPossessorUpdaterUser* user = o.rig.obstacle->serviceFaces();
    ObstacleDasp owner = Arm(0);
    owner.dStatic.ownerDoid = kVisitor;
    ASSERT_TRUE(o.rig.receive(owner));
    EXPECT_EQ(user->ownerDoid(), kVisitor);
    EXPECT_EQ(user->possessorDoid(), 0u);

    // Carried by 55 from step 5010.
    o.host.clock().currentStepNumber = 5000;
    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = 55;
    // The record holds just the low 12 bits of the step: 5010 - 4096 = 914. The receiver has to
    // find the full step from its own clock, which is why the clock is put at 5000 before the
    // record arrives.
    carried.carriableData.transitionStep = 5010 & 0xFFF;
    ASSERT_TRUE(o.rig.receive(carried));
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.carriable = 1;
    ASSERT_TRUE(o.rig.receive(config));
    struct Case
    {
        s64 now;
        bool carriable;
        u64 possessor;
    };
    // 5009 is one step early and 5010 already counts, so the transition step is inclusive. The
    // last two rows share a step and differ in the carriable flag alone.
    const Case cases[] = {
        {5009, true, 0},
        {5010, true, 55},
        {5400, true, 55},
        {5400, false, 0},
    };
    for (const Case& c : cases) {
        // The configuration is sent again for each row but the carrier record is not. The last
        // row's 0 therefore comes from the flag hiding a carrier that is still on record.
        config.config.carriable = c.carriable ? 1 : 0;
        ASSERT_TRUE(o.rig.receive(config));
        // The clock is moved after the last record and without a host step, so the possessor has
        // to be worked out when it is asked for.
        o.host.clock().currentStepNumber = c.now;
        EXPECT_EQ(user->possessorDoid(), c.possessor) << c.now << " " << c.carriable;
    }
}

TEST(ObstacleServiceFaces, TheActivityFlagStandsAtTheModelsSphereOrNowhere)
{
    Placed o;
    Triple c;
    double r = 0.0;
    ASSERT_TRUE(o.rig.obstacle->serviceFaces()->placementSphere(o.host.clock().currentStepNumber, &c, &r));
    EXPECT_TRUE(Triple::equal(o.rig.obstacle->activityFlag()->position(), c));
    // The flag takes the centre of the model's sphere, which lies near the obstacle's position but
    // need not equal it, hence the tolerance.
    EXPECT_LT(Triple::distance(c, kPlace), 0.01);
    // Carried: nowhere.
    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.carriable = 1;
    ASSERT_TRUE(o.rig.receive(config));
    o.rig.obstacle->setPositionAndCarrier(kPlace, 999);
    o.host.step();
    // Position has no way to report failure, so a carried obstacle answers with this fixed far-off
    // point.
    EXPECT_TRUE(Triple::equal(o.rig.obstacle->activityFlag()->position(), Triple(0, 0, 6000000.0)));
}

TEST(ObstacleServiceFaces, AGroupHasNoPlacementSphere)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, kDoid, ObstacleSob);
    rig.connect();
    // Set up by hand because the obstacle needs a group configuration before it is placed. The
    // host reaches the obstacle's step through this callback, so it must be in place before
    // host.step().
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ASSERT_TRUE(rig.receive(StockGroupConfig(3, 7, {}, false)));
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    // Makes sure an instance exists, so that the refusal below can't be put down to a model that
    // has not been made yet.
    ASSERT_NE(rig.obstacle->instance(0), nullptr);
    Triple p;
    int layer = 0;
    double heading = 0.0;
    EXPECT_EQ(rig.obstacle->serviceFaces()->teleportDestination(kAdministrator, 0, &p, &layer, &heading), 1);
}

TEST(ObstacleServiceFaces, WithoutMusicOrMovieHelperTheSubtypeIsNone)
{
    Placed o;
    // No subtype name, so no subtype face.
    EXPECT_EQ(o.rig.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 0), nullptr);
    // Called directly, the face still answers, with the empty id; it is getInterface that
    // withholds it.
    EXPECT_TRUE(o.rig.obstacle->serviceFaces()->subtypeId() == StringId());
    EXPECT_EQ(o.rig.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 3), nullptr);
}

}  // namespace


namespace {

// A reward id is the hash of the question's UTF-16 text without its terminator, so one changed
// character in an expected question gives another id. Callers cast the int they receive to u32,
// since a hash with its top bit set comes back negative.
u32 RewardIdOf(const char16_t* question)
{
    return StringHashPortable(question, static_cast<int>(std::char_traits<char16_t>::length(question)));
}

// The interface is looked up by its name as a string, so the cast must name the same type as the
// string. A null result is passed on to the caller.
PixWobAutoRepossessable* IdleReturn(ObstacleRig& rig)
{
    return static_cast<PixWobAutoRepossessable*>(
        rig.obstacle->getInterface(GetStringId(u"PixWobAutoRepossessable"), -1));
}

struct IdleObstacle
{
    // The zone type only decides whether a zone record is sent; whether the obstacle uses its zone
    // is set by useActivob in the configuration. A test for a zone in use needs both.
    explicit IdleObstacle(const ObstacleDasp& config, u32 zoneType = 0) : rig(&host, kDoid, ObstacleSob)
    {
        // Goes into the environment before connect(), so that the obstacle finds a zone manager
        // when it is handed the environment.
        SetZoneMan(zones.zoneMan(), rig.env->environment());
        rig.connect();
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kVisitor;
        EXPECT_TRUE(rig.receive(owner));
        EXPECT_TRUE(rig.receive(config));
        if (zoneType != 0) {
            ObstacleDasp r = Arm(ObstacleZoneCode);
            r.zone.code = 34;
            r.zone.common.zoneType = zoneType;
            EXPECT_TRUE(rig.receive(r));
        }
        ObstacleDasp name = Arm(5);
        name.name.name = Leaky(u"Beach");
        EXPECT_TRUE(rig.receive(name));
        host.step();
    }
    PixWobAutoRepossessable* face() { return IdleReturn(rig); }
    // The order of these members matters. The rig is built with the host's address and its
    // environment points at the zone manager, so both are declared before it and are destroyed
    // after it.
    TwoCopyHost host;
    ZoneMan1 zones;
    ObstacleRig rig;
};

// The plain base for these tests; they add flags to it, since an obstacle that isn't carriable
// takes other paths.
ObstacleDasp Carriable()
{
    ObstacleDasp c = ConfigEmpty();
    c.config.carriable = 1;
    return c;
}

TEST(ObstacleIdleReturn, TheRewardByWhatTheObstacleIs)
{
    ObstacleDasp musicSpot = Carriable();
    musicSpot.config.useActivob = 1;
    musicSpot.config.useMusicHelper = 1;
    ObstacleDasp document = Carriable();
    document.config.viewUrlText = Leaky(u"ZamtaDocUrl?id=4");
    struct Case
    {
        const char* what;
        ObstacleDasp config;
        const char16_t* question;
    };
    const Case cases[] = {
        {"a music box in a fun spot", musicSpot, u"MusicBox idle return to inventory (minutes)"},
        {"a document", document, u"ZamtaDoc idle return to inventory (minutes)"},
        {"any other obstacle", Carriable(), u"Obstacle idle return to inventory (minutes)"},
    };
    for (const Case& c : cases) {
        // A new obstacle for each row: the choice of question is kept after the first call, so a
        // shared one would go on giving the first row's answer.
        IdleObstacle o(c.config);
        ASSERT_NE(o.face(), nullptr) << c.what;
        int reward = -1;
        int multiplier = -1;
        o.face()->retrieveParameters(&reward, &multiplier);
        EXPECT_EQ(static_cast<u32>(reward), RewardIdOf(c.question)) << c.what;
        EXPECT_EQ(multiplier, 1800) << c.what;
    }
    // A sign (a sign script outside a zone or kit); the choice is kept once made.
    IdleObstacle sign(Carriable());
    ObstacleDasp script = Arm(46);
    script.signScript.filename = Leaky(u"signs/board.zs");
    ASSERT_TRUE(sign.rig.receive(script));
    int reward = 0;
    int multiplier = 0;
    sign.face()->retrieveParameters(&reward, &multiplier);
    EXPECT_EQ(static_cast<u32>(reward), RewardIdOf(u"Sign idle return to inventory (minutes)"));
    // A record with no filename takes the sign script away again, yet the second call must still
    // give the sign's question.
    ASSERT_TRUE(sign.rig.receive(Arm(46)));
    sign.face()->retrieveParameters(&reward, &multiplier);
    EXPECT_EQ(static_cast<u32>(reward), RewardIdOf(u"Sign idle return to inventory (minutes)"));
}

TEST(ObstacleIdleReturn, ALabZoneWhoseOwnerIsAwayGoesBackAtOnce)
{
    ObstacleDasp lab = Carriable();
    lab.config.useActivob = 1;
    IdleObstacle o(lab, 15);
    // Shows that the zone record arrived, so the 0 below belongs to type 15 and not to an obstacle
    // without a zone.
    ASSERT_EQ(o.rig.obstacle->zoneType(), 15);
    int reward = 0;
    int multiplier = -1;
    o.face()->retrieveParameters(&reward, &multiplier);
    // The wait is the reward's value times the multiplier, so 0 makes it nothing whatever value
    // the reward has.
    EXPECT_EQ(multiplier, 0);
}

TEST(ObstacleIdleReturn, DoesNotSayItTakesPart)
{
    IdleObstacle o(Carriable());
    // Having the face is not the same as taking part: it is handed out, and autoReturnEnabled()
    // still says no.
    ASSERT_NE(o.face(), nullptr);
    EXPECT_FALSE(o.face()->autoReturnEnabled());
}

TEST(ObstacleIdleReturn, TimeLeftByZoneAndPaidTime)
{
    ObstacleDasp spot = Carriable();
    spot.config.useActivob = 1;
    ObstacleDasp fixedSpot = spot;
    fixedSpot.config.carriable = 0;
    struct Case
    {
        const char* what;
        ObstacleDasp config;
        u32 zoneType;
        bool keptAlive;
        u64 now;
        s64 left;  // what the offset of 777 becomes
    };
    const u64 paid = 90000;
    // Paid time runs to 90000, so at 80000 there are 10000 steps left, and at 95000 the answer is
    // 0 and not -5000. Types 10 and 11 get 3600 even when kept alive. A result of 777 means that
    // the offset was left alone.
    const Case cases[] = {
        {"a lot", spot, 11, false, 80000, 3600},
        {"a neighbourhood", spot, 10, true, 80000, 3600},
        {"a fun spot before its paid time ends", spot, 0, false, 80000, 10000},
        {"a fun spot when its paid time ends", spot, 0, false, 90000, 0},
        {"a fun spot after its paid time", spot, 0, false, 95000, 0},
        {"a fun spot kept alive", spot, 0, true, 80000, 777},
        {"a zone that is not carriable", fixedSpot, 0, false, 80000, 777},
        {"no zone", Carriable(), 0, false, 80000, 777},
    };
    for (const Case& c : cases) {
        IdleObstacle o(c.config, c.zoneType);
        ObstacleDasp extras = Arm(37);
        extras.activobExtras.dropPaidThrough = paid;
        ASSERT_TRUE(o.rig.receive(extras)) << c.what;
        // setFlag is the kept-alive switch, and has to be set before the offset is asked for.
        o.face()->setFlag(c.keptAlive ? 1 : 0);
        s64 offset = 777;
        o.face()->negotiatedOffset(c.now, &offset);
        EXPECT_EQ(offset, c.left) << c.what;
    }
}

TEST(ObstacleIdleReturn, BusyPostponeAndKeptAlive)
{
    struct Case
    {
        const char* what;
        bool carriable;
        u32 retain;
        u64 dropped;
        bool busy;
    };
    // An obstacle that can't be carried counts as in use whatever else is set. A carriable one
    // needs both a retain value and a dropped step other than 0.
    const Case cases[] = {
        {"not carriable", false, 0, 0, true},
        {"carriable, not held", true, 0, 5, false},
        {"held but never dropped", true, 1, 0, false},
        {"held since it was dropped", true, 1, 5, true},
    };
    for (const Case& c : cases) {
        ObstacleDasp config = ConfigEmpty();
        config.config.carriable = c.carriable ? 1 : 0;
        IdleObstacle o(config);
        ObstacleDasp retrieve = Arm(9);
        retrieve.retrieve.retain = c.retain;
        retrieve.retrieve.droppedStep = c.dropped;
        ASSERT_TRUE(o.rig.receive(retrieve));
        EXPECT_EQ(o.face()->inUse(), c.busy) << c.what;
    }
    // A lot is kept another 3600 steps; a counted obstacle goes back under its name.
    ObstacleDasp lot = Carriable();
    lot.config.useActivob = 1;
    IdleObstacle rented(lot, 11);
    s64 delay = 0;
    StringId name;
    EXPECT_TRUE(rented.face()->postpone(&delay, &name));
    EXPECT_EQ(delay, 3600);
    ObstacleDasp counted = Carriable();
    counted.config.useDefaultCounting = 1;
    IdleObstacle beach(counted);
    delay = 3600;
    EXPECT_FALSE(beach.face()->postpone(&delay, &name));
    EXPECT_EQ(delay, 3600);
    EXPECT_EQ(std::u16string(name.chars()), u"Beach");
    IdleObstacle plain(Carriable());
    EXPECT_FALSE(plain.face()->postpone(&delay, &name));
    // This obstacle is called Beach too, and name still holds that from the call before. A null
    // name shows that postpone clears it when the obstacle isn't counted.
    EXPECT_TRUE(name.isNull());
    EXPECT_FALSE(plain.face()->flag());
    plain.face()->setFlag(1);
    EXPECT_TRUE(plain.face()->flag());
    plain.face()->setFlag(0);
    EXPECT_FALSE(plain.face()->flag());
}

// An activity zone at the obstacle's place that lets some avatars decorate in it.
struct DecoratedZone final : PixActivityZone
{
    DecoratedZone(u64 zoneDoid, u64 decorator) : doid_(zoneDoid), decorator_(decorator) {}
    u64 doid() override { return doid_; }
    u64 ownerDoid() override { return 1; }
    bool canManipulate(u64 avatar) override { return avatar == decorator_; }
    // Gives an empty name: the terminator is written if there is room for it, and the length
    // returned is 0 on both branches.
    int name(WChar* buffer, u32 size) override { return buffer != nullptr && size > 0 ? (buffer[0] = 0) : 0; }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    u64 doid_;
    u64 decorator_;
};

TEST(ObstacleIdleReturn, InsideAZoneWhereItsOwnerMayDecorateItIsKeptAnHour)
{
    struct Case
    {
        const char* what;
        bool usesZone;  // the obstacle has an activity zone of its own in use
        u64 zoneDoid;   // the zone found at its place
        u64 decorator;  // who may decorate in that zone
        bool postponed;
    };
    // The obstacle's own zone is left out only when the doid matches and useActivob is set; the
    // last row has the doid without the flag and is postponed like a stranger's zone.
    const Case cases[] = {
        {"the owner may decorate there", false, 900, kVisitor, true},
        {"someone else may decorate there", false, 900, kAdministrator, false},
        {"another zone than its own", true, 900, kVisitor, true},
        {"its own zone", true, kDoid, kVisitor, false},
        {"a zone of its doid but none in use", false, kDoid, kVisitor, true},
    };
    for (const Case& c : cases) {
        ObstacleDasp config = Carriable();
        config.config.useActivob = c.usesZone ? 1 : 0;
        IdleObstacle o(config);
        DecoratedZone activity(c.zoneDoid, c.decorator);
        ZoneDouble zone;
        zone.containsFn = [](const Triple&) { return true; };
        zone.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&activity);
        ZoneManDouble found;
        found.zones.push_back(&zone);
        // Replaces the fixture's zone manager after the obstacle is connected, so postpone must
        // look it up in the environment when it is called.
        SetZoneMan(&found, o.rig.env->environment());
        s64 delay = 17;
        StringId name;
        EXPECT_EQ(o.face()->postpone(&delay, &name), c.postponed) << c.what;
        // 17 is a marker: a refusal must leave the delay as the caller set it.
        EXPECT_EQ(delay, c.postponed ? 3600 : 17) << c.what;
        // The doubles are locals that die before o does, so the fixture's manager goes back first;
        // otherwise the rig would be torn down with a dangling pointer in its environment. The
        // checks above are EXPECTs, which carry on after a failure and so still reach this line.
        SetZoneMan(o.zones.zoneMan(), o.rig.env->environment());
    }
}

TEST(ObstacleServiceFaces, TheZonesEnvironmentAndWeatherOnlyWhileNamed)
{
    // A zone helper exists from the start here, so the null faces below are due to the missing
    // names and not to a missing zone.
    IdleObstacle o(Carriable(), 1);
    Zone* zone = o.rig.obstacle->zoneHelper();
    ASSERT_NE(zone, nullptr);
    auto face = [&](const char16_t* name) { return o.rig.obstacle->getInterface(GetStringId(name), 0); };
    EXPECT_EQ(face(u"PiZoneEnvironmentProvider"), nullptr);
    EXPECT_EQ(face(u"PiZoneWeatherProvider"), nullptr);
    ObstacleDasp r = Arm(ObstacleZoneCode);
    r.zone.code = 34;
    r.zone.common.zoneType = 1;
    r.zone.common.zoneWeatherName = Leaky(u"drizzle");
    ASSERT_TRUE(o.rig.receive(r));
    EXPECT_EQ(face(u"PiZoneEnvironmentProvider"), nullptr);
    // The cast picks the provider's part of the Zone, which may lie at another address than the
    // Zone itself.
    EXPECT_EQ(face(u"PiZoneWeatherProvider"), static_cast<PiZoneWeatherProvider*>(zone));
    // r still holds the weather name, so this second record names both the weather and the
    // environment script.
    r.zone.common.zoneEnvControlScript = Leaky(u"env/dusk.zs");
    ASSERT_TRUE(o.rig.receive(r));
    EXPECT_EQ(face(u"PiZoneEnvironmentProvider"), static_cast<PiZoneEnvironmentProvider*>(zone));
}

}  // namespace
