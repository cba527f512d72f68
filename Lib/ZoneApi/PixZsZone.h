// The script view of the zones at one position.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixZsAvInfo;

class PixZsZone
{
public:
    // The avatar named by the "owner" attribute (doid 0 when it is not a number).
    virtual PixZsAvInfo* owner() = 0;
    // The attribute of the highest-priority zone that answers it: a number, a string, or nil.
    virtual ScriptValue attr(const WChar* name) = 0;
    // Frees the view once the caller is done with it (a view that is not the caller's keeps it).
    virtual void release() {}

protected:
    ~PixZsZone() = default;
};
