// The voice sender: captures the microphone, decides when the user talks (push-to-talk or
// hands-free voice detection), packs the captured blocks into packets and sends them through the
// target in use; the process's voice control.
#pragma once

#include "Voice/PixVoiceControl.h"
#include "Voice/VoiceFaces.h"

#include <functional>

class PiEventQueue;
class PixEnvironment;
class PixSoundAssetManager2;
class PoxSoundCaptureDeviceSettings;

class PoxVoiceMessageSender : public PixVoiceControl
{
public:
    virtual PixVoiceRealtimeService* serviceFace() = 0;
    // The level the meter shows for the last captured block.
    virtual u32 displayedLevel() = 0;
    virtual u32 clipCounter() = 0;
    virtual void destroy() = 0;

protected:
    ~PoxVoiceMessageSender() = default;
};

using VoiceCaptureSettingsMaker = std::function<PoxSoundCaptureDeviceSettings*()>;

// Registers its pilot face with pilots (when given) and reads "VoiceHandsFree" from the client
// preferences of environment. settings makes the capture device's voice settings (the default
// device's when empty).
PoxVoiceMessageSender* NewVoiceMessageSender(PixSoundAssetManager2* sound, PixVoicePilotNotifier* pilots,
                                             PiEventQueue* queue, PixEnvironment* environment,
                                             VoiceCaptureSettingsMaker settings = {});
