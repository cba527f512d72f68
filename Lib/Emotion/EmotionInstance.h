// The emotions of one avatar: a table of 18 event slots (9 tracks of an active and a waiting
// slot) in which emotions load, wait, play and finish, stepped once per world step by the owner.
#pragma once

#include "Emotion/EmotionAssetManager.h"
#include "Emotion/PixMoodicloudGroup.h"
#include "Emotion/PixMorphIndexProvider.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "ZamtaCore/StringId.h"

#include <memory>
#include <vector>

class EmotionInstance;
class EmotionGestureEngine;
class EmotionMorphWeights;
class PixAnimationPoseSource;
class PixSkuteMorphDataProvider;
struct SkuteAggregateSkinConfig;

class PixEmotionRequester;

// The request that starts, queues, replaces, finishes or stops an emotion.
struct EmotionStartInfo
{
    StringId emotionName;
    StringId assetNamePair[2];  // suffix and sub-directory of a variant
    StringId skeletonName;
    PixEmotionRequester* requester = nullptr;
    u32 key = 0;
    u64 startStep = 0;
    u64 loadDeadlineStep = 0;  // 0: none
    u32 minDurationSteps = 0;
    u32 maxDurationSteps = 4095;
    u64 moodicloudTargetDoid = 0;
    s32 command = 0;  // 0 play, 1 queue, 2 replace, 3 finish, 4 stop
    float minAmplitude = 1.0f;
    float maxAmplitude = 1.0f;
    bool protectedFromAll = false;
    u32 parts = 7;  // 1 expressions, 2 gestures, 4 moodiclouds
    float blendParameters[2] = {0.0f, 0.0f};
    StringId tag;
    u32 matchByTag = 0;
};

// Told about an emotion it requested.
class PixEmotionRequester
{
public:
    virtual void emotionStarted(const EmotionStartInfo& info) = 0;
    virtual void emotionAnnotation(const EmotionStartInfo& info, const StringId& annotation) = 0;
    virtual void emotionStopped(const EmotionStartInfo& info) = 0;

protected:
    ~PixEmotionRequester() = default;
};

// The instance face that takes requests.
class PixEmotionSink
{
public:
    // The instance's face of that interface name (version 0 or below): PixSkuteMorphDataProvider,
    // PixMorphIndexProvider, PixMoodicloudGroupUser or PixEmotionSink; null for any other.
    virtual void* queryInterface(const StringId& name, int version) = 0;
    virtual void emotionCommand(const EmotionStartInfo& info) = 0;
    // track: 0 to 8; false (logged) for another track or command.
    virtual bool emotionCommandAtSlot(const EmotionStartInfo& info, int track) = 0;
    virtual void emotionCommandForAll(int command, u32 parts, bool force) = 0;
    virtual bool isEmotionPlaying(u32 key, const StringId& tag) = 0;
    // True when no slot plays the emotion named; axis 0 or 1 (false for another axis).
    virtual bool setEmotionBlendParameter(const StringId& emotionName, int axis, float value) = 0;
    // track: 0 to 8; false (logged) for another track.
    virtual bool changeEmotionAssetNames(int track, const StringId pair[2]) = 0;

protected:
    ~PixEmotionSink() = default;
};

enum EmotionEventState : int
{
    EmotionEventFree = 0,
    EmotionEventPendingLoad = 1,
    EmotionEventWaiting = 2,
    EmotionEventReady = 3,
    EmotionEventFinishing = 4,
};

enum EmotionPartState : int
{
    EmotionPartToStart = 0,
    EmotionPartLoading = 1,
    EmotionPartPlaying = 2,
    EmotionPartDone = 3,
};

constexpr int EmotionInstanceEventQueueMax = 18;
constexpr int EmotionInstanceTracks = 9;
constexpr int EmotionEventNameUnits = 128;

