#include "Counters/PoxCausalityCounters.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "MemFileSystem.h"
#include "Platform/Platform.h"
#include "VirtualQueue.h"
#include "FakeOidpropNode.h"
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

TEST_F(CountersTest, ClusterPropertySwitchesCountersAndRetries)
{
    VirtualQueue vq;
    FakeOidpropManager props;
    FakeOidpropSubtree& clusterProps = props.subtree(9001, u"/p_props");
    props.failing.insert(u"/p_props");
    counters->setEnabled(false);
    PixDisposable* watch = NewCountersClusterprops(counters, &props, factory, vq.queue());
    EXPECT_EQ(props.starts, 1);
    const std::vector<std::pair<u64, std::u16string>> opened{{9001, u"/p_props"}};
    EXPECT_EQ(props.opened, opened);
    vq.advance(1.0);
    EXPECT_EQ(props.starts, 1);
    props.failing.clear();
    clusterProps.change(u"perf/counters/enabled", u"1");
    vq.advance(0.11);
    EXPECT_EQ(props.starts, 2);  // retried 1.1 s after the failure
    inCausality(u"c", [&] { counters->setContext(u"on"); });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "on\n");

    clusterProps.change(u"perf/counters/enabled", u"0");
    inCausality(u"c", [&] { counters->setContext(u"off"); });
    EXPECT_EQ(fs.fileBytes(u"/counters.txt"), "on\n");

    // The subtree goes: loaded again after the retry delay.
    clusterProps.goAway();
    vq.advance(1.2);
    EXPECT_EQ(props.starts, 3);
    watch->deleteMe();
    EXPECT_EQ(clusterProps.releases, 1) << "the second load's subtree is given back";
}

}  // namespace
