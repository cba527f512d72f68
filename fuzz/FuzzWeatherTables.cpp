// Weather settings and particle lists from script tables built of arbitrary bytes: a weathers table
// of the weather's and the particle lists' keys with numbers, strings and tables of every kind is
// read as the current weather, whose lists are then stepped around a moving camera and released.
#include "Env/PoxHashingEnvironment.h"
#include "FuzzScriptTable.h"
#include "Fid/Fid.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TerrainRen/WeatherRenderer.h"
#include "TimeApi/WobClock.h"

namespace {

const char* const kKeys[] = {
    "fogRed", "fogGreen", "fogBlue", "fogNear", "fogFar", "fogSky", "ambientLight", "diffuseLight",
    "lightningRed", "lightningGreen", "lightningBlue", "lightningAlpha", "lightningSeconds", "lightningVariance",
    "thunderSound", "thunderDelaySteps", "thunderDelayStepsMax", "thunderVolume", "soundScape",
    "soundScapeNestLevel", "hideDecorations", "particles", "material", "maxParticles", "spawnPerStep",
    "spawnPosMin", "spawnPosMax", "numCols", "numRows", "state1", "state2", "state3", "state8", "widthMin",
    "widthMax", "lengthMin", "lengthMax", "timeout", "velMin", "velMax", "stateOnHit", "stateOnTimeout",
    "alphaStart", "alphaStop", "alphaSteps", "cellStart", "cellStartMax", "cellEnd", "cellSteps", "w"};
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr FuzzScriptShape kShape{kKeys, kKeyCount, 12, 4, 5};

class UpCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
};

class FuzzClock final : public WobClock
{
public:
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

struct Weather
{
    Weather()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        renderer = NewWeatherRenderer();
        renderer->setEnvironment(store->environment());
        renderer->setClock(&clock);
        renderer->setCompass(&compass);
        renderer->setRunMode(RunModeOperating);
    }
    PoxHashingEnvironment* store;
    WeatherRenderer1* renderer;
    FuzzClock clock;
    UpCompass compass;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Weather* shared = new Weather;
    WeatherRenderer1* w = shared->renderer;
    PixScriptEngine* engine = w->scriptEngine()->myScriptEngine();
    FuzzScriptBytes in{data, size};
    ScriptValue weathers = engine->newTable();
    engine->setTableValue(weathers, ScriptValue("w"), FuzzScriptTable(engine, in, kShape, 0));
    engine->setGlobal("WEATHERS_TABLE", weathers);
    // The weather script reported loaded: the table is read as the weather "w".
    shared->clock.currentStepNumber = 257;
    w->followCamera(Triple(0, 6000010, 0), FastOri::identity());
    w->onScriptReload(StringId(u"fuzz"), nullptr, ScriptValue());
    w->setWeatherSource(1);
    w->setWeatherName(StringId(u"w"));
    for (int i = 0; i < 4; ++i) {
        ++shared->clock.currentStepNumber;
        w->followCamera(Triple(i, 6000010 - i, 0), FastOri::identity());
        w->step();
    }
    // The next source is 0: the weather and its lists go at the next step.
    w->setWeatherSource(0);
    w->step();
    engine->setGlobal("WEATHERS_TABLE", ScriptValue());
    engine->clearStack();
    return 0;
}
