// Script reading as a task request: the adapter's start, completion, error and cancel paths, and
// the typed reads with defaults.
#include <gtest/gtest.h>

#include "Script/ScriptEngineTaskAdapter.h"
#include "Script/ScriptGetOrDefault.h"
#include "ZamtaRequestApi/Request.h"

#include <functional>
#include <string>
#include <vector>

#include "TrampTestEngine.h"

namespace {

// Narrows each UTF-16 unit to one char, so the result is exact for ASCII text alone. A null
// pointer gives an empty string, as the loop tests it before reading.
std::string Utf8(const WChar* text)
{
    std::string r;
    for (; text != nullptr && *text; ++text) r += static_cast<char>(*text);
    return r;
}

// The engine's script request, kept by the test to watch how the adapter treats it.
class FakeScriptRequest final : public PixTaskRequest
{
public:
    // Counts first and then runs the hook, so the hook acts while the adapter is still inside its
    // own start call.
    void startRequest() override
    {
        ++starts;
        if (reportOnStart) reportOnStart();
    }
    void cancelRequest() override { ++cancels; }
    // The adapter hears from the engine through its PixScriptEngineUser callbacks, so setting a
    // requester here fails the test.
    void setRequester(PixRequester*) override { ADD_FAILURE() << "the engine's request has no requester"; }
    const WChar* name(Name& buffer) override { return buffer.text(); }

    int starts = 0;
    int cancels = 0;
    std::function<void()> reportOnStart;
};

// Records the arguments of the latest call and hands out its one member request. A second call
// would overwrite the first one's user, so a test with two reads in flight needs two engines.
class RequestEngine final : public UnusedScriptEngine
{
public:
    PixTaskRequest* newGetAndExecuteScriptRequest(StringId name, PixScriptEngineUser* user, void* userData) override
    {
        ++made;
        this->name = name;
        this->user = user;
        this->userData = userData;
        return &request;
    }

    int made = 0;
    StringId name;
    PixScriptEngineUser* user = nullptr;
    // Starts as a non-null marker, so that finding null after a start proves the adapter passed
    // null and did not merely leave the field alone.
    void* userData = reinterpret_cast<void*>(1);
    FakeScriptRequest request;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completes; }
    void onRequestError(int code, const WChar* text) override { errors.push_back({code, Utf8(text)}); }

    int completes = 0;
    struct Error
    {
        int code;
        std::string text;
    };
    std::vector<Error> errors;
};

struct ReadRequest : ::testing::Test
{
    // The requester is set before the start because the engine may report inside startRequest.
    // Tests that let the read finish do not touch the returned pointer afterwards.
    PixTaskRequest* start(ScriptValue* result)
    {
        PixTaskRequest* r = ScriptEngineReadRequest(&engine, scriptName, result);
        r->setRequester(&requester);
        r->startRequest();
        return r;
    }

    RequestEngine engine;
    RecordingRequester requester;
    StringId scriptName{u"script/door.zs"};
};

// Creating the adapter and asking its name must not reach the engine: made stays 0 until
// startRequest, which both makes the engine's request and starts it.
TEST_F(ReadRequest, StartMakesTheEnginesRequestWithTheAdapterAsUser)
{
    PixTaskRequest* r = ScriptEngineReadRequest(&engine, scriptName, nullptr);
    Name buffer;
    EXPECT_EQ(Utf8(r->name(buffer)), "script/door.zs");
    EXPECT_EQ(engine.made, 0);
    r->setRequester(&requester);
    r->startRequest();
    EXPECT_EQ(engine.made, 1);
    EXPECT_EQ(engine.request.starts, 1);
    EXPECT_TRUE(engine.name == scriptName);
    // The engine knows the adapter by its PixScriptEngineUser base, so the task pointer is cast
    // across to that base before the two are compared.
    EXPECT_EQ(engine.user, dynamic_cast<PixScriptEngineUser*>(r));
    EXPECT_EQ(engine.userData, nullptr);
    // No completion or error arrives in this test, so the cancel is what ends the started read.
    r->cancelRequest();
}

// A reload notice arrives first with the value 1 and must not finish the read. The completion that
// follows stores 42 and reports once.
TEST_F(ReadRequest, CompletionStoresTheResultReportsAndCancelsTheEnginesRequest)
{
    ScriptValue result("untouched");
    start(&result);
    engine.user->onScriptReload(scriptName, nullptr, ScriptValue(1));  // ignored
    EXPECT_EQ(requester.completes, 0);
    engine.user->onGetAndExecuteScriptComplete(scriptName, nullptr, ScriptValue(42));
    EXPECT_EQ(static_cast<int>(result), 42);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_TRUE(requester.errors.empty());
    // Success also cancels the engine's request: the adapter gives it up this way on completion
    // and error as well as on its own cancel.
    EXPECT_EQ(engine.request.cancels, 1);
}

