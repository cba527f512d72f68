/*
 * Tests two ways of getting resource bytes. The resource loader takes references and calls their
 * user back on a two-second tick, which runs only while something is pending; the asset loader
 * answers at once, with data fetched by the caller. Both are registered in an environment and
 * found through it, and the virtual clock decides when ticks happen.
 */
#include "Asset/PoxBinaryAssetLoader.h"
#include "AssetTestSupport.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores each delivery in three parallel lists, so one index describes one callback. The clock
// must be set before the first delivery, as it is read without a null test.
struct RecordingUser final : PixBinaryResourceUser
{
    void onBinaryResource(BinaryResourceReference* ref, const void* data, u32 length) override
    {
        refs.push_back(ref);
        texts.emplace_back(static_cast<const char*>(data), length);
        times.push_back(clock->time());
    }
    PiTimeClock* clock = nullptr;
    std::vector<BinaryResourceReference*> refs;
    std::vector<std::string> texts;
    std::vector<double> times;
};

struct LoaderFixture : ::testing::Test
{
    LoaderFixture()
    {
        env = NewHashingEnvironment();
        user.clock = &vq.clock;
    }
    ~LoaderFixture() override { env->deleteMe(); }
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* env;
    RecordingUser user;
};

TEST_F(LoaderFixture, ResourcesAreDeliveredOnTheTwoSecondTick)
{
    fs.putFile(u"/Resources/here.bin", "payload");
    PixBinaryResourceLoader* l = MakeAndPutBinaryResourceLoader(vq.queue(), &fs, env->environment());
    ASSERT_EQ(GetBinaryResourceLoader(env->environment()), l);
    double t0 = vq.clock.time();
    BinaryResourceReference* here = l->newReference(u"here.bin", &user);
    BinaryResourceReference* later = l->newReference(u"later.bin", &user);
    // Just short of the tick, so nothing may have arrived; the next 0.1 s completes the two
    // seconds counted from the first reference.
    vq.advance(1.9);
    EXPECT_TRUE(user.refs.empty());
    vq.advance(0.1);
    ASSERT_EQ(user.refs.size(), 1u);
    EXPECT_EQ(user.refs[0], here);
    EXPECT_EQ(user.texts[0], "payload");
    EXPECT_NEAR(user.times[0], t0 + 2.0, 1e-9);
    EXPECT_EQ(l->pendingCount(), 1);

    // The missing one keeps waiting, checked every 2 s; once it exists a reload brings it.
    vq.advance(2.0);
    vq.advance(2.0);
    EXPECT_EQ(user.refs.size(), 1u);
    EXPECT_EQ(l->pendingCount(), 1);
    fs.putFile(u"/Resources/later.bin", "late");
    l->reload(u"later.bin");
    vq.advance(2.0);
    ASSERT_EQ(user.refs.size(), 2u);
    EXPECT_EQ(user.refs[1], later);
    EXPECT_EQ(user.texts[1], "late");
    EXPECT_EQ(l->pendingCount(), 0);
    // With nothing pending the tick stops.
    EXPECT_TRUE(vq.queue()->isEmpty());

    // reloadAll delivers every reference again.
    l->reloadAll();
    // The queue was empty, so reloadAll() has to start the tick again. Both references are
    // delivered once more, which takes the count from 2 to 4.
    vq.advance(2.0);
    EXPECT_EQ(user.refs.size(), 4u);
    l->releaseReference(here);
    l->releaseReference(later);
    DeleteBinaryResourceLoader(env->environment());
    EXPECT_EQ(GetBinaryResourceLoader(env->environment()), nullptr);
    EXPECT_TRUE(vq.queue()->isEmpty());
}

TEST_F(LoaderFixture, AssetLoaderHandsOutBytesBelowTheRoot)
{
    fs.putFile(u"/Resources/m/x.dat", "abc");
    fs.putFile(u"/private.dat", "no");
    PoxBinaryAssetLoader* owner = NewBinaryAssetLoader();
    owner->setEventQueue(vq.queue());
    owner->setFileSystem(&fs);
    owner->setRoot(u"Resources/");
    owner->setRunMode(RunModeOperating);
    PutBinaryAssetLoader(owner->assetLoader(), env->environment());
    PixBinaryAssetLoader* l = GetBinaryAssetLoader(env->environment());
    ASSERT_EQ(l, owner->assetLoader());
    // Upper case and a backslash still reach the file stored as m/x.dat below the root. The asset
    // is loaded on return, with no clock movement needed.
    NonPurgableAsset* a = l->getAsset(u"M\\X.dat");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(l->isLoaded(a));
    u32 n = 0;
    const void* bytes = l->getData(a, &n);
    EXPECT_EQ(std::string(static_cast<const char*>(bytes), n), "abc");
    // The file does exist one level above the root, so the null comes from the name and not from a
    // failed lookup.
    EXPECT_EQ(l->getAsset(u"../private.dat"), nullptr);
    l->release(a);
    // Releasing the asset does not evict it: the entry stays cached until the owner goes.
    EXPECT_EQ(owner->manager()->cachedCount(), 1);
    owner->deleteMe();
    EXPECT_EQ(fs.openFiles(), 0);
}

} // namespace
