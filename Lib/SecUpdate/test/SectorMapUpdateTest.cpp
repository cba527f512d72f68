// Sector map updates: version exchanges between two sides joined by a linked pair of channel
// connections, downloads on a hand-answered request factory, and the update host's lookup.
#include "SecUpdate/PoxSectorMapUpdate.h"

#include "EtpTestSupport.h"
#include "HeldTnsResolver.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Sec/SectorMapDasp.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// One side of a linked pair: what an endpoint sends is queued for the other side's session.
class LinkedConnection final : public PixEtpConnection
{
public:
    class Endpoint final : public PixEtpEndpoint
    {
    public:
        explicit Endpoint(LinkedConnection* owner) : owner_(owner) {}
        bool sendTbufChain(PoTbufChain* chain) override
        {
            owner_->sent.push_back(TakeChain(chain));
            if (owner_->peer != nullptr)
                owner_->peer->inbox.push_back(owner_->sent.back());
            return true;
        }
        void releaseEtpEndpoint() override {}

    private:
        LinkedConnection* owner_;
    };

    LinkedConnection(u64 doid, u64 hostAddr) : doid_(doid), hostAddr_(hostAddr) {}
    u64 connectionPointDoid() override { return doid_; }
    u64 connectionPointHostAddr() override { return hostAddr_; }
    void setAuthOutgoing(bool) override {}
    void setAuthIncoming(bool) override {}
    PixEtpEndpoint* newEtpEndpoint(int controlId, PixEtpSession* s) override
    {
        this->controlId = controlId;
        session = s;
        return &endpoint_;
    }
    bool sendTbufChain(int, PoTbufChain* chain) override { return endpoint_.sendTbufChain(chain); }
    void lockMe() override {}
    bool unlockMe() override { return false; }

    // Hands the queued messages to this side's session; the number handed over.
    int deliver()
    {
        int n = 0;
        while (!inbox.empty() && session != nullptr) {
            const std::string bytes = inbox.front();
            inbox.pop_front();
            session->receiveTbufChain(ChainOf(bytes));
            ++n;
        }
        return n;
    }
    // The types of the messages sent so far, and forgets them.
    std::string takeTypes()
    {
        std::string types;
        for (const std::string& m : sent)
            types += m.size() == 6 ? char('0' + (static_cast<u8>(m[0]) >> 6)) : '?';
        sent.clear();
        return types;
    }

    LinkedConnection* peer = nullptr;
    PixEtpSession* session = nullptr;
    int controlId = -1;
    std::vector<std::string> sent;
    std::deque<std::string> inbox;

private:
    u64 doid_;
    u64 hostAddr_;
    Endpoint endpoint_{this};
};

class FakeMap final : public PixSectorMapUpdateFace
{
public:
    void processWholeMapUpdate(PoTbufChain* chain) override { maps.push_back(TakeChainCopy(chain)); }
    PoTbufChain* extractMapAsBinaryTbufChain() override { return nullptr; }
    u32 version() override { return mapVersion; }
    PixSectorMapObserver* addObserver(PixSectorMapObserver* o) override
    {
        observer = o;
        return o;
    }
    void removeObserver(PixSectorMapObserver*) override { observer = nullptr; }

    static std::string TakeChainCopy(PoTbufChain* chain)
    {
        std::string bytes(TbufChainLength(chain), '\0');
        if (chain != nullptr)
            chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
        return bytes;
    }

    u32 mapVersion = 0;
    PixSectorMapObserver* observer = nullptr;
    std::vector<std::string> maps;
};

struct Side
{
    Side(VirtualQueue& vq, u32 version, u64 doid, u64 hostAddr) : connection(doid, hostAddr)
    {
        map.mapVersion = version;
        SetAvManClientFactory(env->environment(), &factory);
        update = NewSectorMapUpdate();
        update->setEnvironment(env->environment());
        update->setEventQueue(vq.queue());
        update->setSectorMap(&map);
        update->setUseTnsLookup(false);
        update->setRunMode(RunModeOperating);
    }
    ~Side()
    {
        update->deleteMe();
        env->deleteMe();
    }
    void open() { dynamic_cast<PixEtpService*>(update)->onEtpConnectionOpened(&connection); }

    PoxHashingEnvironment* env = NewHashingEnvironment();
    FakeClientFactory factory;
    FakeMap map;
    LinkedConnection connection;
    PoxSectorMapUpdate* update = nullptr;
};

