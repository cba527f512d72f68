// Contact and collision math of spherical bodies: what a ball touches, the contacts and media it
// records, their resolution into corrected positions, velocities and forces, rays and probes
// against other objects, and repeatable random numbers. Objects take part through the collision
// tester and target tester faces they hand out by interface query. Time constants assume 30
// steps per second. Nothing here allocates: slots and lists are fixed arrays of the caller.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobPresence;
class PixWobPresenceDirectory;
class PixRovivCollResponder;
class PixRovivCompass;

constexpr int RovivContactSlotCount = 10;
constexpr int RovivMediumSlotCount = 2;
// Half width of the band in which a contact counts as touching: 0.65333 / 30.
constexpr double RovivContactBand = 0.65333 / 30.0;
// Relative speed below which a contact rests.
constexpr double RovivRestingSpeed = 0.65333;
constexpr double RovivUnusedMediumDistance = 1e20;
constexpr double RovivWaterBallVolumeFactor = 4188.790204786386; // 4/3 pi 1000

// a * b * 30.
double RovivTimesStepRate(double a, double b);

// Whether a moving body of class `mover` collides with a body of class `other`; not symmetric.
bool RovivCollisionClassesCollide(u32 mover, u32 other);

// The medium around a body.
struct RovivMedium
{
    double density = 0.0; // relative to water
    double factor = 0.0;
    Triple velocity{0, 0, 0};
    double limit = 0.0;
    double gravity = 0.0;
};

// Where a ray or sphere meets a target's surface.
struct RovivHitRecord
{
    Triple point{0, 0, 0};
    double distance = 0.0; // along the ray
    u32 surface = 0;
    Triple normal{0, 0, 0};
    Triple velocity{0, 0, 0};
    double staticFriction = 0.0;
    double kineticFriction = 0.0;
    double restitution = 0.0;
    u8 flag1 = 0;
    u8 flag2 = 0;
    PiWobPresence* other = nullptr; // the body hit, when the tester names it (null: none named)
};

enum RovivContactKind : u32
{
    RovivContactFree = 1,
    RovivContactApart = 2,
    RovivContactTouching = 3,
    RovivContactPenetrating = 4,
};

struct RovivContactSlot
{
    u32 kind = RovivContactFree;
    PiWobPresence* other = nullptr; // the object touched, set by the tester (null: none named)
    Triple point{0, 0, 0};
    double distance = 0.0;          // as given by the tester
    double effectiveDistance = 0.0; // the given one, or the squared distance from the axis line
    Triple corrected{0, 0, 0};      // ball position on the surface
    Triple normal{0, 0, 0};
    Triple velocity{0, 0, 0};       // of the surface
    double staticFriction = 0.0;
    double kineticFriction = 0.0;
    double bounce = 0.0;
    u8 flag1 = 0;  // set by the tester: the contact does not clip the velocity unless penetrating
    // Set by the tester: the surface flag, 1 on the world's surfaces (terrain, ground planes,
    // collision meshes), 0 on bodies such as avatars. After the collision handler has seen the
    // contacts the ball helper reuses it on hits as the passed mark (the ball is already past the
    // contact point along the normal).
    u8 flag2 = 0;
};

class PixRovivCollTester;
class PixRovivCompass;
class StringId;
class WobClock;

struct RovivMediumSlot
{
    double distance = RovivUnusedMediumDistance;
    RovivMedium medium;
    PixRovivCollTester* source = nullptr;
    double weight = 0.0; // 0: unused
};

