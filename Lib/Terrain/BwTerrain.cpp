/*
 * Joins one earth coordinate system to one terrain database and forwards most terrain calls to the
 * database. The constructor wires the two together and this object releases both. Later run-mode
 * changes are passed to the database alone.
 */
#include "Terrain/BwTerrain.h"

#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainRen/TerrainRenderer2.h"

namespace {

constexpr double PlanetRadius = 6000000.0;

class BwTerrain final : public PoxTerrain
{
public:
    BwTerrain() : earth_(NewEarthCoordSystem()), db_(NewTerrainDb(PlanetRadius))
    {
        // Set once; startOperating and stopOperating leave the coordinate system as it is.
        earth_->setRunMode(RunModeOperating);
        db_->setCoordSystem(earth_->coordinateSystem());
    }

    ~BwTerrain() override
    {
        // The database was given a pointer obtained from earth_, so it goes first.
        db_->deleteMe();
        earth_->deleteMe();
    }

    PixTerrainDb* terrainDb() override { return db_->terrainDb(); }
    PoxTerrainDb* database() override { return db_; }
    PixHostObject* hostObject() override { return db_->hostObject(); }
    void setEnvironment(PixEnvironment* env) override { db_->setEnvironment(env); }
    void setDetailFlag(u8 flag) override { detail_ = flag != 0; }

    PixTerrainRenderer* newRenderer() override
    {
        PixTerrainRenderer* renderer = NewTerrainRenderer2();
        if (renderer != nullptr)
            renderer->setTerrainDb(db_->terrainDb());
        return renderer;
    }

    void startOperating() override
    {
        // Handed over before the mode change; a later setDetailFlag waits for the next start.
        db_->setDetailEnabled(detail_);
        db_->setRunMode(RunModeOperating);
    }

    void stopOperating() override { db_->setRunMode(RunModeFrozen); }

private:
    PoxEarthCoordSystem* earth_;
    PoxTerrainDb* db_;
    bool detail_ = false;
};

}  // namespace

PoxTerrain* NewBwTerrain()
{
    return new BwTerrain();
}
