/*
 * Chooses the current weather, reads its settings from a Lua table and applies them to fog, light,
 * lightning, thunder and the particle lists. step drives it all from the world clock: every 256
 * ticks it picks a weather name, and in each call it advances the lists, eases the fog and light
 * and runs the lightning. A change of name goes through reloadSettings, which lets the old lists
 * fade while new ones start. On the drawing side, prerender records the camera that the lists read
 * through the owner interface, and render draws them. Resets asked for from outside step are noted
 * in resetRequested_ and carried out at its end.
 */
#include "TerrainRen/WeatherRenderer.h"

#include "AppApi/PixGuiVolumeControl.h"
#include "Camera/PixAnimoCam.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Material/PixMaterialFactory.h"
#include "Math/MathFunc.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptGetOrDefault.h"
#include "Script/ScriptValue.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/WobClock.h"
#include "Viewer/PixViewerNeighbours.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

LogFacilityHandle sLog(u"Terrain");

constexpr u32 HashM = 432627u;
constexpr u32 HashK = static_cast<u32>(-68769);
constexpr u32 HashX = static_cast<u32>(-237234);

std::u16string Text(const StringId& id) { return id.isNull() ? std::u16string() : std::u16string(id.chars()); }

// A null id and an id with no characters both count as having no name.
bool Empty(const StringId& id) { return id.isNull() || id.chars()[0] == 0; }

double NumberOr(const ScriptValue& value, double fallback)
{
    const double d = ScriptGetDoubleOrDefault(value, fallback);
    return std::isfinite(d) ? d : fallback;
}

u8 ByteOr(const ScriptValue& value, u8 fallback)
{
    const double d = NumberOr(value, fallback);
    return static_cast<u8>(std::clamp(d, 0.0, 255.0));
}