// The contact state of one ball for one step.
struct RovivBallContactState
{
    s64 step = 0;
    u64 doid = 0;
    u32 rootValue1 = 0;
    u32 rootValue2 = 0;
    u64 rootValue3 = 0;
    Triple positionBefore{0, 0, 0};
    Triple velocityBefore{0, 0, 0};
    double contactRadius = 0.0;
    double hitRadiusCopy = 0.0;
    // With an axis, contact distances are measured from the axis line through the position.
    bool hasAxis = false;
    Triple axis{0, 1, 0};
    bool stretched = false;
    const double* stretch = nullptr;
    const double* unstretch = nullptr;
    bool furtherFlag = false;
    Triple positionAfter{0, 0, 0};
    Triple velocityAfter{0, 0, 0};
    double mass = 1.0;
    double density = 1.0; // relative to water
    double denseMediumFactor = 1.0;
    double bounceFactor = 0.0;
    double staticFrictionGain = 0.0;
    double kineticFrictionGain = 0.0;
    double thinDragGain = 0.0;
    double denseDragGain = 0.0;
    double quadraticDragGain = 0.0;
    double hitRadius = 0.0;
    Triple up{0, 1, 0};
    Triple force{0, 0, 0};
    double buoyancy = 0.0;
    RovivContactSlot slots[RovivContactSlotCount];
    RovivContactSlot* deepest = nullptr;
    bool severalNotApart = false;
    RovivMediumSlot media[RovivMediumSlotCount];
};

// Something a ball can collide with.
class PixRovivCollTester
{
public:
    // The object whose fault domain the tester's code runs in.
    virtual const void* collTesterObject() = 0;
    // The tester's 64-bit identifier (0 when none).
    virtual u64 collTesterId() = 0;
    // The tester takes part in a collection only when this is at or after the state's step.
    virtual s64 knownThroughStep() = 0;
    virtual u32 collisionClass() = 0;
    // Adds contacts through RovivAddContact.
    virtual void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) = 0;
    // Fills free medium slots, typically through RovivFillPlaneContacts.
    virtual void addMedia(RovivBallContactState* state, RovivMediumSlot* media, int count) = 0;
    virtual PixRovivCollResponder* collResponder() = 0;
    // Another face of the tester's object (index -1: the object), or null.
    virtual void* collTesterQueryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }

protected:
    ~PixRovivCollTester() = default;
};

// A surface that rays and spheres can hit.
class PixRovivTargetTester
{
public:
    virtual const void* targetTesterObject() = 0;
    // For colliding models the owner's current step; 0 when none.
    virtual u64 targetValue() = 0;
    virtual u32 collisionClass() = 0;
    virtual bool segmentHit(const Triple& start, const Triple& end, double radius, double a, double b,
                            RovivHitRecord* hit, int flag) = 0;
    // 1 on a hit.
    virtual int sphereHit(const Triple& position, const Triple& target, double radius, RovivHitRecord* hit, int flag) = 0;
    virtual bool hitAtStep(const Triple& position, const Triple& target, double radius, s64 step, RovivHitRecord* hit) = 0;

protected:
    ~PixRovivTargetTester() = default;
};

// Decides whether a ray cast skips an object (asked inside the object's domain).
class PixRovivRayFilter
{
public:
    virtual bool skipObject(u64 doid, const void* object) = 0;

protected:
    ~PixRovivRayFilter() = default;
};

// An object with a near and a far range limit and a 64-bit value (RovivPickRangeObject).
class PixRovivRangeObject
{
public:
    virtual double nearLimit() { return 1.0; }
    virtual double farLimit() { return 10.0; }
    virtual u64 rangeValue() = 0;

protected:
    ~PixRovivRangeObject() = default;
};

// {1.0, 1.0, (0, 0, 0), 20.0, 9.8}; the three leading arguments are ignored.
void RovivDefaultSurfaceProps(const void* a, const void* b, const void* c, RovivMedium* medium);

struct RovivColliderLists
{
    PixRovivCollTester** colliders = nullptr;
    int colliderCapacity = 0;
    int colliderCount = 0;
    PixRovivTargetTester** targets = nullptr;
    int targetCapacity = 0;
    int targetCount = 0;
    // Optional: every collision tester of class 3, whether or not its class meets.
    PixRovivCollTester** class3 = nullptr;
    int class3Capacity = 0;
    int class3Count = 0;
};

// Collider and target arrays of capacity N with the lists over them (not copyable: the lists point
// into the object).
template <int N>
struct RovivColliderBuffer
{
    PixRovivCollTester* colliders[N] = {};
    PixRovivTargetTester* targets[N] = {};
    RovivColliderLists lists;

