// The physics state log fed arbitrary records and pushes through recording users whose states are
// step-keyed counters. Each input is a list of operations; every record's bytes come from the input.
//
// Operation byte (low 3 bits): 0 a record (step offset, length, data), 1 the clock moves on 1 to 4
// steps, 2 a state asked for (user, step offset), 3 an invalidation (step offset), 4 a pushed state
// (user, step offset), 5 the step marshalled, 6 the dira type changed, 7 an entry preserved and put
// back. Step offsets are signed bytes from the current step, so steps inside and outside the window
// both come up.
//
// The log must keep: a record longer than 256 bytes refused and the log untouched; an accepted
// record never said to use more bytes than it had; a marshalled step never longer than its buffer;
// every step inside the window computable; no read or write outside its block. A user refuses a
// record it cannot read, which ends the object's domain: the object is then made again, as its host
// would.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Roviv/RovivStateManImpl.h"
#include "TestWobClock.h"
#include "ZamtaCore/RunMode.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr u32 Users = 3;

// State: a step-keyed counter and the step it was made for. User 0 reads 8 bytes, user 1 a length
// byte (at most 16) and that many bytes, user 2 one byte and refuses 0xFF.
class RecordingUser final : public PixRovivStateManUser
{
public:
    struct State
    {
        u64 counter;
        s64 step;
    };

    explicit RecordingUser(u32 id) : id_(id) {}
    const char* rovivUserName() override { return "fuzz"; }
    int marshalState(s64, const void* state, u8* buffer, u32 maximum, u32* length) override
    {
        if (maximum < 8)
            return 1;
        std::memcpy(buffer, state, 8);
        *length = 8;
        return 0;
    }
    int demarshalState(s64 step, void* state, const u8* buffer, u32 remaining, u32* used) override
    {
        State s{0, step};
        u32 n = 0;
        if (id_ == 0) {
            if (remaining < 8)
                return 1;
            std::memcpy(&s.counter, buffer, 8);
            n = 8;
        } else if (id_ == 1) {
            if (remaining < 1 || buffer[0] > 16 || remaining < 1u + buffer[0])
                return 1;
            for (u32 i = 0; i < buffer[0]; ++i)
                s.counter = s.counter * 31 + buffer[1 + i];
            n = 1u + buffer[0];
        } else {
            if (remaining < 1 || buffer[0] == 0xFF)
                return 1;
            s.counter = buffer[0];
            n = 1;
        }
        std::memcpy(state, &s, sizeof s);
        *used = n;
        return 0;
    }
    void stepState(s64 step, const void* previous, void* state) override
    {
        State s{0, step};
        if (previous) {
            State p;
            std::memcpy(&p, previous, sizeof p);
            Require(p.step == step - 1);
            s.counter = p.counter + static_cast<u64>(step) * (id_ + 1);
        }
        std::memcpy(state, &s, sizeof s);
    }
    void initState(s64 step, void* state) override
    {
        const State s{1, step};
        std::memcpy(state, &s, sizeof s);
    }
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override {}

private:
    u32 id_;
};

class Root final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 0x1234; }
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct Object
{
    Object(PixEnvironment* environment, Root* root, RecordingUser* users)
    {
        {
            FidSystemScope system;
            fid = FidProcessManager()->newFid(0x10000);
            handle = FidProcessManager()->allocateIn(fid, 16);
        }
        log = NewRovivStateManImpl();
        log->setName("Fuzz");
        log->setEnvironment(environment);
        log->setRoot(root);
        log->setDiraType(2);
        for (u32 i = 0; i < Users; ++i)
            Require(log->stateMan()->registerUser(&users[i], sizeof(RecordingUser::State)) == i);
        log->setRunMode(RunModeOperating);
    }
    ~Object()
    {
        log->deleteMe();
        // The domain goes with the object (its host frees it, ended or not).
        FidSystemScope system;
        FidProcessManager()->terminateFid(fid);
    }

    unsigned fid = 0;
    void* handle = nullptr;
    PixRovivStateManImpl* log = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static const bool once = (FidEnableFidsInThread(), true);
    (void)once;
    if (size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    size_t at = 0;
    auto next = [&]() -> u8 { return at < bytes.size() ? bytes[at++] : 0; };

    TestWobClock clock;
    clock.currentStepNumber = 1000;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
    Root root;
    RecordingUser users[Users] = {RecordingUser(0), RecordingUser(1), RecordingUser(2)};
    auto* object = new Object(env->environment(), &root, users);

    for (int ops = 0; at < bytes.size() && ops < 64; ++ops) {
        const u8 op = next();
        const s64 step = clock.currentStepNumber + static_cast<s8>(next());
        bool completed = true;
        PixRovivStateManImpl* log = object->log;
        switch (op & 7) {
        case 0: {
            const u32 length = next() * 2u;  // up to 510, so longer records come up too
            std::vector<u8> record(length);
            for (u8& b : record)
                b = next();
            const u32 values[4] = {next(), next(), 0, 0};
            completed = FidGuardedCall(object->handle, [&] {
                u32 used = 0xFFFFFFFFu;
                const int result = log->demarshalAt(step, record.data(), length, values, &used);
                Require(result == 0 || result == 1);
                if (length > RovivStateManStoredRecordSize)
                    Require(result == 1 && used == 0xFFFFFFFFu);
                if (result == 0)
                    Require(used <= length);
            });
            break;
        }
        case 1: clock.advance(1 + (op >> 3) % 4); break;
        case 2:
            completed = FidGuardedCall(object->handle, [&] {
                void* s = log->stateMan()->stateAt("fuzz", (op >> 3) % (Users + 1), step);
                if (s) {
                    RecordingUser::State st;
                    std::memcpy(&st, s, sizeof st);
                    Require(st.step == step);
                }
            });
            break;
        case 3: completed = FidGuardedCall(object->handle, [&] { log->stateMan()->invalidate(step); }); break;
        case 4: {
            const RecordingUser::State st{next(), step};
            completed = FidGuardedCall(object->handle,
                                       [&] { log->stateMan()->setUserState((op >> 3) % Users, step, &st, sizeof st); });
            break;
        }
        case 5:
            completed = FidGuardedCall(object->handle, [&] {
                u8 out[24];
                u32 length = 0xFFFFFFFFu;
                if (log->marshalAt(step, out, sizeof out, &length) == 0)
                    Require(length <= sizeof out);
            });
            break;
        case 6: completed = FidGuardedCall(object->handle, [&] { log->setDiraType((op >> 3) % 3); }); break;
        case 7:
            completed = FidGuardedCall(object->handle, [&] {
                log->preserveEntry(step);
                log->restorePreservedEntry(step);
            });
            break;
        }
        if (!completed) {
            // The domain ended: the host makes the object again.
            delete object;
            object = new Object(env->environment(), &root, users);
            continue;
        }
        // Every step inside the window can be computed, and holds that step's states.
        const s64 low = clock.currentStepNumber + clock.stateWindowLow;
        completed = FidGuardedCall(object->handle, [&] {
            for (s64 s : {low, clock.currentStepNumber}) {
                void* first = object->log->stateMan()->stateAt("fuzz", 0, s);
                Require(first != nullptr);
                RecordingUser::State st;
                std::memcpy(&st, first, sizeof st);
                Require(st.step == s);
            }
        });
        if (!completed) {
            delete object;
            object = new Object(env->environment(), &root, users);
        }
    }
    delete object;
    env->deleteMe();
    return 0;
}
