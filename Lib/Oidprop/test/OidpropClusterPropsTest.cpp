// The cluster's switches read by their landed callers from the real database over the channel:
// the cluster-property helper ("load/depreciation") and the counters switch
// ("perf/counters/enabled") of "/p_props" of 9001, following the server's changes.
#include "OidpropChannelFixture.h"

#include "Causality/PixCausality.h"
#include "Counters/PixCounters.h"
#include "Counters/PoxCausalityCounters.h"
#include "EventApi/EventClusterPropHelper.h"
#include "ZamtaCore/PixDisposable.h"

namespace {

// The test's queue, with every depreciation it is given recorded.
class DepreciationQueue final : public PiEventQueue
{
public:
    // The inner queue is only borrowed and must outlive this wrapper.
    explicit DepreciationQueue(PiEventQueue* inner) : inner_(inner) {}
    PiTimeClock* timeClock() override { return inner_->timeClock(); }
    // Recorded and not passed on, so the inner queue keeps its own setting. The other calls are
    // forwarded, so events of the code under test run on the test's queue.
    void setIdleTimeDepreciation(double d) override { depreciations.push_back(d); }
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

class SwitchCounters final : public PixCounters
{
public:
    void setContext(const WChar*) override {}
    void appendContext(const WChar*) override {}
    void setParentContextIfUnset(const WChar*) override {}
    void addDouble(const WChar*, double) override {}
    void add(const WChar*, u64) override {}
    void setAmbient(const StringId&, u64) override {}
    // Keeps repeats as well, so the list shows how often the switch was applied and not just its
    // last state.
    void setEnabled(bool on) override { switches.push_back(on); }
    // Does nothing, because the test keeps this object on its stack.
    void deleteMe() override {}
    std::vector<bool> switches;
};

// Two independent readers of one subtree get their first values from the load and later ones from
// changes at the server, with no further requests.
TEST_F(OidpropChannelTest, ClusterHelperAndCountersSwitchFollowTheClusterProperties)
{
    server.fill(9001, u"/p_props", u"load/depreciation", u"0.02");
    server.fill(9001, u"/p_props", u"perf/counters/enabled", u"1");
    ClientSide& c = newClient(u"A");
    connect(c);
    DepreciationQueue queue(local.vq.queue());
    SwitchCounters counters;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* causalities =
        NewCausalityFactory(u"test", CausalityCompleteModePermissive, &scheduler, &report);
    // The global scheduler is set before the helper and the watch are made, and cleared before the
    // factory goes.
    SetGlobalCausalityScheduler(scheduler);
    EventClusterPropHelper* helper = NewEventClusterPropHelper(causalities, c.db->asOidpropManager(), &queue);
    PixDisposable* watch = NewCountersClusterprops(&counters, c.db->asOidpropManager(), causalities, &queue);
    // The readers complete separately, so the wait needs a first entry from both before the lists
    // are compared.
    ASSERT_TRUE(pollUntil([&] { return !queue.depreciations.empty() && !counters.switches.empty(); }));
    // The text "0.02" arrives as a number, and exactly once. The switch likewise turns "1" into
    // true.
    EXPECT_EQ(queue.depreciations, std::vector<double>{0.02});
    EXPECT_EQ(counters.switches, std::vector<bool>{true});
    // Both ask for the one subtree: one Subscribe.
    EXPECT_EQ(server.received, Strings{"1 9001 /p_props"});

    server.change(9001, u"/p_props", u"load/depreciation", u"0.05");
    server.change(9001, u"/p_props", u"perf/counters/enabled", u"0");
    // The load gave one entry. Two changes follow, so reaching three fits a switch that is applied
    // again on each change of the subtree, including load/depreciation. For that reason only the
    // last entry is compared.
    ASSERT_TRUE(pollUntil([&] { return counters.switches.size() >= 3; }));
    EXPECT_EQ(queue.depreciations.back(), 0.05);
    EXPECT_EQ(counters.switches.back(), false);

    // Both readers go before the factory, and before the local queue and counters they were given.
    delete helper;
    watch->deleteMe();
    SetGlobalCausalityScheduler(nullptr);
    causalities->deleteMe();
}

} // namespace
