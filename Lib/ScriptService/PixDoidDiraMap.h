// The host's map from doids to the objects it holds (the pointer variable named DoidDiraMapEnvName
// in the environment), and the avatar interface handed to scripts.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixDoidDiraMap
{
public:
    // The interface of that name (InterfaceStringIdFromTypeInfo) and index (-1 for the object
    // itself) of the object with the doid, or null (doid 0 finds nothing).
    virtual void* interfaceOfDoid(u64 doid, const StringId& name, int index) = 0;

protected:
    ~PixDoidDiraMap() = default;
};

// An avatar world object, as scripts receive it.
class PiWobAvatar
{
public:
    virtual u64 doid() = 0;
    // The avatar's privilege bit set: privilege n is bit n % 32 of word n / 32 (none by default).
    virtual void privileges(u32 (&words)[2])
    {
        words[0] = 0;
        words[1] = 0;
    }

protected:
    ~PiWobAvatar() = default;
};
