// A scripted HTTP client factory: records every call made on its clients, in order, and lets a
// test play back answers (chains with the more-data count) and errors.
#pragma once

#include "Http/PoxHttpClientFactory.h"
#include "Tbuf/PoTbufChain.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>
#include <string>
#include <vector>

namespace remotetest {

// Acts as its own request: httpClientRequest returns the same object, so start and cancel land in
// the same log as the setters.
class FakeHttpClient final : public PixHttpClient, public PixRequest
{
public:
    // The log belongs to the factory and is shared by its clients, so the order of calls across
    // several clients can be checked too.
    explicit FakeHttpClient(std::vector<std::string>* log) : log_(log) {}
    ~FakeHttpClient() { TbufChainDelete(body_, TBUF_HERE); }

    void setAuthDoid(u64 doid) override
    {
        auth = doid;
        log_->push_back("auth " + std::to_string(doid));
    }
    void setUseSsl(bool) override {}
    void setMethod(int m) override
    {
        method = m;
        log_->push_back("method " + std::to_string(m));
    }
    void setVersion(int) override {}
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setPath(const WChar*) override {}
    void setFragment(const WChar*) override {}
    void setTimeout(double) override {}
    PoxHttpQuery* httpQuery() override { return nullptr; }
    PoxHttpHeader* requestHeader() override { return nullptr; }
    PoxHttpHeader* responseHeader() override { return nullptr; }
    void setUrl(const WChar* u, bool) override
    {
        url = tfstest::Narrow(u);
        log_->push_back("url " + url);
    }
    // Takes ownership of the chain: the previous body is deleted, and the new one lives until the
    // next call or the destructor. Its bytes are copied to sent so a test can compare them as a
    // string.
    void setTbufChain(PoTbufChain* body) override
    {
        TbufChainDelete(body_, TBUF_HERE);
        body_ = body;
        sent = tfstest::Bytes(body);
        log_->push_back("body " + std::to_string(TbufChainLength(body)));
    }
    void setContinuousMode(bool on) override
    {
        continuous = on;
        log_->push_back(std::string("continuous ") + (on ? "1" : "0"));
    }
    void setDribbleMode(bool on) override
    {
        dribble = on;
        log_->push_back(std::string("dribble ") + (on ? "1" : "0"));
    }
    void setHttpClientUser(PixHttpClientUser* u) override
    {
        user = u;
        log_->push_back("user");
    }
    PixRequest* httpClientRequest() override { return this; }
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    double requestStartTime() override { return 0; }
    // Only sets a flag. The factory owns the object, so a test can still inspect a client after
    // its user has deleted it.
    void deleteMe() override { deleted = true; }
    void startRequest() override
    {
        started = true;
        log_->push_back("start");
    }
    void cancelRequest() override
    {
        cancelled = true;
        log_->push_back("cancel");
    }

    // Plays an answer (remaining 0: the last one).
    void answer(const std::string& bytes, u32 remaining = 0)
    {
        user->onHttpClientUserResult(this, bytes.empty() ? nullptr : tfstest::Chain(bytes), remaining);
    }
    void fail(int type, const WChar* text) { user->onHttpClientUserError(this, type, text); }

    PixHttpClientUser* user = nullptr;
    std::string url, sent;
    u64 auth = 0;
    int method = 0;
    bool continuous = false, dribble = false, started = false, cancelled = false, deleted = false;

private:
    std::vector<std::string>* log_;
    PoTbufChain* body_ = nullptr;
};

class FakeHttpClientFactory final : public PixHttpClientFactory
{
public:
    PixHttpClient* newHttpClient() override
    {
        // Each client has its own allocation, so pointers handed out earlier stay valid when the
        // vector grows.
        clients.push_back(std::make_unique<FakeHttpClient>(&log));
        return clients.back().get();
    }
    FakeHttpClient* last() { return clients.empty() ? nullptr : clients.back().get(); }
    std::vector<std::unique_ptr<FakeHttpClient>> clients;
    std::vector<std::string> log;
};

}  // namespace remotetest
