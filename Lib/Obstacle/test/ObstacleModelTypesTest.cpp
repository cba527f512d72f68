// The obstacle's model types: the art helpers' records name the models, the instances of each type
// take its model once loaded, the radii and floor offsets follow from them, and a group's small
// models are merged into one mesh in the obstacle's frame.
#include "Obstacle/Obstacle.h"

#include "Env/EnvAccessors.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "SwobArt/SwobArtHelper.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Daspc/Daspc.h"
#include "Zone/ZoneMan.h"

#include "MemoryVbufFactory.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleGlPicture.h"
#include "RecordingRenderer.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"
#include "RovivTestTesters.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 4711;

// The art helper record of model type t naming a model file.
ObstacleDasp ArtModel(u32 t, const WChar* file)
{
    ObstacleDasp r{};
    r.code = ObstacleArtHelperCode + t;
    r.artHelper.code = 32;
    r.artHelper.header.model.filename = Leaky(file);
    return r;
}

ObstacleDasp TwoTypeGroup(u32 count, bool aggregate)
{
    ObstacleDasp config = StockGroupConfig(count, 9, {}, false);
    config.config.groupStock.numTypes = 2;
    config.config.groupStock.useAggregateMesh = aggregate ? 1 : 0;
    return config;
}

// A source of truth whose models come from the model rig.
struct TypesRig
{
    // prepare puts further services in before the obstacle starts.
    explicit TypesRig(SomLoadRig* models, const std::function<void(PixEnvironment*)>& prepare = {})
        : rig(&host, kDoid, ObstacleSob)
    {
        SetSomAssetManager(models->manager->somFactory(), rig.env->environment());
        if (prepare)
            prepare(rig.env->environment());
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    void placeAt(const Triple& where) { rig.obstacle->setPositionAndCarrier(where, 0); }

    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleModelTypes, InstancesOfEachTypeTakeItsModelOnceLoaded)
{
    SomLoadRig models;
    TypesRig r(&models);
    Obstacle* o = r.rig.obstacle;
    ASSERT_TRUE(r.rig.receive(TwoTypeGroup(6, false)));
    ASSERT_TRUE(r.rig.receive(ArtModel(0, u"blocks.model")));
    ASSERT_TRUE(r.rig.receive(ArtModel(1, u"other.model")));
    r.placeAt(Triple(0, 6000000, 0));
    r.step(2);
    ASSERT_EQ(o->layout().count, 6u);
    // Named, not loaded yet: no instance has a model, the step wants to run again.
    ASSERT_NE(o->modelType(0), nullptr);
    ASSERT_NE(o->modelType(1), nullptr);
    EXPECT_EQ(o->modelType(2), nullptr);
    EXPECT_FALSE(o->modelTypeShown(0));
    EXPECT_EQ(o->instance(0)->collidingModel()->model(), nullptr);
    EXPECT_EQ(o->step(), 1);

    models.settle();
    r.step();
    EXPECT_TRUE(o->modelTypeShown(0));
    EXPECT_TRUE(o->modelTypeShown(1));
    // First instances of the two types: 0 and 3.
    for (u32 i = 0; i < 6; ++i) {
        PixSom* want = o->modelType(i < 3 ? 0 : 1);
        PixSom* got = o->instance(i)->collidingModel()->model();
        ASSERT_NE(got, nullptr) << i;
        EXPECT_EQ(got->name(), want->name()) << i;
        EXPECT_NE(o->instance(i)->collidingModel()->collisionGeometry(), nullptr) << i;
    }
    // The interface query answers the model of a type by index.
    EXPECT_EQ(o->getInterface(InterfaceStringId<PixSom>(), 1), o->modelType(1));
    EXPECT_EQ(o->getInterface(InterfaceStringId<PixSom>(), 3), nullptr);

    // A layout refresh remakes the colliding models; the fresh ones take the loaded model at once.
    // The old model is marked rather than compared by address: a fresh one may reuse its memory.
    constexpr u32 kOldModelMark = 0x5eed;
    o->instance(4)->collidingModel()->setUserValue(kOldModelMark);
    ASSERT_TRUE(r.rig.receive(TwoTypeGroup(6, false)));
    r.step();
    EXPECT_NE(o->instance(4)->collidingModel()->userValue(), kOldModelMark);
    ASSERT_NE(o->instance(4)->collidingModel()->model(), nullptr);
    EXPECT_EQ(o->instance(4)->collidingModel()->model()->name(), o->modelType(1)->name());
}

// The editor's sub-parts: one per instance of a group, killed ones too, and one for a single model.
TEST(ObstacleSubparts, OnePerInstanceOfAGroupAndOneForASingleModel)
{
    SomLoadRig models;
    TypesRig r(&models);
    PixEditableObject* e = r.rig.obstacle->editableObject();
    r.placeAt(Triple(0, 6000000, 0));
    r.step();
    EXPECT_EQ(e->editHint(), 1);
    ObstacleDasp single = ConfigEmpty();
    single.config.groupStatus = 1;
    struct Case
    {
        const char* what;
        ObstacleDasp config;
        int subparts;
    };
    const Case cases[] = {
        {"stock group of 6", StockGroupConfig(6, 9, {}, false), 6},
        {"instance 1 killed", StockGroupConfig(6, 9, {0x02}, false), 6},
        {"stock group of 128", StockGroupConfig(128, 9, {}, false), 128},
        {"single custom", single, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(r.rig.receive(c.config)) << c.what;
        r.step();
        EXPECT_EQ(e->editHint(), c.subparts) << c.what;
    }
}

TEST(ObstacleModelTypes, TheArtHelpersOfTypesNotShownAreHidden)
{
    struct Case
    {
        const char* name;
        u32 status;
        u32 numTypes;
        const WChar* glob;
        bool experience;
        bool hidden[ObstacleMaxModelTypes];
    };
    // A group shows its type count; otherwise one type, none when a glob replaces the model,
    // unless the experience framework is on.
    const Case cases[] = {
        {"group of two types", 2, 2, u"", false, {false, false, true, true}},
        {"group of three types", 2, 3, u"", false, {false, false, false, true}},
        {"group of four types", 2, 4, u"globs/park.glob", false, {false, false, false, false}},
        {"single object", 0, 1, u"", false, {false, true, true, true}},
        {"glob", 0, 1, u"globs/park.glob", false, {true, true, true, true}},
        {"glob with the experience framework", 0, 1, u"globs/park.glob", true, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SomLoadRig models;
        TypesRig r(&models);
        Obstacle* o = r.rig.obstacle;
        ObstacleDasp config = c.status == 2 ? StockGroupConfig(4, 9, {}, false) : ConfigEmpty();
        config.config.groupStock.numTypes = c.numTypes;
        config.config.useExperienceFramework = c.experience ? 1 : 0;
        ASSERT_TRUE(r.rig.receive(config));
        ObstacleDasp glob = Arm(47);
        glob.glob.filename = Leaky(c.glob);
        ASSERT_TRUE(r.rig.receive(glob));
        r.placeAt(Triple(0, 6000000, 0));
        r.step();
        // Told again whenever the obstacle is asked whether it may go operating.
        for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
            o->artHelper(t)->setHidden(!c.hidden[t]);
        o->readyToGoOperating();
        for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
            EXPECT_EQ(o->artHelper(t)->hidden(), c.hidden[t]) << t;
    }
}

// A source of truth and its clone over one host, their models from the model rig; each clone step
// keeps its answer.
struct CopiesRig
{
    explicit CopiesRig(SomLoadRig* models) : sob(&host, 77, ObstacleSob), clone(nullptr, 77, ObstacleClob)
    {
        clone.env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
        for (ObstacleRig* r : {&sob, &clone}) {
            SetSomAssetManager(models->manager->somFactory(), r->env->environment());
            r->connect();
            r->obstacle->setRunMode(RunModeOperating);
        }
        host.setSob([this](s64) { sob.obstacle->step(); });
        host.setClone([this](s64) { cloneAnswer = clone.obstacle->step(); },
                      [this](const TwoCopyRecord& r) { ASSERT_TRUE(clone.receive(r.bytes)); });
    }

    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
    int cloneAnswer = -1;
};

TEST(ObstacleModelTypes, TheSourceOfTruthsModelNameReachesTheClone)
{
    SomLoadRig models;
    CopiesRig r(&models);
    ObstacleRig& sob = r.sob;
    ObstacleRig& clone = r.clone;
    ASSERT_TRUE(sob.receive(TwoTypeGroup(4, false)));
    sob.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
    r.host.step();
    // The editor names type 1's model on the source of truth; its art helper sends the record
    // under the obstacle's code 130.
    sob.obstacle->artHelper(1)->setModelName(GetStringId(u"other.model"));
    r.host.step();
    r.host.step();
    ASSERT_NE(clone.obstacle->modelType(1), nullptr);
    EXPECT_EQ(clone.obstacle->modelType(1)->name(), GetStringId(u"other.model"));
    EXPECT_EQ(clone.obstacle->modelType(0), nullptr);
}

// A clone that has no art records has nothing on its way: once its art helpers settle it stops
// asking to be stepped again. A model named later still reaches it and shows, the clone asking
// for steps only while that model loads.
TEST(ObstacleModelTypes, ACloneWithoutArtRecordsSettlesAndStillShowsALaterModel)
{
    SomLoadRig models;
    CopiesRig r(&models);
    ASSERT_TRUE(r.sob.receive(TwoTypeGroup(4, false)));
    r.sob.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
    for (int i = 0; i < 4; ++i)
        r.host.step();
    Obstacle* o = r.clone.obstacle;
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
        EXPECT_TRUE(o->artHelper(t)->settled()) << t;
    EXPECT_EQ(r.cloneAnswer, 0);
    EXPECT_EQ(o->step(), 0);

    r.sob.obstacle->artHelper(0)->setModelName(GetStringId(u"blocks.model"));
    r.host.step();
    r.host.step();
    ASSERT_NE(o->modelType(0), nullptr);
    EXPECT_EQ(o->modelType(0)->name(), GetStringId(u"blocks.model"));
    EXPECT_EQ(o->step(), 1);  // the model is loading
    models.settle();
    r.host.step();
    EXPECT_TRUE(o->modelTypeShown(0));
    EXPECT_EQ(o->instance(0)->collidingModel()->model(), o->modelType(0));
    r.host.step();
    EXPECT_EQ(r.cloneAnswer, 0);
}

TEST(ObstacleModelTypes, RadiiFailUntilEachTypeIsLoaded)
{
    SomLoadRig models;
    TypesRig r(&models);
    Obstacle* o = r.rig.obstacle;
    ASSERT_TRUE(r.rig.receive(TwoTypeGroup(4, false)));
    ASSERT_TRUE(r.rig.receive(ArtModel(0, u"blocks.model")));
    r.placeAt(Triple(0, 6000000, 0));
    r.step(2);

    Triple centre;
    double physics = 0;
    double view = 0;
    {
        // No instance has its model's collision yet: the first one fails.
        TestLogCapture log;
        EXPECT_EQ(o->calculatePhysicsAndViewRadius(&centre, &physics, &view, nullptr), 1);
        EXPECT_TRUE(log.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 4711: error, "
                            u"collGeometry not ready for 0\n"));
    }
    models.settle();
    r.step();
    {
        // Type 0 loaded; type 1 (instances 2 and 3) has no model named.
        TestLogCapture log;
        EXPECT_EQ(o->calculatePhysicsAndViewRadius(&centre, &physics, &view, nullptr), 1);
        EXPECT_TRUE(log.has(u"Obstacle::calculatePhysicsAndViewRadius: diraType Sob, doid 4711: error, "
                            u"collGeometry not ready for 2\n"));
        // Nothing is on its way for type 1 until a record names its model: no more steps asked.
        EXPECT_EQ(o->step(), 0);
    }
    ASSERT_TRUE(r.rig.receive(ArtModel(1, u"other.model")));
    r.step();
    models.settle();
    r.step(3);
    ASSERT_EQ(o->calculatePhysicsAndViewRadius(&centre, &physics, &view, nullptr), 0);
    // Spread of the instances about their average, plus the largest model geometry radius (view)
    // and the largest collision sphere (physics).
    const ObstacleLayout& layout = o->layout();
    Triple sum(0, 0, 0);
    for (u32 i = 0; i < 4; ++i)
        sum.add(layout.poses[i].position);
    sum.scale(0.25);
    double spread = 0;
    double collision = 0;
    for (u32 i = 0; i < 4; ++i) {
        spread = std::max(spread, Triple::distance(layout.poses[i].position, sum));
        Triple at;
        double radius = 0;
        o->instance(i)->collidingModel()->positionAndRadiusAt(0, &at, &radius);
        collision = std::max(collision, radius);
    }
    const double geometry = std::max(o->modelType(0)->loadedGeometry()->boundingRadius(),
                                     o->modelType(1)->loadedGeometry()->boundingRadius());
    EXPECT_NEAR(centre.x(), sum.x(), 1e-6);
    EXPECT_NEAR(view, spread + geometry, 1e-6);
    EXPECT_GT(collision, 0.0);
    EXPECT_NEAR(physics, spread + collision, 1e-6);
}

// A flat floor at the world's surface.
struct FlatFloor
{
    FlatFloor()
    {
        floor.normal = Triple(0, 1, 0);
        floor.offset = 6000000.0;
        directory.shapes.push_back(&floor);
    }
    RovivTestPlane floor;
    RovivTestDirectory directory;
};

TEST(ObstacleModelTypes, FloorOffsetsSettleOnceTheNamedModelsLoad)
{
    FlatFloor world;
    SomLoadRig models;
    TypesRig r(&models);
    SetWobPresenceDirectory(r.rig.env->environment(), &world.directory);
    Obstacle* o = r.rig.obstacle;
    ObstacleDasp config = TwoTypeGroup(4, false);
    config.config.stickToFloor = 1;
    ASSERT_TRUE(r.rig.receive(config));
    ASSERT_TRUE(r.rig.receive(ArtModel(0, u"blocks.model")));
    ASSERT_TRUE(r.rig.receive(ArtModel(1, u"other.model")));
    o->setPositionAndCarrier(Triple(0, 6000004, 0), 0);
    r.step(3);
    EXPECT_EQ(o->warehouse().config.yOffsets.valid, 0u);

    models.settle();
    r.step(4);
    const ObstacleDaspYOffsets& y = o->warehouse().config.yOffsets;
    ASSERT_EQ(y.valid, 1u);
    EXPECT_EQ(y.yes.numObstacles, 4u);
    // Each model's collision square is 1 m above its origin; the world's probe (a unit sphere swept
    // down from there, 0.001 short) puts the floor 4 + 1 - 1 - 0.001 m below the origin.
    const ObstacleLayout& sunk = o->layout();
    for (u32 j = 0; j < sunk.count; ++j)
        EXPECT_NEAR(sunk.poses[j].position.y(), 6000004.0 - 3.999, 0.03) << j;
}

// How many records of the zone the source of truth has sent.
size_t ZoneRecordsSent(const ObstacleRig& rig)
{
    size_t n = 0;
    for (const std::vector<u8>& bytes : rig.admin.sent) {
        u32 code = 0;
        u32 used = 0;
        if (DaspCodeDemarshal(bytes.data(), static_cast<u32>(bytes.size()), &code, &used) == Ok)
            n += code >> 8 == ObstacleZoneCode ? 1 : 0;
    }
    return n;
}

TEST(ObstacleModelTypes, TheZoneIsSentOnlyOnceTheModelsAndFloorOffsetsAreSettled)
{
    FlatFloor world;
    SomLoadRig models;
    // The zone sends through a content view provider of its own.
    std::unique_ptr<ZoneCvpFactory, void (*)(ZoneCvpFactory*)> cvps(NewZoneCvpFactory(),
                                                                    [](ZoneCvpFactory* f) { f->deleteMe(); });
    ZoneMan1 zones;
    zones.setContentViewProviderFactory(cvps.get());
    TypesRig r(&models, [&](PixEnvironment* env) { SetZoneMan(zones.zoneMan(), env); });
    SetWobPresenceDirectory(r.rig.env->environment(), &world.directory);
    Obstacle* o = r.rig.obstacle;
    ASSERT_NE(o->zoneHelper(), nullptr);
    ObstacleDasp config = TwoTypeGroup(4, false);
    config.config.stickToFloor = 1;
    ASSERT_TRUE(r.rig.receive(config));
    ASSERT_TRUE(r.rig.receive(ArtModel(0, u"blocks.model")));
    o->setPositionAndCarrier(Triple(0, 6000004, 0), 0);
    r.step(3);
    // Neither model is loaded (type 1 has none named).
    EXPECT_FALSE(o->zoneReady());
    models.settle();
    r.step(3);
    EXPECT_FALSE(o->zoneReady()) << "type 1 still has no model";
    EXPECT_EQ(ZoneRecordsSent(r.rig), 0u);
    ASSERT_TRUE(r.rig.receive(ArtModel(1, u"other.model")));
    r.step();
    models.settle();
    r.step(4);
    ASSERT_EQ(o->warehouse().config.yOffsets.valid, 1u);
    EXPECT_TRUE(o->zoneReady());
    EXPECT_GT(ZoneRecordsSent(r.rig), 0u) << "the zone sends its common part once ready";
}

// A shown obstacle (a viewer is there) whose model files hold file at path.
struct ShownModelRig
{
    ShownModelRig(const WChar* path, const std::string& file)
        : r(&models, [this](PixEnvironment* env) { SetViewer(env, &viewer); })
    {
        models.files.putFile(path, file);
    }
    // A single model of its own scale 1.
    static ObstacleDasp Single()
    {
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        return config;
    }

    SomLoadRig models;
    RecordingViewer viewer;
    TypesRig r;
};

// One triangle with a skeleton of n joints in model space below a root. The file's name, parent and
// orientation records start with the model's root; a parent record names joint p as p + 1, 0 for
// none.
std::string JointModel(u32 n, const Triple* positions, const WChar* const* names, const u32* parents)
{
    std::vector<FastOri> oris(n + 1, FastOri::identity());
    return SomWrittenModel([&](PixSomWriter* w) {
        w->setSkeleton(n, positions);
        w->setJointArrays(n + 1, names, parents, oris.data());
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (const Triple& p : {Triple(0, 0, 0), Triple(1, 0, 0), Triple(1, 1, 0)})
            c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}

TEST(ObstacleModelTypes, TheFirstTypesSkeletonGivesItsPoints)
{
    // Two fire points 1.5 m up, the second under a node 0.5 m up.
    static const Triple positions[3] = {{0.2, 1.5, 0}, {0, 0.5, 0}, {-0.2, 1.5, 0}};
    static const WChar* const names[4] = {u"root", u"firenode00", u"mid", u"firenode03"};
    static const u32 parents[4] = {0, 0, 0, 2};
    const std::string torchModel = JointModel(3, positions, names, parents);
    ASSERT_FALSE(torchModel.empty());
    ShownModelRig shown(u"/Resources/torch.model", torchModel);
    SomLoadRig& models = shown.models;
    TypesRig& r = shown.r;
    Obstacle* o = r.rig.obstacle;
    ObstacleDasp config = ShownModelRig::Single();
    config.config.singleCustom.inTorchMode = 1;
    ObstacleDasp torch = Arm(43);
    torch.torch.width = 0.2;
    torch.torch.height = 1.0;
    torch.torch.speed = 1.0;
    for (const ObstacleDasp& rec : {config, torch, ArtModel(0, u"torch.model")})
        ASSERT_TRUE(r.rig.receive(rec));
    r.placeAt(Triple(0, 6000000, 0));
    r.step(2);
    EXPECT_EQ(o->skeletonPoints().firePointCount, 0u);
    EXPECT_EQ(o->flame(0), nullptr);

    models.settle();
    r.step(2);
    ASSERT_EQ(o->skeletonPoints().firePointCount, 2u);
    // The file keeps joint positions on a grid of 0.00093 m.
    for (int c = 0; c < 2; ++c) {
        const Triple& got = o->skeletonPoints().firePoints[c];
        EXPECT_NEAR(got.x(), c == 0 ? 0.2 : -0.2, 0.00093) << c;
        EXPECT_NEAR(got.y(), 1.5, 0.00093) << c;
        EXPECT_NEAR(got.z(), 0.0, 0.00093) << c;
    }
    EXPECT_NE(o->flame(0), nullptr);
    EXPECT_NE(o->flame(1), nullptr);
    EXPECT_EQ(o->flame(2), nullptr);
    r.rig.obstacle->setRunMode(RunModeReboot);
}

// An animation that starts after the model's skeleton was read reads it again for the axes: the
// instance turns about the model's axis (x here), not about the local up.
TEST(ObstacleModelTypes, AnAnimationStartedLaterReadsTheSkeletonsAxes)
{
    static const Triple positions[2] = {{0, 1, 0}, {1, 1, 0}};
    static const WChar* const names[3] = {u"root", u"axis0", u"axis1"};
    static const u32 parents[3] = {0, 0, 0};
    ShownModelRig shown(u"/Resources/axle.model", JointModel(2, positions, names, parents));
    SomLoadRig& models = shown.models;
    TypesRig& r = shown.r;
    Obstacle* o = r.rig.obstacle;
    for (const ObstacleDasp& rec : {ShownModelRig::Single(), ArtModel(0, u"axle.model")})
        ASSERT_TRUE(r.rig.receive(rec));
    r.placeAt(Triple(0, 6000000, 0));
    r.step(2);
    models.settle();
    r.step(2);
    ASSERT_TRUE(o->modelTypeShown(0));
    EXPECT_FALSE(o->skeletonPoints().axesFound) << "no animator wanted yet";

    ObstacleDasp mode = Arm(33);
    mode.animationMode = StaticobAnimator1AnimationModeConstantRotation;
    ObstacleDasp rotation = Arm(36);
    rotation.constantRotation = 10.0;
    for (const ObstacleDasp& rec : {mode, rotation})
        ASSERT_TRUE(r.rig.receive(rec));
    r.step(4);
    EXPECT_TRUE(o->skeletonPoints().axesFound);
    ASSERT_NE(o->animator(0), nullptr);
    ASSERT_EQ(o->instance(0)->boundAnimator(), o->animator(0));
    EXPECT_GT(std::abs(o->animator(0)->angle()), 5.0);
    // Turned about x: x stays, y moves.
    const FastOri& turned = o->animator(0)->currentOrientation();
    Triple x;
    Triple y;
    FastOri::apply(Triple(1, 0, 0), turned, &x);
    FastOri::apply(Triple(0, 1, 0), turned, &y);
    EXPECT_NEAR(Triple::distance(x, Triple(1, 0, 0)), 0.0, 1e-6);
    EXPECT_GT(Triple::distance(y, Triple(0, 1, 0)), 0.05);
    r.rig.obstacle->setRunMode(RunModeReboot);
}

struct AggregateRig
{
    explicit AggregateRig(const ObstacleDasp& config)
        : types(&models, [this](PixEnvironment* env) {
              env->setVariable(GetStringId(u"renVbufFactory"), buffers.owner->asFactory());
              SetViewer(env, &viewer);
          })
    {
        models.manager->setVbufFactory(buffers.owner->asFactory());
        models.manager->setGraphicsEnabled(true);
        o = types.rig.obstacle;
        EXPECT_TRUE(types.rig.receive(config));
        EXPECT_TRUE(types.rig.receive(ArtModel(0, u"blocks.model")));
        EXPECT_TRUE(types.rig.receive(ArtModel(1, u"other.model")));
        types.placeAt(kAt);
        types.step(2);
        // What a drawing asks of the models.
        for (u32 t = 0; t < 2; ++t)
            if (PixSom* som = o->modelType(t))
                som->requestDetail(1.0, 1);
        models.settle();
        types.step(2);
    }
    ~AggregateRig() { o->setRunMode(RunModeReboot); }
    AggregateRig(const AggregateRig&) = delete;
    AggregateRig& operator=(const AggregateRig&) = delete;

    static inline const Triple kAt{3, 6000000, -2};
    MemoryVbufFactory buffers;
    SomLoadRig models;
    RecordingViewer viewer;
    TypesRig types;
    Obstacle* o = nullptr;
};

TEST(ObstacleAggregateMesh, AGroupsModelsMergeInTheObjectsFrame)
{
    AggregateRig a(TwoTypeGroup(5, true));
    Obstacle* o = a.o;
    ASSERT_TRUE(o->modelTypeShown(0));
    ASSERT_NE(o->aggregateMesh(), nullptr);
    // The squares model's first family has 4 vertices and 6 indexes; 5 instances.
    EXPECT_EQ(o->aggregateVertexCount(), 20u);
    Bbuf* bundle = Bbuf::from(o->aggregateMesh());
    ASSERT_EQ(bundle->vbufCount(), 1);
    ASSERT_EQ(bundle->ibufCount(), 1);
    Vbuf* v = bundle->vbuf(0);
    ASSERT_EQ(v->numVertices(), 20);
    const u32 format = v->format();
    EXPECT_EQ(format, 41u);
    const int size = RenVertexSize(format);
    const int positionAt = RenVertexComponentOffset(RenVertexPosition, format);
    // Instance i's copy: the model's corners turned by the instance's orientation, moved to its
    // position, then taken into the obstacle's frame (the obstacle stands unturned at kAt).
    const Triple corners[4] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    const ObstacleLayout& layout = o->layout();
    ASSERT_EQ(layout.count, 5u);
    // Types 0 (instances 0-1) then 1 (instances 2-4), each type's instances in order.
    for (u32 i = 0; i < 5; ++i) {
        for (u32 k = 0; k < 4; ++k) {
            const auto* at = static_cast<const u8*>(v->data()) + static_cast<size_t>(i * 4 + k) * size + positionAt;
            float p[3];
            std::memcpy(p, at, sizeof p);
            Triple want;
            FastOri::apply(corners[k], layout.poses[i].orientation, &want);
            want.add(layout.poses[i].position);
            want.subtract(AggregateRig::kAt);
            EXPECT_NEAR(p[0], want.x(), 1e-3) << i << " " << k;
            EXPECT_NEAR(p[1], want.y(), 1e-3) << i << " " << k;
            EXPECT_NEAR(p[2], want.z(), 1e-3) << i << " " << k;
        }
    }
    // Indexes move by each copy's first vertex.
    EXPECT_EQ(bundle->ibuf(0)->numIndexes(), 30);
    const RenVertexIndex* ix = bundle->ibuf(0)->indexes();
    for (u32 i = 1; i < 5; ++i)
        for (u32 k = 0; k < 6; ++k)
            EXPECT_EQ(ix[i * 6 + k], ix[k] + i * 4) << i << " " << k;
    // The group centre is the average of the instance positions; the radius reaches the farthest.
    Triple sum(0, 0, 0);
    for (u32 i = 0; i < 5; ++i)
        sum.add(layout.poses[i].position);
    sum.scale(0.2);
    EXPECT_NEAR(o->groupCentre().x(), sum.x(), 1e-9);
    EXPECT_NEAR(o->groupCentre().z(), sum.z(), 1e-9);
    double far = 0;
    for (u32 i = 0; i < 5; ++i) {
        Triple d;
        d.setToDifference(layout.poses[i].position, sum);
        far = std::max(far, d.length());
    }
    EXPECT_NEAR(o->groupRadius(), far, 1e-9);
}

TEST(ObstacleAggregateMesh, KilledInstancesAndUnmergedGroupsAddNothing)
{
    struct Case
    {
        const char* what;
        ObstacleDasp config;
        u32 vertices;
    };
    ObstacleDasp killed = StockGroupConfig(5, 9, {0x02}, false);
    killed.config.groupStock.numTypes = 2;
    killed.config.groupStock.useAggregateMesh = 1;
    ObstacleDasp single = ConfigEmpty();
    single.config.groupStatus = 1;
    const Case cases[] = {
        {"instance 1 killed", killed, 16u},
        {"no aggregate flag", TwoTypeGroup(5, false), 0u},
        {"not a group", single, 0u},
    };
    for (const Case& c : cases) {
        AggregateRig a(c.config);
        EXPECT_EQ(a.o->aggregateVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(a.o->aggregateMesh() != nullptr, c.vertices != 0) << c.what;
    }
}

// Far away, a merged group whose first model type has not loaded draws nothing of the group, and
// says why once every 256 steps; with collisions viewed its loaded type's instances draw.
TEST(ObstacleAggregateMesh, AFarGroupWithoutItsFirstModelDrawsNothing)
{
    MemoryVbufFactory buffers;
    SomLoadRig models;
    SceneViewer viewer;
    // The viewer hands its renderer to the obstacle as it starts.
    RecordingRenderer renderer;
    viewer.renderer = &renderer;
    models.manager->setVbufFactory(buffers.owner->asFactory());
    models.manager->setGraphicsEnabled(true);
    TypesRig types(&models, [&](PixEnvironment* env) {
        env->setVariable(GetStringId(u"renVbufFactory"), buffers.owner->asFactory());
        SetViewer(env, &viewer);
    });
    Obstacle* o = types.rig.obstacle;
    ASSERT_TRUE(types.rig.receive(TwoTypeGroup(5, true)));
    ASSERT_TRUE(types.rig.receive(ArtModel(0, u"missing.model")));
    ASSERT_TRUE(types.rig.receive(ArtModel(1, u"other.model")));
    const Triple at(3, 6000000, -2);
    types.placeAt(at);
    types.step(2);
    o->modelType(1)->requestDetail(1.0, 1);
    models.settle();
    types.step(2);
    ASSERT_FALSE(o->modelTypeShown(0));
    ASSERT_TRUE(o->modelTypeShown(1));
    ASSERT_NE(o->aggregateMesh(), nullptr);
    EXPECT_EQ(o->aggregateVertexCount(), 12u);  // type 1's three instances

    renderer.cameraPlaced = true;
    renderer.camera = Triple(at.x(), at.y(), at.z() + 60.0);
    renderer.viewSphere = [](const Triple&, double) { return true; };
    ASSERT_NE(viewer.viewable, nullptr);
    TestLogCapture log(u"Obstacle");
    u8 drawModels = 1;
    for (int s = 0; s < 256; ++s) {
        types.step();
        viewer.viewable->prerender(renderer.camera);
        viewer.viewable->render(&drawModels);
    }
    EXPECT_TRUE(renderer.draws.empty());
    int reasons = 0;
    for (const std::u16string& line : log.messages(3))
        reasons += line.find(u"didn't render because: loadedModels_[0] is false.") != std::u16string::npos;
    EXPECT_EQ(reasons, 1);

    types.rig.env->environment()->setIntegerVariable(GetStringId(u"colView"), 1);
    viewer.viewable->prerender(renderer.camera);
    viewer.viewable->render(&drawModels);
    EXPECT_FALSE(renderer.draws.empty());
    o->setRunMode(RunModeReboot);
}

}  // namespace
