// The client's volume control: parties that want the client's sound lowered hold a level control;
// the master volume glides toward the lowest level asked for. Published as "GuiVolumeControl".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Levels are kept within these bounds; the master volume moves by at most one step per frame.
constexpr double GuiVolumeMinimumLevel = 0.16;
constexpr double GuiVolumeMaximumLevel = 1.0;
constexpr double GuiVolumeStep = 0.0075;

class PixGuiVolumeLevelControl
{
public:
    // Makes the control active with the level clamped to [GuiVolumeMinimumLevel, 1].
    virtual void setLevel(double level) = 0;
    virtual void clear() = 0;
    virtual bool active() = 0;
    // Removes the control from its volume control and frees it.
    virtual void release() = 0;

protected:
    ~PixGuiVolumeLevelControl() = default;
};

class PixGuiVolumeControl
{
public:
    // A new inactive control at level 1, owned by the volume control until released.
    virtual PixGuiVolumeLevelControl* newLevelControl() = 0;
    virtual double volume() = 0;
    // Moves the master volume one step toward the lowest active level (1 when none is active)
    // and hands it to the drivers and the sound manager.
    virtual void step() = 0;

protected:
    ~PixGuiVolumeControl() = default;
};
