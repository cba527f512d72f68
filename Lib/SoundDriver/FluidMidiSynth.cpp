/*
 * Turns MIDI channel messages into 16-bit stereo samples with a FluidSynth synthesiser. The two
 * factories at the end build a FluidSynth and call open; on failure they delete it and return
 * null, so a caller never holds a half-made one. After that send changes what sounds, and
 * renderAdd advances the synthesiser by the frames it adds to the caller's mix. loadInstrumentSet
 * can swap the instruments in between.
 */
#include "SoundDriver/FluidMidiSynth.h"

#include "Os/OsFile.h"
#include "Os/OsTempFile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class FluidSynth final : public FluidMidiSynth
{
public:
    // The synthesiser goes before the settings it was made from; the null checks serve an open
    // that failed halfway.
    ~FluidSynth() override
    {
        if (synth_ != nullptr)
            delete_fluid_synth(synth_);
        if (settings_ != nullptr)
            delete_fluid_settings(settings_);
    }

    bool open(const char* soundFont, std::string* error)
    {
        settings_ = new_fluid_settings();
        if (settings_ == nullptr)
            return Fail(error, "no FluidSynth settings");
        fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        // With the thread-safe API off FluidSynth does not lock its calls, so send, renderAdd and
        // the others must not overlap. The settings have to stand before new_fluid_synth reads
        // them.
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        synth_ = new_fluid_synth(settings_);
        if (synth_ == nullptr)
            return Fail(error, "no FluidSynth synthesiser");
        if (soundFont != nullptr && fluid_synth_sfload(synth_, soundFont, 1) == FLUID_FAILED)
            return Fail(error, "the SoundFont did not load");
        return true;
    }

    bool loadInstrumentSet(const void* image, u32 length, std::string* error) override
    {
        // Voices that still sound use samples of the old set, so they are cut before it is
        // unloaded.
        allNotesOff();
        if (instrumentSet_ != FLUID_FAILED) {
            fluid_synth_sfunload(synth_, instrumentSet_, 1);
            // Forgotten at once, so a later call does not unload the same id again when nothing
            // new is loaded below.
            instrumentSet_ = FLUID_FAILED;
        }
        if (image == nullptr || length == 0)
            return true;
        char path[OsFileNameMax];
        if (OsTempFileWrite(image, length, "zamta-instruments-", path, sizeof path) != 0)
            return Fail(error, "no temporary file for the instrument set");
        instrumentSet_ = fluid_synth_sfload(synth_, path, 1);
        // Comes before the check, so the file is removed also when the load failed.
        OsFileUnlink(path);
        if (instrumentSet_ == FLUID_FAILED)
            return Fail(error, "the instrument set did not load");
        return true;
    }

    void send(u8 status, u8 data1, u8 data2) override
    {
        const int channel = status & 0x0f;
        switch (status >> 4) {
        case 0x8: fluid_synth_noteoff(synth_, channel, data1); break;
        case 0x9:
            if (data2 == 0)
                fluid_synth_noteoff(synth_, channel, data1);
            else
                fluid_synth_noteon(synth_, channel, data1, data2);
            break;
        case 0xa: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
        case 0xb: fluid_synth_cc(synth_, channel, data1, data2); break;
        case 0xc: fluid_synth_program_change(synth_, channel, data1); break;
        case 0xd: fluid_synth_channel_pressure(synth_, channel, data1); break;
        // data1 holds the low seven bits: 0x00 and 0x40 give 64 << 7 = 8192, the centre of the
        // bend.
        case 0xe: fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7)); break;
        default: break;
        }
    }

    void renderAdd(s16* out, u32 frames) override
    {
        buffer_.assign(static_cast<size_t>(frames) * 2, 0.0f);
        // Left and right go into one buffer, at offsets 0 and 1 with a step of 2.
        fluid_synth_write_float(synth_, static_cast<int>(frames), buffer_.data(), 0, 2, buffer_.data(), 1, 2);
        for (size_t i = 0; i < buffer_.size(); ++i) {
            // Adding as float keeps the sum from wrapping: 30000 plus 0.25 x 32767, rounded to
            // 8192, is 38192 and is clamped to 32767.
            const float sum = static_cast<float>(out[i]) + std::nearbyint(buffer_[i] * 32767.0f);
            out[i] = static_cast<s16>(std::clamp(sum, -32768.0f, 32767.0f));
        }
    }

    void allNotesOff() override
    {
        for (int channel = 0; channel < 16; ++channel)
            fluid_synth_all_sounds_off(synth_, channel);
    }

private:
    static bool Fail(std::string* error, const char* why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int instrumentSet_ = FLUID_FAILED;
    std::vector<float> buffer_;
};

}  // namespace

FluidMidiSynth* NewFluidMidiSynth(const char* soundFontPath, std::string* error)
{
    auto* synth = new FluidSynth;
    if (!synth->open(soundFontPath != nullptr && *soundFontPath != 0 ? soundFontPath : GeneralMidiSoundFontPath,
                     error)) {
        delete synth;
        return nullptr;
    }
    return synth;
}

FluidMidiSynth* NewEmptyFluidMidiSynth(std::string* error)
{
    auto* synth = new FluidSynth;
    if (!synth->open(nullptr, error)) {
        delete synth;
        return nullptr;
    }
    return synth;
}
