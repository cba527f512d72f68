// The cluster-property helper against a fake oid property manager.
#include "Causality/PixCausality.h"
#include "EventApi/EventClusterPropHelper.h"
#include "EventApi/PoEventScheduler.h"
#include "EventTestSupport.h"
#include "FakeOidpropNode.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scheduler's queue, with every depreciation it is given recorded.
class RecordingQueue final : public PiEventQueue
{
public:
    // inner is borrowed: nothing here deletes it, and no call may be forwarded once the scheduler
    // behind it is gone.
    explicit RecordingQueue(PiEventQueue* inner) : inner_(inner) {}
    PiTimeClock* timeClock() override { return inner_->timeClock(); }
    void setIdleTimeDepreciation(double d) override
    {
        // Recorded before forwarding, so tests see the value as the helper passed it, not as the
        // scheduler clamps it to 0..1.
        depreciations.push_back(d);
        inner_->setIdleTimeDepreciation(d);
    }
    unsigned addEvent(PiEventHandler* h, double t) override { return inner_->addEvent(h, t); }
    Result addEventThreadSafe(PiEventHandler* h, double t, const StringId& n, unsigned* id) override
    {
        return inner_->addEventThreadSafe(h, t, n, id);
    }
    unsigned addEventWithDelay(PiEventHandler* h, double d) override { return inner_->addEventWithDelay(h, d); }
    unsigned addRescheduledCurrentEventAtInterval(double i) override
    {
        return inner_->addRescheduledCurrentEventAtInterval(i);
    }
    bool isEmpty() override { return inner_->isEmpty(); }
    void removeEvent(unsigned id) override { inner_->removeEvent(id); }
    void removeAllEvents() override { inner_->removeAllEvents(); }

    std::vector<double> depreciations;

private:
    PiEventQueue* inner_;
};

class ClusterPropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        // Must come before eventQueue(), which would otherwise set a capacity of 10 itself, after
        // which this call would be ignored. Asking for 8 allocates 10 records, since the scheduler
        // adds two.
        scheduler->setCapacity(8);
        queue = std::make_unique<RecordingQueue>(scheduler->eventQueue());
        // The tests count from this time: a reload 30 seconds after a failure falls due at 130.0.
        clock.setTime(100.0);
        manager.manual = true;
        causalities = NewCausalityFactory(u"test", CausalityCompleteModePermissive, &causalityScheduler, &report);
        // The event scheduler is given no causality factory, so the events it holds take their
        // references through the global causality scheduler set here.
        SetGlobalCausalityScheduler(causalityScheduler);
    }
    void TearDown() override
    {
        // The helper goes first because its destructor may still take a pending reload off the
        // queue. Tests that delete it themselves reset the pointer to null, which makes this a
        // no-op.
        delete helper;
        // Drops the causality references of events still pending, so it runs while the causality
        // objects exist.
        scheduler->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        causalities->deleteMe();
    }

    void make() { helper = NewEventClusterPropHelper(causalities, &manager, queue.get()); }
    // Loads reach the manager with the helper's own requester face.
    void makeUnadapted() { helper = NewEventClusterPropHelper(nullptr, &manager, queue.get()); }
    // Moves the clock by hand, then runs what is due by then without sleeping; an event up to
    // 0.002 seconds ahead also counts as due.
    void runAt(double time)
    {
        clock.setTime(time);
        scheduler->runDueEvents();
    }

    FakeClock clock;
    PoEventScheduler* scheduler = nullptr;
    std::unique_ptr<RecordingQueue> queue;
    FakeOidpropManager manager;
    // Initialised from manager, so it has to stay declared after it.
    FakeOidpropSubtree& props = manager.subtree(9001, u"/p_props");
    EventClusterPropHelper* helper = nullptr;
    PixCausalityFactory* causalities = nullptr;
    PixCausalityScheduler* causalityScheduler = nullptr;
    PixCausalityReport* report = nullptr;
};

