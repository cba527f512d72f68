#include "Terrain/BwTerrain.h"

#include "LogApi/Log.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"

static LogFacilityHandle sLog(u"Terrain");

namespace {

constexpr double PlanetRadius = 6000000.0;

class BwTerrain final : public PoxTerrain
{
public:
    BwTerrain() : earth_(NewEarthCoordSystem()), db_(NewTerrainDb(PlanetRadius))
    {
        earth_->setRunMode(RunModeOperating);
        db_->setCoordSystem(earth_->coordinateSystem());
    }

    ~BwTerrain() override
    {
        db_->deleteMe();
        earth_->deleteMe();
    }

    PixTerrainDb* terrainDb() override { return db_->terrainDb(); }
    PoxTerrainDb* database() override { return db_; }
    PixHostObject* hostObject() override { return db_->hostObject(); }
    void setEnvironment(PixEnvironment* env) override { db_->setEnvironment(env); }
    void setDetailFlag(u8 flag) override { detail_ = flag != 0; }

    void* newRenderer() override
    {
        if (!loggedRenderer_) {
            ZLOG(sLog, 3, u"BwTerrain: no terrain renderer in this build\n");
            loggedRenderer_ = true;
        }
        return nullptr;
    }

    void startOperating() override
    {
        db_->setDetailEnabled(detail_);
        db_->setRunMode(RunModeOperating);
    }

    void stopOperating() override { db_->setRunMode(RunModeFrozen); }

private:
    PoxEarthCoordSystem* earth_;
    PoxTerrainDb* db_;
    bool detail_ = false;
    bool loggedRenderer_ = false;
};

}  // namespace

PoxTerrain* NewBwTerrain()
{
    return new BwTerrain();
}
