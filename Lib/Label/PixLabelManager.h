// The label manager as the chat manager sees it: a modification that emphasises an object's
// label, added and removed by handle.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixLabelManager
{
public:
    // A handle (never 0) of the modification for the doid's label.
    virtual u32 addLabelModification(u64 doid, int kind, double factor) = 0;
    virtual void removeLabelModification(u32 handle) = 0;

protected:
    ~PixLabelManager() = default;
};
