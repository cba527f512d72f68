// The download queue's rate messages through the real fact sender, received over UDP on
// 127.0.0.1 by a fact receiver.
#include "RemoteTfs/PoxFactTfsRateControl.h"

#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "FakeRemoteFs.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/OsInetPlatform.h"
#include "Inet/PiBsdlikeInetPlatform.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Tfs/test/TfsTestSupport.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tfstest;
using remotetest::FakeRemoteFs;

namespace {

class LoopbackIsCluster final : public PixDobClusterAddrValidator
{
public:
    // Compares the address part only, so a loopback host is accepted on whatever port it uses.
    bool isClusterHostAddr(u64 hostAddr) override { return HostAddrInetAddr(hostAddr) == InetAddrLoopback; }
    bool isInternalToCluster(u32 inetAddr) override { return inetAddr == InetAddrLoopback; }
    const char* sectorMapType() override { return "simple"; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
};

class HomeTable final : public PixLocalDobHomeService
{
public:
    // Zero stands for a doid with no known home. The tests fill the table while running, so the
    // answer can change between two calls.
    u64 dobHomeHostAddr(u64 doid) override
    {
        const auto it = homes.find(doid);
        return it == homes.end() ? 0 : it->second;
    }
    std::map<u64, u64> homes;
};

struct RateFact
{
    std::string service, handler;
    u64 requestId = 0, rate = 0, authDoid = 0;
};

class RateSink final : public PixFactSink
{
public:
    // Copies what it needs out of the query into a RateFact, so the checks can run after the call
    // has returned.
    void onFact(const WChar* service, u64, const WChar* handler, PoxHttpQuery* query) override
    {
        RateFact f{Narrow(service), Narrow(handler)};
        query->numericValue(u"requestid", &f.requestId);
        query->numericValue(u"downloadrate", &f.rate);
        query->numericValue(u"authDoid", &f.authDoid);
        facts.push_back(f);
    }
    std::vector<RateFact> facts;
};

// Joins both ends in one process: the queue's messages pass through the rate control and the
// sender, cross a real loopback socket, and come back through the receiver into the sink. Nothing
// moves on its own; a test has to poll the stack and run due events.
class FactRateControlTest : public ::testing::Test
{
protected:
    FactRateControlTest()
    {
        platform = NewOsInetPlatform();
        stackOwner = NewBsdlikeInetStack();
        stackOwner->setPlatform(platform);
        stack = stackOwner->inetStack();
        envOwner = NewHashingEnvironment();
        env = envOwner->environment();
        // The event queue and the address validator are both in place before the receiver and the
        // sender are given this environment.
        env->setVariable(StringId(u"eventQueue"), vq.queue());
        SetDobClusterAddrValidator(env, &validator);

        receiver = NewFactMan();
        receiver->setEnvironment(env);
        receiver->setInetStack(stack);
        // Port 0 lets the system pick a free port, so tests read the real address back through
        // receiver->hostAddr().
        receiver->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        receiver->setRunMode(RunModeOperating);
        receiver->addFactHandler(u"downloadrate", &sink);

        sender = NewFactSender();
        sender->setEnvironment(env);
        sender->setInetStack(stack);
        sender->setLocalDobHomeService(&homes);
        sender->setRunMode(RunModeOperating);

        control = NewFactTfsRateControl();
        control->setFactSender(sender->factSender());
        dq = NewDownloadTfsFileSystem();
        dq->setRemoteFileSystem(&remote);
        dq->setRateControl(control->rateControl());
        dq->setRateControlDoid(77);
    }
    // Runs from the users down to what they use: files, queue, rate control, sender, receiver,
    // then environment, stack and platform. The remote file system, sink and validator are plain
    // members, so they outlive this body.
    ~FactRateControlTest() override
    {
        for (PiTfsFile* f : files)
            f->releaseTfsFile();
        dq->deleteMe();
        control->deleteMe();
        sender->deleteMe();
        receiver->deleteMe();
        envOwner->deleteMe();
        stackOwner->deleteMe();
        platform->deleteMe();
    }
    void read(const char16_t* name, FileRecorder* user)
    {
        PiTfsFile* f = dq->tfsFileSystem()->newFile(__FILE__, __LINE__);
        f->setFileUser(user);
        f->setName(name);
        f->setAuthDoid(5001);
        f->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
        files.push_back(f);
    }
    // Gives up after 300 rounds rather than hanging when a datagram is lost. The condition is
    // tested once more at the end, so success in the last round still counts.
    bool runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && !done(); ++i) {
            stack->poll(0.01);
            vq.scheduler->runDueEvents();
        }
        return done();
    }
    // Lets datagrams already sent arrive.
    void settle()
    {
        // Runs a fixed number of rounds with no condition, which is what lets a test notice
        // surplus facts or claim that none came.
        for (int i = 0; i < 20; ++i) {
            stack->poll(0.005);
            vq.scheduler->runDueEvents();
        }
    }

