// The brain part's sensing: 64 animated objects, each refreshing its lists of nearby humanoids,
// animals and sensible objects (radius 5) among 500 presences held in the world's presence
// database, beside a brute-force loop that sorts the same presences by the same rules (the floor:
// every presence's distance and faces, no index).
#include "Animob/AnimobBrain1.h"
#include "Av3/PixHumanoid.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixAnimal.h"
#include "Roviv/RovivStateManImpl.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int Animobs = 64;
constexpr int Presences = 500;
// Used by the plain query and the brute-force loop only. The brain is not passed a radius, so this
// has to equal the one it uses for the comparison to hold.
constexpr double Radius = 5.0;

// A presence of 0.3 m that is a humanoid, an animal or a sensible object.
struct Presence final : PiWobPresence, PixHumanoid, PixAnimal, PixAnimobSensible
{
    // kind picks the single face a presence shows. Each static_cast matters: the bases lie at
    // different addresses inside the object, and the caller casts the void pointer straight back
    // to the type it asked for.
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (kind == 0 && InterfaceQueryMatches<PixHumanoid>(name, index))
            return static_cast<PixHumanoid*>(this);
        if (kind == 1 && InterfaceQueryMatches<PixAnimal>(name, index))
            return static_cast<PixAnimal*>(this);
        if (kind == 2 && InterfaceQueryMatches<PixAnimobSensible>(name, index))
            return static_cast<PixAnimobSensible*>(this);
        return nullptr;
    }
    u64 presenceDoid() override { return doid; }
    u64 presenceCurrentStep() override { return 100; }
    Triple presencePosition() override { return position; }
    const Av3SkeletonDescription* skeletonDescription() override { return nullptr; }
    void* humanoidQueryInterface(const StringId&, s32) override { return nullptr; }
    // Must not be 0, since the brute-force loop passes over animals of kind 0; the same goes for
    // sensibleKind.
    u32 animalKind() override { return 3; }
    u32 sensibleKind() override { return 1; }
    double sensibleValue() override { return 0.3; }
    bool sensiblePositionAt(u64, Triple* p) override
    {
        *p = position;
        return true;
    }
    u64 doid = 0;
    int kind = 0;
    Triple position;
    double radius = 0.3;
    // Handle from addPresence, needed to update the presence and to remove it again.
    WobPresenceNode* node = nullptr;
};

// Root that reports step 0, no open call context, no grab and no danimands, so a brain has only
// sensing to do.
struct Context final : PixAnimobComponentRoot
{
    bool callContext(u32*, s64*) override { return false; }
    void pushCallContext(const char*, u32, s64) override {}
    void popCallContext() override {}
    s64 currentStep() override { return 0; }
    void loadOwnState(s64) override {}
    u32 grabStatus(s64) override { return 0; }
    bool hasDanimands(s64) override { return false; }
    u32 danimandsFor(u32, s64, AnimobDanimandItem*, u32) override { return 0; }
};

// The brain's view of its object: own is the centre it senses from and directory is where it
// looks. Both must be set before the first sensing.
struct World final : PixAnimobBrainWorld
{
    PixAnimobProductBrain* newProductBrain() override { return nullptr; }
    bool rootReady() override { return true; }
    bool rootActive() override { return true; }
    s64 rootCurrentStep() override { return 0; }
    u32 rootStepValue(s64) override { return 0; }
    bool heldAt(s64) override { return false; }
    Triple massPosition() override { return own; }
    FastOri massOrientation() override { return FastOri::identity(); }
    WobClock* clock() override { return nullptr; }
    PixWobPresenceDirectory* presenceDirectory() override { return directory; }
    bool sendDanim(const AnimobBrain1Danim&) override { return false; }
    PixAnimalFocusControl* focus() override { return nullptr; }
    PixAnimalSimRoot* services() override { return nullptr; }
    Triple own;
    PixWobPresenceDirectory* directory = nullptr;
};

// 500 presences over a square of 60 m (about 7 within 5 m of a point), and 64 animobs among them.
struct Scene
{
    Scene() : db(NewWorldPresenceDatabase())
    {
        // The fixed seed gives all three benchmarks the same layout, so their times and counts can
        // be compared.
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> unit(0.0, 60.0);
        directory = db->wobPresenceDirectory();
        // Sized once before the loop because the directory is given pointers to the elements;
        // growing the vector later would leave those dangling.
        presences.resize(Presences);
        for (int i = 0; i < Presences; ++i)
        {
            Presence& p = presences[i];
            // Presences get 1000 to 1499 and the brains 1 to 64, so the two ranges never meet.
            p.doid = 1000 + static_cast<u64>(i);
            // Spreads the kinds evenly: 167 humanoids, 167 animals and 166 sensible objects.
            p.kind = i % 3;
            p.position = Triple(unit(rng), 0.0, unit(rng));
            p.node = directory->addPresence(&p);
            // Gives the directory the position and radius its sphere queries work from.
            directory->updatePresence(p.node, p.position, p.radius);
        }
        for (int i = 0; i < Animobs; ++i)
        {
            // Held by unique_ptr, so each World keeps its address as the vector grows; the brain
            // built below holds a raw pointer to it.
            worlds.push_back(std::make_unique<World>());
            worlds.back()->own = Triple(unit(rng), 0.0, unit(rng));
            worlds.back()->directory = directory;
            brains.push_back(std::make_unique<AnimobBrain1>(&context, worlds.back().get()));
            brains.back()->setDoid(static_cast<u64>(i) + 1);
        }
    }
    // Takes things down in reverse: the brains, which use the directory, then the presences
    // through their nodes, and last the database the directory came from.
    ~Scene()
    {
        brains.clear();
        for (Presence& p : presences)
            directory->removePresence(p.node);
        db->deleteMe();
    }
    PoxWorldPresenceDatabase* db;
    PixWobPresenceDirectory* directory;
    std::vector<Presence> presences;
    Context context;
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<std::unique_ptr<AnimobBrain1>> brains;
};

