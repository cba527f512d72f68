/*
 * Runs twenty sample voices and two MIDI drivers on one mixer, which is opened on an output
 * device. startOperating() builds the mixer, opens the device and then makes the synthesisers and
 * players; shutDown() takes them apart in an order that keeps what others still use alive. Volume,
 * pan and pitch setters on a sample player only store values, and its update(), run on state
 * changes and by step(), turns them into a voice that setVoice() hands to the mixer. Records a
 * voice may be reading are freed through the mixer. sCurrent names the one driver holding the
 * process-wide slot, which the free functions near the end consult.
 */
#include "SoundDriver/MilesSoundDriver.h"

#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Os/OsRegistry.h"
#include "SoundDriver/FluidMidiSynth.h"
#include "SoundDriver/MidiSoundDriver.h"
#include "SoundDriver/PixSoundOutput.h"
#include "SoundDriver/PlayableSoundFile.h"
#include "SoundDriver/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"Sound");

// The current user's choice of General MIDI SoundFont: a path, "" when none is set.
std::string GmSoundFontSetting()
{
    char path[4096];
    u32 type = 0;
    u32 size = sizeof path;
    if (OsRegistryQueryValue(OsRegistryRoot::CurrentUser, GmSoundFontKey, GmSoundFontValue, &type, path, &size) !=
            OsRegistryOk ||
        type != OsRegistryTypeString || size == 0)
        return {};
    // Ends the text inside the buffer whatever size came back. Size 0 was refused above, so the
    // index cannot wrap below 0.
    path[std::min<size_t>(size, sizeof path) - 1] = 0;
    return path;
}

constexpr u32 SamplePlayerCount = 20;
constexpr u32 FallbackRate = 22050;

class MilesSoundDriver;
// Set early in a start and kept even if that start then fails, until the same driver's shutDown()
// clears it.
MilesSoundDriver* sCurrent = nullptr;
u64 sStarts = 0;

void FreeRecord(void* record)
{
    FreePlayableSoundFile(static_cast<PlayableSoundFile*>(record));
}

// Anything but PCM data in one of the four layouts yields a default SoundMixerPcm.
SoundMixerPcm PcmOf(const SoundSampleDataInfo& info)
{
    SoundMixerPcm pcm;
    if (info.dataFormat != SoundSampleDataFormatPcmData || info.data == nullptr)
        return pcm;
    switch (info.pcmFormat) {
    case SoundPcmSampleFormat8BitMono: pcm.channels = 1, pcm.bytesPerSample = 1; break;
    case SoundPcmSampleFormat16BitMono: pcm.channels = 1, pcm.bytesPerSample = 2; break;
    case SoundPcmSampleFormat8BitStereo: pcm.channels = 2, pcm.bytesPerSample = 1; break;
    case SoundPcmSampleFormat16BitStereo: pcm.channels = 2, pcm.bytesPerSample = 2; break;
    default: return pcm;
    }
    pcm.data = info.data;
    // A frame holds one sample per channel: 1,000 bytes of 16-bit stereo make 1,000 / (2 x 2) =
    // 250 frames.
    pcm.frames = info.length / (pcm.channels * pcm.bytesPerSample);
    return pcm;
}

// Treats the record and its samples as one address range, from the record's start to the end of
// info.data. The end itself counts, so an empty sample placed there still belongs to the record.
bool Within(const u8* p, const PlayableSoundFile* record)
{
    const u8* begin = reinterpret_cast<const u8*>(record);
    return p != nullptr && p >= begin && p <= record->info.data + record->info.length;
}

class MilesSamplePlayer final : public PixSoundSamplePlayer
{
public:
    MilesSamplePlayer(MilesSoundDriver* driver, SoundMixer* mixer, u32 index)
        : driver_(driver), mixer_(mixer), index_(index)
    {
    }
    ~MilesSamplePlayer();