s32 IntOr(const ScriptValue& value, s32 fallback)
{
    // Clamped while still a double, because casting a value outside the 32-bit range would be
    // undefined.
    const double d = NumberOr(value, fallback);
    return static_cast<s32>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// A name of at most MaxNameLength units; a longer one is refused with a log line.
bool NameFits(const StringId& name, const char16_t* from)
{
    // An empty name passes, as it stands for no weather or for a choice still to be made.
    if (Empty(name) || std::char_traits<char16_t>::length(name.chars()) <= WeatherRenderer1::MaxNameLength)
        return true;
    ZLOG(sLog, 2, u"WeatherRenderer: weather name from %s longer than %d characters refused\n", from,
         WeatherRenderer1::MaxNameLength);
    return false;
}

u32 PackColour(u8 red, u8 green, u8 blue, u8 alpha)
{
    // Red is in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF.
    return (static_cast<u32>(alpha) << 24) | (static_cast<u32>(blue) << 16) | (static_cast<u32>(green) << 8) | red;
}

u32 ScaledLight(const PhysEnvLight& light, double factor)
{
    // The master value scales all three channels as a fraction of 255. With master 255 and factor
    // 0.5, red 200 becomes 100; factors above 1 are cut off at 255.
    const double c = light.master * factor / 255.0;
    auto channel = [c](u8 v) { return static_cast<u8>(std::clamp(std::trunc(v * c), 0.0, 255.0)); };
    return PackColour(channel(light.red), channel(light.green), channel(light.blue), 0xFF);
}

// The UTC calendar date of a count of days since 1970-01-01.
void CivilFromDays(s64 days, s64* year, int* month, int* day)
{
    // Moves day 0 to 1 March of year 0, so that the leap day falls at the end of the counted year.
    // Day 0 becomes 719468: era 4, year 369 of the era, day 306, month index 10, which is 1
    // January 1970.
    days += 719468;
    // The bias makes the division round down for days before that origin, where plain integer
    // division would round towards zero.
    const s64 era = (days >= 0 ? days : days - 146096) / 146097;
    const s64 doe = days - era * 146097;
    const s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const s64 mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

s64 DaysFromCivil(s64 year, int month, int day)
{
    // The inverse of CivilFromDays, with January and February again counted in the year before.
    year -= month <= 2 ? 1 : 0;
    const s64 era = (year >= 0 ? year : year - 399) / 400;
    const s64 yoe = year - era * 400;
    const s64 doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const s64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

double WeatherHash(u32 a, u32 seed)
{
    // Plain unsigned arithmetic that wraps by definition and keeps no state, so a given tick and
    // seed yield the same number every time. The low 20 bits divided by 2^20 give a value from 0
    // up to but not including 1.
    const u32 x = (HashK - seed * HashM) ^ a;
    const u32 y = (HashK - x * HashM) ^ HashX;
    const u32 z = HashK - y * HashM;
    return static_cast<double>(z & 0xFFFFFu) / 1048576.0;
}

WeatherRenderer1::WeatherRenderer1() = default;

WeatherRenderer1::~WeatherRenderer1()
{
    releaseServices();
    deleteLists();
}

WeatherRenderer1* NewWeatherRenderer() { return new WeatherRenderer1(); }

void WeatherRenderer1::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    physEnv_ = env != nullptr ? static_cast<PixPhysEnv*>(env->variable(GetStringId(PhysEnvEnvName))) : nullptr;
}

void WeatherRenderer1::reset()
{
    // Drops the weather and the eased values but leaves the services, the script engine and the
    // environment as they are.
    deleteLists();
    camera_ = WeatherCameraState();
    previousCamera_ = Triple(0, 0, 0);
    source_ = 0;
    weatherName_ = climateName_ = defaultName_ = StringId();
    enabled_ = true;
    waterOn_ = true;
    resetRequested_ = false;
    active_ = false;
    resetSettings();
    fogNear_ = fogFar_ = fogSky_ = 0;
    fogColour_[0] = fogColour_[1] = fogColour_[2] = 255;
    ambient_ = diffuse_ = 1;
    fogActive_ = false;
    for (WeatherStrike& s : schedule_)
        s = WeatherStrike();
    scheduleCount_ = scheduleUsed_ = 0;
    pending_ = WeatherStrike();
    flash_ = 0;
}

void WeatherRenderer1::startOperating()
{
    FidInnerScope inside(this);
    if (env_ != nullptr) {
        // A service that is already set is kept; the environment only fills the gaps. The settings
        // manager is the exception, looked up at each start and matched by removeUser in
        // releaseServices.
        if (clock_ == nullptr)
            clock_ = GetWobClock(env_);
        if (compass_ == nullptr)
            compass_ = static_cast<PixRovivCompass*>(env_->variable(RovivCompassEnvName));
        if (sounds_ == nullptr)
            sounds_ = GetSoundManager3(env_);
        if (materials_ == nullptr)
            materials_ = GetMaterialFactory(env_);
        settingsManager_ = static_cast<SettingsManager*>(env_->variable(GetStringId(u"SettingsManager")));
        if (settingsManager_ != nullptr)
            settingsManager_->addUser(this);
    }

    RenderSettingsBlock settings;
    helper_ = NewOperatingViewableHelper(u"WeatherRenderer", env_, this, &settings);
    if (cameraSource_ == nullptr)
        cameraSource_ = settings.currentViewProvider;
    if (renderObjects_ == nullptr)
        renderObjects_ = settings.vertexBufferFactory;

    engine_ = NewScriptLuaEngine1();
    engine_->setEnvironment(env_);
    if (env_ != nullptr)
        if (auto* queue = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)))
            engine_->setEventQueue(queue);
    if (scriptAssets_ != nullptr)
        engine_->setScriptAssetManager(scriptAssets_);
    engine_->setName(StringId(u"WeatherPatterns"));
    engine_->setRunMode(RunModeOperating);
    // Until the script request completes, reloadSettings finds this false and leaves the default
    // settings in place. A weather name set in the meantime is kept and takes effect in
    // onGetAndExecuteScriptComplete.
    scriptLoaded_ = false;
    if (!Empty(scriptName_)) {
        request_ = engine_->myScriptEngine()->newGetAndExecuteScriptRequest(scriptName_, this, nullptr);
        if (request_ != nullptr)
            request_->startRequest();
    }
}

