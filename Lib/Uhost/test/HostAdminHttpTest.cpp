// The host's admin pages and the oid property browser on the local service host over loopback,
// driven by curl and Python's http.client.
#include "AvManHost/AvMan1.h"
#include "EventApi/PiInetStack.h"
#include "Host/HostHttpMan.h"
#include "Host/HostMan.h"
#include "Http/test/HttpPeers.h"
#include "HttpTestSupport.h"
#include "Inet/InetAddr.h"
#include "Oidprop/OidpropBrowserService.h"
#include "PrivateRuntimeDir.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

struct Reply
{
    // Stays 0 when the peer printed no status, which matches no status the tests expect.
    int status = 0;
    std::string text;
    bool has(const std::string& s) const { return text.find(s) != std::string::npos; }
};

// Runs the host's pages and the property browser inside the test process, on the fixture's own
// event queue, while the HTTP clients are child processes. Nothing is answered unless the test
// polls.
class HostAdminHttpTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        // Made before the service host and reset after it in TearDown, so the directory outlasts
        // its user.
        runtime_ = std::make_unique<PrivateRuntimeDir>("hostadmin");
        hostMan = NewHostMan();
        hostMan->setName(u"zivoz");
        hostMan->setEventQueue(vq.queue());
        hostMan->setServerRole(true);
        avMan = NewAvMan();
        avMan->setName(u"AdminHost");
        avMan->setTnsServiceName(u"zuvuva:srv");
        avMan->setEventQueue(vq.queue());
        avMan->addInetStack(stack, false, 0, 4, false);
        pages = RegisterHostHttpMan(avMan, hostMan, u"ClientApp");
        browser = RegisterOidpropBrowserService(avMan, nullptr);
        avMan->setRunMode(3);
        // The port is known once the service host runs; it is taken from bits 32 to 47 of the
        // address. The key file's path depends on it, so the key is read last.
        port = HostPort(static_cast<u16>(avMan->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(u"AdminHost", port));
        std::getline(in, key);
    }
    // Starts the service host again as an external one (as the program's is when it takes other
    // machines), still on loopback: there a caller without the key is nobody (DoidNull).
    void restartExternal()
    {
        // The run mode is lowered while the settings change and raised again afterwards. The port
        // is read anew because the restart may bind another one. The key is not read again: the
        // tests send none after this call.
        avMan->setRunMode(1);
        avMan->setExternal(true);
        avMan->setBindAddr(InetAddrLoopback);
        avMan->setRunMode(3);
        port = HostPort(static_cast<u16>(avMan->primaryHostAddr() >> 32));
    }
    void TearDown() override
    {
        avMan->deleteMe();
        // Gives events still pending after the service host's deletion a turn before the pages and
        // the host they might use are deleted.
        pollFor(0.02);
        delete pages;
        browser->deleteMe();
        delete hostMan;
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    ChildPeer run(const std::vector<std::string>& args)
    {
        ChildPeer child;
        EXPECT_TRUE(child.start(args));
        // Waiting has to poll, because the server that must answer the child lives in this same
        // thread; a blocking wait would starve it. The 20 seconds exceed the clients' own 10
        // second timeouts, so a stuck request normally ends as a failed reply, not as a hanging
        // child.
        EXPECT_TRUE(pollUntil([&] { return child.pump(); }, 20.0)) << args[0];
        return child;
    }
    // curl's status line, then the body.
    Reply curl(const std::string& path, bool signedByKey = false)
    {
        // The -w format makes curl print a newline and the status code after the body.
        std::vector<std::string> args = {"curl", "-s", "--max-time", "10", "-w", "\n%{http_code}"};
        if (signedByKey) {
            args.push_back("-H");
            args.push_back("zamta-local-key: " + key);
        }
        args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
        const std::string out = run(args).out;
        // The last newline is the separator, since the body may hold others: "a\nb\n200" splits
        // into the text "a\nb" and status 200. Output without a newline gives empty text and
        // status 0.
        const size_t cut = out.rfind('\n');
        Reply r;
        r.text = out.substr(0, cut == std::string::npos ? 0 : cut);
        r.status = cut == std::string::npos ? 0 : std::atoi(out.c_str() + cut + 1);
        return r;
    }
    // One GET from Python's http.client with the headers.
    Reply python(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers)
    {
        // Headers become a Python dict literal without escaping, so names and values must hold no
        // single quote or backslash. The trailing comma is legal in Python, and no headers at all
        // give "{}".
        std::string dict = "{";
        for (const auto& [k, v] : headers)
            dict += "'" + k + "': '" + v + "',";
        dict += "}";
        // Unlike curl's output, this prints the status first, so the first newline is the
        // separator below. http.client sends exactly the headers given here on top of its few
        // defaults, which lets a test pose as a browser.
        const std::string script = "import http.client,sys\nc=http.client.HTTPConnection('127.0.0.1'," +
                                   std::to_string(port) + ",timeout=10)\nc.request('GET','" + path +
                                   "',headers=" + dict +
                                   ")\nr=c.getresponse()\nsys.stdout.write(str(r.status)+'\\n'+r.read().decode())\n";
        const std::string out = run({"/usr/bin/python3", "-c", script}).out;
        Reply r;
        // atoi stops at the newline. A script that fails writes its traceback to stderr, not to
        // stdout, and so yields 0.
        r.status = std::atoi(out.c_str());
        const size_t nl = out.find('\n');
        r.text = nl == std::string::npos ? "" : out.substr(nl + 1);
        return r;
    }

    HostMan* hostMan = nullptr;
    PoxAvMan* avMan = nullptr;
    HostHttpMan* pages = nullptr;
    OidpropBrowserService* browser = nullptr;
    u16 port = 0;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

}  // namespace

