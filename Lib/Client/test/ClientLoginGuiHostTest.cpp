// The "ClientLoginGui" pages asked with curl through a local service host that registers them as
// the full client does: on this machine only, for its user's local key.
#include "Client/ClientLoginGui.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "HttpTestSupport.h"
#include "LoginManager/LoginManager1.h"
#include "LocalOnlyServiceHost.h"
#include "LoginTestDoubles.h"
#include "Os/OsEnvironment.h"
#include "PrivateRuntimeDir.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>

namespace {

// Drives the login pages from outside the program: curl runs as a child process against a started
// service host, while this process keeps polling so that it can serve the request. SetUp wires the
// login front end to the environment, the scripted login manager and the fiber scheduler, then
// hands its session factory to the host. A page that needs a login stays open until the scripted
// request is answered, so the answer has to be given from inside get(). TearDown undoes the wiring
// in the opposite direction, starting with the host.
class ClientLoginGuiHostTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("loginguihost");
        store = NewHashingEnvironment();
        manager = NewScriptedLoginManager(store->environment(), &requests, vq.queue());
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        gui = NewClientLoginGui();
        gui->setLoginManager(manager->loginManager());
        gui->setEnvironment(store->environment());
        gui->setFiberScheduler(fibers);
        gui->setRunMode(RunModeOperating);
        host.start(stack, u"LoginGuiHost", u"ClientLoginGui", gui->avManSessionFactory());
    }
    void TearDown() override
    {
        // The host goes first because it holds the session factory of gui; the short poll then
        // gives work still queued on the stack a chance to run while gui exists.
        host.stop();
        pollFor(0.02);
        // gui was given raw pointers to the scheduler, the login manager and the environment, so
        // it is deleted before them.
        gui->deleteMe();
        fibers->deleteMe();
        manager->deleteMe();
        store->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // The page and its status; with the local key when asked; answer() may answer the login.
    std::string get(const std::string& path, bool withKey, int* status, const std::function<void()>& answer = {})
    {
        ChildPeer curl;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this method returns
        // the page. The polling gives up after 20 seconds.
        EXPECT_TRUE(curl.start(host.curlArgs(path, withKey)));
        EXPECT_TRUE(PumpCurlAnsweringLogin(curl, requests, [&](auto done) { return pollUntil(done, 20.0); }, answer));
        return LocalOnlyServiceHost::CurlAnswer(curl.out, status);
    }

    ScriptedRequests requests;
    PoxHashingEnvironment* store = nullptr;
    PoxLoginManager1* manager = nullptr;
    PixScheduler* fibers = nullptr;
    PoxClientLoginGui* gui = nullptr;
    LocalOnlyServiceHost host;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(ClientLoginGuiHostTest, LoginPilotAnswersOnlyTheLocalUser)
{
    ASSERT_FALSE(host.key.empty());
    int status = 0;
    // Without the local key nobody may log the program in.
    get("/ClientLoginGui/loginPilot?avatar=Ann&password=pw", false, &status);
    EXPECT_EQ(status, 403);
    // The refusal comes before the login manager is involved: no service request was made,
    // although the query names both an avatar and a password.
    EXPECT_TRUE(requests.clients.empty());

    EXPECT_EQ(get("/ClientLoginGui/loginPilot", true, &status),
              "<HTML>\n  <H2>Login Pilot</H2>\n  <FORM METHOD=GET ACTION=/ClientLoginGui/loginPilot>\n"
              "    Avatar name <INPUT NAME=avatar><BR>\n    Password <INPUT TYPE=password NAME=password><BR>\n"
              "    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
    EXPECT_EQ(status, 200);

    // The password is sent as p%26w because a bare & would end the parameter; the service must
    // receive it decoded, as p&w.
    const std::string page = get("/ClientLoginGui/loginPilot?avatar=Ann&password=p%26w", true, &status, [&] {
        EXPECT_EQ(requests.last()->value(u"avname"), u"Ann");
        EXPECT_EQ(requests.last()->value(u"password"), u"p&w");
        requests.last()->answer(
            u"<Answer><success>1</success><avname>Ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
            u"<dobhome>10.0.0.5:7000</dobhome><ticket>t</ticket><sslticket>s</sslticket><domain>d</domain>"
            u"<sessionnumber>3</sessionnumber><avdoid>42</avdoid></Answer>");
    });
    EXPECT_EQ(page, "<Answer>\n<Result>1</Result>\n<PilotDoid>42</PilotDoid>\n<PilotName>Ann</PilotName>\n</Answer>\n");
    // A second, separate curl run: the pilot comes from the login that gui still holds, not from
    // anything in this request.
    EXPECT_EQ(get("/ClientLoginGui/pilotInfo", true, &status),
              "<Answer>\n<PilotDoid>42</PilotDoid>\n<PilotName>Ann</PilotName>\n</Answer>\n");
}

}  // namespace
