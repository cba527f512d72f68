// A source of truth and a clone of one animated object, each with its own physics state log, joined
// by a loopback with latencies 0 to 6: a product whose "custom" state counts steps and mixes random
// draws, and whose private counter it advances each step, with a late change on the source. The
// clone's blocks inside the window equal the source's, bit for bit, and the source's 600-step state
// hash is the value an independent model computes.
#include "Animob/AnimobObjectStates.h"
#include "Animob/AnimobSimulator.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"

#include "RecordingAnimalRoot.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr u32 Modulus = 1000000;

// custom = {counter, mix}; private = {count}. Each step: counter + 1, mix = (mix * 31 + draw 0 mod
// 1000 + draw 1 mod 7) mod 1e6, count + 1; draws are the root's (step, counter) random.
struct CountingProduct final : PixAnimobProductSimulator
{
    void setHelper(SimulatorHelper* h) override { helper = h; }
    void preinitialize() override
    {
        // Records are laid out in whole 8-byte words.
        const u32 custom[2] = {0, 1};
        const u32 count[2] = {0, 0};
        helper->declareSimulatorState(customFormat, custom);
        helper->declarePrivateState(privateFormat, count);
        helper->setSteppingMode(2);
    }
    void initialize() override {}
    void step() override
    {
        u32* s = static_cast<u32*>(helper->simulatorState());
        u32* p = static_cast<u32*>(helper->privateState());
        const u32 a = helper->randomInteger() % 1000;
        const u32 b = helper->randomInteger() % 7;
        s[0] = (s[0] + 1) % Modulus;
        s[1] = static_cast<u32>((static_cast<u64>(s[1]) * 31 + a + b) % Modulus);
        p[0] = (p[0] + 1) % Modulus;
    }
    void release() override {}

    SimulatorHelper* helper = nullptr;
    PixMarshaller* customFormat = nullptr;
    PixMarshaller* privateFormat = nullptr;
};

class LogRoot final : public PixRovivStateManRoot
{
public:
    u64 rovivDoid() override { return 0x42; }
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 16); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}
};

struct Copy
{
    Copy(PixEnvironment* env, u32 diraType, PixMarshaller* customFormat, PixMarshaller* privateFormat)
    {
        product.customFormat = customFormat;
        product.privateFormat = privateFormat;
        root.product = &product;
        log = NewRovivStateManImpl();
        log->setName(diraType == 1 ? "Sob" : "Clone");
        log->setEnvironment(env);
        log->setRoot(&logRoot);
        log->setDiraType(diraType);
        manager = std::make_unique<AnimobComponentManager>(&root, log->stateMan());
        sim = std::make_unique<AnimobSimulator>(&root, &privateState);
        sim->preinitialize();
        manager->openRegistration();
        sim->registerWith(manager.get());
        privateState.registerWith(manager.get());
        EXPECT_TRUE(manager->closeRegistration());
        sim->initialize();
        sim->startOperating(nullptr);
        log->setRunMode(RunModeOperating);
    }
    ~Copy() { log->deleteMe(); }

    const u8* block(s64 step)
    {
        return static_cast<const u8*>(log->stateMan()->stateAt("test", manager->stateHandle(), step));
    }

    CountingProduct product;
    RecordingAnimalRoot root;
    LogRoot logRoot;
    AnimobPrivateState privateState;
    PixRovivStateManImpl* log = nullptr;
    std::unique_ptr<AnimobComponentManager> manager;
    std::unique_ptr<AnimobSimulator> sim;
};

// FNV-1a, 64 bits.
void Mix(u64* hash, const u8* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        *hash = (*hash ^ bytes[i]) * 0x100000001B3ull;
}

// The source's state hash over steps 101 to 700 (custom then private slice, little-endian words),
// and the clone compared with the source inside the window.
u64 RunTwoCopies(s64 latency, int* compared)
{
    TwoCopyHost host(latency);
    host.clock().currentStepNumber = 100;
    host.clock().stateWindowLow = -20;
    host.clock().stateWindowHigh = 19;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    env->environment()->setVariable(WobClockEnvName, static_cast<WobClock*>(&host.clock()));
    struct Formats
    {
        ~Formats()
        {
            custom->deleteMe();
            priv->deleteMe();
        }
        PixMarshaller* custom = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        PixMarshaller* priv = NewFormatStringMarshaller(u"%0,1000000u");
    } formats;
    PixMarshaller* customFormat = formats.custom;
    PixMarshaller* privateFormat = formats.priv;
    u64 hash = 0xCBF29CE484222325ull;
    {
        Copy sob(env->environment(), 1, customFormat, privateFormat);
        Copy clone(env->environment(), 2, customFormat, privateFormat);
        // Both start from the initial states at step 100.
        sob.manager->storeInitialStates(100, false);
        clone.manager->storeInitialStates(100, false);
        const u32 customOffset = sob.manager->sliceOffset(0);
        const u32 privateOffset = sob.manager->sliceOffset(1);
        host.setSob([&](s64 now) {
            sob.root.clockStep = now;
            EXPECT_TRUE(sob.log->ensureComputedTo(now));
            if (now == 400) {
                // A late change on the source: its private counter jumps at this step.
                const u32 jump[2] = {777, 0};
                EXPECT_TRUE(sob.manager->writeComponentState(1, now, jump));
            }
            const u8* b = sob.block(now);
            ASSERT_NE(b, nullptr);
            Mix(&hash, b + customOffset, 8);
            Mix(&hash, b + privateOffset, 4);
            u8 record[256];
            u32 length = 0;
            ASSERT_EQ(sob.log->marshalAt(now, record, sizeof record, &length), 0);
            host.send(TwoCopyRecordKind::Dasp, now, std::vector<u8>(record, record + length));
        });
        host.setClone(
            [&](s64 now) {
                clone.root.clockStep = now;
                EXPECT_TRUE(clone.log->ensureComputedTo(now));
            },
            [&](const TwoCopyRecord& r) {
                const u32 values[4] = {};
                u32 used = 0;
                EXPECT_EQ(clone.log->demarshalAt(r.step, r.bytes.data(), static_cast<u32>(r.bytes.size()), values,
                                                 &used),
                          0);
            });
        bool failed = false;
        for (int i = 0; i < 600 && !failed; ++i) {
            host.step();
            const s64 now = host.clock().currentStepNumber;
            // Steps whose records have reached the clone (a record sent at one step arrives at the
            // next at the earliest), inside its window.
            for (s64 t = now - 19; t <= now - (latency > 1 ? latency : 1); ++t) {
                if (t <= 100)
                    continue;
                const u8* a = sob.block(t);
                const u8* b = clone.block(t);
                if (!a || !b ||
                    std::memcmp(a + customOffset, b + customOffset, sob.manager->blockSize() - customOffset) != 0) {
                    ADD_FAILURE() << "latency " << latency << " step " << t;
                    failed = true;
                    break;
                }
                ++*compared;
            }
        }
    }
    env->deleteMe();
    return hash;
}

TEST(AnimobConvergenceTest, TheCloneEqualsTheSourceInsideTheWindowAndTheStateHashIsFixed)
{
    FidEnableFidsInThread();
    for (s64 latency = 0; latency <= 6; ++latency) {
        int compared = 0;
        const u64 hash = RunTwoCopies(latency, &compared);
        EXPECT_GT(compared, 600 * 10) << latency;
        // From the independent model of the product over steps 101 to 700 (animob_state_hash.py
        // in the test's folder).
        EXPECT_EQ(hash, 0x6468ddbb869e530bull) << std::hex << hash << " latency " << latency;
    }
}

} // namespace
