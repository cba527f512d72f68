// The hovercraft's simulation step per vehicle-step (three balls with contacts, the front ball on
// a 20 degree ramp, the others on level ground) beside Bullet's raycast vehicle (four wheels on a
// static plane) and beside a plain loop doing the step's arithmetic on flat arrays; and a
// rewind of 20 steps for 16 boards after a late control record beside Bullet stepping 16 raycast
// vehicles 20 steps; and one viewable frame of 64 ridden boards beside a plain loop doing the same
// interpolations on flat arrays.
#include "Hovercraft/HovercraftSimulator.h"
#include "Hovercraft/HovercraftViewable.h"
#include "RecordingHovercraftScoringLink.h"
#include "ScriptedSimulatorHelper.h"

#include "BenchBulletCar.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kRamp = 20.0 * 0.017453292519943295;

// One board on the scripted helper, its balls resting on their contacts, driven forward by its
// rider; its balls move with their velocities and forces (semi-implicit Euler).
struct Board
{
    ScriptedSimulatorHelper helper;
    HovercraftSimulator* sim = NewHovercraftSimulator();
    HovercraftSimState state;
    HovercraftControl control;

    Board()
    {
        sim->setHelper(&helper);
        sim->preinitialize();
        sim->initialize();
        std::memcpy(static_cast<void*>(&state), helper.initialState.data(), sizeof state);
        helper.state = &state;
        helper.control = &control;
        helper.seat(u"driver")->occupant = 5;
        control.forward = true;
        const Triple at[3] = {Triple(0, 0.6, -0.5), Triple(0, 0.6, 0.5), Triple(0, 0.2, 0)};
        const Triple normals[3] = {Triple(0, std::cos(kRamp), std::sin(kRamp)), Triple(0, 1, 0), Triple(0, 1, 0)};
        for (int i = 0; i < 3; ++i) {
            RovivBallContactState& b = helper.balls[i];
            b.positionBefore = b.positionAfter = at[i];
            b.mass = 2.0;
            b.contactRadius = 0.2;
            b.hitRadius = 2.5;
            RovivContactSlot& s = b.slots[0];
            s.kind = i == 2 ? RovivContactTouching : RovivContactApart;
            s.normal = normals[i];
            s.distance = i == 2 ? 0.2 : 0.6;
            s.point = at[i];
            s.point.subtractScaled(normals[i], s.distance);
            s.corrected = at[i];
            b.deepest = &s;
            b.media[0].weight = 1.0;
            b.media[0].medium = RovivMedium{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
        }
    }
    ~Board() { sim->release(); }

    void step()
    {
        for (RovivBallContactState& b : helper.balls)
            b.force.clear();
        sim->step();
        for (RovivBallContactState& b : helper.balls) {
            b.velocityBefore.addScaled(b.force, 1.0 / (30.0 * b.mass));
            b.positionBefore.addScaled(b.velocityBefore, 1.0 / 30.0);
            // Held on the contacts: the bench measures the step, not a journey.
            b.positionBefore.setY(b.positionAfter.y());
            b.velocityBefore.setY(0.0);
        }
    }
};

void BM_HovercraftStep(benchmark::State& state)
{
    Board board;
    for (int i = 0; i < 30; ++i)
        board.step();
    for (auto _ : state)
        board.step();
    benchmark::DoNotOptimize(board.state);
}
BENCHMARK(BM_HovercraftStep);

// The floor: the step's arithmetic on flat arrays, without records, links, energy sources or the
// physics layer's media and contacts: the board's frame from the three balls, the rider's heading
// against it, each ball's ground contact among ten slots, then per ball levitation, brake,
// sideways grip with heading control, drive, internal friction, rigid height and air drag.
struct FlatBalls
{
    double p[3][3], v[3][3], f[3][3];
    double slotNormal[3][10][3], slotPoint[3][10][3], slotDistance[3][10];
    int slotKind[3][10];
    double riderBack[3];
    double heading = 0.0;
};

inline double Dot3(const double* a, const double* c) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; }
inline void Cross3(const double* a, const double* c, double* out)
{
    out[0] = a[1] * c[2] - a[2] * c[1];
    out[1] = a[2] * c[0] - a[0] * c[2];
    out[2] = a[0] * c[1] - a[1] * c[0];
}
inline bool Unit3(double* a)
{
    const double l = std::sqrt(Dot3(a, a));
    if (l <= 1e-12)
        return false;
    a[0] /= l, a[1] /= l, a[2] /= l;
    return true;
}

