// Particle systems from script tables built of arbitrary bytes through the script engine's table
// API: nested tables of the reader's keys with numbers, strings and tables of every kind. A system
// that configures is started, stepped and released; one that does not leaves nothing behind.
#include "Env/PoxHashingEnvironment.h"
#include "FuzzScriptTable.h"
#include "Fid/Fid.h"
#include "Particle/ParticleManager.h"
#include "Particle/ParticleScript.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Viewer/PixViewer.h"

namespace {

// Turns the input into a nested script table that uses these key names, and tries to configure a
// particle system from it. A script that results has its emitters started and its manager, if
// there is one, stepped a few times before it is released and deleted. The script engine is built
// once and serves every input, so each run clears its stack at the end.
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
// Derived from the array, so adding or removing a key name needs no other change here.
constexpr unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr FuzzScriptShape kShape{kKeys, kKeyCount, 10, 12, 6};

// Holds the script engine together with the environment it is attached to. There is no destructor,
// so both last as long as the process.
struct Engine
{
    Engine()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        // The run mode is set only after the environment has been attached.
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
    // Initialised on the first input that passes the size check and reused afterwards, which
    // spares every later input the set-up cost. Whatever one run leaves in the engine is still
    // there for the next.
    static Engine* shared = new Engine;
    PixScriptEngine* engine = shared->engine->myScriptEngine();
    FuzzScriptBytes in{data, size};
    const ScriptValue settings = FuzzScriptTable(engine, in, kShape, 0);
    // The script is given the address of this record, so the record is declared outside the block
    // that uses the script and outlives it.
    ViewerSubviewableDescNode record;
    RenderSettingsBlock block;
    ParticleScript* script = NewParticleScript(settings, &record, block);
    // Null means the settings did not configure a system; there is then nothing to release, and
    // control goes straight to the stack clean-up.
    if (script != nullptr) {
        script->startEmitters();
        // A configured script may still have no manager, in which case the stepping is skipped but
        // the release is not.
        if (ParticleManager* manager = script->particleManager())
            for (int i = 0; i < 3; ++i)
                manager->step();
        // Release comes first because it is called on the object that the next line destroys.
        script->release();
        delete script;
    }
    // Reached whether or not a script was made, so values pushed while building the table do not
    // pile up in the shared engine from one input to the next.
    engine->clearStack();
    return 0;
}
