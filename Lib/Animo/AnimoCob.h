// Collision object of secondary motion: a list of spheres and planes that pushes a point out of
// its spheres (planes are kept but not tested). Items are named by ids counted from 0.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// What a torque chain asks of its collision object.
class PixAnimoPointCollision
{
public:
    virtual void deleteMe() = 0;
    // Always false.
    virtual bool testPoint(const Triple& point) = 0;
    // Moves in out of every sphere, in list order, into *out; true when it was moved. The
    // reference point is not used. A point exactly at a sphere's centre has no way out of that
    // sphere and stays.
    virtual bool pushPointOut(const Triple& reference, const Triple& in, Triple* out) = 0;
    // Always false.
    virtual bool testSegment(const Triple& from, const Triple& to) = 0;

protected:
    ~PixAnimoPointCollision() = default;
};

struct CobSphere
{
    Triple centre;
    double radius;
};

struct CobPlane
{
    Triple point;
    Triple normal;
};

enum CobItemKind
{
    CobItemSphere = 1,
    CobItemPlane = 2,
};

struct CobItem
{
    CobItemKind kind;
    int id;
    CobSphere sphere;
    CobPlane plane;
    CobItem* next;
};

class AnimoCob final : public RunModeMixIn, public PixAnimoPointCollision
{
public:
    AnimoCob() = default;
    ~AnimoCob() override;
    AnimoCob(const AnimoCob&) = delete;
    AnimoCob& operator=(const AnimoCob&) = delete;

    void deleteMe() override { RunModeMixIn::deleteMe(); }

    // Append an item; the new id.
    int addSphere(const Triple& centre, double radius);
    int addPlane(const Triple& point, const Triple& normal);
    // Nothing happens for an id that is not in the list.
    void removeItem(int id);
    void removeAllItems();
    void setSphere(int id, const Triple& centre, double radius);
    void setPlane(int id, const Triple& point, const Triple& normal);
    PixAnimoPointCollision* pointCollision() { return this; }

    bool testPoint(const Triple&) override { return false; }
    bool pushPointOut(const Triple& reference, const Triple& in, Triple* out) override;
    bool testSegment(const Triple&, const Triple&) override { return false; }

    // The ids in list order (for inspection).
    int itemCount() const;
    int itemId(int n) const;

private:
    CobItem* append(CobItemKind kind);
    CobItem* find(int id) const;

    CobItem* first_ = nullptr;
    CobItem* last_ = nullptr;
    int nextId_ = 0;
};

AnimoCob* NewAnimoCob();
