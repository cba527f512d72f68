// The avatar-information packages on the real engine: the manager keeps one object per doid, the
// object answers its doid, its groups made in the given engine and its privileges.
#include "Script/test/ScriptEngineTestSupport.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Group/PoxGroupManager.h"
#include "ZsAvInfoManager/ZsAvInfoManager.h"

#include "ScriptGroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {


class AvInfoBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        store = NewHashingEnvironment();
        manager = NewZsAvInfoManager();
        manager->setEnvironment(store->environment());
        groups.nameAsValue = true;
        manager->setGroupManager(&groups);
        manager->setRunMode(RunModeOperating);
        system->setGlobalUserType("M", manager->zsAvInfoManager(), "PixZsAvInfoManager");
        system->setGlobalUserType("E", system, "PixScriptEngine");
    }
    void TearDown() override
    {
        manager->setRunMode(RunModeReboot);
        manager->deleteMe();
        store->deleteMe();
        SharedStatesFixture::TearDown();
    }
    PoxHashingEnvironment* store = nullptr;
    ScriptGroups groups;
    ZsAvInfoManager* manager = nullptr;
};

}  // namespace

TEST(AvInfoPackages, AreFiledAtLevelOne)
{
    ExpectPackageFiled("PiZsAvInfo", 1);
    ExpectPackageFiled("PiZsAvInfoManager", 1);
}

TEST_F(AvInfoBindings, TheSameDoidGivesTheSameObject)
{
    RunOk(system, "I = M:getZsAvInfo(42); J = M:getZsAvInfo(42); K = M:getZsAvInfo(43)");
    EXPECT_EQ(Eval(system, "I:doid()"), "42");
    EXPECT_EQ(Eval(system, "K:doid()"), "43");
    EXPECT_EQ(manager->size(), 2u);
    EXPECT_EQ(Eval(system, "J:doid()"), "42");
}

TEST_F(AvInfoBindings, GroupsAndPrivileges)
{
    RunOk(system, "I = M:getZsAvInfo(42)");
    EXPECT_EQ(Eval(system, "I:buddies(E)"), "Buddy42");
    EXPECT_EQ(Eval(system, "I:ignores(E)"), "Ignore42");
    // No avatar of the doid is known here.
    EXPECT_EQ(Eval(system, "I:hasPrivilege(3)"), "nil");
}
