// A movie's audio levels in hundredths of a decibel (-10000 silent to 0) and its balance (-10000
// left to 10000 right), and their linear forms for the player.
#pragma once

// The volume of a master volume setting x (0 to 1), silenced below -4000 and capped at the
// positional volume.
double MovieMasterVolume(double master, double positional);
// The volume at squared distance d2 from a screen with full-volume radius full and zero-volume
// radius zero.
double MoviePositionalVolume(double d2, double full, double zero);
// The balance of a direction to the screen in the listener's frame (need not be normalised).
double MovieBalance(double x, double y, double z);
// The slot volume of a master volume and a positional volume; -10000 with a master volume of 0.
double MovieSlotVolume(double master, double positional);
// The linear gain of a volume: 10^(v / 2000).
double MovieLinearGain(double hundredthsOfDb);
// The pan position (-1 to 1) that attenuates the channel opposite the balance by |b| / 100 dB
// when the pan scales that channel by 1 - |pan|.
double MoviePanorama(double balance);
// The music's positional volume while the loudest movie is heard at loudest: silent while a movie
// plays at full volume, full while none is heard.
double MovieDuckedMusicVolume(double loudest);
