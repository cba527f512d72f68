// Avatar names of doids and doids of names, found through the environment (GetAvatarDirectory
// and SetAvatarDirectory of Env/EnvAccessors.h).
//
//     PixAvatarDirectory* directory = GetAvatarDirectory(env);
//     PixRequest* r = directory->asynchronousGetName(doid, this);   // this: PixAvatarDirectoryUser
//     r->startRequest();                                             // answered later, once
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRequest;

// Longest avatar name kept, in characters (without the terminator).
constexpr size_t AvatarNameMaxLength = 31;

class PixAvatarDirectoryUser
{
public:
    // The answer of a lookup: name is null or empty when the lookup failed, doid 0 when no doid is
    // known. The request ends after this call; the user must not cancel it.
    virtual void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) = 0;

protected:
    ~PixAvatarDirectoryUser() = default;
};

class PixAvatarDirectory
{
public:
    // A lookup of the doid's name, started by startRequest; cancelRequest ends it without an
    // answer. Null while the directory is not operating or has no event queue.
    virtual PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) = 0;
    // A lookup of the name's doid (names longer than 31 characters are cut).
    virtual PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) = 0;
    // The cached name (in a buffer that the next call overwrites), or "???" while it is not known:
    // an uncached doid starts a lookup without a user unless one for that doid runs already.
    virtual const WChar* nameOfDoid(u64 doid) = 0;

protected:
    ~PixAvatarDirectory() = default;
};
