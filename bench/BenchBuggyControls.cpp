// The buggy's per-frame driver control and presentation arithmetic for 32 buggies (the controls
// of a step with their wire round trip, four wheel jolts with their bumps, the chassis noise, the
// gauge level, the force-feedback choice and four wheel spins), beside a plain loop over the same
// arithmetic on bare doubles with the wire grid applied inline (the floor).
#include "Buggy/BuggyPresentation.h"
#include "Buggy/BuggyUi.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs the same frame of work for 32 buggies twice, once through the buggy module's functions and
// once written out on doubles. Both loops take their levels from Ui and their inputs from FrameOf,
// so they see the same sequence of frames. Each buggy's controls and wheel spins are fed back into
// its next frame, and n moves on once all buggies are done. The sums in sink and the final
// DoNotOptimize calls keep the compiler from dropping the work.
constexpr int kBuggies = 32;

BuggyDaspUi Ui()
{
    BuggyDaspUi ui{};
    ui.pedalAtLevel1 = 0.3;
    ui.pedalAtLevel2 = 0.6;
    ui.pedalAtLevel3 = 0.9;
    ui.pedalAtReverse = -0.3;
    ui.keyReleaseTimeout = 5;
    ui.numberOfSpeeds = 3;
    ui.defaultBrakeLevel = 0.4;
    ui.brakeIncrement = 0.04;
    ui.wheelHiSpeed = 25.0;
    ui.wheelToGoalSensitivityAtLowSpeed = 1.0;
    ui.wheelToGoalSensitivityAtHiSpeed = 1.0;
    return ui;
}

// The inputs of buggy b at frame n: keys pressed and released in turn, speeds and jolts varying.
struct Frame
{
    bool forward, reverse;
    double speed, goal;
    Triple change[4];
};

// Depends on b and n alone, so both benchmarks get equal inputs without storing them. Adding b
// puts the buggies out of phase, so they do not all take the same branches in one frame.
Frame FrameOf(int b, long n)
{
    Frame f;
    // Forward is up for 7 frames and down for the next 14; reverse is down for 11 frames of every
    // 44.
    f.forward = ((n + b) / 7) % 3 != 0;
    f.reverse = ((n + b) / 11) % 4 == 0;
    // Speeds run from -10 to 9.5 in steps of 0.5, and goals from -45 to 44.
    f.speed = static_cast<double>((n * 3 + b) % 40) * 0.5 - 10.0;
    f.goal = static_cast<double>((n + 5 * b) % 90) - 45.0;
    for (int w = 0; w < 4; ++w)
        f.change[w] = Triple(0.1 * w, static_cast<double>((n + b + w) % 9) * 0.5 - 2.0, 0.3);
    return f;
}

// With these unit axes the plain loop can read the up and back parts of a change straight from y()
// and z().
const Triple kRight(1, 0, 0), kUp(0, 1, 0), kBack(0, 0, 1);

void BM_BuggyControlsAndPresentation(benchmark::State& state)
{
    const BuggyDaspUi ui = Ui();
    BuggyUiDasp controls[kBuggies] = {};
    double spin[kBuggies][4] = {};
    long n = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < kBuggies; ++b) {
            const Frame f = FrameOf(b, n);
            BuggyControlInputs in;
            in.actions[BuggyChannelForward] = {true, f.forward};
            in.actions[BuggyChannelReverse] = {true, f.reverse};
            in.speed = f.speed;
            in.driverSeated = true;
            in.goalHeading = f.goal;
            controls[b] = BuggyComputeControls(controls[b], in, ui);
            BuggyFrameWheel wheels[4];
            for (int w = 0; w < 4; ++w) {
                wheels[w].touches = true;
                wheels[w].jolt = BuggyWheelJolt(f.change[w], kRight, kUp, kBack);
                const double j = std::fabs(wheels[w].jolt);
                if (j > BuggyBumpThreshold)
                    sink += BuggyBumpNumber(j, 0.5);
                // The distance passed is that of one frame at 30 frames per second.
                spin[b][w] = BuggyWheelSpin(spin[b][w], f.speed / 30.0, 0.6, false, false);
            }
            sink += BuggyChassisNoise(std::fabs(f.speed), true).volume;
            sink += BuggyGaugeLevel(controls[b].gasPedal, ui.numberOfSpeeds);
            // The choice reads the jolts of all four wheels, so it has to follow the wheel loop.
            sink += BuggyChooseFeedback(wheels, true).engineOn ? 1.0 : 0.0;
        }
        ++n;
    }
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(controls);
    benchmark::DoNotOptimize(spin);
}
BENCHMARK(BM_BuggyControlsAndPresentation);

