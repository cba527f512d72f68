// The plain local file system: reads, writes, stats, listings and folder operations of files
// below a root folder, all on the calling thread. Callbacks come from inside startRequest, except
// the later passes of a continuous read, which run from the event queue every second.
#pragma once

#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSysStatValues;

class ZAMTA_NETCLIENT_API PoStdioTfsFileSystem
{
public:
    // Read and write statistics ("tfs/filetimeread", ...) go to the sink when set.
    virtual void setStatistics(PixSysStatValues* statistics) = 0;
    virtual void deleteMe() = 0;
    virtual PiTfsFileSystem* tfsFileSystem() = 0;

protected:
    ~PoStdioTfsFileSystem() = default;
};

ZAMTA_NETCLIENT_API PoStdioTfsFileSystem* NewStdioTfsFileSystem();
