// The script function Group on the real engine: try-again while the group loads, then the group;
// the null group; the argument checks.
#include "GroupTestSupport.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "Env/EnvAccessors.h"
#include "Script/PixScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Runs a single host-mode manager with no channel. The service holds its answers, so a load stays
// pending until the test releases it. The manager is not put into the environment here, because
// one test needs the function to find none.
class GroupLuaTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // Made on the heap so that TearDown can choose when it goes: after the manager, which uses
        // its factory, queue and home service, and before the base fixture.
        local = new LocalServices();
        test.local = local->address;
        getter.hold = true;
        GroupRow row;
        row.id = 77;
        row.name = "Buddy42";
        row.owner = 42;
        row.members = {5, 6};
        getter.rows.push_back(row);
        local->homeHere({77, 42});
        manager = NewGroupManager();
        manager->setAvManClientFactory(local->factory);
        manager->setEventQueue(local->vq.queue());
        manager->setDobHomeService(&local->home);
        manager->setLocalHostTest(&test);
        manager->setGroupServiceGetter(&getter);
        manager->setMode(GroupManagerModeHost);
        manager->setRunMode(RunModeOperating);
        engine = start(u"System")->myScriptEngine();
    }
    void TearDown() override
    {
        // The environment must forget the manager before it is deleted, or it would keep a
        // dangling pointer.
        SetGroupManager(env, nullptr);
        manager->deleteMe();
        delete local;
        ScriptEngineFixture::TearDown();
    }
    int run(const char* code) { return engine->runBuffer(code, 0, "group"); }

    LocalServices* local = nullptr;
    FixtureGroupService getter;
    AddressTest test;
    PoxGroupManager* manager = nullptr;
    PixScriptEngine* engine = nullptr;
};

TEST(GroupLuaPackage, IsFiledAtLevelZeroWithItsCloseAtFour)
{
    const ScriptExtensionEntry* open = DefaultExtensionMan()->find(u"GroupLua_open");
    const ScriptExtensionEntry* close = DefaultExtensionMan()->find(u"GroupLua_close");
    // Both entries must exist before their levels are read.
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(open->level, 0);
    EXPECT_EQ(close->level, 4);
}

TEST_F(GroupLuaTest, TriesAgainWhileTheGroupLoadsThenGivesIt)
{
    SetGroupManager(env, manager->groupManager());
    RunOk(engine, "DontKnow = 'pending'");
    const char* chunk = "G = Group(0, '77')";
    // The first run starts the load and ends with try-again before G is assigned, which is why G
    // is still nil below. The caller repeats the whole chunk later.
    EXPECT_EQ(run(chunk), ScriptStatusTryAgain);
    EXPECT_EQ(getter.asked, 1);
    // Loading has started: asking again starts nothing more.
    EXPECT_EQ(run(chunk), ScriptStatusTryAgain);
    EXPECT_EQ(getter.asked, 1);
    EXPECT_EQ(Eval(engine, "G"), "nil");
    getter.answerHeld();
    local->settle();
    // The same chunk now succeeds from the cache, and the service has still been asked only once.
    EXPECT_EQ(run(chunk), ScriptStatusOk);
    EXPECT_EQ(Eval(engine, "type(G)"), "userdata");
    EXPECT_EQ(getter.asked, 1);
}

TEST_F(GroupLuaTest, DoidZeroAndATextThatIsNoNumberGiveTheNullGroup)
{
    SetGroupManager(env, manager->groupManager());
    // The service does hold a group named Buddy42, but with doid 0 the text would have to be a
    // group id. The result is an object and not nil, and the service is not asked.
    EXPECT_EQ(run("N = Group(0, 'Buddy42')"), ScriptStatusOk);
    EXPECT_EQ(Eval(engine, "type(N)"), "userdata");
    EXPECT_EQ(getter.asked, 0);
}

TEST_F(GroupLuaTest, ArgumentsAreChecked)
{
    // The arguments are valid here, so the missing manager is the only possible cause. With a
    // manager set, a missing name and a name of the wrong type give different errors.
    EXPECT_EQ(ErrorOf(engine, "Group(1, 'x')"), "Group(): cannot find group manager");
    SetGroupManager(env, manager->groupManager());
    EXPECT_EQ(ErrorOf(engine, "Group(1)"), "Group(): group name not supplied");
    EXPECT_EQ(ErrorOf(engine, "Group(1, {})"), "Group(): group name not a string");
}

TEST_F(GroupLuaTest, ScriptsAskTheNullGroupAndALoadedGroup)
{
    SetGroupManager(env, manager->groupManager());
    // With answers no longer held, settling the queue is enough to finish the load.
    getter.hold = false;
    RunOk(engine, "N = Group(0, 'Buddy42')");
    EXPECT_EQ(Eval(engine, "tolua.type(N)"), "PixZsGroup");
    // The null group answers the same methods as a real one: it has a name, no members, and nil
    // for a membership question.
    EXPECT_EQ(Eval(engine, "N:name() .. ',' .. N:memberCount() .. ',' .. tostring(N:member(5))"), "Null Group,0,nil");
    EXPECT_EQ(run("G = Group(0, '77')"), ScriptStatusTryAgain);
    local->settle();
    ASSERT_EQ(run("G = Group(0, '77')"), ScriptStatusOk);
    EXPECT_EQ(Eval(engine, "G:name() .. ',' .. G:memberCount()"), "Buddy42,2");
    // 42 owns the group but is not in its member list, so ownership does not count as membership.
    // -5 must not be taken for member 5.
    const std::pair<const char*, const char*> members[] = {{"5", "1"}, {"6", "1"}, {"42", "nil"}, {"-5", "nil"}};
    for (const auto& [doid, expected] : members)
        EXPECT_EQ(Eval(engine, std::string("G:member(") + doid + ")"), expected) << doid;
    EXPECT_EQ(Eval(engine, "castToPixZsGroup(G) == G"), "1");
    // The object before the colon is argument 1, so the missing doid is reported as argument 2.
    EXPECT_EQ(ErrorOf(engine, "G:member()"),
              "error in function 'member'. in func toluaI_PiZsGroup_PixZsGroup_member00\n"
              "     argument #2 is '[no object]'; 'number' expected.\n");
}

}  // namespace
