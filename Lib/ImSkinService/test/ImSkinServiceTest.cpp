// The messenger's skin service as the application's registry makes it: configured and operating,
// it publishes the skute factory, the morph and the expression asset managers; released, it
// leaves the environment.
#include "ImSkinService/ImSkinService.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Expression/ExpressionAssetManager.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"
#include "MemFileSystem.h"
#include "Morph/MorphAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

TEST(ImSkinService, PublishesItsServicesWhileItLives)
{
    EXPECT_EQ(ImServiceFactoryOf(ImServiceExpressionAssetManager), &NewImSkinService);
    FidEnableFidsInThread();
    VirtualQueue vq;
    MemFileSystem fs;
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    env->setVariable(StringId(u"eventQueue"), vq.queue());
    env->setVariable(StringId(u"fileSystemResources"), &fs);
    ImServiceContext context;
    context.environment = env;
    context.eventQueue = vq.queue();
    context.resourcesFileSystem = &fs;
    PixImService* service = NewImSkinService();
    service->configure(context);
    service->setOperating();
    EXPECT_NE(GetSkuteAggregateSkinFactory(env), nullptr);
    EXPECT_NE(env->variable(StringId(u"morphAssetManager")), nullptr);
    auto* expressions = static_cast<PixExpressionAssetManager*>(env->variable(StringId(u"expressionAssetManager")));
    ASSERT_NE(expressions, nullptr);
    PixExpressionAsset* asset = expressions->getExpressionAsset(StringId(u"av/ft0/none.expression"));
    vq.advance(0.5);
    EXPECT_FALSE(asset->isLoaded());
    asset->releaseAsset();
    service->release();
    EXPECT_EQ(GetSkuteAggregateSkinFactory(env), nullptr);
    EXPECT_EQ(env->variable(StringId(u"morphAssetManager")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"expressionAssetManager")), nullptr);
    henv->deleteMe();
    EXPECT_EQ(fs.openFiles(), 0);
}

}  // namespace
