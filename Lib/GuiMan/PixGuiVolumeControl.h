// The GUI's volume control: made and published by the GUI's start-up (its face is the
// application's, in AppApi, so that sounds below the GUI can ask for the level).
#pragma once

#include "AppApi/PixGuiVolumeControl.h"

class PixEnvironment;

// Looks up the drivers and the sound manager, sets them to full volume and publishes the control.
// The caller frees it with DeleteGuiVolumeControl after unpublishing it.
PixGuiVolumeControl* NewGuiVolumeControl(PixEnvironment* env);
void DeleteGuiVolumeControl(PixGuiVolumeControl* control);
