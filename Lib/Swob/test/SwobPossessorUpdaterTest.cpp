// The possessor updater against a "pobman" on the process's local service host: the request it
// sends, the limit of two starts per second over all updaters, cancel-and-resend on a change,
// the final error code, the doubling retry delay on the virtual clock, and clones that never send.
#include "Swob/SwobPossessorUpdater.h"

#include "AvManFakes.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Inet/InetAddr.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Root final : PixSwobPossessorUpdaterUser
{
    u64 possessorDoid() override { return possessor; }
    u64 ownerDoid() override { return owner; }
    u64 possessor = 0;
    u64 owner = 500;
};

// The request times are shared by every updater of the process: each test runs on a clock of its
// own, far after the previous test's.
double FreshStart()
{
    static double next = 100000.0;
    next += 100000.0;
    return next;
}

class SwobPossessorUpdaterTest : public ::testing::Test
{
protected:
    SwobPossessorUpdaterTest() : vq(FreshStart())
    {
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        const u64 self = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
        avMan.addresses.push_back(self);
        pobman.registerWithHost(&avMan);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&homes);
        factory->setNullHostAddrIsLocal(true);
        SetAvManClientFactory(env, factory);
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        for (u64 doid : {7001, 7002, 7003})
            homes.homes[doid] = self;
    }
    ~SwobPossessorUpdaterTest() override
    {
        for (PixSubthob* s : updaters)
            s->releaseSubthob();
        factory->deleteMe();
        hashing->deleteMe();
    }

    // An updater for the object doid, owned by root, as the dira type's copy.
    PixSubthob* make(u64 doid, Root* root, u32 diraType = 1)
    {
        PoxSwobPossessorUpdater* updater = NewSwobPossessorUpdater();
        updater->setSwobPossessorUpdaterUser(root);
        PixSubthob* s = updater->subthob();
        s->setEnvironment(env);
        s->setDoid(doid);
        s->setDiraType(diraType);
        s->setRunMode(RunModeOperating);
        updaters.push_back(s);
        return s;
    }
    // An updater for object 7001 whose root names possessor 42, after its first step.
    PixSubthob* started(Root* root)
    {
        root->possessor = 42;
        PixSubthob* s = make(7001, root);
        s->step();
        pass(0);
        return s;
    }
    // Lets queued answers arrive, then advances the clock by seconds.
    void pass(double seconds) { vq.advance(seconds); }
    std::vector<std::u16string> queries() const
    {
        std::vector<std::u16string> out;
        for (const FakeServiceCall& c : pobman.calls)
            out.push_back(c.query);
        return out;
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome homes;
    FakeAvManService pobman{u"pobman"};
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxAvManClientFactory* factory = nullptr;
    std::vector<PixSubthob*> updaters;
};

TEST_F(SwobPossessorUpdaterTest, SendsTheNewPossessorOnceAccepted)
{
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    Root root;
    PixSubthob* s = started(&root);
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_EQ(pobman.calls[0].command, u"updatepob");
    EXPECT_EQ(pobman.calls[0].authDoid, 1u);
    EXPECT_EQ(pobman.calls[0].query, u"doid=7001&possessorid=42&notetouhost=1");
    // Accepted: the same possessor is not sent again.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s->step(), 0);
        pass(1.0);
    }
    EXPECT_EQ(pobman.calls.size(), 1u);
    // A new possessor is.
    root.possessor = 43;
    s->step();
    pass(0);
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(pobman.calls[1].query, u"doid=7001&possessorid=43&notetouhost=1");
}

TEST_F(SwobPossessorUpdaterTest, TwoStartsPerSecondOverAllUpdaters)
{
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    Root a, b, c;
    a.possessor = 1001;
    b.possessor = 1002;
    c.possessor = 1003;
    PixSubthob* sa = make(7001, &a);
    PixSubthob* sb = make(7002, &b);
    PixSubthob* sc = make(7003, &c);
    sa->step();
    sb->step();
    sc->step();
    pass(0);
    EXPECT_EQ(queries(), (std::vector<std::u16string>{u"doid=7001&possessorid=1001&notetouhost=1",
                                                      u"doid=7002&possessorid=1002&notetouhost=1"}));
    // The third waits until one second after the first start.
    pass(0.99);
    EXPECT_EQ(pobman.calls.size(), 2u);
    pass(0.01);
    ASSERT_EQ(pobman.calls.size(), 3u);
    EXPECT_EQ(pobman.calls[2].query, u"doid=7003&possessorid=1003&notetouhost=1");
}

