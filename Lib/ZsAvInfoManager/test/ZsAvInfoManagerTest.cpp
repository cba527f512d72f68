// The script-side avatar information: one info per doid, the buddy and ignore groups by name and
// the privileges of avatars the client knows.
#include "ZsAvInfoManager/ZsAvInfoManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Group/PoxGroupManager.h"
#include "HostApi/PiWobAvatar.h"
#include "Script/ScriptValue.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"

#include "ScriptGroups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {


// An avatar with a fixed privilege set. Its own doid is 0 because the lookup goes by the key in
// Objects::avatars, not by this answer.
class Avatar final : public PiWobAvatar
{
public:
    explicit Avatar(u64 bits) : bits_(bits) {}
    u64 doid() override { return 0; }
    void privileges(u32 (&words)[2]) override
    {
        // The low half goes first, so bit 40 of bits_ becomes bit 8 of words[1], the layout
        // hasPrivilege reads.
        words[0] = static_cast<u32>(bits_);
        words[1] = static_cast<u32>(bits_ >> 32);
    }

private:
    u64 bits_;
};

class Objects final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        const auto it = avatars.find(doid);
        // The cast to PiWobAvatar* comes before the conversion to void*, because hasPrivilege
        // casts the void* straight back to that type.
        return it != avatars.end() && name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)) ? static_cast<PiWobAvatar*>(it->second)
                                                                              : nullptr;
    }
    std::map<u64, Avatar*> avatars;
};

class ZsAvInfoManagerTest : public ::testing::Test
{
protected:
    ZsAvInfoManagerTest() : store(NewHashingEnvironment())
    {
        // The map has to be published before the first getZsAvInfo, since an info reads it only
        // when it is made.
        store->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&objects), true);
        manager = NewZsAvInfoManager();
        manager->setEnvironment(store->environment());
        manager->setGroupManager(&groups);
        manager->setRunMode(RunModeOperating);
    }
    ~ZsAvInfoManagerTest() override
    {
        manager->setRunMode(RunModeReboot);
        manager->deleteMe();
        store->deleteMe();
    }

    PoxHashingEnvironment* store;
    ScriptGroups groups;
    Objects objects;
    ZsAvInfoManager* manager = nullptr;
};

}  // namespace

TEST_F(ZsAvInfoManagerTest, OneInfoPerDoidEvenWhenTheLowBitsAreTheSame)
{
    PixZsAvInfoManager* face = manager->zsAvInfoManager();
    PixZsAvInfo* a = face->getZsAvInfo(42);
    EXPECT_EQ(face->getZsAvInfo(42), a);
    // Both doids have 42 as their low 32 bits and so the same hash; only the comparison of the
    // whole doid keeps them apart.
    const u64 high = 42ull | (5ull << 32);
    PixZsAvInfo* b = face->getZsAvInfo(high);
    EXPECT_NE(b, a);
    EXPECT_EQ(a->doid(), 42u);
    EXPECT_EQ(b->doid(), high);
    EXPECT_EQ(manager->size(), 2u);
}

TEST_F(ZsAvInfoManagerTest, BuddiesAndIgnoresAreTheDoidsOwnGroups)
{
    PixZsAvInfo* info = manager->getZsAvInfo(42);
    // nameAsValue is left false here, so ScriptGroups answers 7. It ignores the engine, which is
    // why null will do.
    EXPECT_EQ(static_cast<int>(info->buddies(nullptr)), 7);
    info->ignores(nullptr);
    ASSERT_EQ(groups.asked.size(), 2u);
    EXPECT_EQ(groups.asked[0].first, u"Buddy42");
    EXPECT_EQ(groups.asked[0].second, 42u);
    EXPECT_EQ(groups.asked[1].first, u"Ignore42");
}

TEST_F(ZsAvInfoManagerTest, PrivilegesOfAvatarsTheClientKnows)
{
    // Bit 3 lies in the first word and bit 40 in the second, so both words are read.
    Avatar known((1ull << 3) | (1ull << 40));
    objects.avatars[42] = &known;
    PixZsAvInfo* info = manager->getZsAvInfo(42);
    struct Case
    {
        int n;
        // 4 and 41 are the clear neighbours of the two set bits. -1 and 64 lie just outside the
        // range, and 72 would index a third word; all three are refused before the avatar is
        // looked up.
        bool held;
    } cases[] = {{3, true}, {4, false}, {40, true}, {41, false}, {-1, false}, {64, false}, {72, false}};
    for (const Case& c : cases)
        EXPECT_EQ(info->hasPrivilege(c.n), c.held) << c.n;
    // 43 has no entry in objects.avatars, so the lookup gives null and the answer is false
    // although the map itself is there.
    EXPECT_FALSE(manager->getZsAvInfo(43)->hasPrivilege(3));  // not known here
}
