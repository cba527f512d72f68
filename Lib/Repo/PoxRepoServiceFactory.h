// The local service "reposervice": recalls (repositions) an object into its owner's possession,
// checks whether someone possesses an object, and lets administrators move possession.
//
// A reposition is served at the object's home host: elsewhere it is forwarded there once. At the
// home, a user's ownership is checked in the database, the repossession is noted, the object's
// "posOrDel" becomes carried-and-hidden by the requester, a former possessor hears of it by a
// system message and a data-warehouse fact is recorded. Requests the service makes on its own
// behalf carry the authentication doid 1.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAvManServiceHost;
class PixAvManSessionFactory;
class PixDataWarehouseFactSender;
class PixSysMesgSender;
class PoxAvMan;
class PoxAvManClientFactory;

// Data-warehouse fact of a repossession; its query holds "RepossesDoid".
constexpr u32 RepossessionFactCode = 34;

class PoxRepoServiceFactory
{
public:
    virtual void setClientFactory(PoxAvManClientFactory* factory) = 0;
    // Tells whether a host address is this host's.
    virtual void setLocalHost(PoxAvMan* host) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setFactSender(PixDataWarehouseFactSender* sender) = 0;
    // Registers "reposervice".
    virtual void attach(PixAvManServiceHost* registry) = 0;
    virtual PixAvManSessionFactory* sessionFactory() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxRepoServiceFactory() = default;
};

ZAMTA_NETCLIENT_API PoxRepoServiceFactory* NewRepoServiceFactory();
