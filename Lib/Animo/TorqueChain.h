// A chain of rods hanging from a root point: each step every rod moves part of the way to its rest
// place one rod length along the rod before it, keeps part of its last motion, may sag under
// gravity, is pushed out of a collision object's spheres and held near a plane.
#pragma once

#include "Animo/AnimoCob.h"
#include "Math/Triple.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

struct TorqueRod
{
    double length;
    Triple position;
    // Position after the last step minus the position before it.
    Triple motion;
    // Unit vector from the previous rod's position to this one's.
    Triple direction;
};

class TorqueChain final : public RunModeMixIn
{
public:
    TorqueChain();
    ~TorqueChain() override;
    TorqueChain(const TorqueChain&) = delete;
    TorqueChain& operator=(const TorqueChain&) = delete;

    void clearConfiguredState() override;

    // A changed count makes new rods; any count above 0 then lays them out at the origin.
    void setNumRods(unsigned count);
    // Puts the root and every rod at position, each rod length/(count - 1) long (length for fewer
    // than two rods) and without motion; directions stay.
    void setRootPositionAndLayOut(const Triple& position);
    void setGravityDivisor(double divisor);
    void setFollow(double follow) { follow_ = follow; }
    void setGravityScale(double scale) { gravityScale_ = scale; }
    void setUnitReach(bool on) { unitReach_ = on; }
    void setLength(double length) { length_ = length; }
    void setInertia(double inertia) { inertia_ = inertia; }
    void setGravityOn(bool on) { gravityOn_ = on; }
    void setGravity(const Triple& gravity) { gravity_ = gravity; }
    // Also moves the first rod.
    void setRootPosition(const Triple& position);
    void setRootDirection(const Triple& direction) { rootDirection_ = direction; }
    void setPlaneHoldOn(bool on) { planeHoldOn_ = on; }
    void setPlaneNormal(const Triple& normal) { planeNormal_ = normal; }
    void setPlaneStiffness(double stiffness) { planeStiffness_ = stiffness; }
    void setCollisionObject(PixAnimoPointCollision* collision) { collision_ = collision; }
    // The zero vector for an index beyond the rods.
    void rodPosition(Triple* out, unsigned index) const;
    // An index beyond the rods is refused (logged) and gives the zero vector.
    void rodDirection(Triple* out, unsigned index) const;
    unsigned numRods() const { return numRods_; }
    double gravityDivisor() const { return gravityDivisor_; }
    double length() const { return length_; }
    // One step; nothing without rods. With gravity on and the divisor 0 the gravity term is left
    // out (logged once until the divisor is set).
    void step();

private:
    void freeRods();

    unsigned numRods_ = 0;
    TorqueRod* rods_ = nullptr;
    double gravityDivisor_ = 0.0;
    double follow_ = 0.0;
    double length_ = 0.0;
    double inertia_ = 0.0;
    bool gravityOn_ = false;
    Triple gravity_{0.0, 0.0, 0.0};
    Triple rootPosition_{0.0, 0.0, 0.0};
    Triple rootDirection_{0.0, 0.0, 1.0};
    bool unitReach_ = false;
    double gravityScale_ = 0.002;
    bool planeHoldOn_ = false;
    Triple planeNormal_{1.0, 0.0, 0.0};
    double planeStiffness_ = 0.1;
    PixAnimoPointCollision* collision_ = nullptr;
    bool gravityDivisorLogged_ = false;
};

TorqueChain* NewTorqueChain();
