/*
 * Turns a script table into a running ParticleManager and keeps the names, handles and settings
 * needed to drive its emitters afterwards. configure builds a frozen manager, reads the table into
 * it and switches it to operating only if all went well; on an error it releases everything again.
 * Reading goes from the texture grid to emitters, then particles, then a linking pass, because
 * particle stages refer to emitters by name and emitters refer to particles by name. After that,
 * callers position, start and stop the emitters through the entries kept here. Bad values mostly
 * fall back to a default, some with a log line; too many colours or stages, clashing gravity flags
 * or an unknown particle name fail the load.
 */
#include "Particle/ParticleScript.h"

#include "Env/EnvAccessors.h"
#include "LogApi/Log.h"
#include "Script/ScriptGetOrDefault.h"

#include <cmath>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Particle");

// Applies to columns and rows alike, so a texture has at most 32 x 32 = 1024 cells when no
// indexFrames table is given.
constexpr u32 MaxFrames = 32;
constexpr double DegreesToRadians = 0.017453292519943306;

// A number; absent values give the fallback, values of another type 0.
double Number(const ScriptValue& table, const char* key, double fallback)
{
    const ScriptValue v = table[key];
    if (v.isNil())
        return fallback;
    // The fallback is for absent keys only. A cageRadius given as text becomes 0, not 2, and so
    // turns the cage off.
    return v.isNumber() ? static_cast<double>(v) : 0.0;
}

u32 ToUnsigned(double d)
{
    // Written as a negated comparison so that NaN, for which each ordered comparison is false,
    // gives 0 along with zero and negative numbers.
    if (!(d > 0.0))
        return 0;
    // Converting a double outside the range of u32 is undefined in C++, so large values stop at
    // the maximum. Fractions are cut off: 2.9 gives 2.
    return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(d);
}

u32 Unsigned(const ScriptValue& table, const char* key, u32 fallback)
{
    const ScriptValue v = table[key];
    if (v.isNil())
        return fallback;
    return ToUnsigned(v.isNumber() ? static_cast<double>(v) : 0.0);
}

u8 Byte(const ScriptValue& table, const char* key, u8 fallback)
{
    const ScriptValue v = table[key];
    if (v.isNil())
        return fallback;
    // Keeps the low eight bits and doesn't clamp: 256 gives 0 and 300 gives 44. Negative numbers
    // have already become 0 by then.
    return static_cast<u8>(ToUnsigned(v.isNumber() ? static_cast<double>(v) : 0.0) & 0xFF);
}

bool Flag(const ScriptValue& table, const char* key)
{
    // Goes through Unsigned, so a flag has to be a number of at least 1. 0.5 is cut to 0 and
    // counts as off, as does a value that isn't a number.
    return Unsigned(table, key, 0) != 0;
}

bool Given(const ScriptValue& table, const char* key)
{
    // Asks only whether the key is present, not whether its value is usable, so a key with a value
    // of the wrong type still counts as given.
    return !table[key].isNil();
}

Triple Unit(const ScriptValue& table, const char* key, const Triple& fallback)
{
    Triple t = ScriptGetTripleOrDefault(table[key], fallback);
    // A vector shorter than 1e-12 has no usable direction, and dividing by its length would give
    // huge or NaN components. The fallback is returned as it is, so callers must pass a unit
    // vector.
    if (t.lengthSquared() < 1e-24)
        return fallback;
    t.normalize();
    return t;
}

// Four table elements into bytes 0 to 3, or a plain number's unsigned value (its low 32 bits).
u32 PackedColour(const ScriptValue& v, u32 fallback)
{
    if (v.isNumber()) {
        // Beyond the 64-bit range, infinite or not a number: no colour can be taken from it.
        const double d = static_cast<double>(v);
        // The bounds sit just inside the range of s64, where the conversion below is defined. NaN
        // fails both comparisons and takes the fallback too.
        if (!(d > -9.2e18 && d < 9.2e18))
            return fallback;
        // The detour through s64 makes negative numbers well defined: -1 becomes 0xFFFFFFFF, as
        // does 4294967295.
        return static_cast<u32>(static_cast<u64>(static_cast<s64>(d)));
    }
    if (!v.isTable())
        return fallback;
    u32 out = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const ScriptValue e = v[i + 1];
        // Script tables count from 1, hence i + 1. The table {255, 128, 0, 255} packs to
        // 0xFF0080FF. A missing element counts as 0, so a table of three gives an alpha of 0.
        out |= (ToUnsigned(e.isNumber() ? static_cast<double>(e) : 0.0) & 0xFF) << (8 * i);
    }
    return out;
}

