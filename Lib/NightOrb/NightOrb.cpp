/*
 * Registers the night orb's factory during static initialisation; preinitialize passes three modes
 * to the helper, which setHelper must have stored first.
 */
#include "NightOrb/NightOrb.h"

void NightOrbSimulator::preinitialize()
{
    helper_->setPhysicsMode(0);
    helper_->setSecondaryMode(0);
    helper_->setSteppingMode(1);
}

namespace {

PiDiraFactory* NewNightOrbFactory()
{
    return NewAnimobFactory<NightOrbAnimobF>(kNightOrbTypeName, kNightOrbAconf, kNightOrbDomainSize);
}

DiraFactoryRegistrant sNightOrbRegistrant(NewNightOrbFactory);

}  // namespace
