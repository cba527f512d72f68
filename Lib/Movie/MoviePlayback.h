// Small rules of a movie's playback: retries of a slot by its state, the HUD's fade and the time
// text.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

enum class MovieRetry
{
    None,
    ControlFile,  // read the control file again (failed control file, nothing to play)
    ByType,       // load the element again by its type (failed ASX request, media not yet there)
};

// What a slot in state does after secondsInState: states 2 and 4 reload the control file and
// state 6 the element after more than 10 s; state 9 reloads the element at once.
MovieRetry MovieRetryFor(int state, double secondsInState);

// The HUD's alpha t seconds after a switch: fades in over the first second, out over the last.
int MovieHudAlpha(double t);

// "m:ss" of a time in 100-ns units.
std::u16string MovieMinutesText(s64 time);
// Position and duration joined by "/".
std::u16string MovieTimeText(s64 position, s64 duration);
