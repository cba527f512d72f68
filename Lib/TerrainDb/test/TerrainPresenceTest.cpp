/*
 * Checks how the terrain database shows itself to the rest of the world: as one presence entered
 * in a directory while it operates, and as a host object that can be asked for interfaces. Both
 * hand out the physics context for collisions and targets, but they treat version numbers
 * differently. The first test follows the presence from entry to removal; the second uses a
 * database with no environment and no run mode set.
 */
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainPhysContext.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostObject.h"
#include "Os/OsEnvironment.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include "RecordingPresenceDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TerrainPresenceTest, ThePlanetIsOnePresenceWhileOperating)
{
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxHashingEnvironment* store = NewHashingEnvironment();
    RecordingPresenceDirectory directory;
    // The directory has to be in the environment before the database starts operating, since that
    // is when the presence is entered.
    SetWobPresenceDirectory(store->environment(), &directory);
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setEnvironment(store->environment());
    db->setRunMode(RunModeOperating);

    ASSERT_EQ(directory.entries.size(), 1u);
    PiWobPresence* p = directory.entries[0].presence;
    EXPECT_EQ(p, db->presence());
    // The directory entry carries a radius of 1e20 around the origin, far larger than the
    // 6,020,000 m (20 km above the sphere) that the presence itself reports below.
    EXPECT_EQ(directory.entries[0].radius, 1e20);
    EXPECT_EQ(directory.entries[0].position.lengthSquared(), 0.0);
    EXPECT_EQ(p->presenceKind(), 8);
    // Starts with values other than the answer, so that the zero centre proves the call wrote to
    // it.
    Triple centre(1, 2, 3);
    double radius = 0;
    EXPECT_EQ(p->presencePositionAt(17, &centre, &radius), 0);
    EXPECT_EQ(centre.lengthSquared(), 0.0);
    EXPECT_EQ(radius, 6020000.0);
    // Collisions and targets are the physics context's.
    EXPECT_EQ(p->presenceQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester)), 0),
              static_cast<void*>(static_cast<PixRovivCollTester*>(db->physContext())));
    EXPECT_EQ(p->presenceQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)), 0),
              static_cast<void*>(static_cast<PixRovivTargetTester*>(db->physContext())));
    // The presence knows this interface in version 0 only; version 1 gets null, as does an unknown
    // name.
    EXPECT_EQ(p->presenceQueryInterface(InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester)), 1), nullptr);
    EXPECT_EQ(p->presenceQueryInterface(GetStringId(u"Nothing"), 0), nullptr);

    db->setRunMode(RunModeFrozen);
    // The recorded entry stays in the list and is only marked, so it can still be read after the
    // removal.
    EXPECT_TRUE(directory.entries[0].removed);
    db->deleteMe();
    store->deleteMe();
}

TEST(TerrainPresenceTest, TheHostObjectNamesThePlanetAndAnswersItsFaces)
{
    OsUnsetenv("TERRAINDB_CACHE_BLOCKS");
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    PixHostObject* host = db->hostObject();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(std::u16string(host->hostObjectName()), u"BwTerrainDb");
    EXPECT_EQ(host->hostObjectKind(), 8);
    const StringId presence = InterfaceStringIdFromTypeInfo(typeid(PiWobPresence));
    const StringId coll = InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester));
    const StringId target = InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester));
    struct Case
    {
        // The versions follow two rules: the presence is given for 0 and -1 but refused for 1,
        // while the collision tester is given even for version 3.
        const StringId* name;
        int version;
        void* want;
    } cases[] = {
        {&presence, 0, db->presence()},
        {&presence, -1, db->presence()},
        {&presence, 1, nullptr},
        {&coll, 0, static_cast<PixRovivCollTester*>(db->physContext())},
        {&coll, 3, static_cast<PixRovivCollTester*>(db->physContext())},
        {&target, 0, static_cast<PixRovivTargetTester*>(db->physContext())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->hostObjectInterface(*c.name, c.version), c.want) << int(&c - cases);
    // The database does not offer itself under this name, although the object belongs to it.
    EXPECT_EQ(host->hostObjectInterface(GetStringId(u"PixTerrainDb"), 0), nullptr);
    db->deleteMe();
}

}  // namespace
