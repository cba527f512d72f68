// The live object of an owned item, made by the client's live-item factory for the item's type;
// reference-counted.
#pragma once

#include "ZamtaCore/StringId.h"

class PixLivePob
{
public:
    // The live item's interface of that name, or null.
    virtual void* getInterface(const StringId& name, int depth) = 0;
    // One more reference; returns this object.
    virtual PixLivePob* addReference() = 0;
    // Drops one reference; the last one deletes the live item.
    virtual void dropReference() = 0;

protected:
    ~PixLivePob() = default;
};
