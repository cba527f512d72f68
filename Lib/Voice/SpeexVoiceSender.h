// The encoder in front of an outgoing voice stream: each block of a packet (1,280 samples of
// 32 kHz PCM) becomes two ultra-wideband Speex frames, in place, before the packet goes on.
#pragma once

#include "Voice/VoiceFaces.h"

// Encoder settings of every voice stream.
constexpr int SpeexVoiceSampleRate = 32000;
constexpr int SpeexVoiceComplexity = 1;
constexpr int SpeexVoiceBitRate = 16000;

class PoxSpeexVoiceSender : public PixVoicePacketSink
{
public:
    virtual void destroy() = 0;

protected:
    ~PoxSpeexVoiceSender() = default;
};

// Packets go on to next.
PoxSpeexVoiceSender* NewSpeexVoiceSender(PixVoicePacketSink* next);

// Whether the processor has SSE, as the voice code asks it; a test may force the answer
// (-1 restores the processor's).
bool VoiceCpuHasSse();
void SetVoiceCpuHasSseForTest(int answer);
