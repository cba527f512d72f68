// Folder lister.
#pragma once

#include "UnicodeApi/StdlibU.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxDirReader
{
public:
    // The next entry's name into name (size units, cut to fit) and, when info is not null, its
    // status. True with an empty name once the listing is exhausted; false when the lister failed
    // (errorMessage tells why).
    virtual bool readEntry(WChar* name, size_t size, StatInfo* info) = 0;
    virtual const WChar* errorMessage() = 0;
    // Ends the listing and frees the lister.
    virtual void deleteMe() = 0;

protected:
    ~PoxDirReader() = default;
};

// A lister of the entries of folder ("." and ".." included).
ZAMTA_KERNEL_API PoxDirReader* NewDirReader(const WChar* folder);
