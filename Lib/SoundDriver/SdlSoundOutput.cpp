/*
 * Connects a SoundMixer to an SDL2 playback device and capture devices to rings. Once a device is
 * unpaused, SDL2 calls the static callbacks, which pass each buffer on to the mixer or the ring
 * given as user data. Those objects must therefore outlive the open device. Capture works only
 * while the output has SDL2's audio running, so open comes before openCapture.
 */
#include "SoundDriver/PixSoundOutput.h"

#include "SoundDriver/SoundMixer.h"

#include <SDL2/SDL.h>

#include <string>

namespace {

class SdlSoundOutput final : public PixSoundOutput
{
public:
    explicit SdlSoundOutput(const char* driverName) : driverName_(driverName != nullptr ? driverName : "") {}
    ~SdlSoundOutput() override { close(); }

    bool open(SoundMixer* mixer) override
    {
        close();
        // The program handles its own quit signals; SDL2 must not take them over.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The two ways of starting audio need different shutdowns: SDL_InitSubSystem is reference
        // counted, SDL_AudioInit is not. The driver name never changes after construction, so
        // close picks the matching one.
        const int up = driverName_.empty() ? SDL_InitSubSystem(SDL_INIT_AUDIO) : SDL_AudioInit(driverName_.c_str());
        if (up != 0)
            return false;
        // Set before the device is opened so that close also shuts audio down when opening fails.
        audioUp_ = true;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = static_cast<int>(SoundMixer::OutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = SoundMixer::OutputChannels;
        want.samples = SoundMixer::BufferFrames;
        want.callback = &SdlSoundOutput::Pull;
        want.userdata = mixer;
        SDL_AudioSpec have;
        // No changes allowed: SDL2 converts to whatever the device takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            close();
            return false;
        }
        // Devices open paused; Pull is first called after this.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void close() override
    {
        // The device goes before the audio system it belongs to. Both members are reset, so a
        // second close, such as the destructor's, does nothing.
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (audioUp_) {
            if (driverName_.empty())
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            else
                SDL_AudioQuit();
            audioUp_ = false;
        }
    }

    bool mixesOnItsOwnThread() override { return device_ != 0; }
    PixSoundCapture* openCapture(u32 rate, SoundCaptureRing* ring) override;

private:
    static void SDLCALL Pull(void* mixer, Uint8* stream, int bytes)
    {
        // Two channels of 16 bits make 4 bytes a frame, so a 4,096-byte buffer asks the mixer for
        // 1,024 frames.
        const u32 frameBytes = SoundMixer::OutputChannels * 2;
        static_cast<SoundMixer*>(mixer)->mix(reinterpret_cast<s16*>(stream), static_cast<u32>(bytes) / frameBytes);
    }

    std::string driverName_;
    SDL_AudioDeviceID device_ = 0;
    bool audioUp_ = false;
};

// SDL2's capture device; SDL2 converts from what the device gives to the rate asked.
class SdlSoundCapture final : public PixSoundCapture
{
public:
    explicit SdlSoundCapture(SDL_AudioDeviceID device) : device_(device) {}
    // Push writes to the ring until the device is closed, so delete the capture before its ring.
    ~SdlSoundCapture() override { SDL_CloseAudioDevice(device_); }

    static void SDLCALL Push(void* ring, Uint8* stream, int bytes)
    {
        static_cast<SoundCaptureRing*>(ring)->push(stream, static_cast<u32>(bytes));
    }

private:
    SDL_AudioDeviceID device_;
};

PixSoundCapture* SdlSoundOutput::openCapture(u32 rate, SoundCaptureRing* ring)
{
    if (!audioUp_ || ring == nullptr)
        return nullptr;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(rate);
    // Fixed little-endian, unlike the native order of playback, because the ring hands out raw
    // bytes.
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = SoundMixer::BufferFrames;
    want.callback = &SdlSoundCapture::Push;
    want.userdata = ring;
    SDL_AudioSpec have;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0)
        return nullptr;
    SDL_PauseAudioDevice(device, 0);
    return new SdlSoundCapture(device);
}

}  // namespace

PixSoundOutput* NewSdlSoundOutput(const char* driverName)
{
    return new SdlSoundOutput(driverName);
}

std::string SdlDefaultCaptureDeviceName(const char* driverName)
{
    const bool named = driverName != nullptr && driverName[0] != 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if ((named ? SDL_AudioInit(driverName) : SDL_InitSubSystem(SDL_INIT_AUDIO)) != 0)
        return {};
    std::string found;
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 1) == 0 && name != nullptr) {
        // The name is copied because SDL2 allocated it for the caller, who must free it.
        found = name;
        SDL_free(name);
    } else if (SDL_GetNumAudioDevices(1) > 0) {
        // A driver that cannot tell its default: the first capture device.
        if (const char* first = SDL_GetAudioDeviceName(0, 1))
            found = first;
    }
    // Comes after the copy into found, since SDL2 owns the fallback name. Without a driver name
    // only this function's reference is dropped, so an output that is already open keeps running.
    if (named)
        SDL_AudioQuit();
    else
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return found;
}
