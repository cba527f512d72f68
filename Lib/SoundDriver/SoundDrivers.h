// The three sound drivers of an environment, stored under "SoundSampleDriver",
// "DlsSoundMidiDriver" and "GmSoundMidiDriver". A getter answers null while its driver is unset.
#pragma once

#include "SoundDriver/PixSoundDriver.h"

class PixEnvironment;

PixSoundSampleDriver* GetSoundSampleDriver(PixEnvironment* environment);
PixSoundMidiDriver* GetDlsSoundMidiDriver(PixEnvironment* environment);
PixSoundMidiDriver* GetGmSoundMidiDriver(PixEnvironment* environment);
// Null clears the variable.
void PutSoundSampleDriver(PixSoundSampleDriver* driver, PixEnvironment* environment);
void PutDlsSoundMidiDriver(PixSoundMidiDriver* driver, PixEnvironment* environment);
void PutGmSoundMidiDriver(PixSoundMidiDriver* driver, PixEnvironment* environment);
