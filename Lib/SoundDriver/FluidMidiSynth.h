// A FluidSynth synthesiser at the mixer's rate (44,100 Hz, stereo, without chorus or reverb),
// played by channel messages and rendered into 16-bit stereo frames. The General MIDI SoundFont
// is timgm6mb-soundfont's unless a path is given.
#pragma once

#include "SoundDriver/MidiSequence.h"

#include <string>

class FluidMidiSynth : public PixMidiSynth
{
public:
    virtual ~FluidMidiSynth() = default;
    // Adds frames x 2 samples (left, right) to out, clamped to 16 bits.
    virtual void renderAdd(s16* out, u32 frames) = 0;
    // Ends every sounding note at once.
    virtual void allNotesOff() = 0;
};

// The SoundFont of the Debian package timgm6mb-soundfont.
constexpr const char* GeneralMidiSoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Null with the reason in *error when the synthesiser cannot be made or the SoundFont not loaded.
FluidMidiSynth* NewFluidMidiSynth(const char* soundFontPath, std::string* error);
// A synthesiser without instruments: it plays silence.
FluidMidiSynth* NewEmptyFluidMidiSynth(std::string* error);
