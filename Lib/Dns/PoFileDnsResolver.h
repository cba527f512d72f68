// A resolver and updater that answers from a hosts database file instead of a DNS server. Lines:
//   A "name" a.b.c.d        one more address of the name
//   S "role" "asset:port"   the SRV answer of the role
//   C "value" "key"         the CNAME answer of the key (value first)
// with '#' starting a comment. The tables are shared by every such resolver of the process.
// Updates rewrite the whole file (to a temporary file that then replaces it). Names and values
// of updates must be plain label characters (letters, digits, '-', '.', '_', ':').
#pragma once

#include "Dns/PiDnsResolver.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiTfsFileSystem;

class ZAMTA_NETCLIENT_API PoFileDnsResolver : public RunModeMixIn
{
public:
    virtual void setName(const WChar* name) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setFileName(const WChar* name) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual PiDnsResolver* dnsResolver() = 0;
    virtual PiDnsUpdater* dnsUpdater() = 0;
};

// Operating reads the file; going back to Frozen drops it and the settings.
ZAMTA_NETCLIENT_API PoFileDnsResolver* NewFileDnsResolver();
// Empties the process-wide tables (for tests).
ZAMTA_NETCLIENT_API void FileDnsResolverClearTables();
