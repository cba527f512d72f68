// One collision mesh of a model: vertices and convex, one-sided polygons that index them. It gives
// bounds, the contacts of a ball and the nearest hit of a segment, for the pose of the object that
// shows the model.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class Extent;
class Mat4Float;
class PixRenderer;

// Limits a mesh must keep; larger meshes are refused by beginMesh.
constexpr u32 CollisionMaxVertices = 65535;
constexpr u32 CollisionMaxPolygonVertices = 255;

// One contact slot of a ball, filled by the mesh.
struct CollisionContactSlot
{
    Triple normal;
    Triple correctedPosition;
    Triple surfaceVelocity;
    float staticFriction = 0;
    float kineticFriction = 0;
    float bounce = 0;
    u8 edge = 0;     // 1 for a contact at an edge, 0 on a face
    u8 surface = 0;  // the mesh's surface flag
    u32 surfaceValue = 0;
    // Set when the contact's distance is not the one given when it was added.
    bool distanceReplaced = false;
    double distance = 0;
};

// The ball's side of a contact test: where it is, how large, and where its contacts go.
class PixCollisionBall
{
public:
    virtual ~PixCollisionBall() = default;
    virtual Triple position() = 0;  // before this step's contacts
    virtual double hitRadius() = 0;
    virtual bool twoSided() = 0;
    virtual bool axis(Triple* axis) = 0;  // false without an axis
    // A slot for a contact at worldPoint with the given distance, and the radius that pushes the
    // corrected position away; null when the ball drops the contact.
    virtual CollisionContactSlot* addContact(const Triple& worldPoint, double distance, double* contactRadius) = 0;
    // The step being tested and the ball's velocity before contacts.
    virtual u64 step() { return 0; }
    virtual Triple velocity() { return Triple(0, 0, 0); }
    // The doid of the object the ball belongs to; 0 when none.
    virtual u64 actorDoid() { return 0; }
    // A stretched ball: the 4 x 4 row-major matrices (row vectors) that stretch space about the
    // ball's centre and undo it; false for a round ball.
    virtual bool stretch(const double** stretchMatrix, const double** unstretchMatrix)
    {
        (void)stretchMatrix;
        (void)unstretchMatrix;
        return false;
    }
};

struct CollisionHitRecord
{
    Triple point;
    double distance = 0;
    u32 surfaceValue = 0;
    Triple normal;
    Triple surfaceVelocity;
    float staticFriction = 0;
    float kineticFriction = 0;
    float restitution = 0;
    u8 first = 0;
    u8 second = 0;
};

// Where an object stands: position, orientation, the velocity of its surface and a value handed
// to every contact.
struct CollisionPose
{
    Triple position = Triple(0, 0, 0);
    FastOri orientation;
    Triple surfaceVelocity = Triple(0, 0, 0);
    u32 surfaceValue = 0;
};

class PixCollisionMesh
{
public:
    // a and b are pose matrices (each may be null); b applies only to a mesh with weights.
    virtual void bounds(Extent* out, const Mat4Float* a, const Mat4Float* b) = 0;
    virtual double boundingRadius(Triple* centre, const Mat4Float* a, const Mat4Float* b) = 0;
    virtual void extent(float out[6], const Mat4Float* a, const Mat4Float* b) = 0;
    virtual void center(Triple* out, const Mat4Float* a, const Mat4Float* b) = 0;
    virtual bool collideBall(PixCollisionBall* ball, const CollisionPose& pose, const Mat4Float* a,
                             const Mat4Float* b) = 0;
    virtual bool segmentHit(const Triple& start, const Triple& end, double radius, CollisionHitRecord* hit,
                            const CollisionPose& pose, const Mat4Float* a, const Mat4Float* b) = 0;
    virtual u32 numVertices() = 0;
    virtual u32 numPolygons() = 0;
    // Debug drawing in the renderer's current transform: each polygon's fan of triangles in colour
    // (0xRRGGBB) and its closed outline in 0x8000C0, 3 wide, the vertices posed by a (and b); the
    // renderer's state is saved before and restored after.
    virtual void debugDraw(PixRenderer* renderer, u32 colorRgb, const Mat4Float* a, const Mat4Float* b) = 0;

protected:
    ~PixCollisionMesh() = default;
};

class PoxLoadedCollisionAsset
{
public:
    virtual PixCollisionMesh* collisionMesh() = 0;
    // Counts and centre of the mesh; false (and the mesh stays empty) when the counts are beyond
    // the limits above.
    virtual bool beginMesh(u32 numVertices, u32 numPolygons, u32 totalNumIndices, const Triple& centre,
                           bool hasWeights) = 0;
    // Exactly numVertices positions; weights may be null.
    virtual void setVertices(const Triple* positions, const float* weights, u32 count) = 0;
    // false (nothing added) when the polygon has fewer than 3 or more than CollisionMaxPolygonVertices
    // vertices, an index at or above the vertex count, or more polygons or indices than begun.
    virtual bool addPolygon(u32 count, const u32* indices) = 0;
    // true once every polygon and index that beginMesh announced was added.
    virtual bool isComplete() = 0;
    virtual u32 memorySize() = 0;
    virtual u32 numVertices() = 0;
    virtual u32 numPolygons() = 0;
    virtual void release() = 0;

protected:
    ~PoxLoadedCollisionAsset() = default;
};

PoxLoadedCollisionAsset* NewLoadedCollisionAsset1();
