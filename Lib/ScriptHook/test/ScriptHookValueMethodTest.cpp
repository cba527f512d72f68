// Value nodes, method configuration and invocation, and method results.
#include "ScriptHookTestSupport.h"

#include "ZamtaCore/StringId.h"

namespace {

std::u16string IdText(const StringId& id) { return id.chars() != nullptr ? std::u16string(id.chars()) : u"(null)"; }

} // namespace

TEST_F(ScriptHookTest, ValueNodesKeepACopyAndHonourReadOnly)
{
    std::u16string source = u"first";
    ScriptHookValueHelper* value = NewScriptHookValueNode(source.c_str(), true);
    source[0] = u'X';
    EXPECT_EQ(Text(value->value()), u"first");
    EXPECT_TRUE(value->readOnly());
    const unsigned version = value->version();

    EXPECT_EQ(value->setValue(u"second"), Error);
    EXPECT_EQ(Text(value->value()), u"first");
    EXPECT_EQ(value->version(), version);

    EXPECT_EQ(value->setValueForcibly(u"forced"), Ok);
    EXPECT_EQ(Text(value->value()), u"forced");
    EXPECT_EQ(value->version(), version + 1);

    value->setReadOnly(false);
    EXPECT_EQ(value->myScriptHookValue()->setValue(u"third"), Ok);
    EXPECT_EQ(Text(value->value()), u"third");
    EXPECT_EQ(value->version(), version + 2);
    EXPECT_EQ(value->setValue(nullptr), Ok);
    EXPECT_EQ(value->value(), nullptr);
    value->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, AValueNodeMadeWithoutTextHasNoneAndNoChange)
{
    ScriptHookValueHelper* value = NewScriptHookValueNode(nullptr, false);
    EXPECT_EQ(value->value(), nullptr);
    EXPECT_EQ(value->version(), 0u);
    EXPECT_FALSE(value->readOnly());
    ScriptHookValueHelper* given = NewScriptHookValueNode(u"", false);
    EXPECT_EQ(Text(given->value()), u"");
    EXPECT_EQ(given->version(), 1u);
    value->releaseScriptHookNodeRef();
    given->releaseScriptHookNodeRef();
}

TEST(ScriptHookMethodResult, CopiesOwnTheirTextAndErrorsKeepTheirMessage)
{
    ScriptHookMethodResult a;
    EXPECT_EQ(a.errorCode(), 0u);
    EXPECT_EQ(a.value(), nullptr);
    std::u16string text = u"answer";
    a.setValue(text.c_str());
    text[0] = u'X';
    EXPECT_EQ(Text(a.value()), u"answer");

    ScriptHookMethodResult b(a);
    ScriptHookMethodResult c;
    c = a;
    a.setError(7, u"broken");
    EXPECT_EQ(a.errorCode(), 7u);
    EXPECT_EQ(Text(a.errorMessage()), u"broken");
    EXPECT_EQ(Text(a.value()), u"broken");
    EXPECT_EQ(Text(b.value()), u"answer");
    EXPECT_EQ(Text(c.value()), u"answer");
    EXPECT_EQ(c.errorCode(), 0u);
    const ScriptHookMethodResult& same = c;
    c = same;  // assigning an object to itself keeps its value
    EXPECT_EQ(Text(c.value()), u"answer");
    a.setValue(nullptr);
    EXPECT_EQ(a.value(), nullptr);
}

TEST_F(ScriptHookTest, ConfigureParsesTheArgumentList)
{
    struct Arg
    {
        std::u16string name;
        std::u16string description;
        bool optional;
    };
    struct Case
    {
        const WChar* argumentList;
        std::vector<Arg> args;
    } cases[] = {
        {nullptr, {}},
        {u"", {}},
        {u"who=The name", {{u"who", u"The name", false}}},
        {u"who=The name&~count=How many", {{u"who", u"The name", false}, {u"count", u"How many", true}}},
        {u"a=1&broken&b=2", {{u"a", u"1", false}}},
        {u"a=x=y&b=", {{u"a", u"x=y", false}, {u"b", u"", false}}},
        {u"noequals", {}},
        {u"a=1&", {{u"a", u"1", false}}},
    };
    EchoMethod* method = new EchoMethod;
    for (const Case& k : cases) {
        method->configure(u"Says hello", k.argumentList);
        EXPECT_EQ(Text(method->description()), u"Says hello");
        ASSERT_EQ(method->numArgs(), k.args.size()) << Narrow(k.argumentList);
        for (unsigned i = 0; i < k.args.size(); ++i) {
            ScriptHookMethodArgInfo* arg = method->nthArg(i);
            EXPECT_EQ(IdText(arg->name), k.args[i].name) << Narrow(k.argumentList);
            EXPECT_EQ(IdText(arg->description), k.args[i].description) << Narrow(k.argumentList);
            EXPECT_EQ(arg->optional, k.args[i].optional) << Narrow(k.argumentList);
        }
        EXPECT_EQ(method->nthArg(static_cast<unsigned>(k.args.size())), nullptr);
    }
    method->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, InvokeRunsTheMethodOnTheQueueWithOptionalArgumentsLeftOut)
{
    int deaths = 0;
    EchoMethod* method = new EchoMethod(&deaths);
    method->configure(u"Greets", u"who=The name&~times=How often");
    int calls = 0;
    method->body = [&calls](ScriptHookMethodResult* result, PixStringMap* args) {
        ++calls;
        result->setValue((std::u16string(u"hello ") + args->value(u"who")).c_str());
    };
    TestStringMap args{{u"who", u"ann"}};
    ScriptHookMethodResult result;
    RecordingRequester requester;
    PixTaskRequest* request = method->myScriptHookMethod()->invoke(&result, &args);
    EXPECT_EQ(result.method(), static_cast<PixScriptHookMethod*>(method));
    request->setRequester(&requester);
    request->startRequest();
    EXPECT_EQ(method->calls, 0);
    // The request holds the node until it ends.
    method->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 0);
    runEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(requester.errors, 0);
    EXPECT_EQ(Text(result.value()), u"hello ann");
    EXPECT_EQ(deaths, 1);
}

