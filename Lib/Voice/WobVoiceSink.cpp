/*
 * Plays voices in 3D at the place of the object that speaks. The sink makes a channel for a doid;
 * on start the channel looks up that object and attaches itself to its voice object, or to a
 * default one made for it. Position reports then turn into a listener-relative place and a
 * background level, and update hands the stored place and volume to the player. Volumes and the
 * falloff scale live in the sink, shared by its channels and reread whenever one starts.
 */
#include "Voice/WobVoiceSink.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Voice/DefaultVoiceWob.h"
#include "Voice/PixVoiceWob.h"
#include "Voice/StreamingSoundVoiceSink.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <typeinfo>

namespace {

// Compared with positions already multiplied by falloff_: at the default scale of 2, a speaker 20
// units away is placed at 40.
constexpr double AudibleRange = 40.0;

class WobVoiceSink;

class WobVoiceChannel final : public StreamingVoiceChannel,
                              public PixVoicePositionListener,
                              public PixDoidDiraMapRequester
{
public:
    WobVoiceChannel(WobVoiceSink* sink, u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format);
    ~WobVoiceChannel() override;
    void onStart() override;
    void onStop() override;
    void update() override;
    void onVoicePosition(const Triple& position, const FastOri& orientation, double mix) override;
    void onDoidInterface(u64 doid, void* face) override;

    const Triple& relativePosition() const { return relative_; }

private:
    void releaseObject();

    WobVoiceSink* wob_;
    u64 doid_;
    PixVoiceBackgroundHandle* background_ = nullptr;
    PixRequest* request_ = nullptr;
    PixVoiceWob* voiceWob_ = nullptr;
    // True when voiceWob_ came from NewDefaultVoiceWob, which this channel must release; one found
    // in the directory is only detached.
    bool ownDefault_ = false;
    Triple position_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
    // Zero until the first position report, so update places the voice at the listener until then.
    Triple relative_{0, 0, 0};
    Triple relativeVelocity_{0, 0, 0};
    double mix_ = 0.5;
};

class WobVoiceSink final : public StreamingVoiceSink
{
public:
    WobVoiceSink(PiEventQueue* queue, PixDoidDiraMap* directory, PixSoundAssetManager2* sound,
                 PixVoiceBackgroundSource* background, PixEnvironment* environment)
        : StreamingVoiceSink(queue, sound, environment, SoundMode3d), queue_(queue), directory_(directory),
          background_(background)
    {
        readEnvironment();
    }

    void readEnvironment()
    {
        // onVoicePosition takes the same lock, so it does not see these values half changed.
        LockHolder hold(lock());
        PixEnvironment* env = environment();
        falloff_ = static_cast<float>(env != nullptr ? EnvDoubleVariable(env, StringId(u"voiceFalloffScale"), 2.0) : 2.0);
        wobVolume_ = env != nullptr ? EnvDoubleVariable(env, StringId(u"soundVolumeVoiceWob"), 1.0) : 1.0;
        backgroundVolume_ = env != nullptr ? EnvDoubleVariable(env, StringId(u"soundVolumeVoiceWobBackground"), 1.0) : 1.0;
    }

    PiEventQueue* queue_;
    PixDoidDiraMap* directory_;
    PixVoiceBackgroundSource* background_;
    float falloff_ = 2.0f;
    double wobVolume_ = 1.0;
    double backgroundVolume_ = 1.0;

protected:
    StreamingVoiceChannel* newChannel(u64 doid, PiStreamingSoundPlayer* player, const VoiceFormat& format) override
    {
        return ZAMTA_NEW_TAG("WobVoiceChannel", SystemNew, false) WobVoiceChannel(this, doid, player, format);
    }
};

WobVoiceChannel::WobVoiceChannel(WobVoiceSink* sink, u64 doid, PiStreamingSoundPlayer* player,
                                 const VoiceFormat& format)
    : StreamingVoiceChannel(sink, player, format), wob_(sink), doid_(doid)
{
}

WobVoiceChannel::~WobVoiceChannel()
{
    // After onStop this finds everything cleared and does nothing; it matters when the channel is
    // deleted without a stop.
    releaseObject();
    if (background_ != nullptr)
        background_->release();
}

void WobVoiceChannel::onStart()
{
    wob_->readEnvironment();
    if (wob_->background_ != nullptr)
        background_ = wob_->background_->newBackgroundHandle();
    if (wob_->directory_ != nullptr) {
        // Asks for the object's presence rather than its voice interface, because the presence is
        // what a default voice object is built from.
        request_ = wob_->directory_->interfaceOf(doid_, InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)), this);
        if (request_ != nullptr)
            request_->startRequest();
    }
}

