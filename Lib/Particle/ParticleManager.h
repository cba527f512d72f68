// One particle system: a fixed pool of particles, the kinds of particle with their stages, the
// emitters that make them, force fields and collision planes; stepped at 1/30 s and drawn as
// textured quads in a normal and an additive vertex buffer.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Particle/ParticleForces.h"
#include "Viewer/PixViewer.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PixRenUpdatableVbuf;
class PixRenUpdatableIbuf;
class PixRenMutableBbuf;
class PixTexAsset;
class PixWobPresenceDirectory;
// A handle is the plain address of its descriptor, so using one needs no lookup, and it names
// nothing once that descriptor is gone.
struct InternalEmitterSettingsDesc;
struct InternalParticleSettingsDesc;

using ParticleSettingsHandle = InternalParticleSettingsDesc*;
using ParticleEmitterHandle = InternalEmitterSettingsDesc*;

// The script reader fails the whole load when a particle has more stages or colours than these
// limits allow. A fifth force field is only logged and dropped, and the load goes on.
constexpr int ParticleMaxStages = 8;
constexpr int ParticleMaxColors = 8;
constexpr int ParticleMaxForceFields = 4;
// Everything counted in steps uses this rate: 2 s is 60 steps, and a step count held in a u16 ends
// at 65535, about 36 minutes.
constexpr double ParticleStepSeconds = 1.0 / 30.0;

// Particle settings flags.
constexpr u16 ParticleAlignToVelocity = 0x1;
// This bit and ParticleInverseGravity exclude each other; the script reader returns an error for a
// particle that asks for both.
constexpr u16 ParticleNormalGravity = 0x2;
constexpr u16 ParticleInverseGravity = 0x4;
constexpr u16 ParticleSplitTexture = 0x8;
constexpr u16 ParticleOverwritable = 0x10;
constexpr u16 ParticleBounceStageChange = 0x20;
constexpr u16 ParticleInheritColor = 0x40;
constexpr u16 ParticlePersistent = 0x80;
// Follows from the presence of a facing direction in the script, not from a key of its own. The
// world variant below does have its own key.
constexpr u16 ParticleFacingDirection = 0x100;
constexpr u16 ParticleFacingDirectionWorld = 0x200;
constexpr u16 ParticleKeepInitialSpinRate = 0x400;
constexpr u16 ParticleDisableCollision = 0x800;
constexpr u16 ParticleNoInheritVelocity = 0x1000;
// The highest bit in use. The flags are kept in a u16, so 0x4000 and 0x8000 are still free.
constexpr u16 ParticleNoInheritSize = 0x2000;

// Stage flags.
constexpr u8 ParticleStageLast = 0x1;
constexpr u8 ParticleStageGrowthRateSubtract = 0x2;
constexpr u8 ParticleStageAdditiveBlend = 0x4;
constexpr u8 ParticleStageTintEveryStep = 0x8;
constexpr u8 ParticleStageFadeAlpha = 0x10;
constexpr u8 ParticleStageIndexPlayReverse = 0x20;
constexpr u8 ParticleStageRandomSpinDirection = 0x40;

// Emitter flags.
constexpr u8 ParticleEmitterOffset = 0x1;
constexpr u8 ParticleEmitterOffsetWorld = 0x2;
constexpr u8 ParticleEmitterShapeDirection = 0x4;
constexpr u8 ParticleEmitterShapeDirectionWorld = 0x8;
constexpr u8 ParticleEmitterSurfaceOnly = 0x10;
constexpr u8 ParticleEmitterBoxSizeWorld = 0x20;
constexpr u8 ParticleEmitterNoTrailBehind = 0x40;
// Not read from the script's emitter table: the script reader sets it once a particle stage names
// the emitter. With this bit all eight bits of the u8 are taken, so another emitter flag needs a
// wider type here and in ParticleEmitterSettings.
constexpr u8 ParticleEmitterStageDriven = 0x80;

constexpr int ParticleShapeCone = 0;
constexpr int ParticleShapeSphere = 1;
constexpr int ParticleShapeCylinder = 2;
constexpr int ParticleShapeBox = 3;

