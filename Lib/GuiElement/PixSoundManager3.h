// The sound manager as the GUI elements use it: the elements that type play the sound of each
// typed character through its typing-sound player.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixTypingSoundPlayer
{
public:
    // The sound of a typed character (its low byte, signed), at a volume of 0 to 1.
    virtual void playTypingSound(s8 character, float volume) = 0;

protected:
    ~PixTypingSoundPlayer() = default;
};

class PixSoundManager3
{
public:
    // Null when the manager plays no typing sounds.
    virtual PixTypingSoundPlayer* typingSoundPlayer() = 0;

protected:
    ~PixSoundManager3() = default;
};