bool SameText(const ScriptValue& v, const char* text)
{
    const char* s = static_cast<const char*>(v);
    // The null check comes first because strcmp must not be given a null pointer. A null text
    // matches no name, and callers handle an absent value separately.
    return s != nullptr && std::strcmp(s, text) == 0;
}

// Calls f(key, value) for each entry in the table's iteration order.
template <typename F>
void ForEachEntry(const ScriptValue& table, F&& f)
{
    if (!table.isTable())
        return;
    // The iterator has to be handed back with release(). Both ways of leaving the loop are breaks
    // that reach it, so don't return from inside the loop.
    ScriptKeyIterator* it = table.newKeyIterator();
    for (;;) {
        const ScriptValue key = *it->next();
        if (key.isNil() || !key.isValid())
            break;
        // The callback returns false to end the walk early, as the particle reader does on an
        // error.
        if (!f(key, table.get(key)))
            break;
    }
    it->release();
}

StringId KeyName(const ScriptValue& key)
{
    return ScriptGetStringIdOrDefault(key, StringId());
}

}  // namespace

ParticleScript::~ParticleScript()
{
    release();
}

ParticleScript* NewParticleScript(const ScriptValue& settings, ViewerSubviewableDescNode* subviewable,
                                  const RenderSettingsBlock& block)
{
    auto* script = new ParticleScript;
    // configure has already released the manager when it fails; the destructor's second release
    // finds nothing left to do. On success the caller owns the script.
    if (script->configure(settings, subviewable, block) != 0) {
        delete script;
        return nullptr;
    }
    return script;
}

int ParticleScript::configure(const ScriptValue& settings, ViewerSubviewableDescNode* subviewable,
                              const RenderSettingsBlock& block)
{
    // Lets the same object be configured again: the old manager goes away together with the
    // entries that hold handles into it.
    release();
    started_ = false;
    environment_ = block.environment;
    manager_ = NewParticleManager();
    manager_->setRenderSettings(block);
    manager_->setCullRecord(subviewable);
    const int result = readSettings(settings);
    if (result != 0) {
        release();
        return result;
    }
    // Comes last, so that the manager isn't operating while its texture, emitters and particles
    // are still incomplete.
    manager_->setRunMode(RunModeOperating);
    return 0;
}

void ParticleScript::release()
{
    // The entries hold handles into the manager, so they must not outlive it. With the lists
    // empty, the loops that call the manager for each emitter do nothing after a release, even
    // though manager_ is null.
    emitters_.clear();
    particles_.clear();
    if (manager_ != nullptr) {
        if (manager_->runMode() == RunModeOperating)
            manager_->setRunMode(RunModeFrozen);
        delete manager_;
    }
    // Makes a second release harmless, which matters because a failed configure is followed by the
    // destructor.
    manager_ = nullptr;
}

ParticleEmitterIdName* ParticleScript::emitterAt(u32 index)
{
    // The pointer goes into the vector, so it is good only until the next configure or release.
    return index < emitters_.size() ? &emitters_[index] : nullptr;
}

ParticleEmitterIdName* ParticleScript::findEmitter(const StringId& name)
{
    // The first entry wins when two emitters carry the same name.
    for (ParticleEmitterIdName& e : emitters_)
        if (e.name == name)
            return &e;
    return nullptr;
}

void ParticleScript::setEmitterValues(const Triple& position, const Triple& direction)
{
    // Gives all emitters the same position and direction, stage-driven ones included. For values
    // of their own, go through emitterAt or findEmitter to the handle.
    for (ParticleEmitterIdName& e : emitters_) {
        manager_->setEmitterPosition(e.handle, position);
        manager_->setEmitterDirection(e.handle, direction);
    }
}

void ParticleScript::startEmitters()
{
    for (ParticleEmitterIdName& e : emitters_) {
        // These emitters are run by the particles whose stages name them. Started here, they would
        // emit on their own account too.
        if ((e.settings.flags & ParticleEmitterStageDriven) != 0)
            continue;
        // readEmitters stores just cageStart, so worldCageStart has to be worked out before this
        // call whenever the script gave a cage start. Without one, null is passed.
        manager_->startEmitter(e.handle, (e.flags & ParticleScriptCageStartGiven) != 0 ? &e.worldCageStart : nullptr);
    }
    started_ = true;
}