void FloorStep(FlatBalls& b)
{
    // The frame.
    double B[3], d[3], R[3], U[3], Q[3];
    for (int k = 0; k < 3; ++k)
        B[k] = b.p[1][k] - b.p[0][k];
    double pf[3];
    for (int k = 0; k < 3; ++k)
        pf[k] = b.p[2][k] - b.p[0][k];
    const double t = Dot3(pf, B);
    for (int k = 0; k < 3; ++k)
        Q[k] = b.p[0][k] + B[k] * t;
    Unit3(B);
    for (int k = 0; k < 3; ++k)
        d[k] = Q[k] - b.p[2][k];
    Unit3(d);
    Cross3(d, B, R);
    Unit3(R);
    Cross3(B, R, U);
    Unit3(U);
    // The rider's heading against the board.
    const double previous = b.heading;
    b.heading = -std::atan2(Dot3(b.riderBack, R), Dot3(b.riderBack, B)) * 57.29577951308232;
    const double headingChange = b.heading - previous;
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            mean[k] += b.v[i][k] / 3.0;
    double mid[3];
    for (int k = 0; k < 3; ++k)
        mid[k] = 0.5 * (b.p[0][k] + b.p[1][k]);
    for (int i = 0; i < 3; ++i) {
        double* f = b.f[i];
        const double* v = b.v[i];
        f[0] = f[1] = f[2] = 0.0;
        // The ground contact.
        int chosen = -1;
        double best = 6000000.0;
        for (int s = 0; s < 10; ++s) {
            if (b.slotKind[i][s] == 1)
                continue;
            const double* n = b.slotNormal[i][s];
            double D[3];
            for (int k = 0; k < 3; ++k)
                D[k] = b.slotPoint[i][s][k] - b.p[i][k];
            if ((n[1] > 0.5 || Dot3(U, n) > 0.8) && (Dot3(U, D) < -0.5 || D[1] < 0.0) && b.slotDistance[i][s] < best) {
                best = b.slotDistance[i][s];
                chosen = s;
            }
        }
        const double* n = chosen >= 0 ? b.slotNormal[i][chosen] : U;
        if (i < 2 && chosen >= 0) {
            const double x = best - 1.0;
            const double s = (x < 0 ? -10.0 * x : -10.0 * x) - Dot3(v, n);
            for (int k = 0; k < 3; ++k)
                f[k] += s * n[k];
            // Sideways grip and heading control.
            double Rp[3], Bp[3];
            Cross3(n, B, Rp);
            Unit3(Rp);
            Cross3(Rp, n, Bp);
            Unit3(Bp);
            const double side = -30.0 * 2.0 * Dot3(Rp, v);
            const double K = (Dot3(U, Rp) < 0 ? -1.0 : 1.0) * (1.0 - Dot3(n, U)) * Dot3(Bp, B) * 20.0;
            const double H = (i == 0 ? -1.0 : 1.0) * (30.0 * b.heading + 400.0 * headingChange);
            const double T = std::fabs(K + side - H);
            const double w = T <= 100.0 ? side + H : 55.0 * (side < 0 ? -1.0 : 1.0);
            for (int k = 0; k < 3; ++k)
                f[k] += w * Rp[k];
        }
        double a = 30.0 * (-20.0 - Dot3(B, v));
        a = a > 15.0 ? 15.0 : a < -15.0 ? -15.0 : a;
        for (int k = 0; k < 3; ++k)
            f[k] += a * 2.0 * B[k] - 10.0 * (v[k] - mean[k]);
        double dd[3];
        for (int k = 0; k < 3; ++k)
            dd[k] = b.p[2][k] - mid[k];
        const double e = (Dot3(dd, U) - 0.91) * (i == 2 ? 1.0 : -0.5);
        const double c = Dot3(dd, B) * (i == 2 ? 1.0 : -0.5);
        const double speed2 = Dot3(v, v);
        if (speed2 > 1e-12) {
            const double speed = std::sqrt(speed2);
            const double aR = std::fabs(Dot3(R, v)) / speed, aU = std::fabs(Dot3(U, v)) / speed,
                         aB = std::fabs(Dot3(B, v)) / speed;
            const double kd = (0.4 * aR + 1.0 * aU + 0.09 * aB) / (aR + aU + aB) * speed2;
            for (int k = 0; k < 3; ++k)
                f[k] -= kd * v[k] / speed;
        }
        for (int k = 0; k < 3; ++k)
            f[k] += 10.0 * (e * U[k] + c * B[k]);
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            b.v[i][k] += b.f[i][k] / 60.0;
            b.p[i][k] += b.v[i][k] / 30.0;
        }
    for (int i = 0; i < 3; ++i) {
        b.p[i][1] = i == 2 ? 0.2 : 0.6;
        b.v[i][1] = 0.0;
    }
}

