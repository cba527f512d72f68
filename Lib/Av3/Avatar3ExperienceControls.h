// The controls an experience takes of an avatar that sits in one of its seats: the avatar's gaze,
// emotions, smileys, chat and mood as the experience's controller drives them, and the reports of
// the avatar's looks and emotions to the relay the seat hands over.
#pragma once

#include "Acc/PixAccExperienceControls.h"
#include "Fid/Fid.h"

class Avatar3;
struct EmotionStartInfo;
class StringId;

class Avatar3ExperienceControls final : public PixAccExperienceControls, public FidTerminationWatch::Context
{
public:
    explicit Avatar3ExperienceControls(Avatar3* avatar);
    ~Avatar3ExperienceControls();
    Avatar3ExperienceControls(const Avatar3ExperienceControls&) = delete;
    Avatar3ExperienceControls& operator=(const Avatar3ExperienceControls&) = delete;

    void setExperienceController(PixAccExperienceController* relay) override;
    void setMouseIdleTime(s64 time) override;
    u64 lookAtTarget() override;
    void lookAtDoid(u64 doid) override;
    void setCameraSequenceRunning(bool running) override;
    bool mouseIdle() override;
    int mood() override;
    int interest() override;
    void setGazeOverride(bool on, int priority) override;
    void setBaseEmotion(const WChar* emotion, int startSteps, s64 duration, s64 mask, float scaleA,
                        float scaleB) override;
    void sayText(const WChar* text) override;
    void playEmotion(u8 code, const WChar* emotion, s64 targetDoid, int startSteps, s64 loadingTimeout, s64 duration,
                     s64 mask, float scaleA, float scaleB, bool kindFlag) override;
    void stopEmotion(u32 emotion) override;
    void finishEmotion(u8 emotion) override;
    void clearAllEmotions(bool force, bool stop) override;
    bool emotionPlaying(u8 emotion) override;
    bool smileyPlaying(const WChar* smiley) override;
    void stopSmiley(const WChar* name) override;
    void finishSmiley(const WChar* name) override;
    void lookAtPoint(const Triple& point) override;

    PixAccExperienceController* relay() const { return relay_; }
    s64 mouseIdleTime() const { return mouseIdleTime_; }
    bool cameraSequenceRunning() const { return sequenceRunning_; }

    // Reports of the avatar, passed to the relay while one is held.
    void onLookAtChanged(u64 target);
    // event: 0 started, 1 annotation, 2 stopped.
    void onEmotionEvent(int event, const EmotionStartInfo& info, const StringId* annotation);
    // The avatar stops operating or ends: the relay is told and let go.
    void leave();

private:
    void onWatchedFidTerminated() override;
    // Calls the relay under its fault guard.
    template <typename Call>
    void tell(Call&& call);
    // The emotion sink's play state of a code and tag; false without an emotion instance.
    bool playing(u32 code, const StringId& tag);

    Avatar3* a_;
    PixAccExperienceController* relay_ = nullptr;
    FidTerminationWatch watch_;
    s64 mouseIdleTime_ = 0;
    bool sequenceRunning_ = false;
};