void WeatherRenderer1::stopOperating()
{
    FidInnerScope inside(this);
    deleteLists();
    active_ = false;
    releaseServices();
}

void WeatherRenderer1::clearConfiguredState()
{
    releaseServices();
    env_ = nullptr;
    physEnv_ = nullptr;
}

void WeatherRenderer1::releaseServices()
{
    // Here and below the member is cleared before the call, so that anything calling back during
    // the release finds it already gone and can't use or release it twice.
    if (request_ != nullptr) {
        PixTaskRequest* request = request_;
        request_ = nullptr;
        request->cancelRequest();
    }
    if (engine_ != nullptr) {
        PoxScriptLuaEngine1* engine = engine_;
        engine_ = nullptr;
        engine->deleteMe();
    }
    scriptLoaded_ = false;
    if (helper_ != nullptr) {
        PoxViewableHelper1* helper = helper_;
        helper_ = nullptr;
        helper->subthob()->releaseSubthob();
    }
    cameraSource_ = nullptr;
    if (settingsManager_ != nullptr)
        settingsManager_->removeUser(this);
    settingsManager_ = nullptr;
}

s64 WeatherRenderer1::now() const { return clock_ != nullptr ? clock_->currentStepNumber : 0; }

int WeatherRenderer1::listCount() const
{
    return static_cast<int>(std::count_if(std::begin(lists_), std::end(lists_), [](auto* l) { return l != nullptr; }));
}

void WeatherRenderer1::deleteLists()
{
    for (WeatherParticleList*& list : lists_) {
        delete list;
        list = nullptr;
    }
}

void WeatherRenderer1::setWeatherName(const StringId& name)
{
    FidInnerScope inside(this);
    // A refused name leaves the current weather running. An accepted one reloads even if it is the
    // same name, which restarts the particles.
    if (!NameFits(name, u"the physical environment"))
        return;
    weatherName_ = name;
    reloadSettings();
}

void WeatherRenderer1::setWeatherSource(u64 source)
{
    FidInnerScope inside(this);
    if (source == source_)
        return;
    source_ = source;
    // Without a source there is no weather. The lists are not deleted here but at the end of the
    // next step, through resetRequested_.
    if (source == 0) {
        resetRequested_ = true;
        return;
    }
    if (settingsManager_ != nullptr) {
        setWeatherEnabled(settingsManager_->getWeatherOn());
        setWaterOn(settingsManager_->getWaterOn());
    }
}

void WeatherRenderer1::setWeatherEnabled(bool on)
{
    FidInnerScope inside(this);
    enabled_ = on;
    // Switching off clears the weather name at the next reset, so once switched on again the next
    // choice counts as a change and reloads.
    if (!on)
        resetRequested_ = true;
}

void WeatherRenderer1::setWaterOn(bool on)
{
    FidInnerScope inside(this);
    waterOn_ = on;
    if (terrain_ != nullptr)
        terrain_->setWaterOn(on ? 1 : 0);
}

void WeatherRenderer1::onBoolSettingChanged(u32 id, bool value)
{
    FidInnerScope inside(this);
    if (id == SettingWeatherOn)
        setWeatherEnabled(value);
    else if (id == SettingWaterOn)
        setWaterOn(value);
}

void WeatherRenderer1::resetSettings()
{
    settings_ = WeatherSettings();
    active_ = false;
}

