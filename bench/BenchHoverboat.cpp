// The hoverboat's simulation step per vehicle-step (three balls in air over level ground, a
// driver thrusting and turning) beside Bullet's raycast vehicle (four wheels on a static plane)
// and beside a plain loop doing the step's arithmetic on flat arrays.
#include "Hoverboat/HoverboatSimulator.h"
#include "Marshal/PixMarshaller.h"

#include "BenchBulletCar.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The link of one boat: fixed configuration answers, three balls, a driver, level ground 1.5
// below, one local frame.
class BoatLink final : public PixHoverVehicleSimLink
{
public:
    // ballContactState hands out pointers into this array, so the simulator and Boat::step work on
    // the same records: forces left here by a step are what Boat::step integrates.
    RovivBallContactState balls[3];
    // The simulator gets current read-only and next writable; Boat::step copies next over current
    // after each step.
    HoverboatSimState current, next;
    std::vector<u8> shared;
    u32 word = HoverboatForward2;
    FastOri driver;

    // Names are compared in full against kValues, and a name that isn't listed gets the caller's
    // fallback. The key must not be null, since a string is built from it.
    double configNumber(const char16_t* key, double fallback) override
    {
        const std::u16string k = key;
        for (const auto& [name, value] : kValues)
            if (k == name)
                return value;
        return fallback;
    }
    s32 configInteger(const char16_t*, s32 fallback) override { return fallback; }
    void setGrabMode(u32) override {}
    void setSimulated(u32) override {}
    void setPhysicsType(u32) override {}
    void setContactType(u32) override {}
    // The marshaller handed in is given up here with deleteMe, as in registerPilotInput; its
    // contents are not used.
    void defineSimState(PixMarshaller* m, const void*) override { m->deleteMe(); }
    void registerPilotInput(PixMarshaller* m, const void*) override { m->deleteMe(); }
    const void* currentSimState() override { return &current; }
    void* nextSimState() override { return &next; }
    const u32* controlWord() override { return &word; }
    void storeParams(const void*, u32) override {}
    void storeShared(const void* bytes, u32 length) override
    {
        // The bytes are copied, so the caller's buffer may go afterwards. A later call replaces
        // the block and can invalidate a pointer that sharedBlock returned earlier.
        shared.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    void* sharedBlock(u32* length) override
    {
        *length = static_cast<u32>(shared.size());
        return shared.data();
    }
    u32 ballByName(const char16_t* name) override
    {
        // Any name but the two front ones gives 2, so the result is always a valid index into
        // balls. The order matches the positions set in Boat: 0 and 1 in front, 2 behind.
        const std::u16string n = name;
        return n == u"frontLeft" ? 0 : n == u"frontRight" ? 1 : 2;
    }
    // Every seat name leads to seat 1, the one seat for which seatOccupant reports an occupant.
    u32 seatByName(const char16_t*) override { return 1; }
    bool simulatesHere() override { return true; }
    u64 objectDoid() override { return 1; }
    s64 currentStep() override { return 0; }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        if (position)
            *position = balls[ball].positionBefore;
        if (velocity)
            *velocity = balls[ball].velocityBefore;
    }
    RovivBallContactState* ballContactState(u32 ball) override { return &balls[ball]; }
    u64 seatOccupant(u32 seat) override { return seat == 1 ? 5 : 0; }
    FastOri occupantOrientation(u32) override { return driver; }
    FastOri occupantGoalOrientation(u32) override { return driver; }
    void localFrame(const Triple&, Triple* r, Triple* u, Triple* b) override
    {
        *r = Triple(1, 0, 0);
        *u = Triple(0, 1, 0);
        *b = Triple(0, 0, 1);
    }
    FastOri localFrameOrientation(const Triple&) override { return FastOri::identity(); }
    double groundDistance(const Triple& at, double maximum) override
    {
        // The ground is the plane y = 0, so the distance is y itself, capped at maximum: a point
        // at y = 1.5 asked with maximum 10 gives 1.5.
        const double d = at.y();
        return d < maximum ? d : maximum;
    }
    void setBodyPose(const Triple&, const FastOri&) override {}

    // FloorStep has several of these written in as literals, for example 12 for forwardForce, 6
    // for turnForce and 0.15 for pitchOffset plus thrustPitchAmount. A value changed here must be
    // changed there too, or the two rows no longer compare the same work.
    static constexpr std::pair<const char16_t*, double> kValues[] = {
        {u"launchHeight", 0.8},      {u"backSinkSpeed", 1.5},     {u"hillHuggingHeight", 3.0},
        {u"pitchOffset", 0.05},      {u"thrustPitchAmount", 0.1}, {u"brakePitchAmount", 0.1},
        {u"turnRollAmount", 0.2},    {u"riseVel", 1.5},           {u"sinkVel", 1.0},
        {u"pillowRampThickness", 5}, {u"pillowForceMax", 60},     {u"pillowRampUpVelocityMax", 4},
        {u"forwardForce", 12},       {u"corneringAbility", 0.02}, {u"turnForce", 6},
        {u"turnForceFalloff", 1.5},  {u"stabilizerForce", 8},     {u"centroidFriction", 0.05},
    };
};