TEST_F(ClusterPropTest, LoadsTheDepreciationAndFollowsItsChanges)
{
    TestLogCapture capture;
    // Set before the load completes, so completion alone must deliver the first value, with no
    // further change.
    props.change(u"load/depreciation", u"0.01");
    make();
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::EventClusterPropHelper starting request to load clusterprops\n", 4));
    const std::vector<std::pair<u64, std::u16string>> opened{{9001, u"/p_props"}};
    EXPECT_EQ(manager.opened, opened);
    EXPECT_TRUE(manager.made.empty()) << "a plain get";
    EXPECT_EQ(manager.starts, 1);
    EXPECT_TRUE(helper->loading());

    manager.current->complete(&props);
    EXPECT_FALSE(helper->loading());
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.01}));
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onNodeValueChanged: setting load depreciation to 0.010000\n", 5));
    ASSERT_EQ(props.users.size(), 1u);

    props.change(u"load/depreciation", u"0.02");
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.01, 0.02}));
    EXPECT_TRUE(queue->isEmpty());

    delete helper;
    helper = nullptr;
    EXPECT_EQ(props.releases, 1);
    EXPECT_TRUE(props.users.empty());
    // The load had already completed, so destruction releases the subtree and has no request to
    // cancel.
    EXPECT_EQ(manager.cancels, 0);
}

TEST_F(ClusterPropTest, MissingPiecesLeaveTheDepreciationAlone)
{
    TestLogCapture capture;
    make();
    // The value is not set yet.
    manager.current->complete(&props);
    EXPECT_TRUE(queue->depreciations.empty());

    // A change elsewhere under the subtree still reaches the helper, which must not touch the
    // depreciation.
    props.change(u"load/other", u"0.5");
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onNodeValueChanged: no load depreciation subtree node found\n", 5));
    // Once the subtree went, the helper hears nothing and gives nothing back.
    props.goAway();
    props.change(u"load/depreciation", u"0.5");
    EXPECT_TRUE(queue->depreciations.empty());
    delete helper;
    helper = nullptr;
    // Contrast with the first test, where a subtree still present is released once.
    EXPECT_EQ(props.releases, 0);
}

TEST_F(ClusterPropTest, FailedLoadIsRetriedThirtySecondsLater)
{
    TestLogCapture capture;
    props.change(u"load/depreciation", u"0.25");
    make();
    manager.current->fail(7, u"no such object");
    EXPECT_TRUE(capture.has(
        u"EventClusterPropHelper::onRequestError failed to load clusterprops subtree: no such object (7)\n", 3));
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onRequestError rescheduling for 30.000000 seconds later\n", 4));
    EXPECT_TRUE(helper->reloadScheduled());
    // The reload is still 0.1 seconds away, beyond the 0.002 tolerance, so no second load starts.
    runAt(129.9);
    EXPECT_EQ(manager.starts, 1);
    runAt(130.0);
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onEvent attempting to load clusterprops again\n", 4));
    EXPECT_EQ(manager.starts, 2);
    EXPECT_FALSE(helper->reloadScheduled());
    manager.current->complete(&props);
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.25}));
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(ClusterPropTest, TwoFailuresBeforeTheReloadScheduleOneReload)
{
    TestLogCapture capture;
    makeUnadapted();
    // Kept so that a failure can be reported straight to the helper after its request has already
    // ended.
    PixRequester* face = manager.lastRequester;
    ASSERT_NE(face, nullptr);
    manager.current->fail(1, u"first");
    ASSERT_TRUE(helper->reloadScheduled());
    // A second failure reported while the reload waits.
    face->onRequestError(2, u"second");
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onRequestError already scheduled reload event\n", 4));
    runAt(130.0);
    EXPECT_EQ(manager.starts, 2);
    EXPECT_TRUE(queue->isEmpty());
    // Goes well past the first reload to show that the second failure did not queue a later one.
    runAt(200.0);
    EXPECT_EQ(manager.starts, 2);
}

TEST_F(ClusterPropTest, DestroyingCancelsTheLoadInProgressOrTheReload)
{
    make();
    delete helper;
    helper = nullptr;
    EXPECT_EQ(manager.cancels, 1);

    make();
    manager.current->fail(2, u"down");
    EXPECT_FALSE(queue->isEmpty());
    delete helper;
    helper = nullptr;
    // A cancelled event can stay in the tree for a while, but isEmpty discards cancelled roots
    // before answering, so this holds once no live event is left.
    EXPECT_TRUE(queue->isEmpty());
    // Neither load delivered the subtree, so there is nothing to give back.
    EXPECT_EQ(props.releases, 0);
}

}  // namespace
