// Real DNS servers for the tests, started on 127.0.0.1 on free ports and ended with the object,
// and a loop that drives a socket stack and a virtual event queue.
#pragma once

#include "Dns/PiDnsResolver.h"
#include "Dns/PoxUdpDnsResolver.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Os/OsChildProcess.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "VirtualQueue.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string DnsNarrow(const WChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// Rows of the tests' tables: a lookup and what it gives, an update and the failure kind it gives.
struct DnsLookupCase
{
    const WChar* name;
    int type;
    const char* result;
    int kind;
};
struct DnsUpdateCase
{
    const WChar* name;
    const WChar* value;
    int type;
    int kind;
};

// A child process ended (and its folder removed) with the object.
class DnsChild
{
public:
    ~DnsChild() { stop(); }
    bool start(const std::vector<std::string>& args) { return running_ = OsSpawnWithPipes(args, &child_) == 0; }
    bool ended()
    {
        int status = 0;
        if (running_ && OsTryReapChild(child_.pid, &status))
            running_ = false;
        return !running_;
    }
    void stop()
    {
        if (running_)
            OsEndChild(child_.pid, 2000);
        running_ = false;
        OsClosePipe(&child_.outFd);
        OsClosePipe(&child_.errFd);
    }

private:
    OsChildProcess child_;
    bool running_ = false;
};

inline std::string DnsTempDir(const char* what)
{
    std::string pattern = std::string("/tmp/zamta-") + what + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Waits (a few seconds at most, in 10 ms steps) until a file appears or the child ends.
inline bool DnsWaitForFile(DnsChild& child, const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path))
            return true;
        if (child.ended())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline int DnsRandomPort()
{
    static std::mt19937 random(std::random_device{}());
    return 20000 + static_cast<int>(random() % 30000);
}

// A server child on 127.0.0.1 with its own folder; both go with the object.
class DnsServerPeer
{
public:
    ~DnsServerPeer()
    {
        child.stop();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    HostAddr hostAddr() const { return MakeHostAddr(InetAddrLoopback, InetPortToNet(static_cast<u16>(port))); }

    std::string dir;
    int port = 0;
    DnsChild child;
};

// dnsmasq answering from the given configuration lines (port and listening lines are added).
class DnsmasqPeer : public DnsServerPeer
{
public:
    static bool available() { return std::filesystem::exists("/usr/sbin/dnsmasq"); }
    bool start(const std::string& config, const std::string& hosts = "")
    {
        dir = DnsTempDir("dnsmasq");
        std::ofstream(dir + "/hosts") << hosts;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = DnsRandomPort();
            std::ofstream(dir + "/dnsmasq.conf")
                << "port=" << port << "\nlisten-address=127.0.0.1\nbind-interfaces\nno-resolv\nno-hosts\n"
                << "addn-hosts=" << dir << "/hosts\n" << config;
            const std::string pid = dir + "/pid";
            std::filesystem::remove(pid);
            if (!child.start({"/usr/sbin/dnsmasq", "-k", "-C", dir + "/dnsmasq.conf", "--pid-file=" + pid, "-u",
                              "root"}))
                return false;
            if (DnsWaitForFile(child, pid) && !child.ended())
                return true;
            child.stop();
        }
        return false;
    }
};

// The hostile responder (a dnspython script); its port is read from the file it writes.
class HostilePeer : public DnsServerPeer
{
public:
    static bool available() { return std::filesystem::exists("/usr/lib/python3/dist-packages/dns/message.py"); }
    bool start()
    {
        dir = DnsTempDir("hostile");
        const std::string portFile = dir + "/port";
        if (!child.start({"/usr/bin/python3", std::string(ZAMTA_TEST_DATA_DIR) + "/hostile_dns.py", portFile}) ||
            !DnsWaitForFile(child, portFile))
            return false;
        std::ifstream(portFile) >> port;
        return port != 0;
    }
};

