/*
 * Each step() compares the requested sequences with the playing ones and drives the players from
 * the difference. Requests and plays share one entry type; a step pairs them through their match
 * pointers, ramps paired plays up and the rest down, then starts requests left without a play.
 * startOperating() fixes the length of both lists, and each play slot keeps its player until the
 * mixer stops. addRequest() loads and converts a file on first use, and the entries point into
 * that cache.
 */
#include "Sound/SoundMidiMixer.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Sound");

constexpr double StepsPerSecond = 30;
constexpr u32 SilentStepsKept = 300;
// Sums of ramp steps that miss 0 or 1 by rounding only count as there.
constexpr double RampSnap = 1e-9;

// Held by unique_ptr in files_, so its address stays good when that list grows; entries keep plain
// pointers to it.
struct LoadedMidiFile
{
    StringId name;
    // Null when the file was not found or not converted.
    SoundMidiSequenceId sequence = SoundMidiSequenceIdNull;
};

struct MidiSequenceEntry
{
    double volume = 0;
    // Fade factor from 0 to 1, kept apart from volume so that the requested volume can change in
    // the middle of a fade.
    double ramp = 0;
    SoundMode mode = SoundModeNull;
    SoundMixedMidiId requestId;
    double rampInTime = 0;
    bool looping = false;
    // Null: a free entry.
    const LoadedMidiFile* file = nullptr;
    Sound3dGeometryDesc geometry;
    // Play list only.
    PixSoundMidiPlayer* player = nullptr;
    // Links a play and its request both ways; step() clears it on both sides before pairing anew.
    MidiSequenceEntry* match = nullptr;
    // Steps spent at ramp 0 without a matching request; any value but 0 marks the play as
    // evictable.
    u32 silence = 0;

    bool busy() const { return file != nullptr; }
};

class SoundMidiMixer final : public PoxSoundMidiMixer
{
public:
    SoundMidiMixer() { clearConfiguredState(); }

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override
    {
        playListMax_ = 3;
        directory_ = StringId(u"Resources");
        master_ = 1.0;
    }

    // PoxSoundMidiMixer
    void setPlayListMax(u32 max) override { playListMax_ = max; }
    void setDirectory(const StringId& directory) override { directory_ = directory; }
    void setMidiDriver(PixSoundMidiDriver* driver) override { driver_ = driver; }
    void silenceAll() override
    {
        const FidInnerScope in(this);
        // With the ramp reset as well, a sequence that is still requested takes its volume back in
        // step() and fades in again from 0.
        for (MidiSequenceEntry& p : plays_)
            if (p.busy()) {
                p.volume = 0;
                p.ramp = 0;
            }
    }
    void setMasterVolume(double volume) override { master_ = volume; }
    double masterVolume() override { return master_; }
    void step() override;
    void beginRequests() override
    {
        const FidInnerScope in(this);
        // Blanked in place, because the list's length is the limit addRequest() works against.
        for (MidiSequenceEntry& r : requests_)
            r = MidiSequenceEntry();
    }
    void endRequests() override {}
    void addRequest(const SoundMixedMidiDesc& request, const Sound3dGeometryDesc& geometry) override;
    SoundMixedMidiId mixedMidiIdNull() override { return SoundMixedMidiId(); }
    const SoundMixedMidiId& mixedMidiIdNullRef() override { return null_; }

private:
    const LoadedMidiFile* findOrLoad(const StringId& name);
    void start(MidiSequenceEntry& play, const MidiSequenceEntry& request);
    // Empties the slot but keeps its player, which belongs to the slot and not to the sequence. It
    // does not stop the player: callers do so first, unless it has already stopped.
    static void free(MidiSequenceEntry& play)
    {
        PixSoundMidiPlayer* player = play.player;
        play = MidiSequenceEntry();
        play.player = player;
    }

