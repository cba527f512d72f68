// The user host over a real cluster object (no sector map) on the machine's network stack: going
// operating brings the cluster up, makes one router factory, logs one start line and takes the
// host along at every step.
#include "Uhost/Uhost.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Tbuf/PoTbuf.h"
#include "Tns/TnsHostId.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "Os/OsThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class UhostTest : public ::testing::Test
{
public:
    UhostTest()
    {
        owner->setPlatform(platform);
        dir = std::filesystem::temp_directory_path() / ("zamta-uhost-" + std::to_string(OsCurrentProcessId()));
        std::filesystem::create_directories(dir);
        env = NewHashingEnvironment();
        cluster = NewDobCluster();
        cluster->setName(u"Test");
        const std::string d = dir.string();
        cluster->setConfigDirectory(std::u16string(d.begin(), d.end()).c_str());
        cluster->setEnvironment(env->environment());
        cluster->setInetStack(owner->inetStack());
        cluster->setEventQueue(vq.queue());
        cluster->setNoSectorMap(true);
        const std::string stash = (dir / "stash").string();
        cluster->setUuDaspStashRoot(std::u16string(stash.begin(), stash.end()).c_str());
    }
    ~UhostTest() override
    {
        delete uhost;
        cluster->deleteMe();
        env->deleteMe();
        owner->deleteMe();
        platform->deleteMe();
        std::filesystem::remove_all(dir);
    }

    VirtualQueue vq{1000.0, 256};
    PiBsdlikeInetPlatform* platform = NewOsInetPlatform();
    PoBsdlikeInetStack* owner = NewBsdlikeInetStack();
    std::filesystem::path dir;
    PoxHashingEnvironment* env = nullptr;
    PoxDobCluster* cluster = nullptr;
    Uhost* uhost = nullptr;
};

}  // namespace

TEST_F(UhostTest, GoingOperatingStartsTheClusterOneRouterFactoryAndTheHost)
{
    uhost = NewUhost();
    uhost->setCluster(cluster);
    uhost->setEventQueue(vq.queue());
    uhost->setEnvironment(env->environment());
    uhost->setName(u"uhost");
    EXPECT_EQ(std::u16string(uhost->name()), u"uhost");
    EXPECT_EQ(std::u16string(Uhost::componentName()), u"Uhost");
    HostMan* host = uhost->hostMan();
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isServerRole());
    EXPECT_EQ(uhost->runMode(), RunModeReboot);
    EXPECT_EQ(host->runMode(), RunModeReboot);

    TestLogCapture log(u"Uhost");
    uhost->setRunMode(RunModeOperating);
    EXPECT_EQ(uhost->runMode(), RunModeOperating);
    EXPECT_EQ(host->runMode(), RunModeOperating);
    EXPECT_EQ(cluster->runMode(), RunModeOperating);
    ASSERT_NE(uhost->routerFactory(), nullptr);
    EXPECT_EQ(host->visClientRouterSource(), uhost->routerFactory()->routerFactory());
    // The host's address: the machine's, port 0.
    EXPECT_EQ(HostAddrInetAddr(host->ownHostAddress()), owner->inetStack()->hostInetAddr());
    EXPECT_EQ(HostAddrNetPort(host->ownHostAddress()), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string expected = "Uhost pid " + std::to_string(OsCurrentProcessId()) + " started on ";
    EXPECT_EQ(log.lines[0].message.rfind(std::u16string(expected.begin(), expected.end()), 0), 0u);
    EXPECT_EQ(log.lines[0].priority, 4);

    // The host's connections are vis clients on the factory's routers; the clones' stash is the
    // cluster's.
    ASSERT_NE(uhost->visMgmtAddrCache(), nullptr);
    ASSERT_NE(cluster->uuDaspStash(), nullptr);
    EXPECT_EQ(host->uuDaspStore(), cluster->uuDaspStash());
    host->onSectorIdQuerySuccess(ZivozHostId(3), 0);
    HostSectorRecord* record = host->sectors().find(ViewServerHostId(3));
    ASSERT_NE(record, nullptr);
    PoxVisClient* client = uhost->sectorConnector()->visClientOf(record);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->viewSector(), ViewServerHostId(3));
    EXPECT_EQ(uhost->sectorConnector()->connectionCount(), 1u);

    // Down one step at a time, the host along; up again makes no second factory.
    PoxWin32VisClientRouterFactory* first = uhost->routerFactory();
    uhost->setRunMode(RunModeFrozen);
    EXPECT_EQ(host->runMode(), RunModeFrozen);
    uhost->setRunMode(RunModeReboot);
    EXPECT_EQ(host->runMode(), RunModeReboot);
    uhost->setRunMode(RunModeOperating);
    EXPECT_EQ(uhost->routerFactory(), first);
    EXPECT_EQ(host->runMode(), RunModeOperating);
}

namespace {

// The datagrams that come to a UDP socket of its own.
struct Receiver final : PiUdpDatagramSink
{
    explicit Receiver(PiInetStack* stack)
    {
        socket = stack->newUdpSocket();
        socket->setReceiveSink(this);
        socket->bind(InetAddrLoopback, 0);
    }
    ~Receiver()
    {
        socket->setReceiveSink(nullptr);
        socket->deleteMe();
    }
    Name name() override { return Name(u"UhostTestReceiver"); }
    void doUdpDatagram(PoTbuf* tbuf, u32, u16) override
    {
        std::string bytes(tbuf->length(), '\0');
        tbuf->copyData(0, bytes.data(), tbuf->length());
        received.push_back(bytes);
        tbuf->deleteMe(TBUF_HERE);
    }
    InetUdpSocket* socket = nullptr;
    std::vector<std::string> received;
};

}  // namespace

// The user's host has no fact receiver: its host updates (the events of the objects its pilot
// drives, for their sources of truth) leave through a datagram endpoint of the cluster's network
// host, open while the host operates; stopped, the host drops them.
TEST_F(UhostTest, TheHostSendsItsHostUpdatesThroughADatagramEndpointOfTheClustersNetworkHostWhileOperating)
{
    uhost = NewUhost();
    uhost->setCluster(cluster);
    uhost->setEventQueue(vq.queue());
    uhost->setEnvironment(env->environment());
    uhost->setName(u"uhost");
    uhost->setRunMode(RunModeOperating);
    HostMan* host = uhost->hostMan();
    Receiver receiver(owner->inetStack());
    const std::string update = "/?update";
    auto send = [&] {
        host->sendDatagram(InetAddrLoopback, receiver.socket->localPort(), reinterpret_cast<const u8*>(update.data()),
                           static_cast<u32>(update.size()));
        for (int i = 0; i < 100 && receiver.received.empty(); ++i)
            owner->inetStack()->poll(0.01);
    };
    send();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0], update);

    uhost->setRunMode(RunModeFrozen);
    receiver.received.clear();
    TestLogCapture log(u"HostMan");
    send();
    EXPECT_TRUE(receiver.received.empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find(u": no datagram sender, dropping 8 bytes to 127.0.0.1:"), std::u16string::npos)
        << std::string(log.lines[0].message.begin(), log.lines[0].message.end());
}
