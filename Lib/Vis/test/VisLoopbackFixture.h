// A view server written from the project's own pieces, on 127.0.0.1: a "visMan" service on the
// local service host that answers newSession with the server's datagram address, and a UDP socket
// that sends vdus built with TvpVdu and TvpDoidTable under the pilot's session key. Against it, a
// vis client with either router and a recording host.
#pragma once

#include "AvManFakes.h"
#include "Dob/DobDasp.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "LocalServices.h"
#include "Os/OsWake.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "Tns/TnsHostId.h"
#include "Tvp/TvpDasp.h"
#include "Tvp/TvpDoidTable.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Vis/TvpVdu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace vistest {

using Bytes = std::vector<u8>;

inline const u8 kSessionKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr u64 kPilot = 5000;
constexpr u32 kSessionId = 7;

inline PiTbufBlock* NewBlock(const Bytes& bytes)
{
    PiTbufBlock* b = NewTbufBlockAnySize(bytes.empty() ? 1 : static_cast<u32>(bytes.size()), TBUF_HERE);
    if (!bytes.empty())
        std::memcpy(b->rwData(), bytes.data(), bytes.size());
    b->setLength(static_cast<u32>(bytes.size()));
    return b;
}

inline Bytes BlockBytes(const PiTbufBlock* b)
{
    return Bytes(b->roData(), b->roData() + b->length());
}

inline Bytes StaticDasp(const char16_t* clide, bool visible, u32 visClass = 1)
{
    DobStandardDasp r{};
    r.code = 0;  // the static record
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(clide));
    r.dStatic.visible = visible ? 1 : 0;
    r.dStatic.visClass = visClass;
    u8 buffer[512];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

// A global position record on the equator at (x, y).
inline Bytes GlobalDasp(double x, double y)
{
    DobStandardDasp r{};
    r.code = 1;
    r.global.globalPos.r = std::hypot(x, y);
    r.global.globalPos.theta = std::atan2(y, x) * 180.0 / std::numbers::pi;
    r.global.globalPos.phi = 0;
    u8 buffer[64];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    return Bytes(buffer, buffer + n);
}

