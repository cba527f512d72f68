/*
 * Runs a fixed pool of particles at 30 steps a second and draws them as textured quads. step()
 * first lets the active emitters fill pool slots through emit(), then ages, moves, collides and
 * accelerates the live particles; render() writes them into a normal and an additive vertex
 * buffer. Settings and emitters live in linked lists and in slot tables, and a particle refers to
 * them by slot number, so removing either one kills its particles first. Positions are floats
 * relative to centre_, which recentre() moves along. The pool exists just after
 * setRenderSettings() has supplied a renderer and a rebuild has run.
 */
#include "Particle/ParticleManager.h"

#include "Camera/PixAnimoCam.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivContact.h"
#include "Tex/PixTexAsset.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"Particle");

constexpr double Pi = 3.14159265358979323846;
// One thirtieth of a second, the length of a step. Velocities are per second and are multiplied by
// this when positions move.
constexpr float StepFloat = 0.033333335f;
constexpr u32 VertexFormat = 49;
// Quads whose four vertices a 16-bit index reaches.
constexpr u32 MaxQuadsPerBuffer = 16384;

double Random()
{
    return LxRandom::getRandomDouble();
}

u32 RoundToU32(double v)
{
    // Zero and negative values give 0, others round half up: 2.5 gives 3.
    return v <= 0.0 ? 0u : static_cast<u32>(v + 0.5);
}

Triple Rotated(const Triple& v, const FastOri& o)
{
    Triple out;
    FastOri::apply(v, o, &out);
    return out;
}

Triple ToTriple(const float f[3])
{
    return Triple(f[0], f[1], f[2]);
}

void FromTriple(const Triple& t, float f[3])
{
    f[0] = static_cast<float>(t.x());
    f[1] = static_cast<float>(t.y());
    f[2] = static_cast<float>(t.z());
}

// Rotation of v about the unit axis k by the angle (right-handed).
Triple RotateAbout(const Triple& v, const Triple& k, double degrees)
{
    const double a = degrees * Pi / 180.0;
    const double c = MathCos(a), s = MathSin(a);
    Triple cross;
    cross.setToCrossProduct(k, v);
    Triple out;
    out.setToScaled(v, c);
    out.addScaled(cross, s);
    out.addScaled(k, Triple::dotProduct(k, v) * (1.0 - c));
    return out;
}

// Packs a mass into 256ths, which step() divides by 256 again: 0.5 becomes 128, while 1.0 does not
// fit and is held at 255. The flag is set on overflow and not cleared otherwise, so the caller
// starts it at false.
u8 MassByte(double value, bool* clamped)
{
    const double scaled = value * 256.0 + 0.5;
    if (scaled >= 256.0) {
        *clamped = true;
        return 255;
    }
    return scaled <= 0.0 ? 0 : static_cast<u8>(static_cast<u32>(scaled));
}

}  // namespace

// Turns degrees into 4096ths of a turn, rounding down: -90 becomes 270 and then 3072. Spin rates
// use the same units, so adding 3072 modulo 4096 turns a particle a quarter backwards. The mask
// also covers a tiny negative angle that rounds to 360 after the addition and would give 4096.
u16 ParticleRotationUnits(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0)
        a += 360.0;
    const u32 units = static_cast<u32>(a * 4096.0 / 360.0);
    return static_cast<u16>(units & 4095u);
}

// Mixes the four bytes separately, with w as the share of a out of 256, so w must lie in 0 to 256.
// Bytes 200 and 100 with w 64 give (12800 + 19200) / 256 = 125; w 0 returns b and w 256 returns a.
u32 ParticleBlendColor(u32 a, u32 b, u32 w)
{
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const u32 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= (((ca * w + cb * (256 - w)) / 256) & 0xFF) << shift;
    }
    return out;
}

ParticleManager::ParticleManager()
{
    resetDefaults();
}

ParticleManager::~ParticleManager()
{
    removeAllParticleSettings();
    removeAllEmitters();
    releasePoolAndBuffers();
    releaseTexture();
    delete[] texCoords_;
    // Deletes the tester if buildCage() made it. One handed in through setCollisionTester() stays
    // with the caller.
    deleteOwnedTester();
}

ParticleManager* NewParticleManager()
{
    return new ParticleManager;
}

void ParticleManager::resetDefaults()
{
    maxNumParticles_ = 0;
    liveCount_ = 0;
    lastAllocated_ = 0;
    overwrite_ = false;
    externalForce_.clear();
    up_.set(0, 1, 0);
    systemOri_.setIdentity();
    template_ = false;
    templateImportance_ = 0.0;
    additiveRatio_ = 0.0;
    centre_.clear();
    baseVelocity_.clear();
    blendMode_ = ParticleBlendAdditive;
    largestDistance_ = 0.0;
    visible_ = true;
    fillTolerance_ = 1.5f;
    backFaceCull_ = 1;
    cageProbes_ = 0;
    cageRadius_ = 0.0;
    cageDirectory_ = nullptr;
}

void ParticleManager::clearConfiguredState()
{
    // The reset goes first: it sets maxNumParticles_ to 0, so the removals below walk no pool
    // slots and killSlot() cannot take liveCount_ under the 0 just stored.
    resetDefaults();
    removeAllParticleSettings();
    removeAllEmitters();
}

void ParticleManager::startOperating()
{
    // Does nothing until setRenderSettings() has been given a renderer, and the same holds for
    // reloadTexture().
    rebuildPool();
    reloadTexture();
}

void ParticleManager::stopOperating()
{
    removeAllParticleSettings();
    removeAllEmitters();
    releasePoolAndBuffers();
    liveCount_ = 0;
    releaseTexture();
    delete[] texCoords_;
    texCoords_ = nullptr;
    numTexCoords_ = 0;
    deleteOwnedTester();
}

void ParticleManager::setMemoryPool(u32 bytes)
{
    // Counts 64 bytes for a particle: 65536 bytes give 1024 particles and fewer than 64 bytes give
    // none. An unchanged count returns early and so keeps the live particles, while a new count
    // rebuilds the pool and drops them.
    const u32 count = bytes >> 6;
    if (count == maxNumParticles_)
        return;
    maxNumParticles_ = count;
    rebuildPool();
}

void ParticleManager::setAdditiveRatio(double ratio)
{
    // A rebuild throws away the live particles, so setting the same ratio again must not cause
    // one.
    if (ratio == additiveRatio_)
        return;
    additiveRatio_ = ratio;
    rebuildPool();
}

void ParticleManager::setFillTolerance(float tolerance)
{
    // The tolerance divides the apparent size in ParticleApparentSizeFade(), so a higher one lets
    // particles come closer before they fade. The lower bound of 1 also keeps that divisor away
    // from zero.
    fillTolerance_ = tolerance < 1.0f ? 1.0f : tolerance > 1000.0f ? 1000.0f : tolerance;
}

void ParticleManager::killAllParticles()
{
    // Frees the slots in place; emitters stay active and may fill them again in the next step.
    for (u32 i = 0; i < maxNumParticles_ && pool_ != nullptr; ++i) {
        pool_[i].stage = -1;
        pool_[i].stepsLeft = 0;
    }
    liveCount_ = 0;
}

void ParticleManager::setTemplateImportance(bool isTemplate, double importance)
{
    template_ = isTemplate;
    templateImportance_ = importance;
    // Drops the pool even when isTemplate is false, so a pool size has to be set after this call,
    // not before it.
    setMemoryPool(0);
}

void ParticleManager::releasePoolAndBuffers()
{
    delete[] pool_;
    pool_ = nullptr;
    // The bundle goes before the vertex and index buffers that were added to it. Resetting the
    // entry to empty lets this run again without a second release.
    for (RenderBuffer& b : buffers_) {
        if (b.bbuf != nullptr)
            b.bbuf->release();
        if (b.vbuf != nullptr)
            b.vbuf->release();
        if (b.ibuf != nullptr)
            b.ibuf->release();
        b = RenderBuffer{};
    }
}

