// The dog's sounds as attachments of its animated object: each found by name and placed with a
// radius once, played with its configured volume only while the viewable steps.
#pragma once

#include "Dog/PixDogVoice.h"
#include "ZamtaBase/ZamtaBase.h"

struct DogTuning;

// The animated object's attachment services the sounds use.
class PixDogAttachments
{
public:
    // 0 when the configuration names no attachment of that name.
    virtual u64 findAttachment(const char16_t* name) = 0;
    virtual void placeAttachment(u64 handle, double radius) = 0;
    virtual void setHandleVolume(u64 handle, double volume) = 0;
    virtual void setHandlePitch(u64 handle, double pitch) = 0;
    virtual void setAttachmentActive(u64 handle, bool on) = 0;
    virtual bool isAttachmentActive(u64 handle) = 0;
    // In [0, 1).
    virtual double randomUnit() = 0;

protected:
    ~PixDogAttachments() = default;
};

// The attachment name of each sound ("bark1Sound" ...).
extern const char16_t* const DogSoundNames[DogSoundCount];
// A sound's volume: its own key times its group's scalar (barks, foot falls, whines, growls) times
// the master scalar.
double DogSoundVolume(const DogTuning& tuning, DogSound sound);

class DogAttachmentVoice final : public PixDogVoice
{
public:
    // stepping: the viewable's flag; sounds start and stop only while it is set.
    DogAttachmentVoice(PixDogAttachments* attachments, const DogTuning* tuning, const bool* stepping)
        : attachments_(attachments), tuning_(tuning), stepping_(stepping)
    {
    }
    // Finds and places the 29 sounds.
    void load();

    double randomUnit() override { return attachments_->randomUnit(); }
    void play(DogSound sound, double factor, double pitch) override;
    void stop(DogSound sound) override;
    bool isPlaying(DogSound sound) override;
    bool exists(DogSound sound) override { return handles_[sound] != 0; }
    void setPitch(DogSound sound, double pitch) override;

private:
    PixDogAttachments* attachments_;
    const DogTuning* tuning_;
    const bool* stepping_;
    u64 handles_[DogSoundCount] = {};
};
