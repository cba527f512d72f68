// The administrators' service "sectormapeditservice" over a host's sector map: HTML pages, XML
// answers, PNG pictures and the binary map, one session per request.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstdint>

class PixEnvironment;
class PixScheduler;
class PixTnsResolver;
class PixSectorMapEdit;
class PixSectorMapUpdateFace;

// The environment's "wheresEveryone": counts avatars within a square given by its centre and
// half-size in level-23 cells of face 0.
class PixAvatarPopulation
{
public:
    virtual int countAvatars(int64_t centreX, int64_t centreY, int64_t halfSize) = 0;

protected:
    ~PixAvatarPopulation() = default;
};

class PoxSectorMapEditServiceFactory : public PixAvManSessionFactory
{
public:
    // Null: the map cannot be edited and every command is refused.
    virtual void setEditFace(PixSectorMapEdit* edit) = 0;
    virtual void setUpdateFace(PixSectorMapUpdateFace* update) = 0;
    // Also reads "wheresEveryone" and "coordSystem".
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The fiber scheduler on which commands that wait for other requests run.
    virtual void setTaskRunner(PixScheduler* runner) = 0;
    virtual void setTnsResolver(PixTnsResolver* resolver) = 0;
    // 0 when not on an ihost.
    virtual void setHostId(u32 hostId) = 0;
    virtual void deleteMe() = 0;
};

ZAMTA_NETCLIENT_API PoxSectorMapEditServiceFactory* NewSectorMapEditServiceFactory();
