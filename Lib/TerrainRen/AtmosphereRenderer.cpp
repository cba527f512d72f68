#include "TerrainRen/AtmosphereRenderer.h"

#include "Env/PixEnvironment.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"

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
    physEnv_ = static_cast<PixPhysEnv*>(env_->variable(GetStringId(PhysEnvEnvName)));
    if (physEnv_ != nullptr)
        physEnv_->addListener(this);  // notifies at once: the first change applies here
    env_->setVariable(GetStringId(u"AtmosphereRenderer"), this, true);
    blend_.skipPhysEnvBlend();
    lights_ = GetLightManager(env_);
    if (lights_ != nullptr)
        lights_->setSunLight(this);
}

void AtmosphereRenderer::stopOperating()
{
    if (lights_ != nullptr)
        lights_->clearSunLight();
    lights_ = nullptr;
    if (physEnv_ != nullptr)
        physEnv_->removeListener(this);
    physEnv_ = nullptr;
    if (env_ != nullptr && env_->variable(GetStringId(u"AtmosphereRenderer")) == this)
        env_->setVariable(GetStringId(u"AtmosphereRenderer"), nullptr, true);
}

void AtmosphereRenderer::physEnvChanged(PixPhysEnv* env)
{
    blend_.onPhysEnvChanged(env, false);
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
