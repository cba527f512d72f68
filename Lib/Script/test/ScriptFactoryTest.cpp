// Engines per fault-isolation domain: made on first use, one per domain, deleted on request,
// forgotten when their domain ends, with the system state still sound afterwards.
#include "ScriptEngineTestSupport.h"

#include "Script/FidSafeScriptFactory.h"
#include "Script/PoxScriptLuaEngine1.h"

namespace {

class ScriptFactory : public ScriptEngineFixture
{
protected:
    // The scope makes the system domain active while the manager creates the new one, and ends on
    // return, so the caller's own domain is active again.
    unsigned newDomain()
    {
        FidSystemScope system;
        return FidProcessManager()->newFid(0x100000);
    }
    template <class F>
    auto inDomain(unsigned fid, F&& f)
    {
        // The token from the push must go back to the matching pop, which restores the previous
        // domain. The callable has to return a value because its result is stored, which is why
        // lambdas that just delete an engine end with return 0.
        void* token = FidPushEntry(fid);
        auto result = f();
        FidPopEntry(token);
        return result;
    }
    void TearDown() override
    {
        // Engines go before the environment; the system domain's engine last.
        FidSafeScriptFactory* factory = DefaultScriptFactory(env);
        // Domain engines stand on the system engine's state, so they go first. The lookup skips a
        // domain that has no engine left, since deleting a missing engine ends the process.
        for (unsigned fid : live)
            if (factory->engineOfFid(fid) != nullptr) inDomain(fid, [&] {
                    DeleteMyFidScriptEngine(env);
                    return 0;
                });
        // The test body itself runs in the system domain, so no push is needed to delete that
        // domain's engine.
        if (factory->engineOfFid(FidIdSystem) != nullptr) DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        // The environment variable is how the factory is found again, so it must be empty before
        // the base class deletes the environment.
        EXPECT_EQ(env->variable(StringId(u"fidSafeScriptFactory")), nullptr);
        ScriptEngineFixture::TearDown();
    }
    // Domains whose engines TearDown has to delete. A test lists the ones it leaves running, not
    // one whose engine went with the factory or with its domain.
    std::vector<unsigned> live;
};

// A factory deleted while it still holds engines (the system domain's and a live domain's) takes
// them with it: the system engine's state, which the others stand on, leaves the environment.
TEST_F(ScriptFactory, DeletingTheFactoryDeletesTheEnginesItStillHolds)
{
    PixScriptEngine* system = MyFidScriptEngine(env, StringId(u"System Engine"));
    ASSERT_NE(system, nullptr);
    const unsigned a = newDomain();
    // This domain is not added to live, because deleting the factory below already takes its
    // engine.
    PixScriptEngine* ea = inDomain(a, [&] { return MyFidScriptEngine(env, StringId(u"A")); });
    ASSERT_NE(ea, nullptr);
    EXPECT_EQ(TextOf(ea->getGlobal("ScriptEngineLabel")), "A");
    ASSERT_NE(env->variable(SystemLuaStateStructEnvName()), nullptr);
    DeleteDefaultScriptFactory(env);
    EXPECT_EQ(env->variable(SystemLuaStateStructEnvName()), nullptr);
    EXPECT_EQ(env->variable(StringId(u"fidSafeScriptFactory")), nullptr);
    // A new factory starts with none.
    EXPECT_EQ(DefaultScriptFactory(env)->engineOfFid(FidIdSystem), nullptr);
    EXPECT_EQ(DefaultScriptFactory(env)->engineOfFid(a), nullptr);
}

TEST_F(ScriptFactory, OneEnginePerDomainMadeOnFirstUse)
{
    FidSafeScriptFactory* factory = DefaultScriptFactory(env);
    EXPECT_EQ(DefaultScriptFactory(env), factory);
    // This lookup must not create an engine, unlike MyFidScriptEngine just below.
    EXPECT_EQ(MyFidScriptEngineIfExists(env), nullptr);
    PixScriptEngine* system = MyFidScriptEngine(env, StringId(u"System Engine"));
    ASSERT_NE(system, nullptr);
    // The name counts when the engine is made. A later call returns the existing engine, whose
    // label stays "System Engine".
    EXPECT_EQ(MyFidScriptEngine(env, StringId(u"ignored")), system);
    EXPECT_EQ(MyFidScriptEngineIfExists(env), system);
    EXPECT_EQ(TextOf(system->getGlobal("ScriptEngineLabel")), "System Engine");

    const unsigned a = newDomain();
    const unsigned b = newDomain();
    live = {a, b};
    PixScriptEngine* ea = inDomain(a, [&] { return MyFidScriptEngine(env, StringId(u"A")); });
    PixScriptEngine* eb = inDomain(b, [&] { return MyFidScriptEngine(env, StringId(u"B")); });
    EXPECT_NE(ea, system);
    EXPECT_NE(ea, eb);
    EXPECT_EQ(inDomain(a, [&] { return MyFidScriptEngine(env, StringId(u"A")); }), ea);
    EXPECT_EQ(inDomain(b, [&] { return MyFidScriptEngineIfExists(env); }), eb);
    EXPECT_EQ(FidProcessManager()->fidIdFromAddress(ea), a) << "the engine lives in its domain";
    // Three engines: the system domain's, a's and b's. The repeated calls above added none.
    EXPECT_EQ(factory->engineCount(), 3u);
    EXPECT_EQ(TextOf(ea->getGlobal("PreloadGreeting")), "hello from preload");
    // A global set in one domain's engine must stay invisible in the other, although both see the
    // preloaded globals.
    EXPECT_EQ(ea->runBuffer("OnlyA = 1", 0, "a"), 0);
    EXPECT_TRUE(eb->getGlobal("OnlyA").isNil());

    inDomain(b, [&] {
        DeleteMyFidScriptEngine(env);
        return 0;
    });
    EXPECT_EQ(factory->engineOfFid(b), nullptr);
    EXPECT_EQ(inDomain(b, [&] { return MyFidScriptEngineIfExists(env); }), nullptr);
    // After the delete, b's place is empty, so the next call makes a new engine there.
    PixScriptEngine* again = inDomain(b, [&] { return MyFidScriptEngine(env, StringId(u"B again")); });
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getGlobal("OnlyA").isNil());
}

