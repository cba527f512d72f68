// The object home service. Every distributed object (doid) has a home: the address of the
// service host that keeps it. Homes are assigned per block of 10,000 doids and found through
// the name service, asked once per block and then remembered; doids 9,000 to 9,999 (login
// avatars) are blocks of their own, and doids below 9,000 are asked for every time. A second
// lookup asks the object repository for the host that holds the object live (its ihost).
// The same answers are served to people and other hosts as the local service "dobhome".
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvManServiceHost;
class PixAvManSessionFactory;
class PixTaskRequest;
class PixTnsResolver;

class PoxDobHomeService
{
public:
    virtual void setRegistry(PixAvManServiceHost* registry) = 0;
    virtual void setNameResolver(PixTnsResolver* resolver) = 0;
    // Needed only for ihost lookups.
    virtual void setClientFactory(PoxAvManClientFactory* factory) = 0;
    // This host is the home of the login avatars, at the address below.
    virtual void setLoginAvatarHome(bool isHome) = 0;
    virtual void setOwnHostAddr(u64 hostAddr) = 0;
    virtual PixDobHomeService* dobHomeService() = 0;
    virtual PixAvManSessionFactory* sessionFactory() = 0;
    // Operating registers "dobhome" with the registry; leaving it forgets the configuration.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;

    // Requests that the caller starts. A known home is delivered from the event queue, never
    // inside startRequest.
    virtual PixTaskRequest* newHomeAvManRequest(u64 doid, PixDobHomeRequester* requester) = 0;
    virtual PixTaskRequest* newHomeIhostRequest(u64 doid, PixDobHomeRequester* requester) = 0;
    // Task requests that write the address into addressOut (when given) and complete.
    virtual PixTaskRequest* newHomeAvManTaskRequest(u64 doid, u64* addressOut) = 0;
    virtual PixTaskRequest* newHomeIhostTaskRequest(u64 doid, u64* addressOut) = 0;

protected:
    ~PoxDobHomeService() = default;
};

// The cache key of a doid: itself from 9,000 to 9,999, rounded down to a multiple of 10,000
// from 10,000, else 0 (never cached).
constexpr u64 DobHomeKey(u64 doid)
{
    return doid >= 9000 && doid <= 9999 ? doid : doid >= 10000 ? doid - doid % 10000 : 0;
}

ZAMTA_NETCLIENT_API PoxDobHomeService* NewDobHomeService();
