#include "Paintgun/Paintgun4WeaponControls.h"

#include "Fid/Fid.h"

#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Notes the weapon it is told about and the domain active during its calls.
struct Monitor final : PixGameKitWeaponMonitor
{
    void notifyWeaponFired(PixGameKitWeaponControls* weapon) override
    {
        weapons.push_back(weapon);
        domains.push_back(FidActiveFidId());
    }
    void notifyTargetHit(PixGameKitWeaponControls*, const GameKitWeaponHit&, void*) override {}
    bool isTriggerLocked(PixGameKitWeaponControls*, u64) override { return false; }
    std::vector<PixGameKitWeaponControls*> weapons;
    std::vector<unsigned> domains;
};

// A gun that lives in a domain of its own.
struct Gun
{
    u64 doid = 4242;
    Paintgun4WeaponControls controls{this, &doid};
};

TEST(Paintgun4WeaponControlsTest, GameKitsRegisterThroughTheFaceAndHearOfThisPart)
{
    ObjectInOwnDomain<Gun> gun;
    PixGameKitWeaponControls* face = &gun.object->controls;
    EXPECT_EQ(face->doid(), 4242u);
    gun.object->doid = 7;
    EXPECT_EQ(face->doid(), 7u);
    ObjectInOwnDomain<Monitor> monitor;
    face->registerWeaponMonitor(monitor.object);
    face->registerWeaponMonitor(monitor.object);
    EXPECT_EQ(gun.object->controls.monitors().size(), 1u);
    gun.object->controls.monitors().notifyShot();
    ASSERT_EQ(monitor.object->weapons.size(), 1u);
    EXPECT_EQ(monitor.object->weapons[0], face);
    // The monitor runs in its own domain, not the gun's nor the caller's.
    EXPECT_EQ(monitor.object->domains[0], FidManagerFidIdFromAddress(monitor.object));
    EXPECT_NE(monitor.object->domains[0], FidManagerFidIdFromAddress(gun.object));
    face->unregisterWeaponMonitor(monitor.object);
    EXPECT_EQ(gun.object->controls.monitors().size(), 0u);
}

}  // namespace
