// Ten seconds of a General MIDI file rendered at 44,100 Hz with the timgm6mb SoundFont: our reader,
// sequencer and FluidSynth synthesiser beside the fluidsynth program's fast render (-F) of the same
// file with the same SoundFont. Both load the SoundFont and render the whole file each time; chorus
// and reverb are off in both.
#include "SoundDriver/FluidMidiSynth.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Handed to posix_spawnp so that the child runs with this process's environment.
extern char** environ;

namespace {

// Writes a MIDI variable-length number. Groups of seven bits are collected lowest first and
// emitted in reverse, with the high bit set on all but the last byte: 240 gives 0x81 0x70, and 0
// gives a single zero byte.
void PutVarLen(std::string* s, u32 v)
{
    // Five groups of seven bits are enough for any 32-bit value.
    u8 bytes[5];
    int n = 0;
    bytes[n++] = static_cast<u8>(v & 0x7f);
    while ((v >>= 7) != 0)
        bytes[n++] = static_cast<u8>(0x80 | (v & 0x7f));
    while (n > 0)
        s->push_back(static_cast<char>(bytes[--n]));
}

// Format 0, 480 ticks a quarter at 120 bpm: four channels (piano, strings, bass, drums) playing
// eighth notes and chords for ten seconds.
std::string TenSecondFile()
{
    std::string track;
    // Every event carries its full status byte, so running status is not used.
    auto event = [&](u32 delta, std::initializer_list<int> bytes) {
        PutVarLen(&track, delta);
        for (int b : bytes)
            track.push_back(static_cast<char>(b));
    };
    event(0, {0xC0, 0});
    event(0, {0xC1, 48});
    event(0, {0xC2, 33});
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    u32 pending = 0;
    // Forty eighth notes of 0.25 s.
    for (int i = 0; i < 40; ++i) {
        const int note = scale[i % 8];
        event(pending, {0x90, note, 90});
        event(0, {0x99, i % 2 == 0 ? 36 : 42, 100});
        // A chord begins on every fourth note, where the melody is at 60 or 67. For 60 the strings
        // play 48 and 52 and the bass plays 36.
        if (i % 4 == 0) {
            event(0, {0x91, note - 12, 70});
            event(0, {0x91, note - 8, 70});
            event(0, {0x92, note - 24, 100});
        }
        // The only non-zero delta: 240 ticks is half a quarter, and forty of them make 9,600
        // ticks, or ten seconds.
        event(240, {0x80, note, 0});
        event(0, {0x89, i % 2 == 0 ? 36 : 42, 0});
        if (i % 4 == 3) {
            // Recovers the melody note on which the chord began, since a note-off must name the
            // same key: at i = 7 it is scale[4], 67.
            event(0, {0x81, scale[(i - 3) % 8] - 12, 0});
            event(0, {0x81, scale[(i - 3) % 8] - 8, 0});
            event(0, {0x82, scale[(i - 3) % 8] - 24, 0});
        }
        pending = 0;
    }
    event(0, {0xFF, 0x2F, 0x00});
    // The explicit length of 14 is needed because the header contains zero bytes that would
    // otherwise end the string. No tempo event follows, so the MIDI default of 120 bpm applies.
    std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0", 14);
    file += "MTrk";
    const u32 n = static_cast<u32>(track.size());
    // The track length is stored most significant byte first, which is why the track is built
    // before its header.
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<char>((n >> shift) & 0xff));
    return file + track;
}

const std::string& File()
{
    static const std::string file = TenSecondFile();
    return file;
}

void BM_OurSequencerAndSynth(benchmark::State& state)
{
    const std::string& file = File();
    std::vector<s16> out(1024 * 2);
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<FluidMidiSynth> synth(NewFluidMidiSynth(GeneralMidiSoundFontPath, &error));
        MidiSequence sequence;
        // The null test comes first, so the file is not read without a synthesiser. Either failure
        // is reported through error.
        if (synth == nullptr || !ReadMidiFile(reinterpret_cast<const u8*>(file.data()), file.size(), &sequence, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Declared after the sequence and the synthesiser it points to, so it is destroyed before
        // them.
        MidiSequencer sequencer(&sequence, synth.get(), 1);
        // Whole blocks are rendered: 431 of them, or 441,344 frames, slightly more than ten
        // seconds.
        for (u32 frames = 0; frames < 441000; frames += 1024) {
            sequencer.advance(1024);
            // Rendering adds to the buffer, so the previous block must be cleared first.
            std::fill(out.begin(), out.end(), 0);
            synth->renderAdd(out.data(), 1024);
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_OurSequencerAndSynth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidsynthFastRender(benchmark::State& state)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-midi-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string midi = (dir / "ten.mid").string(), raw = (dir / "ten.raw").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child opens it.
    std::ofstream(midi, std::ios::binary) << File();
    const char* argv[] = {"fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-r", "44100", "-T", "raw",
                          "-F", raw.c_str(), GeneralMidiSoundFontPath, midi.c_str(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        // The argument array holds pointers into midi and raw, which therefore have to live
        // through the loop. Failures leave by break, so the clean-up below still runs.
        if (posix_spawnp(&pid, "fluidsynth", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("fluidsynth not started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    }
    // Has to be read before the folder is removed. The existence test gives zero when no output
    // was written.
    state.counters["rendered bytes"] = static_cast<double>(std::filesystem::exists(raw) ? std::filesystem::file_size(raw) : 0);
    std::filesystem::remove_all(dir);
}
// The work happens in a child process, so wall-clock time is the meaningful measure.
BENCHMARK(BM_FluidsynthFastRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
