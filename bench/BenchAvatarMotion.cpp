// The avatar controls' state machine (inputs read from the pilot input tunnel, the transition
// table, decay, the state quantised to its wire form) for 100 avatars per step, beside a plain
// switch loop over the same inputs with the same transitions and no tunnel and no quantisation.
#include "Av3/AvatarUi1.h"

#include "StepMapSuiTunnel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Steps 100 avatars through a repeating input pattern, once with the real AvatarUi1 objects and
// once with a hand-written switch. Both sides draw their inputs from InputAt, use a
// default-constructed tuning and carry each avatar's state from one iteration to the next. An
// iteration is one step for all avatars, and the step number wraps at 64 because inputs are
// prepared only for steps 0 to 63.
constexpr int kAvatars = 100;
constexpr int kSteps = 64;

// Walk, run, sprint, backward and strafe inputs over 64 steps, shifted per avatar.
u32 InputAt(int avatar, int step)
{
    static const u32 pattern[] = {Av3InputWalk, Av3InputWalk, 0, Av3InputRun, Av3InputRun | Av3InputStrafeLeft, 0,
                                  Av3InputSprint, 0, 0, 0, 0, 0, 0, Av3InputBackward, Av3InputBackward,
                                  Av3InputStrafeRight};
    // The pattern has 16 entries, so 64 steps hold four whole rounds and the wrap from step 63 to
    // 0 continues it without a jump. Avatar 3 at step 2 reads entry 5, which is no input.
    return pattern[(avatar + step) % (sizeof pattern / sizeof pattern[0])];
}

struct Avatars
{
    Avatars()
    {
        for (int a = 0; a < kAvatars; ++a) {
            // Held by unique_ptr so that a tunnel's address, handed to its AvatarUi1 on the next
            // line, survives growth of the vector.
            tunnels.push_back(std::make_unique<StepMapSuiTunnel>());
            AvatarUi1* ui = NewAvatarUi1(tunnels.back().get());
            ui->setUiTuning(AvatarUi1Tuning{});
            for (int s = 0; s < kSteps; ++s) {
                SuiAction action{};
                action.type_ = SuiActionTypeLargeInt;
                action.largeInt = InputAt(a, s);
                tunnels.back()->addAction(static_cast<u64>(s), 0, action);
            }
            uis.push_back(ui);
        }
        states.assign(kAvatars, AvatarUi1State{0, 0, 0.0, 0.0});
    }
    ~Avatars()
    {
        // Runs before the members are destroyed, so the tunnels are still alive while the avatars
        // are released.
        for (AvatarUi1* ui : uis)
            ui->release();
    }
    std::vector<std::unique_ptr<StepMapSuiTunnel>> tunnels;
    std::vector<AvatarUi1*> uis;
    std::vector<AvatarUi1State> states;
};

void BM_AvatarUi1StateMachine(benchmark::State& state)
{
    Avatars avatars;
    int step = 0;
    for (auto _ : state) {
        for (int a = 0; a < kAvatars; ++a) {
            AvatarUi1State next;
            avatars.uis[a]->stepState(step, &avatars.states[a], &next);
            avatars.states[a] = next;
        }
        step = (step + 1) % kSteps;
        benchmark::DoNotOptimize(avatars.states.data());
    }
}
BENCHMARK(BM_AvatarUi1StateMachine);

struct Plain
{
    u32 state = 0, steps = 0;
    double speed = 0.0, strafe = 0.0;
};

void BM_PlainSwitchLoop(benchmark::State& state)
{
    std::vector<u32> inputs(kAvatars * kSteps);
    for (int a = 0; a < kAvatars; ++a)
        for (int s = 0; s < kSteps; ++s)
            inputs[a * kSteps + s] = InputAt(a, s);
    std::vector<Plain> avatars(kAvatars);
    const AvatarUi1Tuning t;
    int step = 0;
    for (auto _ : state) {
        for (int a = 0; a < kAvatars; ++a) {
            Plain& p = avatars[a];
            const u32 f = inputs[a * kSteps + step];
            // Counts steps since the last movement input and stops at 60.
            p.steps = p.steps < 60 ? p.steps + 1 : 60;
            if (p.steps >= t.stepsBeforeMovementDecay)
                p.speed -= t.forwardPercentDecay * p.speed;
            // Comes before the input is read, so an avatar that has slowed to a halt takes a new
            // input from state 0.
            if (p.speed <= 0.1 && p.speed >= -0.1) {
                p.state = 0;
                p.speed = 0.0;
            }
            // The first match wins in this order, and strafing alone gives -1, which leaves state
            // and speed as they are.
            const int column = f & Av3InputWalk ? 0 : f & Av3InputRun ? 1 : f & Av3InputSprint ? 2 : f & Av3InputBackward ? 3 : -1;
            if (column >= 0) {
                p.steps = 0;
                // Packs state and column into one number: state 5 with walk gives 5 * 4 + 0 = 20.
                // Pairs without a case, such as walk in state 1 (4), keep state and speed, though
                // the step count has already been reset.
                switch (p.state * 4 + column) {
                case 0: case 8: case 20: case 32: p.state = 1; p.speed = t.walkingSpeed; break;
                case 1: case 5: case 21: p.state = 2; p.speed = t.runningSpeed; break;
                case 33: p.state = 2; p.speed = t.sprintingSpeed; break;
                case 2: case 6: case 10: case 22: p.state = 8; p.speed = t.sprintingSpeed; break;
                case 3: p.state = 5; p.speed = -t.backwardSpeed; break;
                // Backward from a forward state only stops the avatar; a second backward step then
                // hits case 3 and starts state 5.
                case 7: case 11: case 35: p.state = 0; p.speed = 0.0; break;
                default: break;
                }
            }
            p.strafe = f & Av3InputStrafeLeft ? -t.strafeSpeed : f & Av3InputStrafeRight ? t.strafeSpeed : 0.0;
        }
        step = (step + 1) % kSteps;
        benchmark::DoNotOptimize(avatars.data());
    }
}
BENCHMARK(BM_PlainSwitchLoop);

} // namespace

BENCHMARK_MAIN();
