// The guarded broadcaster: order, removal during a walk, and listeners whose domain faults or ends.
#include "Broadcast/PoxBroadcaster1.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

// Shared by both kinds of listener, so one sequence shows the order of calls across domains.
std::vector<std::string> gHeard;

// Records the message first and then runs its action, so a test can change the list or broadcast
// again from inside a call.
class Listener : public PixBroadcastListener
{
public:
    explicit Listener(const char* name) : name_(name) {}
    void onBroadcastMessage(u32 a, u32 b) override
    {
        gHeard.push_back(name_ + ":" + std::to_string(a) + "," + std::to_string(b));
        if (action)
            action();
    }
    std::function<void()> action;
    ListenerInfoNode* registration = nullptr;

private:
    std::string name_;
};

// A listener inside a domain of its own; it may fault.
class DomainListener final : public PixBroadcastListener
{
public:
    explicit DomainListener(bool fault) : fault_(fault) {}
    void onBroadcastMessage(u32, u32) override
    {
        // Recorded before the fault, so the entry proves that the call reached the listener. The
        // words are short enough for the string's internal buffer in the common standard
        // libraries.
        gHeard.push_back(fault_ ? "faulty" : "domain");
        if (fault_)
            RaiseAccessFault();
    }

private:
    bool fault_;
};

// Creates a fault-isolation domain and builds the listener in memory allocated inside it. That
// ties the registration to the domain, because the broadcaster watches the listener's address.
struct Domain
{
    explicit Domain(const WChar* name, bool fault)
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, name);
        listener = new (m->allocateIn(id, sizeof(DomainListener))) DomainListener(fault);
    }
    bool alive() const { return FidProcessManager()->isValidFid(id); }
    unsigned id = 0;
    DomainListener* listener = nullptr;
};

// The broadcaster outlives each test, so its state has to be reset around them. Switching to
// Operating and back to Frozen both empty the list, which keeps one test's stack listeners from
// being called in the next.
class BroadcasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        gHeard.clear();
        // Listeners in domains record without allocating: a block made there dies with the domain.
        gHeard.reserve(64);
        broadcaster = NewBroadcaster1();
        broadcaster->setRunMode(RunModeOperating);
    }
    void TearDown() override { broadcaster->setRunMode(RunModeFrozen); }

    PoxBroadcaster1* broadcaster = nullptr;
};

TEST_F(BroadcasterTest, IsOneObjectForTheProcess)
{
    EXPECT_EQ(NewBroadcaster1(), broadcaster);
}

TEST_F(BroadcasterTest, NewestListenerHearsFirst)
{
    Listener a("a"), b("b"), c("c");
    broadcaster->addListener(&a);
    broadcaster->addListener(&b);
    broadcaster->addListener(&c);
    // The second word has all bits set, and its return as 4294967295 shows that it passes through
    // unsigned and whole.
    broadcaster->broadcastMessage(7, 0xFFFFFFFFu);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"c:7,4294967295", "b:7,4294967295", "a:7,4294967295"}));
}

TEST_F(BroadcasterTest, RemovedListenerHearsNothingMore)
{
    Listener a("a"), b("b");
    ListenerInfoNode* ra = broadcaster->addListener(&a);
    broadcaster->addListener(&b);
    broadcaster->removeListener(ra);
    broadcaster->broadcastMessage(1, 2);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"b:1,2"}));
}

TEST_F(BroadcasterTest, ListenerRemovingItselfDoesNotStopTheWalk)
{
    Listener a("a"), b("b"), c("c");
    broadcaster->addListener(&a);
    b.registration = broadcaster->addListener(&b);
    broadcaster->addListener(&c);
    // This deletes b's node while b is being called. The walk has already saved a as its next
    // node, so a still hears the message.
    b.action = [&] { broadcaster->removeListener(b.registration); };
    broadcaster->broadcastMessage(1, 2);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"c:1,2", "b:1,2", "a:1,2"}));
    gHeard.clear();
    broadcaster->broadcastMessage(3, 4);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"c:3,4", "a:3,4"}));
}

TEST_F(BroadcasterTest, ListenerRemovingTheNextOneSkipsIt)
{
    Listener a("a"), b("b"), c("c");
    broadcaster->addListener(&a);
    b.registration = broadcaster->addListener(&b);
    broadcaster->addListener(&c);
    // While c runs, the walk's saved next node is b. The removal moves it on to a, and without
    // that the walk would step into a deleted node.
    c.action = [&] { broadcaster->removeListener(b.registration); };
    broadcaster->broadcastMessage(5, 6);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"c:5,6", "a:5,6"}));
}

