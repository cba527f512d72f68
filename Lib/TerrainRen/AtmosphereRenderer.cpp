/*
 * Draws what surrounds the planet's terrain and supplies the scene's sun light, following changes
 * of the physical environment. Entering the operating mode registers the object as listener and as
 * sun light; physEnvChanged then hands the current sky dome over to a fade and asks for the next
 * one. sunLight stores the blended light in light_, whose direction drawSky later passes to the
 * sunlight renderer. drawSky also advances the dome fade and fetches or drops the space dome and
 * the haze texture that drawAfterTerrain needs. Domes and haze are raw pointers, released by hand
 * and then nulled.
 */
#include "TerrainRen/AtmosphereRenderer.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Ren/PixRenderSystem.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Som/Som1.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"
#include "Tex/PixTexAsset.h"
#include "Viewer/PoxWeatherRenderer.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <numbers>

namespace {

LogFacilityHandle sLog(u"Terrain");

constexpr u32 SkyClearColour = 0xB0C0FF;
constexpr u32 SpaceClearColour = 0;
constexpr const WChar* StarmapMaterialName = u"starmap";
// Material properties.
constexpr int PropAlpha = 0;     // float
// Shares the number 0 with PropAlpha; setIntProp or setFloatProp decides which of the two is
// meant.
constexpr int PropDrawMode = 0;  // int
constexpr int PropZTest = 2;     // bool
constexpr int PropFog = 4;       // bool
constexpr int PropFilterMode = 5;  // int

bool SameNameIgnoringCase(const WChar* a, const WChar* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b)))
            return false;
    // The loop ends with the shorter string, so a name that is only a prefix of the other compares
    // 0 with a letter here and is unequal.
    return *a == *b;
}

// Gives 0 for a null model or one without a renderable, so loops bounded by it need no check
// before MaterialAt.
u32 MaterialCount(PixSom* som)
{
    PixSomRenderable* r = som != nullptr ? som->renderable() : nullptr;
    return r != nullptr ? r->materialCount() : 0;
}

// Dereferences without checks: i must be below MaterialCount of the same model.
PixMaterial* MaterialAt(PixSom* som, u32 i) { return som->renderable()->material(i); }

// Must hold before drawDome, which uses the renderable unchecked.
bool Ready(PixSom* som) { return som != nullptr && som->readyToDraw() && som->renderable() != nullptr; }

// The rotation taking +z to the unit vector up.
FastOri UpOrientation(const Triple& up)
{
    // Rounding can leave z just past 1, where acos would give NaN.
    const double c = std::clamp(up.z(), -1.0, 1.0);
    const double half = std::acos(c) / 2;
    // The axis is +z cross up. For up (1, 0, 0) it is (0, 1, 0) with a half angle of 45 degrees,
    // giving the quaternion (0, 0.707, 0, 0.707).
    double ax = -up.y(), ay = up.x();
    const double l = std::sqrt(ax * ax + ay * ay);
    // Up is parallel to z, so the axis has no length to divide by.
    if (l < 1e-12) {
        if (c > 0)
            return FastOri::identity();
        ax = 1, ay = 0;  // straight down: half a turn about x
    } else {
        ax /= l, ay /= l;
    }
    const double s = std::sin(half);
    return FastOri(static_cast<float>(ax * s), static_cast<float>(ay * s), 0, static_cast<float>(std::cos(half)));
}

} // namespace

// The environment must be set before the operating mode is requested: without one startOperating
// does nothing, and a second request for the same mode returns at once.
void AtmosphereRenderer::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating) {
        runMode_ = mode;
        startOperating();
        return;
    }
    if (runMode_ == RunModeOperating)
        stopOperating();
    runMode_ = mode;
}

void AtmosphereRenderer::setRenderer(PixRenSceneContext* renderer)
{
    renderer_ = renderer;
    pixRenderer_ = renderer != nullptr ? renderer->renderer() : nullptr;
}

