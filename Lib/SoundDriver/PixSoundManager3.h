// The sound manager as the GUI elements use it: the elements that type play the sound of each
// typed character through its typing-sound player; the menus play theirs through its UI sound
// player.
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

// The interface sounds: numbered UI sounds and the in-world menus' sounds by kind.
class PixUISoundPlayer
{
public:
    // Plays the UI sound once at volume (0 to 1); reserved is 0.
    virtual void playUiSound(int number, double volume, int reserved) = 0;
    // Kind 3 (an entry selected) or 4 (a grey entry selected), with the entry's value.
    virtual void playMenuSound(int kind, int value) = 0;

protected:
    ~PixUISoundPlayer() = default;
};

class PixSoundManager3
{
public:
    // Null when the manager plays no typing sounds.
    virtual PixTypingSoundPlayer* typingSoundPlayer() = 0;
    // Null when the manager plays no interface sounds.
    virtual PixUISoundPlayer* uiSoundPlayer() { return nullptr; }

protected:
    ~PixSoundManager3() = default;
};
