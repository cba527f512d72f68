// Doubles around a streaming music player: the pilot's avatar with its presence, a doid map that
// reports the avatar at once, a login manager that keeps the player's listener, and a sound system
// whose streaming players record their 3-D settings.
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "DirectDoidDiraMap.h"
#include "NarrowText.h"
#include "Sound/PixSoundAssetManager2.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <vector>

class FakePresence final : public PiWobPresence
{
public:
    int presencePositionAt(u64, Triple* p, double* radius) override
    {
        *p = position;
        *radius = 1;
        return 0;
    }
    int presenceOrientationAt(u64, FastOri* o) override
    {
        *o = orientation;
        return 0;
    }
    Triple presencePosition() override { return position; }
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
};

// The pilot, doid 77.
class FakeAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return 77; }
    u32 visibleStepNumber() override { return 5; }
    PiWobPresence* avatarMainPresence() override { return &presence; }
    bool canHearMusic() override { return hears; }
    FakePresence presence;
    bool hears = true;
};

// Answers the pilot's avatar request at once.
class AvatarMap final : public DirectDoidDiraMap
{
public:
    class Watch final : public PixRequest
    {
    public:
        Watch(AvatarMap* map, u64 doid, PixDoidDiraMapRequester* requester)
            : map_(map), doid_(doid), requester_(requester)
        {
        }
        void startRequest() override { requester_->onDoidInterface(doid_, doid_ == 77 ? map_->avatar : nullptr); }
        void cancelRequest() override
        {
            ++map_->cancelled;
            delete this;
        }

    private:
        AvatarMap* map_;
        u64 doid_;
        PixDoidDiraMapRequester* requester_;
    };
    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override
    {
        names.push_back(NarrowText(name.chars()));
        return new Watch(this, doid, requester);
    }
    void* interfaceOfDoid(u64, const StringId&, int) override { return nullptr; }
    PiWobAvatar* avatar = nullptr;
    std::vector<std::string> names;
    int cancelled = 0;
};

class FakeLoginManager final : public PixClientLoginManager
{
public:
    void doLogout() override {}
    unsigned addClientLoginNotify(PiClientLoginNotify* n) override
    {
        notify = n;
        return 9;
    }
    void removeClientLoginNotify(unsigned) override { notify = nullptr; }
    void showExitDialog() override {}
    PiClientLoginNotify* notify = nullptr;
};

// Streaming players that record their 3-D settings; made players are counted, deleted ones too.
struct Player3d final : public PiStreamingSoundPlayer
{
    explicit Player3d(int* alive) : alive_(alive) { ++*alive_; }
    ~Player3d() override { --*alive_; }
    void set3d(const Triple& p, const Triple& v, double volume, double range) override
    {
        position = p;
        velocity = v;
        lastVolume = volume;
        lastRange = range;
        ++calls;
    }
    void setVolumeAndPan(double, double) override {}
    int write(PoTbuf*) override { return 0; }
    double bufferedTime() override { return 0; }
    double finish() override { return 0; }
    Triple position;
    Triple velocity;
    double lastVolume = -1;
    double lastRange = -1;
    int calls = 0;

private:
    int* alive_;
};

class FakeSounds final : public PixSoundAssetManager2
{
public:
    PixSoundInstance* makeSoundInstance(const StringId&) override { return nullptr; }
    PixSoundInstance* makeSoundInstance2(const StringId&) override { return nullptr; }
    SoundMicId addMic() override { return SoundMicId(); }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId, const Triple&, const Triple&, const FastOri&) override {}
    PixSoundMic* mic() override { return nullptr; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double delay) override
    {
        asked.push_back(std::to_string(format) + " " + std::to_string(static_cast<int>(mode)) + " " +
                        std::to_string(delay));
        if (!available)
            return nullptr;
        last = new Player3d(&alive);
        return last;
    }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32, float) override { return nullptr; }
    void set3dSoundsSuppressed(bool) override {}
    std::vector<std::string> asked;
    Player3d* last = nullptr;
    int alive = 0;
    bool available = true;
};