void AtmosphereRenderer::startOperating()
{
    if (env_ == nullptr)
        return;
    // Needed before addListener, which runs physEnvChanged, and that asks the viewer whether to
    // skip the blend.
    viewer_ = GetViewer(env_);
    physEnv_ = static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName)));
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);  // notifies at once: the first change applies here
    env_->setVariable(GetStringId(u"AtmosphereRenderer"), this, true);
    // Nothing was shown before, so the first environment appears at its targets instead of fading
    // in.
    skipPhysEnvBlend();
    lights_ = GetLightManager(env_);
    if (lights_ != nullptr)
        lights_->setSunLight(this);
    weather_ = GetWeatherRenderer(env_);
}

void AtmosphereRenderer::stopOperating()
{
    if (lights_ != nullptr)
        lights_->clearSunLight();
    lights_ = nullptr;
    if (physEnv_ != nullptr)
        physEnv_->removeListener(this);
    physEnv_ = nullptr;
    viewer_ = nullptr;
    weather_ = nullptr;
    // Another object may have taken the variable meanwhile; only this renderer's own entry is
    // cleared.
    if (env_ != nullptr && env_->variable(GetStringId(u"AtmosphereRenderer")) == this)
        env_->setVariable(GetStringId(u"AtmosphereRenderer"), nullptr, true);
    sunlight_.reset();
    // followSunlightFile ignores an unchanged name, so a restart with the same file would
    // otherwise get no sunlight renderer.
    sunlightFileName_ = StringId();
    sunVisible_ = false;
    releaseHaze();
    releaseDomes();
}

// The render context's model service takes precedence over the environment's. The result can be
// null, in which case callers go without a dome.
PixSomFactory* AtmosphereRenderer::models() const
{
    if (context_.modelService != nullptr)
        return static_cast<PixSomFactory*>(context_.modelService);
    return env_ != nullptr ? GetSomAssetManager(env_) : nullptr;
}

void AtmosphereRenderer::releaseFadingDome()
{
    if (fadingDome_ != nullptr)
        fadingDome_->releaseSom();
    fadingDome_ = nullptr;
}

void AtmosphereRenderer::releaseDomes()
{
    releaseFadingDome();
    if (skyDome_ != nullptr)
        skyDome_->releaseSom();
    skyDome_ = nullptr;
    // Describes the dome just dropped; left set, the next dome could miss its material settings.
    skyMaterialsApplied_ = false;
    if (spaceDome_ != nullptr)
        spaceDome_->releaseSom();
    spaceDome_ = nullptr;
    spaceMaterialSearched_ = false;
}

void AtmosphereRenderer::skipDomeBlend()
{
    domeBlendTotal_ = 0;
    domeFadeRemaining_ = 0;
    // With alpha 0 the next environment change starts its fade at 255.
    fadingAlpha_ = fadingAlphaStart_ = 0;
    releaseFadingDome();
}

bool AtmosphereRenderer::skyDomeLoaded() const { return skyDome_ == nullptr || Ready(skyDome_); }

bool AtmosphereRenderer::skyDomeSettled()
{
    if (skyDomeLoaded())
        return true;
    // A null dome counts as loaded and has returned above, so the pointer can be used from here
    // on.
    if (!skyDome_->fileUnusable())
        return false;
    if (!skyDomeUnusableLogged_) {
        const StringId name = skyDome_->name();
        ZLOG(sLog, 2, u"AtmosphereRenderer: sky dome '%s' is missing or not a model; the sky shows the clear colour\n",
             name.chars() != nullptr ? name.chars() : u"");
        skyDomeUnusableLogged_ = true;
    }
    return true;
}

void AtmosphereRenderer::releaseHaze()
{
    if (haze_ != nullptr)
        haze_->release();
    haze_ = nullptr;
}

