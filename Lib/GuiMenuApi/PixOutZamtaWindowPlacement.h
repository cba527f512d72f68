// The external-window manager's placement registry: providers tell it where the external windows
// of one name go by default.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// One default rectangle of a window.
struct OutZamtaWindowPlacement
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int flag = 0;
};

class PixOutZamtaWindowPlacementProvider
{
public:
    // The window name the placements are for.
    virtual const WChar* placementWindowName() = 0;
    virtual int numPlacements() = 0;
    // The index-th rectangle and its kind; an index out of range leaves both unchanged.
    virtual void placement(int index, OutZamtaWindowPlacement* rect, int* kind) = 0;

protected:
    ~PixOutZamtaWindowPlacementProvider() = default;
};

class PixOutZamtaWindowPlacementRegistry
{
public:
    // An id for unregisterPlacementProvider.
    virtual u32 registerPlacementProvider(PixOutZamtaWindowPlacementProvider* provider) = 0;
    virtual void unregisterPlacementProvider(u32 id) = 0;

protected:
    ~PixOutZamtaWindowPlacementRegistry() = default;
};
