// The client of avatar annotations (found with GetAvAnnotClient): the user's private notes on
// other avatars.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAvAnnotClient
{
public:
    virtual void addAnnotation(u64 doid) = 0;
    // Opens the doid's annotation for editing, or for reading when the user may not change it.
    virtual void editOrViewAnnotation(u64 doid) = 0;
    // Whether the user keeps an annotation on the doid.
    virtual bool hasValidAvAnnot(u64 doid)
    {
        static_cast<void>(doid);
        return false;
    }

protected:
    ~PixAvAnnotClient() = default;
};
