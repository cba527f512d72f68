/*
 * Puts the older interface of named sounds, one microphone and PCM streams over a sound manager's
 * sample sources. The asset manager makes each instance, adds a reference for the calling fid and
 * lists it; when the last reference goes, the instance takes itself off the list and ends. An
 * instance gets its source on entering the operating mode, and without one its playback calls do
 * nothing or return defaults. Instances may outlive the asset manager, so its destructor clears
 * their pointers back to it. The listener state is only stored and copied out, and streams are
 * made independently of the sound manager.
 */
#include "Sound/PixSoundAssetManager2.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "HostApi/PiWobPresence.h"
#include "Sound/StreamingSoundPlayerAdaptor.h"
#include "Sound/StreamingSoundRecorderAdaptor.h"
#include "SoundDriver/PixSoundManager3.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double StartRange = 100;

// What the caller last asked for, as opposed to what the source is doing, which soundState() reads
// from the source itself.
enum RequestState : u32
{
    RequestStopped = 1,
    RequestLooping = 2,
    RequestOneShot = 3,
};

class SoundAssetManager2Adaptor;

class SoundAdaptor final : public PixSoundInstance, public RunModeMixIn, public PixFidRefCounterOwner
{
public:
    SoundAdaptor(SoundAssetManager2Adaptor* owner, PixSoundManager3* manager, const StringId& name)
        : owner_(owner), manager_(manager), name_(name), refs_(NewFidRefCounter())
    {
        refs_->setOwner(this);
    }

    void addRef(unsigned fid) { refs_->addRef(fid, StringId(u"SoundInstance")); }
    // Called as the asset manager is destroyed; afterwards onNoFidRefs() no longer calls into it.
    void forgetOwner() { owner_ = nullptr; }

    // PixSoundInstance
    void releaseSound() override
    {
        // The caller's id is read before the inner scope is entered, so that the reference dropped
        // belongs to the calling fid.
        const unsigned caller = FidActiveFidId();
        const FidInnerScope in(this);
        // Dropping the last reference ends this object through onNoFidRefs(), so no member may be
        // used after this call.
        if (refs_ != nullptr)
            refs_->release(caller);
    }
    void setSoundMode(SoundMode mode) override
    {
        const FidInnerScope in(this);
        // The mode is not kept here: set without a source, it is lost.
        if (source_ != nullptr)
            source_->setSoundMode(mode);
    }
    SoundMode soundMode() override
    {
        const FidInnerScope in(this);
        return source_ != nullptr ? source_->soundMode() : SoundModeNull;
    }
    SoundState soundState() override
    {
        const FidInnerScope in(this);
        if (source_ == nullptr)
            return SoundStateNull;
        // A source that is still starting already counts as playing, so callers see no separate
        // waiting state.
        switch (source_->playState()) {
        case SoundPlayStateStarting:
        case SoundPlayStatePlaying:
            return source_->looping() ? SoundStateLooping : SoundStateOneShot;
        case SoundPlayStateStopped:
            return SoundStateStopped;
        default:
            return SoundStateNull;
        }
    }
    StringId soundName() override
    {
        const FidInnerScope in(this);
        return name_;
    }
    void set3dPosition(const Triple& position, const Triple& velocity) override
    {
        const FidInnerScope in(this);
        // Position and velocity are kept because setAudibleRange() has to send them again with the
        // new range.
        position_ = position;
        velocity_ = velocity;
        if (source_ != nullptr)
            source_->set3dPositionAndRange(position_, velocity_, range_);
    }
    void setVolume(double volume) override
    {
        const FidInnerScope in(this);
        if (source_ != nullptr)
            source_->setVolume(volume);
    }
    double volume() override
    {
        const FidInnerScope in(this);
        return source_ != nullptr ? source_->volume() : 0.0;
    }
    void setPitchBend(double octaves) override
    {
        const FidInnerScope in(this);
        if (source_ != nullptr)
            source_->setPitchBend(octaves);
    }
    double pitchBend() override
    {
        const FidInnerScope in(this);
        return source_ != nullptr ? source_->pitchBend() : 0.0;
    }
    void notifyToPlay(double) override { request(RequestOneShot); }
    void notifyToPlayLooping(double) override { request(RequestLooping); }
    void notifyToStop() override
    {
        const FidInnerScope in(this);
        // Clearing the request is what lets the same kind of play be asked for again.
        request_ = RequestStopped;
        if (source_ != nullptr)
            source_->stop();
    }
    void setSensoryImportance(s32 importance) override
    {
        const FidInnerScope in(this);
        // Only stored; the source is not told.
        importance_ = importance;
    }
    s32 sensoryImportance() override
    {
        const FidInnerScope in(this);
        return importance_;
    }
    void setAudibleRange(double range) override
    {
        const FidInnerScope in(this);
        range_ = range;
        if (source_ != nullptr)
            source_->set3dPositionAndRange(position_, velocity_, range_);
    }
    double audibleRange() override
    {
        const FidInnerScope in(this);
        return range_;
    }

