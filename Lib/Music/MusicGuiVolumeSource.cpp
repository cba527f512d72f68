/*
 * Answers a volume query with a fresh control lookup, giving 1.0 when the environment or control
 * is null.
 */
#include "Music/MusicGuiVolumeSource.h"

#include "AppApi/PixGuiVolumeControl.h"
#include "Env/EnvAccessors.h"

double MusicGuiVolumeSource::musicSourceVolume(int)
{
    PixGuiVolumeControl* control = environment_ != nullptr ? GetGuiVolumeControl(environment_) : nullptr;
    return control != nullptr ? control->volume() : 1.0;
}
