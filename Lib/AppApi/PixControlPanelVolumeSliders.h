// The volume sliders' window (published with SetControlPanelVolumeSliders), opened by the main
// menu's volume command.
#pragma once

class PixControlPanelVolumeSliders
{
public:
    virtual void showVolumeSliders(bool show) = 0;

protected:
    ~PixControlPanelVolumeSliders() = default;
};
