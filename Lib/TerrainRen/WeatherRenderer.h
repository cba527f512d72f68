// The local weather: picks a weather by name (the environment's, a default, or the weather script's
// choice for a climate), reads its settings from the script's WEATHERS_TABLE, eases the world's fog
// and light toward them, schedules lightning that every client sees at the same steps, plays thunder
// and runs up to eight particle lists around the camera. The terrain and the atmosphere ask it how
// to adjust fog, light and colour (PoxWeatherRenderer); the viewer draws it through a viewable.
#pragma once

#include "PhysEnv/PhysEnv1.h"
#include "Script/PixScriptEngine.h"
#include "Settings/SettingsManager.h"
#include "TerrainRen/WeatherParticleList.h"
#include "Viewer/PixViewer.h"
#include "Viewer/PoxWeatherRenderer.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"


class PixCameraViewSource;
class PixMaterialFactory;
class PixRovivCompass;
class PixScriptAssetManager;
class PixSoundManager3;
class PixTaskRequest;
class PixTerrainRenderer;
class PoxScriptLuaEngine1;
class PoxViewableHelper1;
class WobClock;

// The weather's pseudo-random number for a 32-bit time and seed, in [0, 1): the same on every client.
double WeatherHash(u32 a, u32 seed);

struct WeatherSettings
{
    u8 fogRed = 255, fogGreen = 255, fogBlue = 255;
    double fogNear = 0, fogFar = 0, fogSky = 0;
    double ambientLight = 1, diffuseLight = 1;
    u8 lightningRed = 255, lightningGreen = 255, lightningBlue = 255, lightningAlpha = 255;
    double lightningSeconds = 0;
    double lightningVariance = 0; // a fraction (the script's percent / 100)
    StringId thunderSound;
    s32 thunderDelaySteps = 0, thunderDelayStepsMax = 0;
    double thunderVolume = 1;
    StringId soundScape;
    s32 soundScapeNestLevel = 100;
    bool hideDecorations = false;
};

struct WeatherStrike
{
    s64 time = 0;
    s32 thunderDelay = 0;
};

class WeatherRenderer1 final : public RunModeMixIn,
                               public PoxWeatherRenderer,
                               public PixViewable,
                               public PixScriptEngineUser,
                               public PixSettingsManagerUser,
                               public PixPhysEnvWeather,
                               public PixWeatherParticleOwner
{
public:
    static constexpr int MaxLists = 8;
    static constexpr int ScheduleSize = 20;
    // Longest weather name taken from the environment or the script.
    static constexpr int MaxNameLength = 128;

    WeatherRenderer1();
    ~WeatherRenderer1() override;
    WeatherRenderer1(const WeatherRenderer1&) = delete;
    WeatherRenderer1& operator=(const WeatherRenderer1&) = delete;

    // --- RunModeMixIn ---
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // All fields to their initial values (the services stay).
    void reset();
    void setEnvironment(PixEnvironment* env);
    // Where the weather script is read from and its name.
    void setScriptAssetManager(PixScriptAssetManager* assets) { scriptAssets_ = assets; }
    void setScriptName(const StringId& name) { scriptName_ = name; }
    void setProbeContext(PixWobPresenceDirectory* context) { probeContext_ = context; }
    void setTerrainRenderer(PixTerrainRenderer* terrain) { terrain_ = terrain; }
    // Services that startOperating otherwise takes from the environment.
    void setClock(WobClock* clock) { clock_ = clock; }
    void setCompass(PixRovivCompass* compass) { compass_ = compass; }
    void setSoundManager(PixSoundManager3* sounds) { sounds_ = sounds; }
    void setMaterialFactory(PixMaterialFactory* materials) { materials_ = materials; }
    void setRenderObjectFactory(PixRenVbufFactory* factory) { renderObjects_ = factory; }
    // The camera the viewable follows; otherwise the viewer's, from the viewable's render settings.
    void setCameraSource(PixCameraViewSource* source) { cameraSource_ = source; }
    void setRenderContext(const RenderSettingsBlock& context) { renderContext_ = context; }
    const RenderSettingsBlock& renderContext() const { return renderContext_; }

    void step();
    // Sets the name and reloads the settings.
    void setWeatherName(const StringId& name) override;
    void setClimateName(const StringId& name) override { climateName_ = name; }
    void setDefaultWeatherName(const StringId& name) { defaultName_ = name; }
    // 0 means no weather; a new value reads the user's weather and water switches.
    void setWeatherSource(u64 source);
    void setWeatherEnabled(bool on);

    // --- PoxWeatherRenderer ---
    void applyWeatherFog(PixRenView* view, bool forSky) override;
    bool skyFogActive() override;
    void adjustLight(LightDesc* light) override;
    void adjustTerrainColor(u8* red, u8* green, u8* blue) override;
    bool hideDecorations() override;
    void setWeatherOn(bool on) override { setWeatherEnabled(on); }
    void setWaterOn(bool on) override;

    const StringId& soundScape() const { return settings_.soundScape; }
    s32 soundScapeNestLevel() const { return settings_.soundScapeNestLevel; }
    StringId soundscapeName() override { return settings_.soundScape; }
    u32 soundscapeNestLevel() override { return static_cast<u32>(std::max(settings_.soundScapeNestLevel, 0)); }

    // Follows the camera (the viewer's update of the viewable).
    void followCamera(const Triple& position, const FastOri& orientation);
    // Draws the particle lists with the renderer, around the camera.
    void drawParticleLists(PixRenderer* renderer);

    // --- PixViewable ---
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple& viewPosition) override;
    void render(u8* visible) override;
    void onShownNotified() override {}

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

    // --- PixSettingsManagerUser ---
    void onBoolSettingChanged(u32 id, bool value) override;
    void onIntegerSettingChanged(u32, s64) override {}

    // --- PixWeatherParticleOwner ---
    const WeatherCameraState& weatherCamera() override { return camera_; }
    PixWobPresenceDirectory* probeContext() override { return probeContext_; }
    PixMaterialFactory* particleMaterialFactory() override { return materials_; }
    PixRenVbufFactory* renderObjectFactory() override { return renderObjects_; }

    // State for the owner and its tests.
    const StringId& weatherName() const { return weatherName_; }
    const WeatherSettings& settings() const { return settings_; }
    bool weatherActive() const { return active_; }
    bool weatherEnabled() const { return enabled_; }
    bool waterOn() const { return waterOn_; }
    bool weatherFogActive() const { return fogActive_; }
    bool scriptLoaded() const { return scriptLoaded_; }
    double fogNear() const { return fogNear_; }
    double fogFar() const { return fogFar_; }
    double fogSky() const { return fogSky_; }
    const float* fogColour() const { return fogColour_; }
    double ambientFactor() const { return ambient_; }
    double diffuseFactor() const { return diffuse_; }
    int scheduleCount() const { return scheduleCount_; }
    const WeatherStrike& scheduleEntry(int i) const { return schedule_[i]; }
    s32 flashSteps() const { return flash_; }
    int listCount() const;
    WeatherParticleList* list(int slot) const { return lists_[slot]; }
    PoxScriptLuaEngine1* scriptEngine() const { return engine_; }
    PoxViewableHelper1* viewableHelper() const { return helper_; }

