// Emotion players for the animated object's tests, over an emotion and an animation in memory.
#pragma once

#include "Emotion/EmotionEngine.h"
#include "Emotion/EmotionGestureEngine.h"
#include "Emotion/test/EmotionFileWriter.h"
#include "Emotion/test/EmotionTestDoubles.h"

#include "PoseDataAnimation.h"

#include <string>
#include <vector>

// Emotion players whose one emotion "nod" of a library (by default the object's own, for an object
// named "Animobs/hover") has the gesture "nod" of that library: its one joint turned about z by the
// given angle on every frame.
class AnimobNoddingPlayers final : public PixEmotionInstanceFactory, public PixAnimationAssetManager
{
public:
    explicit AnimobNoddingPlayers(double degrees, const std::string& library = "Animobs/hover")
        : animation(library + "/nod.animation")
    {
        AnimationPoseData& data = nod.data;
        data.frameCount = 30;
        data.numNodes = 1;
        data.rootOffsets.assign(30, FastTriple(0.0f, 0.0f, 0.0f));
        FastOri turned;
        turned.setAxisAngle(Triple(0, 0, 1), degrees);
        data.jointOris.assign(30, turned);
        gestures.setAnimationAssetManager(this);
        EmotionFileWriter w;
        w.header(6).groups(1).group(u"g", 0, 1, 0);
        w.gesture(u"nod");
        emotions.add(library + "/nod.emotion", w.bytes);
    }
    EmotionInstance* newEmotionInstance() override
    {
        auto* player = new EmotionInstance();
        player->setEmotionAssetManager(&emotions);
        player->setGestureEngine(&gestures);
        return player;
    }
    PixAnimationAsset* findAnimationAsset(const WChar*) override { return nullptr; }
    PixAnimationAsset* animationAsset(const WChar* name) override
    {
        requested.push_back(EmotionTestUtf8(name));
        return EmotionTestUtf8(name) == animation ? &nod : nullptr;
    }
    PixAnimationAsset* userFidAnimationAsset(const WChar*) override { return nullptr; }
    void describe(WChar* text) override { text[0] = 0; }
    PixAnimationAsset* findAnimationAssetById(const StringId&, bool) override { return nullptr; }
    PixAnimationAsset* lookupAsset(const StringId&) override { return nullptr; }

    MemoryEmotionAssets emotions;
    EmotionGestureEngine gestures;
    PoseDataAnimation nod;
    std::vector<std::string> requested;
    std::string animation;
};
