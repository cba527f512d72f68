// The script service with the real script engine and script asset manager behind it, asked
// directly and by curl through the embedded HTTP server on 127.0.0.1.
#include "ScriptService/PoxScriptServiceFactory.h"

#include "AvManAnswerRecorder.h"
#include "Env/EnvAccessors.h"
#include "MemFileSystem.h"
#include "Script/PoxScriptAssetManager.h"
#include "ScriptEngineTestSupport.h"
#include "ScriptTestSupport.h"
#include "EngineDoidMap.h"
#include "ServiceHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The object's engine reads its scripts from a memory file system through the asset manager.
class ScriptWorld
{
public:
    void start(PixEnvironment* env, PiEventQueue* queue)
    {
        fs.putFile(u"/Resources/greet.zs",
                   "local t = {}\n"
                   "function t.hello(self, args) Greeted = args.who .. '/' .. tostring(args.avatar ~= nil) end\n"
                   "return t\n");
        fs.putFile(u"/Resources/broken.zs", "return {\n");
        assets = NewScriptAssetManager();
        assets->setEventQueue(queue);
        assets->setFileSystem(&fs);
        assets->setNoPreload(true);
        assets->setRunMode(RunModeOperating);
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        e->setEnvironment(env);
        e->setName(StringId(u"Object"));
        e->setEventQueue(queue);
        e->setScriptAssetManager(assets->myScriptAssetManager());
        e->setRunMode(RunModeOperating);
        engine = e;
        map.engine = e->myScriptEngine();
        factory = NewScriptServiceFactory();
        factory->setEnvironment(env);
    }
    void stop()
    {
        factory->deleteMe();
        engine->deleteMe();
        assets->deleteMe();
    }

    MemFileSystem fs;
    PoxScriptAssetManager* assets = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    EngineDoidMap map;
    PoxScriptServiceFactory* factory = nullptr;
};

class ScriptServiceEngineTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        start(u"System");
        env->setVariable(DoidDiraMapEnvName, &world.map);
        world.start(env, vq.queue());
    }
    void TearDown() override
    {
        world.stop();
        ScriptEngineFixture::TearDown();
    }
    // Runs one request as doid 1 and lets the script load.
    void run(const std::u16string& query)
    {
        PoxHttpQuery q;
        q.setQueryString(query.c_str());
        PixAvManSession* session = world.factory->newAvManSession();
        session->setAuthDoid(1);
        session->setMethod(1);
        session->setCommand(u"ExecuteScript");
        session->setQuery(&q);
        session->setRequester(&answer);
        session->startRequest();
        for (int i = 0; i < 200 && answer.answers == 0; ++i)
            vq.advance(0.1);
    }

    ScriptTestQueue vq;
    ScriptWorld world;
    AvManAnswerRecorder answer;
};

TEST_F(ScriptServiceEngineTest, TheScriptsFunctionRunsWithTheArguments)
{
    run(u"doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&ScriptArgName0=who&ScriptArgValue0=world");
    EXPECT_EQ(answer.text, "<Success>1</Success>\n");
    EXPECT_EQ(Eval(world.map.engine, "Greeted"), "world/1");
}

TEST_F(ScriptServiceEngineTest, AnAnsweredRequestLeavesNothingWithTheEngine)
{
    run(u"doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&ScriptArgName0=who&ScriptArgValue0=one");
    ASSERT_EQ(answer.answers, 1);
    const size_t reads = world.fs.reads().size();
    // A reload runs the scripts of the requests the engine still holds: the session is gone, so
    // none may be left to run again or to call it back.
    world.map.engine->reloadAssets();
    for (int i = 0; i < 20; ++i)
        vq.advance(0.1);
    EXPECT_EQ(answer.answers, 1);
    EXPECT_EQ(world.fs.reads().size(), reads);
    EXPECT_EQ(Eval(world.map.engine, "Greeted"), "one/1");
}

TEST_F(ScriptServiceEngineTest, ScriptErrorsComeBackAsTheirCode)
{
    const struct {
        const char16_t* file;
        const char* part;
    } cases[] = {
        {u"broken.zs", "Error executing scriptFileName broken.zs for AvatarDoid: 4711 - error: "},
        {u"missing.zs", "Error executing scriptFileName missing.zs for AvatarDoid: 4711 - error: "},
        {u"../outside.zs", "Error executing scriptFileName ../outside.zs for AvatarDoid: 4711 - error: "},
    };
    for (const auto& c : cases) {
        answer = AvManAnswerRecorder();
        run(u"doid=4711&ScriptFunction=hello&ScriptFileName=" + std::u16string(c.file));
        EXPECT_NE(answer.text.find(c.part), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find("<ErrorCode>1300001</ErrorCode>"), std::string::npos) << answer.text;
    }
    EXPECT_EQ(Eval(world.map.engine, "Greeted"), "nil");
}

// Over HTTP: the fixture's loop runs both the sockets and the engine's queue.
class ScriptServiceHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        engines.SetUp();
        engines.env->setVariable(DoidDiraMapEnvName, &world.map);
        world.start(engines.env, vq.queue());
        // The engine polls its script loads on the queue's clock.
        duringRequest = [this] { vq.advance(0.05); };
        world.factory->registerWithHost(&services());
    }
    void TearDown() override
    {
        world.stop();
        engines.TearDown();
        ServiceHttpFixture::TearDown();
    }

    // The engine fixture's environment and system engine, outside its own test.
    struct Engines : ScriptEngineFixture
    {
        void TestBody() override {}
        using ScriptEngineFixture::env;
        using ScriptEngineFixture::SetUp;
        using ScriptEngineFixture::TearDown;
    } engines;
    ScriptWorld world;
};

TEST_F(ScriptServiceHttpTest, ExecuteScriptOverHttpRunsTheFunction)
{
    const std::string path = "/Script/ExecuteScript?doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&"
                             "ScriptArgName0=who&ScriptArgValue0=w%C3%B6rld";
    const CurlAnswer a = get(path, signedAs(DoidRoot, path));
    ASSERT_TRUE(a.finished);
    EXPECT_EQ(a.header("zamta-auth-result"), "1");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<Success>1</Success>\n");
    EXPECT_EQ(Eval(world.map.engine, "Greeted"), "w\xc3\xb6rld/1");
}

TEST_F(ScriptServiceHttpTest, OnlyARequestSignedAsDoidOneMayRunScripts)
{
    const std::string path = "/Script/ExecuteScript?doid=4711&ScriptFileName=greet.zs&ScriptFunction=hello&"
                             "ScriptArgName0=who&ScriptArgValue0=x";
    const struct {
        const char* name;
        bool sign;
        const char* authResult;
    } cases[] = {
        {"signed as 7", true, "1"},
        {"unsigned", false, "0"},
    };
    for (const auto& c : cases) {
        const CurlAnswer a = c.sign ? get(path, signedAs(7, path)) : get(path);
        ASSERT_TRUE(a.finished) << c.name;
        EXPECT_EQ(a.header("zamta-auth-result"), c.authResult) << c.name;
        EXPECT_EQ(a.body, "<Answer>\n<Error>Not authorized</Error>\n</Answer>\n") << c.name;
    }
    EXPECT_EQ(Eval(world.map.engine, "Greeted"), "nil");
}

}  // namespace