void WeatherRenderer1::reloadSettings()
{
    const s64 t = now();
    // Lists still running are told to end and go on fading until step deletes them. One that is
    // already ending keeps its time, otherwise repeated changes would prolong it.
    for (WeatherParticleList* list : lists_)
        if (list != nullptr && list->endTime() == 0)
            list->setEndTime(t);
    // The defaults come first, so each early return below leaves neutral settings and active_
    // false instead of the previous weather's values.
    resetSettings();
    if (!scriptLoaded_ || source_ == 0 || engine_ == nullptr)
        return;
    PixScriptEngine* script = engine_->myScriptEngine();
    const ScriptValue weathers = script->getGlobal("WEATHERS_TABLE");
    if (!weathers.isTable() || Empty(weatherName_))
        return;
    const std::u16string name = Text(weatherName_);
    const ScriptValue entry = weathers[ScriptValue(name.c_str())];
    if (!entry.isTable())
        return;
    active_ = true;
    readSettings(entry);
    const ScriptValue particles = entry["particles"];
    if (!particles.isTable())
        return;
    // Walks the table one key at a time: nil asks for the first key, and a nil result ends the
    // loop.
    for (ScriptValue key = script->nextKey(particles, ScriptValue::nil()); !key.isNil();
         key = script->nextKey(particles, key)) {
        const ScriptValue value = particles.get(key);
        if (!value.isTable())
            continue;
        // Lists that are still fading out hold on to their slots, so soon after a change there may
        // be few free ones. When none is left, the remaining entries of the table are skipped.
        auto free = std::find(std::begin(lists_), std::end(lists_), nullptr);
        if (free == std::end(lists_))
            break;
        WeatherParticleList* list = NewWeatherParticleList(this);
        list->configure(ScriptGetStringIdOrDefault(key, StringId()), value);
        list->setStartTime(t);
        *free = list;
    }
}

void WeatherRenderer1::readSettings(const ScriptValue& e)
{
    WeatherSettings& s = settings_;
    s.fogRed = ByteOr(e["fogRed"], 255);
    s.fogGreen = ByteOr(e["fogGreen"], 255);
    s.fogBlue = ByteOr(e["fogBlue"], 255);
    s.fogNear = NumberOr(e["fogNear"], 0);
    s.fogFar = NumberOr(e["fogFar"], 0);
    s.fogSky = NumberOr(e["fogSky"], 0);
    s.ambientLight = NumberOr(e["ambientLight"], 1);
    s.diffuseLight = NumberOr(e["diffuseLight"], 1);
    s.lightningRed = ByteOr(e["lightningRed"], 255);
    s.lightningGreen = ByteOr(e["lightningGreen"], 255);
    s.lightningBlue = ByteOr(e["lightningBlue"], 255);
    s.lightningAlpha = ByteOr(e["lightningAlpha"], 255);
    s.lightningSeconds = NumberOr(e["lightningSeconds"], 0);
    // The script gives a percentage: 25 is stored as 0.25.
    s.lightningVariance = NumberOr(e["lightningVariance"], 0) / 100.0;
    s.thunderSound = ScriptGetStringIdOrDefault(e["thunderSound"], StringId());
    // Delays are steps to come: a negative one would turn the thunder's fall-off into a division by
    // zero or a negative volume.
    s.thunderDelaySteps = std::max(IntOr(e["thunderDelaySteps"], 0), 0);
    // The maximum is never below the minimum, so the range used in schedule can't be negative.
    s.thunderDelayStepsMax = std::max(IntOr(e["thunderDelayStepsMax"], 0), s.thunderDelaySteps);
    s.thunderVolume = std::clamp(NumberOr(e["thunderVolume"], 1), 0.0, 1.0);
    s.soundScape = ScriptGetStringIdOrDefault(e["soundScape"], StringId());
    if (Empty(s.soundScape))
        s.soundScape = StringId();
    s.soundScapeNestLevel = std::min(IntOr(e["soundScapeNestLevel"], 100), 100);
    s.hideDecorations = NumberOr(e["hideDecorations"], 0) != 0;
}

