// The buddy window's "Organize Gear" window, filled in its slot at start: a gear window over an
// inventory manager of its own, made from the environment (its event queue and the pilot's
// briefcase when it has them) for the pilot, and released when the window goes.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ImWindowManager;
class PixEnvironment;
class QWidget;

// A new gear window, already in the window manager when there is one.
QWidget* ImNewGearWindow(ImWindowManager* windowManager, PixEnvironment* environment, u64 pilotDoid);
