// The music player's master volume taken from the client's volume control, looked up in the
// environment on each question so that a control made or released later is followed.
#pragma once

#include "Music/StreamingMusicPlayer.h"

class PixEnvironment;

class MusicGuiVolumeSource final : public PixMusicVolumeSource
{
public:
    explicit MusicGuiVolumeSource(PixEnvironment* environment) : environment_(environment) {}
    // The control's current level for every channel; full volume while no control is published.
    double musicSourceVolume(int channel) override;

private:
    PixEnvironment* environment_;
};