void AtmosphereRenderer::physEnvChanged(PixPhysEnv* env)
{
    const bool skip = viewer_ != nullptr && viewer_->skipsPhysEnvBlend();
    blend_.onPhysEnvChanged(env, false);
    const s32 steps = static_cast<s32>(env->numBlendSteps());
    // The next fade starts from the complement of the last alpha: a fade cut short at 100 gives
    // 155.
    fadingAlphaStart_ = static_cast<u8>(255 - fadingAlpha_);
    domeBlendTotal_ = steps;

    // The current dome fades out, blended over what is behind it.
    releaseFadingDome();
    // Ownership moves here without a release. The older fading dome had to go first, or its
    // pointer would be lost.
    fadingDome_ = skyDome_;
    skyDome_ = nullptr;
    for (u32 i = 0; i < MaterialCount(fadingDome_); ++i) {
        PixMaterial* m = MaterialAt(fadingDome_, i);
        int mode = 0;
        // A nonzero result of getIntProp is treated like draw mode 1; materials reporting another
        // mode are left alone here.
        if (m != nullptr && (m->getIntProp(PropDrawMode, &mode) != 0 || mode == 1)) {
            m->setIntProp(PropDrawMode, 2);
            m->updateMaterial();
        }
    }
    const StringId name = env->skyDomeFileName();
    // A null or empty name leaves no sky dome, which skyDomeLoaded reports as loaded.
    if (name.chars() != nullptr && name.chars()[0] != 0) {
        if (PixSomFactory* factory = models())
            skyDome_ = factory->makeSom(name);
    }
    skyDomeUnusableLogged_ = false;
    skyMaterialsApplied_ = false;
    domeFadeRemaining_ = steps;

    // The outgoing dome takes its angle and speed along and turns on without a jump; domeAngle_ is
    // not reset, so the new dome starts at the same angle.
    fadingAngle_ = domeAngle_;
    fadingSpeed_ = domeSpeed_;
    const double t = env->timeForSkyDomeRotation();
    // Degrees per draw: a rotation time of 24 gives 0.5, and a negative time reverses the turn.
    // Times within 0.001 of zero stop it rather than divide by almost nothing.
    domeSpeed_ = std::fabs(t) > 0.001 ? 12.0 / t : 0.0;
    followSunlightFile(env);
    // Has to come after the fade is set up, because it clears those counters and releases the
    // fading dome.
    if (skip)
        skipPhysEnvBlend();
}

void AtmosphereRenderer::followSunlightFile(PixPhysEnv* env)
{
    const StringId name = env->sunLightFileName();
    if (name == sunlightFileName_)
        return;
    // Stored before the checks below, so a failed attempt is not repeated until the name changes.
    sunlightFileName_ = name;
    ZLOG(sLog, 4, u"SunlightFileName is now '%s'\n", name.chars() != nullptr ? name.chars() : u"");
    if (sunlight_ != nullptr)
        sunlight_->setRunMode(RunModeReboot);
    if (name.chars() == nullptr)
        return;
    auto* fs = env_ != nullptr ? static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName)) : nullptr;
    if (fs == nullptr) {
        ZLOG(sLog, 3, u"SunlightRenderer '%s' can't be created (no file system)\n", name.chars());
        return;
    }
    ZLOG(sLog, 4, u"Initializing SunlightRenderer with name '%s'\n", name.chars());
    if (sunlight_ == nullptr)
        sunlight_ = std::make_unique<SunlightRenderer1>();
    // All three inputs are in place before the operating mode is requested.
    sunlight_->setEnvironment(env_);
    sunlight_->setFileSystem(fs);
    sunlight_->setFileName(name);
    sunlight_->setRunMode(RunModeOperating);
}

void AtmosphereRenderer::skipPhysEnvBlend()
{
    blend_.skipPhysEnvBlend();
    skipDomeBlend();
}