TEST_F(ScriptHookTest, InvokeWithoutARequiredArgumentFailsWithErrorOne)
{
    struct Case
    {
        std::vector<std::pair<std::u16string, std::u16string>> args;
        bool nullArgs;
        std::u16string message;
    } cases[] = {
        {{{u"b", u"2"}}, false, u"Missing required parameter 'a'; "},
        {{{u"opt", u"1"}}, false, u"Missing required parameter 'a'; Missing required parameter 'b'; "},
        {{}, true, u"Missing required parameter 'a'; Missing required parameter 'b'; "},
    };
    for (const Case& k : cases) {
        EchoMethod* method = new EchoMethod;
        method->configure(u"Needs two", u"a=First&b=Second&~opt=Optional");
        TestStringMap args(k.args);
        ScriptHookMethodResult result;
        RecordingRequester requester;
        PixTaskRequest* request = method->invoke(&result, k.nullArgs ? nullptr : &args);
        request->setRequester(&requester);
        request->startRequest();
        runEvents();
        EXPECT_EQ(method->calls, 0);
        EXPECT_EQ(requester.completes, 0);
        EXPECT_EQ(requester.errors, 1);
        EXPECT_EQ(requester.lastCode, ScriptHookErrorMissingArguments);
        EXPECT_EQ(requester.lastText, k.message);
        method->releaseScriptHookNodeRef();
    }
}

TEST_F(ScriptHookTest, TheMissingArgumentMessageIsBounded)
{
    EchoMethod* method = new EchoMethod;
    std::u16string argumentList;
    for (int i = 0; i < 200; ++i)
        argumentList += u"argument_with_a_long_name_" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"=d&";
    method->configure(u"Many", argumentList.c_str());
    ASSERT_EQ(method->numArgs(), 200u);
    RecordingRequester requester;
    PixTaskRequest* request = method->invoke(nullptr, nullptr);
    request->setRequester(&requester);
    request->startRequest();
    runEvents();
    ASSERT_EQ(requester.errors, 1);
    EXPECT_LT(requester.lastText.size(), 2048u);
    EXPECT_GT(requester.lastText.size(), 2000u);
    EXPECT_EQ(requester.lastText.rfind(u"Missing required parameter 'argument_with_a_long_name_A'; ", 0), 0u);
    method->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, ACancelledInvocationReportsNothingAndReleasesTheNode)
{
    int deaths = 0;
    EchoMethod* method = new EchoMethod(&deaths);
    RecordingRequester requester;
    ScriptHookMethodResult result;

    // Cancelled before it starts, and after it was scheduled.
    PixTaskRequest* unstarted = method->invoke(&result, nullptr);
    unstarted->cancelRequest();
    PixTaskRequest* scheduled = method->invoke(&result, nullptr);
    scheduled->setRequester(&requester);
    scheduled->startRequest();
    EXPECT_FALSE(queue->isEmpty());
    scheduled->cancelRequest();
    EXPECT_TRUE(queue->isEmpty());
    method->releaseScriptHookNodeRef();
    EXPECT_EQ(deaths, 1);
    runEvents();
    EXPECT_EQ(requester.reports(), 0);
}

TEST_F(ScriptHookTest, InvocationNamesItselfAndIgnoresACancelFromItsRequester)
{
    EchoMethod* method = new EchoMethod;
    ScriptHookMethodResult result;
    RecordingRequester requester;
    PixTaskRequest* request = method->invoke(&result, nullptr);
    Name name;
    EXPECT_EQ(Text(request->name(name)).rfind(u"ScriptHookMethodInvokeTaskRequest(0x", 0), 0u);
    requester.action = [request] { request->cancelRequest(); };
    request->setRequester(&requester);
    request->startRequest();
    runEvents();
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(method->calls, 1);
    method->releaseScriptHookNodeRef();
}

TEST_F(ScriptHookTest, AnInvocationStartedWithoutAnyQueueFails)
{
    SetDefaultEventQueue(nullptr);
    EchoMethod* method = new EchoMethod;  // made with no queue on its thread
    RecordingRequester requester;
    PixTaskRequest* request = method->invoke(nullptr, nullptr);
    request->setRequester(&requester);
    request->startRequest();
    EXPECT_EQ(requester.errors, 1);
    EXPECT_EQ(requester.lastText, u"No event queue to run the request on");
    EXPECT_EQ(method->calls, 0);
    method->releaseScriptHookNodeRef();
}
