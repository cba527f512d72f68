// The dog's mind, timed beside floors that do the least the same work needs:
// - one simulation step of 100 dogs (messages none, idle and wandering modes, the hashed random
//   sequence, steering on flat ground) beside a plain loop that evaluates the same mode switch,
//   moods, timers and draws on flat arrays for every mode they reach, without steering;
// - the voice-command parser over a mix of heard lines beside std::unordered_map<std::u16string,
//   int> lookups of the lower-cased line.
#include "Dog/DogSimulator.h"
#include "Dog/DogVoiceCommand.h"
#include "Marshal/PixMarshaller.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The mixer keeps no state: the same a, b and c give the same number again, so a dog's draws
// depend only on its seed, its step and the draw index. The products wrap modulo 2^64, which is
// well defined for an unsigned type. The constant added to b keeps that term at work when b is 0.
double HashUnit(u64 a, u64 b, u64 c)
{
    u64 z = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull ^ c * 0x94D049BB133111EBull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The shift keeps the top 20 bits, 0 to 1048575, and 1048576 is 2^20, so the result lies in
    // [0, 1) and never reaches 1. A test such as r() < 0.25 is true for the 262144 lowest values.
    return static_cast<double>(z >> 44) / 1048576.0;
}

// A dog on flat ground with no focus and no messages; controls are kept, not integrated.
class FlatHelper final : public PixDogSimHelper
{
public:
    // sharedState hands out the address of this member, so a helper must not move while a
    // simulator uses it.
    DogSimState state;
    u64 seed = 0;
    s64 step = 0;
    // Index of the next draw within the current step. The benchmark sets it back to 0 before each
    // step.
    u32 draws = 0;
    double turn = 0, forward = 0;
    Triple at = Triple(0.5, 0, 0.5);
    std::vector<u8> tuning;

    StringId appKeyStringId(const WChar*, const StringId& f) override { return f; }
    double appKeyDouble(const WChar*, double f) override { return f; }
    s32 appKeyInt(const WChar*, s32 f) override { return f; }
    void setLocomotionEnabled(bool) override {}
    void setObjectKind(u32) override {}
    void setPhysicsMode(u32) override {}
    void setPhysicsSubMode(u32) override {}
    // No format is kept, so the marshaller is disposed of at once, as in addEventFormat.
    void setStateFormat(PixMarshaller* m, const void*) override { m->deleteMe(); }
    void addEventFormat(u32, PixMarshaller* m) override { m->deleteMe(); }
    void setSimulatorTuning(const void* b, u32 n) override
    {
        // The bytes are copied, so simulatorTuning can return a pointer that does not depend on
        // the caller's block. That pointer holds until the next call here.
        tuning.assign(static_cast<const u8*>(b), static_cast<const u8*>(b) + n);
    }
    const void* simulatorTuning() override { return tuning.data(); }
    void setLocomotionTuning(u32, double) override {}
    DogAction* findAction(const StringId&) override { return nullptr; }
    void* sharedState() override { return &state; }
    u32 messageCount() override { return 0; }
    const DogMessage* message(u32) override { return nullptr; }
    u64 doghouseHolder() override { return 0; }
    u64 ownerDoid() override { return 0; }
    void setFocus(u64, u32, double) override {}
    u64 focusDoid(u32*) override { return 0; }
    bool hasFocusPosition() override { return false; }
    void focusPosition(Triple*) override {}
    void focusHeading(Triple*) override {}
    void focusOrientation(FastOri*) override {}
    double focusSpeed() override { return 0; }
    void position(Triple* out) override { *out = at; }
    void orientation(FastOri* out) override { out->setIdentity(); }
    Triple upAt(const Triple&) override { return Triple(0, 1, 0); }
    void setForward(double v, int) override { forward = v; }
    void setTurn(double v, int) override { turn = v; }
    void setSideways(double, int) override {}
    void jump(double) override {}
    double currentTurn() override { return turn; }
    bool blockingContact(Triple*) override { return false; }
    double drawHashedRandom() override { return HashUnit(seed, static_cast<u64>(step), draws++); }
    // Keyed by the caller's key instead of the step, and it leaves draws alone, so a call here
    // does not shift the sequence of drawHashedRandom. For seeds 1 to 100 the changed seed lies
    // far outside that range, so no dog gets another dog's sequence.
    double hashedRandom(u64 key, u32 index) override { return HashUnit(seed ^ 0xABCD, key, index); }
    void prepareAction(DogAction*, u64) override {}
    int actionPose(DogAction*, const Triple&, const FastOri&, Triple*, FastOri*) override { return 1; }
    void startAction(DogAction*, u64) override {}
    u64 actionActive(DogAction*) override { return 0; }
    void stopAction(DogAction*) override {}
};