    void play() override { setPlayState(SoundPlayStateStarting); }
    void stop() override { setPlayState(SoundPlayStateStopped); }
    SoundPlayState playState() override { return state_; }
    // The state acts at once through update(). A successful play() therefore ends in Playing, and
    // a second play() restarts the sample from a new voice start.
    void setPlayState(SoundPlayState state) override
    {
        if (state == state_)
            return;
        state_ = state;
        if (state == SoundPlayStateStopped)
            stopHandled_ = false;
        update();
    }
    void set3dPositionAndRange(const Triple& pos, const Triple& vel, double range) override
    {
        geometry_.pos = pos;
        geometry_.vel = vel;
        geometry_.innerAmbientRadius = 0;
        geometry_.outerAmbientRadius = 0;
        // place() passes this radius on, and the sound falls silent just short of it, at 0.99 x
        // range.
        geometry_.outerAudibleRadius = range;
        geometry_.audibleHeight = range;
    }
    void set3dGeometry(const Sound3dGeometryDesc& geometry) override { geometry_ = geometry; }
    Sound3dGeometryDesc get3dGeometry() override { return geometry_; }
    void setVolume(double volume) override { attr_.volume = volume; }
    void setPitchBend(double octaves) override { attr_.pitchBend = octaves; }
    void setPan(double pan) override { attr_.pan = pan; }
    void setAttributes(const SoundSampleAttrDesc& attributes) override
    {
        attr_ = attributes;
        workOutBaseRate();
    }
    SoundSampleAttrDesc attributes() override { return attr_; }
    void setLooping(bool looping) override { attr_.looping = looping; }
    void setSoundMode(SoundMode mode) override { attr_.soundMode = mode; }
    SoundMode soundMode() override { return attr_.soundMode; }
    // A named file is decoded here rather than at play(), so its rate is known early. A voice
    // already playing keeps reading its old record through playingDecoded_.
    void setSampleDataInfo(const SoundSampleDataInfo& info) override
    {
        attr_.soundSampleDataInfo = info;
        workOutBaseRate();
    }

    void update();
    // Silences the voice when it reads record.
    void forget(const PlayableSoundFile* record)
    {
        if (voice_.playing && Within(voice_.pcm.data, record)) {
            voice_.playing = false;
            // Dropping the pointer as well keeps a later setVoice() from handing the mixer samples
            // that are about to be freed.
            voice_.pcm = SoundMixerPcm();
            mixer_->setVoice(index_, voice_);
        }
    }

private:
    void workOutBaseRate();
    void setVolumeAndRate(bool force);
    void endVoice()
    {
        if (voice_.playing) {
            voice_.playing = false;
            mixer_->setVoice(index_, voice_);
        }
    }

    MilesSoundDriver* driver_;
    SoundMixer* mixer_;
    u32 index_;
    SoundPlayState state_ = SoundPlayStateStopped;
    bool stopHandled_ = true;
    SoundSampleAttrDesc attr_;
    Sound3dGeometryDesc geometry_;
    u32 baseRate_ = FallbackRate;
    double lastLeftShare_ = 0;
    double lastVolume_ = 0;
    u32 lastRate_ = 0;
    SoundMixerVoice voice_;
    u32 starts_ = 0;
    // A named file decoded here: the latest, and the one the voice plays.
    PlayableSoundFile* decoded_ = nullptr;
    // Equals decoded_ while the latest file is also the one last started; the two then share one
    // record, which must be freed only once.
    PlayableSoundFile* playingDecoded_ = nullptr;
};

class MilesSoundDriver final : public PoxMilesSoundDriver, public PixSoundSampleDriver
{
public:
    explicit MilesSoundDriver(PixSoundOutput* output) : output_(output)
    {
        if (output_ == nullptr)
            output_.reset(NewSdlSoundOutput());
        orientation_.setIdentity();
    }
    ~MilesSoundDriver() override { shutDown(); }

    u32 errorStatus() override { return errorStatus_; }
    PixSoundMidiDriver* dlsMidiDriver() override { return dls_.get(); }
    PixSoundMidiDriver* gmMidiDriver() override { return gm_.get(); }
    PixSoundSampleDriver* sampleDriver() override { return this; }

