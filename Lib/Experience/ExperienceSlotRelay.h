// Stands between a seated avatar's experience controls and the experience's controller: each
// report goes on with the slot's identity (index, rider, whether the rider is the user's own).
#pragma once

#include "AccCommon/PoxAccEmotionParser.h"
#include "Acc/PixAccExperienceControls.h"

class ExperienceSlot;
class PixExperienceController;

// The emotion listener hears emotions (not smileys) as the controller does.
class PixExperienceEmotionListener
{
public:
    virtual void emotionStarting(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) = 0;
    virtual void emotionAnnotation(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot,
                                   const WChar* annotation) = 0;
    virtual void emotionStopping(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) = 0;
    virtual void emotionStopped(u32 slot, u64 avatar, bool pilot, u32 emotion, u64 doid, u32 targetSlot) = 0;

protected:
    ~PixExperienceEmotionListener() = default;
};

// Also the seated avatar's smiley parser: the slot's emoticon file, while one is loaded.
class ExperienceSlotRelay final : public PixAccExperienceController, public PixAccEmotionParser
{
public:
    explicit ExperienceSlotRelay(ExperienceSlot* slot) : slot_(slot) {}

    void avatarControlsLeave() override;
    void lookAtChanged(u64 target) override;
    void targetNotViewable(u64 target) override;
    void mouseIdle() override;
    void emotionRequested(u32 emotion, u64 requester) override;
    void emotionStarting(u32 emotion, u64 doid, const WChar* smiley) override;
    void emotionAnnotation(u32 emotion, u64 doid, u32 unused, const WChar* annotation) override;
    void emotionStopping(u32 emotion, u64 doid, const WChar* smiley) override;
    void emotionStopped(u32 emotion, u64 doid, const WChar* smiley) override;
    void prepareLeaveAnimation() override;
    void looksChangeCameraCut(int value) override;
    bool isMember(u64 doid) override;
    const AccGazeGravityWellParameters* gravityWell() override { return nullptr; }
    u64 experienceDoid() override;

    // PixAccEmotionParser: null while no emoticon file is loaded.
    const AccEmoticonNode* findEmoticon(const WChar* word, int unused, bool restricted) override;

    // The slot's timer relay.
    void timer(u32 argument);

private:
    enum Phase { Starting, Annotation, Stopping, Stopped };
    // text: the smiley's name, or the annotation.
    void emotion(Phase phase, u32 emotion, u64 doid, const WChar* text);
    // False while the slot is joining or the experience has no controller.
    bool passing() const;
    u32 targetSlot(u64 doid) const;
    // What every report carries: the slot's index, its rider and whether that is the user's own.
    struct Identity
    {
        u32 index;
        u64 rider;
        bool pilot;
    };
    Identity identity() const;

    ExperienceSlot* slot_;
};
