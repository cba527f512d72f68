// The HTTP client's host lookups answered by the name service (server types and "role:srv"
// names) and by DNS (A records of outside hosts).
#pragma once

#include "Dns/PiDnsResolver.h"
#include "Http/PoxHttpClientFactory.h"
#include "Tns/PixTnsResolver.h"

class ZAMTA_NETCLIENT_API PoxTnsHttpResolver : public PixHttpResolver
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoxTnsHttpResolver() = default;
};

// Either source may be null: its lookups then do not start.
ZAMTA_NETCLIENT_API PoxTnsHttpResolver* NewTnsHttpResolver(PixTnsResolver* tns, PiDnsResolver* dns);