// A null destination is allowed. The value 42 is dropped, but the requester still hears of the
// completion and the engine's request is still cancelled.
TEST_F(ReadRequest, CompletionWithoutDestinationStoresNothing)
{
    start(nullptr);
    engine.user->onGetAndExecuteScriptComplete(scriptName, nullptr, ScriptValue(42));
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(engine.request.cancels, 1);
}

// The first case carries code 0, which must still arrive as an error and not as a completion. The
// engine's code passes through unchanged, while its text is wrapped in a message that ends with a
// newline.
TEST_F(ReadRequest, ErrorReportsTheEnginesCodeAndMessage)
{
    const struct {
        const WChar* name;
        int code;
        const WChar* text;
        std::string message;
    } cases[] = {
        {u"script/door.zs", 0, u"test:3: `=' expected",
         "ScriptEngineTaskAdapter::onGetAndExecuteScriptError for file script/door.zs, error test:3: `=' expected\n"},
        {u"script/missing.zs", 1, u"Error opening file",
         "ScriptEngineTaskAdapter::onGetAndExecuteScriptError for file script/missing.zs, error Error opening file\n"},
    };
    for (const auto& c : cases) {
        // These locals hide the fixture's members, so every case starts with empty counts and an
        // engine of its own.
        RecordingRequester requester;
        RequestEngine engine;
        ScriptValue result(7);
        PixTaskRequest* r = ScriptEngineReadRequest(&engine, StringId(c.name), &result);
        r->setRequester(&requester);
        r->startRequest();
        engine.user->onGetAndExecuteScriptError(StringId(c.name), nullptr, c.code, c.text);
        ASSERT_EQ(requester.errors.size(), 1u);
        EXPECT_EQ(requester.errors[0].code, c.code);
        EXPECT_EQ(requester.errors[0].text, c.message);
        EXPECT_EQ(requester.completes, 0);
        EXPECT_EQ(engine.request.cancels, 1);
        // An error leaves the destination as it was, so callers can preset a default there.
        EXPECT_EQ(static_cast<int>(result), 7);
    }
}

// The name has 7 + 200 + 3 = 210 characters and the text 300, so the message exceeds 510 and a
// short fixed buffer would cut it. The read was started for script/door.zs, yet the message must
// show the long name: it comes from the callback's argument, not from the request.
TEST_F(ReadRequest, LongNamesAndTextsReachTheRequesterWhole)
{
    const std::string longName = "script/" + std::string(200, 'n') + ".zs";
    const std::string longText(300, 't');
    std::u16string name(longName.begin(), longName.end()), text(longText.begin(), longText.end());
    start(nullptr);
    engine.user->onGetAndExecuteScriptError(StringId(name.c_str()), nullptr, 3, text.c_str());
    ASSERT_EQ(requester.errors.size(), 1u);
    EXPECT_EQ(requester.errors[0].text,
              "ScriptEngineTaskAdapter::onGetAndExecuteScriptError for file " + longName + ", error " + longText + "\n");
}

// Before the start there is no engine request to pass the cancel on to, so the engine must see
// neither a creation nor a cancel, and the requester hears nothing.
TEST_F(ReadRequest, CancelBeforeStartMakesNoRequest)
{
    PixTaskRequest* r = ScriptEngineReadRequest(&engine, scriptName, nullptr);
    r->setRequester(&requester);
    r->cancelRequest();
    EXPECT_EQ(engine.made, 0);
    EXPECT_EQ(engine.request.cancels, 0);
    EXPECT_EQ(requester.completes, 0);
    EXPECT_TRUE(requester.errors.empty());
}

// A cancel by the caller is silent: it reaches the engine's request once, and the requester gets
// neither a completion nor an error.
TEST_F(ReadRequest, CancelAfterStartCancelsTheEnginesRequestWithoutReport)
{
    PixTaskRequest* r = start(nullptr);
    r->cancelRequest();
    EXPECT_EQ(engine.request.cancels, 1);
    EXPECT_EQ(requester.completes, 0);
    EXPECT_TRUE(requester.errors.empty());
}

TEST_F(ReadRequest, ReportInsideTheEnginesStart)
{
    ScriptValue result;
    // The lambda reads engine.user when it runs. By then newGetAndExecuteScriptRequest has
    // recorded the adapter, so the completion arrives while the adapter's startRequest is still on
    // the stack, and must still store 5 and cancel exactly once.
    engine.request.reportOnStart = [&] { engine.user->onGetAndExecuteScriptComplete(scriptName, nullptr, ScriptValue(5)); };
    start(&result);
    EXPECT_EQ(static_cast<int>(result), 5);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(engine.request.cancels, 1);
}