    RovivColliderBuffer()
    {
        lists.colliders = colliders;
        lists.colliderCapacity = N;
        lists.targets = targets;
        lists.targetCapacity = N;
    }
    RovivColliderBuffer(const RovivColliderBuffer&) = delete;
    RovivColliderBuffer& operator=(const RovivColliderBuffer&) = delete;
};

// Asks the directory for the objects within radius of centre and fills the lists (counts are
// reset first). Each object is asked inside its own domain and a fault guard.
void RovivGatherColliders(PixWobPresenceDirectory* directory, u64 skipDoid, u32 collisionClass,
                          const Triple& centre, double radius, RovivColliderLists* lists);

void RovivCollectContacts(RovivBallContactState* state, PixRovivCollTester* const* testers, int count);

// Records a contact at point with the given distance (no other party, surface flag 0); null when
// it is dropped.
RovivContactSlot* RovivAddContact(RovivBallContactState* state, RovivContactSlot* slots, int count,
                                  const Triple& point, double distance);

void RovivResolveContact(RovivBallContactState* state, RovivContactSlot* slot);
void RovivResolveContacts(RovivBallContactState* state);
void RovivApplyDeepestContact(RovivBallContactState* state);
void RovivApplyMediumForces(RovivBallContactState* state);

// Fills the medium slots for a ball near the plane normal . p = offset.
void RovivFillPlaneContacts(RovivBallContactState* state, RovivMediumSlot* media, int mode, const Triple& normal,
                            double offset, const RovivMedium& above, const RovivMedium& below);

void RovivComputeContactResponse(PixWobPresenceDirectory* directory, s64 step, const Triple& position,
                                 RovivMedium* medium, u32* status);

// A penetrating slot with the hit's point, normal and surface values at the given distance (the
// corrected position is the caller's).
void RovivSlotFromHit(const RovivHitRecord& hit, double distance, RovivContactSlot* slot);

PixRovivTargetTester* RovivNearestTargetHit(RovivBallContactState* state, PixRovivTargetTester* const* testers,
                                            int count, const Triple& target, RovivContactSlot* slot);
bool RovivTargetHit(RovivBallContactState* state, PixRovivTargetTester* tester, const Triple& target,
                    RovivContactSlot* slot);
u64 RovivTargetHitWithId(RovivBallContactState* state, PixRovivTargetTester* tester, const Triple& target,
                         RovivContactSlot* slot);

bool RovivRayPlaneHit(const Triple& origin, const void* unused1, const void* unused2, u32 surface,
                      const Triple& direction, RovivHitRecord* hit, bool enabled, const Triple& normal, double offset,
                      double friction);

void RovivRayCast(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& origin,
                  const Triple& direction, RovivHitRecord* hit, bool* found, double a, double b, double length,
                  double radius);
bool RovivRayCastDistance(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& origin,
                          const Triple& direction, double length, double* distance);
void RovivFindSurfaceAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                           const Triple& direction, RovivHitRecord* hit, bool* found, double a, double b,
                           double length, double radius);
bool RovivFindSurfacePointAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                                const Triple& direction, double length, Triple* hitPoint);
double RovivSignedDistanceAlong(PixWobPresenceDirectory* directory, PixRovivRayFilter* filter, const Triple& point,
                                const Triple& direction, double maximum);
// Settles a point onto the surface below it: walks the objects within `reach` of the point and
// stops at the first class-4 target tester (in the directory's order, skipping the object whose
// doid is `ignoredDoid`) that reports a hit of a sphere of `radius` on the segment from the point
// down to point - reach x up; the point becomes the hit point + lift x up. Up comes from the
// compass at the point and step (+y without one). False, with the point unchanged, when nothing
// is hit.
bool RovivSweptSphereHit(PixRovivCompass* compass, PixWobPresenceDirectory* directory, s64 step, u64 ignoredDoid,
                         double lift, Triple* point, double reach, double radius = 1.0);

// A repeatable number in [0, 1] from five values.
double RovivRandomFromSeeds(u32 a, u32 b, u32 c, u32 d, u32 e);

// Density of a ball relative to water.
double RovivRelativeDensity(double mass, double radius);

u64 RovivPickRangeObject(PixRovivRangeObject* a, const Triple& vectorA, PixRovivRangeObject* b, const Triple& vectorB);
