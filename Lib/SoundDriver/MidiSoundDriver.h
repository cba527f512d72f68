// A MIDI driver of the device driver: sequence players sharing one synthesiser, which the mixing
// thread renders.
//
// General MIDI: 1 player of 16 channels; downloadable sounds: 3 players of 5 channels. Player p
// plays a sequence's channel k (0-based) on the synthesiser's channel (k mod c) + c x p, c being the
// channels per player. On start a player sets the channel volume (controller 7) of its c channels
// to 127. Its level is 127 x y^1.5, truncated, with y = volume x the driver's master volume x
// volume scale, clamped to 0..1 (the volume is 0 in SoundMode3d); every channel volume the player
// sends reaches the synthesiser as value x level / 127, truncated.
//
// Sequences are Standard MIDI Files (convertMidi); XMIDI images are refused with a log line.
// Instrument sets (loadDls) are DLS images; compressed MLS images are refused with a log line.
// Threads: the owner's thread drives the players; the mixing thread calls renderAdd, which
// advances the sequences and renders the synthesiser, under one lock.
#pragma once

#include "SoundDriver/PixSoundDriver.h"
#include "SoundDriver/SoundMixer.h"

class FluidMidiSynth;

// renderAdd (the mixing thread) advances the playing sequences and adds the synthesiser's frames.
class PoxMidiSoundDriver : public PixSoundMidiDriver, public PixSoundMixerSource
{
public:
    virtual ~PoxMidiSoundDriver() = default;
};

// Owns synth.
PoxMidiSoundDriver* NewMidiSoundDriver(SoundMidiDriverType type, FluidMidiSynth* synth);