const LightDesc* AtmosphereRenderer::sunLight()
{
    // Kept in a member so that the returned pointer outlives the call; the next call overwrites
    // it. The weather's changes therefore start from the fresh blend each time.
    light_ = blend_.setupScene();
    if (weather_ != nullptr)
        weather_->adjustLight(&light_);
    return &light_;
}

void AtmosphereRenderer::setRenderStates()
{
    if (pixRenderer_ == nullptr)
        return;
    pixRenderer_->resetState();
    pixRenderer_->setCullBackFaces(true);
    pixRenderer_->setColor(0xFFFFFF);
    pixRenderer_->setDepthMode(0);
    pixRenderer_->setLightingMode(0);
}

void AtmosphereRenderer::findStarmap()
{
    // Set before the loop, so a dome without the material is searched once and not on every draw.
    spaceMaterialSearched_ = true;
    for (u32 i = 0; i < MaterialCount(spaceDome_); ++i) {
        PixMaterial* m = MaterialAt(spaceDome_, i);
        if (m != nullptr && SameNameIgnoringCase(m->name(), StarmapMaterialName)) {
            ZLOG(sLog, 4, u"Found material '%s'; setting draw mode %d\n", StarmapMaterialName, 4);
            m->setIntProp(PropDrawMode, 4);
            m->updateMaterial();
            return;
        }
    }
    ZLOG(sLog, 4, u"Space dome has no '%s' special material.\n", StarmapMaterialName);
}

void AtmosphereRenderer::applySkyMaterials(PixSom* dome, bool fog, float alpha, int drawMode)
{
    for (u32 i = 0; i < MaterialCount(dome); ++i) {
        PixMaterial* m = MaterialAt(dome, i);
        if (m == nullptr)
            continue;
        // A negative alpha keeps the material's own alpha and draw mode; drawSky passes -1 for the
        // current dome and 0 to 1 for the fading one.
        if (alpha >= 0) {
            m->setFloatProp(PropAlpha, alpha);
            m->setIntProp(PropDrawMode, drawMode);
        }
        m->setBoolProp(PropZTest, false);
        m->setBoolProp(PropFog, fog);
        m->setIntProp(PropFilterMode, 1);
        m->updateMaterial();
    }
}

void AtmosphereRenderer::drawDome(PixSom* dome, double* angle, double speed, const Triple& up, double scale)
{
    // The dome is drawn at the present angle, which is stepped afterwards for the next draw.
    const double radians = *angle * std::numbers::pi / 180.0;
    const FastOri spin(0, 0, static_cast<float>(std::sin(radians / 2)), static_cast<float>(std::cos(radians / 2)));
    FastOri orientation;
    FastOri::apply(spin, UpOrientation(up), &orientation);
    *angle -= speed;
    // Wraps into -180 to 180: -179.8 less 0.5 is -180.3 and becomes 179.7.
    while (*angle > 180)
        *angle -= 360;
    while (*angle < -180)
        *angle += 360;
    pixRenderer_->setTransform(camera_, orientation, scale);
    SomDrawParams params;
    dome->renderable()->render(pixRenderer_, params);
}

