// 1,000 dynamic objects, each asked for one transition a second (30 steps), stepped one world step
// per iteration: the replicated state machine (deciding on the source of truth, keeping its
// timeline by step) beside Boost.MSM machines with the same three states and the same timed
// transition driven by the same events (BenchDswobParts/BoostMsm.cpp, built as C++17, which that
// Boost.MSM needs). 256 held grab helpers stepped with no transition beside 256 Boost.MSM
// transitions with no-op actions, as a ceiling for a table-driven machine. And the colliding-actor record with 12 collisions,
// marshalled and read back, beside protobuf holding the same fields.
#include "BenchDswob.pb.h"
#include "Dswob/DswobCollidingActorHelperDasp.h"
#include "Dswob/DswobGrabHelper.h"
#include "Dswob/DswobStateMachine.h"
#include "Dswob/DswobStateMachineDasp.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Zamta/InterfaceStringId.h"
#include "World/PixWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Objects = 1000;
constexpr int StepsPerToggle = 30;
constexpr s64 TurningSteps = 3;

// Gives the same step for each position, so all objects run on one time that the benchmark
// advances by hand.
struct Clock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

struct Presence final : PiWobPresence
{
    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 presenceDoid() override { return 7; }
};

// 0 idle, 2 turning (3 steps, toward 1), 1 on (until asked back to idle).
class Lever final : public PixDswobStateMachineUser, public PixDswobPresenceLookup, public PixDswobStateMachineSender
{
public:
    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "lever");
        return buffer;
    }
    u64 doid() override { return 0x500; }
    s64 actionStep() override { return 0; }
    s64 danimHoldStep() override { return 0; }
    bool approvePermission(u8, PiWobPresence*) override { return true; }
    bool canTransition(u8, u8, PiWobPresence*, const WChar**) override { return true; }
    bool acceptTransition(u8, u8, s64, u64, u8*) override { return true; }
    void onPermissionViolation(s64, u8, u64) override {}
    void onChannelNotice(s64, u64) override {}
    void onDistTransition(u8, u8 to, s64, u64) override { state = to; }
    // A request for 1 in state 0 leads to 2, stays there for three steps and ends in 1. State 2
    // does not look at the goal, so a request for 0 made meanwhile takes effect only once state 1
    // is reached.
    int stateConfig(const DswobStateQuery& q, u8 goal, DswobStateConfig* c) override
    {
        if (q.currentState == 0) {
            c->kind = DswobStateKindInstant;
            c->nextState = goal == 1 ? 2 : goal;
        } else if (q.currentState == 2) {
            c->kind = DswobStateKindBorrowing;
            c->duration = TurningSteps;
            c->nextState = 1;
        } else if (goal == 0) {
            c->kind = DswobStateKindInstant;
            c->nextState = 0;
        } else {
            // With no request to leave, state 1 holds without limit.
            c->kind = DswobStateKindBorrowing;
            c->duration = DswobUnlimitedDuration;
        }
        return 0;
    }
    int teleblurTarget(u8, s64, PiWobPresence*, bool, const Triple&, Triple*, FastOri*) override { return 1; }
    bool stateOmitsPresence(u8) override { return false; }
    u64 implicitPresence() override { return 0; }
    PiWobPresence* findPresence(u64) override { return &presence; }
    void sendDeve(const u8*, u32) override {}
    // Hands the machine's own broadcast straight back to it, in place of a network. The first byte
    // is skipped because the demarshaller takes the record without it. machine must be set before
    // anything is sent.
    void sendDanim(const u8* bytes, u32 length) override
    {
        DswobStateMachineDanim d{};
        unsigned used = 0;
        if (DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &d, &used) == Ok)
            machine->receiveDanim(d);
    }

    Presence presence;
    DswobStateMachine* machine = nullptr;
    u8 state = 0;
};

void BM_StateMachine(benchmark::State& st)
{
    Clock clock;
    clock.currentStepNumber = 5000;
    // Owners and machines are held by pointer, so their addresses stay fixed while the vectors
    // grow. The machines are declared later and thus destroyed before the owners and the clock
    // they were given.
    std::vector<std::unique_ptr<Lever>> owners;
    std::vector<std::unique_ptr<DswobStateMachine>> machines;
    for (int i = 0; i < Objects; ++i) {
        owners.push_back(std::make_unique<Lever>());
        machines.push_back(std::make_unique<DswobStateMachine>(owners.back().get(), &clock));
        DswobStateMachine& m = *machines.back();
        // Closes the loop between the two, as sendDanim reaches the machine through this pointer.
        // It is set before the machine is put into operation.
        owners.back()->machine = &m;
        m.setPresenceLookup(owners.back().get());
        m.setSender(owners.back().get());
        m.setCodeBase(0x44);
        m.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        m.setOperating(true);
    }
    for (auto _ : st) {
        ++clock.currentStepNumber;
        const s64 now = clock.currentStepNumber;
        for (int i = 0; i < Objects; ++i) {
            DswobStateMachine& m = *machines[i];
            // Spreads the requests over the 30 steps: object i asks when the step has the same
            // remainder as i, so 33 or 34 objects ask per step. The choice of goal alternates: an
            // object that is on, turning or already bound for 1 is asked back to 0, an idle one is
            // asked for 1. The three turning steps are over long before the next request.
            if (now % StepsPerToggle == i % StepsPerToggle)
                m.requestTransitionToStep(m.goalAtStep(0) == 1 || m.stateAtStep(now).currentState != 0 ? 0 : 1, 7, 0);
            // The state is advanced first, after any request of this step, and the general step
            // follows for the same step number. The grab benchmark keeps the same order.
            m.stepState(now, nullptr, nullptr);
            m.step(now);
        }
    }
    st.SetItemsProcessed(st.iterations() * Objects);
}
BENCHMARK(BM_StateMachine);

