// The binding packages "AvCust" and "PiAvCustGroups" on the real script engine.
#include "AvCust/PixAvCustManager.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <vector>

namespace {

// Each name is checked against its own package: the three group types against "AvCust", the class
// and its cast against "PiAvCustGroups".
TEST(AvCustBindingPackages, AreFiledAtTheirLevels)
{
    ExpectPackageFiled("AvCust", 0);
    ExpectPackageFiled("PiAvCustGroups", 1);
    ExpectClosesRemove({"AvCust"}, {"AvCustGroupTypeIgnore", "AvCustGroupTypeBuddy", "AvCustGroupTypeWatch"});
    ExpectClosesRemove({"PiAvCustGroups"}, {"PixAvCustGroups", "castToPixAvCustGroups"});
}

// Groups whose buddy group holds 500.
struct Groups final : PixAvCustGroups
{
    bool ready() override { return true; }
    // Files the question before answering it, so the test sees which type and doid came through
    // the binding: a script's isMember(0, 500) leaves "0 500" and gives false.
    bool isMember(int type, u64 doid) override
    {
        asked.push_back(std::to_string(type) + " " + std::to_string(doid));
        return type == AvCustGroupTypeBuddy && doid == 500;
    }
    void addMember(int type, u64 doid) override { asked.push_back("add " + std::to_string(type) + " " + std::to_string(doid)); }
    void removeMember(int, u64) override {}
    PixGroup* group(int) override { return nullptr; }
    // Only the buddy group has an id here; 902 is a value the script can get back only through
    // this call.
    u64 groupId(int type) override { return type == AvCustGroupTypeBuddy ? 902 : 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    // Holds the calls in their order. Only isMember and addMember write to it; ready and groupId
    // leave no trace.
    std::vector<std::string> asked;
};

class AvCustBindingsTest : public ScriptEngineFixture
{
};

TEST_F(AvCustBindingsTest, ScriptsReadTheTypesAndAskTheGroups)
{
    PixScriptEngine* engine = start(u"System")->myScriptEngine();
    EXPECT_EQ(Eval(engine, "AvCustGroupTypeIgnore .. ',' .. AvCustGroupTypeBuddy .. ',' .. AvCustGroupTypeWatch"),
              "0,1,2");
    Groups groups;
    // The cast hands over the address as the interface that the type string names, not as the
    // local struct.
    engine->setGlobalUserType("G", static_cast<PixAvCustGroups*>(&groups), "PixAvCustGroups");
    RunOk(engine, "A = castToPixAvCustGroups(G)");
    // The bindings give true as 1 and false as nil.
    EXPECT_EQ(Eval(engine, "tostring(A:isMember(AvCustGroupTypeBuddy, 500))"), "1");
    EXPECT_EQ(Eval(engine, "tostring(A:isMember(AvCustGroupTypeIgnore, 500))"), "nil");
    EXPECT_EQ(Eval(engine, "A:groupId(AvCustGroupTypeBuddy)"), "902");
    EXPECT_EQ(Eval(engine, "tostring(A:ready())"), "1");
    RunOk(engine, "A:addMember(AvCustGroupTypeBuddy, 777)");
    // Four calls on A came before this besides the add, yet three entries are expected, since
    // groupId and ready file nothing. The order also proves that type and doid were not swapped.
    EXPECT_EQ(groups.asked, (std::vector<std::string>{"1 500", "0 500", "add 1 777"}));
}

} // namespace
