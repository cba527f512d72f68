/*
 * Adds and removes monitors inside the owner's fault-isolation domain, entered for that one call.
 */
#include "Paintgun4WeaponControls.h"

#include "Fid/Fid.h"

namespace {

template <class F>
void InDomainOf(const void* owner, F&& call)
{
    if (owner == nullptr) {
        call();
        return;
    }
    // Leaving this block ends the scope and returns to the caller's domain.
    FidInnerScope scope(owner);
    call();
}

}  // namespace

void Paintgun4WeaponControls::registerWeaponMonitor(PixGameKitWeaponMonitor* monitor)
{
    InDomainOf(owner_, [&] { monitors_.add(monitor); });
}

void Paintgun4WeaponControls::unregisterWeaponMonitor(PixGameKitWeaponMonitor* monitor)
{
    InDomainOf(owner_, [&] { monitors_.remove(monitor); });
}