struct EmotionEvent
{
    int state = EmotionEventFree;
    WChar name[EmotionEventNameUnits] = {};
    PixEmotionAsset* asset = nullptr;
    bool startAnnounced = false;
    EmotionStartInfo info;
    u64 actualStartStep = 0;
    u64 lastStep = 0;
    int previousGroup = -1;
    int group = -1;
    float playbackSpeed = 1.0f;
    float amplitude = 1.0f;
    u32 durationSteps = 0;
    bool gazeEnabled = true;
    int gesturePart = EmotionPartDone;
    void* gestureData = nullptr;
    int expressionPart = EmotionPartDone;
    void* expressionData = nullptr;
    int moodicloudPart = EmotionPartDone;
    std::vector<int> moodicloudIds;
};

// A part of playing emotions (gestures, expressions): updated once per step for every slot whose
// asset has loaded, released when the slot stops.
class PixEmotionPartPlayer
{
public:
    virtual void updatePart(EmotionInstance* instance, EmotionEvent* event) = 0;
    virtual void releasePart(EmotionInstance* instance, EmotionEvent* event) = 0;

protected:
    ~PixEmotionPartPlayer() = default;
};

// The owner's object told about the morph data of its skins.
class PixEmotionMorphDataUser
{
public:
    // Before the skin's morph data are freed.
    virtual void morphDataReleased(u32 skin) = 0;
    // Once the skin's morph asset has loaded.
    virtual void morphDataReady(u32 skin) = 0;
    // Each time the weights of a skin are computed.
    virtual void morphWeightsComputed(u64 step, const float* weights, u32 channels, u32 skin, u32 level,
                                      bool applied) = 0;

protected:
    ~PixEmotionMorphDataUser() = default;
};

// The instance's weights that expression channels drive when no morph has their name.
class PixEmotionTimeVaryingWeights
{
public:
    // The name's index (added, ignoring case, while fewer than 8 are known), else -1.
    virtual int timeVaryingWeightIndex(const WChar* name) = 0;
    // The weight at the instance's current step, in [0, 1]; 0 for -1.
    virtual float timeVaryingWeight(int index) = 0;

protected:
    ~PixEmotionTimeVaryingWeights() = default;
};

