// Several parts (subthobs) of one dira driven as one.
#pragma once

#include "Zamta/InterfaceStringId.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <typeinfo>

class PixEnvironment;

// The name of interface T, made once.
template <class T>
const StringId& InterfaceStringId()
{
    static const StringId id = InterfaceStringIdFromTypeInfo(typeid(T));
    return id;
}

// Whether a query for (name, index) asks for the object's own face T: the same interned name and
// an index of at most 0 (-1 and 0 both name the object itself).
template <class T>
bool InterfaceQueryMatches(const StringId& name, s32 index)
{
    return index <= 0 && name == InterfaceStringId<T>();
}

// The owner of parts: through it a part finds the owner's other faces.
class PixSubthobUser
{
public:
    // The face of that interface name and index, or null.
    virtual void* queryInterface(const StringId& name, s32 index) = 0;

protected:
    ~PixSubthobUser() = default;
};

// One part of a dira. Run modes: 1 not operating, 2 frozen, 3 operating.
class PixSubthob
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void releaseSubthob() = 0;
    // Another face of the part (index -1 or 0: the part itself), or null.
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual bool readyToGoOperating() = 0;
    virtual int step() = 0;

protected:
    ~PixSubthob() = default;
};

constexpr int SubthobManMaxSubthobs = 32;

class PoxSubthobMan
{
public:
    static constexpr int MaxParts = SubthobManMaxSubthobs;

    // Releases every part and frees the manager.
    virtual void release() = 0;
    // 3 (Operating) switches every part to 3; any other mode releases every part and clears the
    // manager (user, environment, doid, dira type) back to 1.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // Appends the part and hands it the environment (when set), the doid (when not 0), the dira
    // type and the manager's user face, then brings its run mode in line with the manager's.
    // False (logged) when the manager already holds MaxParts parts.
    virtual bool addSubthob(PixSubthob* part) = 0;
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual bool readyToGoOperating() = 0;
    // The largest value the parts' steps return, at least 0. A part that faults ends only its own
    // domain and leaves the table.
    virtual int step() = 0;

protected:
    ~PoxSubthobMan() = default;
};

ZAMTA_NETCLIENT_API PoxSubthobMan* NewSubthobMan();
