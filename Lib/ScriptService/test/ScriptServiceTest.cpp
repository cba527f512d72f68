#include "ScriptService/PoxScriptServiceFactory.h"

#include "AvManAnswerRecorder.h"
#include "DirectDoidDiraMap.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/StdFidImpl.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "UnusedScriptEngine.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

constexpr u64 AvatarDoid = 4711;

// A script engine that records what the service asks of it; its script requests wait for the
// test to answer them through the user they were given.
class RecordingScriptEngine final : public UnusedScriptEngine
{
public:
    class Request final : public PixTaskRequest
    {
    public:
        explicit Request(RecordingScriptEngine* engine) : engine_(engine) {}
        void startRequest() override { ++engine_->starts; }
        void cancelRequest() override { ++engine_->cancels; }
        void setRequester(PixRequester*) override {}
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"RecordingScriptRequest");
            return buffer.text();
        }

    private:
        RecordingScriptEngine* engine_;
    };

    PixTaskRequest* newGetAndExecuteScriptRequest(StringId name, PixScriptEngineUser* u, void* data) override
    {
        file = name.chars();
        user = u;
        userData = data;
        return &request;
    }
    ScriptValue newTable() override
    {
        ++tables;
        return ScriptValue(u64{77});
    }
    ScriptValue makeUserTypeValue(void* object, const char* typeName) override
    {
        userObject = object;
        userType = typeName;
        return ScriptValue(u"<userdata>");
    }
    void setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value) override
    {
        EXPECT_EQ(static_cast<double>(table), 77.0);
        const char* k = static_cast<const char*>(key);
        const char* v = static_cast<const char*>(value);
        entries.emplace_back(k != nullptr ? k : "?", v != nullptr ? v : "?");
    }
    ScriptValue getTableValue(const ScriptValue&, const ScriptValue& key) override
    {
        const char* k = static_cast<const char*>(key);
        function = k != nullptr ? k : "?";
        return ScriptValue("fn");
    }
    ScriptValue callValue(const ScriptValue& f, const ScriptValue& a1, const ScriptValue& a2, const ScriptValue& a3,
                          const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&,
                          const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&,
                          const ScriptValue&, const ScriptValue&) override
    {
        ++calls;
        EXPECT_STREQ(static_cast<const char*>(f), "fn");
        EXPECT_EQ(static_cast<double>(a2), 77.0);
        EXPECT_FALSE(a3.isValid());
        (void)a1;
        return ScriptValue();
    }

    Request request{this};
    std::u16string file;
    PixScriptEngineUser* user = nullptr;
    void* userData = nullptr;
    int starts = 0;
    int cancels = 0;
    int tables = 0;
    int calls = 0;
    void* userObject = nullptr;
    std::string userType;
    std::string function;
    std::vector<std::pair<std::string, std::string>> entries;
};

class FakeAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return AvatarDoid; }
};

class FakeDoidMap final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        EXPECT_EQ(index, -1);
        if (doid != AvatarDoid)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixScriptEngine)))
            return static_cast<PixScriptEngine*>(engine);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)))
            return static_cast<PiWobAvatar*>(&avatar);
        return nullptr;
    }
    RecordingScriptEngine* engine = nullptr;
    FakeAvatar avatar;
};

class ScriptServiceTest : public ::testing::Test
{
protected:
    ScriptServiceTest()
    {
        FidEnableFidsInThread();
        map.engine = &engine;
        env = NewHashingEnvironment();
        env->environment()->setVariable(DoidDiraMapEnvName, &map);
        factory = NewScriptServiceFactory();
        factory->setEnvironment(env->environment());
    }
    ~ScriptServiceTest() override
    {
        factory->deleteMe();
        env->deleteMe();
    }
    void run(const std::u16string& command, const std::u16string& query, u64 auth = 1)
    {
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        PixAvManSession* session = factory->newAvManSession();
        session->setAuthDoid(auth);
        session->setMethod(1);
        session->setCommand(command.c_str());
        session->setQuery(&q);
        session->setRequester(&answer);
        session->startRequest();
    }

    RecordingScriptEngine engine;
    FakeDoidMap map;
    PoxHashingEnvironment* env = nullptr;
    PoxScriptServiceFactory* factory = nullptr;
    AvManAnswerRecorder answer;
};

TEST_F(ScriptServiceTest, RegistersAsScriptAndListsItsCommand)
{
    FakeAvMan avMan;
    factory->registerWithHost(&avMan);
    EXPECT_EQ(avMan.factories[u"Script"], factory);
    EXPECT_EQ(std::u16string(factory->description()), u"Script service");
    run(u"", u"", 0);
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text, "<HTML><ul>\n<li><A HREF=/Script/ExecuteScript>ExecuteScript</A>\n</ul></HTML>\n");
    answer = AvManAnswerRecorder();
    run(u"Other", u"");
    EXPECT_EQ(answer.type, AvManResultXml);
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Unknown command</Error>\n</Answer>\n");
}

TEST_F(ScriptServiceTest, TheFormNeedsNoAuthentication)
{
    run(u"ExecuteScript", u"", 0);
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text.rfind("<title>Execute script in Fid space of Doid</title>\n", 0), 0u);
    EXPECT_NE(answer.text.find("<FORM METHOD=GET ACTION=/Script/ExecuteScript>\n"), std::string::npos);
    EXPECT_NE(answer.text.find("  Arg 1 variable value <INPUT NAME=ScriptArgValue1><BR><BR>\n"), std::string::npos);
}

