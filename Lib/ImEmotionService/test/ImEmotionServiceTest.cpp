// The messenger's emotion and emoticon asset services as its registry makes them: registered in
// their slots, published while they live, loading files once operating, gone when released.
#include "ImEmotionService/ImEmotionService.h"

#include "Emoticon/EmoticonAssetManager.h"
#include "Emotion/EmotionAssetManager.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"

#include <gtest/gtest.h>

namespace {

TEST(ImEmotionService, BothSlotsPublishTheirManagers)
{
    FidEnableFidsInThread();
    // Nothing in the test registers the factories; the slots were filled by static initialisers
    // before it started.
    EXPECT_EQ(ImServiceFactoryOf(ImServiceEmotionAssetManager), &NewImEmotionAssetService);
    EXPECT_EQ(ImServiceFactoryOf(ImServiceEmoticonAssetManager), &NewImEmoticonAssetService);

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    VirtualQueue vq;
    MemFileSystem fs;
    // The manager asks for names in lower case.
        fs.putFile(u"/Resources/wo/chatemotions.smi", "- :) smile 1 1 90 90 0 0 1 1 1 1 0 happy\n");
    // The queue and the file system go into the environment before configure hands it to the
    // managers.
    env->setVariable(EventQueueEnvName, vq.queue());
    env->setVariable(FileSystemResourcesEnvName, &fs);
    ImServiceContext context;
    context.environment = env;
    context.eventQueue = vq.queue();
    PixImService* emotions = NewImEmotionAssetService();
    PixImService* emoticons = NewImEmoticonAssetService();
    emotions->configure(context);
    emoticons->configure(context);
    emotions->setOperating();
    emoticons->setOperating();
    // The names are spelled out here, so a change to what the name functions return would show up.
    EXPECT_NE(env->variable(StringId(u"emotionAssetManager")), nullptr);
    auto* table = static_cast<PixEmoticonAssetManager*>(env->variable(StringId(u"emoticonAssetManager")));
    ASSERT_NE(table, nullptr);
    // The request has a capital E while the stored file name has none, so the lookup works only
    // through the lowered name.
    PixEmoticonAsset* asset = table->getEmoticonAsset(u"wo/chatEmotions.smi");
    // Five steps of 0.1 move the virtual queue on by 0.5, giving the load its turns before the
    // emoticon is looked up.
    for (int i = 0; i < 5; ++i)
        vq.advance(0.1);
    ASSERT_NE(asset->findEmoticon(u":)", 0, false), nullptr);
    // The asset is given back while its manager still exists.
    asset->releaseEmoticonAsset();
    emotions->release();
    emoticons->release();
    // release writes to the environment, so the environment is deleted only after both services
    // are gone and their names read null.
    EXPECT_EQ(env->variable(StringId(u"emotionAssetManager")), nullptr);
    EXPECT_EQ(env->variable(StringId(u"emoticonAssetManager")), nullptr);
    henv->deleteMe();
}

}  // namespace