// The same arithmetic on bare doubles.
struct Plain
{
    double gas = 0, brake = 0, heading = 0;
    // Frames left before the gas falls to 0; key events refill it.
    int countdown = 0;
    bool forward = false, reverse = false, braking = false;
};

// Rounds to the nearest thousandth: 44 / 49 = 0.89796 becomes 0.898.
double Grid(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

void BM_PlainLoop(benchmark::State& state)
{
    const BuggyDaspUi ui = Ui();
    Plain controls[kBuggies];
    double spin[kBuggies][4] = {};
    long n = 0;
    double sink = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < kBuggies; ++b) {
            const Frame f = FrameOf(b, n);
            // p keeps the last frame and c starts as its copy, so comparing their key flags finds
            // presses and releases while gas, brake and countdown carry over.
            Plain p = controls[b];
            Plain c = p;
            c.forward = f.forward;
            c.reverse = f.reverse;
            if (c.forward) {
                c.countdown = static_cast<int>(ui.keyReleaseTimeout);
                if (!p.forward) {
                    // Each new press climbs one level, 0 to 0.3 to 0.6 to 0.9, and stays there.
                    // The levels must lie on the thousandth grid: 0.3004 would be stored as 0.3,
                    // still count as below itself and never give way to level 2.
                    c.gas = c.gas < ui.pedalAtLevel1 ? ui.pedalAtLevel1
                                                     : (c.gas < ui.pedalAtLevel2 ? ui.pedalAtLevel2 : ui.pedalAtLevel3);
                    c.braking = false;
                }
            } else if (p.forward) {
                c.countdown = static_cast<int>(ui.keyReleaseTimeout);
            }
            // Below -0.5 the reverse key brakes, following its state of one frame earlier. At
            // other speeds a new press sets the reverse gas, and since this runs after the forward
            // branch it wins when both keys go down together.
            if (f.speed < -0.5) {
                c.braking = p.reverse;
            } else if (c.reverse) {
                c.countdown = static_cast<int>(ui.keyReleaseTimeout);
                if (!p.reverse) {
                    c.gas = ui.pedalAtReverse;
                    c.braking = false;
                }
            }
            // After a release the countdown goes from 5 to 4 in the same frame, so without another
            // key the gas lasts four more frames and is cleared in the fifth.
            if (c.countdown == 0)
                c.gas = 0;
            else
                --c.countdown;
            // Braking starts at 0.4 and grows by 0.04 a frame, 0.44, 0.48 and so on, until the
            // clamp below holds it at 1.
            c.brake = c.braking ? (c.brake > 0 ? c.brake + ui.brakeIncrement : ui.defaultBrakeLevel) : 0.0;
            c.heading = f.goal / 49.0;
            c.brake = Grid(std::clamp(c.brake, 0.0, 1.0));
            c.heading = Grid(std::clamp(c.heading, -1.0, 1.0));
            c.gas = Grid(std::clamp(c.gas, -1.0, 1.0));
            controls[b] = c;
            bool bump = false;
            for (int w = 0; w < 4; ++w) {
                const Triple& d = f.change[w];
                const double x = d.y() * d.y() + d.z() * d.z();
                double j = std::sqrt(x);
                // A change with y = -2 and z = 0.3 has length 2.02 and gives -2.02 / 3.5 = -0.578;
                // with y = 1 the length is 1.04, under 1.1, and counts as no jolt.
                j = j < 1.1 ? 0.0 : std::clamp((d.z() > 0 || d.y() < 0 ? -j : j) / 3.5, -1.0, 1.0);
                const double a = std::fabs(j);
                if (a > BuggyBumpThreshold) {
                    sink += a <= 0.57 ? 3 : (a <= 0.79 ? 7 : (a <= 0.94 ? 11 : 14));
                    bump = true;
                }
                // Distance over radius is the turn in radians, here made degrees. fmod keeps the
                // sign of its argument, so 360 is added first; the largest backward turn is about
                // 32 degrees, which keeps the result in 0 to 360.
                spin[b][w] = std::fmod(spin[b][w] + f.speed / 30.0 * 180.0 / (M_PI * 0.6) + 360.0, 360.0);
            }
            const double m = std::fabs(f.speed);
            sink += m < 10 ? 0.0 : (m >= 30 ? 0.1 : (m - 10) * 0.005);
            // The 3 repeats numberOfSpeeds from Ui and must change with it. Gas 0 gives level 1,
            // 0.3 gives ceil(0.9) + 1 = 2, and 0.9 gives 4.
            sink += c.gas < -0.01 ? 0 : std::ceil(c.gas * 3) + 1;
            sink += bump ? 0.0 : 1.0;
        }
        ++n;
    }
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(controls);
    benchmark::DoNotOptimize(spin);
}
BENCHMARK(BM_PlainLoop);

}  // namespace

BENCHMARK_MAIN();
