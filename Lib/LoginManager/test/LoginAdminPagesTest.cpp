// The "loginMan" pages asked with curl through the local service host; the logins they start go
// to scripted service requests.
#include "LoginManager/LoginManager1.h"

#include "AvManHost/AvMan1.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpTestSupport.h"
#include "LoginTestDoubles.h"
#include "PrivateRuntimeDir.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

// Fetches the admin pages with curl from a running local host and compares their HTML with the
// expected text. A page that logs in cannot finish until its service request is answered, so the
// test supplies that answer while curl waits and the event loop is pumped. Logins outlive the page
// that made them, which lets one test follow an avatar through the list, a failed login and the
// logout. This shared part of the expected pages stops inside the open table, so a test can append
// avatar rows and the closing tag.
const std::string Quick =
    "<ul>\n<li><A HREF=/loginMan/login>login</A>\n"
    "<li><A HREF=/loginMan/login?doid=69201&name=&password=&home=>login 69201</A>\n"
    "<li><A HREF=/loginMan/login?doid=69301&name=&password=&home=>login 69301</A>\n"
    "<li><A HREF=/loginMan/login?doid=100001&name=&password=&home=>login 100001</A>\n"
    "<li><A HREF=/loginMan/login?doid=100002&name=&password=&home=>login 100002</A>\n"
    "<li><A HREF=/loginMan/login?doid=100003&name=&password=&home=>login 100003</A>\n"
    "<li><A HREF=/loginMan/login?doid=200001&name=&password=&home=>login 200001</A>\n"
    "<li><A HREF=/loginMan/login?doid=200002&name=&password=&home=>login 200002</A>\n"
    "<li><A HREF=/loginMan/login?doid=200003&name=&password=&home=>login 200003</A>\n"
    "</ul>\n</p>\n<a name=Active Logins><h3>Active Logins(<a href=\"/loginMan\">update</a>)</h3></a>\n"
    "<table border=\"1\">\n<tr><th>Name</th><th>Doid</th><th>DobHome</th><th></th></tr>\n";

// The name goes in as it stands, so a caller writes a&lt;b for an avatar called a<b.
std::string Answer(const std::string& name, u64 doid)
{
    return "<Answer><success>1</success><avname>" + name +
           "</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey><dobhome>10.0.0.5:7000</dobhome>"
           "<ticket>t</ticket><sslticket>s</sslticket><domain>d</domain><sessionnumber>3</sessionnumber><avdoid>" +
           std::to_string(doid) + "</avdoid></Answer>";
}

class LoginAdminPagesTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        // Made before the host starts and dropped after it has gone, so the directory outlives the
        // host.
        runtime_ = std::make_unique<PrivateRuntimeDir>("loginpages");
        store = NewHashingEnvironment();
        manager = NewScriptedLoginManager(store->environment(), &requests, vq.queue());
        host = NewAvMan();
        host->setName(u"Pages");
        host->addInetStack(stack, false, 0, 4, false);
        host->setAvManSessionFactory(u"loginMan", manager->avManSessionFactory());
        // Open to callers without a login of their own; the host still asks for this user's key.
        host->setAllowDoidNull(u"loginMan", true);
        host->setLocalOnly(u"loginMan", true);
        host->setHideTopLevelPage(u"loginMan", false);
        host->setRunMode(3);
        // The port sits in bits 32 to 47 of the 64-bit address, in network order. It is read once
        // the host runs, and both the key file's path and the URLs need it.
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(u"Pages", port));
        // The key is the file's first line. If the file cannot be opened, key stays empty and the
        // requests carry an empty header.
        std::getline(in, key);
    }
    void TearDown() override
    {
        // The host goes first, because it was given the manager's session factory. The short poll
        // lets its remaining work run out before the manager goes, and the store follows as the
        // manager uses its environment.
        host->deleteMe();
        pollFor(0.02);
        manager->deleteMe();
        store->deleteMe();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // The page at the path; while curl waits, answer() may answer the login requests.
    std::string get(const std::string& path, const std::function<void()>& answer = {})
    {
        ChildPeer curl;
        // curl gives up after 10 seconds and the pump after 20, so a page that never comes ends as
        // a failed comparison and not as a hang.
        EXPECT_TRUE(curl.start({"curl", "-s", "--max-time", "10", "-H", "zamta-local-key: " + key,
                                "http://127.0.0.1:" + std::to_string(port) + path}));
        EXPECT_TRUE(PumpCurlAnsweringLogin(curl, requests, [&](auto done) { return pollUntil(done, 20.0); }, answer));
        return curl.out;
    }

    ScriptedRequests requests;
    PoxHashingEnvironment* store = nullptr;
    PoxLoginManager1* manager = nullptr;
    PoxAvMan* host = nullptr;
    u16 port = 0;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(LoginAdminPagesTest, IndexAndForm)
{
    EXPECT_EQ(get("/loginMan"), "<HTML>\n" + Quick + "</table>\n<p><A HREF=/loginMan/versionwarningurl>Version Warning screen</A>\n"
                                "<p><A HREF=/loginMan/versionerrorurl>Version Error screen</A>\n</HTML>\n");
    // Without a query the login path shows the form; with one, as in the quick links, it starts a
    // login.
    EXPECT_EQ(get("/loginMan/login"),
              "<HTML>\n"
              "  <FORM METHOD=GET ACTION=/loginMan/login>\n"
              "    Doid (only need to specify one of doid or name):     <INPUT NAME=doid><BR>\n"
              "    Name (only need to specify one of doid or name):     <INPUT NAME=name><BR>\n"
              "    Password:     <INPUT NAME=password><BR>\n"
              "    DobHome (optional):     <INPUT NAME=home><BR>\n"
              "    Force login (if set overrides previous logins):     <INPUT NAME=loginOverride type=checkbox "
              "value=\"1\"><BR>\n"
              "    <INPUT TYPE=SUBMIT VALUE=Submit>\n"
              "  </FORM>\n"
              "</HTML>\n");
    // Showing the index or the form must not start a login by itself.
    EXPECT_TRUE(requests.clients.empty());
}

TEST_F(LoginAdminPagesTest, LoginListLogoutAndUnknownHandle)
{
    // Only a password: a login of doid 0 with no name still starts.
    const std::string ok = get("/loginMan/login?password=pw", [&] {
        // Checked inside the callback, while the request is still waiting for its answer.
        EXPECT_EQ(requests.last()->value(u"avdoid"), u"0");
        EXPECT_EQ(requests.last()->value(u"avname"), u"");
        requests.last()->answer(HttpFromUtf8(Answer("a&lt;b", 42)));
    });
    // The service's a&lt;b is parsed to a<b and escaped again for the page. The link carries the
    // handle, here 1, by which the logout page finds the session.
    const std::string row = "<tr><td>a&lt;b</td><td>42</td><td>10.0.0.5:7000</td><td><a href=\"/loginMan/logout?session=1\">logout</a></td></tr>\n";
    EXPECT_EQ(ok, "<HTML>\na&lt;b, doid 42, is logged in at dobHome 10.0.0.5:7000\n<p>\n" + Quick + row + "</table>\n</HTML>\n");
    // A separate request still lists the avatar: the session lives on after the page that logged
    // it in.
    EXPECT_NE(get("/loginMan").find(row), std::string::npos);

    const std::string failed = get("/loginMan/login?name=bob&password=x", [&] {
        requests.last()->answer(u"<Answer><errorCode>7</errorCode><error>old</error><versionerrorurl>http://v</versionerrorurl></Answer>");
    });
    // The failed login shows its error and version URL, and the row of the earlier avatar is still
    // there.
    EXPECT_EQ(failed, "<HTML>\nLogin failed, old\n<p>Version error: http://v\n<p>\n" + Quick + row + "</table>\n</HTML>\n");

    // Asked while session 1 is logged in, so the single logout counted below also shows that an
    // unknown handle ends no other session.
    EXPECT_EQ(get("/loginMan/logout?session=99"), "<HTML>\nError, could not find session 99\n");
    EXPECT_EQ(get("/loginMan/logout?session=1"), "<HTML>\nLogged out a&lt;b, doid 42\n");
    EXPECT_EQ(requests.count(u"avatarlogout"), 1);
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 0);
    // The heading row uses th cells, so this text would be found only if an avatar were still
    // listed.
    EXPECT_EQ(get("/loginMan").find("<tr><td>"), std::string::npos);
}

TEST_F(LoginAdminPagesTest, VersionPagesEscapeWhatTheyEcho)
{
    // %3Cb%3E is decoded to <b> and must come back as &lt;b&gt;; echoed as it is, it would become
    // markup in the page.
    EXPECT_EQ(get("/loginMan/versionwarningurl?clientversion=1.0&serverversion=%3Cb%3E"),
              "<HTML>\n<HEAD>\n<TITLE>Warning: Zamta Client Version Mismatch</TITLE>\n</HEAD>\n<BODY>\n"
              "<H2>Warning: Zamta Client Version Mismatch</H2>\n<P>Zamta Client version <B>\"1.0\"</B> that you are "
              "running might be incompatible with Zamta\nServer version <B>\"&lt;b&gt;\"</B>. Proceed at your own "
              "risk.</P>\n</BODY>\n</HTML>\n");
    EXPECT_EQ(get("/loginMan/versionerrorurl"),
              "<HTML>\n<HEAD>\n<TITLE>Error: Zamta Client Version Mismatch</TITLE>\n</HEAD>\n<BODY>\n"
              "<H2>Error: Login Failed: Zamta Client Version Mismatch</H2>\n<P>Zamta Client version that you are "
              "running is not compatible with Zamta\nServer version. Please exit Zamta Client and install another "
              "client\nversion if you want to access this server.</P>\n</BODY>\n</HTML>\n");
    // A page name that the service does not know is answered with a text and not with the index.
    EXPECT_NE(get("/loginMan/nothing").find("bad method"), std::string::npos);
}

}  // namespace
