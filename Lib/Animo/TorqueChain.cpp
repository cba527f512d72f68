/*
 * Moves a chain of rods from the root outward. A step writes the root position and direction into
 * rod 0, then gives each later rod a candidate place built from the rod before it, which has
 * already moved in that same step, and finally pulls it back to one rod length from that rod. The
 * total length reaches the rods only when they are laid out, so a length set afterwards has no
 * effect until the next layout.
 */
#include "Animo/TorqueChain.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Animation");

} // namespace

TorqueChain::TorqueChain()
{
    clearConfiguredState();
}

TorqueChain::~TorqueChain()
{
    freeRods();
}

void TorqueChain::freeRods()
{
    // Deleting null does nothing, and clearing the pointer lets this run again from the destructor
    // after a reset.
    delete[] rods_;
    rods_ = nullptr;
}

void TorqueChain::clearConfiguredState()
{
    freeRods();
    numRods_ = 0;
    gravityDivisor_ = 0.0;
    follow_ = 0.0;
    length_ = 0.0;
    inertia_ = 0.0;
    gravityOn_ = false;
    gravity_.set(0.0, 0.0, 0.0);
    rootPosition_.set(0.0, 0.0, 0.0);
    rootDirection_.set(0.0, 0.0, 1.0);
    unitReach_ = false;
    gravityScale_ = 0.002;
    planeHoldOn_ = false;
    planeNormal_.set(1.0, 0.0, 0.0);
    planeStiffness_ = 0.1;
    collision_ = nullptr;
    gravityDivisorLogged_ = false;
}

void TorqueChain::setNumRods(unsigned count)
{
    // The same count keeps the array but still lays the rods out again below; a count of 0 leaves
    // no array at all.
    if (count != numRods_) {
        freeRods();
        numRods_ = count;
        if (count > 0)
            rods_ = ZAMTA_NEW_TAG("TorqueRod[ numRod ]", SystemNew, false) TorqueRod[count]();
    }
    if (count > 0)
        setRootPositionAndLayOut(Triple(0.0, 0.0, 0.0));
}

void TorqueChain::setRootPositionAndLayOut(const Triple& position)
{
    setRootPosition(position);
    // Rod 0 sits on the root, so n rods span n - 1 gaps: length 2 over 3 rods gives 1.0 each. The
    // test also keeps a single rod from dividing by 0.
    const double rodLength = numRods_ < 2 ? length_ : length_ / static_cast<double>(numRods_ - 1);
    for (unsigned i = 0; i < numRods_; ++i) {
        rods_[i].length = rodLength;
        rods_[i].motion.set(0.0, 0.0, 0.0);
        rods_[i].position = rootPosition_;
    }
}

void TorqueChain::setGravityDivisor(double divisor)
{
    gravityDivisor_ = divisor;
    gravityDivisorLogged_ = false;
}

void TorqueChain::setRootPosition(const Triple& position)
{
    rootPosition_ = position;
    if (numRods_ > 0)
        rods_[0].position = position;
}

void TorqueChain::rodPosition(Triple* out, unsigned index) const
{
    if (index < numRods_)
        *out = rods_[index].position;
    else
        out->set(0.0, 0.0, 0.0);
}

void TorqueChain::rodDirection(Triple* out, unsigned index) const
{
    if (index < numRods_) {
        *out = rods_[index].direction;
        return;
    }
    ZLOG(sLog, 3, u"TorqueChain: no rod %u of %u\n", index, numRods_);
    out->set(0.0, 0.0, 0.0);
}

void TorqueChain::step()
{
    if (numRods_ == 0)
        return;
    rods_[0].position = rootPosition_;
    rods_[0].direction = rootDirection_;
    const bool gravity = gravityOn_ && gravityDivisor_ != 0.0;
    if (gravityOn_ && !gravity && !gravityDivisorLogged_) {
        ZLOG(sLog, 3, u"TorqueChain: gravity left out while its divisor is 0\n");
        gravityDivisorLogged_ = true;
    }
    for (unsigned i = 1; i < numRods_; ++i) {
        TorqueRod& rod = rods_[i];
        const TorqueRod& previous = rods_[i - 1];
        // Kept until the end of the pass, where the new motion is measured from it.
        const Triple old = rod.position;
        const double reach = unitReach_ ? 1.0 : rod.length;
        Triple rest;
        rest.setToScaledSum(previous.position, previous.direction, reach);
        Triple toRest;
        toRest.setToDifference(rest, old);
        Triple candidate = old;
        candidate.addScaled(toRest, follow_);
        candidate.addScaled(rod.motion, inertia_);
        if (gravity)
            candidate.addScaled(gravity_, gravityScale_ / gravityDivisor_);
        if (collision_ != nullptr) {
            Triple pushed;
            if (collision_->pushPointOut(previous.position, candidate, &pushed))
                candidate = pushed;
        }
        // Takes the stiffness share of the offset's component along the normal away; the normal
        // must be a unit vector for the share to be exact.
        if (planeHoldOn_) {
            Triple offset;
            offset.setToDifference(candidate, previous.position);
            candidate.subtractScaled(planeNormal_, planeStiffness_ * Triple::dotProduct(offset, planeNormal_));
        }
        Triple direction;
        direction.setToDifference(candidate, previous.position);
        const double lengthSquared = direction.lengthSquared();
        // Compares squares, so the bound is a length of 1e-12; below it the division is skipped.
        if (lengthSquared > 1e-24) {
            const double length = MathSqrt(lengthSquared);
            direction.set(direction.x() / length, direction.y() / length, direction.z() / length);
        }
        rod.direction = direction;
        // Uses the rod's own length even when the rest place was one unit away, so the spacing
        // never depends on the reach.
        rod.position.setToScaledSum(previous.position, direction, rod.length);
        // Measured after collision, plane and length correction, so the inertia of the next step
        // carries on what really happened.
        rod.motion.setToDifference(rod.position, old);
    }
}

TorqueChain* NewTorqueChain()
{
    return ZAMTA_NEW(TorqueChain)();
}
