#include "TerrainRen/AtmosphereBlend.h"

#include "LogApi/Log.h"
#include "PhysEnv/PhysEnv1.h"

#include <algorithm>

namespace {

LogFacilityHandle sLog(u"Terrain");

u32 Pack(u8 red, u8 green, u8 blue, u8 master)
{
    const u32 m = u32(master) + 1;
    return 0xFF000000u + (((m * blue) >> 8) << 16) + (((m * green) >> 8) << 8) + ((m * red) >> 8);
}

bool Low(u32 c)
{
    return (c & 0xFF) < 10 && ((c >> 8) & 0xFF) < 10 && ((c >> 16) & 0xFF) < 10;
}

Triple Unit(const Triple& v)
{
    if (v.lengthSquared() <= 1e-24)
        return Triple(0, 1, 0);
    Triple u;
    u.setToNormalized(v);
    return u;
}

Triple LightFrom(const Triple& sun)
{
    return Unit(Triple(sun.x(), sun.y(), -sun.z()));
}

void Begin(GraColorBlender& b, u8 red, u8 green, u8 blue, u8 master, u32 steps, bool first)
{
    if (first) {
        b.current[0] = red;
        b.current[1] = green;
        b.current[2] = blue;
        b.current[3] = master;
    }
    b.begin(red, green, blue, master, static_cast<int32_t>(steps));
}

} // namespace

void AtmosphereBlend::onPhysEnvChanged(PixPhysEnv* p, bool skipBlend)
{
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged --------------------------.\n");
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current ambient Red: %d.\n", int(ambientBlender_.red()));
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current ambient Green: %d.\n", int(ambientBlender_.green()));
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current ambient Blue: %d.\n", int(ambientBlender_.blue()));
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current diffuse Red: %d.\n", int(diffuseBlender_.red()));
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current diffuse Green: %d.\n", int(diffuseBlender_.green()));
    ZLOG(sLog, 5, u"AtmosphereRenderer::onPhysEnvChanged - current diffuse Blue: %d.\n", int(diffuseBlender_.blue()));

    const u32 steps = p->numBlendSteps();
    fogStartFrom_ = firstChange_ ? p->fogStart() : fogStart_;
    fogEndFrom_ = firstChange_ ? p->fogEnd() : fogEnd_;
    const Triple target = Unit(Triple(p->sunPosX(), p->sunPosY(), p->sunPosZ()));
    sunStart_ = firstChange_ ? target : sunCurrent_;
    const PhysEnvRgb fog = p->fogColor();
    Begin(fogBlender_, fog.red, fog.green, fog.blue, 255, steps, firstChange_);
    const PhysEnvLight ambient = p->worldAmbient();
    const PhysEnvLight diffuse = p->worldDiffuse();
    Begin(ambientBlender_, ambient.red, ambient.green, ambient.blue, ambient.master, steps, firstChange_);
    Begin(diffuseBlender_, diffuse.red, diffuse.green, diffuse.blue, diffuse.master, steps, firstChange_);

    firstChange_ = false;
    fogColour_[0] = fog.red;
    fogColour_[1] = fog.green;
    fogColour_[2] = fog.blue;
    fogStartTarget_ = p->fogStart();
    fogEndTarget_ = p->fogEnd();
    blendTotal_ = static_cast<int32_t>(steps);
    sunTarget_ = target;

    ambient_ = Pack(ambient.red, ambient.green, ambient.blue, ambient.master);
    diffuse_ = Pack(diffuse.red, diffuse.green, diffuse.blue, diffuse.master);
    fogStart_ = fogStartTarget_;
    fogEnd_ = fogEndTarget_;
    sunCurrent_ = target;
    lightDirection_ = LightFrom(sunCurrent_);
    sunMoveRemaining_ = static_cast<int32_t>(steps);
    if (skipBlend)
        skipPhysEnvBlend();
}

void AtmosphereBlend::skipPhysEnvBlend()
{
    ZLOG(sLog, 5, u"AtmosphereRenderer::skipPhysEnvBlend.\n");
    blendTotal_ = 0;
    sunMoveRemaining_ = 0;
    fogBlender_.remaining = fogBlender_.total = -1;
    ambientBlender_.remaining = ambientBlender_.total = -1;
    diffuseBlender_.remaining = diffuseBlender_.total = -1;
}

const LightDesc& AtmosphereBlend::setupScene()
{
    if (sunMoveRemaining_ != 0 && blendTotal_ > 0) {
        const double x = double(blendTotal_ - sunMoveRemaining_) / blendTotal_;
        sunCurrent_.set((1 - x) * sunStart_.x() + x * sunTarget_.x(), (1 - x) * sunStart_.y() + x * sunTarget_.y(),
                        (1 - x) * sunStart_.z() + x * sunTarget_.z());
        if (--sunMoveRemaining_ == 0)
            sunCurrent_ = sunTarget_;
        lightDirection_ = LightFrom(sunCurrent_);
    }
    if (ambientBlender_.remaining >= 0) {
        const u8* a = ambientBlender_.current;
        const u8* d = diffuseBlender_.current;
        ambient_ = Pack(a[0], a[1], a[2], a[3]);
        diffuse_ = Pack(d[0], d[1], d[2], d[3]);
        --ambientBlender_.remaining;
        --diffuseBlender_.remaining;
        ambientBlender_.step();
        diffuseBlender_.step();
        if (Low(diffuse_))
            ZLOG(sLog, 5, u"AtmosphereRenderer::setupScene - low diffuse setting.\n");
        if (Low(ambient_))
            ZLOG(sLog, 5, u"AtmosphereRenderer::setupScene - low ambient setting.\n");
    }
    light_ = LightDesc{};
    light_.enabled = true;
    light_.ambient = ambient_;
    light_.diffuse = diffuse_;
    light_.direction = lightDirection_;
    light_.spotCutoff = 180.0;
    return light_;
}

AtmosphereFog AtmosphereBlend::applyFog(double a)
{
    if (fogBlender_.remaining >= 0 && fogBlender_.total > 0) {
        const double x = double(fogBlender_.total - fogBlender_.remaining) / fogBlender_.total;
        fogStart_ = (1 - x) * fogStartFrom_ + x * fogStartTarget_;
        fogEnd_ = (1 - x) * fogEndFrom_ + x * fogEndTarget_;
        fogColour_[0] = fogBlender_.red();
        fogColour_[1] = fogBlender_.green();
        fogColour_[2] = fogBlender_.blue();
        --fogBlender_.remaining;
        fogBlender_.step();
    }
    AtmosphereFog fog;
    fog.red = fogColour_[0];
    fog.green = fogColour_[1];
    fog.blue = fogColour_[2];
    fog.start = fogStart_;
    fog.end = fogEnd_ + (a > 2000 ? 10 * (a - 2000) : 0);
    return fog;
}

double AtmosphereHazeOpacity(double a)
{
    if (a < 145000)
        return 0;
    return std::min((a - 145000) * 0.0002, 1.0);
}

AtmosphereSpaceDome AtmosphereSpaceDomeAction(double a)
{
    if (a > 145000)
        return AtmosphereSpaceDome::Request;
    if (a < 140000)
        return AtmosphereSpaceDome::Release;
    return AtmosphereSpaceDome::Keep;
}