void WeatherRenderer1::chooseWeather(s64 t)
{
    // The name is looked for in three places: the environment's variable, then the default name,
    // then the climate script. Each way out calls schedule, since the strikes planned last time
    // cover little more than the 256 ticks up to this call.
    StringId name = env_ != nullptr ? env_->stringVariable(GetStringId(u"weatherName")) : StringId();
    if (!NameFits(name, u"the environment")) {
        schedule(t);
        return;
    }
    if (Empty(name))
        name = defaultName_;
    if (Empty(name) && engine_ != nullptr) {
        PixScriptEngine* script = engine_->myScriptEngine();
        const std::u16string climate = Text(climateName_);
        script->setGlobal("climateName", ScriptValue(climate.c_str()));
        const s64 seconds = t / 30;
        // Rounds down for times before 1970 as well: second -1 gives (-1 - 86399) / 86400 = -1, so
        // sinceMidnight is 86399 and not negative.
        const s64 days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
        const s64 sinceMidnight = seconds - days * 86400;
        s64 year = 0;
        int month = 0, day = 0;
        CivilFromDays(days, &year, &month, &day);
        const s64 sinceNewYear = (days - DaysFromCivil(year, 1, 1)) * 86400 + sinceMidnight;
        script->setGlobal("month", ScriptValue(month));
        script->setGlobal("day", ScriptValue(day));
        script->setGlobal("year", ScriptValue(static_cast<double>(year)));
        script->setGlobal("hour", ScriptValue(static_cast<int>(sinceMidnight / 3600)));
        script->setGlobal("min", ScriptValue(static_cast<int>(sinceMidnight / 60 % 60)));
        script->setGlobal("sec", ScriptValue(static_cast<int>(sinceMidnight % 60)));
        script->setGlobal("secondsSinceMidnight", ScriptValue(static_cast<double>(sinceMidnight)));
        // Counted from the first of the month: on day 3 it starts at 2 * 86400 = 172800.
        script->setGlobal("secondsSinceFirst", ScriptValue(static_cast<double>((day - 1) * s64{86400} + sinceMidnight)));
        script->setGlobal("secondsSinceNewYear", ScriptValue(static_cast<double>(sinceNewYear)));
        // The height is measured from a sphere of radius 6,000,000. While the camera is unknown
        // the global keeps whatever value it had.
        if (camera_.known)
            script->setGlobal("cameraHeight", ScriptValue(camera_.position.length() - 6000000.0));
        const ScriptValue result = script->callGlobal("GetWeatherNameFromClimate", ScriptValue(climate.c_str()));
        if (!result.isString()) {
            // A failing call keeps the weather as it is.
            ZLOG(sLog, 3, u"WeatherRenderer: GetWeatherNameFromClimate gave no weather name for climate %s\n",
                 climate.c_str());
            schedule(t);
            return;
        }
        name = ScriptGetStringIdOrDefault(result, StringId());
        if (!NameFits(name, u"the weather script")) {
            schedule(t);
            return;
        }
    }
    // Reloads only on a change; otherwise the particles would fade out and start anew every 256
    // ticks.
    if (Text(name) != Text(weatherName_)) {
        weatherName_ = name;
        reloadSettings();
    }
    // Comes after any reload, so that the strikes follow the new weather's lightning settings.
    schedule(t);
}

void WeatherRenderer1::schedule(s64 t)
{
    // Clearing the plan doesn't lose the next strike: lightning has already moved it to pending_,
    // so one due after the following choice still happens.
    for (WeatherStrike& s : schedule_)
        s = WeatherStrike();
    scheduleCount_ = scheduleUsed_ = 0;
    const WeatherSettings& s = settings_;
    if (s.lightningSeconds <= 0)
        return;
    const u32 low = static_cast<u32>(t);
    const double r1 = WeatherHash(low, 1234);
    const double r2 = WeatherHash(low, 4321);
    // The variance swings the interval to either side. With 10 seconds, variance 0.25 and r1 =
    // 0.75 it is 10 + 0.5 * 2.5 = 11.25 seconds, or 337 ticks; the floor of 0.2 seconds is 6
    // ticks.
    const double interval =
        std::max(s.lightningSeconds + (2 * r1 - 1) * s.lightningVariance * s.lightningSeconds, 0.2);
    // One delay serves all strikes of this plan. Between 30 and 90 steps, r2 = 0.5 gives 60.
    const s32 delay = s.thunderDelaySteps +
                      static_cast<s32>(std::trunc(r2 * (static_cast<double>(s.thunderDelayStepsMax) - s.thunderDelaySteps)));
    // The cap keeps a huge interval from the script within the range of s64 before the cast.
    const double ticks = std::trunc(std::min(interval * 30.0, 1e15));
    const s64 step = std::max<s64>(static_cast<s64>(ticks), 1);
    s64 previous = t;
    // The loop ends with the first strike at or past t + 256, when the next choice is due, or when
    // the table is full. An interval of 337 ticks therefore plans a single strike.
    while (scheduleCount_ < ScheduleSize && previous < t + 256) {
        previous += step;
        schedule_[scheduleCount_++] = WeatherStrike{previous, delay};
    }
}

