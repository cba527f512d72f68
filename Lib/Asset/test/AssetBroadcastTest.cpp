// The asset managers' broadcaster listeners: each reacts to its message, ignores the others and
// leaves the broadcaster when stopped.
#include "Asset/AssetBroadcast.h"
#include "Asset/PoAssetManager2.h"
#include "Asset/PoxBinaryAssetLoader.h"
#include "Asset/PoxNonPurgableAssetManager.h"
#include "AssetTestSupport.h"
#include "Broadcast/PoxBroadcaster1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class BroadcastFixture : public ::testing::Test
{
protected:
    BroadcastFixture()
    {
        FidEnableFidsInThread();
        broadcaster = NewBroadcaster1();
        broadcaster->setRunMode(RunModeOperating);
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(BroadcasterEnvName, broadcaster, true);
    }
    ~BroadcastFixture() override
    {
        broadcaster->setRunMode(RunModeFrozen);
        henv->deleteMe();
    }
    void send(const WChar* text) { broadcaster->broadcastMessage(BroadcastTextWord(text), 0); }

    PoxBroadcaster1* broadcaster;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    VirtualQueue vq;
    MemFileSystem fs;
};

TEST(BroadcastTextWordTest, DistinctTextsGiveDistinctWords)
{
    EXPECT_EQ(BroadcastTextWord(u"reloadAssets"), BroadcastTextWord(u"reloadAssets"));
    EXPECT_NE(BroadcastTextWord(u"reloadAssets"), BroadcastTextWord(u"purgeCachedAssets"));
    EXPECT_NE(BroadcastTextWord(u"reloadAssets"), BroadcastTextWord(u"reloadassets"));
}

TEST_F(BroadcastFixture, AssetManager2ReloadsOnReloadAssetsOnly)
{
    RecordingLoader loader;
    PoAssetManager2* m = NewAssetManager2();
    m->setEventQueue(vq.queue());
    m->setFileSystem(&fs);
    m->setEnvironment(env);
    m->setMaxMemory(1000000);
    m->setRunMode(3);
    fs.putFile(u"/a.bin", "aaaa");
    loader.sizes[u"a.bin"] = 4;
    PiAsset2* a = m->newAsset();
    a->setName(u"a.bin");
    a->setLoader(&loader);
    a->start();
    PiAsset2* missing = m->newAsset();
    missing->setName(u"missing.bin");
    missing->setLoader(&loader);
    missing->start();
    vq.advance(11.0);
    m->reloadTick();
    ASSERT_EQ(a->actualState(), AssetStateLoaded);
    ASSERT_EQ(missing->actualState(), AssetStateClosedWithError);
    ASSERT_EQ(missing->retryWait(), 100.0);

    for (const WChar* other : {u"purgeCachedAssets", u"hostManTerminateAllFids", u"reloadassets"})
        send(other);
    EXPECT_EQ(a->actualState(), AssetStateLoaded);
    EXPECT_TRUE(fs.invalidated().empty());
    EXPECT_EQ(missing->retryWait(), 100.0);

    send(u"reloadAssets");
    ASSERT_EQ(fs.invalidated().size(), 1u);
    EXPECT_EQ(fs.invalidated()[0], u"/Resources");
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    EXPECT_EQ(loader.purged.back(), u"a.bin");
    EXPECT_EQ(a->timeWaited(), m->waitInterval());
    EXPECT_EQ(a->retryWait(), 0.0);
    EXPECT_EQ(missing->retryWait(), 0.0);
    // The next tick asks the purged asset to load again.
    size_t loads = loader.loaded.size();
    m->reloadTick();
    EXPECT_EQ(a->actualState(), AssetStateLoaded);
    EXPECT_EQ(loader.loaded.size(), loads + 1);

    // Stopped, the manager no longer listens.
    m->setRunMode(1);
    send(u"reloadAssets");
    EXPECT_EQ(fs.invalidated().size(), 1u);
    a->deleteMe();
    missing->deleteMe();
    m->deleteMe();
}

class CountingLoader final : public PiNonPurgableAssetLoader
{
public:
    int convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length) override
    {
        *length = chain->chainLength();
        *data = std::malloc(*length + 1);
        chain->copyChainData(0, *data, *length);
        TbufChainDelete(chain, __FILE__, __LINE__);
        return 0;
    }
    void freeData(void* data, u32) override { std::free(data); }
};

