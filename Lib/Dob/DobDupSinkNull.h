// The dup sink that accepts every dup and keeps nothing.
#pragma once

#include "HostApi/PixDobDupSink.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API DobDupSinkNull final : public PixDobDupSink
{
public:
    // Releases the payload's block hold.
    void receiveDup(DobDup dup) override;
    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override;
    void setDupSource(PixDobDupSource* source) override;
    void resendDasps(u64 doid, bool flag) override;

    void deleteMe();

private:
    DobDupSinkNull() = default;
    ~DobDupSinkNull() = default;
    friend ZAMTA_NETCLIENT_API DobDupSinkNull* NewDobDupSinkNull();
};

// A new null sink (type name "DobDupSinkNull"); give it back with deleteMe.
ZAMTA_NETCLIENT_API DobDupSinkNull* NewDobDupSinkNull();