void WeatherRenderer1::step()
{
    FidInnerScope inside(this);
    if (clock_ == nullptr || compass_ == nullptr)
        return;
    const s64 t = clock_->currentStepNumber;
    // True once in 256 ticks, about every 8.5 seconds at 30 ticks a second.
    if ((t & 0xFF) == 0 && enabled_)
        chooseWeather(t);
    for (WeatherParticleList*& list : lists_) {
        // An ending list stops spawning after 300 ticks, which leaves its last particles another
        // 300 before the list is deleted.
        if (list != nullptr && list->endTime() != 0 && t - list->endTime() > 600) {
            delete list;
            list = nullptr;
        }
    }
    for (WeatherParticleList* list : lists_)
        if (list != nullptr)
            list->step(t);
    ease();
    lightning(t);
    // Done last, so that nothing in this step still needs the lists or settings being dropped.
    // Unlike a change of weather this deletes the lists at once, without a fade.
    if (resetRequested_) {
        resetRequested_ = false;
        weatherName_ = StringId();
        deleteLists();
        resetSettings();
    }
}

void WeatherRenderer1::ease()
{
    const WeatherSettings& s = settings_;
    double near = 0, far = 10000;
    float colour[3] = {255, 255, 255};
    PixPhysEnv* env = physEnv();
    if (s.fogFar > 0) {
        // The weather's fog may be tightened by the environment's but not loosened. Weather fog
        // from 50 to 800 in an environment with fog from 100 to 500 gives 50 to 500. An
        // environment end at or before the near distance is ignored, since the fog would be
        // inverted.
        near = env != nullptr ? std::min(s.fogNear, env->fogStart()) : s.fogNear;
        const double envFar = env != nullptr ? env->fogEnd() : 0;
        far = envFar > 0 && envFar < s.fogFar && envFar > near ? envFar : s.fogFar;
        colour[0] = s.fogRed;
        colour[1] = s.fogGreen;
        colour[2] = s.fogBlue;
    } else if (env != nullptr) {
        near = env->fogStart();
        far = env->fogEnd();
        const PhysEnvRgb c = env->fogColor();
        colour[0] = c.red;
        colour[1] = c.green;
        colour[2] = c.blue;
    }
    // Each step closes 1% of the remaining gap, so half of a change is made after about 69 steps,
    // a little over two seconds. The values approach their targets gradually and don't jump when
    // the weather changes.
    fogNear_ += (near - fogNear_) * 0.01;
    fogFar_ += (far - fogFar_) * 0.01;
    fogSky_ += (s.fogSky - fogSky_) * 0.01;
    for (int i = 0; i < 3; ++i)
        fogColour_[i] += (colour[i] - fogColour_[i]) * 0.01f;
    ambient_ += (s.ambientLight - ambient_) * 0.01;
    diffuse_ += (s.diffuseLight - diffuse_) * 0.01;
    // The common gate for applyWeatherFog, skyFogActive and hideDecorations: it takes a weather in
    // force and an eased near distance above 1.
    fogActive_ = active_ && fogNear_ > 1;
}

