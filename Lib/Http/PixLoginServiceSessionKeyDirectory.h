// The login's session keys, as the HTTP client signs with them and the embedded server checks them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixLoginServiceSessionKeyDirectory
{
public:
    // 0 when the doid has a logged-in entry: its 16-byte key is copied to key when keyLength is
    // not 0, and its session number written. 1 otherwise.
    virtual int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) = 0;
    // A server refused a request signed with that doid's key and session number.
    virtual void onSessionKeyFailure(u64 doid, u32 sessionNumber) = 0;

protected:
    ~PixLoginServiceSessionKeyDirectory() = default;
};
