// The streaming recorder of the script sound faces: the running sound driver's capture device
// opened at the target rate (32,000 or 44,100 Hz), 16-bit mono, filling a ring of one second.
// A read of n bytes waits until the device has captured up to the read position + n; it answers
// the samples scaled by the gain in 8-bit fixed point (s x trunc(gain x 256), shifted right by 8,
// clamped to 16 bits).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiStreamingSoundRecorder;

// Null for other formats, without a running sound driver, or when no capture device opens.
PiStreamingSoundRecorder* NewStreamingSoundRecorderAdaptor(u32 format, float gain);
