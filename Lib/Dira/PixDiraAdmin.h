// The object host's faces as its objects and the services beside it see them: the admin of one
// object (the host's record of it) and the host that finds the admin of a doid.
#pragma once

#include "Dira/PiDira.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Kind of an admin whose object is a sob.
constexpr int DiraAdminKindSob = 1;

class PixDiraAdmin
{
public:
    // DiraAdminKindSob for a sob.
    virtual int kind() = 0;
    // Null when the admin holds no object.
    virtual PiDira* dira() = 0;
    virtual StringId clide() = 0;
    // 0 when none.
    virtual u32 visClass() = 0;
    // The object's state changed (called with 1, 1 after edprops were applied).
    virtual void onDiraStateChanged(int what, int how) = 0;
    // Called once the applied edprops are answered for.
    virtual void onDiraEdited() = 0;

protected:
    ~PixDiraAdmin() = default;
};

class PixHostMan
{
public:
    // The admin of the doid, or null when the host does not know it.
    virtual PixDiraAdmin* findDiraAdmin(u64 doid) = 0;

protected:
    ~PixHostMan() = default;
};