constexpr int ParticleBlendFilter = 3;
constexpr int ParticleBlendAdditive = 5;
// The manager itself starts out additive, but the script reader sets a mode on each load and takes
// this one when the script names none.
constexpr int ParticleBlendPremultiplied = 6;

// One stage of a kind of particle; growthRate is per second here and per step in the manager.
struct ParticleStageSettings
{
    double growthRate = 0.0;
    double spinRate = 0.0;
    double massScaleFromLastStage = 1.0;
    double airFriction = 0.0;
    u32 color = 0xFFFFFFFF;
    u8 alpha = 255;
    double duration = 0.0;
    double durationRandomAdd = 0.0;
    u8 flags = 0;
    // Null for a stage that runs no emitter. The emitter named here is also flagged
    // ParticleEmitterStageDriven, so that it isn't started on its own as well.
    ParticleEmitterHandle emitter = nullptr;
    u8 numBounce = 0;
    u8 numBounceRandomAdd = 0;
    // Signed bytes. The script reader leaves all three at 0 when the texture is a single cell,
    // whatever the script says.
    s8 minIndex = 0;
    s8 maxIndex = 0;
    s8 randIndex = 0;
    double spinRateRandomAdd = 0.0;
    // Counted in steps, not seconds: 1.5 in the script is stored here as 45.
    u16 colorTransDuration = 0;
};

// One kind of particle as the particle script describes it.
struct ParticleScriptParticle
{
    float mass = 0.0f;
    float massRandomAdd = 0.0f;
    float initQuadSize = 0.0f;
    float initQuadSizeRandomAdd = 0.0f;
    // The initialiser sets only the first entry to opaque white; the other seven are 0. That
    // agrees with the default numRgbaChoices of 1, so raise the count only together with the
    // entries.
    u32 rgbaChoices[ParticleMaxColors] = {0xFFFFFFFF};
    u32 numRgbaChoices = 1;
    u16 flags = 0;
    u32 quadSizeBellCurve = 0;
    float initRotation = 0.0f;
    float initRotationRandomAdd = 0.0f;
    float indexPlaySpeed = 0.0f;
    Triple facingDirection{0, 0, 1};
    float speedLimit = 0.0f;
    // Entries of forceFields from this index on carry nothing that was asked for, so loops must
    // stop here and not at ParticleMaxForceFields.
    u32 numForceFields = 0;
    ParticleForceFieldSettings forceFields[ParticleMaxForceFields];
    ParticleStageSettings stages[ParticleMaxStages];
};

// An emitter as the particle script describes it.
struct ParticleEmitterSettings
{
    // The script reader passes both cone angles on exactly as written, whereas it converts
    // angleRange below from degrees to radians.
    double coneHalfAngle = 0.0;
    double coneHalfAngleRandomAdd = 0.0;
    double particleInitSpeed = 0.0;
    double particleSpeedRandomAdd = 0.0;
    double particlesPerFrame = 0.0;
    // Null at first for emitters from a script: they are added before the particles exist, and a
    // later updateEmitter supplies the handle.
    ParticleSettingsHandle particleSettings = nullptr;
    u32 particleEmissionLimit = 0;
    float initialDelay = 0.0f;
    float loopDelay = 0.0f;
    float loopDelayRandomAdd = 0.0f;
    s32 loopCount = 0;
    u8 flags = 0;
    Triple offset{0, 0, 0};
    s32 emitterShape = ParticleShapeCone;
    Triple shapeDirection{0, 1, 0};
    float radius = 1.0f;
    // These defaults suit a caller that fills the struct by hand. An emitter read from a script
    // without a heightRange gets -1 to 1 instead.
    float heightRange[2] = {0.0f, 0.0f};
    double angleRange[2] = {0.0, 6.283185307179586};
    Triple boxSize{1, 1, 1};
};

struct ParticleTextureCoord
{
    // The script reader puts the larger v first. With two strips, the first row has v0 = 1 and v1
    // = 0.5, so code that takes v0 for the smaller value would turn the picture over.
    float u0, u1, v0, v1;
};

