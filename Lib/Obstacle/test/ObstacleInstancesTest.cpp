// An obstacle's instances: made for each live position of its group at its layout, killed ones
// left out outside kill mode, remade by every layout refresh while further presences survive,
// further presences allocated up to slot 127, and their removal.
#include "Obstacle/Obstacle.h"

#include "Collision/CollisionModelGeometryInstance.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleFloor.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Som/Som1.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingPresenceDirectory.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

const Triple kPlace(0.0, 6000000.0, 0.0);

struct MarkerOwner final : PixSubthobUser
{
    void* queryInterface(const StringId& name, s32) override
    {
        ++asked;
        return name == GetStringId(u"MarkerFace") ? this : nullptr;
    }
    int asked = 0;
};

struct InstanceRig
{
    explicit InstanceRig(u64 doid, u32 count, std::vector<u8> kills, bool killMode = false)
        : rig(&host, doid, ObstacleSob)
    {
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        const ObstacleDasp config = StockGroupConfig(count, 321, std::move(kills), killMode);
        EXPECT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        host.step();
        host.step();
    }
    Obstacle* o() { return rig.obstacle; }

    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleInstances, OneCollidingModelPerLiveInstanceAtItsLayoutPose)
{
    TestLogCapture log(u"Obstacle");
    InstanceRig r(77, 5, {0x04});
    Obstacle* o = r.o();
    ASSERT_EQ(o->layout().count, 5u);
    for (u32 j = 0; j < 5; ++j) {
        ObstacleTrampoline* t = o->instance(j);
        if (j == 2) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr) << j;
        ASSERT_NE(t->collidingModel(), nullptr);
        EXPECT_NE(t->obstacletteSelfPresence(), nullptr);
        Triple p;
        t->pose(&p, nullptr);
        EXPECT_TRUE(Triple::equal(p, o->layout().poses[j].position)) << j;
        EXPECT_TRUE(Triple::equal(t->sunkPosition(), o->layout().poses[j].position));
        // Spread over the 30 m square about the object.
        EXPECT_LE(std::fabs(p.x() - kPlace.x()), 15.0);
        EXPECT_LE(std::fabs(p.z() - kPlace.z()), 15.0);
        EXPECT_EQ(t->ownerDoid(), 0u);
        // What the instance does not answer, the obstacle does.
        EXPECT_EQ(t->queryInterface(InterfaceStringId<PixObstacletteManager>(), 0), o->obstacletteManager());
    }
    EXPECT_GE(log.count(u"Obstacle::createObstacleTrampolineByIndex, doid 77, instance "), 4);
    EXPECT_EQ(log.count(u"Obstacle::createObstacleTrampolineByIndex, doid 77, instance 2\n"), 0);
    EXPECT_EQ(o->obstacletteManager()->obstacletteCount(), 5u);
}

TEST(ObstacleInstances, KillModeKeepsKilledInstancesShown)
{
    InstanceRig r(77, 5, {0x04}, true);
    EXPECT_NE(r.o()->instance(2), nullptr);
}

TEST(ObstacleInstances, LayoutRefreshRemakesInstancesAndKeepsFurtherPresences)
{
    InstanceRig r(77, 5, {});
    Obstacle* o = r.o();
    MarkerOwner marker;
    PixObstaclette* further = o->obstacletteManager()->addFurtherPresence(&marker);
    ASSERT_NE(further, nullptr);
    EXPECT_EQ(further->obstacletteIndex(), 5u);
    EXPECT_EQ(o->presenceCount(), 6u);
    EXPECT_EQ(o->obstacletteManager()->obstacletteCount(), 6u);
    // A further presence first offers queries to its owner.
    EXPECT_EQ(further->queryInterface(GetStringId(u"MarkerFace"), 0), &marker);
    EXPECT_EQ(marker.asked, 1);

    TestLogCapture log(u"Obstacle");
    const Triple moved(40.0, 6000000.0, 0.0);
    o->setPositionAndCarrier(moved, 0);
    r.host.step();
    r.host.step();
    // Every wanted instance was made again, the further presence was not.
    EXPECT_EQ(log.count(u"Obstacle::createObstacleTrampolineByIndex, doid 77, instance "), 5);
    EXPECT_EQ(o->instance(5), further);
    EXPECT_EQ(o->presenceCount(), 6u);
    Triple p;
    o->instance(0)->pose(&p, nullptr);
    EXPECT_NEAR(p.x(), 40.0, 15.0);

    // Removing the last further presence drops the trailing empty slots from the count.
    further->removeObstaclette();
    EXPECT_EQ(o->instance(5), nullptr);
    EXPECT_EQ(o->presenceCount(), 5u);
    EXPECT_EQ(o->obstacletteManager()->obstacletteCount(), 5u);
}

