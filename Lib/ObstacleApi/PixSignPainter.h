// The faces of a sign: what paints it, what gives its slot texts, and the counters its scripts use.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixObstaclette;

// No virtual destructor: painters are owned by whoever made them.
class PixSignPainter
{
public:
    virtual void notifySignNeedsUpdate(PiWobPresence* presence) = 0;

protected:
    ~PixSignPainter() = default;
};

class PixSignDataProvider
{
public:
    // The text of slot 0-49 (empty when unset or outside).
    virtual const WChar* slotText(int slot) = 0;

protected:
    ~PixSignDataProvider() = default;
};

// What a sign's painter asks of the obstacle it paints: the texts of its slots and which of the
// obstacle's further presences it paints on.
class PixSignPainterHost
{
public:
    // Writes slot 0-49 as its edit property would (other slots are ignored).
    virtual void setTextSlot(int slot, const WChar* text) = 0;
    // The slot's stored text; null when never set or outside 0-49.
    virtual const WChar* textSlot(int slot) = 0;
    // One of the obstacle's further presences; any other face, or null, is the obstacle's own model.
    virtual void setSignTarget(PixObstaclette* target) = 0;
    // The further presence painted on, or null for the obstacle's own model.
    virtual PixObstaclette* signTarget() = 0;

protected:
    ~PixSignPainterHost() = default;
};

class PixCounterFunctions
{
public:
    virtual void countAvatars(const WChar* zoneName, double radius, const WChar* slotName) = 0;

protected:
    ~PixCounterFunctions() = default;
};
