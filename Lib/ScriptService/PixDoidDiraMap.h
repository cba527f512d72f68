// The host's map from doids to the objects it holds (the pointer variable named DoidDiraMapEnvName
// in the environment); the avatar interface handed to scripts is PiWobAvatar.
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDira;
class PixRequest;

// Receives the answers of a doid's interface request: the interface each time the object comes
// up, null when it ends.
class PixDoidDiraMapRequester
{
public:
    virtual void onDoidInterface(u64 doid, void* face) = 0;

protected:
    ~PixDoidDiraMapRequester() = default;
};

// Told when the object of a doid comes up (object) and when it ends (null).
class PixDoidDiraMapListener
{
public:
    virtual void onDoidDiraChanged(u64 doid, PiDira* object) = 0;

protected:
    ~PixDoidDiraMapListener() = default;
};

class PixDoidDiraMap
{
public:
    // A request for the interface of that name (InterfaceStringIdFromTypeInfo; the object itself
    // for PiDira's) of the doid's object, answered once started and again whenever the object
    // comes up or ends, until the caller cancels it (which frees it). The first asks for index -1.
    virtual PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) = 0;
    virtual PixRequest* interfaceOf(u64 doid, const StringId& name, int index,
                                    PixDoidDiraMapRequester* requester) = 0;
    // At most two listeners; false when both places are taken.
    virtual bool addListener(PixDoidDiraMapListener* listener) = 0;
    virtual void removeListener(PixDoidDiraMapListener* listener) = 0;
    // The interface of that name (InterfaceStringIdFromTypeInfo) and index (-1 for the object
    // itself) of the object with the doid, or null (doid 0 finds nothing).
    virtual void* interfaceOfDoid(u64 doid, const StringId& name, int index) = 0;

protected:
    ~PixDoidDiraMap() = default;
};
