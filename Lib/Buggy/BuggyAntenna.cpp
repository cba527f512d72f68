/*
 * Keeps one torque chain from construction until hide(), and in each frame moves its root, steps
 * it once and draws its links relative to the given origin. A null chain_ is the one sign that the
 * antenna is gone. Every use tests it first, so calls after hide() do nothing or give the zero
 * vector.
 */
#include "Buggy/BuggyAntenna.h"

#include "Animo/TorqueChain.h"
#include "Ren/PixRenderer.h"

namespace {

constexpr double TipRadius = 0.04;
constexpr int TipSegments = 5;

}  // namespace

BuggyAntenna::BuggyAntenna()
{
    chain_ = NewTorqueChain();
    // The chain's settings, then its links, so that they share its length.
    chain_->setGravityDivisor(1.0);
    chain_->setFollow(0.6);
    chain_->setGravityScale(2.5);
    chain_->setLength(0.3);
    chain_->setInertia(0.0);
    chain_->setGravityOn(false);
    chain_->setNumRods(BuggyAntennaLinks);
}

BuggyAntenna::~BuggyAntenna()
{
    hide();
}

void BuggyAntenna::hide()
{
    if (chain_ != nullptr)
        chain_->deleteMe();
    chain_ = nullptr;
}

Triple BuggyAntenna::link(unsigned index) const
{
    Triple at(0, 0, 0);
    if (chain_ != nullptr)
        chain_->rodPosition(&at, index);
    return at;
}

void BuggyAntenna::frame(PixRenderer* renderer, const Triple& anchor, const Triple& direction, const Triple& origin)
{
    if (chain_ == nullptr)
        return;
    // Only the first frame lays the links out; later ones move just the root, so the links carry
    // on from their last step.
    if (!laidOut_) {
        chain_->setRootPositionAndLayOut(anchor);
        laidOut_ = true;
    }
    chain_->setRootPosition(anchor);
    chain_->setRootDirection(direction);
    chain_->step();
    // Tested after the step, so the chain keeps moving in frames that have no renderer.
    if (renderer == nullptr)
        return;
    Triple strip[BuggyAntennaLinks];
    for (unsigned i = 0; i < BuggyAntennaLinks; ++i) {
        strip[i] = link(i);
        strip[i].addScaled(origin, -1.0);
    }
    // What the antenna sets goes with it.
    RenStateSlot* saved = renderer->pushState(RenKeepTransform);
    // Unlit, in their own colours.
    renderer->setLightingMode(0);
    renderer->setColorRgb(94, 94, 94);
    // Six links give five segments, hence the i + 1 bound.
    for (unsigned i = 0; i + 1 < BuggyAntennaLinks; ++i)
        renderer->drawLine(strip[i], strip[i + 1]);
    renderer->setColorRgb(128, 64, 64);
    renderer->drawSphere(strip[BuggyAntennaLinks - 1], TipRadius, TipSegments, TipSegments);
    if (saved != nullptr)
        renderer->popState(saved);
}