void WobVoiceChannel::onDoidInterface(u64 doid, void* face)
{
    // An earlier voice object is detached, and released if owned, before the new answer is looked
    // at; a null face therefore leaves the channel with none.
    if (voiceWob_ != nullptr) {
        PixVoiceWob* old = voiceWob_;
        voiceWob_ = nullptr;
        FidGuardedCall(old, [&] { old->setVoiceListener(nullptr); });
        if (ownDefault_)
            old->releaseVoiceWob();
        ownDefault_ = false;
    }
    auto* object = static_cast<PiWobPresence*>(face);
    if (object == nullptr)
        return;
    auto* voiceWob = static_cast<PixVoiceWob*>(
        wob_->directory_->interfaceOfDoid(doid, InterfaceStringIdFromTypeInfo(typeid(PixVoiceWob)), -1));
    if (voiceWob == nullptr) {
        voiceWob = NewDefaultVoiceWob(object, wob_->queue_);
        ownDefault_ = true;
    }
    voiceWob_ = voiceWob;
    FidGuardedCall(voiceWob, [&] { voiceWob->setVoiceListener(this); });
}

void WobVoiceChannel::releaseObject()
{
    // Cancelled before the voice object is let go, so that a late answer does not attach a new
    // one.
    if (request_ != nullptr)
        request_->cancelRequest();
    request_ = nullptr;
    if (voiceWob_ != nullptr) {
        PixVoiceWob* w = voiceWob_;
        voiceWob_ = nullptr;
        FidGuardedCall(w, [&] { w->setVoiceListener(nullptr); });
        if (ownDefault_)
            w->releaseVoiceWob();
    }
    ownDefault_ = false;
}

void WobVoiceChannel::onStop()
{
    if (background_ != nullptr)
        background_->release();
    // Cleared because the destructor, run by the delete below, would otherwise release the handle
    // a second time.
    background_ = nullptr;
    releaseObject();
    // The channel ends itself here; the caller must not touch it afterwards.
    delete this;
}

void WobVoiceChannel::onVoicePosition(const Triple& position, const FastOri& orientation, double mix)
{
    LockHolder hold(wob_->lock());
    position_ = position;
    orientation_ = orientation;
    mix_ = mix;
    SoundMicState mic;
    if (PixSoundMic* m = wob_->sound() != nullptr ? wob_->sound()->mic() : nullptr)
        m->micState(&mic);
    // The speaker's velocity is given as zero, so the relative velocity reflects the listener's
    // movement alone.
    SoundRelativeToListener(mic.position, mic.velocity, mic.inverseOrientation, position, Triple(0, 0, 0), &relative_,
                            &relativeVelocity_);
    if (wob_->falloff_ != 1.0f)
        relative_ = Triple(relative_.x() * wob_->falloff_, relative_.y() * wob_->falloff_, relative_.z() * wob_->falloff_);
    if (background_ != nullptr) {
        // Uses the scaled position. With falloff_ 2 a speaker 15 units away counts as 30, so d2 is
        // 900 and the factor about 0.58; a mix of 0.5 halves that to about 0.29 before the volume
        // setting.
        const double d2 = relative_.x() * relative_.x() + relative_.y() * relative_.y() + relative_.z() * relative_.z();
        background_->setLevel(WobVoiceBackgroundFactor(d2) * (1.0 - mix_) * wob_->backgroundVolume_);
    }
}

void WobVoiceChannel::update()
{
    if (player_ == nullptr)
        return;
    // The z axis is flipped in a copy, so relative_ keeps its sign over repeated updates.
    const Triple placed(relative_.x(), relative_.y(), -relative_.z());
    // mix_ scales the placed voice while 1 - mix_ scales the background level, so raising one
    // lowers the other.
    player_->set3d(placed, relativeVelocity_, wob_->voiceVolume() * wob_->wobVolume_ * mix_, AudibleRange);
}

}  // namespace

// Full up to distance 20 and zero from 40 on. Between them it falls linearly with the squared
// distance, not the distance, so no square root is needed: at 30 it is (1600 - 900) / 1200, about
// 0.58.
double WobVoiceBackgroundFactor(double squaredDistance)
{
    if (squaredDistance <= 400.0)
        return 1.0;
    if (squaredDistance > 1600.0)
        return 0.0;
    return (1600.0 - squaredDistance) / 1200.0;
}

PixVoiceMessageSink* NewWobVoiceSink(PiEventQueue* queue, PixDoidDiraMap* directory, PixSoundAssetManager2* sound,
                                     PixVoiceBackgroundSource* background, PixEnvironment* environment)
{
    return ZAMTA_NEW_TAG("WobVoiceSink", SystemNew, false) WobVoiceSink(queue, directory, sound, background, environment);
}
