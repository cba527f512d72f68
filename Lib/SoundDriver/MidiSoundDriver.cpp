/*
 * Plays converted MIDI sequences by letting the players of one driver feed a shared synthesiser.
 * The owner's thread converts images, changes player settings and calls step(), which runs each
 * player's state machine in update(). The mixing thread enters at renderAdd(), whose sequencers
 * call back into the players' send(), where channels and volumes are remapped before the
 * synthesiser gets them. Both threads meet at the driver's lock_. That lock is not recursive, so
 * send(), sendVolume() and endSequence() expect it held, while setLevel() and update() take it
 * themselves.
 */
#include "SoundDriver/MidiSoundDriver.h"

#include "LogApi/Log.h"
#include "SoundDriver/FluidMidiSynth.h"
#include "SoundDriver/MidiSequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Sound");

constexpr u8 ChannelVolume = 7;
constexpr u8 AllSoundOff = 120;

class MidiSoundDriver;

// One player's sequencer output: channels mapped onto the player's own, channel volumes scaled by
// the player's level.
class MidiSoundPlayer final : public PixSoundMidiPlayer, public PixMidiSynth
{
public:
    MidiSoundPlayer(MidiSoundDriver* driver, u32 index, u32 channels)
        : driver_(driver), index_(index), channels_(channels), channelVolume_(channels, 127)
    {
    }

    void play() override { setPlayState(SoundPlayStateStarting); }
    void stop() override { setPlayState(SoundPlayStateStopped); }
    SoundPlayState playState() override { return state_; }
    // A new state acts at once through update(), so play() leaves the player in Playing rather
    // than Starting. Calling play() on a playing player therefore restarts the sequence, while
    // stop() on a stopped one does nothing.
    void setPlayState(SoundPlayState state) override
    {
        if (state == state_)
            return;
        state_ = state;
        if (state == SoundPlayStateStopped)
            stopHandled_ = false;
        update();
    }
    void set3dGeometry(const Sound3dGeometryDesc& geometry) override { geometry_ = geometry; }
    // Only stored; the next update() of a playing player works out the level from it.
    void setVolume(double volume) override { attributes_.volume = volume; }
    void setAttributes(const SoundMidiAttrDesc& attributes) override { attributes_ = attributes; }
    void setSoundMode(SoundMode mode) override { attributes_.soundMode = mode; }
    SoundMode soundMode() override { return attributes_.soundMode; }
    void setMidiSequenceId(SoundMidiSequenceId id) override { attributes_.midiSequenceId = id; }
    // Read when a sequence starts, so a change does not affect the one already playing.
    void setLooping(bool looping) override { attributes_.looping = looping; }

    // PixMidiSynth: what the sequencer plays (the lock held).
    void send(u8 status, u8 data1, u8 data2) override;

    void update();

private:
    // The modulo folds a sequence's 16 channels onto the player's own block. For player 2 with 5
    // channels, channel 7 gives 7 % 5 + 5 x 2 = 12.
    u8 physical(u32 channel) const { return static_cast<u8>(channel % channels_ + channels_ * index_); }
    void sendVolume(u32 channel);
    void setLevel(bool force);
    // The lock held.
    void endSequence();

    MidiSoundDriver* driver_;
    u32 index_;
    u32 channels_;
    SoundPlayState state_ = SoundPlayStateStopped;
    bool stopHandled_ = true;
    SoundMidiAttrDesc attributes_;
    Sound3dGeometryDesc geometry_;
    // The lock's.
    std::vector<u8> channelVolume_;
    // The last level applied, 0..127, or -1 before the first, which no computed level equals.
    int level_ = -1;
    // Keeps the sequence alive while sequencer_ points to it, even after freeMidi() has dropped
    // the driver's reference.
    std::shared_ptr<const MidiSequence> sequence_;
    std::unique_ptr<MidiSequencer> sequencer_;

    friend class MidiSoundDriver;
};

class MidiSoundDriver final : public PoxMidiSoundDriver
{
public:
    MidiSoundDriver(SoundMidiDriverType type, FluidMidiSynth* synth) : synth_(synth), type_(type)
    {
        // The blocks fit the 16 channels a status byte can name: 3 x 5 uses 0..14, 1 x 16 uses
        // 0..15.
        const u32 players = type == SoundMidiDriverTypeDls ? 3 : 1;
        const u32 channels = type == SoundMidiDriverTypeDls ? 5 : 16;
        for (u32 i = 0; i < players; ++i)
            players_.push_back(std::make_unique<MidiSoundPlayer>(this, i, channels));
    }
    ~MidiSoundDriver() override
    {
        // Stopping a playing player sends to the synthesiser, so this has to happen while synth_
        // still exists.
        for (auto& p : players_)
            p->stop();
    }