void AtmosphereRenderer::drawSky()
{
    if (view_ == nullptr)
        return;
    const double r = camera_.length();
    const double a = r - planetRadius_;

    // The fade counts calls of drawSky, not time, and runs on in space too.
    if (domeFadeRemaining_ > 0 && domeBlendTotal_ > 0) {
        // From a start of 255 with 4 steps, successive calls give alpha 255, 191, 127 and 63; the
        // last one releases the dome before it would be drawn.
        const double x = double(domeBlendTotal_ - domeFadeRemaining_) / domeBlendTotal_;
        fadingAlpha_ = static_cast<u8>(fadingAlphaStart_ * (1 - x));
        if (--domeFadeRemaining_ == 0)
            releaseFadingDome();
    }

    // A result that is neither Request nor Release leaves the haze and the space dome as they are.
    const AtmosphereSpaceDome space = AtmosphereSpaceDomeAction(a);
    auto* textures = static_cast<PixTexAssetManager*>(context_.textureService);
    if (space == AtmosphereSpaceDome::Request) {
        if (haze_ == nullptr && textures != nullptr) {
            TexSettings settings;
            settings.width = 128;
            settings.height = 128;
            settings.format = GraFormatRgba;
            haze_ = textures->getOrMakeTexAsset(AtmosphereHazeTextureName, &settings);
        }
        if (spaceDome_ == nullptr) {
            if (PixSomFactory* factory = models()) {
                spaceDome_ = factory->makeSom(GetStringId(AtmosphereSpaceDomeName));
                if (spaceDome_ != nullptr)
                    spaceDome_->requestDetail(1, 5);
            }
        }
        // Tried on each draw until the model is ready, since its materials can't be counted
        // earlier.
        if (Ready(spaceDome_) && !spaceMaterialSearched_)
            findStarmap();
    } else if (space == AtmosphereSpaceDome::Release) {
        releaseHaze();
        if (spaceDome_ != nullptr)
            spaceDome_->releaseSom();
        spaceDome_ = nullptr;
        spaceMaterialSearched_ = false;
    }

    // The planet's centre has no up direction, so +z is used there instead of dividing by zero.
    const Triple up = r > 0 ? Triple(camera_.x() / r, camera_.y() / r, camera_.z() / r) : Triple(0, 0, 1);
    if (a < 150000) {
        view_->setNearFar(10, r + 120000000);
        setRenderStates();
        const bool fog = weather_ != nullptr && weather_->skyFogActive();
        const bool sky = Ready(skyDome_);
        const bool fading = Ready(fadingDome_);
        view_->clearColorAndDepth(SkyClearColour);
        // Planes and clear colour need only the view; everything below draws through the pixel
        // renderer.
        if (pixRenderer_ == nullptr)
            return;
        if (sunlight_ != nullptr) {
            sunlight_->setSunDirection(light_.direction.x(), light_.direction.y(), light_.direction.z());
            sunlight_->update(sunlightView_);
        }
        if (sky) {
            // Materials are rewritten only for a new dome or when the weather's fog flag flips.
            if (!skyMaterialsApplied_ || fog != appliedFogFlag_) {
                applySkyMaterials(skyDome_, fog, -1, 0);
                skyMaterialsApplied_ = true;
                appliedFogFlag_ = fog;
            }
            drawDome(skyDome_, &domeAngle_, domeSpeed_, up, 10000);
        }
        if (fading) {
            // Reapplied on each draw because alpha changes with the fade. Draw mode 2 is used when
            // the new dome lies behind, 1 when there is only the clear colour.
            applySkyMaterials(fadingDome_, fog, fadingAlpha_ / 255.0f, sky ? 2 : 1);
            drawDome(fadingDome_, &fadingAngle_, fadingSpeed_, up, 10000);
        }
        // Drawn after both domes so that they don't cover the sun.
        if (sunlight_ != nullptr && !(weather_ != nullptr && weather_->hideDecorations()))
            sunlight_->drawSunElements(pixRenderer_);
    } else {
        view_->setNearFar(1, 1000);
        setRenderStates();
        view_->clearColorAndDepth(SpaceClearColour);
        if (pixRenderer_ != nullptr && Ready(spaceDome_)) {
            // The space dome does not turn, so drawDome gets a throwaway angle and speed 0.
            double still = 0;
            drawDome(spaceDome_, &still, 0, up, 10);
        }
    }
}

void AtmosphereRenderer::applyFog()
{
    // Called even without a view, so the blend still receives the altitude.
    const AtmosphereFog fog = blend_.applyFog(camera_.length() - planetRadius_);
    if (view_ == nullptr)
        return;
    view_->setFogColor(fog.red, fog.green, fog.blue);
    view_->setFogStart(fog.start);
    view_->setFogEnd(fog.end);
    view_->setFogEnabled(true);
}