    VirtualQueue vq;
    PiBsdlikeInetPlatform* platform;
    PoBsdlikeInetStack* stackOwner;
    PiInetStack* stack;
    PoxHashingEnvironment* envOwner;
    PixEnvironment* env;
    LoopbackIsCluster validator;
    HomeTable homes;
    RateSink sink;
    PoxFactMan* receiver;
    PoxFactSender* sender;
    PoxFactTfsRateControl* control;
    PoxDownloadTfsFileSystem* dq;
    FakeRemoteFs remote;
    std::vector<PiTfsFile*> files;
    FileRecorder users[3];
};

// The first start shares 10000 among one download and then tells it again, giving two facts for id
// 1. The second start cuts the share to 10000 / 2 = 5000, sends it to ids 1 and 2, then repeats it
// to id 2: five facts in all.
TEST_F(FactRateControlTest, RatesReachTheHomeHostOfTheTargetDoidAsFacts)
{
    // The home has to be known before the reads, because the rate messages go out as the downloads
    // start.
    homes.homes[77] = receiver->hostAddr();
    read(u"/a.dds", &users[0]);
    read(u"/b.dds", &users[1]);
    // Each start rebalances the running downloads and then tells the new one its share.
    const std::vector<std::pair<u64, u64>> expected{{1, 10000}, {1, 10000}, {1, 5000}, {2, 5000}, {2, 5000}};
    ASSERT_TRUE(runUntil([&] { return sink.facts.size() >= expected.size(); }));
    // runUntil stops as soon as five facts are in; waiting a little longer lets a sixth arrive and
    // break the exact comparison below.
    settle();
    std::vector<std::pair<u64, u64>> seen;
    for (const RateFact& f : sink.facts) {
        EXPECT_EQ(f.service, "downloadrate");
        EXPECT_EQ(f.handler, "downloadrate");
        EXPECT_EQ(f.authDoid, 5001u);
        seen.emplace_back(f.requestId, f.rate);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(remote.file(1)->name, "/b.dds?requestid=2&downloadrate=5000&authdoid=5001");
}

// Takes the two causes one at a time: the first read has a sender but no home, the second a home
// but no sender. The home added in between also shows that the first read's facts are not sent
// late.
TEST_F(FactRateControlTest, NoFactLeavesWithoutASenderOrAHome)
{
    read(u"/a.dds", &users[0]);  // no home host known for the target doid
    control->setFactSender(nullptr);
    homes.homes[77] = receiver->hostAddr();
    read(u"/b.dds", &users[1]);
    settle();
    EXPECT_TRUE(sink.facts.empty());
    // The queue still names the requests for the file server.
    ASSERT_EQ(remote.files.size(), 2u);
    EXPECT_EQ(remote.file(0)->name, "/a.dds?requestid=1&downloadrate=10000&authdoid=5001");
}

}  // namespace
