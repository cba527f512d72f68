// MIDI files: the chunk and track walk never reads past the image, every event kept is a channel
// message in time order, and the sequencer plays whatever was read to its end.
#include "SoundDriver/MidiSequence.h"

#include <cstdlib>
#include <vector>

namespace {

struct NullSynth final : PixMidiSynth
{
    void send(u8 status, u8, u8) override
    {
        if (status < 0x80 || status >= 0xf0)
            std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    const std::vector<u8> image(data, data + size);
    MidiSequence sequence;
    std::string error;
    if (!ReadMidiFile(image.data(), image.size(), &sequence, &error))
        return 0;
    double previous = 0;
    for (const MidiEvent& e : sequence.events) {
        if (e.micros < previous || e.micros > sequence.lengthMicros)
            std::abort();
        previous = e.micros;
    }
    NullSynth synth;
    MidiSequencer sequencer(&sequence, &synth, 1);
    for (int i = 0; i < 64 && sequencer.advance(1 << 20); ++i) {
    }
    return 0;
}