constexpr int Dogs = 100;

void BM_DogSimulatorStep(benchmark::State& bench)
{
    // Sized once and never grown: the simulators are given &helpers[i], and a reallocation would
    // leave them with dangling pointers. Declared before dogs, the helpers are also destroyed
    // after the simulators that use them.
    std::vector<FlatHelper> helpers(Dogs);
    std::vector<std::unique_ptr<DogSimulator>> dogs;
    for (int i = 0; i < Dogs; ++i) {
        helpers[i].seed = static_cast<u64>(i) + 1;
        dogs.push_back(std::make_unique<DogSimulator>(&helpers[i]));
        dogs.back()->preinitialize();
        dogs.back()->initialize();
        // Mode and ticks are set after initialize, so the timed run starts from them whatever
        // initialize wrote. The ticks run from 0 to 693 (dog 99: 99 * 7), which keeps the dogs'
        // timers from all firing in the same step.
        helpers[i].state.mode = i % 2 ? DogModeWander : DogModeIdle;
        helpers[i].state.modeTicks = static_cast<u32>(i * 7);
    }
    for (auto _ : bench) {
        for (int i = 0; i < Dogs; ++i) {
            // A new step number with the draw index back at 0 gives fresh numbers in each step
            // that are the same in each run.
            ++helpers[i].step;
            helpers[i].draws = 0;
            dogs[i]->step();
        }
        benchmark::ClobberMemory();
    }
    // An item is one dog advanced by one step, as in BM_FlatModeSwitch, so the two rates compare
    // directly.
    bench.SetItemsProcessed(bench.iterations() * Dogs);
}
BENCHMARK(BM_DogSimulatorStep);

// The floor: the same timers, mode switch, moods and draws on flat arrays for every mode these dogs
// reach (no focus, no messages), without the steering: no position, orientation or control calls,
// but the wandering draw is still made.
struct FlatDogs
{
    // Parallel arrays with one entry per dog. A resume of 0 means that no mode has been
    // interrupted.
    std::vector<u32> mode, resume, ticks, mood, moodTicks;
};

// Drops any interrupted mode and restarts the timer, even when the new mode equals the old one.
// The target is passed by value, so back() can hand in resumeMode although it is cleared here.
void FlatSwitch(u32& mode, u32& resumeMode, u32& ticks, u32 to)
{
    mode = to, resumeMode = 0, ticks = 0;
}

void FlatInterrupt(u32& mode, u32& resumeMode, u32& ticks, u32 to)
{
    // Only the first interruption is remembered. If sitting is cut by a linger and the linger
    // renews itself, resumeMode still names sitting, and that is where back() returns.
    if (resumeMode == 0)
        resumeMode = mode;
    mode = to, ticks = 0;
}

