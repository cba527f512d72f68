// The movie manager's music HUD as an XML heads-up window: the playing title, its time and
// status under their labels, near the viewport's lower right corner.
#pragma once

#include "Movie/MovieManager.h"

#include <memory>

class PixEnvironment;
class PixGuiWindowXmlHud;

// The music HUD laid out in the given XML HUD, which it owns from now on.
std::unique_ptr<PiMovieMusicHud> NewGuiManMusicHud(PixGuiWindowXmlHud* hud);
// The music HUD in a new XML HUD of the environment; null without an environment.
std::unique_ptr<PiMovieMusicHud> MakeGuiManMusicHud(PixEnvironment* env);
