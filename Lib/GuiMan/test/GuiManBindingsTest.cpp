// The script package "PiGuiManActionFacilitator" on the real script engine: the limits, and a
// script's query handed to the handler as the user's own command.
#include "AppApi/PixGuiManActionFacilitator.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "NarrowText.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <vector>

namespace {

TEST(GuiManBindingPackage, IsFiledAtItsLevelAndItsCloseRemovesItsNames)
{
    ExpectPackageFiled("PiGuiManActionFacilitator", 1);
    ExpectClosesRemove({"PiGuiManActionFacilitator"}, {"GuiManMaxCallees", "GuiManMaxEmails",
                                                       "PixGuiManActionFacilitator",
                                                       "castToPixGuiManActionFacilitator"});
}

// Records each command's query string and origin.
struct RecordingFacilitator final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* query) override { performQueryFrom(query, GuiCommandOriginClient); }
    void performQueryFrom(const PoxHttpQuery* query, const WChar* origin) override
    {
        commands.push_back(NarrowText(origin) + " " + NarrowText(query->queryString()));
    }
    std::vector<std::string> commands;
};

class GuiManBindingsTest : public ScriptEngineFixture
{
};

TEST_F(GuiManBindingsTest, ScriptsHandTheirQueriesToTheHandler)
{
    PixScriptEngine* engine = start(u"System")->myScriptEngine();
    EXPECT_EQ(Eval(engine, "GuiManMaxCallees .. ',' .. GuiManMaxEmails"), "20,20");
    RecordingFacilitator facilitator;
    engine->setGlobalUserType("G", static_cast<PixGuiManActionFacilitator*>(&facilitator),
                              "PixGuiManActionFacilitator");
    RunOk(engine, "F = castToPixGuiManActionFacilitator(G); Q = PoxHttpQuery:new(); Q:setValue('action', 'map', 1);"
                  "Q:setValue('av', '42', 1); F:handleGuiCommand(Q)");
    PoxHttpQuery constant;
    constant.setQueryString(u"action=help");
    engine->setGlobalUserType("K", &constant, "const PoxHttpQuery");
    RunOk(engine, "F:handleGuiCommand(K); Q:delete()");
    EXPECT_EQ(facilitator.commands, (std::vector<std::string>{"client action=map&av=42", "client action=help"}));
    // A script must build a query: a string fails the argument check.
    const std::string error = ErrorOf(engine, "F:handleGuiCommand('action=map')");
    EXPECT_NE(error.find("argument #2 is 'string'"), std::string::npos) << error;
    EXPECT_EQ(facilitator.commands.size(), 2u);
}

} // namespace

