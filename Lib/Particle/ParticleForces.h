// The force fields of one kind of particle and the plane tester particles collide with.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

constexpr int ParticleFieldSphere = 0;
constexpr int ParticleFieldSin = 1;
constexpr int ParticleFieldDirectional = 2;

constexpr u8 ParticleFieldOffsetGiven = 0x1;
constexpr u8 ParticleFieldOffsetWorld = 0x2;
constexpr u8 ParticleFieldDirectionWorld = 0x4;

// One force field as the particle script describes it.
struct ParticleForceFieldSettings
{
    s32 type = ParticleFieldSphere;
    Triple worldPosition{0, 0, 0};
    Triple direction{0, 1, 0};
    Triple offset{0, 0, 0};
    u8 flags = 0;
    double minRadius = 0.0;
    double maxRadius = 0.0;
    double scale = 0.0;
};

struct InternalParticleForceField
{
    ParticleForceFieldSettings settings;
    double minRadiusSquared = 0.0;
    double maxRadiusSquared = 0.0;
    double planeOffset = 0.0;
    Triple worldDirection{0, 1, 0};
    InternalParticleForceField* next = nullptr;
};

// The summed force of a list of fields at a point.
class ParticleForceFieldAccumulator final : public RunModeMixIn
{
public:
    ParticleForceFieldAccumulator() = default;
    ~ParticleForceFieldAccumulator() override;
    ParticleForceFieldAccumulator(const ParticleForceFieldAccumulator&) = delete;
    ParticleForceFieldAccumulator& operator=(const ParticleForceFieldAccumulator&) = delete;

    void clearConfiguredState() override { clear(); }

    InternalParticleForceField* addField(const ParticleForceFieldSettings& settings);
    void setFieldDirection(InternalParticleForceField* field, const Triple& worldDirection);
    // Copies the settings and recomputes the radii and the plane offset from the settings' world
    // position and the field's world direction.
    void updateField(InternalParticleForceField* field, const ParticleForceFieldSettings& settings);
    Triple forceAt(const Triple& point) const;
    void clear();
    int fieldCount() const;

private:
    InternalParticleForceField* fields_ = nullptr;
};

struct InternalParticlePlaneCollisionPrimitive
{
    Triple point{0, 0, 0};
    Triple normal{0, 1, 0};  // unit, out of the solid side
    InternalParticlePlaneCollisionPrimitive* next = nullptr;
};

// Planes particles bounce off; a point is inside when it is behind any plane.
class ParticleCollisionTester final : public RunModeMixIn
{
public:
    ParticleCollisionTester() = default;
    ~ParticleCollisionTester() override;
    ParticleCollisionTester(const ParticleCollisionTester&) = delete;
    ParticleCollisionTester& operator=(const ParticleCollisionTester&) = delete;

    void clearConfiguredState() override { clear(); }

    InternalParticlePlaneCollisionPrimitive* addPlane(const Triple& point, const Triple& normal);
    void updatePlane(InternalParticlePlaneCollisionPrimitive* plane, const Triple& point, const Triple& normal);
    bool isInside(const Triple& point) const;
    // The first plane the point is behind reflects an incoming velocity and puts the point on the
    // plane; an outgoing velocity is left alone. False when the point is behind no plane.
    bool reflect(Triple* point, Triple* velocity) const;
    void clear();
    int planeCount() const;
    const InternalParticlePlaneCollisionPrimitive* firstPlane() const { return planes_; }

private:
    InternalParticlePlaneCollisionPrimitive* planes_ = nullptr;
};