    PixSoundMidiDriver* driver_ = nullptr;
    u32 playListMax_ = 3;
    StringId directory_;
    double master_ = 1.0;
    const SoundMixedMidiId null_;
    std::vector<MidiSequenceEntry> plays_;
    std::vector<MidiSequenceEntry> requests_;
    std::vector<std::unique_ptr<LoadedMidiFile>> files_;
};

// With a play-list size of 3 and a driver of 8 players this makes 3 plays and 6 requests. Without
// a driver both lists are empty, so addRequest() drops everything before it loads a file.
void SoundMidiMixer::startOperating()
{
    const FidInnerScope in(this);
    // Every play entry needs a player of the driver.
    const u32 players = driver_ != nullptr ? std::min(playListMax_, driver_->numPlayers()) : 0;
    plays_.assign(players, MidiSequenceEntry());
    requests_.assign(2 * static_cast<size_t>(players), MidiSequenceEntry());
    for (u32 i = 0; i < players; ++i)
        plays_[i].player = driver_->player(i);
}

void SoundMidiMixer::stopOperating()
{
    const FidInnerScope in(this);
    for (MidiSequenceEntry& p : plays_)
        if (p.busy() && p.player != nullptr)
            p.player->stop();
    // Only the two lists go; files_ stays, so a later start finds its sequences already loaded.
    plays_.clear();
    requests_.clear();
}

// Never returns null. A file that can't be loaded is cached too, with a null sequence, so it is
// looked for and logged once and not every frame.
const LoadedMidiFile* SoundMidiMixer::findOrLoad(const StringId& name)
{
    for (const auto& f : files_)
        if (f->name == name)
            return f.get();
    auto file = std::make_unique<LoadedMidiFile>();
    file->name = name;
    const std::u16string path = std::u16string(directory_.chars()) + u"/" + name.chars();
    u64 length = 0;
    u8* image = LocalFileExistsAsObjectName(path.c_str()) ? LocalFileBloadAsObjectName(path.c_str(), &length) : nullptr;
    // convertMidi() takes a 32-bit length, so a larger image is refused rather than cut short by
    // the cast.
    if (image != nullptr && length <= 0xffffffffu) {
        if (driver_ != nullptr)
            file->sequence = driver_->convertMidi(image, static_cast<u32>(length));
    } else {
        ZLOG(sLog, 2, u"tag=7a3ecd43 MIDI file not found: %s\n", path.c_str());
    }
    delete[] image;
    files_.push_back(std::move(file));
    return files_.back().get();
}

void SoundMidiMixer::addRequest(const SoundMixedMidiDesc& desc, const Sound3dGeometryDesc& geometry)
{
    const FidInnerScope in(this);
    auto slot = std::find_if(requests_.begin(), requests_.end(), [](const MidiSequenceEntry& r) { return !r.busy(); });
    if (slot == requests_.end())
        return;
    MidiSequenceEntry& r = *slot;
    r = MidiSequenceEntry();
    // Setting the file is what makes the slot busy. A request whose file failed to load also takes
    // a slot, but step() never starts it.
    r.file = findOrLoad(desc.assetName);
    r.volume = desc.volume;
    r.requestId = desc.requestId;
    r.rampInTime = desc.rampInTime;
    r.looping = desc.looping;
    r.mode = desc.soundMode;
    if (desc.soundMode == SoundMode3d)
        r.geometry = geometry;
}

void SoundMidiMixer::start(MidiSequenceEntry& play, const MidiSequenceEntry& request)
{
    PixSoundMidiPlayer* player = play.player;
    play = request;
    // Copying the request overwrote the slot's player with null, so it is put back.
    play.player = player;
    play.match = nullptr;
    SoundMidiAttrDesc attributes;
    attributes.midiSequenceId = play.file->sequence;
    attributes.soundMode = play.mode;
    // Starts silent, and the copied ramp is 0 too. The next step() sets the first audible volume:
    // full with no ramp time, 1/60 of it with a ramp of 2 seconds.
    attributes.volume = 0;
    attributes.annotation = play.file->name;
    attributes.looping = play.looping;
    player->setAttributes(attributes);
    player->play();
}

