// The group binding packages on the real engine: names of per-avatar groups, the administrator
// test, the settings record, the five requests to a fake "Group" service, the run-mode faces of
// new managers and groups.
#include "GroupTestSupport.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include "AvManClient/PoxAvManClientFactory.h"

#include <string>
#include <utility>

namespace {

// Needs no started engine, so it is a plain TEST without the fixture below. Group is expected at
// level 0 and PiZsGroup at level 1, and each package is checked against its own list of globals.
TEST(GroupBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("Group", 0);
    ExpectPackageFiled("PiZsGroup", 1);
    ExpectClosesRemove({"Group"}, {"GroupIdNull", "GroupIdWithGroupContainingEveryone", "GroupIdWithGroupContainingNoone",
                                   "GroupNameMaxLength", "GroupSettings", "newGroupSettings", "deleteGroupSettings",
                                   "NewGroupManager", "NewGroup", "GenerateBuddyGroupName", "GenerateIgnoreGroupName",
                                   "GenerateWatchedGroupName", "NewCreateGroupClient", "NewRemoveGroupClient",
                                   "NewGetGroupByIdClient", "NewAddMemberToGroupClient",
                                   "NewRemoveMemberFromGroupClient", "DoidIsAdministrator"});
    ExpectClosesRemove({"PiZsGroup"}, {"PixZsGroup", "castToPixZsGroup"});
}

// Gives each test a started System engine. The pointer is borrowed: the class has no TearDown of
// its own and deletes nothing, so it must not be used once the base fixture is torn down.
class GroupBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(GroupBindingsTest, Constants)
{
    // The script joins the four values into one string, so a single comparison covers them all.
    EXPECT_EQ(Eval(engine, "GroupIdNull .. ',' .. GroupIdWithGroupContainingEveryone .. ',' .. "
                           "GroupIdWithGroupContainingNoone .. ',' .. GroupNameMaxLength"),
              "0,6,7,192");
}

TEST_F(GroupBindingsTest, NamesOfPerAvatarGroupsWithAndWithoutAString)
{
    // A known text in S lets the check after the loop show that passing S as the second argument
    // does not write to it.
    RunOk(engine, "S = 'untouched'");
    // The optional string changes nothing in the result, whether it is left out, empty or filled.
    // A fraction is cut off, not rounded: 12345.9 gives 12345. 4294967297 is 2^32 + 1, so a doid
    // narrowed to 32 bits would come out as Watched1.
    const std::pair<const char*, const char*> cases[] = {
        {"GenerateBuddyGroupName(12345)", "Buddy12345"},
        {"GenerateIgnoreGroupName(12345)", "Ignore12345"},
        {"GenerateWatchedGroupName(12345)", "Watched12345"},
        {"GenerateBuddyGroupName(12345, '')", "Buddy12345"},
        {"GenerateBuddyGroupName(12345, S)", "Buddy12345"},
        {"GenerateIgnoreGroupName(12345.9, S)", "Ignore12345"},
        {"GenerateWatchedGroupName(4294967297)", "Watched4294967297"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(Eval(engine, call), expected) << call;
    EXPECT_EQ(Eval(engine, "S"), "untouched");
    // Leaving the second argument out is accepted, but a table in its place is an error. The text
    // is compared exactly, including the line break and the indent.
    EXPECT_EQ(ErrorOf(engine, "GenerateBuddyGroupName(12345, {})"),
              "error in function 'GenerateBuddyGroupName'. in func toluaI_Group_GenerateBuddyGroupName00\n"
              "     argument #2 is 'table'; '[no object]' expected.\n");
}

TEST_F(GroupBindingsTest, AdministratorsAreTheDoidsBelowOneMillion)
{
    // Both edges are covered: 0 is not an administrator, 1 and 999999 are, 1000000 is not.
    // 4294967297 would turn into 1 and pass if it were cut to 32 bits, and -1 must not pass merely
    // for being below the limit. Scripts see true as 1 and false as nil.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "nil"},       {"1", "1"},        {"999999", "1"},          {"1000000", "nil"},
        {"-1", "nil"},      {"4294967297", "nil"}, {"999999.5", "1"},
    };
    for (const auto& [doid, expected] : cases)
        EXPECT_EQ(Eval(engine, std::string("DoidIsAdministrator(") + doid + ")"), expected) << doid;
}

TEST_F(GroupBindingsTest, NewSettingsAreZeroedAndKeepWhatIsAssigned)
{
    // A record freed with values in it leaves its block to the next one made.
    RunOk(engine, "S = newGroupSettings(); S.ownerDoid = 99; S.allowAnyAdd = 1; S.allowMemberRemoveSelf = 1\n"
                  "deleteGroupSettings(S); S = newGroupSettings()");
    // A cleared flag reads as nil in a script, while the cleared ownerDoid reads as the number 0,
    // hence the separate check for it.
    const char* fields[] = {"allowAnyInspectMembership", "allowMemberInspectMembership", "allowAnyAdd",
                            "allowMemberAdd", "allowMemberRemoveAny", "allowMemberRemoveSelf"};
    EXPECT_EQ(Eval(engine, "S.ownerDoid"), "0");
    for (const char* f : fields)
        EXPECT_EQ(Eval(engine, std::string("S.") + f), "nil") << f;
    // 4000000000 is above 2147483647, so an owner doid passed through a signed 32-bit integer
    // would not survive the trip.
    RunOk(engine, "S.ownerDoid = 4000000000; S.allowAnyAdd = 1; S.allowMemberRemoveSelf = 1");
    // Looks at the record behind the script object, so the setters are checked against the C++
    // fields and not just against the matching getters. The pointer is good only until
    // deleteGroupSettings runs at the end of the test.
    const auto* settings = static_cast<const GroupSettings*>(static_cast<void*>(engine->getGlobal("S")));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ownerDoid, 4000000000u);
    EXPECT_TRUE(settings->allowAnyAdd);
    EXPECT_TRUE(settings->allowMemberRemoveSelf);
    EXPECT_FALSE(settings->allowMemberAdd);
    EXPECT_EQ(Eval(engine, "type(S.ownerDoid) .. S.ownerDoid"), "number4000000000");
    EXPECT_EQ(Eval(engine, "S.allowAnyAdd"), "1");
    // A flag takes the number 1, as above, but not a string. The failed assignment names the
    // setter and both types.
    EXPECT_EQ(ErrorOf(engine, "S.allowMemberAdd = 'yes'"),
              "invalid type in variable assignment. in func toluaI_set_Group_GroupSettings_allowMemberAdd\n"
              "     value is 'string'; 'bool' expected.\n");
    EXPECT_EQ(ErrorOf(engine, "S.ownerDoid = {}"),
              "invalid type in variable assignment. in func toluaI_set_Group_GroupSettings_ownerDoid\n"
              "     value is 'table'; 'number' expected.\n");
    RunOk(engine, "deleteGroupSettings(S)");
}

TEST_F(GroupBindingsTest, NewManagersAndGroupsAreTheirRunModeParts)
{
    const std::pair<const char*, const char*> cases[] = {{"NewGroupManager", "PoxGroupManager"}, {"NewGroup", "PoxGroup"}};
    for (const auto& [factory, type] : cases) {
        RunOk(engine, std::string("O = ") + factory + "()");
        EXPECT_EQ(Eval(engine, "tolua.type(O)"), type);
        // A cast from void* adjusts no address, so this works only because the script object holds
        // the address of the RunModeMixIn part itself.
        auto* part = static_cast<RunModeMixIn*>(static_cast<void*>(engine->getGlobal("O")));
        ASSERT_NE(part, nullptr) << factory;
        // A new object is not operating yet. The comparison is false and so reaches the test as
        // nil.
        EXPECT_EQ(Eval(engine, "castToRunModeMixIn(O):runMode() == RunModeOperating"), "nil") << factory;
        EXPECT_EQ(Eval(engine, "castToRunModeMixIn(O):runMode()"), std::to_string(part->runMode())) << factory;
        // The object is deleted through its mix-in face. O is left pointing at it, but nothing
        // reads O before the next pass assigns it again.
        RunOk(engine, "castToRunModeMixIn(O):deleteMe()");
    }
}

// Ignores the service's answers: the test reads what the service was asked.
struct IgnoringXmlUser final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override {}
    void onAvManClientXmlUserError(PixRequest*, const WChar*) override {}
};

