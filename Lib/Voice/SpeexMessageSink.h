// The decoding stage of the receiving side: one Speex decoder per speaker, turning each block of
// two frames into 1,280 samples of 32 kHz PCM for the streaming sink below (wideband speakers are
// doubled to 32 kHz by linear interpolation). Without SSE every speaker is silent.
#pragma once

#include "Voice/VoiceFaces.h"

// Takes below (destroyed with this sink).
PixVoiceMessageSink* NewSpeexMessageSink(PixVoiceMessageSink* below);
