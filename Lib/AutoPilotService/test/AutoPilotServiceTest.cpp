// The auto-pilot service's pages and commands over a doid-to-object map double.
#include "AutoPilotService/AutoPilotService.h"

#include "DirectDoidDiraMap.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Tbuf/PoTbufChain.h"
#include "Zamta/InterfaceStringId.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Answers = WideAvManAnswers;

// Keeps the command texts in the order they arrive and answers with whatever result the test has
// set, so one double serves both the success and the failure cases.
class RecordingPilot final : public PixAv3AutoPilot
{
public:
    int executeCommand(const WChar* command) override
    {
        // The text is copied into a string here, so the record stays readable after the caller's
        // buffer is gone.
        commands.push_back(command);
        return result;
    }
    std::vector<std::u16string> commands;
    int result = 0;
};

// One object, with an auto pilot, for one doid.
class OnePilotMap final : public DirectDoidDiraMap
{
public:
    // Answers only for its own doid, index -1 and the interface name of PixAv3AutoPilot. A request
    // with any other doid, index or name gets null, so a wrong lookup shows up as a missing
    // interface.
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        if (doid != pilotDoid || index != -1 || name != InterfaceStringIdFromTypeInfo(typeid(PixAv3AutoPilot)))
            return nullptr;
        // The cast to the interface comes before the pointer turns into void, because a void
        // pointer may only be cast back to the type it was made from.
        return static_cast<PixAv3AutoPilot*>(&pilot);
    }
    u64 pilotDoid = 77;
    RecordingPilot pilot;
};


// Wires a factory to a map with one pilot. The factory's pilot doid is left at its initial 0,
// which does not match the map's 77 until a test sets it.
struct AutoPilotServiceTest : ::testing::Test
{
    AutoPilotServiceTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // The variable must be set before setEnvironment, which takes the map from the environment
        // at that moment.
        env->setVariable(GetStringId(u"doidDiraMap"), &map);
        factory.setEnvironment(env);
    }
    // The store goes in the destructor's body, while the map it points to and the factory are
    // still alive; members are destroyed only afterwards.
    ~AutoPilotServiceTest() override { store->deleteMe(); }
    // Sends one request through a new session. The query and the recorder are locals whose
    // addresses the session receives, so the request has to be over before the function returns.
    Answers run(const char16_t* command, const char16_t* query, int method = 1)
    {
        Answers answers;
        PoxHttpQuery q;
        q.setQueryString(query);
        PixAvManSession* s = factory.newAvManSession();
        s->setMethod(method);
        s->setCommand(command);
        s->setQuery(&q);
        s->setRequester(&answers.recorder);
        s->startRequest();
        answers.settle();
        return answers;
    }
    OnePilotMap map;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    AutoPilotServiceFactory factory;
};

TEST_F(AutoPilotServiceTest, IndexAndFormPages)
{
    EXPECT_EQ(std::u16string(factory.description()), u"AutoPilot service");
    Answers index = run(u"", u"");
    EXPECT_EQ(index.page, u"<HTML><ul>\n<li><A HREF=\"/AutoPilot/exec?cmd=run\">Start pilot running</A>\n"
                          u"<li><A HREF=\"/AutoPilot/exec?cmd=stop\">Stop pilot</A>\n</ul></HTML>\n");
    EXPECT_EQ(index.type, AvManResultText);
    Answers form = run(u"exec", u"");
    EXPECT_EQ(form.page, u"<HTML>\n  <FORM METHOD=GET ACTION=/AutoPilot/exec>\n    Command? <INPUT NAME=cmd "
                         u"WIDTH=50><BR>\n    <P><INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
}

TEST_F(AutoPilotServiceTest, MethodAndCommandErrors)
{
    struct Case
    {
        const char16_t* command;
        const char16_t* query;
        int method;
        const char16_t* error;
    };
    // An empty query on "exec" brings the form, but a query without "cmd", or with an empty one,
    // is an error.
    const Case cases[] = {
        {u"exec", u"cmd=run", 3, u"bad method"},
        {u"run", u"", 1, u"bad command"},
        {u"exec", u"other=1", 1, u"bad command"},
        {u"exec", u"cmd=", 1, u"bad command"},
    };
    for (const Case& c : cases) {
        Answers a = run(c.command, c.query, c.method);
        EXPECT_EQ(a.error, c.error) << std::string(c.query, c.query + std::char_traits<char16_t>::length(c.query));
        EXPECT_EQ(a.errorCode, -1);
    }
    EXPECT_TRUE(map.pilot.commands.empty());
}

TEST_F(AutoPilotServiceTest, PilotResultsAndAMissingInterface)
{
    // The pilot's doid is 0 until set: nothing answers for it.
    Answers none = run(u"exec", u"cmd=run");
    EXPECT_EQ(none.page, u"<Answer>\n  <ErrorCode>1200000</ErrorCode>\n  <ErrorDetails>Could not get AutoPilot "
                         u"interface from pilot</ErrorDetails>\n</Answer>\n");
    EXPECT_EQ(none.type, AvManResultXml);
    factory.setPilotDoid(77);
    struct Case
    {
        int result;
        std::u16string page;
    };
    const Case cases[] = {
        {0, u"<Success>1</Success>"},
        {1, u"<Answer>\n  <ErrorCode>1200001</ErrorCode>\n  <ErrorDetails>Syntax error in command</ErrorDetails>\n"
            u"</Answer>\n"},
        {2, u"<Answer>\n  <ErrorCode>1200002</ErrorCode>\n  <ErrorDetails>Unknown error while executing "
            u"command</ErrorDetails>\n</Answer>\n"},
    };
    for (const Case& c : cases) {
        map.pilot.result = c.result;
        Answers a = run(u"exec", u"cmd=run");
        EXPECT_EQ(a.page, c.page) << c.result;
        EXPECT_EQ(a.type, AvManResultXml);
    }
    // Three texts, not four: the request made while the doid was 0 never reached the pilot.
    EXPECT_EQ(map.pilot.commands, std::vector<std::u16string>(3, u"run"));
}

}  // namespace
