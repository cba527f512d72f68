// The emotion engine: the managers it reads from the environment when it starts operating, and
// the instances it makes, which play emotions through the environment's emotion asset manager.
#include "Emotion/EmotionEngine.h"

#include "DomainRun.h"
#include "EmotionFileWriter.h"
#include "EmotionTestDoubles.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

namespace {

TEST(EmotionEngine, InstancesPlayThroughTheEnvironmentsManagers)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    MemoryEmotionAssets assets;
    EmotionFileWriter w;
    w.header(6).groups(1).group(u"g", 0, 0, 0);
    assets.add("hello.emotion", w.bytes);
    int morphs = 0, expressions = 0, sounds = 0;
    env->setVariable(EmotionAssetManagerEnvName(), static_cast<PixEmotionAssetManager*>(&assets));
    env->setVariable(StringId(u"morphAssetManager"), &morphs);
    env->setVariable(StringId(u"expressionAssetManager"), &expressions);
    env->setVariable(StringId(u"soundAssetManager2"), &sounds);

    EmotionEngine* engine = NewEmotionEngine();
    engine->setEnvironment(env);
    EXPECT_EQ(engine->emotionAssetManager(), nullptr);
    engine->setRunMode(RunModeOperating);
    EXPECT_EQ(engine->emotionAssetManager(), &assets);
    EXPECT_EQ(engine->morphAssetManager(), &morphs);
    EXPECT_EQ(engine->expressionAssetManager(), &expressions);
    EXPECT_EQ(engine->soundAssetManager(), &sounds);

    EmotionInstance* instance = engine->instanceFactory()->newEmotionInstance();
    ASSERT_NE(instance->morphDataProvider(), nullptr);
    EXPECT_EQ(instance->gestureLayer(), static_cast<PixAnimationPoseSource*>(engine->gestureEngine()));
    EmotionTestNames names;
    instance->setAssetNameProvider(&names);
    u64 step = 0;
    std::vector<std::string> log;
    LoggingRequester requester(&log, &step);
    EmotionStartInfo info;
    info.emotionName = StringId(u"hello");
    info.requester = &requester;
    instance->emotionSink()->emotionCommand(info);
    EXPECT_EQ(assets.requests, std::vector<std::string>({"hello.emotion"}));
    EXPECT_TRUE(instance->emotionSink()->isEmotionPlaying(0, StringId()));
    // Nothing to play: it ends in its first step, before it begins.
    instance->step(++step);
    EXPECT_EQ(log, std::vector<std::string>({"stopped hello @1"}));
    delete instance;

    engine->setRunMode(RunModeReboot);
    EXPECT_EQ(engine->emotionAssetManager(), nullptr);
    engine->deleteMe();
    henv->deleteMe();
}

// An owner's code asks for its instance (the factory is called from inside the owner's domain):
// the instance is made in that domain, so it goes with the domain when the owner's ends.
TEST(EmotionEngine, AnInstanceIsMadeInItsOwnersDomain)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    EmotionEngine* engine = NewEmotionEngine();
    engine->setEnvironment(henv->environment());
    engine->setRunMode(RunModeOperating);
    DomainRun owner;
    EmotionInstance* instance = nullptr;
    owner([&] { instance = engine->instanceFactory()->newEmotionInstance(); });
    EXPECT_EQ(FidManagerFidIdFromAddress(instance), owner.id());
    owner.end();
    engine->deleteMe();
    henv->deleteMe();
}

}  // namespace
