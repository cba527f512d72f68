// Keeps the sector map at the cluster's version through the persistent channel (control id 10).
// Each side tells its peers its map version every 60 s; a side whose version differs is told to
// download the map again, and fetches the whole map from the update host and applies it. Nothing
// is sent or fetched while nobody is interested (the interest counter, published by the owner
// as "sectorMapUpdateControl").
#pragma once

#include "Sec/SimpleSectorMap.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;
class PixSectorMapUpdateFace;
class PixTnsResolver;

// The owner's way to open a channel connection to the update host.
class PixSectorMapUpdateConnectionStarter
{
public:
    // True when a connection was started.
    virtual bool connectToHost(u64 hostAddr) = 0;

protected:
    ~PixSectorMapUpdateConnectionStarter() = default;
};

// Channel control id of the exchange.
constexpr int SectorMapUpdateControlId = 10;
// Bytes of every message sent.
constexpr u32 SectorMapUpdateMessageBytes = 6;

class PoxSectorMapUpdate : public RunModeMixIn
{
public:
    virtual void setConnectionStarter(PixSectorMapUpdateConnectionStarter* starter) = 0;
    // The channel connection manager and the service-request factory are taken from it when
    // the object starts operating.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setTnsResolver(PixTnsResolver* resolver) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setUpdateHost(u64 hostAddr) = 0;
    virtual void setSectorMap(PixSectorMapUpdateFace* map) = 0;
    virtual void setUnreadFlag(bool flag) = 0;
    // With it, only the update host's connection exchanges versions, and the host is found
    // through the name service ("sectormapupdate:srv").
    virtual void setUseTnsLookup(bool use) = 0;
    virtual PixSectorMapInterestControl* asInterestControl() = 0;
};

// Frozen, with the name-service lookup on.
ZAMTA_NETCLIENT_API PoxSectorMapUpdate* NewSectorMapUpdate();
