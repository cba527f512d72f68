// Particle systems from script tables built of arbitrary bytes through the script engine's table
// API: nested tables of the reader's keys with numbers, strings and tables of every kind. A system
// that configures is started, stepped and released; one that does not leaves nothing behind.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Particle/ParticleManager.h"
#include "Particle/ParticleScript.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Viewer/PixViewer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char* const kKeys[] = {
    "additive", "additiveBlend", "additiveMode", "additiveRatio", "airFriction", "alignToVelocity", "alpha",
    "angleRange", "backFaceCull", "bounceStageChange", "box", "boxSize", "boxSizeWorld", "cageCount",
    "cageRadius", "cageStart", "cageStartWorld", "color", "colorTransDuration", "cone", "coneHalfAngle",
    "coneHalfAngleRandomAdd", "cylinder", "direction", "directionWorld", "directional", "disableCollision",
    "duration", "durationRandomAdd", "emitterName", "emitterShape", "emitters", "facingDirection",
    "facingDirectionWorld", "fadeAlpha", "fillTolerance", "filter", "forceFields", "frames", "growthRate",
    "growthRateSubtract", "heightRange", "indexFrames", "indexPlayReverse", "indexPlaySpeed", "inheritColor",
    "initQuadSize", "initQuadSizeRandomAdd", "initRotation", "initRotationRandomAdd", "initialDelay",
    "inverseGravity", "keepInitialSpinRate", "loopCount", "loopDelay", "loopDelayRandomAdd", "mass",
    "massRandomAdd", "massScaleFromLastStage", "maxIndex", "maxRadius", "memoryPool", "minIndex", "minRadius",
    "noInheritSize", "noInheritVelocity", "noTrailBehind", "nodeName", "normalGravity", "numBounce",
    "numBounceRandomAdd", "offset", "offsetWorld", "overwritable", "overwrite", "particleEmissionLimit",
    "particleInitSpeed", "particleName", "particleSpeedRandomAdd", "particles", "particlesPerFrame",
    "persistent", "premultiplied", "quadSizeBellCurve", "radius", "randIndex", "randomSpinDirection",
    "rgbaChoices", "scale", "shapeDirection", "shapeDirectionWorld", "sin", "speedLimit", "sphere", "spinRate",
    "spinRateRandomAdd", "splitTexture", "stages", "strips", "surfaceOnly", "templateImportance", "texture",
    "tintEveryStep", "type", "x", "y", "z", "p1", "p2"};
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];

struct Bytes
{
    const u8* at;
    size_t left;
    u8 next()
    {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
    double number()
    {
        const u8 kind = next();
        switch (kind % 8) {
        case 0: return static_cast<double>(static_cast<s8>(next()));
        case 1: return next() / 16.0;
        case 2: return std::numeric_limits<double>::quiet_NaN();
        case 3: return (kind & 0x80) ? std::numeric_limits<double>::infinity() : -1e300;
        case 4: return static_cast<double>(static_cast<s32>(next() << 24 | next() << 16 | next() << 8 | next()));
        case 5: return 4294967295.0 + next();
        default: {
            float f = 0;
            u8 raw[4] = {next(), next(), next(), next()};
            std::memcpy(&f, raw, 4);
            return f;
        }
        }
    }
};

ScriptValue Value(PixScriptEngine* engine, Bytes& in, int depth);

ScriptValue Table(PixScriptEngine* engine, Bytes& in, int depth)
{
    ScriptValue table = engine->newTable();
    const unsigned count = in.next() % 10;
    for (unsigned i = 0; i < count && in.left > 0; ++i) {
        const u8 how = in.next();
        ScriptValue key = (how & 1) != 0 ? ScriptValue(kKeys[in.next() % kKeyCount])
                                         : ScriptValue(static_cast<int>(in.next() % 12));
        engine->setTableValue(table, key, Value(engine, in, depth + 1));
    }
    return table;
}

ScriptValue Value(PixScriptEngine* engine, Bytes& in, int depth)
{
    switch (in.next() % 5) {
    case 0: return ScriptValue(in.number());
    case 1: return ScriptValue(kKeys[in.next() % kKeyCount]);
    case 2: return ScriptValue("");
    case 3: return depth < 6 ? Table(engine, in, depth) : ScriptValue(1);
    default: return ScriptValue();
    }
}

struct Engine
{
    Engine()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setRunMode(RunModeOperating);
    }
    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Engine* shared = new Engine;
    PixScriptEngine* engine = shared->engine->myScriptEngine();
    Bytes in{data, size};
    const ScriptValue settings = Table(engine, in, 0);
    ViewerSubviewableDescNode record;
    RenderSettingsBlock block;
    ParticleScript* script = NewParticleScript(settings, &record, block);
    if (script != nullptr) {
        script->startEmitters();
        if (ParticleManager* manager = script->particleManager())
            for (int i = 0; i < 3; ++i)
                manager->step();
        script->release();
        delete script;
    }
    engine->clearStack();
    return 0;
}