// One pool slot; the memory budget counts 64 bytes a particle.
struct Particle
{
    float position[3];  // relative to the centre
    float velocity[3];  // units per second
    float size;         // half the quad's edge
    // Slot numbers stand in for pointers to save room: with two 8-byte pointers here the struct
    // would outgrow the 64 bytes the static_assert allows.
    u16 emitter;        // slot of the emitter that made it
    u16 settings;       // slot of its particle settings
    // A quarter turn is 1024. The u16 overflows at 65536, which is exactly 16 turns, so adding
    // spin past the end wraps without a visible jump.
    u16 rotation;       // 4096 units a turn
    u16 spin;
    u16 stepsLeft;
    u16 stageLength;
    u32 color;  // red low byte, alpha high byte
    // A byte at this scale reaches at most 255 / 256, just under 1; a mass of 0.5 is 128. Heavier
    // values can't be represented.
    u8 mass;    // mass x 256
    // Must stay signed, since -1 marks the free slot. Stage numbers run from 0 to
    // ParticleMaxStages - 1, which leaves ample room.
    s8 stage;   // -1: free
    u8 bouncesLeft;
    s8 frame;
    float emissionCarry;
    float frameCarry;
    u32 stageStartColor;
};
// The fields add up to 60 bytes, so four more fit. Beyond that the pool would take more memory
// than bytesPerParticle() tells callers to budget for.
static_assert(sizeof(Particle) <= 64);

struct InternalParticleSettingsDesc
{
    float mass = 0, massRandomAdd = 0, initQuadSize = 0, initQuadSizeRandomAdd = 0;
    u32 rgbaChoices[ParticleMaxColors] = {};
    u32 numRgbaChoices = 0;
    u16 flags = 0;
    u32 quadSizeBellCurve = 0;
    float initRotation = 0, initRotationRandomAdd = 0, indexPlaySpeed = 0;
    Triple facingDirection{0, 0, 1};
    float speedLimit = 0;
    u32 numForceFields = 0;
    ParticleForceFieldAccumulator* accumulator = nullptr;
    InternalParticleForceField* fields[ParticleMaxForceFields] = {};
    ParticleForceFieldSettings fieldSettings[ParticleMaxForceFields];
    ParticleStageSettings stages[ParticleMaxStages];
    // The number that particles carry in Particle::settings. It has to keep its meaning while any
    // live particle still holds it.
    u16 slot = 0;
    bool massClampLogged = false;
    InternalParticleSettingsDesc* next = nullptr;
};

struct InternalEmitterSettingsDesc
{
    // Direction, position and orientation stand beside the settings and not in them, so an update
    // of the settings brings no new values for those.
    ParticleEmitterSettings settings;
    float carry = 0;
    u32 emitted = 0;
    float delayLeft = 0;
    Triple direction{0, 1, 0};
    FastOri directionOri = FastOri::identity();
    Triple worldPosition{0, 0, 0};
    bool active = false;
    s32 cyclesLeft = 0;
    FastOri emitterOri = FastOri::identity();
    u16 slot = 0;
    InternalEmitterSettingsDesc* next = nullptr;
};

// Vertex of the particle buffers (format 49).
struct ParticleVertex
{
    float x, y, z;
    u32 color;
    float u, v;
};
// The stride is fixed by the vertex format: 12 bytes of position, 4 of colour and 8 of texture
// coordinates. A field added here would shift each vertex after the first.
static_assert(sizeof(ParticleVertex) == 24);

