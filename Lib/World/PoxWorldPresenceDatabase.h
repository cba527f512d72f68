// The world presence database: a loose octree over a cube of 16,777,216 m centred on the origin.
// Each presence lives in the smallest cube that holds it and is also linked into the neighbours
// of that cube's size that its box spills into, so queries read each visited cube's list only.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixWobPresenceDirectory;
class WobPresenceNode;

class PoxWorldPresenceDatabase
{
public:
    virtual void deleteMe() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixWobPresenceDirectory* wobPresenceDirectory() = 0;
    // Its handler runs the audit.
    virtual PiEventHandler* eventHandler() = 0;
    // Checks every cube's list and logs the figures; false when a node is missing from its home
    // cube's list.
    virtual bool audit() = 0;

    // For tests and the audit: the depth and half-size of the cube a node lives in (-1 and 0 when
    // removed), and whether the node is linked into the neighbour of its home in direction d.
    virtual int nodeDepth(const WobPresenceNode* node) = 0;
    virtual double nodeCubeHalfSize(const WobPresenceNode* node) = 0;
    virtual bool nodeInNeighbour(const WobPresenceNode* node, int direction) = 0;

protected:
    ~PoxWorldPresenceDatabase() = default;
};

// A new database, frozen, with its pools, large result buffer and root cube.
PoxWorldPresenceDatabase* NewWorldPresenceDatabase();