void WeatherRenderer1::lightning(s64 t)
{
    if (flash_ > 0)
        --flash_;
    // A time of 0 means that no strike is waiting. Fetching a strike and firing it fall in
    // different steps, so two strikes never fire in the same one.
    if (pending_.time == 0) {
        if (settings_.lightningSeconds > 0 && scheduleUsed_ < scheduleCount_)
            pending_ = schedule_[scheduleUsed_++];
    } else if (t >= pending_.time) {
        const s32 delay = pending_.thunderDelay;
        pending_ = WeatherStrike();
        // Counted down at the start of each later step, so the flash lights four steps, with
        // values 4, 3, 2 and 1.
        flash_ = 4;
        if (!Empty(settings_.thunderSound))
            playThunder(delay);
    }
}

void WeatherRenderer1::playThunder(s32 delay)
{
    if (sounds_ == nullptr)
        return;
    // Thunder that comes later is quieter, as if farther away: no delay gives full volume, 60
    // steps half and 120 a third. The same delay is passed on with the sound.
    const double volume = settings_.thunderVolume / (delay / 60.0 + 1.0);
    // The volume control is asked for at each thunder: the GUI that publishes it may have gone.
    PixGuiVolumeControl* control = env_ != nullptr ? GetGuiVolumeControl(env_) : nullptr;
    const double level = (control != nullptr ? control->volume() : 1.0) * volume;
    sounds_->playOneShotDirect(settings_.thunderSound, level, 0, 0, delay);
}

void WeatherRenderer1::applyWeatherFog(PixRenView* view, bool forSky)
{
    FidInnerScope inside(this);
    if (view == nullptr || !fogActive_ || (forSky && !skyFogActive()))
        return;
    view->setFogColor(static_cast<u8>(fogColour_[0]), static_cast<u8>(fogColour_[1]), static_cast<u8>(fogColour_[2]));
    if (forSky) {
        if (!(fogSky_ > 0))
            return;
        // A larger fogSky brings the end of the sky's fog closer: 2 gives 60,000. The floor of
        // 0.01 limits the distance to 12,000,000 while the value is still easing up from 0.
        const double sky = std::max(fogSky_, 0.01);
        view->setFogStart(10);
        view->setFogEnd(120000 / sky);
    } else {
        view->setFogStart(fogNear_);
        view->setFogEnd(fogFar_);
    }
    view->setFogEnabled(true);
}

bool WeatherRenderer1::skyFogActive()
{
    FidInnerScope inside(this);
    return fogActive_ && fogSky_ > 0;
}

bool WeatherRenderer1::hideDecorations()
{
    FidInnerScope inside(this);
    return fogActive_ && settings_.hideDecorations;
}

void WeatherRenderer1::adjustLight(LightDesc* light)
{
    FidInnerScope inside(this);
    if (light == nullptr)
        return;
    const WeatherSettings& s = settings_;
    // A flash replaces the ambient colour outright and leaves the diffuse light as the caller
    // passed it.
    if (flash_ >= 1) {
        light->ambient = PackColour(s.lightningRed, s.lightningGreen, s.lightningBlue, s.lightningAlpha);
        return;
    }
    PixPhysEnv* env = physEnv();
    if (env == nullptr)
        return;
    // A factor of exactly 1 leaves the caller's light alone; any other value replaces it with one
    // worked out from the environment, not from the light passed in.
    if (ambient_ != 1)
        light->ambient = ScaledLight(env->worldAmbient(), ambient_);
    if (diffuse_ != 1)
        light->diffuse = ScaledLight(env->worldDiffuse(), diffuse_);
}

void WeatherRenderer1::adjustTerrainColor(u8* red, u8* green, u8* blue)
{
    FidInnerScope inside(this);
    // Changes the caller's colour in place, so none of the pointers may be null. During a flash
    // the colour is replaced; otherwise it is scaled, so 200 at 0.5 becomes 100.
    if (flash_ > 0) {
        *red = settings_.lightningRed;
        *green = settings_.lightningGreen;
        *blue = settings_.lightningBlue;
    } else if (ambient_ != 1) {
        for (u8* c : {red, green, blue})
            *c = static_cast<u8>(std::clamp(std::trunc(*c * ambient_), 0.0, 255.0));
    }
}