class ParticleManager : public RunModeMixIn
{
public:
    ParticleManager();
    ~ParticleManager() override;
    // The manager holds its pool, texture coordinates and buffers through raw pointers, so a
    // copied manager would share them with the first one.
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    virtual void setMemoryPool(u32 bytes);
    virtual void setAdditiveRatio(double ratio);
    virtual void setBlendMode(int mode) { blendMode_ = mode; }
    virtual void setFillTolerance(float tolerance);
    virtual void setBackFaceCull(int cull) { backFaceCull_ = cull; }
    virtual u32 maxNumParticles() { return maxNumParticles_; }
    // Reads a running count and doesn't scan the pool, so code that fills or frees a slot must
    // keep liveCount_ exact.
    virtual bool hasLiveParticles() { return liveCount_ != 0; }
    virtual void killAllParticles();
    // The budget figure, which differs from sizeof(Particle), 60 bytes. By this figure, 65536
    // bytes stand for 1024 particles.
    virtual u32 bytesPerParticle() { return 64; }
    virtual void setTemplateImportance(bool isTemplate, double importance);
    virtual ParticleSettingsHandle addParticleSettings(const ParticleScriptParticle& record);
    virtual void updateParticleSettings(ParticleSettingsHandle handle, const ParticleScriptParticle& record);
    virtual void removeParticleSettings(ParticleSettingsHandle handle);
    virtual void removeAllParticleSettings();
    virtual ParticleEmitterHandle addEmitter(const ParticleEmitterSettings& settings);
    virtual void updateEmitter(ParticleEmitterHandle handle, const ParticleEmitterSettings& settings);
    virtual void setEmitterPosition(ParticleEmitterHandle handle, const Triple& position);
    // The direction isn't part of ParticleEmitterSettings; this call is how it reaches the
    // emitter, separately from addEmitter and updateEmitter.
    virtual void setEmitterDirection(ParticleEmitterHandle handle, const Triple& direction);
    virtual void removeEmitter(ParticleEmitterHandle handle);
    virtual void removeAllEmitters();
    virtual void emitParticles(ParticleEmitterHandle handle, u32 count);
    // With a cage centre the collision cage may be built around it.
    virtual void startEmitter(ParticleEmitterHandle handle, const Triple* cageCentre);
    virtual void endEmitterCycle(ParticleEmitterHandle handle);
    // The emitter stops emitting until started again.
    virtual void stopEmitter(ParticleEmitterHandle handle);
    virtual void setOverwrite(bool overwrite) { overwrite_ = overwrite; }
    virtual void setExternalForce(const Triple& force) { externalForce_ = force; }
    // Adds to whatever force is already held, while setExternalForce throws the earlier sum away.
    // To combine forces, set the first and add the rest.
    virtual void addExternalForce(const Triple& force) { externalForce_.add(force); }
    virtual void setUpDirection(const Triple& up) { up_ = up; }
    virtual void setEmitterOrientation(ParticleEmitterHandle handle, const FastOri& ori);
    virtual void setSystemOrientation(const FastOri& ori) { systemOri_ = ori; }
    virtual void setBaseVelocity(const Triple& velocity) { baseVelocity_ = velocity; }
    virtual void setTexture(const StringId& name);
    virtual void setTextureCoords(u32 count, const ParticleTextureCoord* coords);
    // Not owned.
    virtual void setCollisionTester(ParticleCollisionTester* tester);
    virtual void setCollisionCage(u32 probeCount, double radius, PixWobPresenceDirectory* directory);
    virtual void step();
    virtual void render();
    virtual void setCullRecord(ViewerSubviewableDescNode* record);
    virtual void setRenderSettings(const RenderSettingsBlock& settings);

    // Inspection.
    u32 liveCount() const { return liveCount_; }
    u32 normalCapacity() const { return normalCapacity_; }
    u32 additiveCapacity() const { return additiveCapacity_; }
    float fillTolerance() const { return fillTolerance_; }
    int blendMode() const { return blendMode_; }
    int backFaceCull() const { return backFaceCull_; }
    double additiveRatio() const { return additiveRatio_; }
    const Triple& centre() const { return centre_; }
    double largestDistance() const { return largestDistance_; }
    bool visible() const { return visible_; }
    u32 activeEmitterCount() const { return activeEmitters_; }
    const Particle* pool() const { return pool_; }
    ParticleCollisionTester* collisionTester() const { return tester_; }
    bool ownsCollisionTester() const { return ownsTester_; }
    // Buffer 0 is the normal one and buffer 1 the additive one; the same indexing applies wherever
    // buffers_ is used.
    PixRenUpdatableVbuf* vertexBuffer(bool additive) const { return buffers_[additive ? 1 : 0].vbuf; }
    // The direction the emitter sends particles in (its direction vector turned by setEmitterDirection).
    Triple emitterDirection(ParticleEmitterHandle handle) const;
    // World position of a live slot.
    Triple worldPosition(u32 slot) const;
    // Indexes without a range or null check, so pass a particle in use, whose settings slot is
    // still filled.
    InternalParticleSettingsDesc* settingsOf(const Particle& p) const { return settingsSlots_[p.settings]; }
    u32 settingsCount() const { return settingsCount_; }
    u32 emitterCount() const { return emitterCount_; }