class SectorMapUpdateTest : public ::testing::Test
{
protected:
    void join()
    {
        a.connection.peer = &b.connection;
        b.connection.peer = &a.connection;
        a.open();
        b.open();
    }
    void pump()
    {
        while (a.connection.deliver() + b.connection.deliver() > 0) {
        }
    }
    void interested()
    {
        a.update->asInterestControl()->addInterest();
        b.update->asInterestControl()->addInterest();
    }

    VirtualQueue vq;
    Side a{vq, 5, 0, MakeHostAddr(MakeInetAddr(10, 0, 0, 1), InetPortToNet(7000))};
    Side b{vq, 5, 77, 0};
};

}  // namespace

TEST_F(SectorMapUpdateTest, EqualVersionsExchangeVersionRequestsEveryMinuteOnly)
{
    interested();
    join();
    EXPECT_EQ(a.connection.controlId, 10);
    pump();
    EXPECT_EQ(a.connection.takeTypes(), "0");
    EXPECT_EQ(b.connection.takeTypes(), "0");
    for (int minute = 0; minute < 3; ++minute) {
        vq.advance(59);
        pump();
        EXPECT_EQ(a.connection.takeTypes(), "");
        vq.advance(1);
        pump();
        EXPECT_EQ(a.connection.takeTypes(), "0");
        EXPECT_EQ(b.connection.takeTypes(), "0");
    }
    EXPECT_TRUE(a.factory.clients.empty());
    EXPECT_TRUE(b.factory.clients.empty());
}

TEST_F(SectorMapUpdateTest, MessagesAreSixBytes)
{
    interested();
    b.map.mapVersion = 0x01020304;
    join();
    pump();
    ASSERT_FALSE(b.connection.sent.empty());
    EXPECT_EQ(b.connection.sent[0].size(), 6u);
    SectorMapUpdateMessage message{};
    unsigned consumed = 0;
    ASSERT_EQ(SectorMapUpdateMessageDemarshal(b.connection.sent[0].data(), 6, &message, &consumed), Ok);
    EXPECT_EQ(message.type, 0u);
    EXPECT_EQ(message.updateRequestVersion, 0x01020304u);
    for (const std::string& m : a.connection.sent)
        EXPECT_EQ(m.size(), 6u);
}

TEST_F(SectorMapUpdateTest, MismatchGetsOneRedownloadAndOneDownload)
{
    interested();
    b.map.mapVersion = 6;
    join();
    pump();
    // Each side saw the other's version differ and told it to download.
    EXPECT_EQ(a.connection.takeTypes(), "01");
    EXPECT_EQ(b.connection.takeTypes(), "01");
    ASSERT_EQ(a.factory.clients.size(), 1u);
    FakeClient* download = a.factory.last();
    EXPECT_TRUE(download->started);
    EXPECT_EQ(download->command, u"/system/sectormapcache/simplesectormap");
    EXPECT_EQ(download->authDoid, 1u);

    // A second redownload request while the download is open does nothing.
    a.connection.inbox.push_back(std::string("\x40\0\0\0\0\0", 6));
    a.connection.deliver();
    EXPECT_EQ(a.factory.clients.size(), 1u);

    download->user->onAvManClientTbufChainUserResult(download, ChainOf("whole map"));
    ASSERT_EQ(a.map.maps.size(), 1u);
    EXPECT_EQ(a.map.maps[0], "whole map");
}

TEST_F(SectorMapUpdateTest, WithoutInterestNothingIsSentAndRedownloadsAreIgnored)
{
    join();
    pump();
    EXPECT_EQ(a.connection.takeTypes(), "");
    vq.advance(60);
    EXPECT_EQ(a.connection.takeTypes(), "");
    a.connection.inbox.push_back(std::string("\x40\0\0\0\0\0", 6));
    a.connection.deliver();
    EXPECT_TRUE(a.factory.clients.empty());
}

TEST_F(SectorMapUpdateTest, AfterAChangeOnlyAskersAreToldToRedownload)
{
    // Only b is interested: b asks a, a never asks b.
    b.update->asInterestControl()->addInterest();
    join();
    pump();
    a.connection.takeTypes();
    b.connection.takeTypes();
    ASSERT_NE(a.map.observer, nullptr);
    a.map.observer->onSectorMapUpdate();
    EXPECT_EQ(a.connection.takeTypes(), "1");
    ASSERT_NE(b.map.observer, nullptr);
    b.map.observer->onSectorMapUpdate();
    EXPECT_EQ(b.connection.takeTypes(), "");
}