    // RunModeMixIn
    void startOperating() override
    {
        range_ = StartRange;
        importance_ = SoundInstanceSensoryImportanceNull;
        position_ = Triple(0, 0, 0);
        velocity_ = Triple(0, 0, 0);
        request_ = RequestStopped;
        // A null manager gives an instance without a source, which stays silent but can still be
        // called.
        source_ = manager_ != nullptr ? manager_->makeSoundSampleSource() : nullptr;
        if (source_ != nullptr)
            source_->setSampleName(name_);
    }
    void stopOperating() override
    {
        if (source_ != nullptr)
            source_->releaseSource();
        // With the pointer cleared, later calls take their no-source branches instead of reaching
        // a released source.
        source_ = nullptr;
    }

    // PixFidRefCounterOwner
    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}

private:
    // Frees only the reference counter; the source is given back in stopOperating().
    ~SoundAdaptor() override
    {
        if (refs_ != nullptr)
            refs_->deleteMe();
    }

    // Repeating the current request does nothing, and the end of a one-shot does not reset it, so
    // playing it again needs notifyToStop() first. Going from looping to one-shot runs stop,
    // setLooping(false), play.
    void request(RequestState wanted)
    {
        const FidInnerScope in(this);
        if (wanted == request_)
            return;
        // Recorded even when there is no source to act on it.
        request_ = wanted;
        if (source_ == nullptr)
            return;
        source_->stop();
        source_->setLooping(wanted == RequestLooping);
        source_->play();
    }

    // Not owned; null once the asset manager is gone.
    SoundAssetManager2Adaptor* owner_;
    PixSoundManager3* manager_;
    StringId name_;
    PixSoundSampleSource* source_ = nullptr;
    Triple position_{0, 0, 0};
    Triple velocity_{0, 0, 0};
    double range_ = StartRange;
    s32 importance_ = SoundInstanceSensoryImportanceNull;
    RequestState request_ = RequestStopped;
    PoxFidRefCounter* refs_;
};

// One object is both the asset manager and its microphone, so the pointer from mic() is valid only
// as long as the adaptor.
class SoundAssetManager2Adaptor final : public PixSoundAssetManager2, public PixSoundMic
{
public:
    explicit SoundAssetManager2Adaptor(PixSoundManager3* manager) : manager_(manager), queue_(DefaultEventQueue())
    {
    }

    ~SoundAssetManager2Adaptor()
    {
        for (SoundAdaptor* sound : live_)
            sound->forgetOwner();
    }

    // The sound must be in the list: erasing the end iterator that a failed find returns is
    // undefined.
    void instanceGone(SoundAdaptor* sound)
    {
        live_.erase(std::find(live_.begin(), live_.end(), sound));
    }

    // PixSoundAssetManager2
    PixSoundInstance* makeSoundInstance(const StringId& name) override
    {
        // Read before the system scope opens, since the first reference must belong to the calling
        // fid.
        const unsigned caller = FidActiveFidId();
        SoundAdaptor* sound = nullptr;
        {
            // Instances live in the system domain; the caller holds a reference.
            const FidSystemScope system;
            sound = new SoundAdaptor(this, manager_, name);
        }
        sound->addRef(caller);
        live_.push_back(sound);
        // Leads to startOperating(), which creates the source; before this the instance has none.
        sound->setRunMode(RunModeOperating);
        return sound;
    }
    PixSoundInstance* makeSoundInstance2(const StringId& name) override { return makeSoundInstance(name); }
    SoundMicId addMic() override { return SoundMicIdNull; }
    void setPreferredMicHint(SoundMicId) override {}
    void removeMic(SoundMicId) override {}
    void setMicVolume(SoundMicId, double) override {}
    void setMic3dPosition(SoundMicId, const Triple& position, const Triple& velocity,
                          const FastOri& orientation) override
    {
        mic_.position = position;
        mic_.velocity = velocity;
        // The inverse is stored so that readers can turn world vectors into the listener's frame
        // directly.
        FastOri::invert(orientation, &mic_.inverseOrientation);
    }
    PixSoundMic* mic() override { return this; }
    PiStreamingSoundPlayer* makeStreamingSoundPlayer(u32 format, SoundMode mode, double startDelay) override
    {
        return NewStreamingSoundPlayerAdaptor(format, mode, startDelay, queue_);
    }
    PiStreamingSoundRecorder* makeStreamingSoundRecorder(u32 format, float gain) override
    {
        return NewStreamingSoundRecorderAdaptor(format, gain);
    }
    void set3dSoundsSuppressed(bool) override {}

