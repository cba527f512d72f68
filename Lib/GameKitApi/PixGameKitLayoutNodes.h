// The named nodes of a host model that a furniture kit lays its pieces out from; the skeleton
// offers its joints through it.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGameKitLayoutNodes
{
public:
    virtual u32 nodeCount() = 0;
    // The node's name; null past the end.
    virtual const WChar* nodeName(u32 node) = 0;
    // The node's position and orientation in the model's frame; false past the end.
    virtual bool nodePose(u32 node, Triple* position, FastOri* orientation) = 0;

protected:
    ~PixGameKitLayoutNodes() = default;
};
