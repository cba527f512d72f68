// Several parts (subthobs) of one dira driven as one.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

// The owner of parts: one operation, passed through from the parts.
class PixSubthobUser
{
public:
    virtual u32 subthobRequest(u32 a, u32 b) = 0;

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
    virtual void reserved() {}
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual bool readyToGoOperating() = 0;
    virtual int step() = 0;

protected:
    ~PixSubthob() = default;
};

class PoxSubthobMan
{
public:
    static constexpr int MaxParts = 32;

    // Releases every part and frees the manager.
    virtual void release() = 0;
    // 3 (Operating) switches every part to 3; any other mode releases every part and clears the
    // manager (user, environment, doid, dira type) back to 1.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // False (logged) when the manager already holds MaxParts parts.
    virtual bool addPart(PixSubthob* part) = 0;
    virtual void setUser(PixSubthobUser* user) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual bool readyToGoOperating() = 0;
    // The largest value the parts' steps return, at least 0.
    virtual int step() = 0;

protected:
    ~PoxSubthobMan() = default;
};

ZAMTA_NETCLIENT_API PoxSubthobMan* NewSubthobMan();
