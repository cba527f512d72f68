// The client's start-up makes the places and this-place managers through the registered maker.
#include "Client/ClientPlaces.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "RecordingDoidDiraMap.h"
#include "ZoneApi/PixPlacesManager.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

namespace {

// Start-up is driven through one pilot cycle: doid 44 leaves one live registration in the map,
// doid 0 takes it back to none, and stop() must leave both manager lookups null.
TEST(PlacesStartUp, PublishesBothManagersFindsThePilotsAvatarAndWithdrawsThem)
{
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PixEnvironment* e = env->environment();
    RecordingDoidDiraMap map;
    // The environment hands variables back as untyped pointers, so the map is stored as exactly
    // the face its reader will cast back to.
    e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    ClientPlacesMaker make = GetClientPlacesMaker();
    ASSERT_NE(make, nullptr);
    PixClientPlaces* started = make(e);
    ASSERT_NE(started, nullptr);
    EXPECT_NE(e->variable(PlacesManagerEnvName), nullptr);
    EXPECT_NE(GetThisPlaceManager(e), nullptr);
    started->setPilotDoid(44);
    EXPECT_EQ(map.live(44), 1);
    // Asked by the name objects answer their avatar face to.
    EXPECT_EQ(map.registrations.back()->name, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)).chars());
    started->setPilotDoid(0);
    EXPECT_EQ(map.live(44), 0);
    // The environment is deleted after this, because the two lookups below still read it.
    started->stop();
    EXPECT_EQ(e->variable(PlacesManagerEnvName), nullptr);
    EXPECT_EQ(GetThisPlaceManager(e), nullptr);
    env->deleteMe();
}

}  // namespace
