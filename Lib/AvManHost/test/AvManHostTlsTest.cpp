// The local service host on a TLS entry, with certificates made at test time, asked by curl.
#include "AvManHost/AvMan1.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Os/OsEnvironment.h"
#include "SslManager/test/SslTestSupport.h"

#include "Os/OsTcpPeer.h"
#include "ScopedVariable.h"
#include "TestLogCapture.h"
#include "ThrowawayUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Each test gets its own certificates, a TLS manager in operating mode and a host named TlsHost.
// The host finds the TLS manager through its environment, so the three are built in that order and
// taken down in reverse.
class AvManHostTlsTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        ASSERT_TRUE(certs.make());
        runtime_ = certs.path("run");
        std::filesystem::create_directories(runtime_);
        // The XDG standard asks that the runtime folder be open to its owner alone (mode 0700),
        // hence owner_all and nothing for group or others.
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        runtimeVariable_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
        ssl = NewSslManager();
        ssl->setCertificateFile(Wide(certs.path("server.crt")).c_str());
        ssl->setPrivateKeyFile(Wide(certs.path("server.key")).c_str());
        ssl->setCaFile(Wide(certs.path("ca.crt")).c_str());
        ssl->setRunMode(RunModeOperating);
        store = NewHashingEnvironment();
        // The variable has to be in the environment before the host receives it and opens its
        // entry.
        store->environment()->setVariable(GetStringId(u"sslManager"), ssl->sslManager());
        host = NewAvMan();
        host->setName(u"TlsHost");
        host->setEnvironment(store->environment());
        host->addInetStack(stack, true, 0, 2, false);
        host->setRunMode(3);
        // The port lies in the 16 bits above the low 32 of the address. The cast drops the rest
        // and HostPort gives the number that goes into a URL. It is read back from the running
        // host, not fixed in the test.
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
    }
    void TearDown() override
    {
        // The host goes first because it still refers to the store and, through it, to the TLS
        // manager. The short poll lets work left over from its deletion run while both still
        // exist.
        host->deleteMe();
        pollFor(0.02);
        store->deleteMe();
        ssl->deleteMe();
        HttpStackFixture::TearDown();
    }
    // Widens byte by byte, which is right for ASCII text such as these paths.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    TestCertificates certs;
    SslManager* ssl = nullptr;
    PoxHashingEnvironment* store = nullptr;
    PoxAvMan* host = nullptr;
    u16 port = 0;

private:
    std::string runtime_;
    // Put back at the end of the test: the folder goes with the certificates.
    std::optional<ScopedVariable> runtimeVariable_;
};

TEST_F(AvManHostTlsTest, AnswersOverTls)
{
    std::string key;
    // The key file is found by host name and port, so it can be looked up once SetUp has read the
    // port.
    std::ifstream in(AvManLocalKeyPath(u"TlsHost", port));
    std::getline(in, key);
    ChildPeer curl;
    // curl checks the server against the test's own CA and the name 127.0.0.1. Its limit of 10
    // seconds is below the 20 of the poll, so curl gives up first and leaves its reason in err.
    ASSERT_TRUE(curl.start({"curl", "-s", "--max-time", "10", "--cacert", certs.path("ca.crt"), "-H",
                            "zamta-local-key: " + key,
                            "https://127.0.0.1:" + std::to_string(port) + "/mgmt/primaryAddr"}));
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 20.0));
    EXPECT_EQ(curl.out, "<Addr>127.0.0.1:" + std::to_string(port) + "</Addr>\n") << curl.err;
    // Plain HTTP on the TLS entry gets nothing useful.
    ChildPeer plain;
    ASSERT_TRUE(plain.start({"curl", "-s", "--max-time", "5", "http://127.0.0.1:" + std::to_string(port) + "/mgmt/primaryAddr"}));
    ASSERT_TRUE(pollUntil([&] { return plain.pump(); }, 20.0));
    EXPECT_EQ(plain.out.find("<Addr>"), std::string::npos);
}

TEST_F(AvManHostTlsTest, AnotherUsersPeerIsRefusedBeforeTheHandshake)
{
    ZAMTA_NEED_ROOT_FOR_A_THROWAWAY_USER();
    ThrowawayUser other;
    ASSERT_TRUE(other.make());
    // The uid is part of the text searched for in the log, so refusals of other peers are not
    // counted.
    const std::string uid = std::to_string(other.uid);
    // Eight connections that never start TLS: without the check at accept each would hold one of
    // the entry's two slots until the handshake times out.
    const std::string silent = "import socket,sys,time\n"
                               "conns=[socket.create_connection(('127.0.0.1',int(sys.argv[1])),timeout=10) for i in range(8)]\n"
                               "print('open',flush=True)\n"
                               "time.sleep(30)\n";
    // The capture starts before the peer does, or early refusals would be missed in the count.
    TestLogCapture log(u"AvMan");
    auto refusals = [&] {
        int n = 0;
        for (const auto& l : log.lines)
            n += Narrow(l.message).find("of uid " + uid + ": peer is not the local user") != std::string::npos;
        return n;
    };
    ChildPeer peer;
    ASSERT_TRUE(other.runPython(peer, silent, std::to_string(port)));
    // "open" shows that all eight connects returned, and the count of 8 that every one was
    // refused. The script then sleeps 30 seconds, longer than this poll can last.
    ASSERT_TRUE(pollUntil([&] {
        peer.pump();
        return peer.out.find("open") != std::string::npos && refusals() == 8;
    }, 20.0)) << peer.out << peer.err << refusals();
    // This user is served at once while the other user's sockets are still open.
    std::string key;
    std::ifstream in(AvManLocalKeyPath(u"TlsHost", port));
    std::getline(in, key);
    ChildPeer curl;
    ASSERT_TRUE(curl.start({"curl", "-s", "--max-time", "5", "--cacert", certs.path("ca.crt"), "-H",
                            "zamta-local-key: " + key,
                            "https://127.0.0.1:" + std::to_string(port) + "/mgmt/primaryAddr"}));
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 20.0));
    EXPECT_EQ(curl.out, "<Addr>127.0.0.1:" + std::to_string(port) + "</Addr>\n") << curl.err;
}

}  // namespace
