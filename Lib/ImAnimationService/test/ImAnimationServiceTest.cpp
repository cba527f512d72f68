// The messenger's animation asset manager as the application's registry makes it: configured and
// operating, it is published and reads animations from the resources file system as it is
// stepped; released, it leaves the environment.
#include "ImAnimationService/ImAnimationService.h"

#include "Animation/AnimationAssetManager.h"
#include "AnimationTestWriter.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

TEST(ImAnimationService, TheApplicationsSlotIsFilled)
{
    // No call here registers the service; the slot was filled by a static initialiser when the
    // program started.
    EXPECT_EQ(ImServiceFactoryOf(ImServiceAnimationAssetManager), &NewImAnimationService);
}

TEST(ImAnimationService, PublishedItReadsFromTheResourcesAsItIsSteppedUntilReleased)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    VirtualQueue vq;
    MemFileSystem resources;
    MemFileSystem local;
    const std::vector<u8> file = WriteTani(MakeClip(4, 3), 4);
    // The file lies under /Resources/, while the asset is asked for below as "av/nod.tani",
    // without that prefix.
    resources.putFile(u"/Resources/av/nod.tani", std::string(file.begin(), file.end()));

    PixImService* service = NewImAnimationService();
    ImServiceContext context;
    context.environment = env;
    context.eventQueue = vq.queue();
    context.localFileSystem = &local;
    context.resourcesFileSystem = &resources;
    context.ownerName = u"ImApp";
    service->configure(context);
    // Configuration alone publishes the manager, before it is set operating.
    PixAnimationAssetManager* manager = GetAnimationAssetManager(env);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->animationAsset(u"av/nod.tani"), nullptr);  // not yet operating
    service->setOperating();
    PixAnimationAsset* asset = manager->animationAsset(u"av/nod.tani");
    ASSERT_NE(asset, nullptr);
    // Loading needs steps, with virtual time passing between them. The loop allows at most three
    // and stops early once data is there, so a failed load ends in failed checks instead of a
    // hang.
    for (int i = 0; i < 3 && !asset->hasData(); ++i) {
        vq.advance(1.5);
        service->step();
    }
    EXPECT_TRUE(asset->posesLoaded());
    EXPECT_EQ(asset->numNodes(), 3u);
    // The context offers a local file system too, but this load must not read from it.
    EXPECT_TRUE(local.reads().empty());
    // The asset is given back while its manager still exists.
    asset->release();

    // The service deletes itself here, so the pointer is dead afterwards. The environment has to
    // outlive this call, because the entry is removed from it.
    service->release();
    EXPECT_EQ(GetAnimationAssetManager(env), nullptr);
    henv->deleteMe();
}

} // namespace
