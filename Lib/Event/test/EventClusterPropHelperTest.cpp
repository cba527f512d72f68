// The cluster-property helper against a fake oid property manager.
#include "Causality/PixCausality.h"
#include "EventApi/EventClusterPropHelper.h"
#include "EventApi/PoEventScheduler.h"
#include "EventTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class FakeNode final : public PixOidpropNode
{
public:
    void release() override { ++releases; }
    PixOidpropNode* subtreeNode() override { return subtree; }
    void addWatcher(PixOidpropNodeWatcher* watcher) override { watchers.push_back(watcher); }
    void value(StringId* out) override { *out = value_; }
    PixOidpropNode* descendant(const StringId& path) override
    {
        auto it = children.find(std::u16string(path.chars()));
        return it == children.end() ? nullptr : it->second;
    }
    void setValue(const StringId& value) override { value_ = value; }
    u32 numChildren() override { return static_cast<u32>(children.size()); }
    PixOidpropNode* nthChild(u32, StringId*) override { return nullptr; }

    // Changes the value and tells the watchers of notify.
    void setValue(const WChar* text, FakeNode* notify)
    {
        value_ = StringId(text);
        for (PixOidpropNodeWatcher* w : notify->watchers)
            w->onNodeValueChanged(notify, StringId(u"depreciation"), value_);
    }

    FakeNode* subtree = nullptr;
    std::map<std::u16string, FakeNode*> children;
    std::vector<PixOidpropNodeWatcher*> watchers;
    StringId value_;
    int releases = 0;
};

class FakeManager;

// A subtree request the test finishes by hand; it frees itself when it reports or is cancelled.
class FakeRequest final : public PixTaskRequest
{
public:
    FakeRequest(FakeManager* owner, PixOidpropNode** out) : owner_(owner), out_(out) {}
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* r) override;
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"FakeSubtreeRequest");
        return buffer.text();
    }
    void complete(PixOidpropNode* node);
    void fail(int code, const WChar* text);

private:
    FakeManager* owner_;
    PixOidpropNode** out_;
    PixRequester* requester_ = nullptr;
};

class FakeManager final : public PixOidpropManager
{
public:
    PixTaskRequest* subtreeRequest(u64 oid, const StringId& subtreeName, const StringId& second,
                                   PixOidpropNode** out) override
    {
        oids.push_back(oid);
        names.push_back(subtreeName.chars());
        EXPECT_TRUE(second.isNull());
        current = new FakeRequest(this, out);
        return current;
    }

    FakeRequest* current = nullptr;  // the request made last, while it lives
    PixRequester* lastRequester = nullptr;
    std::vector<u64> oids;
    std::vector<std::u16string> names;
    int starts = 0;
    int cancels = 0;
};

void FakeRequest::setRequester(PixRequester* r)
{
    requester_ = r;
    owner_->lastRequester = r;
}
void FakeRequest::startRequest()
{
    ++owner_->starts;
}
void FakeRequest::cancelRequest()
{
    ++owner_->cancels;
    owner_->current = nullptr;
    delete this;
}
void FakeRequest::complete(PixOidpropNode* node)
{
    *out_ = node;
    owner_->current = nullptr;
    PixRequester* r = requester_;
    delete this;
    r->onRequestComplete();
}
void FakeRequest::fail(int code, const WChar* text)
{
    owner_->current = nullptr;
    PixRequester* r = requester_;
    delete this;
    r->onRequestError(code, text);
}

// The scheduler's queue, with every depreciation it is given recorded.
class RecordingQueue final : public PiEventQueue
{
public:
    explicit RecordingQueue(PiEventQueue* inner) : inner_(inner) {}
    PiTimeClock* timeClock() override { return inner_->timeClock(); }
    void setIdleTimeDepreciation(double d) override
    {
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
        scheduler->setCapacity(8);
        queue = std::make_unique<RecordingQueue>(scheduler->eventQueue());
        clock.setTime(100.0);
        root.subtree = &props;
        props.children[u"load/depreciation"] = &depreciation;
        causalities = NewCausalityFactory(u"test", CausalityCompleteModePermissive, &causalityScheduler, &report);
        SetGlobalCausalityScheduler(causalityScheduler);
    }
    void TearDown() override
    {
        delete helper;
        scheduler->deleteMe();
        SetGlobalCausalityScheduler(nullptr);
        causalities->deleteMe();
    }

