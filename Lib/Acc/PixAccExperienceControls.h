// The avatar-side controls of an experience: what a seated avatar's chat and emotion machinery
// offers the slot it sits in, and the relay face the slot hands it in return.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

struct AccGazeGravityWellParameters;

// The slot's relay: the seated avatar's reports, forwarded to the experience's controller.
class PixAccExperienceController
{
public:
    virtual void avatarControlsLeave() = 0;
    virtual void lookAtChanged(u64 target) = 0;
    virtual void targetNotViewable(u64 target) = 0;
    virtual void mouseIdle() = 0;
    virtual void emotionRequested(u32 emotion, u64 requester) = 0;
    // smiley: the smiley's name for emotion 668, else null.
    virtual void emotionStarting(u32 emotion, u64 doid, const WChar* smiley) = 0;
    virtual void emotionAnnotation(u32 emotion, u64 doid, u32 unused, const WChar* annotation) = 0;
    virtual void emotionStopping(u32 emotion, u64 doid, const WChar* smiley) = 0;
    virtual void emotionStopped(u32 emotion, u64 doid, const WChar* smiley) = 0;
    virtual void prepareLeaveAnimation() = 0;
    virtual void looksChangeCameraCut(int value) = 0;
    virtual bool isMember(u64 doid) = 0;
    virtual const AccGazeGravityWellParameters* gravityWell() = 0;
    virtual u64 experienceDoid() = 0;

protected:
    ~PixAccExperienceController() = default;
};

// Asked of the seated avatar's presence by its interface name.
class PixAccExperienceControls
{
public:
    // Takes the relay (null gives it back).
    virtual void setExperienceController(PixAccExperienceController* relay) = 0;
    virtual void setMouseIdleTime(s64 time) = 0;
    // The avatar the seated avatar looks at (0 none), and a request to look at one (0 none).
    virtual u64 lookAtTarget() = 0;
    virtual void lookAtDoid(u64 doid) = 0;
    // A camera sequence of the experience starts or ends.
    virtual void setCameraSequenceRunning(bool running) = 0;
    virtual bool mouseIdle() = 0;
    virtual int mood() = 0;
    virtual int interest() = 0;
    virtual void setGazeOverride(bool on, int value) = 0;
    virtual void setBaseEmotion(const WChar* emotion, int startSteps, s64 a, s64 b, float c, float d) = 0;
    virtual void sayText(const WChar* text) = 0;
    virtual void playEmotion(u8 kind, const WChar* emotion, s64 a, int startSteps, s64 b, s64 c, s64 d, float e,
                             float f, bool flag) = 0;
    // emotion: a number below 256, or the base emotion (ExperienceEmotionBase).
    virtual void stopEmotion(u32 emotion) = 0;
    virtual void finishEmotion(u8 emotion) = 0;
    virtual void clearAllEmotions(bool a, bool b) = 0;
    virtual bool emotionPlaying(u8 emotion) = 0;
    virtual bool smileyPlaying(const WChar* smiley) = 0;
    virtual void stopSmiley(const WChar* name) = 0;
    virtual void finishSmiley(const WChar* name) = 0;
    // Look at a point of the world.
    virtual void lookAtPoint(const Triple& point) = 0;

protected:
    ~PixAccExperienceControls() = default;
};

// Emotion numbers in the reports.
constexpr u32 ExperienceEmotionSmiley = 668;
constexpr u32 ExperienceEmotionLimit = 256;
constexpr u32 ExperienceEmotionBase = 666;
