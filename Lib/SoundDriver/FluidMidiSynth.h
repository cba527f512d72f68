// A FluidSynth synthesiser at the mixer's rate (44,100 Hz, stereo, without chorus or reverb),
// played by channel messages and rendered into 16-bit stereo frames. The General MIDI SoundFont
// is timgm6mb-soundfont's unless a path is given. An instrument set (DLS) is read by FluidSynth's
// libinstpatch loader, which reads only from a path: the image goes through a private temporary
// file (mode 0600 in $TMPDIR) that is removed as soon as the loader is done.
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
    // Replaces the instruments by the instrument set (DLS) image; null or an empty image only
    // removes them. False with the reason in *error when the image does not load (no instruments
    // are left then).
    virtual bool loadInstrumentSet(const void* image, u32 length, std::string* error) = 0;
};

// The SoundFont of the Debian package timgm6mb-soundfont.
constexpr const char* GeneralMidiSoundFontPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Null with the reason in *error when the synthesiser cannot be made or the SoundFont not loaded.
FluidMidiSynth* NewFluidMidiSynth(const char* soundFontPath, std::string* error);
// A synthesiser without instruments: it plays silence.
FluidMidiSynth* NewEmptyFluidMidiSynth(std::string* error);