void ParticleScript::stopEmitters()
{
    // Unlike startEmitters this skips none, so stage-driven emitters are stopped as well.
    for (ParticleEmitterIdName& e : emitters_)
        manager_->stopEmitter(e.handle);
    started_ = false;
}

int ParticleScript::readSettings(const ScriptValue& s)
{
    manager_->setMemoryPool(Unsigned(s, "memoryPool", 0));
    manager_->setTexture(ScriptGetStringIdOrDefault(s["texture"], StringId()));
    frames_ = Unsigned(s, "frames", 1);
    strips_ = Unsigned(s, "strips", 1);
    if (frames_ > MaxFrames) {
        // The message prints a signed number, so a count above 0x7FFFFFFF is capped for the log
        // alone; it would show as negative otherwise.
        ZLOG(sLog, 2, u"particle script frames is %d; 32 is max\n",
             static_cast<s32>(frames_ > 0x7FFFFFFF ? 0x7FFFFFFF : frames_));
        frames_ = MaxFrames;
    }
    if (strips_ > MaxFrames) {
        ZLOG(sLog, 2, u"particle script strips_ is %d; 32 is max\n",
             static_cast<s32>(strips_ > 0x7FFFFFFF ? 0x7FFFFFFF : strips_));
        strips_ = MaxFrames;
    }
    // The cell code divides by both counts and takes a remainder by frames_, so neither may stay
    // 0.
    if (frames_ == 0)
        frames_ = 1;
    if (strips_ == 0)
        strips_ = 1;
    // Has to follow the corrections above, since the cells are computed from the final counts.
    readTextureCells(s);

    const double cageRadius = Number(s, "cageRadius", 2.0);
    const u32 cageCount = Unsigned(s, "cageCount", 0);
    // A cage needs a probe count, a positive radius and a directory from the environment. If one
    // is lacking, the particles go without a cage and the load still succeeds.
    if (cageCount > 0 && cageRadius > 0.0 && environment_ != nullptr) {
        if (PixWobPresenceDirectory* directory = GetWobPresenceDirectory(environment_))
            manager_->setCollisionCage(cageCount, cageRadius, directory);
    }
    // Other than the keys read through Flag, any non-zero number counts here, even 0.5.
    if (Number(s, "overwrite", 0) != 0.0) {
        overwrite_ = true;
        manager_->setOverwrite(true);
    }
    // Stays in force when the key is absent or unknown; only the unknown name is logged.
    int blend = ParticleBlendPremultiplied;
    const ScriptValue mode = s["additiveMode"];
    if (SameText(mode, "additive"))
        blend = ParticleBlendAdditive;
    else if (SameText(mode, "filter"))
        blend = ParticleBlendFilter;
    else if (!mode.isNil() && !SameText(mode, "premultiplied"))
        ZLOG(sLog, 2, u"ParticleScript additiveMode '%s' is unknown; expected additive, filter or premultiplied\n",
             ScriptGetStringIdOrDefault(mode, StringId(u"?")));
    manager_->setBlendMode(blend);
    const ScriptValue cull = s["backFaceCull"];
    manager_->setBackFaceCull(cull.isNil() || cull.isTrue() ? 1 : 0);
    manager_->setFillTolerance(static_cast<float>(Number(s, "fillTolerance", 2.0)));
    const double ratio = Number(s, "additiveRatio", 0.0);
    // An absent, zero or negative ratio leaves the manager's own value untouched.
    if (ratio > 0.0)
        manager_->setAdditiveRatio(ratio);
    const ScriptValue importance = s["templateImportance"];
    if (importance.isNumber())
        manager_->setTemplateImportance(true, static_cast<double>(importance));

    // Emitters must come before particles, because a stage looks its emitter up by name while it
    // is read. Emitters name particles in turn, which can't be resolved until both lists are
    // complete, so resolveEmitters closes the circle.
    readEmitters(s["emitters"]);
    const int result = readParticles(s["particles"]);
    if (result != 0)
        return result;
    return resolveEmitters();
}

