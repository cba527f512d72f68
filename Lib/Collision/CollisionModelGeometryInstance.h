// A model's first collision mesh placed in the world: it follows a pose and a scale read by step
// (or a fixed pose), keeps a bounding sphere and box of the posed mesh and answers segment hits and
// ball contacts against the mesh.
#pragma once

#include "Collision/LoadedCollisionAsset1.h"
#include "Math/Extent.h"

class Mat3;
class Mat4Float;
class PixRenderer;

class PixPoseSource
{
public:
    virtual Triple positionAt(u64 step) = 0;
    virtual Triple velocityAt(u64 step) = 0;
    virtual FastOri orientationAt(u64 step) = 0;

protected:
    ~PixPoseSource() = default;
};

class PixPoseQuery
{
public:
    // 0 on success, else a failure code.
    virtual int poseAt(u64 step, Triple* position, Triple* velocity, FastOri* orientation, int flags) = 0;

protected:
    ~PixPoseQuery() = default;
};

class PixScaleSource
{
public:
    virtual float scaleXAt(u64 step) = 0;
    virtual float scaleYAt(u64 step) = 0;
    virtual float scaleZAt(u64 step) = 0;

protected:
    ~PixScaleSource() = default;
};

// The ball tested, in the instance's frame and divided by its scale.
struct CollisionBallTested
{
    Triple position;
    Triple velocity;
    double hitRadius;
};

class PixCollisionGeometryListener
{
public:
    virtual void ballTested(PixCollisionBall* ball, const CollisionBallTested& record) = 0;
    virtual bool ignoresStep(u64 step) = 0;

protected:
    ~PixCollisionGeometryListener() = default;
};

// An actor as an extra collider sees it: its object's doid (0: no actor object), the step tested
// and the actor's radius.
struct CollisionColliderActor
{
    u64 doid = 0;
    u64 step = 0;
    double radius = 0;
};

// The actor's motion in the instance's frame, divided by its scale; velocity per second.
struct CollisionColliderMotion
{
    Triple position;
    Triple velocity;
    double radius = 0;
};

// A further collider that an instance consults for every ball it tests. The operations keep their
// slot order.
class PixCollisionCollider
{
public:
    // Balls farther than this (plus their reach) from the instance's origin are not handed over.
    virtual double boundingRadius() = 0;
    virtual void collide(const CollisionColliderActor& actor, const CollisionColliderMotion& motion) = 0;
    // True while the collider's owner moves the instance (its pose is read every step).
    virtual bool isActive() = 0;

protected:
    ~PixCollisionCollider() = default;
};

// What the instance needs of a model: whether its collision meshes are there, and mesh by index.
class PixCollisionModel
{
public:
    virtual bool isCollisionLoaded() = 0;
    virtual PixCollisionMesh* collisionModel(u32 index) = 0;

protected:
    ~PixCollisionModel() = default;
};

class PixCollisionGeometry
{
public:
    virtual bool segmentHit(const Triple& start, const Triple& end, double radius, u64 step,
                            CollisionHitRecord* hit) = 0;
    virtual void addContacts(PixCollisionBall* ball) = 0;
    virtual void setPoseSource(PixPoseSource* source) = 0;
    virtual void setPoseQuery(PixPoseQuery* query) = 0;
    virtual void setFixedPose(const Triple& position, const FastOri& orientation) = 0;
    virtual void setScaleSource(PixScaleSource* source) = 0;
    virtual void setScale(double x, double y, double z) = 0;
    virtual void setSurfaceValue(u32 value) = 0;
    // 1 when the model is set and loaded, else 2.
    virtual int loadState() = 0;
    virtual double radiusAt(u64 step) = 0;
    virtual void boundsAt(Extent* out, u64 step) = 0;
    // 0 with the mesh radius and world centre when valid; else radius 0, centre 0 and 1.
    virtual int sphereAt(u64 step, double* radius, Triple* centre) = 0;
    virtual void matrixAt(Mat4Float* out, u64 step) = 0;
    virtual void setListener(PixCollisionGeometryListener* listener) = 0;
    virtual void lockGeometry() = 0;
    virtual void unlockGeometry() = 0;
    // A debugging picture of the geometry; the instance draws nothing.
    virtual void drawCollision(u64 step, PixRenderer* target)
    {
        (void)step;
        (void)target;
    }
    // Installs one further collider (null removes it); the instance does not own it.
    virtual void setCollider(PixCollisionCollider* collider) { (void)collider; }

protected:
    ~PixCollisionGeometry() = default;
};

// An operating instance for the model, or null when making it faulted.
PixCollisionGeometry* MakeCollisionModelGeometryInstance(PixCollisionModel* model);

// transpose(R) x (R with its rows scaled by a, b, c), R the rows u, v, w: scales by a along u, b
// along v, c along w.
void MathScaleAlongAxes(const double u[3], const double v[3], const double w[3], double a, double b, double c,
                        Mat3* out);
void MathScaleAlongAxes(const FastOri& axes, double a, double b, double c, Mat3* out);