// Allocates room for the given number of quads and fills the index buffer once, as the pattern
// does not depend on the particles. With zero capacity or no factory the pointers stay null, and
// render() passes over the buffer.
void ParticleManager::buildBuffer(RenderBuffer* buffer, u32 capacity)
{
    PixRenVbufFactory* factory = renderSettings_.vertexBufferFactory;
    if (capacity == 0 || factory == nullptr)
        return;
    buffer->vbuf = factory->newVbuf(static_cast<int>(4 * capacity), VertexFormat, __FILE__, __LINE__);
    buffer->ibuf = factory->newIbuf(static_cast<int>(6 * capacity), __FILE__, __LINE__);
    buffer->ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* index = buffer->ibuf->beginUpdate();
    for (u32 q = 0; q < capacity; ++q) {
        // Quad q owns vertices 4q to 4q + 3, in the corner order writeQuads() uses. Quad 2 gets
        // the triangles 8, 9, 11 and 8, 11, 10. At 16384 quads the last vertex is 65535, the
        // highest a 16-bit index can name.
        const RenVertexIndex b = static_cast<RenVertexIndex>(4 * q);
        RenVertexIndex* out = index + 6 * q;
        out[0] = b;
        out[1] = static_cast<RenVertexIndex>(b + 1);
        out[2] = static_cast<RenVertexIndex>(b + 3);
        out[3] = b;
        out[4] = static_cast<RenVertexIndex>(b + 3);
        out[5] = static_cast<RenVertexIndex>(b + 2);
    }
    buffer->ibuf->setNumIndexes(static_cast<int>(6 * capacity));
    buffer->ibuf->endUpdate();
    buffer->bbuf = factory->newBbuf();
    buffer->bbuf->addVbuf(buffer->vbuf->asVbuf());
    buffer->bbuf->addIbuf(buffer->ibuf->asIbuf());
}

void ParticleManager::rebuildPool()
{
    if (!hasRenderSettings_)
        return;
    releasePoolAndBuffers();
    normalCapacity_ = 0;
    additiveCapacity_ = 0;
    if (!template_ && maxNumParticles_ != 0) {
        // Splits the drawing room, not the pool: 100 particles with a ratio of 0.25 give 75 normal
        // and 25 additive quads. The pool keeps its full size when a capacity is cut to the index
        // limit, so surplus particles still move but are not drawn.
        normalCapacity_ = RoundToU32((1.0 - additiveRatio_) * maxNumParticles_);
        additiveCapacity_ = RoundToU32(maxNumParticles_ * additiveRatio_);
        if (normalCapacity_ > MaxQuadsPerBuffer)
            normalCapacity_ = MaxQuadsPerBuffer;
        if (additiveCapacity_ > MaxQuadsPerBuffer)
            additiveCapacity_ = MaxQuadsPerBuffer;
        buildBuffer(&buffers_[0], normalCapacity_);
        buildBuffer(&buffers_[1], additiveCapacity_);
        pool_ = new Particle[maxNumParticles_];
        for (u32 i = 0; i < maxNumParticles_; ++i) {
            pool_[i] = Particle{};
            // Stage -1 marks a free slot. The walks over the pool test for it before they read
            // anything else of a particle.
            pool_[i].stage = -1;
        }
    }
    liveCount_ = 0;
    lastAllocated_ = 0;
}

void ParticleManager::releaseTexture()
{
    if (texture_ != nullptr)
        texture_->release();
    texture_ = nullptr;
}

void ParticleManager::reloadTexture()
{
    if (!hasRenderSettings_)
        return;
    // Keeps the texture while the name is unchanged. With no texture held, the same name is tried
    // again.
    if (texture_ != nullptr && heldTextureName_ == textureName_)
        return;
    releaseTexture();
    auto* textures = static_cast<PixTexAssetManager*>(renderSettings_.textureService);
    if (textures == nullptr || textureName_.chars() == nullptr)
        return;
    texture_ = textures->getOrMakeTexAsset(textureName_.chars(), textures->presetSettings0());
    heldTextureName_ = textureName_;
}

void ParticleManager::setTexture(const StringId& name)
{
    textureName_ = name;
    reloadTexture();
}

void ParticleManager::setTextureCoords(u32 count, const ParticleTextureCoord* coords)
{
    // The coordinates are copied, so the caller's array is not needed afterwards. A zero count or
    // a null array leaves no table, and writeQuads() then maps the whole texture onto each quad.
    delete[] texCoords_;
    texCoords_ = nullptr;
    numTexCoords_ = 0;
    if (count == 0 || coords == nullptr)
        return;
    texCoords_ = new ParticleTextureCoord[count];
    for (u32 i = 0; i < count; ++i)
        texCoords_[i] = coords[i];
    numTexCoords_ = count;
}

void ParticleManager::setRenderSettings(const RenderSettingsBlock& settings)
{
    // A block without a renderer is ignored and earlier settings stay in force. This call builds
    // nothing itself: the pool and texture come with startOperating() or with a setter that
    // triggers a rebuild or reload.
    if (settings.rendererHandle == nullptr)
        return;
    renderSettings_ = settings;
    hasRenderSettings_ = true;
}

void ParticleManager::setCullRecord(ViewerSubviewableDescNode* record)
{
    // The record is kept by pointer and written again in render(), so it must stay alive until
    // this is called with null or another record.
    cullRecord_ = record;
    if (record == nullptr)
        return;
    record->centre = centre_;
    record->radius = largestDistance_;
    record->particleWord = 1;
    record->particleByte = 0;
}

void ParticleManager::setCollisionTester(ParticleCollisionTester* tester)
{
    // Runs before the new pointer is stored, since it deletes what tester_ points to if that was a
    // generated cage. It also clears the ownership flag, so the caller's tester is not deleted
    // here later.
    deleteOwnedTester();
    tester_ = tester;
}

void ParticleManager::setCollisionCage(u32 probeCount, double radius, PixWobPresenceDirectory* directory)
{
    cageProbes_ = probeCount;
    cageRadius_ = radius;
    cageDirectory_ = directory;
}

void ParticleManager::deleteOwnedTester()
{
    if (ownsTester_)
        delete tester_;
    if (ownsTester_)
        tester_ = nullptr;
    ownsTester_ = false;
}

// ---- settings and emitters

u16 ParticleManager::takeSettingsSlot(InternalParticleSettingsDesc* desc)
{
    // Takes the lowest freed slot before growing the table, so the numbers held by live particles
    // do not shift. With slots 0 to 2 in use and 1 freed, the next two descriptors get 1 and 3.
    // Reuse cannot mix up particles, because removal has already killed those of the old
    // descriptor.
    for (size_t i = 0; i < settingsSlots_.size(); ++i) {
        if (settingsSlots_[i] == nullptr) {
            settingsSlots_[i] = desc;
            return static_cast<u16>(i);
        }
    }
    settingsSlots_.push_back(desc);
    return static_cast<u16>(settingsSlots_.size() - 1);
}

u16 ParticleManager::takeEmitterSlot(InternalEmitterSettingsDesc* desc)
{
    for (size_t i = 0; i < emitterSlots_.size(); ++i) {
        if (emitterSlots_[i] == nullptr) {
            emitterSlots_[i] = desc;
            return static_cast<u16>(i);
        }
    }
    emitterSlots_.push_back(desc);
    return static_cast<u16>(emitterSlots_.size() - 1);
}