void BM_FloorForceArithmetic(benchmark::State& state)
{
    FlatBalls b{};
    for (int i = 0; i < 3; ++i) {
        b.p[i][1] = i == 2 ? 0.2 : 0.6;
        b.p[i][2] = i == 0 ? -0.5 : i == 1 ? 0.5 : 0.0;
        for (int s = 0; s < 10; ++s)
            b.slotKind[i][s] = 1;
        b.slotKind[i][0] = 2;
        b.slotNormal[i][0][1] = i == 0 ? std::cos(kRamp) : 1.0;
        b.slotNormal[i][0][2] = i == 0 ? std::sin(kRamp) : 0.0;
        b.slotDistance[i][0] = i == 2 ? 0.2 : 0.6;
        for (int k = 0; k < 3; ++k)
            b.slotPoint[i][0][k] = b.p[i][k] - b.slotDistance[i][0] * b.slotNormal[i][0][k];
    }
    b.riderBack[2] = 1.0;
    for (auto _ : state) {
        FloorStep(b);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_FloorForceArithmetic);

BENCHMARK(BM_BulletRaycastVehicleStep);

constexpr int kBoards = 16;
constexpr int kRewindSteps = 20;

// Each board goes back to its kept step (state record and balls) and steps forward again.
void BM_HovercraftRewind16x20(benchmark::State& state)
{
    std::vector<std::unique_ptr<Board>> boards;
    struct Kept
    {
        HovercraftSimState state;
        RovivBallContactState balls[3];
    };
    std::vector<Kept> kept(kBoards);
    for (int i = 0; i < kBoards; ++i) {
        boards.push_back(std::make_unique<Board>());
        for (int s = 0; s < 30; ++s)
            boards[i]->step();
        kept[i].state = boards[i]->state;
        for (int b = 0; b < 3; ++b)
            kept[i].balls[b] = boards[i]->helper.balls[b];
    }
    for (auto _ : state) {
        for (int i = 0; i < kBoards; ++i) {
            Board& board = *boards[i];
            board.state = kept[i].state;
            for (int b = 0; b < 3; ++b) {
                board.helper.balls[b] = kept[i].balls[b];
                board.helper.balls[b].deepest = &board.helper.balls[b].slots[0];
            }
            board.control.left = true;  // the late record
            for (int s = 0; s < kRewindSteps; ++s)
                board.step();
        }
        benchmark::DoNotOptimize(boards[0]->state);
    }
}
BENCHMARK(BM_HovercraftRewind16x20);

void BM_BulletRaycastVehicles16x20(benchmark::State& state)
{
    std::vector<std::unique_ptr<BulletCar>> cars;
    for (int i = 0; i < kBoards; ++i) {
        cars.push_back(std::make_unique<BulletCar>());
        for (int s = 0; s < 30; ++s)
            cars[i]->step();
    }
    for (auto _ : state) {
        for (auto& car : cars)
            for (int s = 0; s < kRewindSteps; ++s)
                car->step();
        benchmark::DoNotOptimize(cars[0]->chassis->getCenterOfMassPosition());
    }
}
BENCHMARK(BM_BulletRaycastVehicles16x20);

// One frame of the viewable for 64 ridden boards (trick scoring, the six effect conditions and the
// sound model of a ridden frame: engine, swishes, whooshes, brake, nitro and trick cues) over the
// recording link with the default tuning, every board at its own speed and heading swing.
void BM_HovercraftViewableFrame64(benchmark::State& state)
{
    constexpr int N = 64;
    std::vector<std::unique_ptr<RecordingHovercraftViewableLink>> links;
    std::vector<std::unique_ptr<HovercraftViewable>> viewables;
    for (int i = 0; i < N; ++i) {
        links.push_back(std::make_unique<RecordingHovercraftViewableLink>());
        RecordingHovercraftViewableLink& l = *links.back();
        l.configureAllSounds();
        l.recordCalls = false;
        l.effects = {u"flame", u"dust"};
        l.frontVelocity = Triple(2.0 + 0.2 * i, 0, 0);
        l.boardOrientation.setAxisAngle(Triple(1, 0, 0), 5.0 + i);
        l.state.mode = HovercraftThrusting;
        l.control.forward = true;
        l.control.backward = i % 3 == 0;
        viewables.push_back(std::make_unique<HovercraftViewable>(&l));
        viewables.back()->initialize();
        viewables.back()->step();  // the mount frame
    }
    double heading = 0.0;
    for (auto _ : state) {
        heading = heading > 100.0 ? 0.0 : heading + 12.0;
        for (int i = 0; i < N; ++i) {
            links[i]->state.riderHeading = heading + i;
            viewables[i]->step();
        }
        benchmark::DoNotOptimize(links[0]->sounds.begin()->second.volume);
    }
}
BENCHMARK(BM_HovercraftViewableFrame64);

// The floor: the same frame's interpolations for 64 boards on flat arrays (engine volume and
// pitch, pitch and yaw layers, both whooshes, brake, the effect conditions) with no sound
// references, links or records.
struct FlatViewable
{
    double speed, bz, rz, heading, lastHeading;
    bool backward, forward, trick, airborne;
    double engineAmp, enginePitch, pitchAmp, pitchBend, yawAmp, yawBend, whoosh[2], brakeAmp, brakePitch;
    bool fx[6];
};

inline double Lin(double x0, double x1, double y0, double y1, double x)
{
    if (x <= x0)
        return y0;
    const double t = (x - x0) / (x1 - x0);
    return t >= 1.0 ? y1 : y0 + t * (y1 - y0);
}
inline double Clamp(double v, double a, double b) { return v < a ? a : v > b ? b : v; }
inline double WhooshLevel(double d, double v)
{
    if (v < 5.5)
        return 0.0;
    const double a = Lin(9.0, 50.0, 0.1, 0.5, d > 50.0 ? 50.0 : d);
    return Clamp(a * Clamp(2.0 * v, 5.5, 11.0) / 11.0, 0.1, 0.5);
}

void BM_FloorViewableFrame64(benchmark::State& state)
{
    constexpr int N = 64;
    std::vector<FlatViewable> boards(N);
    for (int i = 0; i < N; ++i) {
        FlatViewable& b = boards[i];
        std::memset(static_cast<void*>(&b), 0, sizeof b);
        b.speed = 2.0 + 0.2 * i;
        b.bz = std::cos((5.0 + i) * 0.017453292519943295);
        b.rz = 0.0;
        b.forward = true;
        b.backward = i % 3 == 0;
    }
    double heading = 0.0;
    for (auto _ : state) {
        heading = heading > 100.0 ? 0.0 : heading + 12.0;
        for (int i = 0; i < N; ++i) {
            FlatViewable& b = boards[i];
            b.heading = heading + i;
            const double x = Clamp(Lin(0, 16.0, 0, 1, b.speed), 0.0, 1.0);
            b.engineAmp = Lin(0, 1, 0.1, 0.35, x);
            b.enginePitch = Lin(0, 1, 0.0, 1.0, x);
            b.pitchAmp = Lin(0, 1, 0.0, 0.65, x) * b.bz;
            b.pitchBend = Lin(0, 1, -1.0, 1.0, b.bz);
            b.yawAmp = Lin(0, 1, 0.0, 0.5, x) * b.rz;
            b.yawBend = Lin(0, 1, -0.25, 0.25, b.rz);
            const double dHead = std::fabs(b.heading - b.lastHeading);
            const double up = WhooshLevel(dHead, b.speed), tilt = WhooshLevel(b.bz, b.speed);
            b.whoosh[0] = std::max(b.whoosh[0], std::max(up, tilt));
            b.whoosh[1] = std::max(b.whoosh[1], up);
            if (b.backward && !b.airborne) {
                b.brakeAmp = Lin(0, 1, 0.1, 0.5, x);
                b.brakePitch = Lin(0, 1, -1.0, 1.0, x);
            } else {
                b.brakeAmp *= 0.9;
            }
            b.fx[0] = false;
            b.fx[1] = true;
            b.fx[2] = b.trick;
            b.fx[3] = false;
            b.fx[4] = b.forward && !b.trick;
            b.fx[5] = b.backward && !b.airborne;
            b.lastHeading = b.heading;
        }
        benchmark::DoNotOptimize(boards.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorViewableFrame64);

}  // namespace

BENCHMARK_MAIN();