// --- Grab helpers ------------------------------------------------------------------------------

constexpr int HeldObjects = 256;

// An avatar that holds the object: its presence and carrier face.
struct Holder final : PiWobPresence, PiWobCarrier
{
    // The cast matters: with two base classes, the carrier part lies at a different address from
    // the presence part, and a plain this returned as void* would be used with the wrong layout.
    // Other names or indexes get null.
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        return index == -1 && name == InterfaceStringId<PiWobCarrier>() ? static_cast<PiWobCarrier*>(this) : nullptr;
    }
    u64 presenceDoid() override { return 7; }
    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 doid() override { return 7; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return this; }
    bool carries(PiWobCarriable*) override { return true; }
    void stepNotice(PiWobCarriable*, s64) override {}
    void beginCarrying(PiWobCarriable*) override {}
    void endCarrying(PiWobCarriable*) override {}
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool carryingForDrop(PiWobCarriable*) override { return true; }
    bool reserved10() override { return false; }
    bool proposeDropPose(PiWobCarriable*, s64, Triple*, FastOri*, u32) override { return false; }
    void* holdingObject(PiWobCarriable*) override { return nullptr; }
    // This and the two consents below are always granted, so the holder never refuses to take or
    // release.
    bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return true; }
    bool agreesToTake(PiWobCarriable*, s64) override { return true; }
    bool agreesToRelease(PiWobCarriable*, s64) override { return true; }
};

class Ball final : public PixDswobGrabHelperUser, public PixDswobPresenceLookup
{
public:
    // The clock is borrowed, not owned, and must outlive the ball. Action and presentation step
    // both read it, so the two never drift apart.
    explicit Ball(WobClock* c) : clock(c) {}
    char* name(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "ball");
        return buffer;
    }
    u64 doid() override { return 0x500; }
    s64 actionStep() override { return clock->currentStepNumber; }
    s64 presentationStep() override { return clock->currentStepNumber; }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayPickUp(s64, PiWobCarrier*) override { return true; }
    bool mayDrop(s64, PiWobCarrier*) override { return true; }
    bool mayPutAway(s64, PiWobCarrier*) override { return true; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return true; }
    bool dropPositionKnown(s64) override { return true; }
    void forcedIntoPossessions(s64, u64) override {}
    void transitionEvent(s64, int, u64) override {}
    void localStateChanged(u8, PiWobCarrier*, bool) override {}
    int positionAndSize(s64, Triple* position, double* size) override
    {
        *position = Triple(0, 0, 0);
        *size = 0.5;
        return 0;
    }
    // Only 7 is known, the number that the holder reports for itself and that forceState is given
    // as the holding party.
    PiWobPresence* findPresence(u64 doid) override { return doid == 7 ? &holder : nullptr; }

    WobClock* clock;
    Holder holder;
};

// 256 held objects stepped one world step with no transition (each helper steps its machine and
// follows its local presentation).
void BM_GrabHelperStep(benchmark::State& st)
{
    Clock clock;
    clock.currentStepNumber = 5000;
    std::vector<std::unique_ptr<Ball>> owners;
    std::vector<std::unique_ptr<DswobGrabHelper>> helpers;
    for (int i = 0; i < HeldObjects; ++i) {
        owners.push_back(std::make_unique<Ball>(&clock));
        // The ball serves both as the helper's user and as its lookup of presences.
        helpers.push_back(std::make_unique<DswobGrabHelper>(owners.back().get(), &clock, owners.back().get()));
        DswobGrabHelper& h = *helpers.back();
        h.setHelperCode(128);
        h.setDiraType(DswobStateMachine::DiraSourceOfTruth);
        h.setOperating(true);
        // The forced state is dated one step ahead of the clock at 5000, so the first warm-up
        // step, 5001, is the one that reaches it.
        h.forceState(5001, 7, false);
    }
    // Into the hand, then steady.
    for (int s = 0; s < 3; ++s) {
        ++clock.currentStepNumber;
        for (auto& h : helpers) {
            h->stateMachine().stepState(clock.currentStepNumber, nullptr, nullptr);
            h->step(clock.currentStepNumber);
        }
    }
    // Guards the measurement: if the objects were not held, the loop would time some other state.
    // Looking at one helper is enough because all are set up alike. After SkipWithError the loop
    // body is not run.
    if (helpers[0]->localState() != 2)
        st.SkipWithError("the objects are not held");
    for (auto _ : st) {
        ++clock.currentStepNumber;
        const s64 now = clock.currentStepNumber;
        for (auto& h : helpers) {
            h->stateMachine().stepState(now, nullptr, nullptr);
            h->step(now);
        }
    }
    st.SetItemsProcessed(st.iterations() * HeldObjects);
}
BENCHMARK(BM_GrabHelperStep);