    // The cage's probe directions about up (unit vectors).
    static void cageDirections(const Triple& up, u32 count, Triple* out);

private:
    struct RenderBuffer
    {
        PixRenUpdatableVbuf* vbuf = nullptr;
        PixRenUpdatableIbuf* ibuf = nullptr;
        PixRenMutableBbuf* bbuf = nullptr;
    };

    void resetDefaults();
    void rebuildPool();
    void releasePoolAndBuffers();
    void buildBuffer(RenderBuffer* buffer, u32 capacity);
    void reloadTexture();
    void releaseTexture();
    void emit(InternalEmitterSettingsDesc* emitter, u32 count, double speedScale, double sizeScale, u32 colour);
    bool takeSlot(u32* slot);
    void advanceStage(Particle& p, const InternalParticleSettingsDesc& s);
    void recentre(const Triple& c);
    void runStageEmitter(Particle& p, const ParticleStageSettings& stage, const Triple& w);
    void killSlot(Particle& p);
    void buildCage(const Triple& c);
    void deleteOwnedTester();
    u16 takeSettingsSlot(InternalParticleSettingsDesc* desc);
    u16 takeEmitterSlot(InternalEmitterSettingsDesc* desc);
    void copyRecord(InternalParticleSettingsDesc* desc, const ParticleScriptParticle& record);
    u32 writeQuads(bool additive, ParticleVertex* out, u32 capacity, const Triple& cameraPosition,
                   const FastOri& cameraOri);

    u32 maxNumParticles_ = 0;
    u32 liveCount_ = 0;
    Particle* pool_ = nullptr;
    u32 lastAllocated_ = 0;
    u32 settingsCount_ = 0;
    InternalParticleSettingsDesc* settings_ = nullptr;
    InternalEmitterSettingsDesc* emitters_ = nullptr;
    u32 emitterCount_ = 0;
    bool overwrite_ = false;
    Triple externalForce_{0, 0, 0};
    ParticleCollisionTester* tester_ = nullptr;
    // Tells a tester the manager must delete itself from one given to setCollisionTester, which
    // stays with the caller.
    bool ownsTester_ = false;
    RenderSettingsBlock renderSettings_;
    // The block is held by value and has no null state, so this flag tells a block that was given
    // from the default one.
    bool hasRenderSettings_ = false;
    Triple up_{0, 1, 0};
    FastOri systemOri_ = FastOri::identity();
    RenderBuffer buffers_[2];
    u32 normalCapacity_ = 0;
    u32 additiveCapacity_ = 0;
    StringId textureName_;
    StringId heldTextureName_;
    PixTexAsset* texture_ = nullptr;
    u32 numTexCoords_ = 0;
    ParticleTextureCoord* texCoords_ = nullptr;
    bool template_ = false;
    double templateImportance_ = 0.0;
    double additiveRatio_ = 0.0;
    Triple centre_{0, 0, 0};
    Triple baseVelocity_{0, 0, 0};
    int blendMode_ = ParticleBlendAdditive;
    u32 activeEmitters_ = 0;
    double largestDistance_ = 0.0;
    bool visible_ = true;
    // Used by managers set up directly. The script reader overwrites it, with 2 when the script
    // gives no fillTolerance.
    float fillTolerance_ = 1.5f;
    int backFaceCull_ = 1;
    u32 cageProbes_ = 0;
    double cageRadius_ = 0.0;
    PixWobPresenceDirectory* cageDirectory_ = nullptr;
    ViewerSubviewableDescNode* cullRecord_ = nullptr;
    // Handles by the slot number particles keep.
    std::vector<InternalParticleSettingsDesc*> settingsSlots_;
    std::vector<InternalEmitterSettingsDesc*> emitterSlots_;
};

// A manager in run mode Frozen.
ParticleManager* NewParticleManager();

// The fade of something of the size at w seen from the camera: 1 while it is small on the screen,
// 0 once it is large (or at the camera), linear between.
float ParticleApparentSizeFade(const Triple& camera, const Triple& w, double size, float tolerance);
// Degrees to rotation units (4096 a turn).
u16 ParticleRotationUnits(double degrees);
// Per byte (a x w + b x (256 - w)) / 256.
u32 ParticleBlendColor(u32 a, u32 b, u32 w);
