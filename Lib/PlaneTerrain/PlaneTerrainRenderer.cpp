/*
 * Keeps the scene's directional light in step with the physical environment and clears the view
 * for each drawn frame. startOperating() registers the object as environment listener and as sun
 * light; physEnvChanged() then sets the targets and step counts. Two separate paths use them up:
 * each sunLight() call advances the ambient and diffuse colours and the sun's direction by one
 * step, and each draw() advances the sun-intensity blend. stopOperating() unregisters and destroys
 * the object.
 */
#include "PlaneTerrain/PlaneTerrainRenderer.h"

#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"

#include <new>

namespace {

LogFacilityHandle sLog(u"PlaneTerrain");

constexpr u32 SkyClearColour = 0xB0C0FF;

const WChar* const Dashes = u"PlaneTerrainRenderer::onPhysEnvChanged -----------------------------------\n";

// Vectors of length 1e-12 or less have no usable direction, so the fallback replaces them.
Triple UnitOr(const Triple& v, const Triple& fallback)
{
    if (v.lengthSquared() <= 1e-24)
        return fallback;
    Triple u;
    u.setToNormalized(v);
    return u;
}

void BeginFrom(GraColorBlender& blender, const PhysEnvLight& target, u32 steps, bool first)
{
    // The first change has no earlier colour to fade from. Current is set to the target before
    // begin(), so that blend starts and ends at the same colour.
    if (first) {
        blender.current[0] = target.red;
        blender.current[1] = target.green;
        blender.current[2] = target.blue;
        blender.current[3] = target.master;
    }
    blender.begin(target.red, target.green, target.blue, target.master, static_cast<int32_t>(steps));
}

// All three colour channels must be below 10; the top byte is ignored. 0xFF090909 is low,
// 0xFF09090A is not.
bool Low(u32 color)
{
    return (color & 0xFF) < 10 && ((color >> 8) & 0xFF) < 10 && ((color >> 16) & 0xFF) < 10;
}

} // namespace

u32 PlaneTerrainRenderer::PackLight(u8 red, u8 green, u8 blue, u8 master)
{
    // Adding 1 lets the shift by 8 stand in for a division: master 255 keeps a channel of 200 at
    // 200, master 127 gives 128 * 200 / 256 = 100, and master 0 gives 0. Each product is shifted
    // down before it is moved to its byte, so no channel spills into the next.
    const u32 m = u32(master) + 1;
    return 0xFF000000u | ((m * blue) >> 8) << 16 | ((m * green) >> 8) << 8 | ((m * red) >> 8);
}

void PlaneTerrainRenderer::physEnvChanged(PixPhysEnv* p)
{
    ZLOG(sLog, 5, Dashes);
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - current sunIntensityMaster: %d.\n", int(sunBlender_.master()));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - current sunIntensityRed: %d.\n", int(sunBlender_.red()));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - current sunIntensityGreen: %d.\n", int(sunBlender_.green()));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - current sunIntensityBlue: %d.\n", int(sunBlender_.blue()));

    const u32 steps = p->numBlendSteps();
    const PhysEnvLight sun = p->sunIntensity();
    sunBlender_.begin(sun.red, sun.green, sun.blue, sun.master, static_cast<int32_t>(steps));
    // Master comes first here, whereas the blenders take it last.
    sun_[0] = sun.master;
    sun_[1] = sun.red;
    sun_[2] = sun.green;
    sun_[3] = sun.blue;
    for (int i = 0; i < 4; ++i)
        sunFraction_[i] = sun_[i] / 255.0;

    const Triple target = UnitOr(Triple(p->sunPosX(), p->sunPosY(), p->sunPosZ()), Triple(0, 1, 0));
    // Must be read before sunCurrent_ is overwritten below. A change in the middle of a move thus
    // continues from the direction reached so far, and the first change does not move at all.
    sunStart_ = firstChange_ ? target : sunCurrent_;
    const PhysEnvLight ambient = p->worldAmbient();
    const PhysEnvLight diffuse = p->worldDiffuse();
    BeginFrom(ambientBlender_, ambient, steps, firstChange_);
    BeginFrom(diffuseBlender_, diffuse, steps, firstChange_);
    // Cleared only after the sun's start and both colour blends have used it.
    firstChange_ = false;
    blendTotal_ = static_cast<int32_t>(steps);
    sunTarget_ = target;
    ambient_ = PackLight(ambient.red, ambient.green, ambient.blue, ambient.master);
    diffuse_ = PackLight(diffuse.red, diffuse.green, diffuse.blue, diffuse.master);
    // With 0 steps this is final, as setupScene() then skips the move. Otherwise the next
    // setupScene() replaces it with a point between start and target.
    sunCurrent_ = target;
    sunMoveRemaining_ = static_cast<int32_t>(steps);

    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - values after digestion.\n");
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityMaster: %d.\n", int(sun_[0]));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityRed: %d.\n", int(sun_[1]));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityGreen: %d.\n", int(sun_[2]));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityBlue: %d.\n", int(sun_[3]));
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityMasterPercent: %f.\n", sunFraction_[0]);
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityRedPercent: %f.\n", sunFraction_[1]);
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityGreenPercent: %f.\n", sunFraction_[2]);
    ZLOG(sLog, 5, u"PlaneTerrainRenderer::onPhysEnvChanged - sunIntensityBluePercent: %f.\n", sunFraction_[3]);
    ZLOG(sLog, 5, Dashes);
}

