// The addresses of the vis management servers that serve each sector host, resolved through the
// name service as "<host>:srv" and kept fresh: an address is good for 120 s, and every 30 s the
// cache drops stale entries and resolves, one at a time, those that are not fresh or are older
// than 30 s.
#pragma once

#include "Vis/PoxVisClient.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixTnsResolver;

class PoxVisSectorToVisMgmtAddrCache
{
public:
    // Operating schedules the 30-second event at once; leaving it stops the event and any
    // resolution.
    virtual void setRunMode(int mode) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setNameService(PixTnsResolver* tns) = 0;
    // In expire-idle mode a look-up makes the entry and resolves it at once when it is not fresh,
    // and entries not looked up for 125 s go; otherwise entries go when they are not fresh.
    virtual void setExpireIdle(bool on) = 0;
    virtual PixVisMgmtAddrCache* addressCache() = 0;
    virtual int entryCount() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxVisSectorToVisMgmtAddrCache() = default;
};

PoxVisSectorToVisMgmtAddrCache* NewVisSectorToVisMgmtAddrCache();
