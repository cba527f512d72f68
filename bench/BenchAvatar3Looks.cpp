// A source of truth's looks change for 100 avatars (the event decoded, its sender and spa checked,
// the looks members written and the state table flushed to the host), beside the floor: the same
// event decoded and the same members re-encoded with the generated record codecs alone.
#include "Av3/Avatar3.h"
#include "Av3/Avatar3LooksFace.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"

#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kAvatars = 100;
constexpr u64 kSpa = 0x77;

// The host's entry: the flushed members are counted and dropped.
class Host final : public StubDiraAdmin, public PiDobDaspSink
{
public:
    // The host entry is its own sink, so what an avatar flushes to its admin arrives in takeDasp
    // below.
    PiDobDaspSink* daspSink() override { return this; }
    // Returning true takes the buffer over, so it is deleted here; callers in this benchmark
    // delete a buffer only when a sink returns false.
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        ++members;
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    u64 members = 0;
};

// A sibling, two phenomorphs of the head and the upper body and a skin shade.
Avatar3Deve LooksEvent()
{
    Avatar3Deve e{};
    e.code = 127;
    Av3LooksDeve& b = e.looks;
    b.factCode = 61;
    b.numSibChanges = 1;
    b.sibChanges[0] = {1, 0.5f};
    b.numPhenoChanges = 2;
    b.phenoChanges[0] = {0, 3, -0.25f};
    b.phenoChanges[1] = {2, 1, 0.75f};
    b.numColorChanges = 5;
    // The array's length must match numColorChanges; each entry pairs a feature number with a zero
    // value.
    const u32 features[5] = {0, 1, 2, 12, 11};
    for (u32 i = 0; i < 5; ++i)
        b.colorChanges[i] = {features[i], {0}};
    b.factColorIndex = 3;
    // Must equal the spa doid that Sources gives every avatar, because the change is checked
    // against it.
    b.spaDoid = kSpa;
    return e;
}

// Copies the contents out and deletes the buffer, so a marshal result can be passed straight in;
// it must not be null.
std::vector<u8> Bytes(PoTbuf* t)
{
    std::vector<u8> bytes(t->length());
    t->copyData(0, bytes.data(), t->length());
    t->deleteMe(TBUF_HERE);
    return bytes;
}

// Makes a new buffer that the caller owns. Sinks and decoders use one up per event, while the
// encoded bytes are kept for the next.
PoTbuf* Buffer(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return t;
}

