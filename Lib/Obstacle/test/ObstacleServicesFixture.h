// In-test services on 127.0.0.1 for the obstacle's requests: an embedded HTTP server whose paths
// "/<service>/<command>" start a session of the service registered under that name, the doids'
// homes pointing at it, and AvMan clients that send over HTTP.
#pragma once

#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace obstacle_services {

// Answers a session's result over the server connection, as UTF-8.
class ConnAnswer final : public PixAvManRequester
{
public:
    explicit ConnAnswer(PoxHttpdConn* conn) : conn_(conn) {}
    void onAvManRequestResult(PoTbufChain* answer, int) override { onAvManResult(answer, AvManResultText); }
    void onAvManRequestError(const WChar* text, int code, int) override
    {
        send("<Answer><Result>0</Result><ErrorCode>" + std::to_string(code) + "</ErrorCode><ErrorDetails>" +
             HttpUtf8(text) + "</ErrorDetails></Answer>");
    }
    // Takes the chain over: its bytes are copied out before TbufChainDelete frees it, so nothing
    // may read answer after that. onAvManRequestResult ends here as well.
    void onAvManResult(PoTbufChain* answer, int) override
    {
        const std::string bytes = HttpChainBytes(answer);
        TbufChainDelete(answer, TBUF_HERE);
        std::u16string text;
        // Joins byte pairs, low byte first: 41 00 becomes 0x0041, the letter A. The u8 casts keep
        // a byte of 0x80 or more from being sign-extended over the other half. An odd last byte is
        // dropped, and an empty result gives an empty body.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
        send(HttpUtf8(text));
    }

private:
    // Status 200 goes out for errors too, so a client learns of a failure from the body and not
    // from the status.
    void send(const std::string& body)
    {
        conn_->sendResponse(200, u"OK", static_cast<u32>(body.size()), u"text/xml", nullptr, 0,
                            HttpChainFromBytes(body.data(), body.size()), static_cast<u32>(body.size()), false);
    }
    PoxHttpdConn* conn_;
};

}  // namespace obstacle_services

class ObstacleServicesFixture : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        server = std::make_unique<TestHttpServer>(stack);
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        clients->setDobHomeService(&home);
        server->handler = [this](PoxHttpdConn* conn, SeenRequest& r) {
            // The search starts past the leading slash. "/Sign/Get" gives slash 5, service "Sign"
            // and command "Get"; without a second slash the count is huge, substr takes the rest
            // as the service, and the command is empty.
            const size_t slash = r.path.find('/', 1);
            const std::string service = r.path.substr(1, slash - 1);
            const std::string command = slash == std::string::npos ? "" : r.path.substr(slash + 1);
            PixAvManSession* session = remote.newAvManSession(HttpFromUtf8(service).c_str());
            ASSERT_NE(session, nullptr) << service;
            // The session keeps a plain pointer to its requester, so the fixture owns it. Each
            // sits behind a unique_ptr, so its address stays the same when the vector grows.
            answers.push_back(std::make_unique<obstacle_services::ConnAnswer>(conn));
            PoxHttpQuery query;
            query.setQueryString(HttpFromUtf8(r.query).c_str());
            session->setCommand(HttpFromUtf8(command).c_str());
            session->setQuery(&query);
            session->setAuthDoid(r.doid);
            session->setRequester(answers.back().get());
            // Started last, once command, query, doid and requester are set.
            session->request()->startRequest();
        };
    }
    void TearDown() override
    {
        // The clients go before the HTTP factory they were built with, and the server before the
        // base class takes down the stack it runs on.
        clients->deleteMe();
        http->deleteMe();
        server.reset();
        HttpStackFixture::TearDown();
    }
    // Requests addressed to the doid go to the server.
    void homeHere(u64 doid) { home.homes[doid] = MakeHostAddr(InetAddrLoopback, server->netPort); }
    void serve(FakeAvManService* service, const WChar* name) { remote.setAvManSessionFactory(name, service); }
    // A query value as the service received it.
    static std::u16string Value(const FakeServiceCall& call, const WChar* key)
    {
        PoxHttpQuery q;
        q.setQueryString(call.query.c_str());
        const WChar* v = q.value(key);
        // The result is a string of its own, so it stays good after q is gone. The marker tells a
        // missing key from an empty value.
        return v != nullptr ? v : u"<none>";
    }

    std::unique_ptr<TestHttpServer> server;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    FakeDobHome home;
    FakeAvMan remote;
    std::vector<std::unique_ptr<obstacle_services::ConnAnswer>> answers;
};