struct Boat
{
    // Declared before sim so that it is destroyed after it; sim is given this member's address, so
    // a Boat must not be copied or moved.
    BoatLink link;
    HoverboatSimulator sim;

    Boat()
    {
        sim.setLink(&link);
        sim.preinitialize();
        sim.initialize();
        // Heading 20 turns the driver off the boat's axis, so that the turning work is not zero.
        // The floor uses the same angle as 0.349 radians.
        link.driver.setHpr(20, 0, 0);
        const Triple at[3] = {Triple(-0.8, 1.5, -1.2), Triple(0.8, 1.5, -1.2), Triple(0, 1.5, 1.2)};
        for (int i = 0; i < 3; ++i) {
            RovivBallContactState& b = link.balls[i];
            // The After values stay as set here; step() uses them as the height and velocity to
            // return to.
            b.positionBefore = b.positionAfter = at[i];
            b.velocityBefore = b.velocityAfter = Triple(0.5, 0, -3);
            b.mass = 2.0;
            b.contactRadius = 0.25;
            b.media[0].weight = 1.0;
            b.media[0].medium = RovivMedium{0.0013, 1.0, Triple(0, 0, 0), 20.0, 9.8};
        }
        link.current.height = 1.5;
        link.current.heightBias = -1.0;
    }

    void step()
    {
        // Cleared first so that the loop below integrates this step's forces only.
        for (RovivBallContactState& b : link.balls)
            b.force.clear();
        sim.step();
        link.current = link.next;
        for (RovivBallContactState& b : link.balls) {
            // Velocity is advanced before position, so the position moves with the new velocity.
            // With mass 2 the factor is 1/60, which FloorStep writes as a division by 60.
            b.velocityBefore.addScaled(b.force, 1.0 / (30.0 * b.mass));
            b.positionBefore.addScaled(b.velocityBefore, 1.0 / 30.0);
            // Held at its height and speed: the bench measures the step, not a journey.
            b.positionBefore.setY(b.positionAfter.y());
            // Only x and z of the position carry over to the next step; the velocity starts again
            // from (0.5, 0, -3).
            b.velocityBefore = b.velocityAfter;
        }
    }
};

void BM_HoverboatStep(benchmark::State& state)
{
    Boat boat;
    // Thirty untimed steps, one second of simulated time, come before the measurement.
    for (int i = 0; i < 30; ++i)
        boat.step();
    for (auto _ : state)
        boat.step();
    benchmark::DoNotOptimize(boat.link.next);
}
BENCHMARK(BM_HoverboatStep);

// The floor: the step's arithmetic on flat arrays, without records, links or the physics layer:
// the body frame from the three balls, the mean velocity and flags, the goal up, the lift demand,
// then per ball the pillow, friction, thrust, cornering, turning, levelling and centroid pull.
struct FlatBoat
{
    // Indexed by ball, then axis, with balls 0 and 1 in front and 2 behind.
    double p[3][3], v[3][3], f[3][3];
    double driverRight[3], driverBack[3];
    double height = 1.5, bias = -1.0;
};