void AtmosphereRenderer::drawSunlightFlares()
{
    if (!sunVisible_ || sunlight_ == nullptr || pixRenderer_ == nullptr ||
        (weather_ != nullptr && weather_->hideDecorations()))
        return;
    sunlight_->drawFlareElements(pixRenderer_);
}

bool AtmosphereRenderer::setSunVisible(bool visible)
{
    // Decided at the time of the call: a sunlight renderer created later needs another call before
    // flares appear.
    sunVisible_ = visible && sunlight_ != nullptr;
    return sunVisible_;
}

void AtmosphereRenderer::drawAfterTerrain()
{
    const double r = camera_.length();
    const double a = r - planetRadius_;
    // The haze texture is requested by drawSky, so nothing shows here until that has happened and
    // the texture has loaded.
    if (a < 145000 || haze_ == nullptr || !haze_->isLoaded() || pixRenderer_ == nullptr || r <= 0)
        return;
    const double opacity = AtmosphereHazeOpacity(a);
    PixRenderer* p = pixRenderer_;
    p->setAlpha(static_cast<u8>(opacity * 255));
    p->setColor(0xFFFFFF);
    p->setCullBackFaces(false);
    p->setDepthMode(0);
    p->setDrawMode(RenDrawModeBlended);
    p->setLightingMode(0);

    const Triple n(camera_.x() / r, camera_.y() / r, camera_.z() / r);
    // The helper h must not be parallel to n, or the cross product vanishes. Each permutation maps
    // one direction onto a multiple of itself; for the second it has the ratio 1 : 1.26 : 0.79,
    // where y exceeds 1.1 times z and the test picks the first instead.
    const Triple h = 1.1 * std::fabs(n.z()) < std::fabs(n.y()) ? Triple(2 * n.y(), n.z(), n.x())
                                                                : Triple(n.y(), 2 * n.z(), n.x());
    auto cross = [](const Triple& u, const Triple& v) {
        return Triple(u.y() * v.z() - u.z() * v.y(), u.z() * v.x() - u.x() * v.z(), u.x() * v.y() - u.y() * v.x());
    };
    auto unit = [](const Triple& v) {
        const double l = v.length();
        return l > 0 ? Triple(v.x() / l, v.y() / l, v.z() / l) : v;
    };
    const double R = planetRadius_;
    // Distance from the camera to the horizon by Pythagoras, at least 1 because it is divided by
    // next. With R 6,000,000 and a 4,000,000 it is 8,000,000.
    const double horizon = std::max(std::sqrt((a + R) * (a + R) - R * R), 1.0);
    // Half the side of the quad, shrinking as the camera climbs: a horizon of 8,000,000 gives 9.
    const double k = 7200000.0 / horizon * 10;
    // s0 and t0 are perpendicular to each other and to n, so the quad lies level below the camera.
    const Triple s0 = unit(cross(n, h));
    const Triple t0 = unit(cross(s0, n));
    const Triple s(s0.x() * k, s0.y() * k, s0.z() * k);
    const Triple t(t0.x() * k, t0.y() * k, t0.z() * k);
    // Ten units from the camera towards the planet's centre, matching the factor 10 in k.
    const Triple centre(camera_.x() - 10 * n.x(), camera_.y() - 10 * n.y(), camera_.z() - 10 * n.z());
    p->setTexture(haze_->renTexture());
    p->setTransform(centre, FastOri::identity(), 1.0);
    p->drawQuad(Triple(s.x() + t.x(), s.y() + t.y(), s.z() + t.z()), Triple(t.x() - s.x(), t.y() - s.y(), t.z() - s.z()),
                Triple(-s.x() - t.x(), -s.y() - t.y(), -s.z() - t.z()), Triple(s.x() - t.x(), s.y() - t.y(), s.z() - t.z()));
    // Unbinds the haze so that later draws don't pick it up.
    p->setTexture(nullptr);
}