struct Sources
{
    Sources() : store(NewHashingEnvironment()), env(store->environment())
    {
        FidEnableFidsInThread();
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 100;
        for (int i = 0; i < kAvatars; ++i) {
            const u64 doid = 0x5000 + static_cast<u64>(i);
            // Held by pointer so that a host keeps its address as the vector grows; the admins map
            // stores that raw address.
            hosts.push_back(std::make_unique<Host>());
            host.admins[doid] = hosts.back().get();
            auto* a = static_cast<Avatar3*>(Avatar3Factory()->createDira());
            a->setEnvironment(env);
            a->setDoid(doid);
            // Code 50 is the skin header with the skeleton name, and 51 to 58 are the eight skins,
            // each with one texture name.
            for (u32 code = 50; code <= 58; ++code) {
                Avatar3Dasp r{};
                r.code = code;
                if (code == 50)
                    r.skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
                else
                    r.skin.numTextureNames = 1;
                // A null marshal result is skipped, and a buffer the sink refuses stays ours to
                // delete.
                if (PoTbuf* t = Avatar3DaspMarshal(r); t != nullptr && !a->daspSink()->takeDasp(t, 0, t->length()))
                    t->deleteMe(TBUF_HERE);
            }
            a->setRunMode(RunModeOperating);
            a->setDoid(doid);
            a->setDiraType(1);
            a->looks().setSpaDoid(kSpa);
            // Sends what the setup changed before any timing starts.
            a->flushState();
            avatars.push_back(a);
        }
        // Encoded once here, so the timed loops pay for copying and decoding the event but not for
        // building it.
        event = Bytes(Avatar3DeveMarshal(LooksEvent()));
    }
    // The avatars go first, while the environment, hosts and clock they were set up with still
    // exist. The script engine is deleted only if one was made, and the store goes last because
    // env comes from it.
    ~Sources()
    {
        for (Avatar3* a : avatars)
            delete a;
        if (MyFidScriptEngineIfExists(env) != nullptr)
            DeleteMyFidScriptEngine(env);
        DeleteDefaultScriptFactory(env);
        store->deleteMe();
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    StubDiraMan host;
    std::vector<std::unique_ptr<Host>> hosts;
    TestWobClock clock;
    std::vector<Avatar3*> avatars;
    std::vector<u8> event;
};

// The change with the avatar's log lines written as configured (the default writes them to the log
// file), or with its priorities 3 and up not written.
void LooksChange(benchmark::State& state, bool quiet)
{
    Sources s;
    // Set after Sources is built, so the setup still logs as configured. The setting outlives this
    // function, hence the reset at the end.
    if (quiet)
        for (int priority = 3; priority <= 12; ++priority)
            LogSetFacilityLevelSink(u"Avatar3", priority, LogSinkNull);
    for (auto _ : state)
        for (Avatar3* a : s.avatars) {
            // Copying the event into a new buffer is timed here and in the codecs benchmark alike,
            // so it cancels out of the comparison.
            PoTbuf* t = Buffer(s.event);
            if (!a->deveSink()->takeDeve(a->doid(), t, 0, t->length()))
                t->deleteMe(TBUF_HERE);
            // Flushing after each event keeps the encoding and sending of its members inside the
            // timed work.
            a->flushState();
        }
    u64 members = 0;
    for (const auto& h : s.hosts)
        members += h->members;
    state.counters["members/iteration"] = static_cast<double>(members) / static_cast<double>(state.iterations());
    if (quiet)
        LogResetAllFacilitiesToDefaults();
}

void BM_LooksChangeAtTheSourceOfTruth100(benchmark::State& state)
{
    LooksChange(state, false);
}
BENCHMARK(BM_LooksChangeAtTheSourceOfTruth100)->Unit(benchmark::kMicrosecond);

// Set against the run above, this shows how much of the change's time goes into log lines.
void BM_LooksChangeAtTheSourceOfTruth100QuietLog(benchmark::State& state)
{
    LooksChange(state, true);
}
BENCHMARK(BM_LooksChangeAtTheSourceOfTruth100QuietLog)->Unit(benchmark::kMicrosecond);

void BM_LooksCodecsAlone100(benchmark::State& state)
{
    Sources s;
    // The members the change sends: the header, the colour scheme and the two changed skins.
    std::vector<Avatar3Dasp> members;
    {
        const Avatar3DaspTable& t = s.avatars[0]->stateTable();
        Avatar3Dasp r{};
        r.code = 50;
        r.skinHeader = t.skinHeader;
        members.push_back(r);
        r = {};
        r.code = 39;
        r.colorScheme = t.colorScheme;
        members.push_back(r);
        // These are the skins named by the event's two phenomorph changes, giving codes 51 and 53.
        for (u32 skin : {0u, 2u}) {
            r = {};
            r.code = 51 + skin;
            r.skin = t.skin[skin];
            members.push_back(r);
        }
    }
    u64 sent = 0;
    for (auto _ : state)
        for (int i = 0; i < kAvatars; ++i) {
            PoTbuf* t = Buffer(s.event);
            Avatar3Deve e{};
            unsigned used = 0;
            // Keeps the compiler from discarding the decoding, whose result is otherwise unused.
            benchmark::DoNotOptimize(Avatar3DeveDemarshal(t, 0, t->length(), &e, &used));
            t->deleteMe(TBUF_HERE);
            for (const Avatar3Dasp& m : members)
                if (PoTbuf* out = Avatar3DaspMarshal(m)) {
                    ++sent;
                    out->deleteMe(TBUF_HERE);
                }
        }
    // With four members for each of 100 avatars, this is 400 when every marshal yields a buffer.
    state.counters["members/iteration"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LooksCodecsAlone100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