TEST_F(BroadcastFixture, NonPurgableManagerPurgesItsCacheOnPurgeCachedAssetsOnly)
{
    CountingLoader loader;
    PoxNonPurgableAssetManager* m = NewNonPurgableAssetManager();
    m->setEventQueue(vq.queue());
    m->setFileSystem(&fs);
    m->setRoot(u"Resources/", false);
    m->setAssetLoader(&loader);
    m->setCheckExtensions(false);
    m->setEnvironment(env);
    m->setRunMode(RunModeOperating);
    fs.putFile(u"/Resources/kept.bin", "k");
    fs.putFile(u"/Resources/cached.bin", "c");
    unsigned fid = FidActiveFidId();
    NonPurgableAsset* kept = m->getAsset(u"kept.bin", fid);
    m->getAsset(u"cached.bin", fid)->releaseAsset(fid);
    ASSERT_EQ(m->cachedCount(), 1);

    TestLogCapture log{u"Asset"};
    send(u"reloadAssets");
    send(u"somethingElse");
    EXPECT_EQ(m->cachedCount(), 1);
    EXPECT_EQ(log.count(u"purgeNonReferencedCache begin"), 0);

    send(u"purgeCachedAssets");
    EXPECT_EQ(m->cachedCount(), 0);
    EXPECT_EQ(log.count(u" (1) Not purged: kept.bin (1 refs)"), 1);
    EXPECT_EQ(log.count(u"NonPurgableAssetManager::purgeNonReferencedCache end\n"), 1);
    EXPECT_EQ(kept->state(), NonPurgableAssetLoaded);

    // Stopped, it no longer listens.
    m->setRunMode(RunModeFrozen);
    send(u"purgeCachedAssets");
    EXPECT_EQ(log.count(u"purgeNonReferencedCache begin"), 1);
    m->deleteMe();
}

struct Delivered final : PixBinaryResourceUser
{
    void onBinaryResource(BinaryResourceReference*, const void* data, u32 length) override
    {
        texts.emplace_back(static_cast<const char*>(data), length);
    }
    std::vector<std::string> texts;
};

TEST_F(BroadcastFixture, ResourceLoaderReloadsOnAnyMessage)
{
    fs.putFile(u"/Resources/r.bin", "one");
    PoxBinaryAssetLoader* owner = NewBinaryResourceLoader();
    owner->setEventQueue(vq.queue());
    owner->setFileSystem(&fs);
    owner->setRoot(u"Resources/");
    owner->setEnvironment(env);
    owner->setRunMode(RunModeOperating);
    PixBinaryResourceLoader* l = owner->resourceLoader();
    Delivered user;
    BinaryResourceReference* ref = l->newReference(u"r.bin", &user);
    vq.advance(2.0);
    ASSERT_EQ(user.texts.size(), 1u);

    // Every message reloads: the new bytes arrive on the next tick.
    int round = 0;
    for (const WChar* text : {u"reloadAssets", u"hostManTerminateAllFids", u"anything"}) {
        std::string bytes = "v";
        bytes += std::to_string(++round);
        fs.putFile(u"/Resources/r.bin", bytes);
        send(text);
        EXPECT_EQ(l->pendingCount(), 1) << round;
        vq.advance(2.0);
        ASSERT_EQ(user.texts.size(), static_cast<size_t>(1 + round));
        EXPECT_EQ(user.texts.back(), bytes);
    }

    // The binary asset loader does not listen.
    PoxBinaryAssetLoader* plain = NewBinaryAssetLoader();
    plain->setEventQueue(vq.queue());
    plain->setFileSystem(&fs);
    plain->setRoot(u"Resources/");
    plain->setEnvironment(env);
    plain->setRunMode(RunModeOperating);
    NonPurgableAsset* a = plain->assetLoader()->getAsset(u"r.bin");
    plain->assetLoader()->release(a);
    ASSERT_EQ(plain->manager()->cachedCount(), 1);
    send(u"anything");
    EXPECT_EQ(plain->manager()->cachedCount(), 1);

    l->releaseReference(ref);
    owner->setRunMode(RunModeFrozen);
    send(u"reloadAssets");
    EXPECT_EQ(user.texts.size(), 4u);
    owner->deleteMe();
    plain->deleteMe();
}

} // namespace
