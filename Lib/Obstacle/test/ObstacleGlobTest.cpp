// An obstacle whose `glob` record names a glob file: the file is read through the binary asset
// loader into the obstacle's glob, which stands for its instance and gives the radii; a name
// outside the resource root reads nothing; a record without a file gives the models back.
#include "Obstacle/Obstacle.h"

#include "Asset/PoxBinaryAssetLoader.h"
#include "Editor/NullEditableObjects.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"
#include "Som/SomAssetManager.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleFloor.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "MemFileSystem.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "NarrowText.h"
#include "RecordingPresenceDirectory.h"
#include "RecordingSom.h"
#include "RovivTestTesters.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const Triple kPlace(0.0, 6000000.0, 0.0);

// A glob file of model-less blocks (placeholders) with the given ranges.
std::string GlobFileOf(u32 blocks, const double ranges[4])
{
    u8 buffer[4096];
    u32 size = 0;
    PixGlobWriter* w = GlobMakeInstances();
    w->begin(buffer, sizeof buffer, &size);
    w->setLodRanges(ranges);
    for (u32 i = 0; i < blocks; ++i) {
        PixGlobBlockWriter* b = w->beginBlock();
        b->setWithoutModel(true);
        Mat4Float at;
        at.setIdentity();
        at.setElement(3, 0, static_cast<float>(2 * i));
        b->setJoint(0, at);
        EXPECT_EQ(w->endBlock(), 0u);
    }
    EXPECT_EQ(w->finishGlob(), 0u);
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

// A glob file of one block of the model "lamp.bubl".
std::string LampGlobFile()
{
    u8 buffer[4096];
    u32 size = 0;
    PixGlobWriter* w = GlobMakeInstances();
    w->begin(buffer, sizeof buffer, &size);
    w->setNumBubls(1);
    w->setBublName(0, GetStringId(u"lamp.bubl"));
    PixGlobBlockWriter* b = w->beginBlock();
    b->setBublIndex(0);
    Mat4Float at;
    at.setIdentity();
    b->setJoint(0, at);
    EXPECT_EQ(w->endBlock(), 0u);
    EXPECT_EQ(w->finishGlob(), 0u);
    return std::string(reinterpret_cast<const char*>(buffer), size);
}

struct GlobRig
{
    // Models, when given, come from that factory.
    explicit GlobRig(const WChar* globName, PixSomFactory* models = nullptr, PixWobPresenceDirectory* world = nullptr)
        : rig(&host, 77, ObstacleSob)
    {
        if (world != nullptr)
            SetWobPresenceDirectory(rig.env->environment(), world);
        const double ranges[4] = {10, 20, 40, 300};
        fs.putFile(u"/Resources/globs/park.glob", GlobFileOf(3, ranges));
        fs.putFile(u"/Resources/globs/lamp.glob", LampGlobFile());
        fs.putFile(u"/secret.glob", GlobFileOf(5, ranges));
        if (models != nullptr)
            SetSomAssetManager(models, rig.env->environment());
        loader.owner->setEventQueue(vq.queue());
        loader.owner->setFileSystem(&fs);
        loader.owner->setRoot(u"Resources/");
        loader.owner->setRunMode(RunModeOperating);
        PutBinaryAssetLoader(loader.owner->assetLoader(), rig.env->environment());
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        EXPECT_TRUE(rig.receive(config));
        setGlob(globName);
        rig.obstacle->setPositionAndCarrier(kPlace, 0);
        for (int i = 0; i < 3; ++i)
            host.step();
    }
    void setGlob(const WChar* name)
    {
        ObstacleDasp glob = Arm(47);
        glob.glob.filename = Leaky(name);
        EXPECT_TRUE(rig.receive(glob));
    }
    Obstacle* o() { return rig.obstacle; }

    // Outlives the obstacle, which hands its request back.
    struct Loader
    {
        ~Loader() { owner->deleteMe(); }
        PoxBinaryAssetLoader* owner = NewBinaryAssetLoader();
    };

    VirtualQueue vq;
    MemFileSystem fs;
    Loader loader;
    TwoCopyHost host;
    ObstacleRig rig;
};

TEST(ObstacleGlob, TheFileIsReadAndTheGlobStandsForTheInstance)
{
    GlobRig r(u"globs/park.glob");
    Obstacle* o = r.o();
    Glob* glob = o->glob();
    ASSERT_NE(glob, nullptr);
    EXPECT_TRUE(o->globFileLoaded());
    EXPECT_EQ(glob->numBlocks(), 3u);
    EXPECT_TRUE(o->globReady());
    EXPECT_EQ(std::u16string(glob->name().chars()), u"globs/park.glob");
    // The one instance has no colliding model: the glob is its presence, at the object's place.
    ObstacleTrampoline* t = o->instance(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->collidingModel(), nullptr);
    EXPECT_EQ(t->globPart(), glob);
    EXPECT_EQ(t->obstacletteSelfPresence(), static_cast<PiWobPresence*>(glob));
    Triple at(0, 0, 0);
    t->pose(&at, nullptr);
    EXPECT_EQ(at.y(), kPlace.y());
    // The radii are the glob's: its last range is the view radius.
    Triple centre(0, 0, 0);
    double physics = -1.0;
    double view = -1.0;
    ASSERT_EQ(o->calculatePhysicsAndViewRadius(&centre, &physics, &view, nullptr), 0);
    EXPECT_EQ(view, 300.0);
    EXPECT_EQ(physics, glob->collisionRadius());
    EXPECT_EQ(centre.y(), kPlace.y());
}

// The glob stands for the instance in the world's presence directory too, with its sphere once it
// is ready.
TEST(ObstacleGlob, TheGlobIsTheInstancesEntryInThePresenceDirectory)
{
    for (const WChar* name : {u"globs/park.glob", u"globs/missing.glob"}) {
        SCOPED_TRACE(NarrowText(name));
        RecordingDirectory world;
        {
            GlobRig r(name, nullptr, &world);
            Glob* glob = r.o()->glob();
            ASSERT_NE(glob, nullptr);
            // One entry at a time (each layout refresh makes the instance again), the glob's.
            ASSERT_FALSE(world.live.empty());
            EXPECT_EQ(world.live.size() - world.removed.size(), 1u);
            EXPECT_EQ(world.live.back(), static_cast<PiWobPresence*>(glob));
            if (!r.o()->globReady()) {
                EXPECT_EQ(world.updates, 0) << "no sphere before the glob is ready";
                continue;
            }
            ASSERT_GE(world.updates, 1);
            Triple centre;
            double radius = -1.0;
            glob->presencePositionAt(0, &centre, &radius);
            EXPECT_EQ(world.lastCentre.y(), kPlace.y());
            EXPECT_EQ(world.lastRadius, radius);
            // Once placed it is not placed again at every step, nor is the instance made again.
            const int updates = world.updates;
            ObstacleTrampoline* t = r.o()->instance(0);
            r.host.step();
            r.host.step();
            EXPECT_EQ(world.updates, updates);
            EXPECT_EQ(r.o()->instance(0), t);
        }
        // The obstacle's end takes its entry away.
        EXPECT_EQ(world.removed.size(), world.live.size());
    }
}

// The glob's instance sinks by one floor query from the glob's place, whatever sample points the
// flags name.
TEST(ObstacleGlob, ItsInstanceSinksFromTheGlobsPlace)
{
    RovivTestPlane floor;
    floor.normal = Triple(0, 1, 0);
    floor.offset = kPlace.y() - 4.0;
    RovivTestDirectory world;
    world.shapes.push_back(&floor);
    GlobRig r(u"globs/park.glob", nullptr, &world);
    ASSERT_TRUE(r.o()->globReady());
    ObstacleTrampoline* t = r.o()->instance(0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->globPart(), r.o()->glob());
    for (u32 flags : {u32{ObstacletteSinkPointMidCenter}, u32{ObstacletteSinkPointFrontRight | ObstacletteSinkPointBackLeft}}) {
        SCOPED_TRACE(flags);
        Triple at = kPlace;
        ASSERT_TRUE(t->sinkToFloor(flags, &at));
        // The unit sphere swept down from the glob's place stops 1 m above the floor, 0.001 short.
        EXPECT_NEAR(at.y(), kPlace.y() - 4.0 + 1.0 + 0.001, 1e-6);
        EXPECT_NEAR(at.x(), kPlace.x(), 1e-9);
        EXPECT_NEAR(at.z(), kPlace.z(), 1e-9);
    }
}

TEST(ObstacleGlob, ANameOutsideTheResourceRootReadsNothing)
{
    GlobRig r(u"../secret.glob");
    Obstacle* o = r.o();
    ASSERT_NE(o->glob(), nullptr);
    EXPECT_EQ(o->glob()->numBlocks(), 0u);
}

TEST(ObstacleGlob, UntilTheGlobIsReadyThereAreNoRadii)
{
    GlobRig r(u"globs/missing.glob");
    Obstacle* o = r.o();
    ASSERT_NE(o->glob(), nullptr);
    EXPECT_FALSE(o->globReady());
    EXPECT_EQ(o->glob()->numBlocks(), 0u);
    double physics = -1.0;
    EXPECT_EQ(o->calculatePhysicsAndViewRadius(nullptr, &physics, nullptr, nullptr), 1);
    EXPECT_EQ(physics, -1.0);
    // No model type stands in for the glob, so no spider does either, ready or not.
    EXPECT_EQ(o->configurationSpider(), nullptr);
}

TEST(ObstacleGlob, ARecordWithoutAFileGivesTheInstanceItsCollidingModelBack)
{
    GlobRig r(u"globs/park.glob");
    Obstacle* o = r.o();
    ASSERT_NE(o->glob(), nullptr);
    r.setGlob(u"");
    r.host.step();
    r.host.step();
    EXPECT_EQ(o->glob(), nullptr);
    EXPECT_FALSE(o->globReady());
    ObstacleTrampoline* t = o->instance(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->globPart(), nullptr);
    EXPECT_NE(t->collidingModel(), nullptr);
    // Named again, the same file is read afresh.
    r.setGlob(u"globs/park.glob");
    r.host.step();
    r.host.step();
    ASSERT_NE(o->glob(), nullptr);
    EXPECT_EQ(o->glob()->numBlocks(), 3u);
    EXPECT_EQ(o->instance(0)->globPart(), o->glob());
}

// The `lod` record gives a glob its four ranges (the last its view distance) in place of its
// file's, also when a file is read afterwards; cleared, the glob gets the stock ranges 80, 140,
// 280 and 800.
TEST(ObstacleGlob, TheLodRecordSetsTheGlobsRanges)
{
    GlobRig r(u"globs/park.glob");
    Obstacle* o = r.o();
    ASSERT_NE(o->glob(), nullptr);
    const auto ranges = [o] {
        const double* d = o->glob()->lodRanges();
        return std::vector<double>(d, d + 4);
    };
    const auto view = [o] {
        double v = -1.0;
        EXPECT_EQ(o->calculatePhysicsAndViewRadius(nullptr, nullptr, &v, nullptr), 0);
        return v;
    };
    ASSERT_EQ(ranges(), (std::vector<double>{10, 20, 40, 300}));
    const auto lod = [&r](bool specified, u32 a, u32 b, u32 c, u32 d) {
        ObstacleDasp rec = Arm(41);
        rec.lod = ObstacleDaspLod{specified ? 1u : 0u, a, b, c, d};
        EXPECT_TRUE(r.rig.receive(rec));
        r.host.step();
    };
    lod(true, 15, 25, 35, 45);
    EXPECT_EQ(ranges(), (std::vector<double>{15, 25, 35, 45}));
    EXPECT_EQ(o->glob()->viewDistance(), 45.0);
    EXPECT_EQ(view(), 45.0);
    // Levels by distance: 30 m is level 2, beyond 45 m none is drawn.
    EXPECT_EQ(o->glob()->levelForDistance(30.0), 2u);
    EXPECT_EQ(o->glob()->levelForDistance(46.0), 4u);
    // A file read again keeps the override.
    r.setGlob(u"");
    r.host.step();
    r.setGlob(u"globs/park.glob");
    for (int i = 0; i < 3; ++i)
        r.host.step();
    ASSERT_TRUE(o->globFileLoaded());
    EXPECT_EQ(ranges(), (std::vector<double>{15, 25, 35, 45}));
    lod(false, 15, 25, 35, 45);
    EXPECT_EQ(ranges(), (std::vector<double>{80, 140, 280, 800}));
    EXPECT_EQ(view(), 800.0);
}

// A large record manager holding one loaded file per code; it records what was released.
class HeldLargeRecords final : public PixSwobLargeDaspMan
{
public:
    PixSubthob* subthob() override { return nullptr; }
    void setSwobLargeDaspManUser(PixSwobLargeDaspManUser*) override {}
    void useLargeDaspCode(u32) override {}
    void setDaspCodePrefix(u32) override {}
    void receiveDasp(const SwobLargeDaspManDasp&) override {}
    PixEditableObject* editableObject() override { return nullptr; }
    u32 largeDaspSize(u32 code) override { return code == heldCode ? static_cast<u32>(held.size()) : 0; }
    bool copyLargeDasp(u32 code, u32 offset, void* destination, u32 length) override
    {
        if (code != heldCode || offset + length > held.size())
            return false;
        std::copy_n(held.begin() + offset, length, static_cast<u8*>(destination));
        return true;
    }
    void releaseLargeDasp(u32 code) override { released.push_back(code); }
    void writeLargeDasp(u32, const void*, u32) override {}
    void setUseFileCache(bool) override {}

    u32 heldCode = 3;
    std::vector<u8> held;
    std::vector<u32> released;
};

TEST(ObstacleGlob, MaterialOverridesArriveAsLargeRecordThree)
{
    GlobRig r(u"globs/park.glob");
    Obstacle* o = r.o();
    ASSERT_TRUE(o->globReady());
    HeldLargeRecords records;
    // One model's overrides: the signature, one entry of 2 bytes.
    records.held = {0xCF, 1, 2, 0, 'a', 'b'};
    o->largeDaspUser()->receiveLargeDasp(&records, 3);
    EXPECT_TRUE(o->glob()->hasMaterialOverrides());
    EXPECT_FALSE(o->globOverridesPending());
    EXPECT_EQ(records.released, std::vector<u32>{3});

    // An entry running past the end is refused; the overrides kept stay.
    {
        TestLogCapture log(u"Obstacle");
        records.held = {0xCF, 1, 9, 0, 'a'};
        o->largeDaspUser()->receiveLargeDasp(&records, 3);
        EXPECT_EQ(log.count(u"Obstacle 77: material overrides of 5 bytes refused\n"), 1);
        EXPECT_TRUE(o->glob()->hasMaterialOverrides());
    }
    // Another code is only released.
    records.heldCode = 4;
    o->largeDaspUser()->receiveLargeDasp(&records, 4);
    EXPECT_EQ(records.released, (std::vector<u32>{3, 3, 4}));
}

TEST(ObstacleGlob, OverridesWaitUntilTheGlobIsReady)
{
    GlobRig r(u"globs/missing.glob");
    Obstacle* o = r.o();
    ASSERT_NE(o->glob(), nullptr);
    ASSERT_FALSE(o->globReady());
    HeldLargeRecords records;
    records.held = {0xCF, 1, 2, 0, 'a', 'b'};
    o->largeDaspUser()->receiveLargeDasp(&records, 3);
    EXPECT_TRUE(o->globOverridesPending());
    EXPECT_FALSE(o->glob()->hasMaterialOverrides());
    // The glob's file is found under another name: once it is ready the overrides are applied.
    r.setGlob(u"globs/park.glob");
    for (int i = 0; i < 3 && !o->globReady(); ++i)
        r.host.step();
    ASSERT_TRUE(o->globReady());
    EXPECT_FALSE(o->globOverridesPending());
    EXPECT_TRUE(o->glob()->hasMaterialOverrides());
}

// The entries of the glob's models follow the obstacle's fixed children by name and id once the
// model is ready, and the glob list's version moves the edit version by 65536.
TEST(ObstacleGlob, TheModelsEntriesFollowTheFixedEditableChildren)
{
    RecordingSomFactory models;
    RecordingObstaclettes entries;
    entries.names = {u"Shade", u"Bulb"};
    entries.kinds = {u"shade", u"bulb"};
    GlobRig r(u"globs/lamp.glob", &models);
    ASSERT_NE(r.o()->glob(), nullptr);
    ASSERT_EQ(r.o()->glob()->numBlocks(), 1u);
    RecordingSom* lamp = nullptr;
    for (const auto& m : models.made)
        if (m->modelName == GetStringId(u"lamp.bubl"))
            lamp = m.get();
    ASSERT_NE(lamp, nullptr);

    // Until the model is ready the glob lists nothing.
    PixEditableObject* e = r.o()->editableObject();
    EXPECT_EQ(e->numChildren(), 6u);
    const int before = e->objectWord();
    EXPECT_LT(before, 65536);
    lamp->obstacletteList = &entries;
    lamp->becomeReady();
    ASSERT_EQ(e->numChildren(), 8u);
    EXPECT_EQ(std::u16string(e->childDescription(6)), u"Shade");
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"shade");
    EXPECT_EQ(std::u16string(e->childDescription(7)), u"Bulb");
    EXPECT_EQ(std::u16string(e->childEditableName(7)), u"bulb");
    EXPECT_EQ(e->child(6), GetNullEditableObject());
    EXPECT_EQ(e->child(8), nullptr);
    EXPECT_EQ(std::u16string(e->childEditableName(8)), u"Index Out Of Range");
    EXPECT_EQ(e->objectWord(), before + 65536);
}

}  // namespace