void BM_FlatModeSwitch(benchmark::State& bench)
{
    // The mood timers start at their ceiling, so they do not count until a mood is set. The mode
    // and tick arrays are filled just below with the same values that BM_DogSimulatorStep uses.
    FlatDogs d{std::vector<u32>(Dogs), std::vector<u32>(Dogs, 0), std::vector<u32>(Dogs), std::vector<u32>(Dogs, 0),
               std::vector<u32>(Dogs, DogTicksMax)};
    std::vector<s64> step(Dogs, 0);
    for (int i = 0; i < Dogs; ++i) {
        d.mode[i] = i % 2 ? DogModeWander : DogModeIdle;
        d.ticks[i] = static_cast<u32>(i * 7);
    }
    for (auto _ : bench) {
        for (int i = 0; i < Dogs; ++i) {
            const u64 seed = static_cast<u64>(i) + 1;
            const s64 s = ++step[i];
            u32 draws = 0;
            // Same inputs as FlatHelper::drawHashedRandom: seed i + 1, a step counted from 1 and
            // an index that restarts at 0. Because each call advances the index, adding, dropping
            // or reordering a draw changes the later numbers of that step.
            auto r = [&] { return HashUnit(seed, static_cast<u64>(s), draws++); };
            u32 &mode = d.mode[i], &resumeMode = d.resume[i], &ticks = d.ticks[i], &mood = d.mood[i],
                &moodTicks = d.moodTicks[i];
            if (ticks < DogTicksMax)
                ++ticks;
            if (moodTicks < DogTicksMax)
                ++moodTicks;
            auto setMood = [&](u32 m) { mood = m, moodTicks = 0; };
            auto to = [&](u32 m) { FlatSwitch(mode, resumeMode, ticks, m); };
            auto interrupt = [&](u32 m, u32 phase, u32 period, double chance) {
                if (m == DogModePauseShort && mood == 1)
                    return;
                // The draw is made only on the matching tick, since && stops early. With phase 120
                // and period 240 that is at ticks 120, 360, 600 and so on. The live ticks are
                // read, not the copy t, so once one interruption has reset them to 0, a following
                // check with phase 0 matches as well.
                if (ticks % period == phase && r() < chance)
                    FlatInterrupt(mode, resumeMode, ticks, m);
            };
            // Linger and the two pauses are entered only through FlatInterrupt, so resumeMode is
            // set by the time they come here.
            auto back = [&] { FlatSwitch(mode, resumeMode, ticks, resumeMode); };
            auto sparkle = [&](u32 t) {
                // One chance in ten at ticks 23, 223, 423 and so on. Trotting and wandering leave
                // their case early below tick 30, so there the first chance comes at 223.
                if (t % 200 == 23 && r() < 0.1)
                    setMood(5);
            };
            // A copy from before any setMood, which would zero moodTicks, so both tests below
            // judge the same age.
            const u32 m = moodTicks;
            if (mood == 5) {
                // In mood 5 this matches at ages 40, 240, 440, 640 and 840, as the mood ends at
                // 1001. Each time, lying down has a 10% chance, and sitting has 20% of the
                // remaining 90%, which is 18%.
                if (m % 200 == 40) {
                    if (r() < 0.1)
                        to(DogModeLieDown);
                    else if (r() < 0.2)
                        to(DogModeSit);
                }
                if (m > 1000)
                    setMood(4);
            } else if (mood == 6 && m > 300) {
                setMood(4);
            }
            // Read after the mood block: a dog just sent to sit runs the sit case in this same
            // step with t = 0. The copy also keeps the later tests of a case steady when an
            // interruption resets ticks.
            const u32 t = ticks;
            // True at the ceiling and one tick before it. It is the only timed way out of lying
            // down and sleeping, which have no shorter limit.
            const bool last = t >= DogTicksMax - 1;
            switch (mode) {
            case DogModeIdle:
                interrupt(DogModeLinger, 500, 1000, 0.2);
                interrupt(DogModePauseRare, 200, 400, 0.01);
                interrupt(DogModePauseShort, 120, 240, 0.1);
                // From tick 101 on, one draw per step picks among four equal outcomes. The third
                // only sets mood 6 and leaves the mode alone, so the dog draws again on the next
                // step.
                if (t > 100 || last) {
                    const double x = r();
                    if (x < 0.25)
                        to(DogModeSit);
                    else if (x < 0.5)
                        setMood(4), to(DogModeTrot);
                    else if (x < 0.75)
                        setMood(6);
                    else
                        to(DogModeWander);
                }
                sparkle(t);
                break;
            case DogModeTrot:
                if (t < 30)
                    break;
                interrupt(DogModePauseRare, 0, 400, 0.01);
                interrupt(DogModePauseShort, 0, 340, 0.1);
                // The wandering draw of the trot, made for the first 170 ticks of each 200: at t =
                // 369 it happens, at t = 370 it does not. DoNotOptimize keeps the compiler from
                // removing a result nobody reads.
                if (t % 200 < 170)
                    benchmark::DoNotOptimize(r());
                if (mood == 6)
                    setMood(4);
                if (t > 500 || last) {
                    const double x = r();
                    // About one third goes to wandering and two thirds to a new trot, which
                    // restarts ticks and so waits out the 30-tick start again.
                    to(x >= 0.3333 && x < 0.6666 ? DogModeWander : DogModeTrot);
                }
                sparkle(t);
                break;
            case DogModeSit:
                interrupt(DogModeLinger, 234, 1000, 0.1);
                interrupt(DogModePauseRare, 0, 400, 0.05);
                interrupt(DogModePauseShort, 0, 240, 0.1);
                if (t > 800 || last) {
                    const double x = r();
                    to(x < 0.25 ? DogModeLieDown : x < 0.75 ? DogModeTrot : DogModeWander);
                }
                sparkle(t);
                break;
            case DogModeLieDown:
                interrupt(DogModePauseRare, 0, 400, 0.01);
                if (last) {
                    const double x = r();
                    to(x < 0.33333 ? DogModeSleep : x < 0.6666 ? DogModeSit : DogModeLieDown);
                    setMood(4);
                }
                sparkle(t);
                break;
            case DogModeSleep:
                if (last) {
                    setMood(4);
                    to(r() < 0.7 ? DogModeSleep : DogModeLieDown);
                }
                break;
            case DogModeLinger:
                if (t > 140 || last) {
                    // At tick 141 half of the dogs linger for another stretch. FlatInterrupt is
                    // used for this because FlatSwitch would clear the mode to return to.
                    if (r() < 0.5)
                        FlatInterrupt(mode, resumeMode, ticks, DogModeLinger);
                    else
                        back();
                }
                break;
            case DogModeWander:
                if (t < 30)
                    break;
                interrupt(DogModePauseRare, 0, 400, 0.01);
                interrupt(DogModePauseShort, 0, 440, 0.1);
                benchmark::DoNotOptimize(r());
                // The test matters: setting the mood on each step would hold moodTicks at 0. A
                // mood 5 gained from sparkle while wandering lasts only until the next step.
                if (mood != 4)
                    setMood(4);
                if (t > 700 || last)
                    to(DogModeWander);
                sparkle(t);
                break;
            case DogModePauseShort:
            case DogModePauseRare:
                if (t > 66 || last)
                    back();
                break;
            default:
                break;
            }
        }
        // Letting the array's address escape makes ClobberMemory count its contents as observed,
        // so the stores must really happen.
        benchmark::DoNotOptimize(d.mode.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * Dogs);
}
BENCHMARK(BM_FlatModeSwitch);

const std::vector<std::u16string>& Lines()
{
    // Built on the first call, which both benchmarks make before their timed loop. The strings
    // live until the program ends, so the c_str() pointers stay valid.
    static const std::vector<std::u16string> lines = {
        u"sit", u"Good dog", u"walk?", u"hello everybody", u"REX", u"fetch", u"shut up", u"what a nice day it is",
        u"sickem", u"Sit", u"lol", u"come", u"are you going to the party tonight?", u"paw", u"x", u"bye",
    };
    return lines;
}

void BM_DogVoiceCommand(benchmark::State& bench)
{
    const StringId name(u"Rex");
    // One untimed call, so that any work done only on the first call stays out of the measurement.
    DogVoiceCommand(u"sit", name);
    const auto& lines = Lines();
    size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(DogVoiceCommand(lines[i].c_str(), name));
        i = (i + 1) % lines.size();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_DogVoiceCommand);

void BM_LowerCasedMapLookup(benchmark::State& bench)
{
    const std::unordered_map<std::u16string, int> words = {
        {u"dummy", 3}, {u"no", 3},     {u"stupid", 3},  {u"great", 4},   {u"yes", 4},     {u"good", 5},
        {u"nice", 5},  {u"wag", 5},    {u"bad", 6},     {u"sit", 8},     {u"stay", 9},    {u"come", 10},
        {u"here", 10}, {u"cmere", 11}, {u"stand", 12},  {u"up", 12},     {u"down", 13},   {u"speak", 14},
        {u"speek", 14}, {u"talk", 14}, {u"lay", 15},    {u"lie", 15},    {u"shut up", 16}, {u"by", 18},
        {u"bye", 18},  {u"go", 18},    {u"goodbye", 18}, {u"scoot", 18}, {u"scram", 18},  {u"stop", 19},
        {u"heel", 20}, {u"walk?", 20}, {u"walk", 20},   {u"walkies", 20}, {u"jump", 21},  {u"bark", 22},
        {u"run", 23},  {u"back", 24},  {u"ball", 26},   {u"beg", 27},    {u"paw", 28},    {u"shake", 28},
        {u"die", 29},  {u"sleep", 29}, {u"fetch", 30},  {u"get", 30},    {u"chase", 31},  {u"fight", 32},
        {u"kill", 32}, {u"sicem", 32}, {u"sichim", 32}, {u"sickem", 32}, {u"sickhim", 32}, {u"sickim", 32},
        {u"rex", 7},
    };
    const auto& lines = Lines();
    size_t i = 0;
    std::u16string lower;
    for (auto _ : bench) {
        const std::u16string& line = lines[i];
        // The buffer is reused, so once it has held the longest line, assign needs no further
        // allocation.
        lower.assign(line);
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        auto it = words.find(lower);
        // A miss yields 1, a value that no key in the table has.
        benchmark::DoNotOptimize(it == words.end() ? 1 : it->second);
        i = (i + 1) % lines.size();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_LowerCasedMapLookup);

} // namespace

BENCHMARK_MAIN();
