#include "TerrainRen/AtmosphereRenderer.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "TerrainRen/PoxWeatherRenderer.h"
#include "Ren/PixRenderSystem.h"
#include "Gra/Graster.h"
#include "Ren/PixRenderer.h"
#include "Tex/PixTexAsset.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr u32 SkyClearColour = 0xB0C0FF;
constexpr u32 SpaceClearColour = 0;

} // namespace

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
    viewer_ = GetViewer(env_);
    physEnv_ = static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName)));
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);  // notifies at once: the first change applies here
    env_->setVariable(GetStringId(u"AtmosphereRenderer"), this, true);
    blend_.skipPhysEnvBlend();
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
    if (env_ != nullptr && env_->variable(GetStringId(u"AtmosphereRenderer")) == this)
        env_->setVariable(GetStringId(u"AtmosphereRenderer"), nullptr, true);
    releaseHaze();
}

void AtmosphereRenderer::releaseHaze()
{
    if (haze_ != nullptr)
        haze_->release();
    haze_ = nullptr;
}

void AtmosphereRenderer::physEnvChanged(PixPhysEnv* env)
{
    blend_.onPhysEnvChanged(env, viewer_ != nullptr && viewer_->skipsPhysEnvBlend());
}

const LightDesc* AtmosphereRenderer::sunLight()
{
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

void AtmosphereRenderer::drawSky()
{
    if (view_ == nullptr)
        return;
    const double r = camera_.length();
    const double a = r - planetRadius_;
    const AtmosphereSpaceDome dome = AtmosphereSpaceDomeAction(a);
    auto* textures = static_cast<PixTexAssetManager*>(context_.textureService);
    if (dome == AtmosphereSpaceDome::Request && haze_ == nullptr && textures != nullptr) {
        TexSettings settings;
        settings.width = 128;
        settings.height = 128;
        settings.format = GraFormatRgba;
        haze_ = textures->getOrMakeTexAsset(AtmosphereHazeTextureName, &settings);
    } else if (dome == AtmosphereSpaceDome::Release) {
        releaseHaze();
    }
    if (a < 150000) {
        view_->setNearFar(10, r + 120000000);
        setRenderStates();
        view_->clearColorAndDepth(SkyClearColour);
    } else {
        view_->setNearFar(1, 1000);
        setRenderStates();
        view_->clearColorAndDepth(SpaceClearColour);
    }
}

void AtmosphereRenderer::applyFog()
{
    const AtmosphereFog fog = blend_.applyFog(camera_.length() - planetRadius_);
    if (view_ == nullptr)
        return;
    view_->setFogColor(fog.red, fog.green, fog.blue);
    view_->setFogStart(fog.start);
    view_->setFogEnd(fog.end);
    view_->setFogEnabled(true);
}

bool AtmosphereRenderer::setSunVisible(bool visible)
{
    (void)visible;
    sunVisible_ = false;  // no sunlight renderer yet
    return sunVisible_;
}

void AtmosphereRenderer::drawAfterTerrain()
{
    const double r = camera_.length();
    const double a = r - planetRadius_;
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
    const double horizon = std::max(std::sqrt((a + R) * (a + R) - R * R), 1.0);
    const double k = 7200000.0 / horizon * 10;
    const Triple s0 = unit(cross(n, h));
    const Triple t0 = unit(cross(s0, n));
    const Triple s(s0.x() * k, s0.y() * k, s0.z() * k);
    const Triple t(t0.x() * k, t0.y() * k, t0.z() * k);
    const Triple centre(camera_.x() - 10 * n.x(), camera_.y() - 10 * n.y(), camera_.z() - 10 * n.z());
    p->setTexture(haze_->renTexture());
    p->setTransform(centre, FastOri::identity(), 1.0);
    p->drawQuad(Triple(s.x() + t.x(), s.y() + t.y(), s.z() + t.z()), Triple(t.x() - s.x(), t.y() - s.y(), t.z() - s.z()),
                Triple(-s.x() - t.x(), -s.y() - t.y(), -s.z() - t.z()), Triple(s.x() - t.x(), s.y() - t.y(), s.z() - t.z()));
    p->setTexture(nullptr);
}