TEST(ObstacleInstances, FurtherPresencesRunOutAfterSlot127)
{
    // The log names the low 32 bits of the doid.
    InstanceRig r(0x100000009ull, 5, {});
    Obstacle* o = r.o();
    MarkerOwner marker;
    for (u32 i = 5; i < 128; ++i) {
        PixObstaclette* f = o->obstacletteManager()->addFurtherPresence(&marker);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->obstacletteIndex(), i);
    }
    EXPECT_EQ(o->presenceCount(), 128u);
    TestLogCapture log(u"Obstacle");
    EXPECT_EQ(o->obstacletteManager()->addFurtherPresence(&marker), nullptr);
    EXPECT_TRUE(log.has(u"Obstacle (9) ran out of obstaclettes to allocate.\n"));

    // A slot freed in the middle is taken again; the count stays.
    o->instance(60)->removeObstaclette();
    EXPECT_EQ(o->presenceCount(), 128u);
    PixObstaclette* again = o->obstacletteManager()->addFurtherPresence(&marker);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->obstacletteIndex(), 60u);
}

TEST(ObstacleInstances, WithoutACollidingModelTheRovivSourceOnlyLogs)
{
    InstanceRig r(77, 1, {});
    ObstacleTrampoline* t = r.o()->instance(0);
    ASSERT_NE(t, nullptr);
    PixSwobCollidingModel* model = t->collidingModel();
    t->setCollidingModel(nullptr);
    TestLogCapture log(u"Obstacle");
    t->setRovivPosVelOriAveSource(nullptr);
    t->setRovivPosVelOriAveSource(nullptr);
    EXPECT_EQ(log.count(u"ObstacleTrampoline::setRovivPosVelOriAveSource doid 77 index 0 called on tramp with no "
                        u"collidingModel_\n"),
              2);
    EXPECT_EQ(log.count(u"bug 34762 - ObstacleTrampoline::setRovivPosVelOriAveSource, doid_ = 77"), 2);
    t->setCollidingModel(model);
}