struct KeyDirectory final : PixLoginServiceSessionKeyDirectory
{
    bool known = true;
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* number) override
    {
        if (!known || doid != kPilot)
            return 1;
        if (keyLength >= 16)
            std::memcpy(key, kSessionKey, 16);
        *number = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

struct Cache final : PixVisMgmtAddrCache
{
    std::map<u32, u64> entries;
    int lookupVisMgmtAddr(u32 host, u64* address) override
    {
        auto it = entries.find(host);
        if (it == entries.end() || it->second == 0)
            return 1;
        *address = it->second;
        return 0;
    }
    void putVisMgmtAddr(u32 host, u64 address) override { entries[host] = address; }
    void invalidateVisMgmtAddr(u32 host) override { entries[host] = 0; }
};

// The object host as far as these tests need it: every dup it receives, and per object the last
// record of each code.
struct RecordingHost final : PixDobDupSink
{
    struct Received
    {
        u64 doid;
        int type;
        u32 code;
        Bytes bytes;
    };
    std::vector<Received> dups;
    std::map<u64, std::map<u32, Bytes>> objects;
    std::vector<u64> resends;
    PixDobDupSource* source = nullptr;

    void receiveDup(DobDup dup) override
    {
        Bytes b = BlockBytes(dup.payload);
        dup.payload->release(TBUF_HERE);
        dups.push_back({dup.doid, dup.dupType, dup.recordCode, b});
        if (dup.dupType == 1)  // a dasp
            objects[dup.doid][dup.recordCode] = b;
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource* s) override { source = s; }
    void resendDasps(u64 doid, bool) override { resends.push_back(doid); }
};

struct Datagram
{
    Bytes bytes;
    u64 source;
};

class ViewServer final : public PiUdpDatagramSink
{
public:
    explicit ViewServer(PiInetStack* stack)
    {
        socket_ = stack->newUdpSocket();
        socket_->setReceiveSink(this);
        EXPECT_FALSE(socket_->bind(InetAddrLoopback, 0));
        table.setName(u"testVis");
    }
    ~ViewServer() { socket_->deleteMe(); }

    Name name() override { return Name(u"TestViewServer"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        Bytes b(tbuf->length());
        tbuf->copyData(0, b.data(), tbuf->length());
        received.push_back({b, MakeHostAddr(address, port)});
        if (forward != nullptr)
            forward->doUdpDatagram(tbuf, address, port);
        else
            tbuf->deleteMe(TBUF_HERE);
    }

    // The socket's sending face, for a replication session behind this server.
    PiInetUdpSocket* sender() { return socket_->udpSocket(); }
    // Where received datagrams go on (the session's acknowledgement intake), after being recorded.
    PiUdpDatagramSink* forward = nullptr;

    u16 port() { return socket_->localPort(); }
    u64 address() { return MakeHostAddr(InetAddrLoopback, port()); }

    void sendRaw(const Bytes& bytes, u16 clientPort)
    {
        PoTbuf* t = NewTbuf();
        t->addTail(NewBlock(bytes));
        socket_->udpSocket()->sendDatagram(t, InetAddrLoopback, clientPort);
    }

    struct Item
    {
        u16 word;
        Bytes bytes;
        int kind = TvpItemDasp;
    };

    // A signed vdu with the next sequence number.
    Bytes vdu(const std::vector<Item>& items, const u8* key = kSessionKey, u32 capacity = 1420)
    {
        TvpVdu v(capacity);
        for (const Item& i : items) {
            TvpVduItem it;
            it.itemWord = i.word;
            it.kind = i.kind;
            it.data = NewBlock(i.bytes);
            it.length = static_cast<u32>(i.bytes.size());
            it.holdsData = true;
            EXPECT_TRUE(v.addItem(it));
        }
        PoTbuf* t = v.write(static_cast<u16>(seq), 0.0, key, 16);
        seq = TvpSeqAdvance(seq, 1);
        Bytes b(t->length());
        t->copyData(0, b.data(), t->length());
        t->deleteMe(TBUF_HERE);
        return b;
    }

    // The item that binds doid to its table slot, and the slot's item word.
    Item bind(u64 doid, u16* word)
    {
        PiTbufBlock* announcement = nullptr;
        const TvpDoidTableEntry* e = table.addDoid(doid, &announcement);
        EXPECT_NE(e, nullptr);
        Item item{TvpDoidTableAssign, BlockBytes(announcement)};
        announcement->release(TBUF_HERE);
        *word = static_cast<u16>(e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0));
        return item;
    }

    // The acknowledgements received so far, decoded with the session key.
    std::vector<TvpVduAck> acks()
    {
        std::vector<TvpVduAck> out;
        for (const Datagram& d : received) {
            TvpVduAck a{};
            if (TvpReadAckDatagram(d.bytes.data(), static_cast<u32>(d.bytes.size()), kSessionKey, 16, &a) == Ok)
                out.push_back(a);
        }
        return out;
    }

    TvpDoidTable table;
    u32 seq = 256;
    std::vector<Datagram> received;

private:
    InetUdpSocket* socket_;
};

enum class RouterKind
{
    Simple,
    Threaded
};

inline const char* RouterKindName(RouterKind k)
{
    return k == RouterKind::Simple ? "Simple" : "Threaded";
}

class VisLoopback : public ::testing::TestWithParam<RouterKind>
{
protected:
    void SetUp() override
    {
        envStore = NewHashingEnvironment();
        env = envStore->environment();
        env->setVariable(EventQueueEnvName, local.vq.queue(), true);
        SetAvManClientFactory(env, local.factory);
        local.serve(&visMan);
        stack = PlatformDefaultInetStack();
        server = new ViewServer(stack);
        visMan.answer = goodAnswer();
        if (GetParam() == RouterKind::Simple) {
            simpleFactory = NewSimpleVisClientRouterFactory(stack);
        } else {
            threadedFactory = NewWin32VisClientRouterFactory(local.vq.queue(), nullptr, env);
            ASSERT_NE(threadedFactory, nullptr);
        }
        cache.putVisMgmtAddr(sector, local.address);
        client = NewVisClient();
        client->setName(u"vc");
        client->setEnvironment(env);
        router = routerFactory()->newRouter();
        client->setVisClientRouter(router);
        client->setVisMgmtAddrCache(&cache);
        client->setDupSink(&host);
        client->setSessionKeyDirectory(&keys);
        client->setLoginDoid(kPilot);
        client->setViewSector(sector);
    }

    void TearDown() override
    {
        if (client != nullptr)
            client->deleteMe();
        if (threadedFactory != nullptr)
            threadedFactory->deleteMe();
        if (simpleFactory != nullptr)
            simpleFactory->deleteMe();
        delete server;
        for (int i = 0; i < 3; ++i)
            stack->poll();
        envStore->deleteMe();
    }

    std::u16string goodAnswer()
    {
        const std::string text = "<Answer><visAddr>127.0.0.1:" + std::to_string(InetPortFromNet(server->port())) +
                                 "</visAddr><sessionId>" + std::to_string(kSessionId) +
                                 "</sessionId><zivozHostAddr>127.0.0.1:7001</zivozHostAddr></Answer>";
        return std::u16string(text.begin(), text.end());
    }

    PixVisClientRouterFactory* routerFactory()
    {
        return simpleFactory != nullptr ? simpleFactory->routerFactory() : threadedFactory->routerFactory();
    }

    // Polls the test's stack (waiting at most 2 ms a round) and runs due events until pred holds;
    // at most about a second of wall time.
    bool pump(const std::function<bool()>& pred)
    {
        for (int i = 0; i < 500; ++i) {
            if (pred())
                return true;
            stack->poll(0.002);
            local.vq.advance(0);
        }
        return pred();
    }

    // Goes Operating and connects; false when no session came.
    bool connect()
    {
        client->setRunMode(RunModeOperating);
        client->setEstimatedServerTime(local.vq.clock.time());
        local.vq.advance(0);
        local.settle();
        return pump([&] { return client->isConnected() && client->visAddr() == server->address(); });
    }

    u16 clientPort()
    {
        u16 port = 0;
        pump([&] { return (port = client->visAddr() != 0 ? routerPort() : 0) != 0; });
        return port;
    }

    u16 routerPort() { return routerPort_ != 0 ? routerPort_ : (routerPort_ = findRouterPort()); }

    // The client's port, learnt from its first acknowledgement.
    u16 findRouterPort()
    {
        local.vq.advance(0.2);
        pump([&] { return !server->received.empty(); });
        if (server->received.empty())
            return 0;
        return HostAddrNetPort(server->received.front().source);
    }

    // Sends bytes to the client and waits until it has handled them (the accepted count, or the
    // log, moved).
    void deliver(const Bytes& bytes)
    {
        const VisConnectionStats before = client->connectionStats();
        server->sendRaw(bytes, routerPort());
        pump([&] {
            const VisConnectionStats now = client->connectionStats();
            return now.packets != before.packets || dropSeen();
        });
    }

    // The router's thread may be logging: the capture's own readers take its lock.
    bool dropSeen() { return log.contains(std::u16string(u"dropping")); }

    bool logged(const std::u16string& text) { return log.contains(text); }

    TestLogCapture log{u"Vis"};
    LocalServices local;
    FakeAvManService visMan{u"visMan"};
    PoxHashingEnvironment* envStore = nullptr;
    PixEnvironment* env = nullptr;
    PiInetStack* stack = nullptr;
    ViewServer* server = nullptr;
    // The router the client was given (the client owns it).
    PixVisClientRouter* router = nullptr;
    PoxSimpleVisClientRouterFactory* simpleFactory = nullptr;
    PoxWin32VisClientRouterFactory* threadedFactory = nullptr;
    Cache cache;
    KeyDirectory keys;
    RecordingHost host;
    PoxVisClient* client = nullptr;
    const u32 sector = ViewServerHostId(12);
    u16 routerPort_ = 0;
};

}  // namespace vistest
