// Mixing twenty playing voices (each at its own rate and pan) into 1,024-frame 44,100 Hz 16-bit
// stereo buffers: our mixer beside OpenAL Soft mixing the same sources on a loopback device with
// its linear resampler.
#include "SoundDriver/SoundMixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int Voices = 20;
constexpr u32 SourceFrames = 22050;

// One second of a tone at 22,050 Hz (16-bit mono), the same for every voice.
const std::vector<s16>& Tone()
{
    // Built on the first call and then kept, so pointers to its samples stay valid for every
    // voice.
    static const std::vector<s16> tone = [] {
        std::vector<s16> t(SourceFrames);
        // The second holds exactly 440 cycles, so the end joins the beginning without a jump when
        // the tone loops.
        for (u32 i = 0; i < SourceFrames; ++i)
            t[i] = static_cast<s16>(std::lrint(9000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / 22050.0)));
        return t;
    }();
    return tone;
}

// The rate and pan of voice v: rates from 11,025 to about 44,000 Hz, pans from left to right.
u32 RateOf(int v) { return 11025 + static_cast<u32>(v) * 1650; }
// Voice 0 gives -1 and voice 19 gives 1, in steps of 2/19. Starting with 2.0 keeps the division in
// floating point.
double PanOf(int v) { return -1.0 + 2.0 * v / (Voices - 1); }

void BM_OurMixer(benchmark::State& state)
{
    SoundMixer mixer(Voices);
    const std::vector<s16>& tone = Tone();
    for (int v = 0; v < Voices; ++v) {
        SoundMixerVoice voice;
        voice.pcm = {reinterpret_cast<const u8*>(tone.data()), SourceFrames, 1, 2};
        // A linear pan: the two gains add up to 0.3, so pan -1 gives 0.3 and 0, and the centre
        // gives 0.15 on each side.
        const double left = (1.0 - PanOf(v)) / 2.0;
        voice.leftGain = static_cast<float>(left * 0.3);
        voice.rightGain = static_cast<float>((1.0 - left) * 0.3);
        voice.rate = RateOf(v);
        voice.loopCount = 0;
        voice.start = 1;
        voice.playing = true;
        mixer.setVoice(static_cast<u32>(v), voice);
    }
    std::vector<s16> out(SoundMixer::BufferFrames * 2);
    u32 round = 0;
    for (auto _ : state) {
        // A rate change every buffer, as pitch bends arrive.
        SoundMixerVoice voice;
        // One voice is set again before each buffer, in turn, so a given voice comes round every
        // twenty buffers.
        const int v = static_cast<int>(round++ % Voices);
        voice.pcm = {reinterpret_cast<const u8*>(tone.data()), SourceFrames, 1, 2};
        // The value the pan formula gives at the centre, half of 0.3.
        voice.leftGain = 0.15f;
        voice.rightGain = 0.15f;
        voice.rate = RateOf(v) + (round & 1) * 100;
        voice.loopCount = 0;
        voice.start = 1;
        voice.playing = true;
        mixer.setVoice(static_cast<u32>(v), voice);
        mixer.mix(out.data(), SoundMixer::BufferFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one stereo frame, so the reported rate can be held against the 44,100 frames a
    // second that playback needs.
    state.SetItemsProcessed(state.iterations() * SoundMixer::BufferFrames);
}
BENCHMARK(BM_OurMixer);

void BM_OpenAlSoftLoopback(benchmark::State& state)
{
    // Loopback entry points are an extension and must be looked up at run time. A null result
    // means the library lacks them and the benchmark is skipped.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (openLoopback == nullptr || render == nullptr) {
        state.SkipWithError("no loopback device");
        return;
    }
    ALCdevice* device = openLoopback(nullptr);
    // Pairs of key and value ended by a zero. They ask for the same output format as our mixer and
    // for room for twenty mono sources.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, Voices, 0};
    ALCcontext* context = device != nullptr ? alcCreateContext(device, attrs) : nullptr;
    // A failed device and a failed context both arrive here as null. The context must be current
    // before any of the al calls below.
    if (context == nullptr || alcMakeContextCurrent(context) == ALC_FALSE) {
        state.SkipWithError("no loopback context");
        return;
    }
    // The linear resampler, by name.
    ALint linear = -1;
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
        auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
        // Resampler numbers are not fixed by the extension, so the list is searched by name.
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i)
            if (std::strcmp(name(AL_RESAMPLER_NAME_SOFT, i), "Linear") == 0)
                linear = i;
    }
    if (linear < 0) {
        state.SkipWithError("no linear resampler");
        return;
    }
    const std::vector<s16>& tone = Tone();
    ALuint buffer;
    alGenBuffers(1, &buffer);
    // The size is in bytes, two per sample. OpenAL copies the data into its buffer.
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), 22050);
    ALuint sources[Voices];
    alGenSources(Voices, sources);
    for (int v = 0; v < Voices; ++v) {
        alSourcei(sources[v], AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(sources[v], AL_LOOPING, AL_TRUE);
        alSourcei(sources[v], AL_SOURCE_RESAMPLER_SOFT, linear);
        // Positions are taken relative to the listener, so the pan does not depend on where the
        // listener stands.
        alSourcei(sources[v], AL_SOURCE_RELATIVE, AL_TRUE);
        const double pan = PanOf(v);
        // Places the source on the unit circle in front of the listener: pan 0 is straight ahead
        // and -1 is fully left. The distance is always 1, so distance attenuation does not differ
        // between voices.
        alSource3f(sources[v], AL_POSITION, static_cast<ALfloat>(pan), 0.0f,
                   -static_cast<ALfloat>(std::sqrt(1.0 - pan * pan)));
        alSourcef(sources[v], AL_GAIN, 0.3f);
        // Pitch multiplies the buffer's own 22,050 Hz: voice 0 at 11,025 Hz needs 0.5, and voice
        // 19 at 42,375 Hz needs about 1.92.
        alSourcef(sources[v], AL_PITCH, static_cast<ALfloat>(RateOf(v)) / 22050.0f);
    }
    alSourcePlayv(Voices, sources);
    std::vector<s16> out(SoundMixer::BufferFrames * 2);
    u32 round = 0;
    for (auto _ : state) {
        const int v = static_cast<int>(round++ % Voices);
        alSourcef(sources[v], AL_PITCH, static_cast<ALfloat>(RateOf(v) + (round & 1) * 100) / 22050.0f);
        // A loopback device produces sound only when asked, so the mixing happens inside this call
        // and is what the loop measures.
        render(device, out.data(), SoundMixer::BufferFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SoundMixer::BufferFrames);
    // Sources go before the buffer, which cannot be deleted while attached to one. The context is
    // then released, destroyed, and only after that is the device closed.
    alDeleteSources(Voices, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_OpenAlSoftLoopback);

}  // namespace

BENCHMARK_MAIN();