// --- Records ------------------------------------------------------------------------------------

DswobCollidingActorHelperDanim TwelveCollisions()
{
    // The braces set the remaining fields to zero, so no stray bytes get into the record.
    DswobCollidingActorHelperDanim d{};
    d.code = 0x8320;
    d.collision.actionStep = 1234;
    d.collision.numCollisions = 12;
    // The coordinates are multiples of 1/64, for example 3.0 / 64, so Grid turns them into whole
    // numbers without rounding. The initializers go by position and depend on the field order of
    // the collision struct.
    for (u32 i = 0; i < 12; ++i)
        d.collision.collisions[i] = {0x1000000000000000ull + i, 3, 1200 + i, i,
                                     {100.5 + i, -20.25, 3.0 / 64}, {1.5, -2.0 + i, 0.0}, i};
    return d;
}

void BM_CollidingRecords(benchmark::State& st)
{
    const DswobCollidingActorHelperDanim d = TwelveCollisions();
    u8 buffer[512];
    for (auto _ : st) {
        // The length counts the leading byte that the demarshaller does not take, hence buffer + 1
        // and n - 1. The fresh, zeroed record for reading back is part of the measured time.
        const unsigned n = DswobCollidingActorHelperDanimMarshal(d, buffer, sizeof buffer);
        DswobCollidingActorHelperDanim back{};
        unsigned used = 0;
        DswobCollidingActorHelperDanimDemarshal(buffer + 1, n - 1, &back, &used);
        benchmark::DoNotOptimize(back);
    }
    // Marshals once more outside the loop just to learn the record's size. The buffer contents no
    // longer matter by then.
    st.SetBytesProcessed(st.iterations() * DswobCollidingActorHelperDanimMarshal(d, buffer, sizeof buffer));
}
BENCHMARK(BM_CollidingRecords);

// Units of 1/64 as whole numbers: -20.25 becomes -1296 and 3.0 / 64 becomes 3. Ties are rounded
// away from zero.
s64 Grid(double v)
{
    return static_cast<s64>(std::lround(v * 64));
}

// Both messages are built anew in each iteration, so copying the fields into protobuf's form
// counts as part of its cost. The byte rate uses protobuf's own encoded size, so compare the times
// per iteration with BM_CollidingRecords, not the rates.
void BM_CollidingRecordsProtobuf(benchmark::State& st)
{
    const DswobCollidingActorHelperDanim d = TwelveCollisions();
    std::string bytes;
    size_t size = 0;
    for (auto _ : st) {
        benchdswob::Applied a;
        a.set_code(d.code);
        a.set_action_step(d.collision.actionStep);
        for (u32 i = 0; i < d.collision.numCollisions; ++i) {
            const DswobCollidingActorHelperCollision& c = d.collision.collisions[i];
            benchdswob::Collision* p = a.add_collisions();
            p->set_collider(c.collider);
            p->set_response(c.response);
            p->set_collider_step(c.colliderStep);
            p->set_detector(c.detector);
            p->mutable_pos()->set_x(Grid(c.posResult.xPos));
            p->mutable_pos()->set_y(Grid(c.posResult.yPos));
            p->mutable_pos()->set_z(Grid(c.posResult.zPos));
            p->mutable_vel()->set_x(Grid(c.velResult.xPos));
            p->mutable_vel()->set_y(Grid(c.velResult.yPos));
            p->mutable_vel()->set_z(Grid(c.velResult.zPos));
            p->set_vel_diff_magnitude(c.velDiffMagnitude);
        }
        // Replaces the previous contents of the string, whose storage can be reused between
        // iterations.
        a.SerializeToString(&bytes);
        benchdswob::Applied back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
        // Kept outside the loop's scope because the byte count is needed after the last iteration.
        size = bytes.size();
    }
    st.SetBytesProcessed(st.iterations() * static_cast<s64>(size));
}
BENCHMARK(BM_CollidingRecordsProtobuf);

} // namespace

BENCHMARK_MAIN();
