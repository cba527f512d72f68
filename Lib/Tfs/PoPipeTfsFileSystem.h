// A file system whose files stand for an already open descriptor (a pipe): the name carries the
// number after "\filedescriptor=". Reads poll the descriptor every 0.5 s and deliver what it holds;
// stats, listings, folder operations and writes are refused.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API PoPipeTfsFileSystem
{
public:
    virtual void deleteMe() = 0;
    virtual PiTfsFileSystem* tfsFileSystem() = 0;

protected:
    ~PoPipeTfsFileSystem() = default;
};

ZAMTA_NETCLIENT_API PoPipeTfsFileSystem* NewPipeTfsFileSystem();

// Finds "\filedescriptor=" in the first count units of name and reads the unsigned number after
// it (decimal; octal after a leading 0; hexadecimal after 0x or 0X), stopping at the first unit
// that is not a digit of its base. False when there is no prefix, no digit, or the number does
// not fit in 32 bits.
ZAMTA_NETCLIENT_API bool TfsParseDescriptorName(const WChar* name, size_t count, u32* descriptor);