TEST_F(SwobPossessorUpdaterTest, ChangeWhileInFlightCancelsAndResends)
{
    pobman.hold = true;
    Root root;
    PixSubthob* s = started(&root);
    ASSERT_EQ(pobman.calls.size(), 1u);
    ASSERT_EQ(pobman.held.size(), 1u);
    // Still in flight and unchanged: nothing new.
    s->step();
    pass(0.1);
    EXPECT_EQ(pobman.calls.size(), 1u);
    root.possessor = 77;
    s->step();
    pass(0);
    EXPECT_EQ(pobman.cancels, 1);
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(pobman.calls[1].query, u"doid=7001&possessorid=77&notetouhost=1");
    // A third change within the same second waits for the limit.
    root.possessor = 78;
    s->step();
    pass(0);
    EXPECT_EQ(pobman.cancels, 2);
    EXPECT_EQ(pobman.calls.size(), 2u);
    pass(1.0);
    ASSERT_EQ(pobman.calls.size(), 3u);
    EXPECT_EQ(pobman.calls[2].query, u"doid=7001&possessorid=78&notetouhost=1");
    pobman.hold = false;
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    pobman.answerHeld();
}

TEST_F(SwobPossessorUpdaterTest, FinalErrorCodeEndsTheAttempts)
{
    TestLogCapture log(u"Swob");
    pobman.answer = u"<Answer><Error>NotYours</Error><ErrorCode>2300000</ErrorCode></Answer>";
    Root root;
    PixSubthob* s = started(&root);
    for (int i = 0; i < 40; ++i) {
        s->step();
        pass(1.0);
    }
    EXPECT_EQ(pobman.calls.size(), 1u);
    EXPECT_TRUE(log.has(u"Error in updating pob possessor for Doid: 7001, to new Possessor: 42, Error: NotYours, "
                        u"ErrorCode: 2300000\n",
                        3));
}

TEST_F(SwobPossessorUpdaterTest, UnknownErrorRetriesAfterTwoFourEightSeconds)
{
    TestLogCapture log(u"Swob");
    pobman.answer = u"<Answer><Nothing>1</Nothing></Answer>";
    Root root;
    const double start = vq.clock.time();
    PixSubthob* s = started(&root);
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_TRUE(log.has(u"Error in updating pob possessor for Doid: 7001, to new Possessor: 42, Error: UnknownError, "
                        u"ErrorCode: 0\n",
                        3));
    // Steps go on; the retries come at +2, then 4 and 8 seconds later.
    std::vector<double> sentAt;
    size_t seen = 1;
    for (int tenth = 1; tenth <= 150; ++tenth) {
        s->step();
        pass(0.1);
        if (pobman.calls.size() != seen) {
            seen = pobman.calls.size();
            sentAt.push_back(vq.clock.time() - start);
        }
    }
    ASSERT_EQ(sentAt.size(), 3u);
    EXPECT_NEAR(sentAt[0], 2.0, 0.05);
    EXPECT_NEAR(sentAt[1], 6.0, 0.05);
    EXPECT_NEAR(sentAt[2], 14.0, 0.05);
}

TEST_F(SwobPossessorUpdaterTest, ServiceFailureRetriesAndLogs)
{
    TestLogCapture log(u"Swob");
    pobman.errorText = u"service down";
    Root root;
    started(&root);
    ASSERT_EQ(pobman.calls.size(), 1u);
    EXPECT_TRUE(log.contains(u"Error updating pob possessor: ", 3));
    pobman.errorText.clear();
    pobman.answer = u"<Answer><Success>1</Success></Answer>";
    pass(2.0);
    EXPECT_EQ(pobman.calls.size(), 2u);
}

TEST_F(SwobPossessorUpdaterTest, ClonesAndUnownedObjectsNeverSend)
{
    struct Case
    {
        const char* what;
        u32 diraType;
        u64 owner;
    };
    const Case cases[] = {{"clone", 2, 500}, {"no owner", 1, 0}, {"owner 1", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Root root;
        root.possessor = 42;
        root.owner = c.owner;
        PixSubthob* s = make(7001, &root, c.diraType);
        for (int i = 0; i < 5; ++i) {
            s->step();
            root.possessor += 1;
            pass(1.0);
        }
        EXPECT_TRUE(pobman.calls.empty());
    }
}

}  // namespace
