// A login service of our own on 127.0.0.1: a service host with a TLS entry (the login port) and a
// plain one (the dob home), whose "login" service answers each command with a fixture XML text and
// records every request. It stands for the servers' host: external (callers bring no local key),
// yet listening on loopback only.
//
//     LoopbackLoginServer server(stack, serverEnvironment);   // the environment holds "sslManager"
//     server.answers[u"avatarlogin"] = u"<Answer>...</Answer>";
//     ... server.calls[0].command == u"avatarlogin"
#pragma once

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "AvManHost/AvMan1.h"
#include "EventApi/PiInetStack.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Os/OsSocket.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>


class LoopbackLoginServer final : public PixAvManSessionFactory
{
public:
    struct Call
    {
        std::u16string command;
        std::u16string query;
        u64 authDoid = 0;
    };

    // Listens on a TLS port below 50000 (so that a login port 15536 above it exists) and on any
    // free plain port.
    LoopbackLoginServer(PiInetStack* stack, PixEnvironment* environment)
    {
        host_ = NewAvMan();
        host_->setName(u"LoopbackLogin");
        host_->setEnvironment(environment);
        host_->setExternal(true);
        host_->setBindAddr(InetAddrLoopback);
        tlsPort = pickTlsPort();
        host_->addInetStack(stack, true, InetPortToNet(tlsPort), 4, false);
        host_->addInetStack(stack, false, 0, 4, true);
        host_->setAvManSessionFactory(u"login", this);
        host_->setAllowDoidNull(u"login", true);
        host_->setRunMode(3);
        u16 plain = 0;
        host_->inetStack(1, nullptr, nullptr, &plain, nullptr);
        plainHostAddr = MakeHostAddr(InetAddrLoopback, plain);
    }
    ~LoopbackLoginServer() { host_->deleteMe(); }
    LoopbackLoginServer(const LoopbackLoginServer&) = delete;
    LoopbackLoginServer& operator=(const LoopbackLoginServer&) = delete;

    // The address a login manager with TLS is given: the TLS port raised by 15536.
    u64 loginHostAddr() const { return MakeHostAddr(InetAddrLoopback, InetPortToNet(static_cast<u16>(tlsPort + 15536))); }

    // Answers a further service the same way (its commands looked up in answers too).
    void alsoServe(const WChar* service)
    {
        host_->setAvManSessionFactory(service, this);
        host_->setAllowDoidNull(service, true);
    }

    // Where the host looks up the home of a request's "homedoid".
    void setDobHome(PixDobHomeService* home) { host_->setDobHomeService(home); }
    // Serves a further service with sessions of its own factory (which outlives this server).
    void serve(const WChar* service, PixAvManSessionFactory* factory)
    {
        host_->setAvManSessionFactory(service, factory);
        host_->setAllowDoidNull(service, true);
    }

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"login", this); }
    PixAvManSession* newAvManSession() override { return new Session(this); }
    const WChar* description() override { return u"Loopback login"; }

    // A port the host can bind: below the system's ephemeral range (from 32768), so no client
    // socket of a test running beside this one holds it, and free when probed (the host exits
    // when its fixed port is taken).
    static u16 pickTlsPort()
    {
        std::mt19937 pick(std::random_device{}());
        u16 port = 0;
        for (int attempt = 0; attempt < 64; ++attempt) {
            port = static_cast<u16>(20000 + pick() % 12000);
            const int fd = OsSocketOpen(true);
            if (fd < 0)
                break;
            const bool free = OsSocketBind(fd, InetAddrLoopback, InetPortToNet(port)) == 0 && OsSocketListen(fd, 1) == 0;
            OsSocketClose(fd);
            if (free)
                break;
        }
        return port;
    }

    u16 tlsPort = 0;
    u64 plainHostAddr = 0;
    std::map<std::u16string, std::u16string> answers;
    // When set, answers every call before the fixed answers are looked up (empty: not answered here).
    std::function<std::u16string(const Call&)> answerFor;
    std::vector<Call> calls;

private:
    class Session final : public PixAvManSession, public PixRequest
    {
    public:
        explicit Session(LoopbackLoginServer* server) : server_(server) {}
        void setAuthDoid(u64 doid) override { call_.authDoid = doid; }
        void setMethod(int) override {}
        void setCommand(const WChar* command) override { call_.command = command != nullptr ? command : u""; }
        void setQuery(PixStringMap* query) override
        {
            PoxHttpQuery copy;
            copy.setCaseSensitive(true);
            for (u32 i = 0; i < query->numKeys(); ++i)
                copy.setValue(query->nthKey(i), query->value(query->nthKey(i)), false);
            call_.query = copy.queryString() != nullptr ? copy.queryString() : u"";
        }
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr)
                TbufChainDelete(body, TBUF_HERE);
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        PixRequest* request() override { return this; }
        void startRequest() override
        {
            server_->calls.push_back(call_);
            PixAvManRequester* requester = requester_;
            const auto found = server_->answers.find(call_.command);
            std::u16string answer = server_->answerFor ? server_->answerFor(call_) : std::u16string();
            if (answer.empty())
                answer = found != server_->answers.end() ? found->second : u"<Answer><Result>1</Result></Answer>";
            delete this;
            PoPrintableTbufChain out(TBUF_HERE);
            out.appendString(answer.c_str());
            requester->onAvManResult(out.getTbufChain(), AvManResultXml);
        }
        void cancelRequest() override { delete this; }
        void releaseSession() override { delete this; }

    private:
        LoopbackLoginServer* server_;
        Call call_;
        PixAvManRequester* requester_ = nullptr;
    };

    PoxAvMan* host_ = nullptr;
};
