// An obstacle whose `glob` record names a glob file: the file is read through the binary asset
// loader into the obstacle's glob, which stands for its instance and gives the radii; a name
// outside the resource root reads nothing; a record without a file gives the models back.
#include "Obstacle/Obstacle.h"

#include "Asset/PoxBinaryAssetLoader.h"
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/ObstacleTrampoline.h"

#include "MemFileSystem.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>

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

struct GlobRig
{
    explicit GlobRig(const WChar* globName) : rig(&host, 77, ObstacleSob)
    {
        const double ranges[4] = {10, 20, 40, 300};
        fs.putFile(u"/Resources/globs/park.glob", GlobFileOf(3, ranges));
        fs.putFile(u"/secret.glob", GlobFileOf(5, ranges));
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

}  // namespace