// Serves both a new descriptor and an update of one in use, so it must also clear what a longer,
// earlier record left behind.
void ParticleManager::copyRecord(InternalParticleSettingsDesc* d, const ParticleScriptParticle& r)
{
    d->mass = r.mass;
    d->massRandomAdd = r.massRandomAdd;
    d->initQuadSize = r.initQuadSize;
    d->initQuadSizeRandomAdd = r.initQuadSizeRandomAdd;
    d->numRgbaChoices = r.numRgbaChoices > ParticleMaxColors ? ParticleMaxColors : r.numRgbaChoices;
    for (int i = 0; i < ParticleMaxColors; ++i)
        d->rgbaChoices[i] = r.rgbaChoices[i];
    d->flags = r.flags;
    d->quadSizeBellCurve = r.quadSizeBellCurve;
    d->initRotation = r.initRotation;
    d->initRotationRandomAdd = r.initRotationRandomAdd;
    d->indexPlaySpeed = r.indexPlaySpeed;
    d->facingDirection = r.facingDirection;
    d->speedLimit = r.speedLimit;
    for (int i = 0; i < ParticleMaxStages; ++i) {
        d->stages[i] = r.stages[i];
        // The script gives growth per second and step() applies it once per step: 3.0 becomes 0.1.
        d->stages[i].growthRate = r.stages[i].growthRate / 30.0;
        // Marks the emitter itself, so that setEmitterPosition() does not recentre the system when
        // a particle carries the emitter around.
        if (d->stages[i].emitter != nullptr)
            d->stages[i].emitter->settings.flags |= ParticleEmitterStageDriven;
        // The eighth stage ends the list whatever its flags say.
        if (i == ParticleMaxStages - 1)
            d->stages[i].flags |= ParticleStageLast;
        // Stages after the last are reset, so an update with fewer stages leaves no old emitter
        // pointers there. Because some stage carries the last flag, advanceStage() is not asked to
        // run past the array.
        if ((d->stages[i].flags & ParticleStageLast) != 0) {
            for (int j = i + 1; j < ParticleMaxStages; ++j)
                d->stages[j] = ParticleStageSettings{};
            break;
        }
    }
    // Fields are made once, from the first record that has some. Later updates leave them alone,
    // so the pointers in d->fields stay valid.
    if (r.numForceFields != 0 && d->accumulator == nullptr) {
        d->accumulator = new ParticleForceFieldAccumulator;
        d->numForceFields = r.numForceFields > ParticleMaxForceFields ? ParticleMaxForceFields : r.numForceFields;
        for (u32 i = 0; i < d->numForceFields; ++i) {
            d->fieldSettings[i] = r.forceFields[i];
            d->fields[i] = d->accumulator->addField(r.forceFields[i]);
        }
    }
}

ParticleSettingsHandle ParticleManager::addParticleSettings(const ParticleScriptParticle& record)
{
    auto* desc = new InternalParticleSettingsDesc;
    copyRecord(desc, record);
    desc->slot = takeSettingsSlot(desc);
    desc->next = settings_;
    settings_ = desc;
    ++settingsCount_;
    return desc;
}

void ParticleManager::updateParticleSettings(ParticleSettingsHandle handle, const ParticleScriptParticle& record)
{
    if (handle != nullptr)
        copyRecord(handle, record);
}

void ParticleManager::removeParticleSettings(ParticleSettingsHandle handle)
{
    // Walking the address of the link lets the head and a middle entry be unlinked the same way. A
    // null or already removed handle matches nothing and returns before it is dereferenced.
    InternalParticleSettingsDesc** link = &settings_;
    while (*link != nullptr && *link != handle)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = handle->next;
    --settingsCount_;
    // Particles of these settings go with them, and emitters stop referring to them.
    for (u32 i = 0; pool_ != nullptr && i < maxNumParticles_; ++i) {
        // The stage test comes first: a free slot may still hold this settings number, and killing
        // it would lower liveCount_ twice.
        if (pool_[i].stage >= 0 && pool_[i].settings == handle->slot)
            killSlot(pool_[i]);
    }
    for (InternalEmitterSettingsDesc* e = emitters_; e != nullptr; e = e->next) {
        if (e->settings.particleSettings == handle)
            e->settings.particleSettings = nullptr;
    }
    settingsSlots_[handle->slot] = nullptr;
    delete handle->accumulator;
    delete handle;
}

void ParticleManager::removeAllParticleSettings()
{
    // Ends because each removal unlinks the current head.
    while (settings_ != nullptr)
        removeParticleSettings(settings_);
    settingsCount_ = 0;
}

ParticleEmitterHandle ParticleManager::addEmitter(const ParticleEmitterSettings& settings)
{
    auto* e = new InternalEmitterSettingsDesc;
    e->settings = settings;
    e->delayLeft = settings.initialDelay;
    e->cyclesLeft = settings.loopCount;
    e->slot = takeEmitterSlot(e);
    e->next = emitters_;
    emitters_ = e;
    ++emitterCount_;
    return e;
}

void ParticleManager::updateEmitter(ParticleEmitterHandle handle, const ParticleEmitterSettings& settings)
{
    if (handle == nullptr)
        return;
    // The stage flag was set by copyRecord() and is not expected in the caller's settings, so it
    // is carried over. The running delay, cycle count and carry are also left as they are.
    const u8 stageDriven = handle->settings.flags & ParticleEmitterStageDriven;
    handle->settings = settings;
    handle->settings.flags |= stageDriven;
}

void ParticleManager::removeEmitter(ParticleEmitterHandle handle)
{
    InternalEmitterSettingsDesc** link = &emitters_;
    while (*link != nullptr && *link != handle)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = handle->next;
    --emitterCount_;
    // step() returns early when no emitter is active and no particle lives, so the count has to
    // follow an active emitter that is removed.
    if (handle->active)
        --activeEmitters_;
    // Particles it made go with it, and stages stop emitting through it.
    for (u32 i = 0; pool_ != nullptr && i < maxNumParticles_; ++i) {
        if (pool_[i].stage >= 0 && pool_[i].emitter == handle->slot)
            killSlot(pool_[i]);
    }
    for (InternalParticleSettingsDesc* s = settings_; s != nullptr; s = s->next) {
        for (ParticleStageSettings& stage : s->stages) {
            if (stage.emitter == handle)
                stage.emitter = nullptr;
        }
    }
    emitterSlots_[handle->slot] = nullptr;
    delete handle;
}

void ParticleManager::removeAllEmitters()
{
    while (emitters_ != nullptr)
        removeEmitter(emitters_);
    emitterCount_ = 0;
    activeEmitters_ = 0;
}

void ParticleManager::setEmitterOrientation(ParticleEmitterHandle handle, const FastOri& ori)
{
    if (handle != nullptr)
        handle->emitterOri = ori;
}

void ParticleManager::setEmitterPosition(ParticleEmitterHandle e, const Triple& p)
{
    if (e == nullptr)
        return;
    const ParticleEmitterSettings& es = e->settings;
    Triple q = p;
    if ((es.flags & ParticleEmitterOffset) != 0)
        q.add(Rotated(es.offset, (es.flags & ParticleEmitterOffsetWorld) != 0 ? systemOri_ : e->emitterOri));
    e->worldPosition = q;
    // The system centre follows emitters placed from outside. A stage-driven emitter is placed
    // from inside the particle loop of step(), where a recentre would shift the pool in the middle
    // of the walk.
    if (runMode() == RunModeOperating && (es.flags & ParticleEmitterStageDriven) == 0)
        recentre(q);
    InternalParticleSettingsDesc* s = es.particleSettings;
    if (s == nullptr || s->accumulator == nullptr)
        return;
    // The fields belong to the settings, not to the emitter. Emitters that share settings share
    // them too, and the one positioned last decides where the fields are.
    for (u32 i = 0; i < s->numForceFields; ++i) {
        if (s->fields[i] == nullptr)
            continue;
        ParticleForceFieldSettings& f = s->fieldSettings[i];
        if ((f.flags & ParticleFieldOffsetGiven) != 0) {
            // A field with its own offset starts from p, before the emitter's offset is added; one
            // without sits at the emitter's final position q.
            f.worldPosition = p;
            f.worldPosition.add(
                Rotated(f.offset, (f.flags & ParticleFieldOffsetWorld) != 0 ? systemOri_ : e->emitterOri));
        } else {
            f.worldPosition = q;
        }
        const Triple dir =
            Rotated(f.direction, (f.flags & ParticleFieldDirectionWorld) != 0 ? systemOri_ : e->emitterOri);
        // Direction first, since updateField() computes the plane offset from the direction the
        // field already holds.
        s->accumulator->setFieldDirection(s->fields[i], dir);
        s->accumulator->updateField(s->fields[i], f);
    }
}

void ParticleManager::setEmitterDirection(ParticleEmitterHandle e, const Triple& direction)
{
    // A direction too short to normalize is ignored and the previous one kept.
    if (e == nullptr || direction.lengthSquared() <= 1e-24)
        return;
    Triple d = direction;
    d.normalize();
    // Stored as the turn that takes the y axis to d. emit() builds its cone around y and then
    // applies this turn.
    e->directionOri.setToVectorRotation(Triple::yUnitVector(), d);
}