TEST_F(ScriptServiceTest, OnlyDoidOneIsAuthorized)
{
    for (u64 auth : {u64{0}, u64{2}, u64{7}, u64{1000000}}) {
        answer = AvManAnswerRecorder();
        run(u"ExecuteScript", u"doid=4711&ScriptFileName=a.zs&ScriptFunction=f", auth);
        EXPECT_EQ(answer.text, "<Answer>\n<Error>Not authorized</Error>\n</Answer>\n");
    }
    EXPECT_EQ(engine.user, nullptr);
}

TEST_F(ScriptServiceTest, MissingArgumentsAreErrors)
{
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"ScriptFileName=a.zs&ScriptFunction=f", "bad/no avatar doid"},
        {u"doid=x&ScriptFileName=a.zs&ScriptFunction=f", "bad/no avatar doid"},
        {u"doid=4711&ScriptFunction=f", "bad/no script filename"},
        {u"doid=4711&ScriptFileName=a.zs", "bad/no script function name"},
    };
    for (const auto& [query, error] : cases) {
        answer = AvManAnswerRecorder();
        run(u"ExecuteScript", query);
        EXPECT_EQ(answer.error, error);
        EXPECT_EQ(answer.code, -1);
        EXPECT_EQ(answer.flag, 0);
    }
}

TEST_F(ScriptServiceTest, AnObjectWithoutEngineAnswersItsCode)
{
    run(u"ExecuteScript", u"doid=99&ScriptFileName=a.zs&ScriptFunction=f");
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Could not find dira or it doesn't support script engine</Error>\n"
                           "<ErrorCode>1300000</ErrorCode>\n</Answer>\n");
}

TEST_F(ScriptServiceTest, RunsTheFunctionWithTheAvatarAndTheArgumentsUpToTheFirstGap)
{
    run(u"ExecuteScript", u"doid=4711&ScriptFileName=scripts/greet.zs&ScriptFunction=hello&ScriptArgName0=who&"
                          u"ScriptArgValue0=world&ScriptArgName2=late&ScriptArgValue2=x");
    EXPECT_EQ(engine.file, u"scripts/greet.zs");
    EXPECT_EQ(engine.starts, 1);
    ASSERT_NE(engine.user, nullptr);
    EXPECT_EQ(answer.answers, 0);
    engine.user->onGetAndExecuteScriptComplete(StringId(u"scripts/greet.zs"), engine.userData, ScriptValue(u64{5}));
    EXPECT_EQ(engine.userObject, static_cast<PiWobAvatar*>(&map.avatar));
    EXPECT_EQ(engine.userType, "PiWobAvatar");
    const std::vector<std::pair<std::string, std::string>> entries = {{"avatar", "<userdata>"}, {"who", "world"}};
    EXPECT_EQ(engine.entries, entries);
    EXPECT_EQ(engine.function, "hello");
    EXPECT_EQ(engine.calls, 1);
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text, "<Success>1</Success>\n");
    // The answered session gives its script request back to the engine.
    EXPECT_EQ(engine.cancels, 1);
}

TEST_F(ScriptServiceTest, ScriptErrorsAndReloadsAnswerEscaped)
{
    run(u"ExecuteScript", u"doid=4711&ScriptFileName=a.zs&ScriptFunction=f");
    engine.user->onGetAndExecuteScriptError(StringId(u"a.zs"), nullptr, 3, u"line 1: '<eof>' expected");
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Error executing scriptFileName a.zs for AvatarDoid: 4711 - error: line "
                           "1: &apos;&lt;eof&gt;&apos; expected</Error>\n<ErrorCode>1300001</ErrorCode>\n</Answer>\n");
    answer = AvManAnswerRecorder();
    run(u"ExecuteScript", u"doid=4711&ScriptFileName=a.zs&ScriptFunction=f");
    engine.user->onScriptReload(StringId(u"a.zs"), nullptr, ScriptValue());
    EXPECT_EQ(answer.text, "<Answer>\n<Error>Error - I got an onScriptReload for scriptFileName a.zs, AvatarDoid: "
                           "4711</Error>\n<ErrorCode>1300001</ErrorCode>\n</Answer>\n");
}

TEST_F(ScriptServiceTest, TheTargetsDomainEndingMidRequestAnswersFiddedOut)
{
    StdFidImpl* manager = FidProcessManager();
    unsigned fid = 0;
    RecordingScriptEngine* inDomain = nullptr;
    {
        FidSystemScope system;
        fid = manager->newFid(0x100);
        inDomain = new (manager->allocateIn(fid, sizeof(RecordingScriptEngine))) RecordingScriptEngine;
    }
    map.engine = inDomain;
    run(u"ExecuteScript", u"doid=4711&ScriptFileName=a.zs&ScriptFunction=f");
    EXPECT_EQ(inDomain->starts, 1);
    EXPECT_EQ(answer.answers, 0);
    manager->terminateFid(fid);
    EXPECT_EQ(answer.text, "<Answer>\n<Error>request fidded out</Error>\n</Answer>\n");
}

}  // namespace