    void startOperating() override;
    void stopOperating() override { shutDown(); }

    u32 numPlayers() override { return static_cast<u32>(players_.size()); }
    PixSoundSamplePlayer* player(u32 index) override
    {
        return index < players_.size() ? players_[index].get() : nullptr;
    }
    void setListenerPosition(const Triple& position) override { listenerPosition_ = position; }
    void setListenerVelocity(const Triple& velocity) override { listenerVelocity_ = velocity; }
    void setListenerOrientation(const FastOri& orientation) override { orientation_ = orientation; }
    void setListenerVector(const Triple& vector) override { listenerVector_ = vector; }
    // Kept, not applied: the manager's scales reach the samples.
    void setMasterVolume(double volume) override { masterVolume_ = volume; }
    void setVolumeScale(double scale) override { volumeScale_ = scale; }
    void step() override;
    double cpuLoad() override { return load_; }

    void place(const Sound3dGeometryDesc& geometry, double v, double* volume, double* pan) const
    {
        Triple relative(geometry.pos.x() - listenerPosition_.x(), geometry.pos.y() - listenerPosition_.y(),
                        geometry.pos.z() - listenerPosition_.z());
        // Subtracting the listener's position and then undoing its rotation gives the listener's
        // frame that SoundVolumeAndPanIn3d() works in.
        FastOri::applyInverse(relative, orientation_, &relative);
        SoundVolumeAndPanIn3d(relative, geometry.outerAudibleRadius, v, volume, pan);
    }

    SoundMixer* runningMixer() { return opened_ ? mixer_.get() : nullptr; }
    PixSoundCapture* openCapture(u32 rate, SoundCaptureRing* ring)
    {
        return opened_ ? output_->openCapture(rate, ring) : nullptr;
    }

    void release(PlayableSoundFile* record)
    {
        // The voices let go of the record first; only then is it queued, to be freed when the
        // mixer no longer reads it.
        for (auto& p : players_)
            p->forget(record);
        mixer_->releaseAfterMix(record, FreeRecord);
    }

private:
    void shutDown();

    std::unique_ptr<PixSoundOutput> output_;
    std::unique_ptr<SoundMixer> mixer_;
    bool opened_ = false;
    u32 errorStatus_ = 0;
    std::unique_ptr<PoxMidiSoundDriver> gm_;
    std::unique_ptr<PoxMidiSoundDriver> dls_;
    std::vector<std::unique_ptr<MilesSamplePlayer>> players_;
    Triple listenerPosition_{0, 0, 0};
    Triple listenerVelocity_{0, 0, 0};
    Triple listenerVector_{0, 0, 0};
    FastOri orientation_;
    double masterVolume_ = 1.0;
    double volumeScale_ = 1.0;
    double load_ = 0;
    u32 warningCountDown_ = 0;
};

// A decoded file that was never started can be freed at once, but the one last started goes
// through the mixer. This needs a live mixer, so shutDown() clears the players before it resets
// mixer_.
MilesSamplePlayer::~MilesSamplePlayer()
{
    endVoice();
    if (decoded_ != playingDecoded_)
        FreePlayableSoundFile(decoded_);
    mixer_->releaseAfterMix(playingDecoded_, FreeRecord);
}