// Every call uses up one blend step, so the speed of a blend depends on how often the light is
// asked for.
void PlaneTerrainRenderer::setupScene()
{
    if (sunMoveRemaining_ != 0) {
        // With 4 steps the remaining count runs 4, 3, 2, 1 and x runs 0, 0.25, 0.5, 0.75; the last
        // value is replaced by the exact target below.
        const double x = blendTotal_ != 0 ? double(blendTotal_ - sunMoveRemaining_) / blendTotal_ : 1.0;
        sunCurrent_.set((1 - x) * sunStart_.x() + x * sunTarget_.x(), (1 - x) * sunStart_.y() + x * sunTarget_.y(),
                        (1 - x) * sunStart_.z() + x * sunTarget_.z());
        if (sunMoveRemaining_ == 1)
            sunCurrent_ = sunTarget_;
        --sunMoveRemaining_;
    }
    // The colours are packed before step() advances them, so a pass is still needed at 0 to pick
    // up the last result; the count then falls to -1 and the block is skipped. The ambient count
    // governs both blends, which works because both are begun with the same number of steps.
    if (ambientBlender_.remaining >= 0) {
        const u8* a = ambientBlender_.current;
        const u8* d = diffuseBlender_.current;
        ambient_ = PackLight(a[0], a[1], a[2], a[3]);
        diffuse_ = PackLight(d[0], d[1], d[2], d[3]);
        --ambientBlender_.remaining;
        --diffuseBlender_.remaining;
        ambientBlender_.step();
        diffuseBlender_.step();
        if (Low(diffuse_))
            ZLOG(sLog, 5, u"PlaneTerrain::setupScene - low diffuse setting.\n");
        if (Low(ambient_))
            ZLOG(sLog, 5, u"PlaneTerrain::setupScene - low ambient setting.\n");
    }
    // Starts from a default record, so nothing from the previous call remains in fields that are
    // not set below.
    light_ = LightDesc{};
    light_.enabled = true;
    light_.positional = false;
    light_.ambient = ambient_;
    light_.diffuse = diffuse_;
    // The blended direction is not of unit length: halfway from (1, 0, 0) to (0, 1, 0) it is (0.5,
    // 0.5, 0). Halfway between opposite directions it is zero, and the fallback applies. The z
    // axis is reversed for the light record.
    light_.direction = UnitOr(Triple(sunCurrent_.x(), sunCurrent_.y(), -sunCurrent_.z()), Triple(0, -1, 0));
    light_.spotCutoff = 180.0;
}

const LightDesc* PlaneTerrainRenderer::sunLight()
{
    setupScene();
    // The caller gets a pointer to the member, which the next call rewrites.
    return &light_;
}

// This blend feeds the log and sunBlender(); the light record does not use it.
void PlaneTerrainRenderer::drawSetup()
{
    if (sunBlender_.remaining > 0) {
        ZLOG(sLog, 5, u"PlaneTerrainRenderer::drawSetup - %d graColorBlender steps remaining.\n",
             int(sunBlender_.remaining));
        --sunBlender_.remaining;
        sunBlender_.step();
    }
}

void PlaneTerrainRenderer::setWaterOn(u8)
{
    ZLOG(sLog, 4, u"::setWaterOn not supported\n");
}

void PlaneTerrainRenderer::setRenderer(PixRenSceneContext* renderer)
{
    renderer_ = renderer;
    // Both pointers change together, and passing null makes draw() do nothing.
    pixRenderer_ = renderer != nullptr ? renderer->renderer() : nullptr;
}

void PlaneTerrainRenderer::startOperating()
{
    if (started_)
        return;
    // The environment has to be set before this. Services missing now are not looked up later,
    // since started_ becomes true regardless.
    physEnv_ = env_ != nullptr ? static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName))) : nullptr;
    // Registering also triggers one physEnvChanged(), so with an environment present the light has
    // its values before the light manager is given this object.
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);
    lights_ = env_ != nullptr ? GetLightManager(env_) : nullptr;
    if (lights_ != nullptr)
        lights_->setSunLight(this);
    started_ = true;
}

void PlaneTerrainRenderer::stopOperating()
{
    if (started_) {
        if (physEnv_ != nullptr)
            physEnv_->removeListener(this);
        if (lights_ != nullptr)
            lights_->clearSunLight();
        started_ = false;
    }
    // Runs even when the renderer was never started, so no pointer to any of its faces may be used
    // after this call.
    delete this;
}

void PlaneTerrainRenderer::draw(const ViewerViewParams&)
{
    // Leaves before beginScene(), so that call is always paired with endScene(); the sun-intensity
    // blend does not advance for a skipped frame.
    if (renderer_ == nullptr || pixRenderer_ == nullptr || view_ == nullptr)
        return;
    renderer_->beginScene();
    drawSetup();
    view_->clearColorAndDepth(SkyClearColour);
    pixRenderer_->resetState();
    pixRenderer_->setCullBackFaces(true);
    pixRenderer_->setDrawMode(RenDrawModeOpaque);
    pixRenderer_->setDepthMode(3);
    pixRenderer_->setLightingMode(0);
    view_->setNearFar(0.1, 1000.0);
    renderer_->endScene();
}

PixTerrainRenderer* NewPlaneTerrainRenderer()
{
    auto* renderer = new (std::nothrow) PlaneTerrainRenderer();
    // The null test must come first, because terrainRenderer() is called on the new object. The
    // caller ends its life with stopOperating().
    return renderer != nullptr ? renderer->terrainRenderer() : nullptr;
}
