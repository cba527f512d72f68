// What surrounds the terrain: the sky dome named by the physical environment (turning slowly about
// the local vertical, cross-faded from the previous one on each change), the space dome with its
// star map and the haze seen from orbit (the clear colours while no dome has loaded), the view's
// planes and fog for the atmosphere or for space, and the world's directional light, all following
// the physical environment through AtmosphereBlend.
#pragma once

#include "Math/Triple.h"
#include "PhysEnv/PhysEnv1.h"
#include "Ren/LightManager1.h"
#include "TerrainRen/AtmosphereBlend.h"
#include "TerrainRen/SunlightRenderer1.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <memory>

class PixEnvironment;
class PixRenSceneContext;
class PixRenView;
class PixRenderer;
class PixTexAsset;
class PixSom;
class PixSomFactory;
class PixViewer;
class PoxWeatherRenderer;

inline constexpr const WChar* AtmosphereHazeTextureName = u"terrain/spacehaze.dds";
inline constexpr const WChar* AtmosphereSpaceDomeName = u"terrain/spacedome.model";

class AtmosphereRenderer final : public PixPhysEnvListener, public PixSunLightProvider
{
public:
    // Operating (3) starts, any other mode stops a started renderer.
    void setRunMode(int mode);
    int runMode() const { return runMode_; }

    void setView(PixRenView* view) { view_ = view; }
    PixRenView* getView() const { return view_; }
    void setRenderer(PixRenSceneContext* renderer);
    PixRenderer* getPixRenderer() const { return pixRenderer_; }
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    // Its texture service is the texture asset manager of the haze.
    void setRenderContext(const RenderSettingsBlock& context) { context_ = context; }
    void setPlanetRadius(double radius) { planetRadius_ = radius; }
    double getPlanetRadius() const { return planetRadius_; }
    void setAtmosphereData(void* data) { atmosphereData_ = data; }
    void* getAtmosphereData() const { return atmosphereData_; }
    const Triple& getLightDirection() const { return blend_.lightDirection(); }
    void setViewState(const Triple& camera) { camera_ = camera; }
    const Triple& getViewState() const { return camera_; }

    // The sky and the view's planes: in the atmosphere below 150,000 above the sphere, else space.
    void drawSky();
    void applyFog();
    // The space haze over the terrain from 145,000 above the sphere, once its texture has loaded.
    void drawAfterTerrain();
    // True when the flag is set and a sunlight renderer exists.
    bool setSunVisible(bool visible);
    // Made on the first change naming a sunlight file, reused for later names.
    SunlightRenderer1* sunlight() const { return sunlight_.get(); }
    const StringId& sunlightFileName() const { return sunlightFileName_; }
    // The view the sunlight renderer is updated with in drawSky.
    void setSunlightView(const SunlightViewInput& view) { sunlightView_ = view; }
    // The flares, drawn after the scene while the sun is visible.
    void drawSunlightFlares();
    // The sky dome has loaded (true while the environment names none: nothing is waited for).
    bool skyDomeLoaded() const;
    // Nothing more will come of the sky dome for now: it has loaded, none is named, or its file
    // is missing or not a model (logged once; the clear colour shows in its place).
    bool skyDomeSettled();

    void physEnvChanged(PixPhysEnv* env) override;
    // Changes show at once: the blends end at their targets and the fading dome goes.
    void skipPhysEnvBlend();
    // The blended light, which the weather may change.
    const LightDesc* sunLight() override;

    const AtmosphereBlend& blend() const { return blend_; }
    PixTexAsset* hazeTexture() const { return haze_; }
    PoxWeatherRenderer* weatherRenderer() const { return weather_; }
    PixSom* skyDome() const { return skyDome_; }
    PixSom* fadingDome() const { return fadingDome_; }
    PixSom* spaceDome() const { return spaceDome_; }
    u8 fadingDomeAlpha() const { return fadingAlpha_; }
    double domeAngle() const { return domeAngle_; }
    double domeSpeed() const { return domeSpeed_; }
    double fadingDomeAngle() const { return fadingAngle_; }

private:
    void startOperating();
    void stopOperating();
    void setRenderStates();
    void releaseHaze();
    void followSunlightFile(PixPhysEnv* env);
    PixSomFactory* models() const;
    void releaseDomes();
    void releaseFadingDome();
    void skipDomeBlend();
    void findStarmap();
    // The sky dome's materials: no depth test, fog as the weather's sky fog, filter mode 1.
    void applySkyMaterials(PixSom* dome, bool fog, float alpha, int drawMode);
    void drawDome(PixSom* dome, double* angle, double speed, const Triple& up, double scale);

    int runMode_ = RunModeFrozen;
    PixRenView* view_ = nullptr;
    PixRenSceneContext* renderer_ = nullptr;
    PixRenderer* pixRenderer_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixPhysEnv* physEnv_ = nullptr;
    PixLightManager* lights_ = nullptr;
    PixViewer* viewer_ = nullptr;
    PoxWeatherRenderer* weather_ = nullptr;
    LightDesc light_;
    double planetRadius_ = 6000000.0;
    void* atmosphereData_ = nullptr;
    Triple camera_{0, 0, 0};
    bool sunVisible_ = false;
    std::unique_ptr<SunlightRenderer1> sunlight_;
    StringId sunlightFileName_;
    SunlightViewInput sunlightView_;
    RenderSettingsBlock context_;
    PixTexAsset* haze_ = nullptr;
    AtmosphereBlend blend_;

    PixSom* skyDome_ = nullptr;
    bool skyDomeUnusableLogged_ = false;
    PixSom* fadingDome_ = nullptr;
    PixSom* spaceDome_ = nullptr;
    bool skyMaterialsApplied_ = false;
    bool appliedFogFlag_ = false;
    bool spaceMaterialSearched_ = false;
    double domeAngle_ = 0, domeSpeed_ = 0;
    double fadingAngle_ = 0, fadingSpeed_ = 0;
    u8 fadingAlphaStart_ = 0, fadingAlpha_ = 0;
    int32_t domeBlendTotal_ = 0, domeFadeRemaining_ = 0;
};
