#include "Counters/PoxCausalityCounters.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "MemFileSystem.h"
#include "Platform/Platform.h"
#include "VirtualQueue.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class CountersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        previous_ = GetGlobalCausalityScheduler();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
        counters = NewCausalityCounters(factory, &fs, u"/counters.txt");
        counters->setEnabled(true);
    }
    void TearDown() override
    {
        SetGlobalCausalityScheduler(previous_);
        factory->deleteMe();
        counters->deleteMe();
    }
    // Runs body inside a new causality, then completes it.
    void inCausality(const WChar* name, const std::function<void()>& body)
    {
        PixCausality* causality = factory->newCausality(name, CausalityCompleteModePermissive);
        PixCausalityRef* ref = causality->ref(u"test");
        {
            ResumeCausality in(ref);
            body();
        }
        {
            CompleteCausality scope(ref);
            PixTaskRequest* done = causality->complete(NewNullCausalityChannel());
            if (done != nullptr) {
                done->setRequester(PixRequester::null());
                done->startRequest();
            }
        }
        scheduler->reapCompleted();
    }

    MemFileSystem fs;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCounters* counters = nullptr;

private:
    PixCausalityScheduler* previous_ = nullptr;
};

TEST_F(CountersTest, ReportLineWithCountersAndAmbientValues)
{
    counters->setAmbient(StringId(u"users"), 12);
    inCausality(u"c1", [&] {
        counters->add(u"ignored", 1);  // before a context: not counted
        counters->setContext(u"x");
        counters->appendContext(u"y");
        counters->add(u"Queries", 1);
        counters->add(u"Queries", 1);
        counters->addDouble(u"Seconds", 0.5);
    });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "x/y\tQueries\t2\tSeconds\t0.500000\tambient/users\t12\n");
}

TEST_F(CountersTest, DisabledCountersSetNoContext)
{
    counters->setEnabled(false);
    inCausality(u"c1", [&] {
        counters->setContext(u"x");
        counters->add(u"n", 1);
    });
    EXPECT_FALSE(fs.hasFile(u"/counters.txt"));
}

TEST_F(CountersTest, ForkShiftsTheParentContexts)
{
    inCausality(u"parent", [&] {
        counters->setContext(u"r");
        counters->setParentContextIfUnset(u"t");
        LocalCausalityChannel channel;
        PixCausalityFork* fork = factory->fork(&channel, 1, u"child");
        PixCausality* child = factory->newCausalityFromChannel(&channel, u"child", CausalityCompleteModePermissive);
        PixCausalityRef* ref = child->ref(u"child");
        {
            ResumeCausality in(ref);
            counters->add(u"n", 3);
        }
        {
            CompleteCausality scope(ref);
            PixTaskRequest* done = child->complete(NewNullCausalityChannel());
            if (done != nullptr) {
                done->setRequester(PixRequester::null());
                done->startRequest();
            }
        }
        fork->complete(nullptr);
    });
    // The child's line first: context r, parents r and t.
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "r.r.t\tn\t3\nr.t\tchild/r\t1\n");
}

TEST_F(CountersTest, ParentCountsChildrenByTheirContext)
{
    inCausality(u"parent", [&] {
        LocalCausalityChannel before;
        factory->fork(&before, 1, u"early")->abandon();  // no context yet: not counted
        counters->setContext(u"r");
        for (int i = 0; i < 2; ++i) {
            LocalCausalityChannel channel;
            factory->fork(&channel, 1, u"child")->abandon();
        }
        counters->appendContext(u"s");
        LocalCausalityChannel channel;
        factory->fork(&channel, 1, u"child")->complete(nullptr);
    });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "r/s\tchild/r\t2\tchild/r/s\t1\n");
}

struct Inner final : PixTaskRequest
{
    void startRequest() override
    {
        ++starts;
        if (onStart)
            onStart();
    }
    void cancelRequest() override { ++cancels; }
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& b) override
    {
        b.sprintf(u"inner");
        return b.text();
    }
    PixRequester* requester = nullptr;
    int starts = 0;
    int cancels = 0;
    std::function<void()> onStart;
};