private:
    void chooseWeather(s64 t);
    void reloadSettings();
    void readSettings(const ScriptValue& entry);
    void resetSettings();
    void schedule(s64 t);
    void ease();
    void lightning(s64 t);
    void playThunder(s32 delay);
    void deleteLists();
    void releaseServices();
    s64 now() const;
    PixPhysEnv* physEnv() const { return physEnv_; }

    PixEnvironment* env_ = nullptr;
    PixPhysEnv* physEnv_ = nullptr;
    WobClock* clock_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    PixMaterialFactory* materials_ = nullptr;
    PixRenVbufFactory* renderObjects_ = nullptr;
    PixTerrainRenderer* terrain_ = nullptr;
    PixWobPresenceDirectory* probeContext_ = nullptr;
    PixScriptAssetManager* scriptAssets_ = nullptr;
    StringId scriptName_;
    PoxScriptLuaEngine1* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    PoxViewableHelper1* helper_ = nullptr;
    PixCameraViewSource* cameraSource_ = nullptr;
    SettingsManager* settingsManager_ = nullptr;
    RenderSettingsBlock renderContext_;

    WeatherCameraState camera_;
    Triple previousCamera_{0, 0, 0};
    u64 source_ = 0;
    StringId weatherName_, climateName_, defaultName_;
    bool enabled_ = true;
    bool waterOn_ = true;
    bool resetRequested_ = false;
    bool active_ = false;
    bool scriptLoaded_ = false;
    WeatherSettings settings_;
    double fogNear_ = 0, fogFar_ = 0, fogSky_ = 0;
    float fogColour_[3] = {255, 255, 255};
    double ambient_ = 1, diffuse_ = 1;
    bool fogActive_ = false;
    WeatherStrike schedule_[ScheduleSize];
    int scheduleCount_ = 0;
    int scheduleUsed_ = 0;
    WeatherStrike pending_;
    s32 flash_ = 0;
    WeatherParticleList* lists_[MaxLists] = {};
};

// A new weather renderer (Frozen); destroyed with deleteMe. The owner publishes it with
// SetWeatherRenderer.
WeatherRenderer1* NewWeatherRenderer();
