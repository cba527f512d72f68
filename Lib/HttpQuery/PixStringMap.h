// A read-only list of text keys and values.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixStringMap
{
public:
    // Number of pairs, repeated keys counted.
    virtual u32 numKeys() const = 0;
    // Key of the n-th pair (from 0), or null.
    virtual const WChar* nthKey(u32 n) const = 0;
    // Value of the first pair with the key, or null.
    virtual const WChar* value(const WChar* key) const = 0;
    // In: *count is the room of values. Stores the values of up to that many pairs with the key,
    // in order; out: *count is the number stored. True if any.
    virtual bool multiValues(const WChar* key, const WChar** values, u32* count) const = 0;
    virtual void releaseStringMap() = 0;

protected:
    ~PixStringMap() = default;
};