void WeatherRenderer1::followCamera(const Triple& position, const FastOri& orientation)
{
    FidInnerScope inside(this);
    camera_.position = position;
    camera_.orientation = orientation;
    orientation.rightUpBackward(&camera_.right, &camera_.up, &camera_.backward);
    // Without a compass the local frame, up direction and lift keep their last values, or the
    // defaults after a reset.
    if (compass_ != nullptr) {
        compass_->orientationAt(position, &camera_.localOrientation);
        compass_->upAt(&camera_.upDirection, position, now());
        const Triple& u = camera_.upDirection;
        camera_.lift = Triple(u.x() * 15, u.y() * 15, u.z() * 15);
    }
    const Triple d(position.x() - previousCamera_.x(), position.y() - previousCamera_.y(),
                   position.z() - previousCamera_.z());
    // A move of more than 300 between two frames counts as a jump, and the weather is dropped so
    // that it starts afresh at the new place. After reset() the previous position is the origin,
    // so a first camera farther away than that asks for this too.
    if (d.lengthSquared() > 300.0 * 300.0)
        resetRequested_ = true;
    previousCamera_ = position;
    camera_.known = true;
}

void WeatherRenderer1::prerender(const Triple&)
{
    FidInnerScope inside(this);
    if (helper_ == nullptr || compass_ == nullptr)
        return;
    if (cameraSource_ == nullptr || renderObjects_ == nullptr) {
        // The viewer's camera and buffers may come after the start.
        RenderSettingsBlock settings;
        helper_->renderSettings(&settings);
        cameraSource_ = settings.currentViewProvider;
        if (renderObjects_ == nullptr)
            renderObjects_ = settings.vertexBufferFactory;
    }
    if (cameraSource_ == nullptr)
        return;
    CameraView view{};
    PixCameraViewSource* source = cameraSource_;
    if (!FidGuardedCall(source, [&] { source->cameraView(view); })) {
        // The camera's domain has ended: ask the viewer again at the next frame.
        ZLOG(sLog, 2, u"WeatherRenderer: camera source faulted, dropped\n");
        // The guarded call may itself have led to a new source being set; only the one that failed
        // is dropped.
        if (cameraSource_ == source)
            cameraSource_ = nullptr;
        return;
    }
    if (ViewerSubviewableDescNode* node = helper_->subviewable(0))
        node->centre = view.position;
    followCamera(view.position, view.orientation);
}

void WeatherRenderer1::drawParticleLists(PixRenderer* renderer)
{
    if (renderer == nullptr || renderObjects_ == nullptr || !camera_.known)
        return;
    renderer->resetState();
    renderer->setLightingMode(0);
    // Places the origin at the camera without any rotation, which is what the camera-relative
    // vertices written by WeatherParticleList::draw rely on.
    renderer->setTransform(camera_.position, FastOri::identity(), 1.0);
    for (WeatherParticleList* list : lists_)
        if (list != nullptr && list->liveCount() > 0)
            list->draw(renderer);
}

void WeatherRenderer1::render(u8*)
{
    FidInnerScope inside(this);
    if (helper_ == nullptr || helper_->renderer() == nullptr)
        return;
    drawParticleLists(helper_->renderer()->renderer());
}

void WeatherRenderer1::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue)
{
    FidInnerScope inside(this);
    // From here on reloadSettings may read the script's globals, and it is run at once for a name
    // that was set before the script arrived.
    scriptLoaded_ = true;
    reloadSettings();
}

void WeatherRenderer1::onScriptReload(StringId, void*, ScriptValue)
{
    FidInnerScope inside(this);
    // A reloaded script takes effect through the same fade as a change of weather: the running
    // lists end and new ones are built from the new table.
    scriptLoaded_ = true;
    reloadSettings();
}

void WeatherRenderer1::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    FidInnerScope inside(this);
    // scriptLoaded_ is left as it was, so if the first load fails the settings stay at their
    // defaults.
    ZLOG(sLog, 2, u"WeatherRenderer: weather script %s failed: %s\n", name, text != nullptr ? text : u"");
}
