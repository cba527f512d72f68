// The expressions of one instance's playing emotions as morph weights of its skins: expression
// channels drive the morphs of the same name (inside the morph groups of the skin's morph asset)
// or time-varying weights, and the aggregate skin reads the result as runtime morphs.
#pragma once

#include "Emotion/EmotionInstance.h"
#include "Expression/ExpressionAssetManager.h"
#include "Morph/MorphAssetManager.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAggregateSkinConfig.h"
#include "Skute/SkuteSkinning.h"

#include <memory>
#include <string>
#include <vector>

constexpr int EmotionTimeVaryingWeightMax = 8;

class EmotionMorphWeights final : public PixEmotionPartPlayer,
                                  public PixSkuteMorphDataProvider,
                                  public PixEmotionTimeVaryingWeights
{
public:
    EmotionMorphWeights(EmotionInstance* instance, PixMorphAssetManager* morphs, PixExpressionAssetManager* expressions);
    ~EmotionMorphWeights();

    // The avatar's skin set; its components are the skins asked for by index.
    void setSkinSet(const SkuteAggregateSkinConfig* config);
    // The weights of component r at level l for the instance's current step (null and 0 when its
    // morph data are not ready or the level does not exist).
    const SkuteAggregateSkinMorphInfo* morphWeights(u32 component, u32 level, u32* count);
    // The index of the morph of that name in level 0 of the component's morph asset; 1 (and -1)
    // when its data are not ready.
    int morphIndex(u32 component, const WChar* name, int* index);
    // The index of a time-varying weight name (added, ignoring case, while fewer than 8 are known),
    // else -1; its weight at the current step, clamped to [0, 1] (0 for -1).
    int timeVaryingWeightIndex(const WChar* name) override;
    float timeVaryingWeight(int index) override;

    // --- PixEmotionPartPlayer ---
    void updatePart(EmotionInstance* instance, EmotionEvent* event) override;
    void releasePart(EmotionInstance* instance, EmotionEvent* event) override;

    // --- PixSkuteMorphDataProvider ---
    const SkuteAggregateSkinMorphInfo* runtimeMorphs(u32, u32, u32 component, u32 level, double, u32* count) override
    {
        return morphWeights(component, level, count);
    }

    struct SkinData;

private:
    SkinData* prepare(u32 component);
    void freeSkins();

    EmotionInstance* instance_;
    PixMorphAssetManager* morphs_;
    PixExpressionAssetManager* expressions_;
    const SkuteAggregateSkinConfig* config_ = nullptr;
    std::vector<std::unique_ptr<SkinData>> skins_;
    std::vector<std::u16string> weightNames_;
    float weightValues_[EmotionTimeVaryingWeightMax] = {};
};
