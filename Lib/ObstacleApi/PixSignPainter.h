// The faces of a sign: what paints it, what gives its slot texts, and the counters its scripts use.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;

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

class PixCounterFunctions
{
public:
    virtual void countAvatars(const WChar* zoneName, double radius, const WChar* slotName) = 0;

protected:
    ~PixCounterFunctions() = default;
};
