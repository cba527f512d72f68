// The program signs on: ZamtaStation on its own Xvfb, pointed at a login service of this test on
// 127.0.0.1 over TLS (a CA made at test time, trusted through the "tlsCaFile" setting). The user
// types the name and password into the login window; the service gets the login, the login window
// gives way to the buddy window (compared with a golden), and SIGTERM ends the program with
// status 0.
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpTestSupport.h"
#include "ImGolden.h"
#include "LoopbackLoginServer.h"
#include "SslManager/SslManager.h"
#include "SslManager/test/SslTestSupport.h"
#include "StationChild.h"
#include "StationServerTls.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

namespace {

using namespace station_test;

class ZamtaStationSignOn : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(tls.make());
        server = std::make_unique<LoopbackLoginServer>(stack, tls.environment());
        const std::u16string home(HostAddrString(server->plainHostAddr, true));
        server->answers[u"avatarlogin"] =
            u"<Answer><success>1</success><avname>ann</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey>"
            u"<dobhome>" + home + u"</dobhome><ticket>T1</ticket><sslticket>S1</sslticket><domain>zamta.test</domain>"
            u"<sessionnumber>9</sessionnumber><avdoid>4242</avdoid></Answer>";
        server->answers[u"avatarlogout"] = u"<Answer><success>1</success></Answer>";
    }
    void TearDown() override
    {
        server.reset();
        pollFor(0.02);
        tls.free();
        HttpStackFixture::TearDown();
    }
    // The login address: the TLS port raised by 15536, as the login manager expects it.
    std::string loginAddress() const { return "127.0.0.1:" + std::to_string(server->tlsPort + 15536); }
    // True once a visible top-level window has that name (bounded; the service is served meanwhile).
    bool windowShows(const std::string& display, const std::string& name, double seconds)
    {
        return pollUntil([&] { return !Xdotool(display, {"search", "--onlyvisible", "--name", "^" + name + "$"}).empty(); },
                         seconds);
    }

    ServerTls tls;
    std::unique_ptr<LoopbackLoginServer> server;
};

// The program under both sanitizers starts its Qt application in seconds on a loaded machine: the
// waits for its windows and its sign-on are bounded generously (they end as soon as each shows).
constexpr double kStartBound = 30.0;

TEST_F(ZamtaStationSignOn, TheTypedNameAndPasswordSignOnAndTheBuddyWindowShows)
{
    ZAMTA_START_XVFB(xvfb, "1024x768x24");
    TempRoot root;
    // Quitting while signed on leaves Qt's style-animation timers of the main thread (and the
    // connection records of their queued calls) at exit; no suppression names those records
    // narrowly, so this run checks no leaks.
    Station station(root, xvfb.display(), {"-a", loginAddress(), "tlsCaFile=" + tls.certs.path("ca.crt")}, false);
    ASSERT_TRUE(station.started());
    ASSERT_TRUE(windowShows(xvfb.display(), "ZamtaIM", kStartBound)) << station.err() << root.log();

    // The name field has the focus; the password field comes next.
    const std::string window = Xdotool(xvfb.display(), {"search", "--onlyvisible", "--name", "^ZamtaIM$"});
    const std::string id = window.substr(0, window.find('\n'));
    Xdotool(xvfb.display(), {"windowfocus", "--sync", id});
    Xdotool(xvfb.display(), {"type", "--delay", "1", "ann"});
    Xdotool(xvfb.display(), {"key", "Tab"});
    Xdotool(xvfb.display(), {"type", "--delay", "1", "pw&1"});
    Xdotool(xvfb.display(), {"key", "Return"});

    ASSERT_TRUE(pollUntil([&] { return !server->calls.empty(); }, kStartBound)) << station.err() << root.log();
    ASSERT_TRUE(pollUntil([&] { return Contains(root.log(), "ImApp ZamtaHost signed on"); }, kStartBound)) << root.log();
    EXPECT_EQ(server->calls[0].command, u"avatarlogin");
    ASSERT_TRUE(Contains(root.log(), "ImApp ZamtaHost signed on")) << root.log();
    // The login window gives way to the buddy window (a top-level window of the same name).
    auto buddyWindowShows = [&] {
        const std::string ids = Xdotool(xvfb.display(), {"search", "--onlyvisible", "--name", "^ZamtaIM$"});
        return !ids.empty() && ids.find(id) == std::string::npos;
    };
    ASSERT_TRUE(pollUntil(buddyWindowShows, kStartBound))
        << Xdotool(xvfb.display(), {"search", "--onlyvisible", "--name", "", "getwindowname", "%@"});

    // The screen: the buddy window with the signed-on name, active, no buddies yet.
    const fs::path shot = root.path() / "signed-on.png";
    std::string difference = "no capture";
    pollUntil(
        [&] {
            std::string err;
            if (::RunTool({"import", "-display", xvfb.display(), "-window", "root", shot.string()}, &err) != 0)
                return false;
            difference = CompareWithGolden(QImage(QString::fromStdString(shot.string())), "station_buddies");
            return difference.empty();
        },
        5.0);
    EXPECT_EQ(difference, "");

    ASSERT_TRUE(OsSendTerminate(station.pid()));
    // The program signs off at quit, so the service keeps answering until it has ended.
    ASSERT_TRUE(pollUntil([&] { return station.ended(); }, 10.0)) << station.err();
    EXPECT_EQ(station.status(), 0) << station.err();
    // No password, ticket or session key reached the program's log.
    const std::string log = root.log();
    for (const char* secret : {"pw&1", "pw%261", "T1<", "S1<", "AAECAwQFBgcICQoLDA0ODw"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
