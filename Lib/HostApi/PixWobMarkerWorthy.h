// The face of a world object that the map shows with a marker, asked for by its interface name.
// The operations keep their slot order.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixWobMarkerWorthy
{
public:
    // 0xRRGGBB.
    virtual u32 markerColor() = 0;
    // The icon's file name for a detail level, or null for a level without one.
    virtual const WChar* markerImage(int detail) = 0;
    virtual u32 markerTextColor(u32 value) = 0;
    // Writes the label into a buffer of MarkerLabelUnits UTF-16 units; the buffer.
    virtual WChar* markerLabel(WChar* buffer) = 0;
    virtual double markerScale() = 0;

    static constexpr u32 MarkerLabelUnits = 128;

protected:
    ~PixWobMarkerWorthy() = default;
};
