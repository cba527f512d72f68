// The shared emotion service: it reads the asset managers from the environment, holds the gesture
// engine that all instances share, and makes the per-avatar emotion instances.
#pragma once

#include "Emotion/EmotionGestureEngine.h"
#include "Emotion/EmotionInstance.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;

class PixEmotionInstanceFactory
{
public:
    // A new instance played by the engine; the caller deletes it.
    virtual EmotionInstance* newEmotionInstance() = 0;

protected:
    ~PixEmotionInstanceFactory() = default;
};

class EmotionEngine final : public RunModeMixIn, public PixEmotionInstanceFactory
{
public:
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // Makes each new instance's moodicloud group (none: instances launch no clouds).
    void setMoodicloudGroupMaker(MoodicloudGroupMaker maker) { groupMaker_ = maker; }
    PixEmotionInstanceFactory* instanceFactory() { return this; }
    PixEmotionAssetManager* emotionAssetManager() const { return emotions_; }
    EmotionGestureEngine* gestureEngine() { return &gestures_; }
    void* soundAssetManager() const { return sounds_; }
    void* morphAssetManager() const { return morphs_; }
    void* expressionAssetManager() const { return expressions_; }

    void startOperating() override;
    void clearConfiguredState() override;

    EmotionInstance* newEmotionInstance() override;

private:
    PixEnvironment* env_ = nullptr;
    PixEmotionAssetManager* emotions_ = nullptr;
    void* sounds_ = nullptr;
    void* morphs_ = nullptr;
    void* expressions_ = nullptr;
    EmotionGestureEngine gestures_;
    MoodicloudGroupMaker groupMaker_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PixSoundManager3* soundManager_ = nullptr;
};

// A new engine, Frozen.
EmotionEngine* NewEmotionEngine();

// "emotionInstanceFactory": the environment variable of the engine's instance factory.
const StringId& EmotionInstanceFactoryEnvName();