Triple ParticleManager::emitterDirection(ParticleEmitterHandle e) const
{
    // Does not check the handle, which must not be null.
    return Rotated(e->direction, e->directionOri);
}

namespace {

// Whole particles of a count of at least one, at most what a count of particles can hold.
u32 WholeParticles(double count)
{
    // Caps before the cast, as converting a double outside the range of u32 is undefined: 2.9
    // gives 2 and 1e12 gives 4294967295.
    return count >= 4294967295.0 ? 4294967295u : static_cast<u32>(count);
}

}  // namespace

void ParticleManager::emitParticles(ParticleEmitterHandle handle, u32 count)
{
    if (handle != nullptr)
        emit(handle, count, 1.0, 1.0, 0xFF9BFFFF);
}

void ParticleManager::startEmitter(ParticleEmitterHandle e, const Triple* cageCentre)
{
    if (e == nullptr)
        return;
    // Counts just the change to active, so starting an emitter twice does not leave
    // activeEmitters_ too high after one stop.
    if (!e->active) {
        e->active = true;
        ++activeEmitters_;
    }
    // With no live particles the centre can jump to the emitter without shifting anything, and the
    // first offsets start small.
    if (liveCount_ == 0)
        recentre(e->worldPosition);
    if (cageCentre != nullptr)
        buildCage(*cageCentre);
}

void ParticleManager::stopEmitter(ParticleEmitterHandle e)
{
    if (e == nullptr || !e->active)
        return;
    e->active = false;
    --activeEmitters_;
}

// Ends one run of the emission limit and either waits for the next or stops. With cyclesLeft at 2
// the emitter repeats twice and stops at the third end, so it runs three cycles. A negative count
// is not lowered and repeats without end.
void ParticleManager::endEmitterCycle(ParticleEmitterHandle e)
{
    if (e == nullptr || !e->active)
        return;
    if (e->cyclesLeft != 0) {
        if (e->cyclesLeft > 0)
            --e->cyclesLeft;
        const ParticleEmitterSettings& es = e->settings;
        e->delayLeft = es.loopDelayRandomAdd > 0.0f
                           ? static_cast<float>(es.loopDelay + Random() * es.loopDelayRandomAdd)
                           : es.loopDelay;
    } else {
        e->active = false;
        --activeEmitters_;
        e->delayLeft = 0.0f;
    }
    // The emission limit applies per cycle, so the count starts over.
    e->emitted = 0;
}

// ---- emission and step

bool ParticleManager::takeSlot(u32* slot)
{
    if (pool_ == nullptr || maxNumParticles_ == 0)
        return false;
    const bool reuse = overwrite_ && liveCount_ >= maxNumParticles_;
    // The search begins after the slot taken last and wraps once round the pool, so a free slot
    // usually turns up early. In a pool of 1024 with 1023 taken last, it starts at 0.
    u32 i = lastAllocated_;
    for (u32 n = 0; n < maxNumParticles_; ++n) {
        i = i + 1 >= maxNumParticles_ ? 0 : i + 1;
        Particle& p = pool_[i];
        bool take = false;
        // Overwriting starts when the pool is full. A slot then qualifies if its current
        // particle's settings allow it, and liveCount_ stays the same because one particle
        // replaces another. If none qualifies, the call fails.
        if (!reuse) {
            take = p.stage < 0;
        } else {
            const InternalParticleSettingsDesc* s = settingsSlots_[p.settings];
            take = s != nullptr && (s->flags & ParticleOverwritable) != 0;
        }
        if (take) {
            if (!reuse)
                ++liveCount_;
            p.stage = 0;
            lastAllocated_ = i;
            *slot = i;
            return true;
        }
    }
    return false;
}

void ParticleManager::killSlot(Particle& p)
{
    // Expects a live particle: liveCount_ is lowered without a check, so callers test the stage
    // first.
    p.stage = -1;
    p.stepsLeft = 0;
    --liveCount_;
}

// Enters the next stage; from -1 that is stage 0, which is how emit() and persistent particles
// start. Callers make sure the current stage is not the last, since the new index is used
// unchecked.
void ParticleManager::advanceStage(Particle& p, const InternalParticleSettingsDesc& s)
{
    p.stage = static_cast<s8>(p.stage + 1);
    const ParticleStageSettings& t = s.stages[p.stage];
    const double mass = static_cast<double>(p.mass) * t.massScaleFromLastStage;
    // Stays within the byte: 200 scaled by 2 is held at 255, and a negative result becomes 0,
    // which step() treats as massless.
    p.mass = mass >= 255.0 ? 255 : mass <= 0.0 ? 0 : static_cast<u8>(static_cast<u32>(mass));
    p.color = ParticleBlendColor(t.color, p.color, t.alpha);
    p.stageStartColor = p.color;
    // With this flag the spin was chosen once in emit() and must survive stage changes.
    if ((s.flags & ParticleKeepInitialSpinRate) == 0) {
        double r;
        if (t.spinRateRandomAdd > 0.0) {
            r = (t.spinRate + Random() * t.spinRateRandomAdd) / 30.0;
            if ((t.flags & ParticleStageRandomSpinDirection) != 0 && LxRandom::getRandomInRange12(2) != 0)
                r = -r;
        } else {
            r = t.spinRate / 30.0;
        }
        // The rate is in degrees per second, stored as units per step: 90 gives 3 degrees a step,
        // or 34 units. Positive rates under about 2.64 degrees a second round down to no spin.
        p.spin = ParticleRotationUnits(r);
    }
    p.emissionCarry = 0.0f;
    // Seconds become steps: a duration of 1.5 gives 45, and a random add of 0.5 puts 0 to 15 more
    // on top.
    u32 n = static_cast<u32>(static_cast<s64>(30.0 * t.duration));
    if (t.durationRandomAdd > 0.0)
        n += RoundToU32(Random() * static_cast<double>(static_cast<s64>(30.0 * t.durationRandomAdd)));
    p.stageLength = p.stepsLeft = static_cast<u16>(n);
    // A stage of no length still lasts one step, because step() lowers stepsLeft at its end and 0
    // would wrap to 65535. stageLength keeps the 0, which tells writeQuads() not to divide by it.
    if (p.stepsLeft == 0)
        p.stepsLeft = 1;
    p.bouncesLeft = t.numBounce;
    if (t.numBounceRandomAdd != 0)
        p.bouncesLeft = static_cast<u8>(t.numBounce + RoundToU32(Random() * t.numBounceRandomAdd));
    // From 2 up, randIndex picks among that many frames: minIndex 4 and randIndex 3 give 4, 5 or
    // 6. A value of 1 keeps the current frame, and 0 jumps to maxIndex.
    if (t.randIndex >= 2)
        p.frame = static_cast<s8>(t.minIndex + static_cast<int>(std::floor(Random() * t.randIndex)));
    else if (t.randIndex != 1)
        p.frame = t.maxIndex;
}

