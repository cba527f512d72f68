// An object the object host keeps beside its world objects (the planet, for one): a name, a kind
// and its faces by interface name.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PixHostObject
{
public:
    virtual const WChar* hostObjectName() = 0;
    virtual int hostObjectKind() = 0;
    // The face of that interface name (InterfaceStringIdFromTypeInfo) and version, or null.
    virtual void* hostObjectInterface(const StringId& name, int version) = 0;

protected:
    ~PixHostObject() = default;
};