void ParticleScript::readTextureCells(const ScriptValue& s)
{
    cells_.clear();
    const float f = static_cast<float>(frames_), st = static_cast<float>(strips_);
    const ScriptValue index = s["indexFrames"];
    if (index.isTable()) {
        // A cell's number is its place in the table's iteration order. An entry that isn't a table
        // still adds a cell, the first of the grid, so that the numbers after it don't shift.
        ForEachEntry(index, [&](const ScriptValue&, const ScriptValue& cell) {
            const u32 start = cell.isTable() ? ToUnsigned(static_cast<double>(cell[1u])) : 0;
            const u32 end = cell.isTable() ? ToUnsigned(static_cast<double>(cell[2u])) : 0;
            // Start and end are cell numbers counted along the rows, both inclusive. With 4 frames
            // and 2 strips, {5, 6} gives u from 1/4 to 3/4 and v from 0.5 down to 0: column 5 % 4
            // = 1, row 5 / 4 = 1. The integer division must happen before the cast to float.
            cells_.push_back({static_cast<float>(start % frames_) / f, static_cast<float>(end % frames_ + 1) / f,
                              1.0f - static_cast<float>(start / frames_) / st,
                              1.0f - static_cast<float>(end / frames_ + 1) / st});
            return true;
        });
    } else {
        // Without a table each grid cell is one picture, numbered row by row, with v falling from
        // 1. With 4 frames and 2 strips, cell 5 is column 1 of row 1.
        for (u32 o = 0; o < strips_; ++o)
            for (u32 t = 0; t < frames_; ++t)
                cells_.push_back({t / f, (t + 1) / f, 1.0f - o / st, 1.0f - (o + 1) / st});
    }
    manager_->setTextureCoords(static_cast<u32>(cells_.size()), cells_.data());
}

void ParticleScript::readEmitters(const ScriptValue& table)
{
    ForEachEntry(table, [&](const ScriptValue& key, const ScriptValue& t) {
        ParticleEmitterIdName e;
        ParticleEmitterSettings& es = e.settings;
        es.coneHalfAngle = Number(t, "coneHalfAngle", 0);
        es.coneHalfAngleRandomAdd = Number(t, "coneHalfAngleRandomAdd", 0);
        es.particleInitSpeed = Number(t, "particleInitSpeed", 0);
        es.particleSpeedRandomAdd = Number(t, "particleSpeedRandomAdd", 0);
        es.particlesPerFrame = Number(t, "particlesPerFrame", 1);
        es.particleEmissionLimit = Unsigned(t, "particleEmissionLimit", 0);
        es.initialDelay = static_cast<float>(Number(t, "initialDelay", 0));
        es.loopDelay = static_cast<float>(Number(t, "loopDelay", 0));
        es.loopDelayRandomAdd = static_cast<float>(Number(t, "loopDelayRandomAdd", 0));
        const double loops = Number(t, "loopCount", 0);
        // NaN is the one value unequal to itself and becomes 0. The other tests hold the number
        // within s32, since an out-of-range conversion is undefined.
        es.loopCount = loops != loops             ? 0
                       : loops >= 2147483647.0    ? 2147483647
                       : loops <= -2147483648.0 ? -2147483647 - 1
                                                : static_cast<s32>(loops);
        es.flags = 0;
        if (Given(t, "offset")) {
            es.flags |= ParticleEmitterOffset;
            es.offset = ScriptGetTripleOrDefault(t["offset"], Triple(0, 0, 0));
        }
        if (Flag(t, "offsetWorld"))
            es.flags |= ParticleEmitterOffsetWorld;
        // The presence of the key sets this flag; the vector itself is read further down, where
        // one of no length falls back to the Y axis.
        if (Given(t, "shapeDirection"))
            es.flags |= ParticleEmitterShapeDirection;
        if (Flag(t, "shapeDirectionWorld"))
            es.flags |= ParticleEmitterShapeDirectionWorld;
        if (Flag(t, "surfaceOnly"))
            es.flags |= ParticleEmitterSurfaceOnly;
        if (Flag(t, "boxSizeWorld"))
            es.flags |= ParticleEmitterBoxSizeWorld;
        if (Flag(t, "noTrailBehind"))
            es.flags |= ParticleEmitterNoTrailBehind;
        const ScriptValue shape = t["emitterShape"];
        // Also the result for an unknown shape, which is logged but doesn't stop the load.
        es.emitterShape = ParticleShapeCone;
        if (SameText(shape, "sphere"))
            es.emitterShape = ParticleShapeSphere;
        else if (SameText(shape, "cylinder"))
            es.emitterShape = ParticleShapeCylinder;
        else if (SameText(shape, "box"))
            es.emitterShape = ParticleShapeBox;
        else if (!shape.isNil() && !SameText(shape, "cone"))
            ZLOG(sLog, 2, u"ParticleScript emitterShaper '%s' is unknown; expected cone, sphere, cylinder or box\n",
                 ScriptGetStringIdOrDefault(shape, StringId(u"?")));
        es.shapeDirection = Unit(t, "shapeDirection", Triple(0, 1, 0));
        es.radius = static_cast<float>(Number(t, "radius", 1));
        const ScriptValue height = t["heightRange"];
        es.heightRange[0] = height.isTable() ? static_cast<float>(static_cast<double>(height[1u])) : -1.0f;
        es.heightRange[1] = height.isTable() ? static_cast<float>(static_cast<double>(height[2u])) : 1.0f;
        const ScriptValue angle = t["angleRange"];
        // Scripts give degrees and the manager gets radians, so {0, 90} becomes 0 to about 1.5708.
        // No table means a full turn.
        es.angleRange[0] = angle.isTable() ? static_cast<double>(angle[1u]) * DegreesToRadians : 0.0;
        es.angleRange[1] = angle.isTable() ? static_cast<double>(angle[2u]) * DegreesToRadians : 6.28318530717959;
        es.boxSize = ScriptGetTripleOrDefault(t["boxSize"], Triple(1, 1, 1));
        // The particle isn't known yet, so the emitter is added without one. Only particleName is
        // kept, for resolveEmitters to look up.
        es.particleSettings = nullptr;
        e.direction = Unit(t, "direction", Triple(0, 1, 0));
        // This flag goes into e.flags, which the script object keeps, and not into es.flags, which
        // the manager receives. The two sets use separate constants and must not be mixed.
        if (Flag(t, "directionWorld"))
            e.flags |= ParticleScriptDirectionWorld;
        // Needs a table, where Given would accept any value, so a stray number doesn't count as a
        // cage start.
        if (t["cageStart"].isTable()) {
            e.cageStart = ScriptGetTripleOrDefault(t["cageStart"], Triple(0, 0, 0));
            e.flags |= ParticleScriptCageStartGiven;
        }
        if (Flag(t, "cageStartWorld"))
            e.flags |= ParticleScriptCageStartWorld;
        e.nodeName = ScriptGetStringIdOrDefault(t["nodeName"], StringId());
        e.particleName = ScriptGetStringIdOrDefault(t["particleName"], StringId());
        e.handle = manager_->addEmitter(es);
        e.name = KeyName(key);
        emitters_.push_back(e);
        return true;
    });
}