// With no requester set, reporting an error must not fail on a missing receiver. The visible sign
// here is that the adapter carries on and cancels the engine's request.
TEST_F(ReadRequest, ErrorWithoutRequesterGoesToTheSharedRequester)
{
    PixTaskRequest* r = ScriptEngineReadRequest(&engine, scriptName, nullptr);
    r->startRequest();
    engine.user->onGetAndExecuteScriptError(scriptName, nullptr, 2, u"Error opening file");
    EXPECT_EQ(engine.request.cancels, 1);
}

// The second read must not reach its engine until the first completes, so second.made goes from 0
// to 1 inside the first completion callback. The requester belongs to the series and hears one
// completion, after both reads.
TEST_F(ReadRequest, RunsInSeriesWithOtherRequests)
{
    RequestEngine second;
    ScriptValue a, b;
    PixMultiTask* series = NewSeriesTask();
    series->addTask(ScriptEngineReadRequest(&engine, scriptName, &a));
    series->addTask(ScriptEngineReadRequest(&second, StringId(u"script/second.zs"), &b));
    series->setRequester(&requester);
    series->startRequest();
    EXPECT_EQ(engine.made, 1);
    EXPECT_EQ(second.made, 0);
    engine.user->onGetAndExecuteScriptComplete(scriptName, nullptr, ScriptValue(1));
    EXPECT_EQ(second.made, 1);
    EXPECT_EQ(requester.completes, 0);
    second.user->onGetAndExecuteScriptComplete(second.name, nullptr, ScriptValue(2));
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(static_cast<int>(a), 1);
    EXPECT_EQ(static_cast<int>(b), 2);
}

// --- typed reads with defaults ---------------------------------------------------------------

struct GetOrDefault : ::testing::Test
{
    TrampTestEngine e{false};
};

// The fallback -1 differs from every real value in the table. Zero is a valid number and is kept,
// while the string '3' is not converted and gives the fallback.
TEST_F(GetOrDefault, Double)
{
    const struct {
        const char* value;
        double expected;
    } cases[] = {
        {"2.5", 2.5}, {"0", 0}, {"-7", -7}, {"'3'", -1}, {"nil", -1}, {"{}", -1}, {"print", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptGetDoubleOrDefault(e.eval(c.value), -1), c.expected) << c.value;
    EXPECT_EQ(ScriptGetDoubleOrDefault(ScriptValue(true), -1), 1);  // a boolean is a number
    EXPECT_EQ(ScriptGetDoubleOrDefault(ScriptValue::invalid(), -1), -1);
}

// Any table is accepted and read by positions 1 to 3. A missing or non-numeric element becomes 0
// and a fourth is ignored, so {1, 'x', 3, 4} gives (1, 0, 3). A table with the keys x, y and z has
// no positions and gives (0, 0, 0), not the fallback.
TEST_F(GetOrDefault, Triple)
{
    const Triple fallback(9, 8, 7);
    const struct {
        const char* value;
        Triple expected;
    } cases[] = {
        {"{1, 2, 3}", Triple(1, 2, 3)},
        {"{1, 2}", Triple(1, 2, 0)},
        {"{1, 'x', 3, 4}", Triple(1, 0, 3)},
        {"{x = 1, y = 2, z = 3}", Triple(0, 0, 0)},
        {"5", fallback},
        {"'1 2 3'", fallback},
        {"nil", fallback},
        {"print", fallback},
    };
    for (const auto& c : cases) {
        const Triple t = ScriptGetTripleOrDefault(e.eval(c.value), fallback);
        EXPECT_EQ(t.x(), c.expected.x()) << c.value;
        EXPECT_EQ(t.y(), c.expected.y()) << c.value;
        EXPECT_EQ(t.z(), c.expected.z()) << c.value;
    }
    const Triple none = ScriptGetTripleOrDefault(ScriptValue::invalid(), fallback);
    EXPECT_EQ(none.x(), 9);
}

// Strings alone are accepted, so the number 12 gives the fallback. The script's decimal escapes
// \195\169 and \195\160 are the UTF-8 bytes of U+00E9 and U+00E0, which shows that the text is
// decoded and not widened byte by byte.
TEST_F(GetOrDefault, StringId)
{
    const StringId fallback(u"fallback");
    const struct {
        const char* value;
        const WChar* expected;
    } cases[] = {
        {"'door'", u"door"}, {"''", u""}, {"'d\\195\\169j\\195\\160'", u"d\u00e9j\u00e0"}, {"12", u"fallback"},
        {"nil", u"fallback"}, {"{}", u"fallback"},
    };
    for (const auto& c : cases) {
        const StringId id = ScriptGetStringIdOrDefault(e.eval(c.value), fallback);
        EXPECT_TRUE(id == StringId(c.expected)) << c.value << " gave " << Utf8(id.chars());
    }
    EXPECT_TRUE(ScriptGetStringIdOrDefault(ScriptValue("plain"), fallback) == StringId(u"plain"));
}

}  // namespace
