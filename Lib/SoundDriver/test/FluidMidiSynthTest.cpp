// FluidSynth with the General MIDI SoundFont: a sequence rendered twice gives the same, audible
// samples; a SoundFont that does not exist is refused.
#include "SoundDriver/FluidMidiSynth.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Program 0 (piano) on channel 0: C4 and E4 for half a second.
std::vector<u8> Chord()
{
    const std::vector<u8> track = {0x00, 0xc0, 0x00, 0x00, 0x90, 0x3c, 0x64, 0x00, 0x40, 0x64,
                                   0x60, 0x80, 0x3c, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xff, 0x2f, 0x00};
    // The track length is written with three zero bytes and one size byte, so the track must stay
    // below 256 bytes; it has 22.
    std::vector<u8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                            static_cast<u8>(track.size())};
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

std::vector<s16> Render(const MidiSequence& sequence)
{
    std::string error;
    // Each render gets a new synthesiser, so no ringing notes or channel settings carry over from
    // the previous one.
    std::unique_ptr<FluidMidiSynth> synth(NewFluidMidiSynth(nullptr, &error));
    EXPECT_NE(synth, nullptr) << error;
    if (synth == nullptr)
        return {};
    MidiSequencer sequencer(&sequence, synth.get(), 1);
    std::vector<s16> out;
    // 43 blocks of 1024 frames are 44,032 frames, just under a second at 44,100 Hz, which leaves
    // time for the notes to die away.
    for (int block = 0; block < 43; ++block) {
        // Starts at zero because renderAdd adds to what the buffer holds.
        std::vector<s16> frames(1024 * 2, 0);
        // Advancing first sends the block's events to the synthesiser before it renders that
        // block.
        sequencer.advance(1024);
        synth->renderAdd(frames.data(), 1024);
        out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
}

TEST(FluidMidiSynthTest, TwoRendersOfOneSequenceAreTheSameAndAudible)
{
    const std::vector<u8> file = Chord();
    MidiSequence sequence;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(file.data(), file.size(), &sequence, &error)) << error;
    const std::vector<s16> first = Render(sequence);
    const std::vector<s16> second = Render(sequence);
    // Two empty renders would compare equal, so the size is checked first.
    ASSERT_EQ(first.size(), 43u * 1024 * 2);
    EXPECT_EQ(first, second);
    int peak = 0;
    for (s16 v : first)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 1000) << "the chord sounds";
}

TEST(FluidMidiSynthTest, AMissingSoundFontIsRefused)
{
    std::string error;
    EXPECT_EQ(NewFluidMidiSynth("/nonexistent/none.sf2", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