TEST(ObstacleInstances, RadiiNeedLoadedCollisionAndAVisibleObject)
{
    InstanceRig r(77, 5, {0x04});
    TestLogCapture log(u"Obstacle");
    Triple centre(-1, -1, -1);
    double physics = -1.0;
    EXPECT_EQ(r.o()->calculatePhysicsAndViewRadius(&centre, &physics, nullptr, nullptr), 1);
    EXPECT_TRUE(log.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 77: numObs 5,0 numTypes 1\n"));
    // The instances' collision is not loaded (E4) before the missing model type is reached.
    EXPECT_TRUE(log.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 77: error, collGeometry not "
                        u"ready for 0\n"));
    EXPECT_EQ(physics, -1.0);
    EXPECT_TRUE(Triple::equal(centre, Triple(-1, -1, -1)));

    // The centre of the live instances: the layout's positions without the killed one.
    Triple c;
    ASSERT_EQ(r.o()->centerOfInstances(&c), 0);
    double x = 0.0;
    for (u32 j : {0u, 1u, 3u, 4u})
        x += r.o()->layout().poses[j].position.x();
    EXPECT_NEAR(c.x(), x / 4.0, 1e-9);

    // Carried and hidden: not visible.
    ObstacleDasp config = ConfigEmpty();
    config.config.carriable = 1;
    ASSERT_TRUE(r.rig.receive(config));
    r.o()->setPositionAndCarrier(kPlace, 999);
    r.host.step();
    TestLogCapture hidden(u"Obstacle");
    EXPECT_EQ(r.o()->calculatePhysicsAndViewRadius(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(hidden.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 77: error, not visible\n"));
}

TEST(ObstacleInstances, FarAboveTheFloorTheSourceOfTruthFirstMovesOntoIt)
{
    struct Case
    {
        double height;
        bool moved;
    } cases[] = {{25.0, true}, {15.0, false}};
    for (const Case& c : cases) {
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        RovivTestPlane ground;
        ground.offset = 6000000.0;
        RovivTestDirectory world;
        world.shapes.push_back(&ground);
        SetWobPresenceDirectory(rig.env->environment(), &world);
        rig.connect();
        host.setSob([&](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.stickToFloor = 1;
        ASSERT_TRUE(rig.receive(config));
        const Triple above(0.0, 6000000.0 + c.height, 0.0);
        rig.obstacle->setPositionAndCarrier(above, 0);
        host.step();
        host.step();
        // The floor query is a unit sphere swept down: it stops 1 m (and 0.001) above the plane.
        const double expected = c.moved ? 6000000.0 + 1.001 : above.y();
        EXPECT_NEAR(rig.obstacle->position().y(), expected, 2 * 2048.0 / (1 << 21)) << c.height;
        // The instance has no model yet: the offsets stay unsettled.
        EXPECT_EQ(rig.obstacle->warehouse().config.yOffsets.valid, 0u);
    }
}

TEST(ObstacleInstances, EntriesInThePresenceDirectory)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, 77, ObstacleSob);
    RecordingDirectory world;
    SetWobPresenceDirectory(rig.env->environment(), &world);
    rig.connect();
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ObstacleDasp config = StockGroupConfig(3, 5, {}, false);
    config.config.carriable = 1;
    ASSERT_TRUE(rig.receive(config));
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    // One entry per instance, for its presence; no sphere while its model is not ready.
    ASSERT_EQ(world.live.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_NE(rig.obstacle->instance(i), nullptr);
        EXPECT_EQ(world.live[i], rig.obstacle->instance(i)->obstacletteSelfPresence());
    }
    EXPECT_EQ(world.updates, 0);
    host.step();
    EXPECT_EQ(world.live.size(), 3u);

    // Carried and hidden: every entry goes.
    rig.obstacle->setPositionAndCarrier(kPlace, 999);
    host.step();
    host.step();
    EXPECT_EQ(world.removed.size(), 3u);

    // Put down again, then gone from the world: no entry is left behind for the models it frees.
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    ASSERT_EQ(world.live.size(), 6u);
    rig.obstacle->deleteMe();
    rig.obstacle = nullptr;
    EXPECT_EQ(world.removed.size(), 6u);
}

TEST(ObstacleInstances, ARefusedEntryIsAskedForAgainEvery128StepsAtTheDoidsPhase)
{
    // The world outlives the obstacle, which leaves it at its end.
    RecordingDirectory world;
    world.refuse = true;
    TwoCopyHost host;
    ObstacleRig rig(&host, 77, ObstacleSob);
    SetWobPresenceDirectory(rig.env->environment(), &world);
    rig.connect();
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ASSERT_TRUE(rig.receive(StockGroupConfig(3, 5, {}, false)));
    rig.obstacle->setPositionAndCarrier(kPlace, 0);
    host.step();
    host.step();
    ASSERT_GE(world.refused, 3);
    world.refuse = false;
    // Nothing flags a refresh now: the entries come at the step whose low 7 bits are the doid's.
    int phaseSteps = 0;
    for (int i = 0; i < 260; ++i) {
        host.step();
        const s64 now = rig.obstacle->contentVp()->currentStepNumber();
        if (((static_cast<u64>(now) ^ 77u) & 0x7Fu) != 0) {
            if (phaseSteps == 0) {
                EXPECT_TRUE(world.live.empty()) << now;
            }
            continue;
        }
        ++phaseSteps;
        EXPECT_EQ(world.live.size(), 3u) << now;
    }
    EXPECT_EQ(phaseSteps, 2);
    EXPECT_EQ(world.live.size(), 3u) << "placed once";
}

// Terrain rising 0.1 m per metre of x through the world's surface at 6,000,000 m.
struct SlopedWorld
{
    SlopedWorld()
    {
        slope.normal = Triple(-0.1, 1.0, 0.0);
        slope.normal.normalize();
        slope.offset = Triple::dotProduct(slope.normal, Triple(0, 6000000, 0));
        world.shapes.push_back(&slope);
    }
    RovivTestPlane slope;
    RovivTestDirectory world;
};

// With useFloorNormal each instance stands upright on the floor under it (a slope here); without,
// it keeps the object's up.
TEST(ObstacleInstances, WithTheFloorNormalEachInstanceStandsUprightOnTheSlope)
{
    SlopedWorld sloped;
    RovivTestPlane& slope = sloped.slope;
    RovivTestDirectory& world = sloped.world;
    for (bool floorNormal : {true, false}) {
        SCOPED_TRACE(floorNormal);
        TwoCopyHost host;
        ObstacleRig rig(&host, 77, ObstacleSob);
        SetWobPresenceDirectory(rig.env->environment(), &world);
        rig.connect();
        host.setSob([&](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = StockGroupConfig(4, 9, {}, false);
        config.config.useFloorNormal = floorNormal ? 1 : 0;
        ASSERT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(Triple(0, 6000005, 0), 0);
        host.step();
        host.step();
        const ObstacleLayout& layout = rig.obstacle->layout();
        ASSERT_EQ(layout.count, 4u);
        for (u32 i = 0; i < 4; ++i) {
            Triple up;
            FastOri::apply(Triple(0, 1, 0), layout.poses[i].orientation, &up);
            const Triple expected = floorNormal ? slope.normal : Triple(0, 1, 0);
            EXPECT_LT(Triple::distance(up, expected), 1e-6) << i;
        }
    }
}

// A further presence a script added sinks to the floor once it was placed: its owner hears where,
// and the radii are computed again for it.
TEST(ObstacleInstances, APendingSinkOfAFurtherPresenceLandsOnTheSlope)
{
    struct Owner final : PixSubthobUser, PixObstacleSinkInfoOwner
    {
        void* queryInterface(const StringId& name, s32) override
        {
            return name == InterfaceStringId<PixObstacleSinkInfoOwner>() ? static_cast<PixObstacleSinkInfoOwner*>(this)
                                                                         : nullptr;
        }
        void onSinkToGroundComplete(PixObstaclette* sunk, const ObstacleSinkInfo& info) override
        {
            heard.emplace_back(sunk, info.newPos);
        }
        std::vector<std::pair<PixObstaclette*, Triple>> heard;
    };
    SlopedWorld sloped;
    Owner owner;
    TwoCopyHost host;
    ObstacleRig rig(&host, 77, ObstacleSob);
    SetWobPresenceDirectory(rig.env->environment(), &sloped.world);
    rig.connect();
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);
    ASSERT_TRUE(rig.receive(StockGroupConfig(1, 9, {}, false)));
    rig.obstacle->setPositionAndCarrier(Triple(0, 6000005, 0), 0);
    host.step();
    PixObstaclette* post = rig.obstacle->obstacletteManager()->addFurtherPresence(&owner);
    ASSERT_NE(post, nullptr);
    auto* t = static_cast<ObstacleTrampoline*>(post);
    // Asked before it has a position: it waits.
    post->requestSinkToFloor(true, ObstacletteSinkPointMidCenter);
    host.step();
    EXPECT_TRUE(t->sinkPending());
    EXPECT_TRUE(owner.heard.empty());

    const Triple at(3.0, 6000004.0, 0.0);
    post->setPosition(at, FastOri::identity());
    TestLogCapture log(u"Obstacle");
    host.step();
    EXPECT_FALSE(t->sinkPending());
    ASSERT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0].first, post);
    // The unit sphere swept down from its origin along the world's up, 0.001 short of the plane.
    Triple up = at;
    up.normalize();
    const double e = (Triple::dotProduct(sloped.slope.normal, at) - sloped.slope.offset - 1.0) /
                         Triple::dotProduct(sloped.slope.normal, up) -
                     0.001;
    Triple expected = at;
    expected.subtractScaled(up, e);
    EXPECT_LT(Triple::distance(owner.heard[0].second, expected), 1e-6);
    EXPECT_LT(Triple::distance(t->sunkPosition(), expected), 1e-6);
    // The sink had the radii computed again.
    EXPECT_GE(log.count(u"Obstacle::calculatePhysicsAndViewRadius"), 1);
    host.step();
    EXPECT_EQ(owner.heard.size(), 1u) << "sunk once";
}

TEST(ObstacleInstances, FloorOffsetsOnASlopeReachTheClone)
{
    SlopedWorld sloped;
    RovivTestPlane& slope = sloped.slope;
    RovivTestDirectory& world = sloped.world;
    SomLoadRig models;

    TwoCopyHost host;
    ObstacleRig sob(&host, 77, ObstacleSob);
    ObstacleRig clone(nullptr, 77, ObstacleClob);
    clone.env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
    for (ObstacleRig* r : {&sob, &clone}) {
        SetWobPresenceDirectory(r->env->environment(), &world);
        r->connect();
        r->obstacle->setRunMode(RunModeOperating);
    }
    host.setSob([&](s64) { sob.obstacle->step(); });
    host.setClone([&](s64) { clone.obstacle->step(); },
                  [&](const TwoCopyRecord& r) { ASSERT_TRUE(clone.receive(r.bytes)); });
    ObstacleDasp config = StockGroupConfig(4, 9, {}, false);
    config.config.stickToFloor = 1;
    ASSERT_TRUE(sob.receive(config));
    // 5 m above the floor's level at the origin (not so far that it is first put on it).
    sob.obstacle->setPositionAndCarrier(Triple(0, 6000005, 0), 0);
    host.step();
    // Not settled while the instances have no model.
    EXPECT_EQ(sob.obstacle->warehouse().config.yOffsets.valid, 0u);
    const ObstacleLayout flat = sob.obstacle->layout();
    ASSERT_EQ(flat.count, 4u);

    // Each instance gets the squares model (collision square 1 m above its origin).
    std::vector<PixSom*> soms;
    for (u32 i = 0; i < 4; ++i) {
        PixSom* som = models.manager->somFactory()->makeSom(GetStringId(u"blocks.model"));
        PixCollisionGeometry* geometry = MakeCollisionModelGeometryInstance(som);
        ObstacleTrampoline* t = sob.obstacle->instance(i);
        ASSERT_NE(t, nullptr);
        t->setModelObject(som);
        t->collidingModel()->setCollisionGeometry(geometry);
        geometry->unlockGeometry();  // the maker's lock; the model keeps its own
        soms.push_back(som);
    }
    models.settle();
    // The loaded geometry stands where its instance does.
    for (u32 i = 0; i < 4; ++i)
        sob.obstacle->instance(i)->collidingModel()->setFixedPose(flat.poses[i].position, flat.poses[i].orientation);
    for (int i = 0; i < 4; ++i)
        host.step();

    const ObstacleDaspYOffsets& y = sob.obstacle->warehouse().config.yOffsets;
    ASSERT_EQ(y.valid, 1u);
    EXPECT_EQ(y.yes.numObstacles, 4u);
    EXPECT_EQ(clone.obstacle->warehouse().config.yOffsets.valid, 1u);
    // Instance j sinks by the floor below its model's bottom (1 m up), found by the world's probe,
    // a unit sphere swept down (0.001 short): t = (n . s - d - 1) / (n . up) - 0.001.
    const ObstacleLayout& sunk = clone.obstacle->layout();
    ASSERT_EQ(sunk.count, 4u);
    for (u32 j = 0; j < 4; ++j) {
        Triple sample = flat.poses[j].position;
        sample.incY(1.0);
        const double e = (Triple::dotProduct(slope.normal, sample) - slope.offset - 1.0) /
                             Triple::dotProduct(slope.normal, Triple(0, 1, 0)) -
                         0.001;
        // On the record's grids: 0.019 m for the range ends, a thousandth of the range between.
        EXPECT_NEAR(sunk.poses[j].position.y(), flat.poses[j].position.y() - e, 0.03) << j;
        EXPECT_NEAR(sunk.poses[j].position.x(), flat.poses[j].position.x(), 1e-3) << j;
    }
    for (PixSom* som : soms)
        som->releaseSom();
}

}  // namespace