TEST_F(HostAdminHttpTest, PagesAnswerTheLocalKeyAndNobodyElse)
{
    // The local service host answers no page, open or not, without this user's key.
    for (const char* path : {"/zivoz/", "/zivoz/stats?xml=1", "/zivoz/details?doid=12ab"}) {
        // The last path has a malformed doid, yet it gets the same 403: the key is checked before
        // the page looks at its arguments.
        const Reply refused = curl(path);
        EXPECT_EQ(refused.status, 403) << path;
        EXPECT_TRUE(refused.has("the local key is required")) << path << "\n" << refused.text;
    }
    const Reply main = curl("/zivoz/", true);
    EXPECT_EQ(main.status, 200) << main.text;
    EXPECT_TRUE(main.has("<h1>Host management</h1>")) << main.text;
    EXPECT_TRUE(main.has("name: ClientApp.hmHttp<br></br>"));
    const Reply viaPython = python("/zivoz/stats?xml=1", {{"zamta-local-key", key}});
    EXPECT_EQ(viaPython.status, 200);
    EXPECT_TRUE(viaPython.has("<Total><Sobs>0</Sobs>")) << viaPython.text;
    // With the key the same path reaches the page, which reports the bad doid in its text under an
    // ordinary 200.
    const Reply malformed = curl("/zivoz/details?doid=12ab", true);
    EXPECT_EQ(malformed.status, 200);
    EXPECT_TRUE(malformed.has("Malformed doid: 12ab<br></br>")) << malformed.text;
    // A session's error status reaches the client as the service host's error status with its text.
    const Reply unknown = curl("/zivoz/Stats", true);
    // The path differs from the working "/zivoz/stats" in one capital letter, so this also pins
    // that command names are case-sensitive.
    EXPECT_EQ(unknown.status, 456);
    EXPECT_TRUE(unknown.has("Not found")) << unknown.text;
}

TEST_F(HostAdminHttpTest, AnExternalHostShowsItsPagesToCallersWithoutAnIdentity)
{
    restartExternal();
    const Reply hidden = curl("/zivoz/");
    EXPECT_EQ(hidden.status, 200) << "an external host shows top pages to everybody";
    const Reply stats = python("/zivoz/stats?xml=1", {});
    EXPECT_EQ(stats.status, 200);
    EXPECT_TRUE(stats.has("<Total><Sobs>0</Sobs>")) << stats.text;
}