// Fills up to count slots, fewer if the pool runs out. speedScale multiplies the launch speed,
// while sizeScale and colour count if the settings inherit them; stage emitters use the three to
// pass on the parent's speed, size and colour.
void ParticleManager::emit(InternalEmitterSettingsDesc* e, u32 count, double speedScale, double sizeScale, u32 colour)
{
    InternalParticleSettingsDesc* s = e->settings.particleSettings;
    if (s == nullptr || count == 0)
        return;
    const ParticleEmitterSettings& es = e->settings;
    const bool randomMass = s->massRandomAdd > 1e-12;
    const bool cone = std::fabs(es.coneHalfAngle) > 1e-12 || std::fabs(es.coneHalfAngleRandomAdd) > 1e-12;
    const bool randomSpeed = speedScale * es.particleSpeedRandomAdd > 1e-12;
    const bool randomColour = (s->flags & ParticleInheritColor) == 0 && s->numRgbaChoices > 1;
    const bool randomSize = s->initQuadSizeRandomAdd > 1e-12;
    // count is at least 1 here, so the division is defined. Four particles give sectors of 90
    // degrees, and eight or more give 45.
    const u32 ring = count < 8 ? count : 8;
    const double sector = 360.0 / ring;
    const bool shaped = (es.flags & ParticleEmitterShapeDirection) != 0;
    FastOri shapeOri = FastOri::identity();
    if (shaped) {
        const Triple dir = Rotated(es.shapeDirection,
                                   (es.flags & ParticleEmitterShapeDirectionWorld) != 0 ? systemOri_ : e->emitterOri);
        shapeOri.setToVectorRotation(up_, dir);
    }
    const ParticleStageSettings& first = s->stages[0];
    for (u32 i = 0; i < count; ++i) {
        u32 slot = 0;
        // If one particle finds no slot, the rest of the batch would not either, so the loop ends.
        if (!takeSlot(&slot))
            return;
        Particle& p = pool_[slot];
        bool clamped = false;
        p.mass = MassByte(randomMass ? s->mass + Random() * s->massRandomAdd : s->mass, &clamped);
        // Logged once per settings descriptor; otherwise a heavy setting would write a line for
        // each particle.
        if (clamped && !s->massClampLogged) {
            s->massClampLogged = true;
            ZLOG(sLog, 2, u"particle mass %f does not fit its byte; kept at 255/256\n", static_cast<double>(s->mass));
        }
        Triple pos;
        pos.setToDifference(e->worldPosition, centre_);
        Triple offset(0, 0, 0);
        const bool surface = (es.flags & ParticleEmitterSurfaceOnly) != 0;
        if (es.emitterShape == ParticleShapeSphere || es.emitterShape == ParticleShapeCylinder) {
            const double theta = es.angleRange[0] + Random() * (es.angleRange[1] - es.angleRange[0]);
            const double h = es.heightRange[0] + Random() * (es.heightRange[1] - es.heightRange[0]);
            if (es.emitterShape == ParticleShapeSphere) {
                // For a sphere, h is the height on a unit ball and the ring there has radius
                // sqrt(1 - h * h): 0.6 gives 0.8. fmax guards the root when h lies beyond 1. For a
                // cylinder, h is a plain distance along z.
                const double ring2 = MathSqrt(std::fmax(0.0, 1.0 - h * h));
                offset.set(MathCos(theta) * ring2, MathSin(theta) * ring2, h);
                // The distance is drawn evenly along the radius, so a filled sphere is denser
                // toward its middle.
                offset.scale(surface ? es.radius : Random() * es.radius);
            } else {
                const double rho = surface ? es.radius : Random() * es.radius;
                offset.set(rho * MathCos(theta), rho * MathSin(theta), h);
            }
        } else if (es.emitterShape == ParticleShapeBox) {
            const Triple b =
                Rotated(es.boxSize, (es.flags & ParticleEmitterBoxSizeWorld) != 0 ? systemOri_ : e->emitterOri);
            offset.setX((Random() - 0.5) * b.x());
            offset.setY((Random() - 0.5) * b.y());
            offset.setZ((Random() - 0.5) * b.z());
            // Starts from a point inside the box and pushes one axis out to a face. The six faces
            // are equally likely whatever their area.
            if (surface) {
                switch (LxRandom::getRandomInRange12(6)) {
                case 0: offset.setX(b.x() / 2); break;
                case 1: offset.setX(-b.x() / 2); break;
                case 2: offset.setY(b.y() / 2); break;
                case 3: offset.setY(-b.y() / 2); break;
                case 4: offset.setZ(b.z() / 2); break;
                default: offset.setZ(-b.z() / 2); break;
                }
            }
        }
        // Other shape values emit from the emitter's position itself.
        if (es.emitterShape >= ParticleShapeSphere && es.emitterShape <= ParticleShapeBox) {
            if (shaped)
                offset = Rotated(offset, shapeOri);
            pos.add(offset);
        }
        FromTriple(pos, p.position);

        double speed = speedScale * es.particleInitSpeed;
        if (randomSpeed)
            speed += Random() * speedScale * es.particleSpeedRandomAdd;
        Triple d(0, 0, 0);
        // Without speed or direction the particle starts with the base velocity alone.
        if (std::fabs(speed) >= 1e-12 && e->direction.lengthSquared() >= 1e-24) {
            if (cone) {
                const double polar = (es.coneHalfAngle + Random() * es.coneHalfAngleRandomAdd) * Pi / 180.0;
                const u32 k = i % ring;
                const double azimuth = (k * sector + (k + 1) * sector * Random()) * Pi / 180.0;
                // The cone opens around the y axis, so a polar angle of 0 gives (0, 1, 0). The
                // rotation below turns that axis to the emitter's direction.
                d.set(MathSin(polar) * MathCos(azimuth), MathCos(polar), MathSin(polar) * MathSin(azimuth));
            } else {
                d = e->direction;
            }
            d = Rotated(d, e->directionOri);
            d.scale(speed);
        }
        d.add(baseVelocity_);
        FromTriple(d, p.velocity);

        // takeSlot() set the stage to 0 to claim the slot. It goes back to -1 so that
        // advanceStage() at the end enters stage 0.
        p.stage = -1;
        p.emitter = e->slot;
        p.settings = s->slot;
        double size = s->initQuadSize;
        if (randomSize) {
            const double half = s->initQuadSizeRandomAdd * 0.5;
            double r = Random() * s->initQuadSizeRandomAdd;
            // Each further draw replaces the size when it lies closer to the middle, so more draws
            // give a narrower spread. With a random add of 1, draws of 0.9 and 0.4 keep 0.4.
            for (u32 k = 0; k < s->quadSizeBellCurve; ++k) {
                const double r2 = Random() * s->initQuadSizeRandomAdd;
                if (std::fabs(r2 - half) < std::fabs(r - half))
                    r = r2;
            }
            size += r;
        }
        if ((s->flags & ParticleNoInheritSize) == 0)
            size *= sizeScale;
        p.size = static_cast<float>(size);
        p.rotation = s->initRotationRandomAdd > 0.0f
                         ? ParticleRotationUnits(s->initRotation + Random() * s->initRotationRandomAdd)
                         : ParticleRotationUnits(s->initRotation);
        if ((s->flags & ParticleKeepInitialSpinRate) != 0) {
            double r;
            if (first.spinRateRandomAdd > 0.0) {
                r = (first.spinRate + Random() * first.spinRateRandomAdd) / 30.0;
                if ((first.flags & ParticleStageRandomSpinDirection) != 0 && LxRandom::getRandomInRange12(2) != 0)
                    r = -r;
            } else {
                r = first.spinRate / 30.0;
            }
            p.spin = ParticleRotationUnits(r);
        }
        // The index is rounded, so the end colours come half as often as inner ones. With three
        // choices, below 0.5 gives the first, 0.5 up to 1.5 the second, and the rest the third.
        if (randomColour)
            p.color = s->rgbaChoices[RoundToU32(Random() * (s->numRgbaChoices - 1))];
        else if ((s->flags & ParticleInheritColor) != 0)
            p.color = colour;
        else
            p.color = s->rgbaChoices[0];
        p.frameCarry = 0.0f;
        p.frame = (first.flags & ParticleStageIndexPlayReverse) != 0 ? first.maxIndex : first.minIndex;
        // Has to come last, as it scales the mass, blends the colour and may keep the frame set
        // above.
        advanceStage(p, *s);
    }
}

// Moves the origin the pool is stored against and shifts positions the other way, so particles
// stay put in the world. With the centre going from x 10 to 12, a position of 5 becomes 3 and
// still means 15.
void ParticleManager::recentre(const Triple& c)
{
    // Moves of under 0.01 are ignored, which spares a walk over the pool.
    if (Triple::distanceSquared(centre_, c) < 0.0001)
        return;
    const float dx = static_cast<float>(centre_.x() - c.x());
    const float dy = static_cast<float>(centre_.y() - c.y());
    const float dz = static_cast<float>(centre_.z() - c.z());
    largestDistance_ = 0.0;
    for (u32 i = 0; pool_ != nullptr && i < maxNumParticles_; ++i) {
        Particle& p = pool_[i];
        if (p.stage < 0)
            continue;
        const InternalEmitterSettingsDesc* e = p.emitter < emitterSlots_.size() ? emitterSlots_[p.emitter] : nullptr;
        // Particles of an emitter with this flag are not shifted, so they travel along with the
        // centre.
        if (e == nullptr || (e->settings.flags & ParticleEmitterNoTrailBehind) == 0) {
            p.position[0] += dx;
            p.position[1] += dy;
            p.position[2] += dz;
        }
        const double d = ToTriple(p.position).length();
        if (d > largestDistance_)
            largestDistance_ = d;
    }
    centre_ = c;
}

