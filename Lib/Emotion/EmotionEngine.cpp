/*
 * Collects the shared services that emotion playback needs and wires them into new instances.
 * startOperating copies the pointers from the environment, clearConfiguredState drops them, and
 * newEmotionInstance passes them on, so an instance made outside that span gets null managers.
 * Instances share one gesture engine, a member of this object, which must therefore outlive them.
 */
#include "Emotion/EmotionEngine.h"

#include "Animation/AnimationAssetManager.h"
#include "Emotion/EmotionMorphWeights.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"

void EmotionEngine::startOperating()
{
    if (!env_)
        return;
    static const StringId sounds(u"soundAssetManager2");
    static const StringId morphs(u"morphAssetManager");
    static const StringId expressions(u"expressionAssetManager");
    sounds_ = env_->variable(sounds);
    morphs_ = env_->variable(morphs);
    expressions_ = env_->variable(expressions);
    // The variable must hold the PixEmotionAssetManager face itself, because a cast from void*
    // does not adjust for multiple inheritance.
    emotions_ = static_cast<PixEmotionAssetManager*>(env_->variable(EmotionAssetManagerEnvName()));
    gestures_.setAnimationAssetManager(GetAnimationAssetManager(env_));
    static const StringId compass(u"rovivCompass");
    compass_ = static_cast<PixRovivCompass*>(env_->variable(compass));
    soundManager_ = GetSoundManager3(env_);
}

void EmotionEngine::clearConfiguredState()
{
    sounds_ = morphs_ = expressions_ = nullptr;
    emotions_ = nullptr;
    compass_ = nullptr;
    soundManager_ = nullptr;
    gestures_.setAnimationAssetManager(nullptr);
}

EmotionInstance* EmotionEngine::newEmotionInstance()
{
    // The instance is its owner's, made in the owner's domain: it goes with that domain.
    EmotionInstance* instance = new EmotionInstance();
    instance->setEmotionAssetManager(emotions_);
    instance->setGestureEngine(&gestures_);
    instance->setMorphWeights(new EmotionMorphWeights(instance, static_cast<PixMorphAssetManager*>(morphs_),
                                                      static_cast<PixExpressionAssetManager*>(expressions_)));
    // Without a maker no group is set here; with one, the group gets its compass and sound manager
    // before the instance receives it.
    if (groupMaker_) {
        PixMoodicloudGroup* group = groupMaker_();
        group->setCompass(compass_);
        group->setSoundManager(soundManager_);
        instance->setMoodicloudGroup(group);
    }
    return instance;
}

EmotionEngine* NewEmotionEngine()
{
    FidSystemScope system;
    return new EmotionEngine();
}

const StringId& EmotionInstanceFactoryEnvName()
{
    static const StringId name(u"emotionInstanceFactory");
    return name;
}