void MilesSamplePlayer::workOutBaseRate()
{
    const SoundSampleDataInfo& info = attr_.soundSampleDataInfo;
    // Set file A and play it, and both pointers name A. Setting file B then leaves A to
    // playingDecoded_ and stores B in decoded_. Setting C before B is played frees B here, as no
    // voice has read it.
    if (decoded_ != playingDecoded_)
        FreePlayableSoundFile(decoded_);
    decoded_ = nullptr;
    if (info.dataFormat == SoundSampleDataFormatPcmData) {
        baseRate_ = info.sampleRate;
    } else if (info.dataFormat == SoundSampleDataFormatNamedSampleFile) {
        PlayableSoundFile* record = nullptr;
        u32 length = 0;
        NewPlayableSoundFileFromFileImageAndName(info.data, info.length, StringId(info.fileName), 2, &record, &length);
        if (record != nullptr && record->info.dataFormat == SoundSampleDataFormatPcmData) {
            decoded_ = record;
            baseRate_ = record->info.sampleRate;
        } else {
            FreePlayableSoundFile(record);
            ZLOG(sLog, 2, u"tag=03000052 Sound file failed to parse for frequency\n");
            // The rate stays usable, but decoded_ is null, so a start of this file is refused in
            // update().
            baseRate_ = FallbackRate;
        }
    }
}

void MilesSamplePlayer::update()
{
    switch (state_) {
    case SoundPlayStateStarting: {
        // Stops the old sound first, also when the new one turns out to have no decoded file and
        // the start is refused.
        endVoice();
        const SoundSampleDataInfo& info = attr_.soundSampleDataInfo;
        PlayableSoundFile* previous = playingDecoded_;
        if (info.dataFormat == SoundSampleDataFormatNamedSampleFile) {
            if (decoded_ == nullptr) {
                ZLOG(sLog, 2, u"tag=3ee8ec1a Sound file failed to parse: %s.\n", info.fileName);
                state_ = SoundPlayStateStopped;
                stopHandled_ = true;
                return;
            }
            voice_.pcm = PcmOf(decoded_->info);
            playingDecoded_ = decoded_;
        } else {
            voice_.pcm = PcmOf(info);
            playingDecoded_ = nullptr;
        }
        voice_.loopCount = attr_.looping ? 0 : 1;
        // Each start gets a new number, while later gain and rate changes send the voice with the
        // number unchanged.
        voice_.start = ++starts_;
        voice_.playing = true;
        // Forced, because this call is what hands the new samples to the mixer, even when gains
        // and rate match the last sound's.
        setVolumeAndRate(true);
        // Only after the mixer has the new voice is the previous record given up. Replaying the
        // same file leaves both pointers equal, and the record is kept.
        if (previous != playingDecoded_)
            mixer_->releaseAfterMix(previous, FreeRecord);
        state_ = SoundPlayStatePlaying;
        break;
    }
    case SoundPlayStatePlaying:
        if (mixer_->voiceEnded(index_)) {
            state_ = SoundPlayStateStopped;
            stopHandled_ = true;
            // The mixer has ended the voice by itself, so only the local copy is corrected;
            // endVoice() and forget() then have nothing to do.
            voice_.playing = false;
        } else {
            setVolumeAndRate(false);
        }
        break;
    case SoundPlayStateStopped:
        if (!stopHandled_) {
            stopHandled_ = true;
            endVoice();
        }
        break;
    default:
        break;
    }
}

void MilesSamplePlayer::setVolumeAndRate(bool force)
{
    double volume = 0;
    double pan = 0;
    // In a mode that is neither direct nor 3-D both values stay 0, which is silence.
    if (attr_.soundMode == SoundModeDirect) {
        volume = attr_.volume;
        pan = attr_.pan;
    } else if (attr_.soundMode == SoundMode3d) {
        driver_->place(geometry_, attr_.volume, &volume, &pan);
    }
    bool changed = force;
    // Pan -1 is fully left, 1 fully right. Pan 0.5 at volume 0.8 gives a left share of 0.25, so
    // gains of 0.2 left and 0.6 right.
    const double leftShare = (1.0 - pan) / 2.0;
    if (force || volume != lastVolume_ || leftShare != lastLeftShare_) {
        voice_.leftGain = static_cast<float>(leftShare * volume);
        voice_.rightGain = static_cast<float>((1.0 - leftShare) * volume);
        lastVolume_ = volume;
        lastLeftShare_ = leftShare;
        changed = true;
    }
    // The bend is in octaves: 1 turns 22,050 into 44,100 and -1 into 11,025.
    const double exact = std::exp2(attr_.pitchBend) * baseRate_;
    // Converting a double outside the u32 range is undefined, so large values are held at the
    // maximum. Negative values and NaN fail both comparisons and give 0.
    const u32 rate = exact >= 0 && exact < 4294967295.0 ? static_cast<u32>(exact) : (exact >= 0 ? 0xffffffffu : 0u);
    if (force || rate != lastRate_) {
        voice_.rate = rate;
        lastRate_ = rate;
        changed = true;
    }
    if (changed)
        mixer_->setVoice(index_, voice_);
}