void SoundMidiMixer::step()
{
    const FidInnerScope in(this);
    for (MidiSequenceEntry& p : plays_) {
        p.match = nullptr;
        // Finished plays are freed before pairing, so a sequence that ended but is still requested
        // starts again in this same step.
        if (p.busy() && p.player->playState() == SoundPlayStateStopped)
            free(p);
    }
    for (MidiSequenceEntry& r : requests_)
        r.match = nullptr;

    // Pairs by file, one play to one request: two requests for the same file need two plays. The
    // play takes over volume and ramp time, so a later fade-out uses the time last requested.
    for (MidiSequenceEntry& r : requests_) {
        if (!r.busy() || r.mode != SoundModeDirect)
            continue;
        for (MidiSequenceEntry& p : plays_) {
            if (!p.busy() || p.match != nullptr || p.mode != SoundModeDirect || p.file != r.file)
                continue;
            p.match = &r;
            r.match = &p;
            p.volume = r.volume;
            p.rampInTime = r.rampInTime;
            break;
        }
    }

    for (MidiSequenceEntry& p : plays_) {
        if (!p.busy())
            continue;
        // Ramp change per step: 2 seconds give 1 / (2 * 30) = 1/60. No ramp time means a jump
        // within one step.
        const double change = p.rampInTime > 0 ? 1.0 / (p.rampInTime * StepsPerSecond) : 1.0;
        if (p.match != nullptr) {
            p.ramp = p.rampInTime > 0 ? p.ramp + change : 1.0;
            if (p.ramp >= 1.0 - RampSnap)
                p.ramp = 1.0;
            // A sequence requested again during its silence fades back in from where its player
            // has got to, without a restart.
            p.silence = 0;
        } else {
            p.ramp = p.rampInTime > 0 ? p.ramp - change : 0.0;
            if (p.ramp <= RampSnap) {
                p.ramp = 0;
                // The step that reaches 0 counts as the first silent one, so the player is stopped
                // on the 301st.
                if (++p.silence > SilentStepsKept) {
                    p.player->stop();
                    free(p);
                    continue;
                }
            }
        }
        if (p.mode == SoundMode3d)
            p.player->set3dGeometry(p.geometry);
        // The master volume is read anew here, so a change reaches every play in the next step.
        // Master 0.5, ramp 0.5 and volume 0.8 give 0.2.
        p.player->setVolume(master_ * p.ramp * p.volume);
    }

    // Starting comes after the ramp pass: a new play has no match yet and would be counted there
    // as no longer requested.
    for (MidiSequenceEntry& r : requests_) {
        if (!r.busy() || r.match != nullptr || r.file->sequence == SoundMidiSequenceIdNull)
            continue;
        auto slot = std::find_if(plays_.begin(), plays_.end(), [](const MidiSequenceEntry& p) { return !p.busy(); });
        if (slot == plays_.end()) {
            // No free slot: the last silent play gives way. Plays still fading out are not
            // evicted, and with no silent one left the remaining requests can't start either,
            // hence the return.
            auto silent = std::find_if(plays_.rbegin(), plays_.rend(), [](const MidiSequenceEntry& p) { return p.silence != 0; });
            if (silent == plays_.rend())
                return;
            silent->player->stop();
            free(*silent);
            // base() of a reverse iterator points one past its element, so one back is the evicted
            // slot.
            slot = silent.base() - 1;
        }
        start(*slot, r);
    }
}

}  // namespace

const SoundMixedMidiId& SoundMixedMidiIdNull()
{
    static const SoundMixedMidiId null;
    return null;
}

PoxSoundMidiMixer* NewSoundMidiMixer()
{
    return new SoundMidiMixer;
}