    // PixSoundMic
    void micState(SoundMicState* state) override { *state = mic_; }

private:
    PixSoundManager3* manager_;
    PiEventQueue* queue_;
    // Not owned: the instances are held by their references, and the list serves only to reach
    // them on destruction.
    std::vector<SoundAdaptor*> live_;
    SoundMicState mic_;
};

// Defined down here because instanceGone() needs the complete asset manager class. The instance
// leaves the list before it ends, so the list holds no dangling pointer.
void SoundAdaptor::onNoFidRefs()
{
    if (owner_ != nullptr)
        owner_->instanceGone(this);
    deleteMe();
}

} // namespace

PixSoundAssetManager2* MakeAndPutSoundAssetManager2Adaptor(PixSoundManager3* manager, PiUiWindow* window,
                                                          PixEnvironment* registerIn, PixEnvironment* ownEnv)
{
    // The device needs no window, and the adaptor nothing of its own environment.
    (void)window;
    (void)ownEnv;
    auto* adaptor = new SoundAssetManager2Adaptor(manager);
    PutSoundAssetManager2(adaptor, registerIn);
    return adaptor;
}

void ReleaseSoundAssetManager2Adaptor(PixSoundAssetManager2* assets, PixEnvironment* registeredIn)
{
    if (assets == nullptr)
        return;
    // The entry is cleared only if it still holds this face, so one put there later stays.
    // Clearing it before the delete keeps lookups from finding a freed object.
    if (GetSoundAssetManager2(registeredIn) == assets)
        PutSoundAssetManager2(nullptr, registeredIn);
    // The interface's destructor is protected and not virtual, so the delete has to go through the
    // concrete class.
    delete static_cast<SoundAssetManager2Adaptor*>(assets);
}

PixSoundAssetManager2* GetSoundAssetManager2(PixEnvironment* env)
{
    // The pointer is stored and read back as the same interface type, which matters because the
    // adaptor has two bases.
    return env != nullptr ? static_cast<PixSoundAssetManager2*>(env->variable(SoundAssetManagerEnvName)) : nullptr;
}

void PutSoundAssetManager2(PixSoundAssetManager2* assets, PixEnvironment* env)
{
    if (env != nullptr)
        env->setVariable(SoundAssetManagerEnvName, assets, true);
}

PixSoundAssetManager2* NewSoundAssetManager2()
{
    return nullptr;
}

void PlaySound3dAtPresence(PixSoundInstance* sound, PiWobPresence* presence)
{
    if (sound == nullptr || presence == nullptr)
        return;
    // The position is set first so that the sound starts in the right place.
    sound->set3dPosition(presence->presencePosition(), Triple(0, 0, 0));
    sound->notifyToPlay(0);
}

void SoundRelativeToListener(const Triple& listenerPosition, const Triple& listenerVelocity,
                             const FastOri& orientation, const Triple& sourcePosition,
                             const Triple& sourceVelocity, Triple* relativePosition, Triple* relativeVelocity)
{
    // Works on copies because subtract() changes its object. With the listener at (1, 0, 0) and
    // the source at (3, 0, 0), the offset before turning is (2, 0, 0).
    Triple position = sourcePosition;
    position.subtract(listenerPosition);
    Triple velocity = sourceVelocity;
    velocity.subtract(listenerVelocity);
    FastOri::apply(position, orientation, relativePosition);
    FastOri::apply(velocity, orientation, relativeVelocity);
}
