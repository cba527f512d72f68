// A dob directory: a spatial table of objects that are not (or not yet) in the world. Each entry
// has a 64-bit key, a position, a radius and a fixed number of bytes of user data, and is placed
// in a private presence database so that the entries near a point can be asked for.
#pragma once

#include "HostApi/PiWobPresence.h"
#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixEnvironment;
class WobPresenceNode;

// One entry, and the presence the database and query results see.
class DobDirDobInfo final : public PiWobPresence
{
public:
    // Itself for its own interface name at index 0 or below.
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u64 presenceDoid() override { return key; }
    Triple presencePosition() override { return position; }

    u64 key = 0;
    Triple position{0, 0, 0};
    double radius = 0.0;
    // The database's handle, null until first placed.
    WobPresenceNode* handle = nullptr;
    std::vector<u8> userData;
    // Where the entry stands in the walk of all entries.
    size_t slot = 0;
};

// The walk of a query or of all entries; one runs at a time.
class PixDobDirIterator
{
public:
    // The next key; 0 at the end.
    virtual u64 next() = 0;
    // Releases the query result, or leaves the walk of all entries.
    virtual void end() = 0;

protected:
    ~PixDobDirIterator() = default;
};

class PixDobDir
{
public:
    virtual u32 count() = 0;
    // Makes the entry when missing (zero user data), places it at the position and radius; 0.
    virtual int update(u64 key, const Triple& position, double radius) = 0;
    // Copies userDataSize bytes into the key's entry; nothing for a key without an entry. The
    // user-data size.
    virtual u32 setUserData(u64 key, const u8* bytes) = 0;
    virtual u32 userDataSize() = 0;
    // 1 when no such entry exists; else removes it and answers 0.
    virtual int remove(u64 key) = 0;
    virtual void removeAll() = 0;
    // 1 when no such entry exists; else 0 with whichever outputs are given (the user data as a
    // pointer into the entry, valid until it is removed).
    virtual int lookup(u64 key, Triple* position, double* radius, const u8** userData) = 0;
    // The entries whose spheres meet the sphere at point; ends a running walk first.
    virtual PixDobDirIterator* startQuery(const Triple& point, double radius) = 0;
    // Every entry from the first; ends a running walk first.
    virtual PixDobDirIterator* startAll() = 0;

protected:
    ~PixDobDir() = default;
};

class DobDir : public RunModeMixIn
{
public:
    // Set before it starts operating.
    virtual void setUserDataSize(u32 bytes) = 0;
    virtual u32 userDataSize() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixDobDir* directory() = 0;
};

// Frozen, without environment, with a user-data size of 0.
DobDir* NewDobDir();