int ParticleScript::readParticles(const ScriptValue& table)
{
    int result = 0;
    ForEachEntry(table, [&](const ScriptValue& key, const ScriptValue& t) {
        ParticleScriptParticle p;
        result = readParticle(t, &p);
        // Returning false ends the walk at the first bad particle, and result carries its error
        // out through the reference capture.
        if (result != 0)
            return false;
        ParticleIdName entry;
        entry.handle = manager_->addParticleSettings(p);
        entry.name = KeyName(key);
        particles_.push_back(entry);
        return true;
    });
    return result;
}

int ParticleScript::readParticle(const ScriptValue& t, ParticleScriptParticle* out)
{
    ParticleScriptParticle& p = *out;
    p.mass = static_cast<float>(Number(t, "mass", 0));
    p.massRandomAdd = static_cast<float>(Number(t, "massRandomAdd", 0));
    p.initQuadSize = static_cast<float>(Number(t, "initQuadSize", 0));
    p.initQuadSizeRandomAdd = static_cast<float>(Number(t, "initQuadSizeRandomAdd", 0));
    // Keys that map directly to one bit. facingDirection is missing because its value is a vector;
    // its presence sets the bit after the loop.
    static const struct
    {
        const char* key;
        u16 bit;
    } flags[] = {{"alignToVelocity", ParticleAlignToVelocity},
                 {"normalGravity", ParticleNormalGravity},
                 {"inverseGravity", ParticleInverseGravity},
                 {"splitTexture", ParticleSplitTexture},
                 {"overwritable", ParticleOverwritable},
                 {"bounceStageChange", ParticleBounceStageChange},
                 {"inheritColor", ParticleInheritColor},
                 {"persistent", ParticlePersistent},
                 {"facingDirectionWorld", ParticleFacingDirectionWorld},
                 {"keepInitialSpinRate", ParticleKeepInitialSpinRate},
                 {"disableCollision", ParticleDisableCollision},
                 {"noInheritVelocity", ParticleNoInheritVelocity},
                 {"noInheritSize", ParticleNoInheritSize}};
    p.flags = 0;
    for (const auto& f : flags)
        if (Flag(t, f.key))
            p.flags |= f.bit;
    if (Given(t, "facingDirection"))
        p.flags |= ParticleFacingDirection;
    if ((p.flags & ParticleNormalGravity) != 0 && (p.flags & ParticleInverseGravity) != 0) {
        ZLOG(sLog, 2, u"cannot specify normalGavity and inverseGravity");
        return 1;
    }
    p.quadSizeBellCurve = Unsigned(t, "quadSizeBellCurve", 0);
    p.initRotation = static_cast<float>(Number(t, "initRotation", 0));
    p.initRotationRandomAdd = static_cast<float>(Number(t, "initRotationRandomAdd", 0));
    p.indexPlaySpeed = static_cast<float>(Number(t, "indexPlaySpeed", 1));
    p.facingDirection = Unit(t, "facingDirection", Triple(0, 0, 1));
    p.speedLimit = static_cast<float>(Number(t, "speedLimit", 0));

    p.numForceFields = 0;
    ForEachEntry(t["forceFields"], [&](const ScriptValue&, const ScriptValue& ft) {
        // Ends the walk but leaves the return value alone: the first four fields are kept and the
        // particle still loads, unlike one with too many colours or stages.
        if (p.numForceFields == ParticleMaxForceFields) {
            ZLOG(sLog, 2, u"Cannot specify more than %d forceFields\n", ParticleMaxForceFields);
            return false;
        }
        ParticleForceFieldSettings& f = p.forceFields[p.numForceFields++];
        f = ParticleForceFieldSettings{};
        const ScriptValue type = ft["type"];
        // Also covers an unknown type, which is logged and then treated as directional.
        f.type = ParticleFieldDirectional;
        if (SameText(type, "sphere"))
            f.type = ParticleFieldSphere;
        else if (SameText(type, "sin"))
            f.type = ParticleFieldSin;
        else if (!type.isNil() && !SameText(type, "directional"))
            ZLOG(sLog, 2, u"ParticleScript force type '%s' is unknown; expected sphere, sin, or directional\n",
                 ScriptGetStringIdOrDefault(type, StringId(u"?")));
        f.worldPosition.clear();
        f.direction = Unit(ft, "direction", Triple(0, 1, 0));
        if (Given(ft, "offset")) {
            f.offset = ScriptGetTripleOrDefault(ft["offset"], Triple(0, 0, 0));
            f.flags |= ParticleFieldOffsetGiven;
        }
        if (Flag(ft, "offsetWorld"))
            f.flags |= ParticleFieldOffsetWorld;
        if (Flag(ft, "directionWorld"))
            f.flags |= ParticleFieldDirectionWorld;
        f.minRadius = Number(ft, "minRadius", 0.1);
        f.maxRadius = Number(ft, "maxRadius", 1);
        f.scale = Number(ft, "scale", 1);
        return true;
    });

    p.numRgbaChoices = 0;
    ScriptValue colours = t["rgbaChoices"];
    if (colours.isTable()) {
        if ((p.flags & ParticleInheritColor) != 0)
            ZLOG(sLog, 2, u"if specifying inheritColor, you don't need to specify rgbaChoices");
        const int n = colours.getTableLength();
        // Checked before the copy because rgbaChoices has room for eight entries; a ninth would be
        // written past its end.
        if (n > ParticleMaxColors) {
            ZLOG(sLog, 2, u"num rgbaChoices:%d cannot specify more than %d", n, ParticleMaxColors);
            return 1;
        }
        for (int i = 0; i < n; ++i)
            p.rgbaChoices[i] = PackedColour(colours[static_cast<unsigned>(i + 1)], 0);
        // An empty table gives 0 choices, the same count as no table at all.
        p.numRgbaChoices = static_cast<u32>(n < 0 ? 0 : n);
    } else {
        p.rgbaChoices[0] = 0;
    }

    ScriptValue stages = t["stages"];
    const int n = stages.isTable() ? stages.getTableLength() : 0;
    if (n > ParticleMaxStages) {
        ZLOG(sLog, 2, u"ScriptValue specifies too many stages: %d, max: %d", n, ParticleMaxStages);
        return 1;
    }
    // Relies on frames_ and strips_ being final, which holds because readSettings fixes them
    // before it reads particles. With a single cell there is nothing to index.
    const bool indexed = frames_ > 1 || strips_ > 1;
    for (int i = 0; i < n; ++i) {
        const ScriptValue st = stages[static_cast<unsigned>(i + 1)];
        ParticleStageSettings& s = p.stages[i];
        s.growthRate = Number(st, "growthRate", 0);
        s.spinRate = Number(st, "spinRate", 0);
        s.massScaleFromLastStage = Number(st, "massScaleFromLastStage", 1);
        s.airFriction = Number(st, "airFriction", 0);
        s.color = PackedColour(st["color"], 0xFFFFFFFF);
        s.alpha = Byte(st, "alpha", 255);
        s.duration = Number(st, "duration", 0);
        s.durationRandomAdd = Number(st, "durationRandomAdd", 0);
        s.flags = 0;
        static const struct
        {
            const char* key;
            u8 bit;
        } stageFlags[] = {{"growthRateSubtract", ParticleStageGrowthRateSubtract},
                          {"additiveBlend", ParticleStageAdditiveBlend},
                          {"tintEveryStep", ParticleStageTintEveryStep},
                          {"fadeAlpha", ParticleStageFadeAlpha},
                          {"indexPlayReverse", ParticleStageIndexPlayReverse},
                          {"randomSpinDirection", ParticleStageRandomSpinDirection}};
        for (const auto& f : stageFlags)
            if (Flag(st, f.key))
                s.flags |= f.bit;
        s.emitter = nullptr;
        if (st["emitterName"].isString()) {
            // A name that matches no emitter leaves the handle null without a message, whereas an
            // emitter that names an unknown particle fails the load.
            if (ParticleEmitterIdName* e = findEmitter(ScriptGetStringIdOrDefault(st["emitterName"], StringId()))) {
                // Changes only the copy kept in the entry, after the emitter was added. The
                // manager learns of it from the updateEmitter call in resolveEmitters.
                e->settings.flags |= ParticleEmitterStageDriven;
                s.emitter = e->handle;
            }
        }
        s.numBounce = Byte(st, "numBounce", 0);
        s.numBounceRandomAdd = Byte(st, "numBounceRandomAdd", 0);
        // Byte turns negative numbers into 0 before the cast, so -1 in a script gives 0, while 255
        // gives -1.
        s.minIndex = indexed ? static_cast<s8>(Byte(st, "minIndex", 0)) : 0;
        s.maxIndex = indexed ? static_cast<s8>(Byte(st, "maxIndex", 0)) : 0;
        s.randIndex = indexed ? static_cast<s8>(Byte(st, "randIndex", 0)) : 0;
        s.spinRateRandomAdd = Number(st, "spinRateRandomAdd", 0);
        const double steps = static_cast<float>(Number(st, "colorTransDuration", 0)) * 30.0;
        // At 30 steps a second, 1.5 becomes 45 and 0.01 becomes 0. Longer times stop at 65535,
        // since a plain cast to u16 would wrap them round to short ones.
        s.colorTransDuration = static_cast<u16>(steps >= 65535.0 ? 65535u : ToUnsigned(steps));
        // Marks the end by position, so the flag can't be written in the script.
        if (i == n - 1)
            s.flags |= ParticleStageLast;
    }
    return 0;
}

int ParticleScript::resolveEmitters()
{
    for (ParticleEmitterIdName& e : emitters_) {
        ParticleSettingsHandle handle = nullptr;
        for (const ParticleIdName& p : particles_) {
            // The first particle with the name is taken. Particles that no emitter names are
            // allowed and simply stay unused by this pass.
            if (p.name == e.particleName) {
                handle = p.handle;
                break;
            }
        }
        if (handle == nullptr) {
            ZLOG(sLog, 2, u"referencing a non-existant particle, %s",
                 e.particleName.chars() != nullptr ? e.particleName : StringId(u""));
            // One emitter without its particle fails the whole load, and configure then releases
            // the manager with everything added so far.
            return 1;
        }
        e.settings.particleSettings = handle;
        // Delivers two late values at once: the particle handle and the stage-driven flag that
        // reading the stages may have added. Without this call the emitter would keep the null
        // handle it was added with.
        manager_->updateEmitter(e.handle, e.settings);
    }
    return 0;
}
