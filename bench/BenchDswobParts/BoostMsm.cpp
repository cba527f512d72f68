// The Boost.MSM peer of the state machine benchmark: 1,000 machines with the states idle,
// turning (3 steps) and on, each toggled once in 30 steps and ticked every step. Built as C++17:
// this Boost.MSM does not compile as C++20.
#include <benchmark/benchmark.h>
#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/front/functor_row.hpp>
#include <boost/msm/front/state_machine_def.hpp>

#include <cstdint>
#include <vector>

namespace {

using s64 = std::int64_t;
// Times Boost.MSM event dispatch over a vector of machines in two benchmarks. LeverFront starts
// turning on a Toggle and counts Ticks down in its field left, which the states, actions and
// guards reach through the fsm argument. PairFront swaps between two empty states on each Flip.
// Both benchmarks call start() on every machine before its first event and count one item per
// machine and iteration.
constexpr int Objects = 1000;
constexpr int StepsPerToggle = 30;
constexpr s64 TurningSteps = 3;

namespace msm = boost::msm;
namespace mpl = boost::mpl;
using msm::front::none;
using msm::front::Row;

struct Toggle
{
};
struct Tick
{
};

struct LeverFront : msm::front::state_machine_def<LeverFront>
{
    struct Idle : msm::front::state<>
    {
    };
    struct Turning : msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.left = TurningSteps;
        }
    };
    struct On : msm::front::state<>
    {
    };
    using initial_state = Idle;

    struct CountDown
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&)
        {
            --fsm.left;
        }
    };
    struct Done
    {
        template <class Event, class Fsm, class Source, class Target>
        bool operator()(const Event&, Fsm& fsm, Source&, Target&)
        {
            return fsm.left <= 1;
        }
    };
    struct NotDone
    {
        template <class Event, class Fsm, class Source, class Target>
        bool operator()(const Event&, Fsm& fsm, Source&, Target&)
        {
            return fsm.left > 1;
        }
    };
    // The two Tick rows share a source, but their guards are exact opposites, so one of them fires
    // whatever order they are tried in. Entered with left = 3, the first two Ticks count to 2 and
    // 1, and the third moves to On. The CountDown row has no target, so on_entry does not run
    // again and reset left.
    struct transition_table : mpl::vector<Row<Idle, Toggle, Turning, none, none>, Row<Turning, Tick, On, none, Done>,
                                          Row<Turning, Tick, none, CountDown, NotDone>, Row<On, Toggle, Idle, none, none>>
    {
    };
    // A Tick in Idle or On matches no row and ends here; the inherited handler asserts, so the
    // empty override is needed.
    template <class Fsm, class Event>
    void no_transition(const Event&, Fsm&, int)
    {
    }

    s64 left = 0;
};
using LeverMachine = msm::back::state_machine<LeverFront>;

void BM_BoostMsm(benchmark::State& st)
{
    std::vector<LeverMachine> machines(Objects);
    for (LeverMachine& m : machines)
        m.start();
    s64 now = 5000;
    for (auto _ : st) {
        ++now;
        for (int i = 0; i < Objects; ++i) {
            // Spreads the toggles to 33 or 34 machines a step. The first step has now = 5001,
            // remainder 21, and toggles machines 21, 51, 81 and so on. The Tick below follows at
            // once, so it is already the first of the three.
            if (now % StepsPerToggle == i % StepsPerToggle)
                machines[i].process_event(Toggle{});
            machines[i].process_event(Tick{});
        }
        benchmark::DoNotOptimize(machines.data());
    }
    st.SetItemsProcessed(st.iterations() * Objects);
}
BENCHMARK(BM_BoostMsm);

// 256 machines of two states, each taking one transition with a no-op action per iteration: the
// ceiling the grab helper's step is held against.
struct Flip
{
};

struct NoOp
{
    template <class Event, class Fsm, class Source, class Target>
    void operator()(const Event&, Fsm&, Source&, Target&)
    {
    }
};

struct PairFront : msm::front::state_machine_def<PairFront>
{
    struct A : msm::front::state<>
    {
    };
    struct B : msm::front::state<>
    {
    };
    using initial_state = A;
    // Each state has a row for Flip, so an event always causes a transition and an even number of
    // iterations ends in the starting state.
    struct transition_table : mpl::vector<Row<A, Flip, B, NoOp, none>, Row<B, Flip, A, NoOp, none>>
    {
    };
    template <class Fsm, class Event>
    void no_transition(const Event&, Fsm&, int)
    {
    }
};
using PairMachine = msm::back::state_machine<PairFront>;

void BM_BoostMsmNoOpTransitions(benchmark::State& st)
{
    constexpr int Machines = 256;
    std::vector<PairMachine> machines(Machines);
    for (PairMachine& m : machines)
        m.start();
    for (auto _ : st) {
        for (PairMachine& m : machines)
            m.process_event(Flip{});
        benchmark::DoNotOptimize(machines.data());
    }
    st.SetItemsProcessed(st.iterations() * Machines);
}
BENCHMARK(BM_BoostMsmNoOpTransitions);

} // namespace
