#include "Vis/VisSectorToVisMgmtAddrCache.h"

#include "HeldTnsResolver.h"
#include "Inet/InetAddr.h"
#include "TestLogCapture.h"
#include "Tns/TnsHostId.h"
#include "VirtualQueue.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

namespace {

class AddrCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = NewVisSectorToVisMgmtAddrCache();
        cache->setName(u"cache");
        cache->setEventQueue(vq.queue());
        cache->setNameService(&tns);
        face = cache->addressCache();
    }
    void TearDown() override { cache->deleteMe(); }

    std::u16string serverName(u32 host)
    {
        const StringId id = HostIdentifier(host);
        return std::u16string(id.chars()) + u":srv";
    }

    TestLogCapture log{u"Vis"};
    VirtualQueue vq;
    HeldTnsResolver tns;
    PoxVisSectorToVisMgmtAddrCache* cache = nullptr;
    PixVisMgmtAddrCache* face = nullptr;
    const u32 a = ZivozHostId(1), b = ZivozHostId(2), c = ZivozHostId(3);
    const u64 addrA = MakeHostAddr(MakeInetAddr(10, 0, 0, 1), InetPortToNet(7000));
    const u64 addrB = MakeHostAddr(MakeInetAddr(10, 0, 0, 2), InetPortToNet(7000));
};

TEST_F(AddrCache, AnAddressIsFreshForAHundredAndTwentySeconds)
{
    face->putVisMgmtAddr(a, addrA);
    u64 out = 0;
    ASSERT_EQ(face->lookupVisMgmtAddr(a, &out), 0);
    EXPECT_EQ(out, addrA);
    vq.advance(120);
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 0);
    vq.advance(1);
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 1);
    // The default mode does not make entries on look-up, and removes the stale one at the event.
    EXPECT_EQ(face->lookupVisMgmtAddr(b, &out), 1);
    EXPECT_EQ(cache->entryCount(), 1);
    cache->setRunMode(RunModeOperating);
    vq.advance(0);
    EXPECT_EQ(cache->entryCount(), 0);
    EXPECT_TRUE(tns.held.empty());
}

TEST_F(AddrCache, InvalidateClearsTheAddress)
{
    face->putVisMgmtAddr(a, addrA);
    face->invalidateVisMgmtAddr(a);
    u64 out = 0;
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 1);
    ASSERT_FALSE(log.lines.empty());
    const std::string number = std::to_string(static_cast<int>(a));
    EXPECT_EQ(log.lines.back().message,
              u"cache::invalidateVisMgmtAddr: host " + std::u16string(number.begin(), number.end()) + u"\n");
}

TEST_F(AddrCache, TheEventRefreshesOneEntryAtATimeAndAnErrorMovesOn)
{
    face->putVisMgmtAddr(a, addrA);
    face->putVisMgmtAddr(b, addrB);
    face->putVisMgmtAddr(c, addrB);
    cache->setRunMode(RunModeOperating);
    // All fresh and younger than 30 s: nothing to resolve.
    vq.advance(0);
    EXPECT_TRUE(tns.held.empty());
    // At 30 s old they are not yet due; at the next event (60 s) they are older than 30 s: the
    // first is resolved, the others wait for it.
    vq.advance(30);
    EXPECT_TRUE(tns.held.empty());
    vq.advance(30);
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].type, serverName(a));
    tns.fail(0, TnsErrorNotFound, u"no such name");
    ASSERT_EQ(tns.held.size(), 2u);
    EXPECT_EQ(tns.held[1].type, serverName(b));
    const u64 renewed = MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(7100));
    tns.answer(1, renewed);
    ASSERT_EQ(tns.held.size(), 3u);
    EXPECT_EQ(tns.held[2].type, serverName(c));
    tns.answer(2, renewed);
    // The walk wraps to a, still due after its error; a second error ends the round at a.
    ASSERT_EQ(tns.held.size(), 4u);
    EXPECT_EQ(tns.held[3].type, serverName(a));
    tns.fail(3, TnsErrorNotFound, u"no such name");
    EXPECT_EQ(tns.held.size(), 4u);
    u64 out = 0;
    ASSERT_EQ(face->lookupVisMgmtAddr(b, &out), 0);
    EXPECT_EQ(out, renewed);
    // a kept its old address after the error, which is no longer fresh at 121 s.
    vq.advance(61);
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 1);
}

TEST_F(AddrCache, ExpireIdleLooksUpAtOnceAndDropsIdleEntries)
{
    cache->setExpireIdle(true);
    cache->setRunMode(RunModeOperating);
    u64 out = 0;
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 1);
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].type, serverName(a));
    // A second look-up while the first is under way asks nothing more.
    EXPECT_EQ(face->lookupVisMgmtAddr(a, &out), 1);
    EXPECT_EQ(tns.held.size(), 1u);
    tns.answer(0, addrA);
    ASSERT_EQ(face->lookupVisMgmtAddr(a, &out), 0);
    EXPECT_EQ(out, addrA);
    // Not looked up for more than 125 s: removed at an event.
    for (int i = 0; i < 5; ++i)
        vq.advance(30);
    EXPECT_EQ(cache->entryCount(), 0);
}

}  // namespace