TEST_F(CountersTest, AdaptersSetTheContextAndCountCompletions)
{
    PixTaskRequestAdapter* context = NewSetCountersContextTaskRequestAdapter(counters, StringId(u"/y"));
    PixTaskRequestAdapter* increment = NewIncrementCountersTaskRequestAdapter(counters, StringId(u"done"));
    inCausality(u"c", [&] {
        counters->setContext(u"x");
        Inner inner;
        PixTaskRequest* a = increment->adaptTaskRequest(context->adaptTaskRequest(&inner));
        Name name;
        EXPECT_EQ(std::u16string(a->name(name)),
                  u"inner.SetCountersContextTaskRequestAdapter.IncrementCountersAdapter");
        a->setRequester(PixRequester::null());
        a->startRequest();
        inner.requester->onRequestComplete();
    });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "x/y\tdone\t1\n");
    context->deleteMe();
    increment->deleteMe();
}

// Object properties of the cluster object, answered or failed by the test.
class FakeNode final : public PixOidpropNode
{
public:
    void release() override {}
    PixOidpropNode* subtreeNode() override { return this; }
    void addWatcher(PixOidpropNodeWatcher* w) override { watcher = w; }
    void value(StringId* out) override { *out = StringId(text.c_str()); }
    PixOidpropNode* descendant(const StringId& path) override
    {
        return std::u16string(path.chars()) == u"perf/counters/enabled" && present ? this : nullptr;
    }
    void setValue(const StringId& value) override { text = value.chars(); }
    u32 numChildren() override { return 0; }
    PixOidpropNode* nthChild(u32, StringId*) override { return nullptr; }
    std::u16string text;
    bool present = true;
    PixOidpropNodeWatcher* watcher = nullptr;
};

class FakeOidprops final : public PixOidpropManager
{
public:
    class Load final : public PixTaskRequest
    {
    public:
        Load(FakeOidprops* m, PixOidpropNode** out) : m_(m), out_(out) {}
        void startRequest() override
        {
            ++m_->loads;
            FakeOidprops* m = m_;
            PixOidpropNode** out = out_;
            PixRequester* r = requester_;
            delete this;
            if (m->fail) {
                r->onRequestError(1, u"unavailable");
            } else {
                *out = &m->node;
                r->onRequestComplete();
            }
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester_ = r; }
        const WChar* name(Name& b) override
        {
            b.sprintf(u"load");
            return b.text();
        }

    private:
        FakeOidprops* m_;
        PixOidpropNode** out_;
        PixRequester* requester_ = nullptr;
    };
    PixTaskRequest* subtreeRequest(u64 oid, const StringId& name, const StringId&, PixOidpropNode** out) override
    {
        oids.push_back(oid);
        names.push_back(name.chars());
        return new Load(this, out);
    }
    FakeNode node;
    bool fail = false;
    int loads = 0;
    std::vector<u64> oids;
    std::vector<std::u16string> names;
};

TEST_F(CountersTest, ClusterPropertySwitchesCountersAndRetries)
{
    VirtualQueue vq;
    FakeOidprops props;
    props.fail = true;
    counters->setEnabled(false);
    PixDisposable* watch = NewCountersClusterprops(counters, &props, factory, vq.queue());
    EXPECT_EQ(props.loads, 1);
    EXPECT_EQ(props.oids[0], 9001u);
    EXPECT_EQ(props.names[0], u"/p_props");
    vq.advance(1.0);
    EXPECT_EQ(props.loads, 1);
    props.fail = false;
    props.node.text = u"1";
    vq.advance(0.11);
    EXPECT_EQ(props.loads, 2);  // retried 1.1 s after the failure
    inCausality(u"c", [&] { counters->setContext(u"on"); });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "on\n");

    props.node.text = u"0";
    props.node.watcher->onNodeValueChanged(&props.node, StringId(u"enabled"), StringId(u"0"));
    inCausality(u"c", [&] { counters->setContext(u"off"); });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "on\n");

    props.node.watcher->onNodeGoingAway(&props.node);
    vq.advance(1.2);
    EXPECT_EQ(props.loads, 3);
    watch->deleteMe();
}

}  // namespace