TEST_F(GroupBindingsTest, TheFiveRequestsAskTheGroupService)
{
    LocalServices local;
    FakeAvManService service(u"Group");
    local.serve(&service);
    IgnoringXmlUser user;
    engine->setGlobalUserType("F", local.factory, "PoxAvManClientFactory");
    // The cast picks the address of the base class named by the type string, which is the class
    // scripts will treat the object as.
    engine->setGlobalUserType("U", static_cast<PixAvManClientXmlUser*>(&user), "PixAvManClientXmlUser");
    RunOk(engine, "S = newGroupSettings(); S.allowAnyInspectMembership = 1; S.allowMemberRemoveAny = 1");
    struct Case
    {
        const char* call;
        const char* command;
        std::vector<std::string> query;  // keys are kept in lower case
    };
    // In each call 3 is the doid the request is made for and is checked as authDoid below; 42 is
    // the owner, 77 the group and 55 the member. S has two flags set, so the create request
    // carries anyinspect=1 and removeany=1 and sends the other four as 0 instead of leaving them
    // out.
    const Case cases[] = {
        {"NewCreateGroupClient(F, U, 3, 42, 'Pals', 'buddies', S)",
         "addGroup",
         {"ownerdoid=42", "groupname=Pals", "grouptype=buddies", "anyinspect=1", "memberinspect=0", "anyadd=0",
          "memberadd=0", "removeany=1", "removeself=0"}},
        {"NewRemoveGroupClient(F, U, 3, 77)", "removeGroup", {"groupid=77"}},
        {"NewGetGroupByIdClient(F, U, 3, 77)", "getGroup", {"groupid=77"}},
        {"NewAddMemberToGroupClient(F, U, 3, 77, 55)", "addMember", {"groupid=77", "addmemberdoid=55"}},
        {"NewRemoveMemberFromGroupClient(F, U, 3, 77, 55)", "removeMember", {"groupid=77", "removememberdoid=55"}},
    };
    for (const Case& c : cases) {
        // Calls from the previous case must go, or the count of exactly one below would not hold.
        service.calls.clear();
        RunOk(engine, std::string("C = ") + c.call);
        EXPECT_EQ(Eval(engine, "tolua.type(C)"), "PixAvManClient") << c.call;
        auto* client = static_cast<PixAvManClient*>(static_cast<void*>(engine->getGlobal("C")));
        ASSERT_NE(client, nullptr) << c.call;
        // Runs whatever the factory might have queued, so that an empty call list proves that
        // nothing is sent before startRequest.
        local.settle();
        EXPECT_TRUE(service.calls.empty()) << "set up, not started: " << c.call;
        client->avManClientRequest()->startRequest();
        local.settle();
        ASSERT_EQ(service.calls.size(), 1u) << c.call;
        EXPECT_EQ(NarrowText(service.calls[0].command.c_str()), c.command);
        EXPECT_EQ(service.calls[0].authDoid, 3u) << c.call;
        const std::string query = NarrowText(service.calls[0].query.c_str());
        // Each pair is searched for on its own, so the order of the parameters in the query is
        // left open.
        for (const std::string& pair : c.query)
            EXPECT_NE(query.find(pair), std::string::npos) << c.call << ": " << query;
    }
    // Empty texts are left out of a create request; the record is read when the factory runs.
    service.calls.clear();
    // S is gone before the request starts, so the anyinspect=1 found below must have been taken
    // from it while the client was being made.
    RunOk(engine, "C = NewCreateGroupClient(F, U, 3, 42, '', '', S); deleteGroupSettings(S)");
    static_cast<PixAvManClient*>(static_cast<void*>(engine->getGlobal("C")))->avManClientRequest()->startRequest();
    local.settle();
    ASSERT_EQ(service.calls.size(), 1u);
    const std::string query = NarrowText(service.calls[0].query.c_str());
    // The search is for the bare key, so a key sent with an empty value would fail here too.
    EXPECT_EQ(query.find("groupname"), std::string::npos) << query;
    EXPECT_EQ(query.find("grouptype"), std::string::npos) << query;
    EXPECT_NE(query.find("anyinspect=1"), std::string::npos) << query;
}

}  // namespace