TEST_F(HostAdminHttpTest, StateChangingCommandsNeedTheRootIdentity)
{
    // Used twice, against the local and the external host. The details page is normally a read;
    // its state argument is what puts it among the changes.
    const char* const changing[] = {
        "/zivoz/overrideLoad?fakeload=0.5",
        "/zivoz/evilSet?field=bounceRate&value=0.25",
        "/zivoz/sobRelease?doid=10",
        "/zivoz/deleteDob?doid=10&yes=Delete",
        "/zivoz/terminateDob?doid=10&yes=Terminate",
        "/zivoz/details?doid=10&state=x",
        "/zivoz/loginStatus?doid=10&state=0&sessionNumber=1",
        "/zivoz/dumpUuDobs",
    };
    for (const char* path : changing) {
        const Reply refused = curl(path);
        EXPECT_EQ(refused.status, 403) << path << "\n" << refused.text;
        EXPECT_TRUE(refused.has("the local key is required")) << path;
    }
    // The status alone wouldn't show that nothing happened, so the load override itself is
    // checked. Both 0.0 and 0.5 are exact in binary, which makes the plain comparison sound.
    EXPECT_EQ(hostMan->loadOverride(), 0.0);
    // Signed with the local key the request is the root identity's, and acts.
    const Reply acted = curl("/zivoz/overrideLoad?fakeload=0.5", true);
    EXPECT_EQ(acted.status, 200) << acted.text;
    EXPECT_TRUE(acted.has("<fakeload>0.5000</fakeload>")) << acted.text;
    EXPECT_EQ(hostMan->loadOverride(), 0.5);
    // A browser's cross-site request is refused even with the key.
    const Reply crossSite = python("/zivoz/overrideLoad?fakeload=0.25", {{"Origin", "http://example.com"},
                                                                         {"Sec-Fetch-Site", "cross-site"},
                                                                         {"zamta-local-key", key}});
    EXPECT_EQ(crossSite.status, 403) << crossSite.text;
    EXPECT_EQ(hostMan->loadOverride(), 0.5);
    // Nobody, on an external host, may read but never change.
    restartExternal();
    for (const char* path : changing) {
        const Reply refused = curl(path);
        // Here the refusal comes from the command's own check for the root identity, hence 407 and
        // another text than the 403 for a missing key.
        EXPECT_EQ(refused.status, 407) << path << "\n" << refused.text;
        EXPECT_TRUE(refused.has("Only DoidRoot has permission to do this")) << path;
    }
    EXPECT_EQ(hostMan->loadOverride(), 0.5);
}

TEST_F(HostAdminHttpTest, TheBrowserAnswersOnlyTheRootIdentity)
{
    // Pins just that the page is withheld, not which error status says so.
    EXPECT_NE(curl("/oidpropBrowser").status, 200);
    const Reply page = curl("/oidpropBrowser", true);
    EXPECT_EQ(page.status, 200) << page.text;
    EXPECT_TRUE(page.has("<p>Commands:</p>")) << page.text;
}

TEST_F(HostAdminHttpTest, TheLoggedRequestCarriesNoSessionKey)
{
    // Capturing starts before the request so that its log line is caught.
    TestLogCapture log;
    const Reply r =
        curl("/zivoz/loginStatus?doid=10&state=1&sessionkey=AAECAwQFBgcICQoLDA0ODw%3D%3D&sessionNumber=1&timestamp=1", true);
    EXPECT_EQ(r.status, 200) << r.text;
    bool logged = false;
    for (const auto& line : log.lines) {
        const std::string text(line.message.begin(), line.message.end());
        // The search leaves out the key's escaped "%3D%3D" ending, so it finds the key whether it
        // was logged escaped or decoded.
        EXPECT_EQ(text.find("AAECAwQFBgcICQoLDA0ODw"), std::string::npos) << text;
        // At least one line must show the redacted form; otherwise the check above would also pass
        // if the request were never logged.
        logged |= text.find("sessionkey=*") != std::string::npos;
    }
    EXPECT_TRUE(logged) << "the request is logged with its key redacted";
}