// The list is c, b, a. The outer walk is inside c with b saved as next when the nested walk
// reaches b with a saved. Removing a there sets the nested walk's next to null, so it ends, and
// the outer walk goes on to b, which now has no successor. So a hears neither message.
TEST_F(BroadcasterTest, NestedBroadcastAndRemovalKeepBothWalksRight)
{
    Listener a("a"), b("b"), c("c");
    a.registration = broadcaster->addListener(&a);
    b.registration = broadcaster->addListener(&b);
    broadcaster->addListener(&c);
    bool nested = false;
    c.action = [&] {
        // Stops the nested message from starting yet another one.
        if (nested)
            return;
        nested = true;
        broadcaster->broadcastMessage(9, 9);
    };
    b.action = [&] {
        if (nested && a.registration != nullptr) {
            broadcaster->removeListener(a.registration);
            // Cleared because b hears both messages and a registration may be removed only once.
            a.registration = nullptr;
        }
    };
    broadcaster->broadcastMessage(1, 1);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"c:1,1", "c:9,9", "b:9,9", "b:1,1"}));
}

TEST_F(BroadcasterTest, FaultingListenerIsContainedAndTheRestStillHear)
{
    TestLogCapture capture;
    Listener before("before"), after("after");
    Domain faulty(u"faultyListener", true);
    // Added in reverse of the calling order, which puts the faulty listener between the two sound
    // ones.
    broadcaster->addListener(&after);
    broadcaster->addListener(faulty.listener);
    broadcaster->addListener(&before);
    // Compared after the broadcast to show that the abandoned call leaves no domain entered on the
    // stack.
    const unsigned depth = FidStackDepth();
    broadcaster->broadcastMessage(1, 2);
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"before:1,2", "faulty", "after:1,2"}));
    // One TRY line for each of the three listeners, and a CATCH line only for the one that
    // faulted.
    EXPECT_EQ(capture.count(u"TRY Broadcaster1::broadcastMessage i = 0x", 4), 3);
    EXPECT_EQ(capture.count(u"CATCH Broadcaster1::broadcastMessage i = 0x", 4), 1);
    // The fault ended the listener's domain, and its registration left with it.
    EXPECT_FALSE(faulty.alive());
    gHeard.clear();
    broadcaster->broadcastMessage(3, 4);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"before:3,4", "after:3,4"}));
    // Still 1, because the second message no longer reaches the faulty listener.
    EXPECT_EQ(capture.count(u"CATCH Broadcaster1::broadcastMessage i = 0x", 4), 1);
}

// The fault happens in the nested walk while the outer walk has the faulty node saved as next. As
// the domain ends, the registration leaves and both walks skip it: the nested one goes on to last,
// and the outer one later does the same. That is why "faulty" is heard once although two messages
// were sent.
TEST_F(BroadcasterTest, FaultInsideANestedBroadcastLeavesTheOuterWalkIntact)
{
    Listener outer("outer"), last("last");
    Domain faulty(u"nestedFaulty", true);
    broadcaster->addListener(&last);
    broadcaster->addListener(faulty.listener);
    broadcaster->addListener(&outer);
    bool nested = false;
    outer.action = [&] {
        if (!nested) {
            nested = true;
            broadcaster->broadcastMessage(2, 2);
        }
    };
    broadcaster->broadcastMessage(1, 1);
    EXPECT_EQ(gHeard,
              (std::vector<std::string>{"outer:1,1", "outer:2,2", "faulty", "last:2,2", "last:1,1"}));
}

TEST_F(BroadcasterTest, RegistrationLeavesWhenTheListenersDomainEnds)
{
    Listener a("a");
    Domain doomed(u"doomedListener", false);
    broadcaster->addListener(&a);
    broadcaster->addListener(doomed.listener);
    broadcaster->broadcastMessage(1, 1);
    // Ends the domain from outside, with no fault and no walk under way. The watch alone must take
    // the registration out.
    FidProcessManager()->terminateFid(doomed.id);
    broadcaster->broadcastMessage(2, 2);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"domain", "a:1,1", "a:2,2"}));
}

TEST_F(BroadcasterTest, StoppingRemovesEveryRegistration)
{
    Listener a("a"), b("b");
    broadcaster->addListener(&a);
    broadcaster->addListener(&b);
    broadcaster->setRunMode(RunModeFrozen);
    // Delivery does not check the run mode; nothing is heard because the list is empty.
    broadcaster->broadcastMessage(1, 1);
    EXPECT_TRUE(gHeard.empty());
    broadcaster->setRunMode(RunModeOperating);
    // Returning to Operating does not bring old registrations back, so only a, added again here,
    // hears the next message.
    broadcaster->addListener(&a);
    broadcaster->broadcastMessage(2, 2);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"a:2,2"}));
}

TEST_F(BroadcasterTest, NullListenerIsRefused)
{
    EXPECT_EQ(broadcaster->addListener(nullptr), nullptr);
    // Removing null does nothing, so the result of a refused addListener can be passed straight
    // back.
    broadcaster->removeListener(nullptr);
    broadcaster->broadcastMessage(1, 1);
    EXPECT_TRUE(gHeard.empty());
}

}  // namespace
