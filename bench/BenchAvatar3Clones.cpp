// The step of 200 avatar clones standing idle on a floor, each with the skin header its source sends
// (no controllers: the controls' tunnel, the brain and the walking physics of the body's ball), beside the same number of bare brain steps over
// the same physics (the brain and its ball in a physics root, stepped directly).
#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivSimpleObject.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"

#include "Av3BrainRig.h"
#include "RovivTestTesters.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kAvatars = 200;
// A host that is not this process's: every avatar is a clone.
constexpr u64 OtherHost = 0x0200007Full | (7777ull << 32);

struct Clones
{
    Clones() : store(NewHashingEnvironment()), env(store->environment())
    {
        FidEnableFidsInThread();
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.bounce = 0.0;
        directory.shapes = {&floor};
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        SetWobPresenceDirectory(env, &directory);
        env->setIntegerVariable(GetStringId(u"localHostAddr"), 0x0100007Full | (7777ull << 32));
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        for (int i = 0; i < kAvatars; ++i) {
            auto* a = static_cast<Avatar3*>(Avatar3Factory()->createDira());
            a->setEnvironment(env);
            a->setDoid(0x5000 + i);
            a->setDiraType(2);
            Av3BrainTuning tuning;
            tuning.runSpeedMax = 6.0;
            tuning.turningScale = 2.5;
            a->brain()->setUiTuning(AvatarUi1Tuning{}, tuning);
            a->setPilotMode(OtherHost, nullptr);
            // A clone has its looks from its source: a skin header naming its skeleton.
            Avatar3Dasp header{};
            header.code = 50;
            header.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
            if (PoTbuf* record = Avatar3DaspMarshal(header); record != nullptr &&
                !a->daspSink()->takeDasp(record, 0, record->length()))
                record->deleteMe(TBUF_HERE);
            // Two metres apart in a row: no two bodies touch.
            a->body()->setPosVel(clock.currentStepNumber, Triple(2.0 * i, 1.02, 20), Triple(0, 0, 0));
            a->setRunMode(RunModeOperating);
            avatars.push_back(a);
        }
        for (int i = 0; i < 30; ++i)
            step();
    }
    ~Clones()
    {
        for (Avatar3* a : avatars)
            delete a;
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }
    void step()
    {
        clock.advance();
        for (Avatar3* a : avatars)
            a->step();
    }
    // A clone's physics runs two steps into the state window (the rest comes from its source).
    int standing()
    {
        const s64 newest = clock.currentStepNumber + clock.stateWindowLow + 2;
        int n = 0;
        for (Avatar3* a : avatars) {
            Triple p, v;
            if (a->bodyAt(newest, &p, &v) && std::fabs(p.y() - 1.02) < 0.05)
                ++n;
        }
        return n;
    }

    RovivTestPlane floor;
    RovivTestDirectory directory;
    TestWobClock clock;
    PoxHashingEnvironment* store;
    PixEnvironment* env;
    std::vector<Avatar3*> avatars;
};

void BM_Avatar3Step200IdleClones(benchmark::State& state)
{
    Clones clones;
    for (auto _ : state)
        clones.step();
    state.counters["standing"] = clones.standing();
}
BENCHMARK(BM_Avatar3Step200IdleClones)->Unit(benchmark::kMicrosecond);

void BM_BareBrainStep200(benchmark::State& state)
{
    std::vector<std::unique_ptr<Av3BrainRig>> rigs;
    for (int i = 0; i < kAvatars; ++i)
        rigs.push_back(std::make_unique<Av3BrainRig>());
    for (int i = 0; i < 30; ++i)
        for (auto& rig : rigs)
            rig->tick();
    for (auto _ : state)
        for (auto& rig : rigs)
            rig->tick();
    int standing = 0;
    for (auto& rig : rigs)
        if (const RovivBallState* s = rig->ballAt(rig->now()); s != nullptr && std::fabs(s->position.y() - 1.02) < 0.05)
            ++standing;
    state.counters["standing"] = standing;
}
BENCHMARK(BM_BareBrainStep200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
