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
    // Tags placed in rows (else at their objects' screen height), a flag nothing reads, and
    // whether object labels show; a manager without these ignores them.
    virtual void setStacked(bool stacked) { static_cast<void>(stacked); }
    virtual void setReservedFlag(bool flag) { static_cast<void>(flag); }
    virtual void setShowObjectLabels(bool show) { static_cast<void>(show); }
    // The doid's tag glows in the colour (0xRRGGBB) while on: an avatar's forcefield.
    virtual void setGlow(u64 doid, bool on, u32 colour)
    {
        static_cast<void>(doid);
        static_cast<void>(on);
        static_cast<void>(colour);
    }

protected:
    ~PixLabelManager() = default;
};