class EmotionInstance final : public PixEmotionSink,
                              public PixMorphIndexProvider,
                              public PixSkuteAssetNameInfoUser,
                              public PixMoodicloudGroupUser
{
public:
    EmotionInstance();
    ~EmotionInstance();

    void setEmotionAssetManager(PixEmotionAssetManager* manager) { assets_ = manager; }
    void setPartPlayers(PixEmotionPartPlayer* expressions, PixEmotionPartPlayer* gestures);
    // The shared gesture engine that plays this instance's gestures.
    void setGestureEngine(EmotionGestureEngine* engine);
    // Points the gesture engine at this instance and gives it as the skeleton's pose source (null
    // without a gesture engine).
    PixAnimationPoseSource* gestureLayer();
    // Takes the morph weights of this instance's expressions and plays its expressions with them.
    void setMorphWeights(EmotionMorphWeights* weights);
    EmotionMorphWeights* morphWeights() { return morphWeights_.get(); }
    // The avatar's skin set, whose components the morph weights are asked for.
    void setSkinSet(const SkuteAggregateSkinConfig* config);
    // Null without morph weights.
    PixSkuteMorphDataProvider* morphDataProvider();
    // Takes the group (deleted with the instance) and gives it 10 mood icons, 3072 bytes of sparkle
    // trails and this instance as its user.
    void setMoodicloudGroup(PixMoodicloudGroup* group);
    PixMoodicloudGroup* moodicloudGroup() const { return moodiclouds_; }
    void setMoodicloudRenderRecord(ViewerSubviewableDescNode* record);
    void setMoodicloudRenderContext(const RenderSettingsBlock& context);
    // The skeleton the clouds launch from (kept and handed to the group).
    void setMoodicloudSkeleton(PixSkeletonControlPoints* skeleton);
    PixSkeletonControlPoints* moodicloudSkeleton() const { return moodicloudSkeleton_; }
    // Finds the skeletons the clouds of a start record's target doid fly to.
    void setMoodicloudTargetLookup(PixMoodicloudTargetLookup* lookup) { targets_ = lookup; }
    void stepMoodiclouds(u64 step);
    // The morph look-up of the skins' morph data (1 and -1 without morph weights).
    PixMorphIndexProvider* morphIndexProvider() { return this; }
    // Null without morph weights.
    PixEmotionTimeVaryingWeights* timeVaryingWeights();
    // Keeps the provider and listens to it, under the value given with it, for name changes (which
    // restart the playing emotions).
    void setAssetNameProvider(PixSkuteAssetNameInfo* provider, u32 value = 0);
    PixSkuteAssetNameInfo* assetNameProvider() const { return names_; }
    void setFirstPlaySlot(int slot);
    void step(u64 step);
    bool gazeAllowed() const { return gaze_; }
    PixEmotionSink* emotionSink() { return this; }
    // --- PixMoodicloudGroupUser ---
    void moodicloudEnded(int id) override;
    void setMorphDataUser(PixEmotionMorphDataUser* user) { morphUser_ = user; }
    PixEmotionMorphDataUser* morphDataUser() const { return morphUser_; }

    // --- PixSkuteAssetNameInfoUser ---
    void onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo* info, u32 key) override;

    // --- PixEmotionSink and PixMorphIndexProvider ---
    void* queryInterface(const StringId& name, int version) override;
    int morphIndex(u32 component, const WChar* name, int* index) override;
    void emotionCommand(const EmotionStartInfo& info) override;
    bool emotionCommandAtSlot(const EmotionStartInfo& info, int track) override;
    void emotionCommandForAll(int command, u32 parts, bool force) override;
    bool isEmotionPlaying(u32 key, const StringId& tag) override;
    bool setEmotionBlendParameter(const StringId& emotionName, int axis, float value) override;
    bool changeEmotionAssetNames(int track, const StringId pair[2]) override;

    // For the part players.
    u64 currentStep() const { return step_; }
    int fadeCounter() const { return fade_; }
    EmotionEvent* slot(int index) { return slots_[index]; }
    // Frames elapsed on the event's clock at the current step (see the step's clock rules).
    float eventClock(EmotionEvent* event);
    // Sets a part done and starts the fade when it was not done.
    void setPartFadeDone(int* part);

private:
    bool startEvent(int slot, const EmotionStartInfo& info);
    void stopSlot(int slot, bool notify);
    void finishSlot(int slot);
    void begin(int slot);
    void promote(int track);
    void chooseGroup(EmotionEvent* event);
    void prepareRepetition(int track);
    void queueOnTrack(const EmotionStartInfo& info, int track);
    void play(const EmotionStartInfo& info);
    void updateMoodiclouds(EmotionEvent* event);
    void swapTracks(int a, int b);
    bool matches(const EmotionEvent* event, const EmotionStartInfo& info) const;
    void tellStarted(EmotionEvent* event);
    void tellStopped(const EmotionStartInfo& info);
    bool refusedInNotification();

    EmotionEvent events_[EmotionInstanceEventQueueMax];
    EmotionEvent* slots_[EmotionInstanceEventQueueMax];
    PixEmotionAssetManager* assets_ = nullptr;
    PixEmotionPartPlayer* expressionPlayer_ = nullptr;
    PixEmotionPartPlayer* gesturePlayer_ = nullptr;
    PixMoodicloudGroup* moodiclouds_ = nullptr;
    PixSkeletonControlPoints* moodicloudSkeleton_ = nullptr;
    PixMoodicloudTargetLookup* targets_ = nullptr;
    std::unique_ptr<EmotionMorphWeights> morphWeights_;
    EmotionGestureEngine* gestureEngine_ = nullptr;
    const SkuteAggregateSkinConfig* skinSet_ = nullptr;
    PixEmotionMorphDataUser* morphUser_ = nullptr;
    PixSkuteAssetNameInfo* names_ = nullptr;
    u64 step_ = 0;
    bool gaze_ = true;
    int firstPlaySlot_ = 0;
    int fade_ = 0;
    int notifying_ = 0;
    u32 logPhase_;
};
