// Turns an animob's configured animation triggers into emotions played on an animated body (the
// animob's own, or the avatar's in a seat) and feeds the emotions' blend axes from control values.
// It plays nothing itself: its owner attaches an emotion sink, and the helper hands it commands.
#pragma once

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Emotion/EmotionInstance.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <unordered_map>

// The step source a helper reads its start steps from.
class PixAnimobStepSource
{
public:
    virtual u64 currentStep() = 0;

protected:
    ~PixAnimobStepSource() = default;
};

// Axis directions: left-right, up-down, front-back.
enum AnimobAxisDirection : s32
{
    AnimobAxisLR = 0,
    AnimobAxisUD = 1,
    AnimobAxisFB = 2,
};

struct AnimationAxisValue
{
    StringIdLeaky axisName;
    s32 direction = AnimobAxisLR;
    float value = 0.0f;
};

struct AnimationTriggerInfo
{
    struct AxisInfo
    {
        AnimationAxisValue* axis = nullptr;
        float axisScalar = 1.0f;
        float prevValueBlend = 1.0f;
        float value = 0.5f;
    };
    StringIdLeaky name;
    StringIdLeaky emotionName;
    StringIdLeaky libName;
    bool active = false;
    u32 numAxes = 0;
    AxisInfo axisInfo[2];
};

class AnimobAnimationHelper final : public PixAnimationPoseSource,
                                    private PixHumanoidPoseAdvisor,
                                    private PixEmotionRequester
{
public:
    AnimobAnimationHelper() = default;
    ~AnimobAnimationHelper();
    AnimobAnimationHelper(const AnimobAnimationHelper&) = delete;
    AnimobAnimationHelper& operator=(const AnimobAnimationHelper&) = delete;

    // Replaces the triggers and pose settings from one configuration table ("animationTriggers",
    // "poseAdvice", "ikLegsAfterPosing"); existing axis values keep their values.
    void setAconfParentTable(const ScriptValue& table);
    // The library of triggers that name none.
    void setDefaultLibName(const StringId& name) { defaultLibName_ = name; }
    StringId defaultLibName() const { return defaultLibName_; }
    // Detaching (null) first stops everything on the attached sink.
    void setEmotionSink(PixEmotionSink* sink, PixAnimobStepSource* clock);
    PixEmotionSink* emotionSink() const { return sink_; }
    void triggerAnimation(const StringId& name, bool immediately);
    // A trigger of that name is configured.
    bool hasTrigger(const StringId& name) const;
    void stopAnimation(const StringId& name, bool immediately);
    bool isAnimationActive(const StringId& name);
    // Only axes a trigger configured take values.
    void setAxisValue(const StringId& axisName, s32 direction, double value);
    void step();

    u32 numAnimationTriggers() const { return numAnimationTriggers_; }
    const AnimationTriggerInfo* trigger(u32 i) const { return i < numAnimationTriggers_ ? &triggers_[i] : nullptr; }
    u32 numAxisValues() const { return u32(axisValues_.size()); }
    // What a seated avatar is advised: the pose's name (null when none), whether its legs are fitted
    // after posing, and the advisor's name.
    StringId poseAdvice() const { return poseAdvice_; }
    bool ikLegsAfterPosing() const { return ikLegsAfterPosing_; }
    static const WChar* advisorName() { return u"AnimobAnimationHelper"; }
    // What a seated avatar's body is advised.
    PixHumanoidPoseAdvisor* poseAdvisor() { return this; }

    // --- PixAnimationPoseSource: the helper poses nothing itself ---
    void* queryInterface(const StringId& name, int depth) override;
    void setPose(s64, double, SkeletonPose*) override {}
    void blendPose(s64, double, SkeletonPose*, double) override {}
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return 1; }
    bool usesCallerFrame() override { return false; }

private:
    // --- PixHumanoidPoseAdvisor: the avatar is shown and keeps its own root; its feet are fitted
    // when the configuration asks for the legs to be fitted after posing ---
    bool acceptsAvatar(s64) override { return true; }
    u32 objectState(s64) override { return 3; }
    bool allowsFeetFitting(s64) override { return ikLegsAfterPosing_; }
    bool movesRoot(s64) override { return false; }

    // --- PixEmotionRequester: the player's reports are not needed ---
    void emotionStarted(const EmotionStartInfo&) override {}
    void emotionAnnotation(const EmotionStartInfo&, const StringId&) override {}
    void emotionStopped(const EmotionStartInfo&) override {}

    struct AxisKey
    {
        const WChar* name;
        s32 direction;
        bool operator==(const AxisKey& o) const { return name == o.name && direction == o.direction; }
    };
    struct AxisKeyHash
    {
        size_t operator()(const AxisKey& k) const;
    };
    AnimationAxisValue* axisValue(const StringIdLeaky& name, s32 direction, bool create);
    void freeTriggers();

    PixAnimobStepSource* clock_ = nullptr;
    PixEmotionSink* sink_ = nullptr;
    StringId defaultLibName_;
    u32 numAnimationTriggers_ = 0;
    AnimationTriggerInfo* triggers_ = nullptr;
    std::unordered_map<AxisKey, AnimationAxisValue, AxisKeyHash> axisValues_{16};
    StringId poseAdvice_;
    bool ikLegsAfterPosing_ = false;
};
