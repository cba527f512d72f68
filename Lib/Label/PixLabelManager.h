// The label manager as its callers see it: a modification that emphasises an object's label,
// added and removed by handle (the chat manager), and the name-tag mode the main menu offers.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Name-tag modes 0 to 3.
constexpr int LabelNameTagModeCount = 4;

class PixLabelManager
{
public:
    // A handle (never 0) of the modification for the doid's label.
    virtual u32 addLabelModification(u64 doid, int kind, double factor) = 0;
    virtual void removeLabelModification(u32 handle) = 0;
    // The name-tag mode (0 to 3), the name shown for mode k, and a new mode.
    virtual int nameTagMode() { return 0; }
    virtual const WChar* nameTagModeName(int mode)
    {
        static_cast<void>(mode);
        return u"";
    }
    virtual void setNameTagMode(int mode) { static_cast<void>(mode); }

protected:
    ~PixLabelManager() = default;
};