void MilesSoundDriver::startOperating()
{
    errorStatus_ = 0;
    // A second driver fails here without taking the slot, so its own shutDown() leaves the running
    // one alone.
    if (sCurrent != nullptr) {
        ZLOG(sLog, 3, u"Sound driver alread existed according to static variable\n");
        errorStatus_ = 1;
        return;
    }
    // Taken before the device opens, because shutDown() cleans up only for the driver in this
    // slot, and a failed start needs that cleanup too.
    sCurrent = this;
    mixer_ = std::make_unique<SoundMixer>(SamplePlayerCount);
    if (!output_->open(mixer_.get())) {
        ZLOG(sLog, 3, u"ailSampleDriver was returned NULL: sound card might be disabled?\n");
        errorStatus_ = 1;
        return;
    }
    opened_ = true;
    ++sStarts;
    // General MIDI from the SoundFont the user named, else (or when it does not load) from the one
    // of timgm6mb-soundfont; the DLS synthesiser starts without instruments.
    std::string why;
    FluidMidiSynth* gmSynth = nullptr;
    const std::string named = GmSoundFontSetting();
    if (!named.empty()) {
        gmSynth = NewFluidMidiSynth(named.c_str(), &why);
        if (gmSynth == nullptr)
            ZLOG(sLog, 3, u"General MIDI SoundFont %s did not load; the default one plays.\n", named.c_str());
    }
    if (gmSynth == nullptr)
        gmSynth = NewFluidMidiSynth(GeneralMidiSoundFontPath, &why);
    // Both synthesisers are needed. If either is missing the start fails, with the device left
    // open until shutDown(); deleting a null gmSynth is harmless.
    FluidMidiSynth* dlsSynth = gmSynth != nullptr ? NewEmptyFluidMidiSynth(&why) : nullptr;
    if (dlsSynth == nullptr) {
        delete gmSynth;
        ZLOG(sLog, 3, u"MidiDriver returned Error status\n");
        errorStatus_ = 1;
        return;
    }
    gm_.reset(NewMidiSoundDriver(SoundMidiDriverTypeGm, gmSynth));
    dls_.reset(NewMidiSoundDriver(SoundMidiDriverTypeDls, dlsSynth));
    mixer_->addSource(gm_.get());
    mixer_->addSource(dls_.get());
    for (u32 i = 0; i < SamplePlayerCount; ++i)
        players_.push_back(std::make_unique<MilesSamplePlayer>(this, mixer_.get(), i));
    listenerPosition_ = Triple(0, 0, 0);
    listenerVelocity_ = Triple(0, 0, 0);
    orientation_.setIdentity();
}

void MilesSoundDriver::shutDown()
{
    // Makes a repeated call harmless, such as the destructor's after stopOperating().
    if (sCurrent != this)
        return;
    for (auto& p : players_)
        p->stop();
    // The device closes before anything it draws on is destroyed. The players go next, while the
    // mixer their destructors call still exists, and the mixer forgets its sources before the MIDI
    // drivers behind them are deleted.
    if (opened_)
        output_->close();
    opened_ = false;
    players_.clear();
    if (mixer_ != nullptr)
        mixer_->clearSources();
    gm_.reset();
    dls_.reset();
    mixer_.reset();
    sCurrent = nullptr;
}

