// The embedded HTTP server on 127.0.0.1 in front of in-process services, and curl as the client.
// A request "/<service>/<command>?<query>" starts a new session of the service registered under
// that name, with the request's method and identity; the session's answer goes back over the
// connection (texts as UTF-8, bytes as they are, an error as a small XML answer).
//
//     class MyTest : public ServiceHttpFixture { ... };
//     factory->registerWithHost(&services());
//     const CurlAnswer a = get("/editor/view?doid=5001");
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Http/HttpAuthToken.h"
#include "HttpTestSupport.h"
#include "VirtualClock.h"
#include "ZamtaText/Base64.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ServiceHttpHost final : public PixAvManServiceHost
{
public:
    explicit ServiceHttpHost(TestHttpServer* server) : server_(server)
    {
        server_->handler = [this](PoxHttpdConn* conn, SeenRequest& r) { run(conn, r); };
    }
    void registerAvManService(const WChar* name, PixAvManSessionFactory* factory) override
    {
        factories_[HttpUtf8(name)] = factory;
    }

    // Requests that reached a session: service and command.
    std::vector<std::pair<std::string, std::string>> started;

private:
    // Keeps the request's query while its session runs and writes the session's answer.
    class Call final : public PixAvManRequester
    {
    public:
        explicit Call(PoxHttpdConn* conn) : conn_(conn) {}
        void onAvManRequestResult(PoTbufChain* answer, int) override { onAvManResult(answer, AvManResultText); }
        void onAvManRequestError(const WChar* text, int code, int) override
        {
            send("text/xml", "<Answer><Result>0</Result><ErrorCode>" + std::to_string(code) +
                                 "</ErrorCode><ErrorDetails>" + HttpUtf8(text) + "</ErrorDetails></Answer>");
        }
        void onAvManResult(PoTbufChain* answer, int type) override
        {
            const std::string bytes = answer != nullptr ? HttpChainBytes(answer) : std::string();
            if (answer != nullptr)
                TbufChainDelete(answer, TBUF_HERE);
            if (type == AvManResultBinary || type == AvManResultBinaryOther || type == AvManResultNone) {
                send(type == AvManResultBinaryOther ? "image/png" : "application/octet-stream", bytes);
                return;
            }
            std::u16string text;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                text.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | static_cast<u8>(bytes[i + 1]) << 8));
            send(type == AvManResultXml || type == AvManResultXmlOther ? "text/xml" : "text/html", HttpUtf8(text));
        }

        PoxHttpQuery query;
        bool answered = false;

    private:
        void send(const char* type, const std::string& body)
        {
            answered = true;
            const std::u16string contentType(type, type + std::char_traits<char>::length(type));
            conn_->sendResponse(200, u"OK", static_cast<u32>(body.size()), contentType.c_str(), nullptr, 0,
                                HttpChainFromBytes(body.data(), body.size()), static_cast<u32>(body.size()), false);
        }
        PoxHttpdConn* conn_;
    };

    void run(PoxHttpdConn* conn, const SeenRequest& r)
    {
        const size_t slash = r.path.find('/', 1);
        const std::string service = r.path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string command = slash == std::string::npos ? "" : r.path.substr(slash + 1);
        auto found = factories_.find(service);
        if (found == factories_.end()) {
            const std::string body = "no such service";
            conn->sendResponse(404, u"Not Found", static_cast<u32>(body.size()), u"text/plain", nullptr, 0,
                               HttpChainFromBytes(body.data(), body.size()), static_cast<u32>(body.size()), false);
            return;
        }
        started.push_back({service, command});
        calls_.push_back(std::make_unique<Call>(conn));
        Call* call = calls_.back().get();
        call->query.setQueryString(HttpFromUtf8(r.query).c_str());
        PixAvManSession* session = found->second->newAvManSession();
        session->setAuthDoid(r.doid);
        session->setMethod(r.method);
        session->setCommand(HttpFromUtf8(command).c_str());
        session->setQuery(&call->query);
        if (!r.body.empty())
            session->setTbufChain(HttpChainFromBytes(r.body.data(), r.body.size()));
        session->setRequester(call);
        if (session->request() != nullptr)
            session->request()->startRequest();
        else
            session->startRequest();
    }

    TestHttpServer* server_;
    std::map<std::string, PixAvManSessionFactory*> factories_;
    std::vector<std::unique_ptr<Call>> calls_;
};

