// The vis management address of a sector host from the name service: the server "<host>:srv",
// as the cluster object asks for it.
#pragma once

#include "Vis/PoxVisClient.h"

class PixTnsResolver;

class PoxVisMgmtAddrQuery
{
public:
    virtual PixVisMgmtAddrQuery* query() = 0;
    // Cancels what is under way.
    virtual void deleteMe() = 0;

protected:
    ~PoxVisMgmtAddrQuery() = default;
};

PoxVisMgmtAddrQuery* NewVisMgmtAddrQuery(PixTnsResolver* tns);