// Building the scene is outside the timed loop; one iteration is one sensing by each of the 64
// brains.
void BM_BrainSensing(benchmark::State& state)
{
    Scene scene;
    s64 step = 100;
    u64 found = 0;
    for (auto _ : state)
    {
        // Moves on by a whole sensing interval, so every brain's lists are due for a refresh in
        // each iteration.
        step += AnimobBrainSensingInterval;
        for (auto& brain : scene.brains)
        {
            const AnimobSensing& s = brain->nearbyObjects(step);
            found += s.humanoidCount + s.animalCount + s.sensibleCount;
        }
    }
    benchmark::DoNotOptimize(found);
    // Mean number of list entries per iteration over all 64 brains. The brute-force loop reports
    // the same counter, so a gap between the two shows that the lists differ.
    state.counters["sensed"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BrainSensing);

// The database's part of it: the 64 sphere queries read to the end, nothing sorted.
void BM_DirectoryQueriesOnly(benchmark::State& state)
{
    Scene scene;
    u64 found = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < Animobs; ++b)
        {
            PixWobPresenceIterator* it = scene.directory->presencesInSphere(scene.worlds[b]->own, Radius);
            // Counts every presence the query yields, with no limit of three per list, so this
            // total is not comparable with the sensed counter.
            while (it->nextPresence())
                ++found;
            // Each query hands out an iterator that has to be given back, also once it has run to
            // its end.
            it->releaseIterator();
        }
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_DirectoryQueriesOnly);

// The same lists by a loop over every presence: its distance, then its faces.
void BM_BruteForceLoop(benchmark::State& state)
{
    Scene scene;
    // The interface names are fetched before the loop, so that looking them up is not timed.
    const StringId& humanoid = InterfaceStringId<PixHumanoid>();
    const StringId& animal = InterfaceStringId<PixAnimal>();
    const StringId& sensible = InterfaceStringId<PixAnimobSensible>();
    u64 found = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < Animobs; ++b)
        {
            const Triple c = scene.worlds[b]->own;
            AnimobSensing s;
            for (Presence& p : scene.presences)
            {
                const double dx = p.position.x() - c.x(), dy = p.position.y() - c.y(), dz = p.position.z() - c.z();
                // A presence counts as soon as its own sphere reaches into the radius: 5 + 0.3 =
                // 5.3 m. One at 5.2 m is in (27.04 < 28.09), while one at exactly 5.3 m is out.
                // Comparing squares avoids the root.
                const double reach = Radius + p.radius;
                if (dx * dx + dy * dy + dz * dz >= reach * reach)
                    continue;
                PiWobPresence* q = &p;
                // A presence enters one list at most. A full list is not asked for again: a fourth
                // humanoid fails the count test and is then tried as an animal and as a sensible
                // object, where it shows no face. Each list keeps the first three met in array
                // order, not the nearest three.
                if (s.humanoidCount < 3 && q->presenceQueryInterface(humanoid, 0))
                    s.humanoids[s.humanoidCount++] = q->presenceDoid();
                else if (auto* a = s.animalCount < 3 ? static_cast<PixAnimal*>(q->presenceQueryInterface(animal, 0))
                                                     : nullptr;
                         a && a->animalKind() != 0)
                    s.animals[s.animalCount++] = AnimobSensedAnimal{q->presenceDoid(), a->animalKind()};
                else if (auto* o = s.sensibleCount < 3
                                       ? static_cast<PixAnimobSensible*>(q->presenceQueryInterface(sensible, 0))
                                       : nullptr;
                         o && o->sensibleKind() != 0)
                {
                    // Fills the next free slot but counts it only once a position is known;
                    // otherwise the next sensible object overwrites it. The count test above keeps
                    // the index below 3.
                    AnimobSensedObject& e = s.sensibles[s.sensibleCount];
                    e = AnimobSensedObject{q->presenceDoid(), o->sensibleKind(), o->sensibleValue(), Triple(0, 0, 0)};
                    if (o->sensiblePositionAt(q->presenceCurrentStep(), &e.position))
                        ++s.sensibleCount;
                }
                // Nothing more can be added once all three lists are full, so the remaining
                // presences are skipped.
                if (s.humanoidCount == 3 && s.animalCount == 3 && s.sensibleCount == 3)
                    break;
            }
            found += s.humanoidCount + s.animalCount + s.sensibleCount;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["sensed"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BruteForceLoop);

} // namespace

BENCHMARK_MAIN();