// Lends the stage's emitter to one particle: places it there, aims it along the velocity and
// emits. Many particles can share the emitter, so the fraction left over is kept in the particle.
void ParticleManager::runStageEmitter(Particle& p, const ParticleStageSettings& stage, const Triple& w)
{
    InternalEmitterSettingsDesc* e = stage.emitter;
    if (e == nullptr)
        return;
    setEmitterPosition(e, w);
    double speed = 1.0;
    // With ParticleNoInheritVelocity in the child settings, the speed factor stays 1 and the
    // emitter keeps its direction.
    const InternalParticleSettingsDesc* es = e->settings.particleSettings;
    if (es == nullptr || (es->flags & ParticleNoInheritVelocity) == 0) {
        const Triple v = ToTriple(p.velocity);
        speed = v.length();
        if (speed > 1e-12)
            setEmitterDirection(e, v);
    }
    const double total = e->settings.particlesPerFrame + p.emissionCarry;
    // A rate that is not a finite number emits nothing and carries nothing.
    if (!std::isfinite(total)) {
        p.emissionCarry = 0.0f;
        return;
    }
    // Whole particles are emitted and the fraction waits: at 0.4 a step the carry goes 0.4, 0.8,
    // and then 1.2 emits one and leaves 0.2.
    const double n = std::trunc(total);
    p.emissionCarry = static_cast<float>(total - n);
    if (n >= 1.0)
        emit(e, WholeParticles(n), speed, p.size, p.color);
}

void ParticleManager::step()
{
    // visible_ comes from the distance test in render(), so a system that is too far away stands
    // still, emitters included, instead of merely not being drawn.
    if (!visible_ || (activeEmitters_ == 0 && liveCount_ == 0))
        return;
    for (InternalEmitterSettingsDesc* e = emitters_; e != nullptr;) {
        InternalEmitterSettingsDesc* next = e->next;
        if (e->active) {
            if (e->delayLeft > 0.0f) {
                // The delay is in seconds, so each step takes off a thirtieth. Nothing is emitted
                // or carried while it runs.
                e->delayLeft -= static_cast<float>(1.0 / 30.0);
            } else {
                e->carry += static_cast<float>(e->settings.particlesPerFrame);
                // A rate that is not a finite number emits nothing and carries nothing.
                if (!std::isfinite(e->carry))
                    e->carry = 0.0f;
                // The clamp comes before the cast, as converting a float outside the integer's
                // range is undefined. The fraction stays in the carry, so a rate of 2.5 emits 2
                // and 3 in turn.
                const s64 n = static_cast<s64>(std::clamp(e->carry, -2147483648.0f, 2147483648.0f));
                if (n > 0) {
                    emit(e, static_cast<u32>(n), 1.0, 1.0, 0xFFFFFFFF);
                    e->emitted += static_cast<u32>(n);
                    // Tested after the whole batch, so a cycle can pass its limit: a limit of 10
                    // at 4 a step ends at 12. The count is of particles asked for, even if the
                    // pool had no room.
                    if (e->settings.particleEmissionLimit != 0 && e->emitted >= e->settings.particleEmissionLimit)
                        endEmitterCycle(e);
                }
                e->carry -= static_cast<float>(n);
            }
        }
        e = next;
    }
    if (liveCount_ == 0 || pool_ == nullptr)
        return;
    if (template_)
        return;
    largestDistance_ = 0.0;
    Triple sum(0, 0, 0);
    u32 count = 0;
    // Stage emitters may fill slots during this walk. New particles in higher slots are stepped in
    // this same pass, those in lower slots in the next call.
    for (u32 i = 0; i < maxNumParticles_; ++i) {
        Particle& p = pool_[i];
        if (p.stage < 0)
            continue;
        const InternalParticleSettingsDesc* s = settingsSlots_[p.settings];
        // The steps ran out at the end of the previous call. The particle now moves to its next
        // stage, starts over at stage 0 if persistent, or dies.
        if (p.stepsLeft == 0) {
            if ((s->stages[p.stage].flags & ParticleStageLast) == 0) {
                advanceStage(p, *s);
            } else if ((s->flags & ParticlePersistent) != 0) {
                p.stage = -1;
                advanceStage(p, *s);
            } else {
                killSlot(p);
                continue;
            }
        }
        Triple w;
        w.setToSum(ToTriple(p.position), centre_);
        // Runs before the move, so the children appear where the particle was last drawn.
        if (s->stages[p.stage].emitter != nullptr)
            runStageEmitter(p, s->stages[p.stage], w);
        for (int k = 0; k < 3; ++k)
            p.position[k] += p.velocity[k] * StepFloat;
        if (tester_ != nullptr && (s->flags & ParticleDisableCollision) == 0) {
            w.setToSum(ToTriple(p.position), centre_);
            if (tester_->isInside(w)) {
                // A particle with no bounces left dies on contact.
                if (p.bouncesLeft == 0) {
                    killSlot(p);
                    continue;
                }
                --p.bouncesLeft;
                Triple v = ToTriple(p.velocity);
                tester_->reflect(&w, &v);
                FromTriple(v, p.velocity);
                // A bounce also ends the stage, or the particle if this was the last one.
                // advanceStage() sets a fresh bounce count, and the new stage's emitter starts
                // from the point moved to the plane.
                if ((s->flags & ParticleBounceStageChange) != 0) {
                    if ((s->stages[p.stage].flags & ParticleStageLast) != 0) {
                        killSlot(p);
                        continue;
                    }
                    advanceStage(p, *s);
                    if (s->stages[p.stage].emitter != nullptr)
                        runStageEmitter(p, s->stages[p.stage], w);
                }
                // reflect() worked on the world position, so the corrected point has to be stored
                // relative to the centre again.
                Triple rel;
                rel.setToDifference(w, centre_);
                FromTriple(rel, p.position);
            }
        }
        const double d = ToTriple(p.position).length();
        if (d > largestDistance_) {
            // Particles more than 500 from the centre are dropped. Testing inside this branch
            // misses none, because largestDistance_ itself does not pass 500 in this loop.
            if (d > 500.0) {
                killSlot(p);
                continue;
            }
            largestDistance_ = d;
        }
        ++count;
        sum.add(w);
        const ParticleStageSettings& t = s->stages[p.stage];
        Triple v = ToTriple(p.velocity);
        // Friction works per step, not per second: 0.1 leaves nine tenths of the velocity after
        // each step.
        const double f = 1.0 - t.airFriction;
        if (f != 1.0)
            v.scale(f);
        // A mass of 0 skips the forces, which would divide by it, and the speed limit as well.
        if (p.mass != 0) {
            const double mass = p.mass / 256.0;
            Triple force = externalForce_;
            if ((s->flags & ParticleNormalGravity) != 0)
                force.addScaled(up_, -9.8 * mass);
            if ((s->flags & ParticleInverseGravity) != 0)
                force.addScaled(up_, 9.8 * mass);
            if (s->accumulator != nullptr)
                force.add(s->accumulator->forceAt(w));
            // Gravity was multiplied by the mass above, so dividing here gives 9.8 for heavy and
            // light particles alike. External and field forces were not, so they move light
            // particles more.
            v.addScaled(force, (1.0 / mass) * (1.0 / 30.0));
            if (s->speedLimit > 0.0f && v.lengthSquared() > static_cast<double>(s->speedLimit) * s->speedLimit) {
                v.normalize();
                v.scale(s->speedLimit);
            }
        }
        FromTriple(v, p.velocity);
        if ((t.flags & ParticleStageGrowthRateSubtract) != 0) {
            p.size = static_cast<float>(p.size - t.growthRate);
            // The floor keeps a shrinking particle from reaching zero or turning negative.
            if (p.size < 0.01f)
                p.size = 0.01f;
        } else {
            p.size = static_cast<float>(p.size + t.growthRate);
        }
        // Tinting mixes into the current colour and so builds up step by step. The timed change
        // below mixes from the colour at the stage's start, which makes it even.
        if ((t.flags & ParticleStageTintEveryStep) != 0) {
            p.color = ParticleBlendColor(t.color, p.color, t.alpha);
        } else if (t.colorTransDuration != 0) {
            // Steps since the stage began: at 5 of 10 the weight is 127 out of 256, and from 10 on
            // the target colour is taken whole. For a stage of no length the subtraction wraps to
            // a huge value, which also gives the target.
            const u32 e = static_cast<u32>(p.stageLength - p.stepsLeft);
            if (e < t.colorTransDuration)
                p.color = ParticleBlendColor(t.color, p.stageStartColor, e * 255 / t.colorTransDuration);
            else
                p.color = t.color;
        }
        // The mask wraps at a full turn. Backward spin is stored as a large forward one and comes
        // out right through it.
        p.rotation = static_cast<u16>((p.rotation + p.spin) & 4095u);
        if (t.minIndex < t.maxIndex) {
            const float total = s->indexPlaySpeed + p.frameCarry;
            // The play speed is in frames per step; at 0.25 the frame changes on every fourth
            // step. Running past an end jumps to the other end and drops the excess.
            const int n = static_cast<int>(total);
            p.frameCarry = total - static_cast<float>(n);
            int frame = p.frame;
            if ((t.flags & ParticleStageIndexPlayReverse) == 0) {
                frame += n;
                if (frame > t.maxIndex)
                    frame = t.minIndex;
            } else {
                frame -= n;
                if (frame < t.minIndex)
                    frame = t.maxIndex;
            }
            p.frame = static_cast<s8>(frame);
        }
        --p.stepsLeft;
    }
    if (count != 0) {
        Triple mean = sum;
        mean.divide(static_cast<double>(count));
        // Offsets are floats and lose precision as they grow, so the centre moves to the mean once
        // the particles have drifted more than 100 away from it.
        if (Triple::distanceSquared(mean, centre_) > 100.0 * 100.0)
            recentre(mean);
    }
}

