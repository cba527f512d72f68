// Requests over HTTP to the embedded server on 127.0.0.1, which runs the named service's session.
#include "AvManClient/PoxAvManClientFactory.h"

#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

namespace {

// Answers a session's result over the server connection, as UTF-8.
class ConnAnswer final : public PixAvManRequester
{
public:
    // The connection pointer is kept, not owned. This object must stay alive until the session has
    // answered, which is why the fixture stores it in answers.
    explicit ConnAnswer(PoxHttpdConn* conn) : conn_(conn) {}
    void onAvManRequestResult(PoTbufChain* answer, int) override { onAvManResult(answer, AvManResultText); }
    // A failed session still answers with HTTP status 200. The failure travels in the XML, so code
    // 12 becomes Result 0 with ErrorCode 12, and the client has to find it there and not in the
    // status line.
    void onAvManRequestError(const WChar* text, int code, int) override
    {
        send("<Answer><Result>0</Result><ErrorCode>" + std::to_string(code) + "</ErrorCode><ErrorDetails>" +
             HttpUtf8(text) + "</ErrorDetails></Answer>");
    }
    // Takes over the answer chain: its bytes are copied out first, then the chain is deleted here.
    void onAvManResult(PoTbufChain* answer, int) override
    {
        const std::string bytes = HttpChainBytes(answer);
        TbufChainDelete(answer, TBUF_HERE);
        std::u16string text;
        // The session's bytes are UTF-16 with the low byte first, so the pair EB 00 becomes
        // U+00EB. The test on i + 1 leaves out a lone last byte and makes an empty answer an empty
        // text.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
        send(HttpUtf8(text));
    }

private:
    void send(const std::string& body)
    {
        conn_->sendResponse(200, u"OK", static_cast<u32>(body.size()), u"text/xml", nullptr, 0,
                            HttpChainFromBytes(body.data(), body.size()), static_cast<u32>(body.size()), false);
    }
    PoxHttpdConn* conn_;
};

// Two AvMan sides meet in this fixture: clients sends over real HTTP, and the server's handler
// passes what arrives to remote, which plays the far host with avatar as its one registered
// service.
class AvManClientHttpTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        server = std::make_unique<TestHttpServer>(stack);
        // This call also fills in http, so both factories are ready after it and both are deleted
        // in TearDown.
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        remote.setAvManSessionFactory(u"avatar", &avatar);
        server->handler = [this](PoxHttpdConn* conn, SeenRequest& r) {
            // "/service/command": the remote host's own session for the service.
            const size_t slash = r.path.find('/', 1);
            // For "/avatar/name" slash is 7, so the service is the 6 characters from index 1 and
            // the command is "name". With no second slash the count is huge, substr stops at the
            // end of the path, and the command is empty.
            const std::string service = r.path.substr(1, slash - 1);
            const std::string command = slash == std::string::npos ? "" : r.path.substr(slash + 1);
            PixAvManSession* session = remote.newAvManSession(HttpFromUtf8(service).c_str());
            ASSERT_NE(session, nullptr);
            answers.push_back(std::make_unique<ConnAnswer>(conn));
            // The query lives on the handler's stack, so the pointer given to the session is good
            // only until the handler returns.
            PoxHttpQuery query;
            query.setQueryString(HttpFromUtf8(r.query).c_str());
            session->setCommand(HttpFromUtf8(command).c_str());
            session->setQuery(&query);
            session->setAuthDoid(r.doid);
            session->setRequester(answers.back().get());
            session->request()->startRequest();
        };
        host = u"127.0.0.1:" + HttpFromUtf8(std::to_string(server->port()));
    }
    // The factories go first, then the server, and the base fixture comes last because the others
    // were built on its stack.
    void TearDown() override
    {
        clients->deleteMe();
        http->deleteMe();
        server.reset();
        HttpStackFixture::TearDown();
    }

    std::unique_ptr<TestHttpServer> server;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    FakeAvMan remote;
    FakeAvManService avatar{u"avatar"};
    std::vector<std::unique_ptr<ConnAnswer>> answers;
    std::u16string host;
};