TEST_F(SectorMapUpdateTest, UndecodableMessagesAreDroppedWithTheirLog)
{
    interested();
    join();
    TestLogCapture log(u"SectorMapUpdate");
    a.connection.inbox.push_back(std::string("\x80", 1));
    a.connection.deliver();
    bool logged = false;
    for (const auto& l : log.lines)
        logged |= l.message.find(u"Got invalid SectorMapUpdate tbuf.") != std::u16string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SectorMapUpdateTest, FailingDownloadsBackOffAndResetOnSuccess)
{
    interested();
    b.map.mapVersion = 6;
    join();
    pump();
    std::vector<double> starts;
    double last = vq.clock.time();
    for (int attempt = 0; attempt < 8; ++attempt) {
        FakeClient* download = a.factory.last();
        ASSERT_NE(download, nullptr);
        download->user->onAvManClientTbufChainUserError(download, u"unreachable");
        const size_t before = a.factory.clients.size();
        double waited = 0;
        while (a.factory.clients.size() == before && waited < 200) {
            vq.advance(1);
            waited += 1;
        }
        starts.push_back(vq.clock.time() - last);
        last = vq.clock.time();
    }
    EXPECT_EQ(starts, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 64}));
    FakeClient* download = a.factory.last();
    download->user->onAvManClientTbufChainUserResult(download, ChainOf("map"));
    // After a success the next failure waits 2 s again.
    a.connection.inbox.push_back(std::string("\x40\0\0\0\0\0", 6));
    a.connection.deliver();
    download = a.factory.last();
    download->user->onAvManClientTbufChainUserError(download, u"unreachable");
    const size_t before = a.factory.clients.size();
    vq.advance(1);
    EXPECT_EQ(a.factory.clients.size(), before);
    vq.advance(1);
    EXPECT_EQ(a.factory.clients.size(), before + 1);
}

TEST_F(SectorMapUpdateTest, ARedownloadCancelsThePendingRetry)
{
    interested();
    b.map.mapVersion = 6;
    join();
    pump();
    FakeClient* download = a.factory.last();
    ASSERT_NE(download, nullptr);
    download->user->onAvManClientTbufChainUserError(download, u"unreachable");
    download = a.factory.last();
    download->user->onAvManClientTbufChainUserError(download, u"unreachable");
    // The second failure's retry is due in 4 s; a redownload request arrives after 1 s.
    const size_t before = a.factory.clients.size();
    vq.advance(1);
    a.connection.inbox.push_back(std::string("\x40\0\0\0\0\0", 6));
    a.connection.deliver();
    ASSERT_EQ(a.factory.clients.size(), before + 1);
    download = a.factory.last();
    download->user->onAvManClientTbufChainUserResult(download, ChainOf("map"));
    ASSERT_EQ(a.map.maps.size(), 1u);
    // The retry's time passes without a second download.
    vq.advance(130);
    EXPECT_EQ(a.factory.clients.size(), before + 1);
    EXPECT_EQ(a.map.maps.size(), 1u);
}

TEST(SectorMapUpdateLookupTest, LookupRetriesBackOffAndLogTheFifthFailure)
{
    VirtualQueue vq;
    HeldTnsResolver tns;
    PoxSectorMapUpdate* update = NewSectorMapUpdate();
    update->setEventQueue(vq.queue());
    update->setTnsResolver(&tns);
    TestLogCapture log(u"SectorMapUpdate");
    update->setRunMode(RunModeOperating);
    std::vector<double> delays;
    double last = vq.clock.time();
    for (int attempt = 0; attempt < 7; ++attempt) {
        ASSERT_EQ(tns.held.size(), static_cast<size_t>(attempt + 1));
        EXPECT_EQ(tns.held.back().type, u"sectormapupdate:srv");
        tns.fail(tns.held.size() - 1, TnsErrorNotFound, u"no such name");
        while (tns.held.size() == static_cast<size_t>(attempt + 1) && vq.clock.time() - last < 200)
            vq.advance(1);
        delays.push_back(vq.clock.time() - last);
        last = vq.clock.time();
    }
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16, 32, 64, 64}));
    int tries = 0;
    for (const auto& l : log.lines)
        tries += l.message.find(u"Couldn't lookup sector map update host after 5 tries: no such name") !=
                 std::u16string::npos;
    EXPECT_EQ(tries, 1);
    // A found host is taken as the update host.
    tns.answer(tns.held.size() - 1, MakeHostAddr(MakeInetAddr(10, 0, 0, 3), InetPortToNet(9000)));
    bool set = false;
    for (const auto& l : log.lines)
        set |= l.message.find(u"sectorMapUpdateHost set to 10.0.0.3:9000") != std::u16string::npos;
    EXPECT_TRUE(set);
    update->deleteMe();
}
