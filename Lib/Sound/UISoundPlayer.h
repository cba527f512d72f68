// The interface sounds of the sound manager: one direct source per sound, each in the UI master
// volume group, made from the files below "uisounds/" (generic and special sounds of bank 0,
// typing sounds, card-game sounds). The message sounds that may repeat loop for at most 20
// seconds of the clock.
#pragma once

#include "SoundDriver/PixSoundManager3.h"

class PiTimeClock;

class PoxUISoundPlayer : public PixUISoundPlayer, public PixTypingSoundPlayer
{
public:
    virtual void setSoundManager(PixSoundManager3* manager) = 0;
    // Stops a repeating message sound whose 20 seconds have passed.
    virtual void step() = 0;
    // Releases every source.
    virtual ~PoxUISoundPlayer() = default;
    // 12288..12292 only.
    virtual void playCardSound(int id, double volume, double pan) = 0;
};

// clock null: the platform's default clock.
PoxUISoundPlayer* NewUISoundPlayer(PiTimeClock* clock = nullptr);
