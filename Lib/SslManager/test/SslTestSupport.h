// TLS test pieces: a private CA and certificates made with the openssl tool at test time, and an
// in-memory transport whose bytes the test moves by hand.
#pragma once

#include "Http/test/HttpPeers.h"
#include "SslManager/SslManager.h"

#include <filesystem>

// Runs a command to its end (bounded); true on exit status 0.
inline bool RunTool(const std::vector<std::string>& args)
{
    ChildPeer child;
    if (!child.start(args))
        return false;
    for (int i = 0; i < 3000 && !child.pump(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (child.running()) {
        child.stop();
        return false;
    }
    if (child.status != 0)
        ADD_FAILURE() << args[0] << " " << args[1] << " failed: " << child.err;
    return child.status == 0;
}

// A CA, a server certificate for localhost and 127.0.0.1 signed by it, one for another name, one
// for 127.0.0.2 only, an expired one, a self-signed one and a key that matches none of them.
struct TestCertificates
{
    std::string dir;
    bool ok = false;

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // In a new folder under parent.
    bool make(const std::string& parent = "/tmp")
    {
        std::string pattern = parent + "/zamta-tls-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return false;
        dir = pattern;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        auto req = [&](std::vector<std::string> args) {
            std::vector<std::string> all = {"openssl", "req"};
            all.insert(all.end(), ec.begin(), ec.end());
            all.insert(all.end(), args.begin(), args.end());
            return RunTool(all);
        };
        ok = req({"-x509", "-keyout", path("ca.key"), "-out", path("ca.crt"), "-days", "2", "-subj", "/CN=Zamta Test CA",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
             signed_("server", "subjectAltName=DNS:localhost,IP:127.0.0.1") &&
             signed_("wrong", "subjectAltName=DNS:wrong.example") &&
             signed_("ip2", "subjectAltName=IP:127.0.0.2") &&
             signed_("expired", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-1") &&
             req({"-x509", "-keyout", path("self.key"), "-out", path("self.crt"), "-days", "2", "-subj",
                  "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}) &&
             RunTool({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                      path("other.key")});
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::others_read, std::filesystem::perm_options::add);
        return ok;
    }
    ~TestCertificates()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

private:
    // days "-1" ends the validity before it starts: expired.
    bool signed_(const std::string& name, const std::string& san, const std::string& days = "2")
    {
        std::ofstream(path(name + ".ext")) << san << "\n";
        return RunTool({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj", "/CN=" + name}) &&
               RunTool({"openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.crt"), "-CAkey",
                        path("ca.key"), "-CAcreateserial", "-out", path(name + ".crt"), "-days", days, "-extfile",
                        path(name + ".ext")});
    }
};

inline std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A server's TLS manager with the certificate "server" of the test CA, trusting that CA; Operating.
inline SslManager* NewTestServerSslManager(const TestCertificates& certs)
{
    SslManager* ssl = NewSslManager();
    ssl->setCertificateFile(Wide(certs.path("server.crt")).c_str());
    ssl->setPrivateKeyFile(Wide(certs.path("server.key")).c_str());
    ssl->setCaFile(Wide(certs.path("ca.crt")).c_str());
    ssl->setRunMode(RunModeOperating);
    return ssl;
}

// A transport in memory: what the endpoint sends collects in out; the test feeds bytes and states.
class MemoryTransport final : public PiInetSocket, public PiTbufSink
{
public:
    void setOpen(bool open) override { wanted = open; }
    int state() override { return state_; }
    const WChar* errorText() override { return nullptr; }
    void setUser(PiInetTcpSocketUser* user) override { user_ = user; }
    InetTcpSocket* tcpSocket() override { return nullptr; }
    void setReceiveSink(PiTbufSink* sink) override { sink_ = sink; }
    void setHoldSends(bool) override {}
    Name name() override { return Name(u"MemoryTransport"); }
    PiTbufSink* tbufSink() override { return this; }

    bool doTbuf(PoTbuf* tbuf) override
    {
        out += TakeTbufBytes(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    void changeState(int s)
    {
        state_ = s;
        if (user_)
            user_->onTcpSocketState(nullptr, s);
    }
    // Delivers bytes as one buffer.
    void receive(const std::string& bytes)
    {
        if (bytes.empty() || !sink_)
            return;
        PoTbufChain* chain = HttpChainFromBytes(bytes.data(), bytes.size());
        ASSERT_EQ(chain->rest(), nullptr);
        sink_->doTbuf(chain->head());
    }
    std::string take()
    {
        std::string bytes;
        bytes.swap(out);
        return bytes;
    }

    std::string out;
    bool wanted = false;

private:
    int state_ = InetTcpStateClosed;
    PiInetTcpSocketUser* user_ = nullptr;
    PiTbufSink* sink_ = nullptr;
};

// Moves bytes between two transports until neither has any, each batch as one buffer.
inline void Shuttle(MemoryTransport& a, MemoryTransport& b)
{
    for (int i = 0; i < 20; ++i) {
        const std::string ab = a.take();
        const std::string ba = b.take();
        if (ab.empty() && ba.empty())
            return;
        b.receive(ab);
        a.receive(ba);
    }
}

class StateLog final : public PiInetTcpSocketUser
{
public:
    void onTcpSocketState(InetTcpSocket*, int state) override { states.push_back(state); }
    int last() const { return states.empty() ? -1 : states.back(); }
    std::vector<int> states;
};
