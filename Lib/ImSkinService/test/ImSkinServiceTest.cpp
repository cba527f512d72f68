// The messenger's skin services as the application's registry makes them: configured and
// operating, they publish the skute factory, the morph, expression and aggregate skin
// configuration asset managers; released, they leave the environment.
#include "ImSkinService/ImSkinService.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Expression/ExpressionAssetManager.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"
#include "MemFileSystem.h"
#include "Morph/MorphAssetManager.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

// An environment with the event queue and the resource files, as the messenger's context gives.
class ImSkinService : public ::testing::Test
{
protected:
    ImSkinService()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The queue and the files are reachable both as environment variables and through the
        // context's fields, and both ways lead to the same objects.
        env->setVariable(StringId(u"eventQueue"), vq.queue());
        env->setVariable(StringId(u"fileSystemResources"), &fs);
        context.environment = env;
        context.eventQueue = vq.queue();
        context.resourcesFileSystem = &fs;
    }
    // This body runs before the members are destroyed, so the environment goes while the queue and
    // the file system it points to still exist. The count then shows whether a service left a file
    // open.
    ~ImSkinService() override
    {
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
    }

    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    ImServiceContext context;
};

TEST_F(ImSkinService, PublishesItsServicesWhileItLives)
{
    EXPECT_EQ(ImServiceFactoryOf(ImServiceExpressionAssetManager), &NewImSkinService);
    PixImService* service = NewImSkinService();
    service->configure(context);
    service->setOperating();
    // The variables below are looked up by literal names and not through the constants the service
    // publishes with, so a changed constant makes the test fail.
    EXPECT_NE(GetSkuteAggregateSkinFactory(env), nullptr);
    EXPECT_NE(env->variable(StringId(u"morphAssetManager")), nullptr);
    auto* expressions = static_cast<PixExpressionAssetManager*>(env->variable(StringId(u"expressionAssetManager")));
    ASSERT_NE(expressions, nullptr);
    // No such file was put into fs: the manager still hands out an asset object, which stays
    // unloaded after half a second of virtual time.
    PixExpressionAsset* asset = expressions->getExpressionAsset(StringId(u"av/ft0/none.expression"));
    vq.advance(0.5);
    EXPECT_FALSE(asset->isLoaded());
    // Given back before the service is released, because release deletes the manager the asset
    // came from.
    asset->releaseAsset();
    service->release();
    EXPECT_EQ(GetSkuteAggregateSkinFactory(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"morphAssetManager")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"expressionAssetManager")), nullptr);
}

TEST_F(ImSkinService, PublishesTheAggregateSkinConfigurationsWhileItLives)
{
    EXPECT_EQ(ImServiceFactoryOf(ImServiceAggregateSkinConfigAssetManager), &NewImAggregateSkinConfigService);
    // One component description in the array, hence the component count of 1 expected below.
    const std::string config = "<SkuteAggregateSkinConfig><ComponentArray><SkuteAggregateSkinComponentDesc>"
                               "<SkinName>body</SkinName></SkuteAggregateSkinComponentDesc></ComponentArray>"
                               "</SkuteAggregateSkinConfig>";
    // The same text under both spellings of the directory, so the result does not depend on which
    // of them is read.
    fs.putFile(u"/Resources/Av/mt0.agsc", config);
    fs.putFile(u"/Resources/av/mt0.agsc", config);
    PixImService* service = NewImAggregateSkinConfigService();
    service->configure(context);
    auto* configs =
        static_cast<PixAggregateSkinConfigAssetManager*>(env->variable(StringId(u"aggregateSkinConfigAssetManager")));
    ASSERT_NE(configs, nullptr);
    service->setOperating();
    vq.advance(0.5);
    // Asked for after the service is operating and time has advanced. No further advance follows,
    // so the asset has to be loaded by the time the call returns.
    PixAggregateSkinConfigAsset* asset = configs->getAggregateSkinConfigAsset(StringId(u"/av/mt0.agsc"));
    ASSERT_TRUE(asset->isLoaded());
    EXPECT_EQ(asset->aggregateSkinConfig()->numComponents, 1u);
    asset->releaseAsset();
    service->release();
    // Release must withdraw the name as well as delete the manager, or the environment would keep
    // a dangling pointer.
    EXPECT_EQ(env->variable(StringId(u"aggregateSkinConfigAssetManager")), nullptr);
}

}  // namespace