TEST_F(ScriptFactory, AnEndedDomainsEngineIsForgottenAndTheSystemStateStaysSound)
{
    PixScriptEngine* system = MyFidScriptEngine(env, StringId(u"System Engine"));
    const unsigned doomed = newDomain();
    PixScriptEngine* e = inDomain(doomed, [&] { return MyFidScriptEngine(env, StringId(u"Doomed")); });
    ASSERT_EQ(e->runBuffer("Mine = { 1, 2, 3 } function Mine.f() return 1 end", 0, "doomed"), 0);
    FidSafeScriptFactory* factory = DefaultScriptFactory(env);
    ASSERT_EQ(factory->engineOfFid(doomed), e);
    // Ends the domain while its engine still exists and without deleting it first. The pointer e
    // must not be used for calls after this.
    FidProcessManager()->terminateFid(doomed);
    EXPECT_EQ(factory->engineOfFid(doomed), nullptr);
    EXPECT_EQ(factory->engineCount(), 1u);
    // The system state neither reaches into the dead domain nor lost anything.
    EXPECT_EQ(system->runBuffer("X = PreloadDouble(4) T = {} for i = 1, 200 do T[i] = 'x' .. i end", 0, "after"), 0);
    // The chunk above allocates up to 200 strings, and the collection then walks what the system
    // state can reach. A reference left into the ended domain would be followed here.
    system->requestGarbageCollection();
    EXPECT_EQ(static_cast<int>(system->getGlobal("X")), 8);
    const unsigned next = newDomain();
    live = {next};
    PixScriptEngine* fresh = inDomain(next, [&] { return MyFidScriptEngine(env, StringId(u"Next")); });
    EXPECT_TRUE(fresh->getGlobal("Mine").isNil());
    EXPECT_EQ(TextOf(fresh->getGlobal("PreloadGreeting")), "hello from preload");
}

// No system engine exists when domain a asks for its own. The factory must make the system one as
// well, and in the system domain's memory although a is the active domain.
TEST_F(ScriptFactory, TheFirstEngineOfADomainBuildsTheSystemStateInTheSystemDomain)
{
    const unsigned a = newDomain();
    live = {a};
    PixScriptEngine* ea = inDomain(a, [&] { return MyFidScriptEngine(env, StringId(u"Early")); });
    FidSafeScriptFactory* factory = DefaultScriptFactory(env);
    PixScriptEngine* system = factory->engineOfFid(FidIdSystem);
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system, ea);
    EXPECT_EQ(FidProcessManager()->fidIdFromAddress(system), FidIdSystem);
    EXPECT_EQ(TextOf(ea->getGlobal("PreloadGreeting")), "hello from preload");
}

// The child exits with 0 if the delete returns normally, and the predicate accepts just a non-zero
// status. Quietly ignoring the missing engine would therefore fail the test.
TEST_F(ScriptFactory, DeletingWithoutAnEngineIsAProgrammingError)
{
    const unsigned a = newDomain();
    EXPECT_EXIT(
        {
            void* token = FidPushEntry(a);
            DeleteMyFidScriptEngine(env);
            FidPopEntry(token);
            std::exit(0);
        },
        [](int status) { return status != 0; }, "");
}

}  // namespace
