// The dummy-object manager (the environment pointer variable "dummyDiraManager"): it shows the
// dummy thobs a view server sends for objects beyond a client's limits. Each vis client registers
// the face that names its tvpDoids and gets a cookie; the dummy server's dups (doid 11) go to the
// sink of that registration (DoidDummyDiraServer).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixDobDupSink;

// Maps a vis client's 16-bit item value (tvpDoid in bits 0 to 13, parity in bit 14) to a doid;
// 0 when the slot is empty or of another parity.
class PixVisTvpDoidMap
{
public:
    virtual u64 doidForTvpDoid(u16 value) = 0;

protected:
    ~PixVisTvpDoidMap() = default;
};

class PixDummyDiraManager
{
public:
    virtual u32 registerTvpDoidMap(PixVisTvpDoidMap* map) = 0;
    virtual void releaseRegistration(u32 cookie) = 0;
    // The registration's session ended: its objects are gone.
    virtual void forgetObjects(u32 cookie) = 0;
    virtual PixDobDupSink* dupSink(u32 cookie) = 0;
    virtual void objectInvisible(u32 cookie, u64 doid) = 0;
    virtual void setLoginDoid(u64 doid) = 0;

protected:
    ~PixDummyDiraManager() = default;
};
