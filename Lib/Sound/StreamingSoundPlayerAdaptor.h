// The streaming player of the script sound faces: a stream of the running sound driver's mixer
// holding rate x 4 bytes (two seconds) of 16-bit mono PCM at the source rate (32,000 or 44,100 Hz),
// which the mixer resamples to the output.
//
// Gains, on the decibel scale of the old buffers (hundredths of a decibel, g = 10^(mB / 2000),
// -10,000 and below silent):
// - Volume and pan (players of direct mode): volume mB = -10,000 when volume <= 0, else
//   trunc(4,000 x volume - 4,000); pan mB = trunc((pan - 0.5) x 20,000), clamped to +-10,000. A
//   positive pan lowers the left side by pan mB, a negative one the right side by -pan mB.
// - 3-D (players of 3-D mode; positions relative to the listener, x to the right): silent unless
//   volume >= 0.01 and the distance d <= range; then with minimum distance m = 14 x volume the gain
//   is g = 1 within m, else m / d, and with p = x / d (0 at d = 0) left = g x min(1, 1 - p),
//   right = g x min(1, 1 + p).
// A player starts at full gain on both sides. Velocity is kept but makes no Doppler shift.
#pragma once

#include "SoundDriver/PixSoundDriver.h"

class PiEventQueue;
class PiStreamingSoundPlayer;

// Null without a running sound driver; a disabled player for formats other than PCM at 32,000
// or 44,100 Hz, or when the mixer has no free stream.
PiStreamingSoundPlayer* NewStreamingSoundPlayerAdaptor(u32 format, SoundMode mode, double startDelay,
                                                       PiEventQueue* queue);

// The gains of the two settings above.
void StreamingVolumeAndPanGains(double volume, double pan, float* left, float* right);
void Streaming3dGains(const Triple& position, double volume, double range, float* left, float* right);