inline double Dot3(const double* a, const double* c) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; }
inline void Cross3(const double* a, const double* c, double* out)
{
    out[0] = a[1] * c[2] - a[2] * c[1];
    out[1] = a[2] * c[0] - a[0] * c[2];
    out[2] = a[0] * c[1] - a[1] * c[0];
}
// A vector of length 1e-12 or less is left as it was and gives false, which avoids a division by
// zero.
inline bool Unit3(double* a)
{
    const double l = std::sqrt(Dot3(a, a));
    if (l <= 1e-12)
        return false;
    a[0] /= l, a[1] /= l, a[2] /= l;
    return true;
}
// Clamped at both ends, with x0 no greater than x1: Lerp(-5, 0, 60, 0, -1) is 60 - 60 * 4 / 5 =
// 12.
inline double Lerp(double x0, double x1, double y0, double y1, double x)
{
    return x <= x0 ? y0 : x >= x1 ? y1 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

void FloorStep(FlatBoat& b)
{
    const double n[3] = {0, 1, 0};
    double pos[3], m[3], back[3], right[3], up[3], vm[3];
    for (int k = 0; k < 3; ++k) {
        pos[k] = (b.p[0][k] + b.p[1][k] + b.p[2][k]) / 3.0;
        m[k] = (b.p[0][k] + b.p[1][k]) * 0.5;
        back[k] = b.p[2][k] - m[k];
        right[k] = b.p[1][k] - b.p[0][k];
        vm[k] = (b.v[0][k] + b.v[1][k] + b.v[2][k]) * 0.3333333;
    }
    Unit3(back);
    Unit3(right);
    // The operand order matters: back (0, 0, 1) cross right (1, 0, 0) gives (0, 1, 0), while the
    // reverse would point down.
    Cross3(back, right, up);
    Unit3(up);
    const double height = pos[1] < 10.0 ? pos[1] : 10.0;
    double lv[3], lb[3], lr[3], goal[3];
    const double vn = Dot3(vm, n), bn = Dot3(back, n);
    for (int k = 0; k < 3; ++k) {
        lv[k] = vm[k] - vn * n[k];
        lb[k] = back[k] - bn * n[k];
    }
    const double speed = std::sqrt(Dot3(lv, lv));
    Unit3(lb);
    Cross3(n, lb, lr);
    const double roll = -Dot3(b.driverBack, right);
    // The pitch fades out below height 3: at 1.5, q is 0.5 and the goal leans 0.075 along lb.
    const double q = height < 3.0 ? height / 3.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        goal[k] = n[k] + q * 0.15 * lb[k] + roll * 0.2 * lr[k];
    Unit3(goal);
    const double db = vn * 0.03333333333333333;
    // b.height is still the previous step's height here. With level flight at 1.5 and bias -1, x
    // stays -1.
    double x = db + b.bias - (b.height - height - db);
    if (x > height)
        x = height;
    x = x < -5.0 ? -5.0 : x > 5.0 ? 5.0 : x;
    // Uses the old bias, as x is stored only at the end: bias -1 and no vertical speed give 12 * 1
    // = 12.
    const double lift = Lerp(-5.0, 0.0, 60.0, 0.0, b.bias) * Lerp(0.0, 4.0, 1.0, 0.0, vn);
    double u[3];
    const double vu = Dot3(vm, up);
    for (int k = 0; k < 3; ++k)
        u[k] = vm[k] - vu * up[k];
    const double ul = std::sqrt(Dot3(u, u));
    const double h = -Dot3(back, b.driverRight);
    // The power is taken of the magnitude and the sign put back, because std::pow of a negative
    // base with exponent 1.5 is NaN.
    const double t = std::pow(std::fabs(h), 1.5) * (h < 0 ? -1.0 : 1.0);
    const double l = t * 6.0;
    const double thrust = std::fabs(Dot3(b.driverBack, back)) * 12.0;
    // Stays 0.01 up to speed 8, then grows by 0.02 per unit to at most 0.5; speed 18 gives 0.21.
    const double friction = speed > 8.0 ? std::min(0.01 + (speed - 8.0) * 0.02, 0.5) : 0.01;
    for (int i = 0; i < 3; ++i) {
        double* f = b.f[i];
        const double* v = b.v[i];
        const double vvn = Dot3(v, n);
        double d[3];
        for (int k = 0; k < 3; ++k) {
            const double vt = v[k] - vvn * n[k];
            // The turning forces cancel over the three balls: the rear one gets l and each front
            // one -l/2, so they turn the boat without pushing it sideways.
            f[k] = lift * n[k] + 2.0 * 30.0 * (-friction * vt) - thrust * back[k] +
                   2.0 * 0.02 * 30.0 * (-ul * back[k] - u[k]) + (i == 2 ? l : -0.5 * l) * right[k] -
                   30.0 * 0.05 * 2.0 * (v[k] - vm[k]);
            d[k] = b.p[i][k] - pos[k];
        }
        // A ball at the centroid has no direction and gets no levelling force. Otherwise a ball
        // lying towards the goal up is pushed down along up, and one on the other side is pushed
        // up.
        if (Unit3(d)) {
            const double s = Dot3(d, goal);
            for (int k = 0; k < 3; ++k)
                f[k] -= s * 8.0 * up[k];
        }
    }
    b.height = height;
    b.bias = x;
    // b.v is left unchanged and y is skipped, matching the way Boat::step restores velocity and
    // height.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (k != 1)
                b.p[i][k] += (b.v[i][k] + b.f[i][k] / 60.0) / 30.0;
}

void BM_FloorForceArithmetic(benchmark::State& state)
{
    FlatBoat b{};
    const double at[3][3] = {{-0.8, 1.5, -1.2}, {0.8, 1.5, -1.2}, {0, 1.5, 1.2}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            b.p[i][k] = at[i][k];
            b.v[i][k] = k == 0 ? 0.5 : k == 2 ? -3.0 : 0.0;
        }
    // The driver's axes turned by 0.349 radians about y; the y components stay zero from the
    // initialization of b.
    b.driverRight[0] = std::cos(0.349);
    b.driverRight[2] = -std::sin(0.349);
    b.driverBack[0] = std::sin(0.349);
    b.driverBack[2] = std::cos(0.349);
    b.height = 1.5;
    b.bias = -1.0;
    for (auto _ : state) {
        FloorStep(b);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_FloorForceArithmetic);

BENCHMARK(BM_BulletRaycastVehicleStep);

}  // namespace

BENCHMARK_MAIN();