    u32 numPlayers() override { return static_cast<u32>(players_.size()); }
    PixSoundMidiPlayer* player(u32 index) override { return index < players_.size() ? players_[index].get() : nullptr; }
    SoundMidiDriverType driverType() override { return type_; }
    // Instrument sets are DLS images (RIFF form "DLS "); compressed MLS images are refused, as
    // nothing here expands them.
    void loadDls(const void* image, u32 length) override
    {
        // The players fall silent before the instruments change. Their update() may take lock_, so
        // this loop must finish before the lock is taken below.
        for (auto& p : players_) {
            p->stop();
            p->update();
        }
        const std::lock_guard<std::mutex> hold(lock_);
        synth_->loadInstrumentSet(nullptr, 0, nullptr);
        if (image == nullptr)
            return;
        const u8* bytes = static_cast<const u8*>(image);
        if (length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "MLS ", 4) == 0) {
            ZLOG(sLog, 3, u"Compressed MLS instrument sets cannot be played here.\n");
            error_ = 1;
            return;
        }
        std::string why;
        if (length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "DLS ", 4) != 0 ||
            !synth_->loadInstrumentSet(image, length, &why)) {
            ZLOG(sLog, 3, u"dlsImageId_ was returned NULL\n");
            error_ = 1;
        }
    }
    u32 errorStatus() override { return error_; }
    void setListenerPosition(const Triple&) override {}
    void setListenerVelocity(const Triple&) override {}
    void setListenerOrientation(const FastOri&) override {}
    void setListenerVector(const Triple&) override {}
    void setVolumeScale(double scale) override { volumeScale_ = scale; }
    void setMasterVolume(double volume) override { masterVolume_ = volume; }
    void step() override
    {
        ++steps_;
        for (auto& p : players_)
            p->update();
    }
    SoundMidiSequenceId convertMidi(const void* image, u32 length) override
    {
        const u8* bytes = static_cast<const u8*>(image);
        if (bytes == nullptr || length < 4)
            return SoundMidiSequenceIdNull;
        if (std::memcmp(bytes, "FORM", 4) == 0 || std::memcmp(bytes, "CAT ", 4) == 0) {
            ZLOG(sLog, 3, u"XMIDI sequences cannot be played here.\n");
            return SoundMidiSequenceIdNull;
        }
        auto sequence = std::make_shared<MidiSequence>();
        std::string error;
        if (!ReadMidiFile(bytes, length, sequence.get(), &error)) {
            ZLOG(sLog, 3, u"MIDI file refused: %s\n", error.c_str());
            return SoundMidiSequenceIdNull;
        }
        // Counting up before use makes the first id differ from the null id, and freeing an id
        // does not make it available again.
        const SoundMidiSequenceId id = ++lastId_;
        sequences_[id] = std::move(sequence);
        return id;
    }
    void freeMidi(SoundMidiSequenceId id) override { sequences_.erase(id); }

    void renderAdd(s16* out, u32 frames) override
    {
        // The sequencers advance first, so events due within these frames reach the synthesiser
        // before it renders them. Timing is thus as coarse as the block: 441 frames at 44,100 Hz
        // make 10 ms.
        const std::lock_guard<std::mutex> hold(lock_);
        for (auto& p : players_)
            if (p->sequencer_ != nullptr)
                p->sequencer_->advance(frames);
        synth_->renderAdd(out, frames);
    }

    std::shared_ptr<const MidiSequence> sequence(SoundMidiSequenceId id) const
    {
        // An unknown or freed id yields null, which update() treats as a sequence that is already
        // over.
        auto found = sequences_.find(id);
        return found != sequences_.end() ? found->second : nullptr;
    }
    double volumeFactor() const { return masterVolume_ * volumeScale_; }

    std::mutex lock_;
    std::unique_ptr<FluidMidiSynth> synth_;

private:
    SoundMidiDriverType type_;
    std::vector<std::unique_ptr<MidiSoundPlayer>> players_;
    std::map<SoundMidiSequenceId, std::shared_ptr<const MidiSequence>> sequences_;
    SoundMidiSequenceId lastId_ = SoundMidiSequenceIdNull;
    double masterVolume_ = 1.0;
    double volumeScale_ = 1.0;
    u32 error_ = 0;
    u64 steps_ = 0;
};