Triple ParticleManager::worldPosition(u32 slot) const
{
    Triple w;
    // slot is used unchecked: it must lie below the pool size, and the pool must exist.
    w.setToSum(ToTriple(pool_[slot].position), centre_);
    return w;
}

// ---- collision cage

void ParticleManager::cageDirections(const Triple& upIn, u32 count, Triple* out)
{
    Triple up = upIn;
    if (up.lengthSquared() < 1e-24)
        up.set(0, 1, 0);
    up.normalize();
    const Triple ref = up.y() < 0.75 ? Triple(0, 1, 0) : Triple(1, 0, 0);
    Triple t1, t2;
    t1.setToCrossProduct(up, ref);
    t1.normalize();
    t2.setToCrossProduct(t1, up);
    for (u32 i = 0; i < count; ++i) {
        Triple d;
        if (i == 0) {
            d.setToScaled(up, -1.0);
        } else if (i == 1) {
            d = up;
        } else if (i < 8) {
            // Up to six probes share a full circle. With 20 probes the angles are 0, 60, 120 and
            // so on; with 5 there are three, at 0, 120 and 240.
            const int m = count < 9 ? static_cast<int>(count) - 2 : 6;
            const int angle = (360 * static_cast<int>(i) - 720) / m;
            d = RotateAbout(Triple(1, 0, 0), up, angle);
        } else {
            // The remaining directions come from hashes of the index alone, so the same count and
            // up vector give the same cage again. z lies from 0 to just under 1, which keeps them
            // on the up side, and even steps in z spread them evenly over that half sphere.
            const u32 a = i ^ 0xB7E5u, b = i ^ 0x16FCAu;
            const u32 h1 = PhongHash(4, &a) & 0x7FFF;
            const u32 h2 = PhongHash(4, &b) & 0x7FFF;
            const double z = h1 / 32768.0;
            const double phi = h2 * 2.0 * Pi / 32768.0;
            const double side = MathSqrt(1.0 - z * z);
            d.setToScaled(up, z);
            d.addScaled(t1, side * MathSin(phi));
            d.addScaled(t2, side * MathCos(phi));
        }
        out[i] = d;
    }
}

void ParticleManager::buildCage(const Triple& c)
{
    // A tester supplied by the caller takes precedence over a generated cage. The negated
    // comparison also turns away a radius that is not a number.
    if ((tester_ != nullptr && !ownsTester_) || cageProbes_ == 0 || !(cageRadius_ > 0.0) || cageDirectory_ == nullptr)
        return;
    // Goes before the probing, so if no plane is found the old cage does not linger around another
    // place.
    deleteOwnedTester();
    auto* tester = new ParticleCollisionTester;
    std::vector<Triple> directions(cageProbes_);
    cageDirections(c, cageProbes_, directions.data());
    for (const Triple& d : directions) {
        RovivHitRecord hit;
        bool found = false;
        RovivRayCast(cageDirectory_, nullptr, c, d, &hit, &found, 0.0, 0.0, cageRadius_, 0.1);
        if (!found || !(hit.distance < cageRadius_ + 1.0))
            continue;
        Triple toCentre;
        toCentre.setToDifference(c, hit.point);
        // Keeps hits within the radius whose normal faces the centre. With a plane turned the
        // other way the centre itself would be inside, and particles would collide as soon as they
        // started.
        if (Triple::dotProduct(toCentre, hit.normal) <= 0.0 || !(hit.distance < cageRadius_))
            continue;
        tester->addPlane(hit.point, hit.normal);
    }
    const int planes = tester->planeCount();
    if (planes == 0) {
        delete tester;
        return;
    }
    tester_ = tester;
    ownsTester_ = true;
    ZLOG(sLog, 4, u"ParticleScript generates autoCollTester with %d planes (out of %d possible) with radius %.1f\n",
         planes, static_cast<int>(cageProbes_), cageRadius_);
}

// ---- drawing

float ParticleApparentSizeFade(const Triple& camera, const Triple& w, double size, float tolerance)
{
    // Fades out particles that would fill much of the view. With tolerance 1.5 and distance 10, a
    // size of 1.2 is drawn in full, 1.8 at one half and 2.4 not at all. A camera on the particle
    // gets 0, which also avoids dividing by zero.
    const double d = Triple::distance(camera, w);
    if (d < 1e-12)
        return 0.0f;
    const double r = size / (d * tolerance);
    const double f = (0.16 - r) / (0.16 - 0.08);
    return static_cast<float>(f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f);
}

namespace {

// Sine and cosine of every rotation unit, computed as the quads would compute them.
struct RotationTable
{
    RotationTable()
    {
        for (u32 r = 0; r < 4096; ++r) {
            const double angle = r * 2.0 * Pi / 4096.0;
            sine[r] = MathSin(angle);
            cosine[r] = MathCos(angle);
        }
    }
    double sine[4096];
    double cosine[4096];
};

const RotationTable& Rotations()
{
    // Built on the first call and shared afterwards. Its 4096 entries match the units of
    // ParticleRotationUnits().
    static const RotationTable table;
    return table;
}

u32 ScaleByte(u32 colour, int shift, float f)
{
    const u32 c = (colour >> shift) & 0xFF;
    return (static_cast<u32>(static_cast<float>(c) * f) & 0xFF) << shift;
}

}  // namespace

