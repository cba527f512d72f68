// The host's map from doids to the objects it holds (the pointer variable named DoidDiraMapEnvName
// in the environment); the avatar interface handed to scripts is PiWobAvatar.
#pragma once

#include "HostApi/PiWobAvatar.h"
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