    void make() { helper = NewEventClusterPropHelper(causalities, &manager, queue.get()); }
    // Loads reach the manager with the helper's own requester face.
    void makeUnadapted() { helper = NewEventClusterPropHelper(nullptr, &manager, queue.get()); }
    void runAt(double time)
    {
        clock.setTime(time);
        scheduler->runDueEvents();
    }

    FakeClock clock;
    PoEventScheduler* scheduler = nullptr;
    std::unique_ptr<RecordingQueue> queue;
    FakeManager manager;
    FakeNode root, props, depreciation;
    EventClusterPropHelper* helper = nullptr;
    PixCausalityFactory* causalities = nullptr;
    PixCausalityScheduler* causalityScheduler = nullptr;
    PixCausalityReport* report = nullptr;
};

TEST_F(ClusterPropTest, LoadsTheDepreciationAndFollowsItsChanges)
{
    TestLogCapture capture;
    depreciation.setValue(u"0.01", &root);
    make();
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::EventClusterPropHelper starting request to load clusterprops\n", 4));
    EXPECT_EQ(manager.oids, (std::vector<u64>{9001}));
    EXPECT_EQ(manager.names, (std::vector<std::u16string>{u"/p_props"}));
    EXPECT_EQ(manager.starts, 1);
    EXPECT_TRUE(helper->loading());

    manager.current->complete(&root);
    EXPECT_FALSE(helper->loading());
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.01}));
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onNodeValueChanged: setting load depreciation to 0.010000\n", 5));
    ASSERT_EQ(root.watchers.size(), 1u);

    depreciation.setValue(u"0.02", &root);
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.01, 0.02}));
    EXPECT_TRUE(queue->isEmpty());

    delete helper;
    helper = nullptr;
    EXPECT_EQ(root.releases, 1);
    EXPECT_EQ(manager.cancels, 0);
}

TEST_F(ClusterPropTest, MissingPiecesLeaveTheDepreciationAlone)
{
    TestLogCapture capture;
    make();
    // The value is not set yet.
    manager.current->complete(&root);
    EXPECT_TRUE(queue->depreciations.empty());

    props.children.clear();
    depreciation.setValue(u"0.5", &root);
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onNodeValueChanged: no load depreciation subtree node found\n", 5));
    root.subtree = nullptr;
    depreciation.setValue(u"0.5", &root);
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onNodeValueChanged: no clusterprops subtree node found\n", 5));
    EXPECT_TRUE(queue->depreciations.empty());
}

TEST_F(ClusterPropTest, FailedLoadIsRetriedThirtySecondsLater)
{
    TestLogCapture capture;
    depreciation.setValue(u"0.25", &root);
    make();
    manager.current->fail(7, u"no such object");
    EXPECT_TRUE(capture.has(
        u"EventClusterPropHelper::onRequestError failed to load clusterprops subtree: no such object (7)\n", 3));
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onRequestError rescheduling for 30.000000 seconds later\n", 4));
    EXPECT_TRUE(helper->reloadScheduled());
    runAt(129.9);
    EXPECT_EQ(manager.starts, 1);
    runAt(130.0);
    EXPECT_TRUE(capture.has(u"EventClusterPropHelper::onEvent attempting to load clusterprops again\n", 4));
    EXPECT_EQ(manager.starts, 2);
    EXPECT_FALSE(helper->reloadScheduled());
    manager.current->complete(&root);
    EXPECT_EQ(queue->depreciations, (std::vector<double>{0.25}));
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(ClusterPropTest, TwoFailuresBeforeTheReloadScheduleOneReload)
{
    TestLogCapture capture;
    makeUnadapted();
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
    EXPECT_TRUE(queue->isEmpty());
    EXPECT_EQ(root.releases, 0);
}

}  // namespace