void MidiSoundPlayer::send(u8 status, u8 data1, u8 data2)
{
    if (status < 0x80 || status >= 0xf0)
        return;
    const u32 channel = physical(status & 0x0f);
    // The sequence's own value is kept unscaled so that a later level change can be applied to it.
    // On player 1 of 5 channels, status 0xb7 maps to channel 7, stored at index 7 % 5 = 2, and
    // sendVolume(2) maps back to channel 7.
    if ((status & 0xf0) == 0xb0 && data1 == ChannelVolume) {
        channelVolume_[channel % channels_] = data2;
        sendVolume(channel % channels_);
        return;
    }
    driver_->synth_->send(static_cast<u8>((status & 0xf0) | channel), data1, data2);
}

void MidiSoundPlayer::sendVolume(u32 channel)
{
    // Before the first setLevel() the level is -1, which counts as silence. With channel volume
    // 100 and level 44, 100 x 44 / 127 sends 34.
    const int level = std::max(level_, 0);
    driver_->synth_->send(static_cast<u8>(0xb0 | physical(channel)), ChannelVolume,
                          static_cast<u8>(channelVolume_[channel] * level / 127));
}

void MidiSoundPlayer::setLevel(bool force)
{
    const double x = attributes_.soundMode == SoundModeDirect ? attributes_.volume : 0.0;
    const double y = std::clamp(x * driver_->volumeFactor(), 0.0, 1.0);
    // Volume 0.5 with both driver factors at 1 gives 127 x 0.3536 = 44.9, so level 44.
    const int level = static_cast<int>(127.0 * std::pow(y, 1.5));
    // An unchanged level sends nothing, which spares a message per channel on each step. A start
    // forces the send because the stored channel volumes were reset.
    if (!force && level == level_)
        return;
    const std::lock_guard<std::mutex> hold(driver_->lock_);
    level_ = level;
    for (u32 c = 0; c < channels_; ++c)
        sendVolume(c);
}

void MidiSoundPlayer::endSequence()
{
    if (sequencer_ == nullptr)
        return;
    // The sequence may end amid held notes whose note-offs will not come. Only this player's
    // channels are silenced, so the others play on.
    for (u32 c = 0; c < channels_; ++c)
        driver_->synth_->send(static_cast<u8>(0xb0 | physical(c)), AllSoundOff, 0);
    // The sequencer holds a raw pointer to the sequence, so it goes first.
    sequencer_.reset();
    sequence_.reset();
}

void MidiSoundPlayer::update()
{
    switch (state_) {
    case SoundPlayStateStarting: {
        {
            const std::lock_guard<std::mutex> hold(driver_->lock_);
            endSequence();
            sequence_ = driver_->sequence(attributes_.midiSequenceId);
            if (sequence_ != nullptr) {
                sequencer_ = std::make_unique<MidiSequencer>(sequence_.get(), this, attributes_.looping ? 0u : 1u);
                std::fill(channelVolume_.begin(), channelVolume_.end(), 127);
            }
        }
        // Outside the scope above because setLevel() takes the lock itself; inside it, the thread
        // would deadlock.
        setLevel(true);
        // Also reached when no sequence was found; the next update() then sees no sequencer and
        // stops.
        state_ = SoundPlayStatePlaying;
        break;
    }
    case SoundPlayStatePlaying: {
        bool done = false;
        {
            const std::lock_guard<std::mutex> hold(driver_->lock_);
            // The mixing thread advances the sequencer, so its end is read under the lock and
            // acted on here, on the owner's thread.
            done = sequencer_ == nullptr || sequencer_->done();
            if (done)
                endSequence();
        }
        if (done) {
            ZLOG(sLog, 4, u"Sequence done %d\n", static_cast<int>(index_));
            state_ = SoundPlayStateStopped;
            stopHandled_ = true;
        } else {
            setLevel(false);
        }
        break;
    }
    case SoundPlayStateStopped:
        if (!stopHandled_) {
            stopHandled_ = true;
            const std::lock_guard<std::mutex> hold(driver_->lock_);
            endSequence();
        }
        break;
    default:
        break;
    }
}

}  // namespace

PoxMidiSoundDriver* NewMidiSoundDriver(SoundMidiDriverType type, FluidMidiSynth* synth)
{
    return new MidiSoundDriver(type, synth);
}
