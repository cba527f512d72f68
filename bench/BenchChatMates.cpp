// One regrouping step of the chat-mate grouping over 200 tracked avatars standing in 40 clusters
// of five (pairs within 5 units, groups merged, ids kept stable), beside Boost.Graph: the same
// pair test builds the proximity graph and connected_components labels its components.
#include "Acc/AccAvatarTracker1.h"
#include "Acc/AccChatMateManager1.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "TrackedTestAvatar.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>

#include <memory>
#include <vector>

namespace {

// Times one grouping step against a graph search that must find the same clusters. Both sides take
// their positions from one function, and each checks its result after the loop, five members in a
// group on one side and 40 components on the other, so a fast but wrong run is reported as an
// error.
constexpr int kAvatars = 200;

// Cluster c at (40 c, 0, 0); its five members 1.5 apart along z.
Triple PositionOf(int i)
{
    // Integer division picks the cluster and the remainder the member: avatar 7 stands at (40, 0,
    // 3). The first and last members of a cluster are 6 apart, beyond the pair distance of 5, so a
    // cluster is whole only when groups are merged through the members between them.
    return Triple(40.0 * (i / 5), 0.0, 1.5 * (i % 5));
}

void BM_ChatMateStep(benchmark::State& state)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxAccAvatarTracker1* tracker = NewAccAvatarTracker1();
    tracker->setEnvironment(env->environment());
    tracker->setRunMode(RunModeOperating);
    PoxAccChatMateManager1* mates = NewAccChatMateManager1();
    mates->setMaxAvatars(kAvatars);
    mates->setEnvironment(env->environment());
    mates->setRunMode(RunModeOperating);
    std::vector<std::unique_ptr<TrackedTestAvatar>> avatars;
    for (int i = 0; i < kAvatars; ++i) {
        avatars.push_back(std::make_unique<TrackedTestAvatar>(1000 + i));
        tracker->accAvatarTracker()->addAvatar(avatars.back().get());
        for (int k = 0; k < 2; ++k)
            tracker->accAvatarTracker()->setAvatarBodyInfo(1000 + i, PositionOf(i), FastOri::identity());
    }
    // The first grouping is done untimed, so the loop measures steps over clusters that already
    // exist and do not move.
    mates->step();
    for (auto _ : state) {
        mates->step();
        benchmark::DoNotOptimize(mates->chatMates()->numAvatarsInChatGroup(1000));
    }
    if (mates->chatMates()->numAvatarsInChatGroup(1000) != 5)
        state.SkipWithError("wrong groups");
    // The environment goes last because the other two were given it; the avatars outlive the
    // tracker, as their vector is destroyed on return.
    mates->deleteMe();
    tracker->deleteMe();
    env->deleteMe();
}
BENCHMARK(BM_ChatMateStep);

void BM_BoostConnectedComponents(benchmark::State& state)
{
    std::vector<Triple> positions;
    for (int i = 0; i < kAvatars; ++i)
        positions.push_back(PositionOf(i));
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    std::vector<int> component(kAvatars);
    int count = 0;
    for (auto _ : state) {
        // The graph is rebuilt in each iteration, so the 19,900 pair tests are timed along with
        // the labelling.
        Graph g(kAvatars);
        for (int a = 0; a < kAvatars; ++a)
            for (int b = a + 1; b < kAvatars; ++b)
                if (Triple::distanceSquared(positions[static_cast<size_t>(a)], positions[static_cast<size_t>(b)]) < 25.0)
                    boost::add_edge(static_cast<size_t>(a), static_cast<size_t>(b), g);
        count = boost::connected_components(g, component.data());
        benchmark::DoNotOptimize(count);
    }
    if (count != kAvatars / 5)
        state.SkipWithError("wrong components");
}
BENCHMARK(BM_BoostConnectedComponents);

} // namespace

BENCHMARK_MAIN();