// Runs a program to its end (at most 10 s) and gives its standard output.
inline std::string DnsRunTool(const std::vector<std::string>& args)
{
    OsChildProcess child;
    if (OsSpawnWithPipes(args, &child) != 0)
        return "<could not start>";
    std::string out;
    char buffer[4096];
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        ended = OsTryReapChild(child.pid, &status);
        for (long long n; (n = OsReadPipe(child.outFd, buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<size_t>(n));
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended)
        OsEndChild(child.pid, 100);
    OsClosePipe(&child.outFd);
    OsClosePipe(&child.errFd);
    return out;
}

// BIND serving the zones "test.zone" and "b.av.test.zone" (updates allowed from loopback; an
// update's zone is its name after the first label) and "signed.zone" (updates only with the TSIG
// key "upd", secret BindPeer::secret).
class BindPeer : public DnsServerPeer
{
public:
    static constexpr const char* secret = "c2VjcmV0LWtleS1mb3ItZHluYW1pYy11cGRhdGVzISE=";
    static bool available() { return std::filesystem::exists("/usr/sbin/named"); }
    bool start()
    {
        dir = DnsTempDir("named");
        for (const char* zone : {"test.zone", "b.av.test.zone", "signed.zone"})
            std::ofstream(dir + "/" + zone + ".db")
                << "$TTL 300\n@ IN SOA ns." << zone << ". admin." << zone << ". 1 3600 600 86400 300\n"
                << "@ IN NS ns." << zone << ".\nns IN A 127.0.0.1\n";
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = DnsRandomPort();
            std::ofstream(dir + "/named.conf")
                << "options { directory \"" << dir << "\"; listen-on port " << port << " { 127.0.0.1; };\n"
                << " listen-on-v6 { none; }; pid-file \"" << dir << "/pid\"; recursion no;\n"
                << " dnssec-validation no; notify no; };\ncontrols { };\n"
                << "logging { channel f { file \"" << dir << "/named.log\"; severity info; };"
                << " category default { f; }; };\n"
                << "key \"upd\" { algorithm hmac-sha256; secret \"" << secret << "\"; };\n"
                << "zone \"test.zone\" { type primary; file \"" << dir << "/test.zone.db\";"
                << " allow-update { 127.0.0.1; }; };\n"
                << "zone \"b.av.test.zone\" { type primary; file \"" << dir << "/b.av.test.zone.db\";"
                << " allow-update { 127.0.0.1; }; };\n"
                << "zone \"signed.zone\" { type primary; file \"" << dir << "/signed.zone.db\";"
                << " allow-update { key upd; }; };\n";
            const std::string pid = dir + "/pid";
            std::filesystem::remove(pid);
            if (!child.start({"/usr/sbin/named", "-f", "-4", "-u", "root", "-c", dir + "/named.conf"}))
                return false;
            if (DnsWaitForFile(child, pid)) {
                // Serving once dig gets the zone's SOA.
                for (int i = 0; i < 100; ++i) {
                    if (dig("SOA", "test.zone").find("ns.test.zone.") != std::string::npos)
                        return true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            child.stop();
        }
        return false;
    }
    // "dig +short" of a type and name against this server, trailing newline removed.
    std::string dig(const std::string& type, const std::string& name) const
    {
        std::string out = DnsRunTool({"/usr/bin/dig", "@127.0.0.1", "-p", std::to_string(port), "+short", "+tries=1",
                                      "+time=1", type, name});
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

// A socket stack over the real platform and an event queue on a virtual clock.
struct DnsLoop
{
    DnsLoop()
    {
        platform = NewOsInetPlatform();
        owner = NewBsdlikeInetStack();
        owner->setPlatform(platform);
        stack = owner->inetStack();
    }
    ~DnsLoop()
    {
        owner->deleteMe();
        platform->deleteMe();
    }
    // Polls the stack and runs due events until done or about 5 s of wall time.
    bool runUntil(const std::function<bool()>& done, int rounds = 500)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            stack->poll(0.01);
            queue.scheduler->runDueEvents();
        }
        return done();
    }
    // Advances the virtual clock in steps, polling the stack in between.
    void advance(double seconds, double step = 1.0)
    {
        for (double t = 0; t < seconds; t += step) {
            stack->poll(0.0);
            queue.advance(step);
        }
        stack->poll(0.0);
    }

    PiBsdlikeInetPlatform* platform;
    PoBsdlikeInetStack* owner;
    PiInetStack* stack;
    VirtualQueue queue;
};

// Records what single and set lookups report.
class DnsOutcome final : public PiDnsSingleResultRequester, public PiDnsSetResultRequester
{
public:
    void onDnsResult(PixRequest*, const WChar* text) override
    {
        ++reports;
        result = DnsNarrow(text);
    }
    void onDnsError(PixRequest*, int k, const WChar* text) override
    {
        ++reports;
        kind = k;
        error = DnsNarrow(text);
    }
    void onDnsAddress(PixRequest* request, InetAddr address) override
    {
        addresses.push_back(DnsNarrow(InetAddrString(address)));
        if (onAddress)
            onAddress(request);
    }
    void onDnsComplete(PixRequest*) override
    {
        ++reports;
        complete = true;
    }
    bool done() const { return reports > 0; }

    int reports = 0;
    int kind = 0;
    bool complete = false;
    std::string result;
    std::string error;
    std::vector<std::string> addresses;
    std::function<void(PixRequest*)> onAddress;
};

// A UDP resolver on the loop's stack and queue, operating.
inline PoxUdpDnsResolver* StartUdpResolver(DnsLoop& loop, HostAddr server, const WChar* postfix)
{
    PoxUdpDnsResolver* resolver = NewUdpDnsResolver();
    resolver->setInetStack(loop.stack);
    resolver->setEventQueue(loop.queue.queue());
    resolver->setServerHostAddr(server);
    resolver->setRequestPostfixQualifier(postfix);
    resolver->setRunMode(RunModeOperating);
    return resolver;
}

// Stops and releases a component (null is ignored).
inline void StopComponent(RunModeMixIn* component)
{
    if (component != nullptr) {
        component->setRunMode(RunModeReboot);
        component->deleteMe();
    }
}

// Takes the datagrams sent to it, with their virtual times, and never answers.
class DnsCaptureServer final : public PiUdpDatagramSink
{
public:
    explicit DnsCaptureServer(DnsLoop& loop) : loop_(loop)
    {
        socket = loop.stack->newUdpSocket();
        bound = !socket->bind(InetAddrLoopback, 0);
        socket->setReceiveSink(this);
    }
    ~DnsCaptureServer() { socket->deleteMe(); }
    Name name() override { return Name(u"DnsCaptureServer"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        std::string data(tbuf->length(), '\0');
        tbuf->copyData(0, data.data(), tbuf->length());
        tbuf->deleteMe(TBUF_HERE);
        datagrams.push_back(data);
        times.push_back(loop_.queue.clock.time());
        senderAddr_ = address;
        senderPort_ = port;
    }
    HostAddr hostAddr() { return MakeHostAddr(InetAddrLoopback, socket->localPort()); }
    // Sends bytes to whoever sent the last datagram.
    void reply(const std::string& bytes)
    {
        PoTbuf* tbuf = NewTbuf();
        PiTbufBlock* block = NewTbufBlock(static_cast<u32>(bytes.size()), TBUF_HERE);
        std::copy(bytes.begin(), bytes.end(), block->rwData());
        tbuf->addTail(block);
        socket->udpSocket()->sendDatagram(tbuf, senderAddr_, senderPort_);
    }

    InetUdpSocket* socket;
    bool bound;
    std::vector<std::string> datagrams;
    std::vector<double> times;

private:
    DnsLoop& loop_;
    u32 senderAddr_ = 0;
    u16 senderPort_ = 0;
};

// Records what an update reports.
class DnsUpdateOutcome final : public PiDnsUpdateRequester
{
public:
    void onDnsUpdateComplete(PixRequest*) override
    {
        ++reports;
        ok = true;
    }
    void onDnsUpdateError(PixRequest*, int k, const WChar* text) override
    {
        ++reports;
        kind = k;
        error = DnsNarrow(text);
    }
    bool done() const { return reports > 0; }

    int reports = 0;
    bool ok = false;
    int kind = 0;
    std::string error;
};
