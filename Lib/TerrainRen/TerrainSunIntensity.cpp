/*
 * Keeps the sun's colour both as a target in fractions and as a running blend. A change of the
 * environment stores the target at once and starts the blender; drawSetup then advances it once a
 * frame, and colour() reads the blender while steps remain and the fractions otherwise. Within a
 * frame drawSetup has to come before colour().
 */
#include "TerrainRen/TerrainSunIntensity.h"

#include "LogApi/Log.h"
#include "PhysEnv/PhysEnv1.h"

namespace {

LogFacilityHandle sLog(u"Terrain");

const WChar* const Dashes = u"TerrainRenderer2::onPhysEnvChanged -----------------------------------\n";

} // namespace

void TerrainSunIntensity::onPhysEnvChanged(PixPhysEnv* p)
{
    ZLOG(sLog, 5, Dashes);
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - current sunIntensityMaster: %d.\n", int(sun_[0]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - current sunIntensityRed: %d.\n", int(sun_[1]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - current sunIntensityGreen: %d.\n", int(sun_[2]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - current sunIntensityBlue: %d.\n", int(sun_[3]));
    const PhysEnvLight sun = p->sunIntensity();
    // The blender takes red, green, blue, master, while sun_ and fraction_ put the master first;
    // colour() relies on both orders.
    blender_.begin(sun.red, sun.green, sun.blue, sun.master, static_cast<int32_t>(p->numBlendSteps()));
    sun_[0] = sun.master;
    sun_[1] = sun.red;
    sun_[2] = sun.green;
    sun_[3] = sun.blue;
    for (int i = 0; i < 4; ++i)
        fraction_[i] = sun_[i] / 255.0;
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - values after digestion.\n");
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityMaster: %d.\n", int(sun_[0]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityRed: %d.\n", int(sun_[1]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityGreen: %d.\n", int(sun_[2]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityBlue: %d.\n", int(sun_[3]));
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityMasterPercent: %f.\n", fraction_[0]);
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityRedPercent: %f.\n", fraction_[1]);
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityGreenPercent: %f.\n", fraction_[2]);
    ZLOG(sLog, 5, u"TerrainRenderer2::onPhysEnvChanged - sunIntensityBluePercent: %f.\n", fraction_[3]);
    ZLOG(sLog, 5, Dashes);
}

void TerrainSunIntensity::drawSetup()
{
    if (blender_.remaining > 0) {
        ZLOG(sLog, 5, u"TerrainRenderer2::drawSetup - %d graColorBlender steps remaining.\n", int(blender_.remaining));
        // Counts down before stepping, so on the last step remaining is already 0 and colour()
        // gives the target from the fractions in that same frame.
        --blender_.remaining;
        blender_.step();
    }
}

TerrainSunColour TerrainSunIntensity::colour() const
{
    TerrainSunColour c;
    if (blender_.remaining <= 0) {
        // Both casts truncate: master 51 and red 128 give m = 51 and 51 * 128 / 255 = 25.6, so red
        // is 25.
        const int m = static_cast<int>(fraction_[0] * 255);
        c.red = static_cast<u8>(static_cast<int>(m * fraction_[1]));
        c.green = static_cast<u8>(static_cast<int>(m * fraction_[2]));
        c.blue = static_cast<u8>(static_cast<int>(m * fraction_[3]));
        return c;
    }
    const u8* b = blender_.current;
    ZLOG(sLog, 5, u"TerrainRenderer2::atmosphereSurfaceNormalIntensityComplexWithBlend - sunIntensityMaster: %d.\n",
         int(b[3]));
    ZLOG(sLog, 5, u"TerrainRenderer2::atmosphereSurfaceNormalIntensityComplexWithBlend - sunIntensityRed: %d.\n",
         int(b[0]));
    ZLOG(sLog, 5, u"TerrainRenderer2::atmosphereSurfaceNormalIntensityComplexWithBlend - sunIntensityGreen: %d.\n",
         int(b[1]));
    ZLOG(sLog, 5, u"TerrainRenderer2::atmosphereSurfaceNormalIntensityComplexWithBlend - sunIntensityBlue: %d.\n",
         int(b[2]));
    // Multiplies before dividing: the bytes widen to int, so 128 * 51 = 6528 fits and gives 25,
    // the same as the path without a blend. Dividing 51 by 255 first would give 0.
    c.red = static_cast<u8>(b[0] * b[3] / 255);
    c.green = static_cast<u8>(b[1] * b[3] / 255);
    c.blue = static_cast<u8>(b[2] * b[3] / 255);
    return c;
}
