// The messenger's physical environment as the application's registry makes it: configured, it
// publishes its two faces and runs zone scripts on the engine published as "scriptEngine";
// released, it leaves the environment.
#include "ImPhysEnvService/ImPhysEnvService.h"

#include "Env/PixEnvironment.h"
#include "Im/ImServices.h"
#include "MemScriptAssets.h"
#include "PhysEnv/PhysEnv1.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "SystemScriptEnv.h"
#include "VirtualQueue.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order: scripts supplies env, and files needs both env and the
// queue. The engine is deleted in the destructor's body, while the queue and environment it was
// given still exist.
struct ImPhysEnvServiceTest : ::testing::Test
{
    ImPhysEnvServiceTest()
    {
        engine = NewScriptLuaEngine1();
        engine->setEventQueue(vq.queue());
        engine->setEnvironment(env);
        engine->setName(StringId(u"ImPhysEnvServiceTest"));
        engine->setRunMode(RunModeOperating);
        // Two values lie outside what the reader reports: the test expects fogRed 300 to read as
        // 44 (300 - 256) and numBlendSteps 900 as 600.
        files.put(u"Zone/Cove.zs", "return { fogRed = 300, fogEnd = 700, numBlendSteps = 900 }");
    }
    ~ImPhysEnvServiceTest() override { engine->deleteMe(); }

    ImServiceContext context()
    {
        ImServiceContext c;
        c.environment = env;
        c.eventQueue = vq.queue();
        c.ownerName = u"ImApp";
        return c;
    }
    PixPhysEnv* reader() { return static_cast<PixPhysEnv*>(env->variable(readerName)); }
    PixPhysEnvController* controller()
    {
        return static_cast<PixPhysEnvController*>(env->variable(controllerName));
    }
    // Twelve steps of 0.25 move the virtual clock by 3.0, in small steps so that events queued by
    // earlier events also get their turn.
    void settle()
    {
        for (int i = 0; i < 12; ++i)
            vq.advance(0.25);
    }

    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    MemScriptAssets files{env, vq.queue()};
    PoxScriptLuaEngine1* engine = nullptr;
    const StringId readerName{u"physEnv"};
    const StringId controllerName{u"PhysEnvController"};
};

TEST_F(ImPhysEnvServiceTest, TheApplicationsSlotIsFilled)
{
    EXPECT_EQ(ImServiceFactoryOf(ImServicePhysEnv), &NewImPhysEnvService);
}

TEST_F(ImPhysEnvServiceTest, PublishedFacesRunZoneScriptsOnThePublishedEngineUntilReleased)
{
    env->setVariable(StringId(u"scriptEngine"), engine->myScriptEngine());
    PixImService* service = NewImPhysEnvService();
    // Making the service publishes nothing; the faces appear with configure.
    EXPECT_EQ(reader(), nullptr);
    service->configure(context());
    service->setOperating();
    ASSERT_NE(reader(), nullptr);
    ASSERT_NE(controller(), nullptr);
    // The value before a script has run; the test without an engine expects the same one at its
    // end.
    EXPECT_EQ(reader()->fogEnd(), 4500.0);

    controller()->setScriptFileName(u"Cove.zs", StringId());
    settle();
    EXPECT_EQ(reader()->fogEnd(), 700.0);
    EXPECT_EQ(reader()->fogColor().red, 44);
    EXPECT_EQ(reader()->numBlendSteps(), 600u);

    service->release();
    EXPECT_EQ(reader(), nullptr);
    EXPECT_EQ(controller(), nullptr);
}

// The variable "scriptEngine" is never set here, so naming a script that does exist in files must
// change nothing, even after the queue has run.
TEST_F(ImPhysEnvServiceTest, WithoutAnEngineTheDefaultsStay)
{
    PixImService* service = NewImPhysEnvService();
    service->configure(context());
    service->setOperating();
    ASSERT_NE(reader(), nullptr);
    controller()->setScriptFileName(u"Cove.zs", StringId());
    settle();
    EXPECT_EQ(reader()->fogEnd(), 4500.0);
    EXPECT_EQ(reader()->fogColor().red, 165);
    service->release();
    EXPECT_EQ(reader(), nullptr);
    EXPECT_EQ(controller(), nullptr);
}

}  // namespace