// Writes four vertices for each visible particle of one pass and returns the number of quads; out
// needs room for 4 * capacity vertices. Particles beyond the capacity are left out of this frame.
u32 ParticleManager::writeQuads(bool additive, ParticleVertex* out, u32 capacity, const Triple& cameraPosition,
                                const FastOri& cameraOri)
{
    Triple camRight, camUp, camBack;
    cameraOri.rightUpBackward(&camRight, &camUp, &camBack);
    const bool premultiplied = additive && blendMode_ == ParticleBlendPremultiplied;
    const RotationTable& rotations = Rotations();
    u32 quads = 0;
    for (u32 i = 0; i < maxNumParticles_ && quads < capacity; ++i) {
        const Particle& p = pool_[i];
        if (p.stage < 0)
            continue;
        const InternalParticleSettingsDesc* s = settingsSlots_[p.settings];
        const ParticleStageSettings& t = s->stages[p.stage];
        // The current stage decides the pass, so a particle can change buffers during its life.
        if (((t.flags & ParticleStageAdditiveBlend) != 0) != additive)
            continue;
        const Triple rel = ToTriple(p.position);
        Triple w;
        w.setToSum(rel, centre_);
        float f = ParticleApparentSizeFade(cameraPosition, w, p.size, fillTolerance_);
        // Fades over the stage: with 15 of 60 steps left, a quarter remains. The length test skips
        // stages of no length.
        if ((t.flags & ParticleStageFadeAlpha) != 0 && p.stageLength != 0)
            f = f * static_cast<float>(p.stepsLeft) / static_cast<float>(p.stageLength);
        if (f < 1e-12f)
            continue;
        u32 colour;
        // Premultiplied colours already contain their alpha, so all four bytes shrink together.
        // Otherwise the fade goes into the alpha byte alone.
        if (premultiplied)
            colour = ScaleByte(p.color, 0, f) | ScaleByte(p.color, 8, f) | ScaleByte(p.color, 16, f) |
                     ScaleByte(p.color, 24, f);
        else
            colour = (p.color & 0x00FFFFFF) | ScaleByte(p.color, 24, f);
        ParticleTextureCoord tc{0.0f, 1.0f, 0.0f, 1.0f};
        // A frame that is negative or past the table falls back to the whole texture.
        if (p.frame >= 0 && static_cast<u32>(p.frame) < numTexCoords_)
            tc = texCoords_[p.frame];
        Triple right = camRight, up = camUp, back = camBack;
        if ((s->flags & ParticleFacingDirection) != 0) {
            const InternalEmitterSettingsDesc* e =
                p.emitter < emitterSlots_.size() ? emitterSlots_[p.emitter] : nullptr;
            const FastOri& turn =
                (s->flags & ParticleFacingDirectionWorld) != 0 || e == nullptr ? systemOri_ : e->emitterOri;
            FastOri facing;
            facing.setToVectorRotation(up_, Rotated(s->facingDirection, turn));
            facing.rightUpBackward(&right, &up, &back);
        }
        Triple a, b;
        double sine = 0.0, cosine = 1.0;
        if ((s->flags & ParticleAlignToVelocity) != 0) {
            const Triple v = ToTriple(p.velocity);
            // A particle at rest has no direction to align to and is not drawn.
            if (v.lengthSquared() < 1e-24)
                continue;
            b.setToNormalized(v);
            a.setToCrossProduct(v, back);
            // Seen straight along its velocity, the quad would have no width, so it is skipped.
            if (a.lengthSquared() < 1e-24)
                continue;
            a.normalize();
            if ((s->flags & ParticleSplitTexture) != 0) {
                // Picks one of four strips of the texture. For u from 0 to 1: slower than 2.0
                // takes 0.75 to 1, movement nearly along up_ takes 0.25 to 0.5, and the rest take
                // 0.5 to 0.75 or 0 to 0.25 depending on which side faces the viewer.
                const float uA = (3 * tc.u0 + tc.u1) / 4, uM = (tc.u0 + tc.u1) / 2, uB = (tc.u0 + 3 * tc.u1) / 4;
                Triple side;
                side.setToCrossProduct(b, up_);
                const double l = side.length();
                if (v.length() < 2.0)
                    tc.u0 = uB;
                else if (-0.2 < l && l < 0.2) {
                    tc.u0 = uA;
                    tc.u1 = uM;
                } else if (Triple::dotProduct(side, back) < 0.0) {
                    tc.u0 = uM;
                    tc.u1 = uB;
                } else {
                    tc.u1 = uA;
                }
            }
        } else {
            a = right;
            b = up;
            sine = rotations.sine[p.rotation & 4095u];
            cosine = rotations.cosine[p.rotation & 4095u];
        }
        ParticleVertex* v = out + 4 * quads;
        for (int k = 0; k < 4; ++k) {
            // Corners run from (-1, -1) over (1, -1) and (-1, 1) to (1, 1), which the index
            // pattern of buildBuffer() relies on. size is half an edge, so a quad is 2 * size
            // wide.
            const double ca = (k & 1) != 0 ? 1.0 : -1.0;
            const double cb = k >= 2 ? 1.0 : -1.0;
            const double alpha = ca * cosine - cb * sine;
            const double beta = ca * sine + cb * cosine;
            // Stays relative to the centre, since render() puts centre_ into the transform.
            v[k].x = static_cast<float>(rel.x() + p.size * (alpha * a.x() + beta * b.x()));
            v[k].y = static_cast<float>(rel.y() + p.size * (alpha * a.y() + beta * b.y()));
            v[k].z = static_cast<float>(rel.z() + p.size * (alpha * a.z() + beta * b.z()));
            v[k].color = colour;
            v[k].u = (k & 1) != 0 ? tc.u1 : tc.u0;
            v[k].v = k >= 2 ? tc.v1 : tc.v0;
        }
        ++quads;
    }
    return quads;
}

void ParticleManager::render()
{
    if (cullRecord_ != nullptr) {
        // Passes the bounds of the last step to the culling record and reads its distance back.
        // Beyond 500 nothing is drawn and step() pauses too, until a later render() finds the
        // system near enough.
        cullRecord_->centre = centre_;
        cullRecord_->radius = largestDistance_;
        visible_ = !(cullRecord_->distance > 500.0);
        if (!visible_)
            return;
    }
    PixRenderer* renderer = renderSettings_.rendererHandle;
    if (!hasRenderSettings_ || renderer == nullptr || liveCount_ == 0 || pool_ == nullptr)
        return;
    Triple cameraPosition(0, 0, 0);
    FastOri cameraOri = FastOri::identity();
    // The view provider takes precedence over the renderer's own camera. The orientation starts as
    // identity in case the provider does not fill it in.
    if (renderSettings_.currentViewProvider != nullptr) {
        CameraView view{};
        view.orientation = FastOri::identity();
        renderSettings_.currentViewProvider->cameraView(view);
        cameraPosition = view.position;
        cameraOri = view.orientation;
    } else {
        renderer->cameraPosition(&cameraPosition);
        renderer->cameraOrientation(&cameraOri);
    }
    // These four values are put back at the end. Texture, transform and lighting mode are not, so
    // code that draws afterwards has to set its own.
    const bool savedCull = renderer->cullBackFaces();
    const u8 savedAlpha = renderer->alpha();
    const u32 savedColour = renderer->color();
    const int savedMode = renderer->drawMode();
    renderer->resetState();
    renderer->setLightingMode(0);
    renderer->setTransform(centre_, FastOri::identity(), 1.0);
    renderer->setCullBackFaces(backFaceCull_ != 0);
    renderer->setTexture(texture_ != nullptr ? texture_->renTexture() : nullptr);
    renderer->setAlpha(255);
    renderer->setColorRgb(255, 255, 255);
    const u32 capacity[2] = {normalCapacity_, additiveCapacity_};
    for (int b = 0; b < 2; ++b) {
        RenderBuffer& buffer = buffers_[b];
        if (buffer.vbuf == nullptr)
            continue;
        auto* out = static_cast<ParticleVertex*>(buffer.vbuf->beginUpdate());
        const u32 quads = writeQuads(b == 1, out, capacity[b], cameraPosition, cameraOri);
        buffer.vbuf->setNumVertices(static_cast<int>(4 * quads));
        buffer.vbuf->endUpdate();
        // An empty pass still ends its update above, but issues no draw call.
        if (quads == 0)
            continue;
        // The first buffer is drawn with ordinary blending, the second with the mode held in
        // blendMode_.
        renderer->setDrawMode(b == 0 ? RenDrawModeBlended : blendMode_);
        if (buffer.ibuf->numIndexes() != static_cast<int>(6 * quads)) {
            // The renderer draws only indexes below the vertex count: the used range is taken again.
            buffer.ibuf->setNumIndexes(static_cast<int>(6 * quads));
            buffer.ibuf->beginUpdate();
            buffer.ibuf->endUpdate();
        }
        renderer->drawBbuf(buffer.bbuf->asBbuf());
    }
    renderer->setDrawMode(savedMode);
    renderer->setAlpha(savedAlpha);
    renderer->setColor(savedColour);
    renderer->setCullBackFaces(savedCull);
}