// Copies the name out during the callback and does not delete the tree, since the client keeps
// ownership of it unless told otherwise.
struct XmlResult final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        ++results;
        if (root != nullptr) {
            const WChar* n = root->searchTreeForStringValue(u"Name", -1);
            name = n != nullptr ? HttpUtf8(n) : "";
        }
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        ++errors;
        error = HttpUtf8(text);
    }
    int results = 0;
    int errors = 0;
    std::string name;
    std::string error;
};

// The name changes form on its way: UTF-16 from the service, UTF-8 on the wire, UTF-16 in the
// parsed tree and UTF-8 again in the result, where U+00EB has to come out as the bytes C3 AB.
TEST_F(AvManClientHttpTest, XmlAnswerComesBackOverHttp)
{
    avatar.answer = u"<Answer><Result>1</Result><Name>Zo\u00eb</Name></Answer>";
    XmlResult user;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setHostAddrString(host.c_str());
    c->setService(u"avatar");
    c->setCommand(u"name");
    c->httpQuery()->setValue(u"doid", u"42", true);
    c->httpQuery()->setValue(u"style", u"a b", true);
    c->setXmlUser(&user);
    c->avManClientRequest()->startRequest();
    // Waiting for a result or an error lets a failed request end the wait at once, and the next
    // check then prints its text.
    ASSERT_TRUE(pollUntil([&] { return user.results + user.errors > 0; }));
    EXPECT_EQ(user.results, 1) << user.error;
    EXPECT_EQ(user.name, "Zo\xc3\xab");
    ASSERT_EQ(avatar.calls.size(), 1u);
    EXPECT_EQ(avatar.calls[0].command, u"name");
    EXPECT_EQ(avatar.calls[0].query, u"doid=42&style=a+b");
    ASSERT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(server->requests[0].path, "/avatar/name");
}

// Follows a service's error through the XML answer and back: code 12 and its text must reach the
// requester as if the service had run locally.
TEST_F(AvManClientHttpTest, ServiceErrorReachesTheRequester)
{
    avatar.errorText = u"no such avatar";
    avatar.errorCode = 12;
    struct R final : PixRequester
    {
        void onRequestComplete() override { ++n; }
        void onRequestError(int c, const WChar* t) override
        {
            ++n;
            code = c;
            text = HttpUtf8(t);
        }
        int n = 0;
        int code = 0;
        std::string text;
    } requester;
    // The test owns the bound element, so it is deleted only after the requester has heard the
    // outcome and the client no longer writes to it.
    PoXmlElement* bound = NewXmlElement_(__FILE__, __LINE__);
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setHostAddrString(host.c_str());
    c->setService(u"avatar");
    c->setCommand(u"name");
    c->bindXmlElement(bound);
    c->avManClientTaskRequest()->setRequester(&requester);
    c->avManClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return requester.n > 0; }));
    EXPECT_EQ(requester.code, 12);
    EXPECT_EQ(requester.text, "no such avatar");
    bound->deleteMe();
}

TEST_F(AvManClientHttpTest, UnknownPathFailsWithTheHttpError)
{
    // Replaces the fixture's handler, so no session runs and the 404 has no XML body from which an
    // error could be read.
    server->handler = [](PoxHttpdConn* conn, SeenRequest&) {
        conn->sendResponse(404, u"Not Found", 0, u"text/plain", nullptr, 0, nullptr, 0, false);
    };
    XmlResult user;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setHostAddrString(host.c_str());
    c->setService(u"nothing");
    c->setCommand(u"x");
    c->setXmlUser(&user);
    c->avManClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return user.results + user.errors > 0; }));
    EXPECT_EQ(user.errors, 1);
    EXPECT_NE(user.error.find("service \"nothing\", command \"x\""), std::string::npos) << user.error;
}

}  // namespace