// What curl got: the status line's code, the headers (lower-case names) and the body.
struct CurlAnswer
{
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    bool finished = false;

    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// A loopback server with the service host, and curl fetching from it while the loop runs.
class ServiceHttpFixture : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        server_ = std::make_unique<TestHttpServer>(stack, &keys, &authClock_);
        HttpdClearReplayCache();
        host_ = std::make_unique<ServiceHttpHost>(server_.get());
    }
    void TearDown() override
    {
        host_.reset();
        server_.reset();
        HttpStackFixture::TearDown();
    }
    ServiceHttpHost& services() { return *host_; }
    TestHttpServer& server() { return *server_; }

    // One GET of the path ("/service/command?query", already URL-encoded) with curl, extra
    // arguments before the URL.
    CurlAnswer get(const std::string& path, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"curl", "-s", "-g", "-i", "--max-time", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("http://127.0.0.1:" + std::to_string(server_->port()) + path);
        ChildPeer curl;
        CurlAnswer answer;
        if (!curl.start(args))
            return answer;
        answer.finished = pollUntil(
            [&] {
                if (duringRequest)
                    duringRequest();
                return curl.pump();
            },
            15.0);
        // The head ends with an empty line (CR LF, or a bare line feed from a lax server); curl
        // shows the lines as they came.
        size_t head = curl.out.find("\n\r\n");
        size_t skip = 3;
        if (head == std::string::npos || curl.out.find("\n\n") < head) {
            head = curl.out.find("\n\n");
            skip = 2;
        }
        if (head == std::string::npos) {
            ADD_FAILURE() << "no answer from curl: " << curl.out << curl.err;
            return answer;
        }
        answer.body = curl.out.substr(head + skip);
        size_t at = 0;
        bool first = true;
        while (at < head) {
            size_t end = curl.out.find('\n', at);
            if (end == std::string::npos || end > head)
                end = head;
            std::string line = curl.out.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            at = end + 1;
            if (first) {
                first = false;
                if (line.size() > 9)
                    answer.status = std::atoi(line.c_str() + 9);
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t value = line.find_first_not_of(' ', colon + 1);
            answer.headers[name] = value == std::string::npos ? "" : line.substr(value);
        }
        return answer;
    }

    // Curl arguments that sign a GET of the path as the doid (given a session key here first).
    std::vector<std::string> signedAs(u64 doid, const std::string& path)
    {
        FakeKeyDirectory::Entry& e = keys.entries[doid];
        for (int i = 0; i < 16; ++i)
            e.key[i] = static_cast<u8>(doid * 31 + static_cast<u64>(i) * 7 + 1);
        e.session = 42;
        HttpAuthTokenFields f;
        f.doid = doid;
        f.sessionNumber = e.session;
        f.time = static_cast<u32>(authClock_.now);
        f.inetAddr = InetAddrLoopback;
        f.netPort = server_->netPort;
        u8 bytes[HttpAuthTokenLength];
        HttpAuthTokenMake(f, e.key, "GET " + path, nullptr, bytes);
        char text[80];
        Base64Encode(bytes, bytes + HttpAuthTokenLength, text, text + sizeof text);
        return {"-H", std::string("ZamtaAuthentication: ") + text};
    }

    FakeKeyDirectory keys;
    // Run on each turn of the loop while curl waits (to answer held lookups, move the clock...).
    std::function<void()> duringRequest;

private:
    VirtualClock authClock_{5000.0};
    std::unique_ptr<TestHttpServer> server_;
    std::unique_ptr<ServiceHttpHost> host_;
};
