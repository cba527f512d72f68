/*
 * Plays the incoming voices of a call, one streaming channel per speaker, and passes the user's
 * own talk state to a voice control and a status callback. A channel forwards its start, stop and
 * update events to the owning sink, which holds the volumes, the ducking handles and the channel
 * list. Ducking levels and the voice volume come from environment variables, reread as voices
 * start or the second gain changes. After release() the callback is gone, and channels still
 * playing are muted on their next update.
 */
#include "Voice/CallVoiceSink.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Sound/SoundCaptureDeviceSettings.h"
#include "Voice/StreamingSoundVoiceSink.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <list>

namespace {

const StringId& ImVolumeName()
{
    static const StringId name(u"soundVolumeVoiceIm");
    return name;
}
const StringId& ImBackgroundName()
{
    static const StringId name(u"soundVolumeVoiceImBackground");
    return name;
}

class CallMessageSink;

class CallVoiceSink final : public StreamingVoiceChannel
{
public:
    CallVoiceSink(CallMessageSink* sink, u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format);
    void onStart() override;
    void onStop() override;
    void update() override;
    u64 doid() const { return doid_; }
    // Null until channelStarted() runs, and it stays null when the sink has no ducking source, so
    // users check it first.
    PixVoiceDuckingHandle* ducking = nullptr;

private:
    CallMessageSink* call_;
    u64 doid_;
};

class CallMessageSink final : public StreamingVoiceSink,
                              public PoxCallMessageSink,
                              public PixCallVoiceSource,
                              public PixVoiceControlListener
{
public:
    CallMessageSink(PiEventQueue* queue, PixSoundAssetManager2* sound, PixVoiceStatusCallback* callback,
                    PixVoiceDuckingSource* ducking, PixEnvironment* environment)
        : StreamingVoiceSink(queue, sound, environment, SoundModeDirect), callback_(callback), duckingSource_(ducking)
    {
        // This handle follows the user's own speech, while speakers get handles of their own. It
        // lives until the destructor, not just until release().
        if (duckingSource_ != nullptr)
            ducking_ = duckingSource_->newDuckingHandle();
        readImVolume();
    }

    // ---- Pox
    PixVoiceMessageSink* messageSink() override { return this; }
    PixVoiceControlListener* listenerFace() override { return this; }
    PixCallVoiceSource* voiceSource() override { return this; }
    void setVoiceControl(PixVoiceControl* control) override { control_ = control; }

    // ---- voice source
    void startTalking() override
    {
        // Recorded even without a control, because release() uses it to decide whether the default
        // target must be selected again.
        talking_ = true;
        if (control_ != nullptr)
            control_->selectTarget(this);
    }
    void stopTalking() override
    {
        talking_ = false;
        if (control_ != nullptr)
            control_->selectDefaultTarget();
    }
    void clipCheck() override
    {
        if (control_ != nullptr)
            control_->clipCheck();
    }
    // A doid of 0 asks for the loudest channel. Another value returns the first channel with that
    // doid, or 0 when none matches.
    double level(u64 doid) override
    {
        LockHolder hold(lock());
        double best = 0;
        for (CallVoiceSink* c : channels_) {
            // The clamp comes before the narrowing to s16: a base volume of 40000 becomes 32767,
            // where a bare cast would give -25536.
            const double l = VoiceLevelFromAmplitude(c->peak(), static_cast<s16>(std::min<u32>(c->baseVolume(), 32767)));
            if (doid != 0 && c->doid() == doid)
                return l;
            if (doid == 0)
                best = std::max(best, l);
        }
        return best;
    }
    void setGains(double first, double second) override
    {
        LockHolder hold(lock());
        first_ = first;
        // An unchanged second gain needs no new ducking, but first_ is already stored above and
        // still reaches the players through channelUpdate().
        if (second == second_)
            return;
        second_ = second;
        // duck() ends in readImVolume(), which takes the lock already held here, so that lock has
        // to be re-entrant.
        if (ducking_ != nullptr && ducking_->active())
            duck(ducking_);
        for (CallVoiceSink* c : channels_)
            if (c->ducking != nullptr && c->ducking->active())
                duck(c->ducking);
    }
    void release() override
    {
        {
            // A null callback_ is the sign of a released sink: onVoiceStarted() then refuses and
            // channelUpdate() mutes.
            LockHolder hold(lock());
            callback_ = nullptr;
        }
        PixVoiceControl* control = control_;
        // Cleared before the calls below, so a call back into this sink during them finds no
        // control to act on.
        control_ = nullptr;
        if (control != nullptr) {
            // If the user is still talking, the default target is selected before this one is
            // removed.
            if (talking_)
                control->selectDefaultTarget();
            control->removeTarget(this);
        }
    }

    // ---- listener of the call's target
    void onTalkReleasedChanged(bool released) override
    {
        if (callback_ != nullptr)
            callback_->onTalkReleasedChanged(released);
    }
    // Returns false once the sink is released, and then neither notifies nor ducks.
    bool onVoiceStarted() override
    {
        if (callback_ == nullptr)
            return false;
        callback_->onUserSpeaking(u"You are speaking");
        if (ducking_ != nullptr)
            duck(ducking_);
        return true;
    }
    void onVoiceStopped() override
    {
        if (callback_ != nullptr)
            callback_->onUserStopped();
        if (ducking_ != nullptr)
            ducking_->restore();
    }

    // ---- channels (main thread)
    void channelStarted(CallVoiceSink* c)
    {
        if (duckingSource_ != nullptr) {
            c->ducking = duckingSource_->newDuckingHandle();
            if (c->ducking != nullptr)
                duck(c->ducking);
        } else {
            // Without a ducking source duck() is not called, so the volume has to be refreshed
            // here.
            readImVolume();
        }
        if (callback_ != nullptr)
            callback_->onSpeakerStarted(c->doid());
    }
    // Deletes the channel, so nothing may touch it after its onStop() returns. The ducking handle
    // and the callback come first because both still need the channel.
    void channelStopped(CallVoiceSink* c)
    {
        if (c->ducking != nullptr)
            c->ducking->release();
        c->ducking = nullptr;
        if (callback_ != nullptr)
            callback_->onSpeakerStopped(c->doid());
        LockHolder hold(lock());
        channels_.remove(c);
        delete c;
    }
    // Under the lock.
    void channelUpdate(CallVoiceSink* c)
    {
        if (c->player() == nullptr)
            return;
        // The three volumes multiply: a voice volume of 1.0, an imVolume_ of 0.5 and a second_ of
        // 0.5 give 0.25. first_ is passed as the pan.
        if (callback_ != nullptr)
            c->player()->setVolumeAndPan(voiceVolume() * imVolume_ * second_, first_);
        else
            c->player()->setVolumeAndPan(0, 0);
    }

protected:
    StreamingVoiceChannel* newChannel(u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format) override
    {
        auto* c = ZAMTA_NEW_TAG("CallVoiceSink", SystemNew, false) CallVoiceSink(this, doid, player, format);
        // The list owns the channel from here on, until channelStopped() or the destructor deletes
        // it.
        channels_.push_back(c);
        return c;
    }

private:
    ~CallMessageSink() override
    {
        // Channels that never stopped are freed here without telling the callback.
        for (CallVoiceSink* c : channels_) {
            if (c->ducking != nullptr)
                c->ducking->release();
            delete c;
        }
        if (ducking_ != nullptr)
            ducking_->release();
    }

    void readImVolume()
    {
        LockHolder hold(lock());
        imVolume_ = environment() != nullptr ? EnvDoubleVariable(environment(), ImVolumeName(), 1.0) : 1.0;
    }
    // The background level of the call while voices play.
    void duck(PixVoiceDuckingHandle* handle)
    {
        // 0.8 serves both as the default for the variable and as the level when there is no
        // environment.
        handle->setLevel(environment() != nullptr ? EnvDoubleVariable(environment(), ImBackgroundName(), 0.8) : 0.8);
        readImVolume();
    }

    PixVoiceStatusCallback* callback_;
    PixVoiceDuckingSource* duckingSource_;
    PixVoiceDuckingHandle* ducking_ = nullptr;
    PixVoiceControl* control_ = nullptr;
    std::list<CallVoiceSink*> channels_;
    double first_ = 0.5;
    double second_ = 1.0;
    double imVolume_ = 1.0;
    bool talking_ = false;
};

// The channel's members are defined down here because they need the complete CallMessageSink,
// which is only declared above the channel class.
CallVoiceSink::CallVoiceSink(CallMessageSink* sink, u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format)
    : StreamingVoiceChannel(sink, player, format), call_(sink), doid_(doid)
{
}
void CallVoiceSink::onStart()
{
    call_->channelStarted(this);
}
void CallVoiceSink::onStop()
{
    call_->channelStopped(this);
}
void CallVoiceSink::update()
{
    call_->channelUpdate(this);
}

}  // namespace

PoxCallMessageSink* NewCallMessageSink(PiEventQueue* queue, PixSoundAssetManager2* sound,
                                       PixVoiceStatusCallback* callback, PixVoiceDuckingSource* ducking,
                                       PixEnvironment* environment)
{
    return ZAMTA_NEW_TAG("CallMessageSink", SystemNew, false)
        CallMessageSink(queue, sound, callback, ducking, environment);
}