void MilesSoundDriver::step()
{
    if (mixer_ == nullptr)
        return;
    // A running average that turns per cent into a fraction. At a steady 50 per cent it goes from
    // 0 to 0.05, 0.095 and 0.1355, so the warning comes on the third step and not on a brief peak.
    load_ = 0.9 * load_ + 0.1 * (mixer_->cpuPercent() * 0.01);
    if (load_ > 0.1 && warningCountDown_ == 0) {
        ZLOG(sLog, 3, u"Heavy sound usage exceeds 10 per cent cpu.\n");
        // The next 90 steps only count down, so under lasting load the warning returns on the
        // 91st.
        warningCountDown_ = 90;
    } else if (warningCountDown_ > 0) {
        --warningCountDown_;
    }
    for (auto& p : players_)
        p->update();
    // The argument is true when no separate output thread is mixing, which includes a device that
    // did not open.
    mixer_->collect(!(opened_ && output_->mixesOnItsOwnThread()));
}

}  // namespace

PoxMilesSoundDriver* NewMilesSoundDriver(PixSoundOutput* output)
{
    return new MilesSoundDriver(output);
}

SoundMixer* RunningSoundMixer(u64* startSerial)
{
    *startSerial = sStarts;
    // The serial is written even when the answer is null. A driver whose start failed still holds
    // the slot, so its error status is checked too.
    return sCurrent != nullptr && sCurrent->errorStatus() == 0 ? sCurrent->runningMixer() : nullptr;
}

PixSoundCapture* OpenRunningSoundCapture(u32 rate, SoundCaptureRing* ring)
{
    return sCurrent != nullptr && sCurrent->errorStatus() == 0 ? sCurrent->openCapture(rate, ring) : nullptr;
}

void ShutdownSound()
{
    if (sCurrent != nullptr && sCurrent->errorStatus() == 0)
        sCurrent->setRunMode(RunModeReboot);
}

void ReleasePlayableSoundFile(PlayableSoundFile* record)
{
    if (record == nullptr)
        return;
    // In any other run mode the record is freed at once, without asking the voices or the mixer.
    if (sCurrent != nullptr && sCurrent->errorStatus() == 0 && sCurrent->runMode() == RunModeOperating)
        sCurrent->release(record);
    else
        FreePlayableSoundFile(record);
}

void SoundVolumeAndPanIn3d(const Triple& pos, double radius, double v, double* volume, double* pan)
{
    const double d = pos.length();
    *volume = 0;
    *pan = 0;
    // With radius 10, anything farther than 9.9 is silent and centred.
    if (d > 0.99 * radius)
        return;
    // At the listener's own place there is no direction, and the divisions by d below would fail,
    // so the sound plays centred at its own volume.
    if (d <= 1e-12) {
        *volume = std::clamp(v, 0.0, 1.0);
        return;
    }
    const double t = radius > 0 ? std::clamp(d / radius, 0.0, 1.0) : 1.0;
    // Bounds the pan of a sound directly to one side: 0.6 close by, rising towards 0.8 at the
    // edge.
    const double spread = 0.6 + 0.2 * t;
    // Runs from 0 straight ahead through 0.2 at the side to 0.4 straight behind. At half the
    // radius with v = 1, a sound ahead gets volume 0.5 and one behind 0.6 x 0.5 = 0.3.
    const double rear = pos.z() >= 0 ? 0.2 + 0.2 * std::fabs(pos.z()) / d : 0.2 - 0.2 * std::fabs(pos.z()) / d;
    const double a = 1.0 - (1.0 - rear) * (1.0 - t) * v;
    double p = std::fabs(pos.x() / d * spread);
    // Keeps the quotient below from exceeding 1, since p = 2a makes it exactly 1. Directly right
    // at half the radius with v = 1, a = 0.6 and p = 0.7, so the cap of 1.2 does not bite and the
    // volume is 0.8 / 1.3 = 0.62.
    p = std::min(p, 2.0 * a);
    *volume = std::clamp(2.0 * (1.0 - a) / (2.0 - p), 0.0, 1.0);
    *pan = pos.x() < 0 ? -p : p;
}
