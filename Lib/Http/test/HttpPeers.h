// Test peers for the client: canned-answer sockets, a resolver, a user that records outcomes, and
// nginx started on a free loopback port from a configuration written at test time.
#pragma once

#include "Http/PoxHttpClientFactory.h"
#include "HttpTestSupport.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

// A listener whose connections each receive a canned answer (or are closed at once).
class CannedServer final : public PiInetTcpSocketUser, public PiTbufSink
{
public:
    CannedServer(PiInetStack* stack, std::string answer, bool closeAfter)
        : stack_(stack), answer_(std::move(answer)), closeAfter_(closeAfter)
    {
        netPort = static_cast<u16>(stack->listen(InetAddrLoopback, 0, 16) & 0xFFFF);
        addAcceptor();
    }
    ~CannedServer()
    {
        for (InetTcpSocket* s : sockets_) {
            s->inetSocket()->setUser(nullptr);
            s->deleteMe();
        }
    }
    void onTcpSocketState(InetTcpSocket* socket, int state) override
    {
        if (state == InetTcpStateClosed)
            ++closed;
        if (state != InetTcpStateOpen)
            return;
        ++accepted;
        addAcceptor();
        if (!answer_.empty()) {
            HttpFeedSink(socket->inetSocket()->tbufSink(), HttpChainFromBytes(answer_.data(), answer_.size()));
        }
        if (closeAfter_)
            socket->inetSocket()->setOpen(false);
    }
    bool doTbuf(PoTbuf* tbuf) override
    {
        received += TakeTbufBytes(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"CannedServer"); }

    u16 netPort = 0;
    int accepted = 0;
    int closed = 0;
    std::string received;

private:
    void addAcceptor()
    {
        InetTcpSocket* s = stack_->newTcpSocket();
        s->inetSocket()->setUser(this);
        s->inetSocket()->setReceiveSink(this);
        s->acceptOnPort(netPort);
        s->inetSocket()->setOpen(true);
        sockets_.push_back(s);
    }
    PiInetStack* stack_;
    std::string answer_;
    bool closeAfter_;
    std::vector<InetTcpSocket*> sockets_;
};

// Answers every name with 127.0.0.1 and the given port (network order; 0: none), at once.
class LoopbackResolver final : public PixHttpResolver
{
public:
    PixHttpLookup* lookup(int kind, const WChar* name, PixHttpResolveUser* user) override
    {
        lookups.push_back({kind, Narrow(name)});
        if (Narrow(name) == "nowhere")
            user->onHttpResolveError(u"no such name");
        else
            user->onHttpResolved(MakeHostAddr(InetAddrLoopback, netPort));
        return nullptr;
    }
    u16 netPort = 0;
    std::vector<std::pair<int, std::string>> lookups;
};

// A client factory on the given stack and queue whose names all go through the resolver.
inline PoxHttpClientFactory* NewLoopbackHttpClientFactory(PiInetStack* stack, PiEventQueue* queue,
                                                          LoopbackResolver* resolver)
{
    PoxHttpClientFactory* factory = NewHttpClientFactory();
    factory->setInetStack(stack);
    factory->setEventQueue(queue);
    factory->setTnsResolver(resolver);
    factory->setDnsResolver(resolver);
    return factory;
}

class RecordingUser final : public PixHttpClientUser
{
public:
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining) override
    {
        ++results;
        bodies.push_back(HttpChainBytes(body));
        hadChain.push_back(body != nullptr);
        TbufChainDelete(body, TBUF_HERE);
        lastRemaining = remaining;
        if (onResult)
            onResult();
    }
    void onHttpClientUserError(PixRequest*, int t, const WChar* text) override
    {
        ++errors;
        type = t;
        error = Narrow(text);
    }
    bool done() const { return results + errors > 0; }
    std::string body() const
    {
        std::string all;
        for (const auto& b : bodies)
            all += b;
        return all;
    }

    int results = 0;
    int errors = 0;
    int type = 0;
    std::string error;
    std::vector<std::string> bodies;
    std::vector<bool> hadChain;
    u32 lastRemaining = 99;
    std::function<void()> onResult;
};

class CollectingBytes final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        data += TakeTbufBytes(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"CollectingBytes"); }
    std::string data;
};

// Starts a server child and waits until its pid file appears (true); false, with the child
// stopped, when it could not start, exited (a taken port) or took longer than 2 s.
inline bool StartWithPidFile(ChildPeer& child, const std::vector<std::string>& args, const std::string& pidFile)
{
    if (!child.start(args))
        return false;
    for (int i = 0; i < 400; ++i) {
        if (child.pump())
            break;
        if (std::filesystem::exists(pidFile))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child.stop();
    return false;
}

// nginx on 127.0.0.1, serving fixed answers; stopped when the object goes.
class NginxPeer
{
public:
    // With a certificate and key, also serves TLS on tlsPort (port + 1).
    bool start(const std::string& certificate = "", const std::string& key = "")
    {
        if (!std::filesystem::exists("/usr/sbin/nginx"))
            return false;
        char pattern[] = "/tmp/zamta-nginx-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        dir = pattern;
        std::filesystem::create_directories(dir + "/static");
        std::ofstream(dir + "/static/file.txt") << std::string(100, 'n');
        // Workers run as an unprivileged user.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = 20000 + static_cast<int>(random() % 30000);
            tlsPort = port + 1;
            std::string tls;
            if (!certificate.empty())
                tls = "  listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl;\n  ssl_certificate " + certificate +
                      ";\n  ssl_certificate_key " + key + ";\n";
            std::ofstream conf(dir + "/nginx.conf");
            conf << "worker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir << "/nginx.pid;\n"
                 << "events { worker_connections 256; }\n"
                 << "http {\n access_log off;\n client_body_temp_path " << dir << "/body;\n"
                 << " proxy_temp_path " << dir << "/proxy;\n fastcgi_temp_path " << dir << "/fcgi;\n"
                 << " uwsgi_temp_path " << dir << "/uwsgi;\n scgi_temp_path " << dir << "/scgi;\n"
                 << " keepalive_requests 100000;\n default_type text/plain;\n"
                 << " server {\n  listen 127.0.0.1:" << port << ";\n" << tls
                 << "  location = /ok { return 200 \"hello nginx\"; }\n"
                 << "  location = /empty { return 204; }\n"
                 << "  location = /sni { return 200 \"[$ssl_server_name]\"; }\n"
                 << "  location = /hundred { return 200 \"" << std::string(100, 'h') << "\"; }\n"
                 << "  location = /clock { add_header zamta-auth-result 1; add_header zamta-auth-timestamp 99999;"
                 << " return 200 \"t\"; }\n"
                 << "  location = /chunked { gzip on; gzip_http_version 1.0; gzip_min_length 1; gzip_types text/plain;"
                 << " return 200 \""
                 << std::string(300, 'c') << "\"; }\n"
                 << extraLocations
                 << "  location /static/ { root " << dir << "; }\n"
                 << "  location / { return 404; }\n }\n}\n";
            conf.close();
            // Ready when the pid file appears; a taken port makes nginx exit.
            if (StartWithPidFile(child, {"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"},
                                 dir + "/nginx.pid"))
                return true;
        }
        return false;
    }
    ~NginxPeer()
    {
        child.stop();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    u16 netPort() const { return NetPort(static_cast<u16>(port)); }
    u16 tlsNetPort() const { return NetPort(static_cast<u16>(tlsPort)); }

    // More location blocks of the server, set before start.
    std::string extraLocations;
    std::string dir;
    int port = 0;
    int tlsPort = 0;
    ChildPeer child;
};
