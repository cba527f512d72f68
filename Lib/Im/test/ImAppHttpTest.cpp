// The messenger's HTTP stack over the loopback stack and TLS: a request still out when the
// messenger ends, is reset or starts again gets its late answer without touching the TLS manager
// or the authentication clock that went with the run that made it.
#include "AppApi/PiApp.h"
#include "Causality/PixCausality.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Http/PoxHttpClientFactory.h"
#include "Im/ImApp.h"
#include "Inet/InetAddr.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include "AvManFakes.h"
#include "HttpTestSupport.h"
#include "LoopbackLoginServer.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HttpAnswer final : PixHttpClientUser
{
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining) override
    {
        if (body != nullptr)
            body->deleteMe(TBUF_HERE);
        if (remaining == 0)
            ++results;
    }
    void onHttpClientUserError(PixRequest*, int, const WChar* text) override { errors.push_back(NarrowText(text)); }
    int results = 0;
    std::vector<std::string> errors;
};

class ImAppHttpTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(certs.make());
        serverSsl = NewTestServerSslManager(certs);
        serverStore = NewHashingEnvironment();
        serverStore->environment()->setVariable(GetStringId(u"sslManager"), serverSsl->sslManager());
        // The server's answers carry its time, which a verified answer brings to the client's clock.
        serverStore->environment()->setVariable(GetStringId(u"authTimeClock"), static_cast<PiTimeClock*>(&vq.clock));
        server = std::make_unique<LoopbackLoginServer>(stack, serverStore->environment());
        held.hold = true;
        server->serve(u"held", &held);
        PixCausalityScheduler* causalityScheduler = nullptr;
        PixCausalityReport* report = nullptr;
        causality = NewCausalityFactory(u"ImAppHttpTest", CausalityCompleteModePermissive, &causalityScheduler, &report);
        SetGlobalCausalityScheduler(causalityScheduler);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        app = NewImApp();
        app->setSteppableClock(nullptr);
    }
    void TearDown() override
    {
        if (app != nullptr) {
            if (app->runMode() == RunModeOperating)
                app->setRunMode(RunModeFrozen);
            app->deleteMe();
        }
        pollFor(0.05);
        server.reset();
        pollFor(0.02);
        fibers->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        causality->deleteMe();
        serverStore->deleteMe();
        serverSsl->deleteMe();
        HttpStackFixture::TearDown();
    }
    // The messenger over the loopback stack, trusting the test's authority, with its local
    // listener on a free port.
    void configure()
    {
        PixEnvironment* env = app->environment();
        env->setStringVariable(StringId(u"tlsCaFile"), StringId(Wide(certs.path("ca.crt")).c_str()));
        env->setIntegerVariable(StringId(u"localhostPort"), 0);
        PiApp* face = app->appFace();
        face->setEventQueue(vq.queue());
        face->setName(u"ImApp");
        face->setCausalityFactory(causality);
        face->setScheduler(fibers);
        face->setEventHandler(nullptr);
        face->setInetStack(stack);
        face->setDefaultInetStack(stack);
        face->setRunMode(RunModeOperating);
    }
    // A request over TLS through the messenger's HTTP client factory to the service that holds
    // its answer; returns once the service has it.
    void startHeldRequest(HttpAnswer* answer)
    {
        auto* factory =
            static_cast<PixHttpClientFactory*>(app->environment()->variable(GetStringId(u"httpClientFactory")));
        ASSERT_NE(factory, nullptr);
        PixHttpClient* client = factory->newHttpClient();
        client->setUseSsl(true);
        client->setHostAddr(MakeHostAddr(InetAddrLoopback, InetPortToNet(server->tlsPort)));
        client->setPath(u"/held/wait");
        client->setHttpClientUser(answer);
        client->httpClientRequest()->startRequest();
        ASSERT_TRUE(pollUntil([&] { return !held.held.empty(); }, 10.0));
    }

    TestCertificates certs;
    SslManager* serverSsl = nullptr;
    PoxHashingEnvironment* serverStore = nullptr;
    std::unique_ptr<LoopbackLoginServer> server;
    FakeAvManService held{u"held"};
    PixCausalityFactory* causality = nullptr;
    PixScheduler* fibers = nullptr;
    PoImApp* app = nullptr;
};

// The request keeps the HTTP client factory; the TLS manager and the authentication clock of its
// run may be gone when the answer comes, which then ends the request without them.
TEST_F(ImAppHttpTest, ARequestStillOutGetsItsLateAnswerAfterTheMessengerEndsIsResetOrStartsAgain)
{
    enum class Then
    {
        Ends,
        IsReset,
        StartsAgain,
    };
    struct Case
    {
        const char* name;
        Then then;
    };
    for (const Case& c : {Case{"the messenger ends", Then::Ends}, Case{"the messenger is reset", Then::IsReset},
                          Case{"the messenger starts again", Then::StartsAgain}}) {
        SCOPED_TRACE(c.name);
        if (app == nullptr) {
            app = NewImApp();
            app->setSteppableClock(nullptr);
        }
        configure();
        ASSERT_EQ(app->runMode(), RunModeOperating);
        HttpAnswer answer;
        startHeldRequest(&answer);
        switch (c.then) {
        case Then::Ends:
            app->setRunMode(RunModeFrozen);
            app->deleteMe();
            app = nullptr;
            break;
        case Then::IsReset:
            app->setRunMode(RunModeReboot);
            ASSERT_EQ(app->runMode(), RunModeFrozen);
            break;
        case Then::StartsAgain:
            app->setRunMode(RunModeFrozen);
            app->setRunMode(RunModeOperating);
            ASSERT_EQ(app->runMode(), RunModeOperating);
            break;
        }
        held.answerHeld();
        ASSERT_TRUE(pollUntil([&] { return answer.results + static_cast<int>(answer.errors.size()) > 0; }, 10.0));
        EXPECT_EQ(answer.results, 1);
        EXPECT_TRUE(answer.errors.empty()) << answer.errors[0];
        if (app != nullptr && app->runMode() == RunModeOperating)
            app->setRunMode(RunModeFrozen);
    }
}

}  // namespace
